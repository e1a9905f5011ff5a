#!/usr/bin/env python3
"""Writes the seed corpus of the dump_switches fuzz target: dump switch files ("debug.config")
whose first lines double as property values. Run from anywhere; it replaces
corpus/dump_switches/."""
import corpus_writer

seeds = {
    "all_case": "dump_AllCase:1\n",
    "stages": "# raw pipeline\ndump_PickFrame:1\ndump_HDRTMCOut: 1\ndump_HDRTmcDumps:2\n"
              "dump_Stage2EnhanceInput:0\ndump_PickFrame:0\n",
    "comments_only": "#dump_AllCase:1\n# nothing\n",
    "values": "0x10\n010\n-5\n 7x\ndump_RawImageInput:+3\ndump_HDRAITMDumps:-1",
    "bad_values": "dump_PickFrame:abc\ndump_Deflicker:\ndump_PreFusion:99999999999\n"
                  "dump_BaseTagMap:1:2\n  dump_AllCase:1\nDump_AllCase:1\n",
    "bools": "true\nyes\noff\nn\ndump_FusionWeights:1\r\n",
    "long_value": "9" * 20 + "\n" + "1" * 91 + "\n" + "-" + "9" * 19 + "\n",
}

corpus_writer.replace("dump_switches", seeds, ".config")
