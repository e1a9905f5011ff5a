#!/usr/bin/env python3
"""Fails when a product file includes a header that its folder may not see.

The rules are data in scripts/layering.rules (its header says how they read). Every offending
include is named with its file, line and text and the rule it breaks; the exit status is 1 when
there is one, 2 when the rules cannot be read.

  check_layering.py [TOP]   TOP: the tree to check (default: the one holding this script)
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")


class Rule:
    def __init__(self, folder, layer, allowed):
        self.folder = folder
        self.layer = layer
        self.allowed = allowed
        self.parts = folder.rstrip("/").split("/")

    def unit_of(self, path):
        """The folder unit of this rule that holds path, or None."""
        names = path.split("/")[:-1]
        if len(names) < len(self.parts):
            return None
        if all(p == "*" or p == n for p, n in zip(self.parts, names)):
            return "/".join(names[: len(self.parts)]) + "/"
        return None


def read_rules(path):
    include_path, rules = [], []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "include-path":
                include_path = words[1:]
                continue
            folders = words[:1] + words[2:]
            if len(words) < 3 or not all(w.endswith("/") or w == "-" for w in folders):
                print(f"{path}:{number}: expected: folder/ layer folder/...", file=sys.stderr)
                sys.exit(2)
            allowed = [] if words[2:] == ["-"] else words[2:]
            rules.append(Rule(words[0], words[1], allowed))
    # The longest folder wins.
    rules.sort(key=lambda rule: -len(rule.parts))
    return include_path, rules


def owner_of(path, rules):
    for rule in rules:
        unit = rule.unit_of(path)
        if unit is not None:
            return unit, rule
    return None, None


def resolve(including, quote, name, include_path, files):
    candidates = []
    if quote == '"':
        candidates.append(os.path.normpath(os.path.join(os.path.dirname(including), name)))
    candidates += [os.path.normpath(os.path.join(folder, name)) for folder in include_path]
    for candidate in candidates:
        if candidate in files:
            return candidate
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    include_path, rules = read_rules(os.path.join(top, "scripts", "layering.rules"))
    listed = subprocess.run(
        ["git", "-C", top, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout.split("\0")
    files = set(f for f in listed if f and os.path.isfile(os.path.join(top, f)))
    problems = 0
    checked = 0
    for path in sorted(files):
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        unit, rule = owner_of(path, rules)
        if rule is None:
            continue
        checked += 1
        with open(os.path.join(top, path), errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(path, match.group(1), match.group(2), include_path, files)
                if target is None or target.startswith(unit):
                    continue
                if any(target.startswith(folder) for folder in rule.allowed):
                    continue
                target_unit, target_rule = owner_of(target, rules)
                target_layer = target_rule.layer if target_rule else "no layer"
                allowed = " ".join(rule.allowed) if rule.allowed else "nothing outside it"
                print(
                    f"{path}:{number}: {line.strip()}: {unit} ({rule.layer}) may not include"
                    f" {target} ({target_layer}); rule '{rule.folder}' allows its own folder and"
                    f" {allowed}"
                )
                problems += 1
    if problems:
        print(f"layering: {problems} include(s) against scripts/layering.rules", file=sys.stderr)
        return 1
    print(f"layering: {checked} files checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
