#!/usr/bin/env python3
"""Writes the seed corpus of the eis_config fuzz target: small stabilisation configuration files
with live-photo, SAT and per-camera sections, LUTs, both OIS modes with extra terms, comments, a
version string, and a few partial ones. Run from anywhere; it replaces corpus/eis_config/."""
import json

import corpus_writer

MODELS = ["LIVE_EIS_main", "LIVE_EIS_front", "LIVE_EIS_wide", "LIVE_EIS_tele", "LIVE_EIS_utele",
          "LIVE_EIS_teleizoom", "LIVE_EIS_uteleizoom", "LIVEPHOTO", "LIVE_EIS_mainizoom",
          "LIVE_EIS_tele_2"]


def camera(cid, model=None, lut=0, ois=0, delay=0, grid=(5, 5)):
    c = {"cameraID": cid,
         "frameSize": [1920, 1080], "frameOutSize": [1920, 1080],
         "gridSize": list(grid), "gridSizePreToCur": list(grid),
         "cropFactor": [1.2, 1.2], "strength": 0.5,
         "gyroInterval": 2000, "oisInterval": 1000, "gravityInterval": 5000,
         "strengthDeferMin": 0.7, "strengthDeferMax": 0.95,
         "exposureThresholdMin": 9000, "exposureThresholdMax": 16000,
         "FrameDelay": delay, "frameInterval": 33333, "Readout": 12000,
         "lagCoeffs": [0.5, 0.25, 0.0, 1.0], "lagCoeffsSecondGyro": [0.1, 0.2, 0.3, 0.4],
         "fullFrameSize": [4000, 3000],
         "oisEnabled": ois, "oisLag": 3, "oisExposureFactor": 0.5,
         "oisLagCoeffs": [1.0, 0.0, 0.0, 0.0],
         "oisCoeffsX": [0.1, 0.2, 0.3, 0.4], "oisCoeffsY": [0.5, 0.6, 0.7, 0.8],
         "gravityEnabled": 1, "gravityLagCoeffs": [2.5, 0.0, 0.0, 0.0],
         "GyroOrientation": [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0],
         "undistortion": 1, "panningEnabled": 1, "horizontalEnabled": 0,
         "maxHzlCorrectAngle": 15.5, "strengthDeferMin": 0.75}
    if model is not None:
        c["calibModle"] = model
    if ois in (2, 3):
        c["oisSRCenter"] = [0.5, 0.5]
        c["oisSRFactorZ"] = 1.5
    if ois == 2:
        c["oisSSCoeffs"] = [0.1, 0.1, 0.1, 0.1]
        c["oisMergeCoeffsX"] = [0.5, 0.5]
        c["oisMergeCoeffsY"] = [0.5, 0.5]
    model_block = {"focalLengthX": 1500.5, "focalLengthY": 1500.5,
                   "opticalCenterX": 960.0, "opticalCenterY": 540.0,
                   "forwardProjLength": lut, "backwardProjLength": lut}
    if lut:
        model_block["forwardProjLUT"] = [0.5 + i for i in range(lut)]
        model_block["backwardProjLUT"] = [1.0 / (i + 1.0) for i in range(lut)]
    c["cameraModel"] = model_block
    return c


def small(cid):
    """Only the keys a load requires."""
    return {"cameraID": cid, "frameSize": [1280, 720], "frameOutSize": [1280, 720],
            "gridSize": [3, 3], "gridSizePreToCur": [3, 3], "cropFactor": [1.1, 1.1],
            "strength": 0.25, "frameInterval": 16666, "Readout": 8000}


seeds = {}
seeds["live_photo"] = {"Ver": "V2.1.0", "LIVE_PHOTO": [
    camera(i, MODELS[i], lut=4 if i % 3 == 0 else 0, ois=i % 4, delay=2) for i in range(10)]}
seeds["live_photo_many"] = {"LIVE_PHOTO": [camera(i % 10, MODELS[i % 10]) for i in range(12)]}
seeds["sat_groups"] = {
    "SAT_EIS": [camera(i, ois=2) if i in (0, 10, 29) else small(i % 10) for i in range(30)],
    "SAT_EIS_30FPS": [small(i) for i in range(10)],
    "SAT_EIS_60FPS": [camera(i % 10, lut=2) if i == 10 else small(i % 10) for i in range(20)]}
seeds["per_camera"] = {
    "SuperEIS": [camera(0, "LIVE_EIS_main", lut=3), camera(1, "LIVE_EIS_main", ois=3)],
    "SuperEIS_4K60": [camera(2, "LIVE_EIS_wide", grid=(33, 25))],
    "SuperEIS_Movie": [camera(9, "LIVE_EIS_tele_2"), camera(0, "LIVE_EIS_main", ois=1)]}
# Two records with LUTs, then a per-camera section that reloads only the first: loaded into the
# alternative record layouts, the free must still take the second record's LUTs.
seeds["alternative_reload"] = {
    "LIVE_PHOTO": [camera(0, "LIVEPHOTO", lut=2), camera(1, "LIVEPHOTO", lut=3)],
    "SuperEIS": [camera(0, "LIVE_EIS_main")]}
seeds["version_only"] = {"Ver": "ABCDEFGHIJKL"}
partial = camera(0, "LIVEPHOTO", lut=4)
partial["cameraModel"]["forwardProjLUT"] = [1.0, 2.0, 3.0]
partial["strength"] = 1
partial["cropFactor"] = [1.0, 1.1, 1.2]
seeds["partial"] = {"LIVE_PHOTO": [partial, {"cameraID": "0", "calibModle": 7}, None, [],
                                   {"frameSize": [1, 2]}],
                    "SAT_EIS": {"not": "an array"}, "SuperEIS": []}

out = corpus_writer.replace(
    "eis_config", {name: corpus_writer.compact_json(doc) for name, doc in seeds.items()}, ".vcfg")
# Comments of both kinds, as the vendor files carry them.
corpus_writer.write(out, "comments.vcfg",
                    "// stabilisation configuration\n{\n  \"Ver\": \"V1\", /* live photo */\n"
                    "  \"LIVE_PHOTO\": [\n    " + json.dumps(camera(0, "LIVEPHOTO", lut=1)) +
                    " // main\n  ]\n}\n")
# Nesting a recursive parser would have to follow call by call.
deep = camera(0, "LIVEPHOTO")
corpus_writer.write(out, "deep.vcfg", '{"LIVE_PHOTO": [' + json.dumps(deep)[:-1] + ', "nest": ' +
                    "[" * 5000 + "]" * 5000 + "}]}")
corpus_writer.write(out, "cut_short.vcfg",
                    '{"LIVE_PHOTO": [{"frameSize": [1920, 1080], "gridSize": [5, ')
