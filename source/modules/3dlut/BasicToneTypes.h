// Small value types shared by the 3D LUT tone stage, its renders and its LUT set loader.
#pragma once

// Camera mode of a LUT set: 0 photo (the only mode the engine uses) to 5 (the mode-5 ODT LUT).
using CamMode = int;
// Vignette table set: 0 Main, 1 Wide, 2 Tele, 3 UTele.
using VigMode = int;
// Image format codes of the tone pass: 5 NV21, 6 NV12, 8 RGB, 9 P010.
using ImageFormatType = int;
