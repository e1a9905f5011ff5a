#!/usr/bin/env python3
"""Writes the seed corpus of the tuning_ini fuzz target: tuning INI files shaped like the LUT
set's own, with scalars, lists and the reader's awkward cases. Run from anywhere; it replaces
corpus/tuning_ini/."""
import corpus_writer

seeds = {
    "lut_set": "[LMTLut]\nlut_size=33\nLMTLutNum=5\n[SCLut]\nlut_size=17\nSCLutNum=9\n"
               "Sat=-100/0/100/\nCont=-50/0/50/\n[VigTable]\nStr10bit=0.75\nStr8bit=1e-3\n",
    "lists": "[L]\nints=1/-2/+3/0x10/\nfloats=0.5/-1e3/inf/nan/\ntail=1/2/3\nempty=/\n"
             "many=" + "1/" * 40 + "\n",
    "comments": "k=0\n[S] ; tone\n#k=1\nk= a=b \n\n[T]\nk=2\r\n",
    "long_token": "[S]\nk=" + "7" * 130 + "/1/\n",
    "long_section": "[" + "n" * 127 + "]\nk=1\n[" + "m" * 126 + "]\nk=2\n",
    "no_newline": "[LMTLut]\nlut_size=4",
}

corpus_writer.replace("tuning_ini", seeds, ".ini")
