#!/usr/bin/env python3
"""Writes the seed corpus of the lut_set fuzz target: an INI, "TriggerBIN", the bytes of every
cube and table file and the settings, as parts after "--8<--" lines (see LutSetFuzz.cpp). Run
from anywhere; it replaces corpus/lut_set/."""
import struct

import corpus_writer

SEP = b"\n--8<--\n"


def cube(n):
    """A planar n^3 cube of a gentle look, as float32."""
    nodes = n * n * n
    vals = []
    for plane in range(3):
        for i in range(nodes):
            vals.append(((i * (plane + 2)) % 17) / 16.0)
    return struct.pack("<%df" % len(vals), *vals)


def trigger(counts, values):
    return struct.pack("<%dH" % (1 + len(counts) + len(values)), len(counts), *counts, *values)


def settings(switches, mode, lux, cct, sat, cont):
    return struct.pack("<BBiiii", switches, mode, lux, cct, sat, cont)


def seed(ini, trig=None, luts=None, sets=None):
    parts = [ini.encode()]
    for p in (trig, luts, sets):
        if p is None:
            break
        parts.append(p)
    return SEP.join(parts)


full_ini = ("[LMTLut]\nlut_size=2\nLMTLutNum=4\n[SCLut]\nlut_size=2\nSCLutNum=9\n"
            "Sat=-100/0/100/\nCont=-50/0/50/\n[CMCWLut]\nlut_size=2\nCMCWLutNum=2\n"
            "CoWa=-1/0/1/\nCyMa=-1/1/\n[ODTLut]\nlut_size=2\nODTLutNum=1\n"
            "[VigTable]\nVigTableHeight=2\nVigTableWidth=3\nStr10bit=0.5\nStr8bit=0.25\n"
            "[Frame]\ntransFrame=3\n[Dither]\nDvig10bit=1\nDvig8bit=0\nDcvt=1\n"
            "DitherHeight=1\nDitherWidth=2\n")
# Two lux levels with 2 and 2 temperature plateaus: 4 lux triggers, 8 temperature triggers.
two_levels = trigger([2, 2], [100, 200, 400, 800,
                              2000, 3000, 5000, 6000, 2500, 3500, 5500, 7000])

seeds = {
    "everything": seed(full_ini, two_levels, cube(2), settings(0x1F, 0, 300, 4000, 30, -20)),
    "odt_dolby": seed("[ODTLut]\nlut_size=3\n", trigger([1], [1, 2, 3, 4]), cube(3),
                      settings(0x08, 5, 0, 0, 0, 0)),
    "lux_between": seed(full_ini, two_levels, cube(2), settings(0x01, 0, 250, 6500, 0, 0)),
    "sc_two_levels": seed("[SCLut]\nlut_size=2\nSCLutNum=9\nSat=0/50/\nCont=-10/10/\n",
                          trigger([1], [0, 0, 0, 0]), cube(2),
                          settings(0x02, 2, 0, 0, 70, 0)),
    "short_cubes": seed(full_ini, two_levels, cube(2)[:90], settings(0x1F, 1, 0, 0, 0, 0)),
    "bad_trigger": seed(full_ini, trigger([3], [1, 2]), cube(2), settings(0x01, 0, 5, 5, 0, 0)),
    "ini_only": seed(full_ini),
    # Saturation levels across the whole int range (their differences overflow an int).
    "sc_wide_levels": seed("[SCLut]\nlut_size=2\nSCLutNum=9\nSat=-2147483648/0/2147483647/\n"
                           "Cont=-10/10/\n", trigger([1], [0, 0, 0, 0]), cube(2),
                           settings(0x02, 0, 0, 0, -5, 0)),
    # An edge whose cube overflows 64 bits.
    "huge_lut_size": b"[LMTLut]\nlut_size=6564096e=",
    "big_sizes": seed("[LMTLut]\nlut_size=65\nLMTLutNum=2000\n[VigTable]\nVigTableHeight=-1\n"
                      "VigTableWidth=5000\n[ODTLut]\nlut_size=1\n", trigger([], []), cube(2),
                      settings(0x1F, 3, -1, -1, -1, -1)),
}

corpus_writer.replace("lut_set", seeds, ".bin")
