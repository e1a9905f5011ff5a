"""Writes the seed corpora of the fuzz targets for the make_*_corpus.py scripts: each script
builds its seeds and hands them here. A seed is bytes (written as they are) or text (written in
text mode). The corpora go to corpus/<target>/ beside this file, or to <folder>/<target>/ when
a script is given a folder as its argument (to regenerate them elsewhere and compare)."""
import json
import os
import shutil
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))


def compact_json(doc):
    """The document as JSON text without spaces."""
    return json.dumps(doc, separators=(",", ":"))


def write(folder, name, data):
    """Writes one seed file."""
    if isinstance(data, str):
        with open(os.path.join(folder, name), "w") as f:
            f.write(data)
    else:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def replace(target, seeds, suffix="", keep=None):
    """Replaces the target's corpus folder with the seeds (name -> bytes or text), each written
    as name + suffix. Files whose name keep(name) accepts stay. Returns the folder, for seeds a
    script writes itself."""
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(_HERE, "corpus")
    folder = os.path.join(root, target)
    if keep is None:
        shutil.rmtree(folder, ignore_errors=True)
    elif os.path.isdir(folder):
        for name in os.listdir(folder):
            if not keep(name):
                os.remove(os.path.join(folder, name))
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        write(folder, name + suffix, data)
    return folder
