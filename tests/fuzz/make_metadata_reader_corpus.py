#!/usr/bin/env python3
"""Writes the seed corpus of the metadata_reader fuzz target: small, valid dump files, one per
line family of the format. Run from anywhere; it replaces corpus/metadata_reader/."""
import corpus_writer


def values(n, first=0, step=1, sep=", "):
    return sep.join(str(first + step * i) for i in range(n))


seeds = {}

seeds["scalars"] = "\n".join([
    "[InputFrameIndex:0]",
    "EV[0]:-2.5", "MetaEV[0]:1.5", "bFlashUsed:0", "luxIndex:312", "expIndex:280",
    "inputMode:1", "data_zoom_mode:1", "camera_state:2", "modelID:7", "captureMode:3.7",
    "sensorID:5", "camera_mode:1", "scene_mode:4", "isIZoomMode:0", "raw_format:2",
    "pattern_type:1", "imageBitDepth:12", "device_orientation:90",
    "redGain:1.875", "blueGain:2.25", "totalGain:8", "sensorGain:4", "ispGain:2", "ISO:800",
    "shutter:0.0333", "adrc_gain:1.5", "darkBoostGain:1.25", "zoomFactor:2",
    "faceLightRatio:0.5", "hdrScope:3", "IRRatio:0.125", "nFaceHighlightThres:200", "CCT:5000",
    "blackLevel[0]:4096", "blackLevel[1]:1000", "blackLevel[2]:64", "blackLevel[3]:64",
    "ImageTimestamp:5000000000123", "shutterLag:33.9", "uiZoomFactor:2.5", "HDRDetected:1",
    "hdrDetected:1", "requestId:9876543210", "hdrEVMinus:2", "colorSensorLux:450",
    "motionType:1", "flickermode:2", "LivephotoMode:1", "livephotoMode:1",
    "[InputFrameIndex:1]", "luxIndex:320", "CCT:5100", "",
])

seeds["burst_values"] = "\n".join([
    "bEnableBackgroundEV:1", "bEnableBodyEV:1", "bEnableSkyEV:0", "bTurnONTCM:1",
    "bEnableFaceCurve:1", "nFaceCurveLength:3", "gamma_table_len:4", "fBackgroundFixAE:0.5",
    "fBodyFixAE:0.25", "fSkyFixAE:-0.5", "EVFixAE:1.5", "bEnableFaceEV:1",
    "bEnableBackGroundCurve:1", "nBackGroundCurveLength:2", "fFaceFixAE:0.75",
    "[InputFrameIndex:0]",
    "cls[0]:3, 0.25", "cls[1]:5, 0.75",
    "CCM:1.5,-0.25,-0.25,-0.5,1.75,-0.25,0,-0.75,1.75",
    "faceCCM:1,0,0,0,1,0,0,0,1", "skyCCM:2,0,0,0,2,0,0,0,2",
    "cropRegion: x:16, y:12, right:3999, bottom:2999",
    "face_curve_x=0 512 1023", "face_curve_y=0,600,1023",
    "background_curve_x=0 1023", "background_curve_y=0 900",
    "gamma_table_x=0, 256, 512, 1023", "gamma_table_y=0 300 700 1023",
    "ipe_gamma_table_x=" + values(16, 0, 64, " "), "ipe_gamma_table_y=0 10 20", "",
])

seeds["tables"] = "\n".join([
    "lsc_width:4", "lsc_height:2", "[InputFrameIndex:0]",
    " =======LSC Table R=======", values(4, 1), values(4, 5),
    " =======LSC Table Gr=======", values(4, 1), values(4, 5),
    " =======LSC Table Gb=======", values(4, 1), values(4, 5),
    " =======LSC Table B=======", values(4, 1), values(4, 5),
    " =======bps gamma=======", values(130, 0, 4), values(127, 520, 4),
    "luxIndex:1", "",
])

seeds["faces_focus"] = "\n".join([
    "[InputFrameIndex:0]", "face_cnt:2",
    "face[0]", "left:100", "top:200", "right:300", "bottom:400",
    "face[1]", "left:500", "top:600", "right:700", "bottom:800",
    "count:2", "focusIndexArray:0,1",
    "id:1", "type:2", "confidence:90", "evaluationScore:50", "left:10", "top:20", "width:30",
    "height:40",
    "id:2", "type:3", "confidence:80", "evaluationScore:60", "left:11", "top:21", "width:31",
    "height:41", "",
])

seeds["gyro"] = "\n".join([
    "[InputFrameIndex:0]", "activeNum:3", "frame_sof:123456789012",
    " =======gyro data=======",
    "x:0.1,0.2,0.3", "y:-0.1,-0.2,-0.3", "z:1,2,3",
    "timestamp:1000000000001,1000000000002,1000000000003", "",
])

seeds["params"] = "\n".join([
    " =======ois data=======", "startx:1.5", "startY:2.5", "fullWidth:4000", "fullHeight:3000",
    "baseFrameIndex:2", "shutterTimestamp:123456789012345", "presetAiScene:11", "sceneType:12",
    "featureType:13", "PNCCalibData_enable:1", "PNCCalibData_len:2", "PNCCalibData:",
    "1000", values(8, 0, 3, ","), "1001", values(8, 1, 3, ","),
    "captureFeatureRemaped:77", "fallbackEnable:1", "macroCloseUpEnable:0", "evMinusGamma:1",
    "burstCaptureType:4", "flickerMagMax:6",
    "[InputFrameIndex:0]", "lsc_width:2", "lsc_height:1", " =======LSC Table R=======", "1, 2",
    "", ])

seeds["file_name"] = "burst_0001_4000x3000.txt\n[InputFrameIndex:0]\nluxIndex:5\n"

corpus_writer.replace("metadata_reader", seeds, ".txt")
