#!/usr/bin/env python3
"""Writes the seed corpus of the program_cache fuzz target. Each input is a program body (the
target stores it as a cache file and damages that file as the input's first byte and the eight
after it say: 0 cut short, 1 extended, 2 another length field, 3 one byte changed) and is also
tried as a whole cache file. Run from anywhere; it replaces corpus/program_cache/."""
import struct

import corpus_writer

body = bytes(range(7, 7 + 64))
seeds = {
    # Cut short inside the header, at the header's end and inside the body.
    "cut_header": bytes([0]) + struct.pack("<Q", 20) + body,
    "cut_body": bytes([0]) + struct.pack("<Q", 60) + body,
    "extended": bytes([1]) + struct.pack("<Q", 0x0305) + body,
    # Length fields: the true one (44 + 9 + 64 - 44), one too many, and one near 2^64.
    "length_true": bytes([2]) + struct.pack("<Q", 73) + body,
    "length_plus_one": bytes([2]) + struct.pack("<Q", 74) + body,
    "length_huge": bytes([2]) + struct.pack("<Q", 0xFFFFFFFFFFFFFFD4) + body,
    "byte_in_id": bytes([3]) + struct.pack("<Q", 5 | (0x40 << 32)) + body,
    "byte_in_body": bytes([3]) + struct.pack("<Q", 50 | (0x01 << 32)) + body,
    # A whole file in the cache layout with an identifier of another build.
    "foreign_file": b"00000000-0000-0000-0000-000000000000" + struct.pack("<Q", 4) + b"\x7fELF",
    "one_byte": b"\x03",
}

corpus_writer.replace("program_cache", seeds, ".bin")
