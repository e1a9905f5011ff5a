#!/usr/bin/env python3
"""Writes the seed corpus of the aitm_curve fuzz target: a curve file's bytes, whose first two
bytes also set the length of the repeated file (see AitmCurveFuzz.cpp). Run from anywhere; it
replaces corpus/aitm_curve/."""
import struct

import corpus_writer


def floats(values):
    return struct.pack("<%df" % len(values), *values)


def length_bytes(extra):
    """The first two bytes: the repeated file is 262,144 - 512 + extra bytes long."""
    return struct.pack("<H", extra)


seeds = {
    # Repeated into exactly one curve: a ramp of 64 entries.
    "ramp_exact.bin": length_bytes(512) + floats([i / 63.0 for i in range(64)]),
    # One short: the last entry is cut.
    "ramp_short.bin": length_bytes(508) + floats([i / 63.0 for i in range(64)]),
    # Longer than a curve.
    "square_long.bin": length_bytes(1023) + floats([(i / 255.0) ** 2 for i in range(256)]),
    # Odd lengths and special values.
    "specials.bin": length_bytes(3) + floats([0.0, -0.0, 1.0, float("inf"), float("nan"), 1e-40]),
    "one_byte.bin": b"\x01",
    "empty.bin": b"",
}

corpus_writer.replace("aitm_curve", seeds)
