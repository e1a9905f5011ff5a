#!/usr/bin/env python3
"""Writes the seed corpus of the eis_metadata fuzz target: frame metadata as the input format of
EisMetadataFuzz.cpp describes it (records of a name or tag, how the name maps, a type, an element
count and the elements). The seeds carry a frame as the node sees it, face records of both
converters, the multi-object record, the HDR ratio and bokeh tags, and names mapped to platform
tags, shared ids and nothing. Run from anywhere; it replaces corpus/eis_metadata/."""
import base64
import struct

import corpus_writer

# Must follow the known-name order of EisMetadataFuzz.cpp: the node's tags, the converters'
# tags, then the alias table's names and aliases in row order.
NODE = ["com.tavon.ispcrop.camera.id", "com.tavon.vrx.sat.snapshot.master.pipeline",
        "com.tavon.vrx.sat.preview.master.pipeline", "com.tavon.sensor.mode.list.result",
        "com.tavon.sensor.mode.list", "com.tavon.sensor.second.eisconfig.enablelist",
        "com.qti.cropregions.crop_regions", "com.tavon.sensor.exposuretime.se",
        "com.qti.stats_control.aec_frame_control", "com.tavon.camera.gyro.value.gyrotoeis",
        "com.tavon.camera.ois.value.oistoeis", "com.tavon.eis.workon"]
CONVERTER = ["com.tavon.faceInfoNum", "com.tavon.faceInfoOrientation",
             "com.tavon.faceInfoRoiLeft", "com.tavon.faceInfoRoiTop",
             "com.tavon.faceInfoRoiWidth", "com.tavon.faceInfoRoiHeight",
             "com.tavon.faceInfoGender", "com.tavon.faceInfoDienmensionWidth",
             "com.tavon.faceInfoDienmensionHeight", "com.tavon.face.num",
             "com.tavon.face.orientation", "com.tavon.face.left", "com.tavon.face.top",
             "com.tavon.face.width", "com.tavon.face.height", "com.mediatek.3afeature.afroi",
             "com.tavon.MetadataBokehVRX"]
KNOWN = NODE + CONVERTER
PLATFORM = [0xE0000, 0xE001A, 0x1002F, 0x80003, 0xE0002, 0x10020, 0x0]

BYTE, INT32, FLOAT, INT64, DOUBLE, RATIONAL = range(6)
SIZE = {BYTE: 1, INT32: 4, FLOAT: 4, INT64: 8, DOUBLE: 8, RATIONAL: 8, 6: 1, 7: 1}
PACK = {BYTE: "B", INT32: "i", FLOAT: "f", INT64: "q", DOUBLE: "d"}

FRESH, PLATFORM_ID, PREVIOUS, MAP_ONLY = range(4)


def elements(kind, values):
    if isinstance(values, (bytes, bytearray)):
        return len(values) // SIZE[kind], bytes(values)
    return len(values), b"".join(struct.pack("<" + PACK[kind], v) for v in values)


def entry(kind, values):
    count, data = elements(kind, values)
    return bytes([kind]) + struct.pack("<H", count) + data


def known(name, kind, values, how=FRESH):
    return bytes([0, KNOWN.index(name), how]) + entry(kind, values)


def raw_name(name, kind, values, how=FRESH):
    n = name.encode()
    return bytes([1, len(n)]) + n + bytes([how]) + entry(kind, values)


def platform(tag, kind, values):
    return bytes([2, PLATFORM.index(tag)]) + entry(kind, values)


def any_tag(tag, kind, values):
    return bytes([3]) + struct.pack("<I", tag) + entry(kind, values)


def gyro_list(n):
    rec = bytearray(2896)
    struct.pack_into("<iiQ", rec, 0, n, 0, 1000)
    for i in range(n):
        struct.pack_into("<fffIQ", rec, 16 + 24 * i, 0.01 * i, -0.02, 0.5, 0, 2000 + i)
    return rec


def multi_objects(kinds):
    rec = bytearray(12128)
    struct.pack_into("<i", rec, 0, len(kinds))
    for k, kind in enumerate(kinds):
        o = 88 + 1204 * k
        struct.pack_into("<i4f", rec, o, kind, 10.0 * k, 20.0, 30.0, 40.0)
        struct.pack_into("<10f", rec, o + 20, *[float(i) for i in range(10)])
        struct.pack_into("<4i", rec, o + 60, k % 2, 1, 2, 3)
    return rec


seeds = {}
seeds["node_frame"] = b"".join([
    known("com.tavon.ispcrop.camera.id", INT32, [1]),
    known("com.tavon.sensor.mode.list.result", INT32, [0, 1, 3, 4, 7]),
    known("com.tavon.sensor.second.eisconfig.enablelist", BYTE, [0, 0, 0, 1]),
    known("com.qti.cropregions.crop_regions", INT32, [0, 0, 0, 0, 10, 20, 1900, 1060]),
    known("com.tavon.sensor.exposuretime.se", INT64, [8000000]),
    known("com.qti.stats_control.aec_frame_control", BYTE, bytes(80)),
    known("com.tavon.camera.gyro.value.gyrotoeis", BYTE, gyro_list(5)),
    known("com.tavon.camera.ois.value.oistoeis", BYTE, bytes(1608)),
    known("com.tavon.eis.workon", BYTE, [1]),
    platform(0xE0000, INT64, [33000000]),
    platform(0xE001A, INT64, [12000000]),
    platform(0x1002F, FLOAT, [2.0]),
])
seeds["node_fallbacks"] = b"".join([
    known("com.tavon.vrx.sat.preview.master.pipeline", INT32, [2], PREVIOUS),
    known("com.tavon.ispcrop.camera.id", INT32, [], MAP_ONLY),
    known("com.tavon.sensor.mode.list", INT64, [1, 2]),
    raw_name("com.tavon.camera.cropregion.info", INT32, [1, 2, 3, 4, 5, 6, 7, 8]),
    known("com.tavon.camera.gyro.value.gyrotoeis", FLOAT, [1.0, 2.0]),
    any_tag(0x1002F, INT32, [5]),
])
seeds["face_records"] = b"".join([
    known("com.tavon.faceInfoNum", INT32, [12]),
    known("com.tavon.faceInfoOrientation", INT32, [180]),
    known("com.tavon.faceInfoRoiLeft", INT32, list(range(12))),
    known("com.tavon.faceInfoRoiTop", INT32, list(range(3))),
    known("com.tavon.faceInfoRoiWidth", INT32, [100] * 10),
    known("com.tavon.faceInfoRoiHeight", FLOAT, [100.0] * 10),
    known("com.tavon.faceInfoGender", INT32, [1, 0, 1]),
    known("com.tavon.faceInfoDienmensionWidth", INT32, [4000]),
    known("com.tavon.faceInfoDienmensionHeight", INT32, [3000]),
])
seeds["capture_faces"] = b"".join([
    known("com.tavon.face.num", INT32, [2]),
    known("com.tavon.face.orientation", INT32, [400]),
    known("com.tavon.face.left", INT32, [1, 2]),
    known("com.tavon.face.top", INT32, [3, 4]),
    known("com.tavon.face.width", INT32, [5]),
    known("com.tavon.face.height", INT32, [7, 8]),
])
seeds["multi_objects"] = raw_name("com.tavon.vrx.capture.HalInputMultiObjects", BYTE,
                                  multi_objects([4, 1, 4, 4]))
seeds["multi_objects_short"] = raw_name("com.tavon.vrx.capture.HalInputMultiObjects", INT32,
                                        [11, 0, 4])
seeds["hdr_bokeh"] = b"".join([
    raw_name("com.tavon.lce.gain.map", FLOAT, [4.0]),
    raw_name("com.tavon.rawhdr.isp.total.gain", FLOAT, [2.0]),
    raw_name("com.tavon.facenum", INT32, [0]),
    raw_name("com.tavon.rawhdr.isp.luxindex", FLOAT, [250.0]),
    known("com.mediatek.3afeature.afroi", FLOAT, [0.1, 0.2, 0.3, 0.4]),
    known("com.tavon.MetadataBokehVRX", BYTE, bytes(range(100))),
    platform(0x80003, FLOAT, [0.25]),
    platform(0xE0002, INT32, [800]),
    platform(0x10020, INT64, [2 ** 40 + 5]),
])
seeds["odd_types"] = b"".join([
    known("com.tavon.eis.workon", 6, bytes([1, 2, 3])),
    known("com.tavon.ispcrop.camera.id", 7, bytes(4)),
    known("com.tavon.sensor.mode.list.result", RATIONAL, bytes(16), PLATFORM_ID | (2 << 2)),
    any_tag(0xE0000, DOUBLE, [1.5]),
])
# The multi-object record as int32 and int64 elements: written back, it must stay 12,128 bytes.
seeds["multi_objects_int32"] = raw_name("com.tavon.vrx.capture.HalInputMultiObjects", INT32,
                                        multi_objects([4, 4]))
seeds["multi_objects_int64"] = raw_name("com.tavon.vrx.capture.HalInputMultiObjects", INT64,
                                        multi_objects([1, 4]))

# Inputs with which the fuzzer found faults, kept as found.
FOUND = {
    # The face write-back counted the record's 12,128 bytes as elements of an int32 entry.
    "found_multi_objects_elements":
        "ASpjb20udGF2b24udnJ4LmNhcHR1cmUuSGFsSW5wdXRNdWx0aU9iamVjdHMAAcLCwsLCwsLCwsLCwsLCwsLCwsLC"
        "wsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLC"
        "wsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwgMACwAAAAAAAAAEAAAA",
}

seeds.update({name: base64.b64decode(text) for name, text in FOUND.items()})
corpus_writer.replace("eis_metadata", seeds, ".bin")
