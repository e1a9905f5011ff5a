#!/usr/bin/env python3
"""Writes the seed corpus of the gamma_tuning fuzz target: small tuning files, valid ones for
each camera member and a few partial ones. Run from anywhere; it replaces corpus/gamma_tuning/."""
import corpus_writer


def table(base, step=3, n=257):
    return [min(base + step * i, 1023) for i in range(n)]


def noface(lo, hi, base):
    return {"luxLow": lo, "luxHigh": hi, "zoomRatioLow": 1.0, "zoomRatioHigh": 2.0,
            "gammaTable": table(base)}


def face(lo, hi, rlo, rhi, base):
    return {"luxLow": lo, "luxHigh": hi, "faceLightRatioLow": rlo, "faceLightRatioHigh": rhi,
            "zoomRatioLow": 1.0, "zoomRatioHigh": 2.0, "gammaTable": table(base)}


seeds = {}
seeds["main_groups"] = {"MainGammaSet": {
    "NofaceGammaSet": [noface(0, 100, 0), noface(200, 300, 20)],
    "FaceGammaSet": [face(0, 100, 0.0, 0.25, 5), face(0, 100, 0.75, 1.0, 9),
                     face(200, 300, 0.0, 0.25, 12), face(200, 300, 0.75, 1.0, 30)]}}
seeds["single_records"] = {
    "UWGammaSet": {"NofaceGammaSet": [noface(0, 500, 1)],
                   "FaceGammaSet": [face(0, 500, 0.0, 1.0, 2)]},
    "FrontGammaSet": {"NofaceGammaSet": [], "FaceGammaSet": []}}
seeds["one_group"] = {"TeleGammaSet": {
    "NofaceGammaSet": [noface(0, 80, 0), noface(80, 120, 4), noface(400, 900, 8)],
    "FaceGammaSet": [face(0, 1000, 0.0, 0.5, 3), face(0, 1000, 0.5, 1.0, 6)]}}
seeds["partial"] = {"UteleGammaSet": {
    "NofaceGammaSet": [{"luxLow": 5, "gammaTable": table(0, n=256)}, None,
                       {"luxLow": 10, "luxHigh": 20, "gammaTable": [1, None, 3]}],
    "FaceGammaSet": [{"luxLow": 0, "luxHigh": 10, "faceLightRatioLow": "0.5",
                      "gammaTable": 7}]}}
seeds["no_face_list"] = {"MainGammaSet": {"NofaceGammaSet": [noface(0, 10, 0)]},
                         "UWGammaSet": None, "TeleGammaSet": {"NofaceGammaSet": {}}}

out = corpus_writer.replace(
    "gamma_tuning", {name: corpus_writer.compact_json(doc) for name, doc in seeds.items()}, ".json")
corpus_writer.write(out, "not_json.json",
                    '{"MainGammaSet": {"NofaceGammaSet": [{"luxLow": 1, "gammaTable": [0, 1')
