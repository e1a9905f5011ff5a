// The stabilisation engine's configuration record EIS_CFG and the camera records it points
// to. These are a wire format shared with the engine library: little-endian, 64-bit
// pointers, every offset pinned below. Reserved bytes stay zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EISWireFormat.h"

// Selects which configuration output a load is for (the node passes 1).
typedef int32_t EISOutput;

// Number of camera entries the node allocates in camGeneralCfg (and the most any load fills).
#define EIS_MAX_CAMERA_ENTRIES 10
// Grid nodes the warp-grid buffer holds: 825 (x, y) float pairs. A configuration whose
// gridSize asks for more is refused.
#define EIS_MAX_GRID_NODES 825

// Camera intrinsics block (80 bytes).
struct EIS_CAM_INTRINSICS {
  float focalLengthX;           // 0
  float focalLengthY;           // 4
  float opticalCenterX;         // 8
  float opticalCenterY;         // 12
  float* forwardProjLUT;        // 16, malloc'ed, forwardProjLength floats
  uint32_t forwardProjLength;   // 24
  uint32_t reserved0;           // 28
  float* backwardProjLUT;       // 32, malloc'ed, backwardProjLength floats
  uint32_t backwardProjLength;  // 40
  float gyroOrientation[9];     // 44
};

// Frame timing block (24 bytes).
struct EIS_CAM_TIMING {
  uint32_t frameInterval;  // 0
  int32_t readout;         // 4
  float lagCoeffs[4];      // 8
};

// Fields both optical-stabilisation sets start with (bytes 0 to 59).
#define EIS_OIS_COMMON_FIELDS       \
  uint32_t oisEnabled;     /* 0 */  \
  int32_t oisLag;          /* 4 */  \
  float oisExposureFactor; /* 8 */  \
  float oisLagCoeffs[4];   /* 12 */ \
  float oisCoeffsX[4];     /* 28 */ \
  float oisCoeffsY[4];     /* 44 */

// Optical-stabilisation block, set 1 (60 bytes).
struct EIS_OIS_CFG {
  EIS_OIS_COMMON_FIELDS
};

// Optical-stabilisation block, set 2 (104 bytes): set 1 followed by the shift/merge terms.
struct EIS_OIS_CFG_EXT {
  EIS_OIS_COMMON_FIELDS
  float oisSSCoeffs[4];      // 60
  float oisMergeCoeffsX[2];  // 76
  float oisMergeCoeffsY[2];  // 84
  float oisSRCenter[2];      // 92
  float oisSRFactorZ;        // 100
};

// Gravity block (20 bytes).
struct EIS_GRAVITY_CFG {
  uint32_t gravityEnabled;    // 0
  float gravityLagCoeffs[4];  // 4
};

// Tuning block (40 bytes).
struct EIS_TUNING_CFG {
  int32_t undistortion;           // 0
  int32_t panningEnabled;         // 4
  int32_t horizontalEnabled;      // 8
  float maxHzlCorrectAngle;       // 12
  float strength;                 // 16
  float strengthDeferMin;         // 20
  float strengthDeferMax;         // 24
  uint32_t exposureThresholdMin;  // 28
  uint32_t exposureThresholdMax;  // 32
  uint32_t oisInterval;           // 36
};

// One camera entry of camGeneralCfg (64 bytes); the node owns the entry and its blocks.
struct EIS_CAM_GENERAL_CFG {
  int32_t cameraId;                // 0
  int32_t fullFrameSize[2];        // 4
  EIS_CAM_INTRINSICS* intrinsics;  // 16 (80 bytes)
  EIS_CAM_TIMING* timing;          // 24 (24 bytes)
  EIS_OIS_CFG* ois;                // 32 (60 bytes, set 1)
  EIS_OIS_CFG_EXT* oisExt;         // 40 (104 bytes, set 2)
  EIS_GRAVITY_CFG* gravity;        // 48 (20 bytes)
  EIS_TUNING_CFG* tuning;          // 56 (40 bytes)
};

// Fields both alternative camera record layouts start with (bytes 0 to 179).
#define EIS_CAM_CFG_COMMON_FIELDS        \
  int32_t cameraId;            /* 0 */   \
  uint32_t reserved0;          /* 4 */   \
  float focalLengthX;          /* 8 */   \
  float focalLengthY;          /* 12 */  \
  float opticalCenterX;        /* 16 */  \
  float opticalCenterY;        /* 20 */  \
  float* forwardProjLUT;       /* 24 */  \
  uint32_t forwardProjLength;  /* 32 */  \
  uint32_t reserved1;          /* 36 */  \
  float* backwardProjLUT;      /* 40 */  \
  uint32_t backwardProjLength; /* 48 */  \
  float gyroOrientation[9];    /* 52 */  \
  uint32_t frameInterval;      /* 88 */  \
  int32_t readout;             /* 92 */  \
  float lagCoeffs[4];          /* 96 */  \
  int32_t fullFrameSize[2];    /* 112 */ \
  EIS_OIS_COMMON_FIELDS        /* 120 to 179 */

// Alternative camera record, 184-byte layout (not used by the node).
struct EIS_CAM_CFG {
  EIS_CAM_CFG_COMMON_FIELDS
  uint32_t reserved2;  // 180
};

// Alternative camera record, 264-byte layout (not used by the node).
struct EIS_CAM_CFG_EXT {
  EIS_CAM_CFG_COMMON_FIELDS
  float oisSSCoeffs[4];       // 180
  float oisMergeCoeffsX[2];   // 196
  float oisMergeCoeffsY[2];   // 204
  float oisSRCenter[2];       // 212
  float oisSRFactorZ;         // 220
  int32_t undistortion;       // 224
  int32_t panningEnabled;     // 228
  int32_t horizontalEnabled;  // 232
  float maxHzlCorrectAngle;   // 236
  uint32_t gravityEnabled;    // 240
  float lagCoeffs2[4];        // 244, the lag coefficients again
  uint32_t reserved2;         // 260
};

// The engine configuration (536 bytes), zero-filled by its owner before set-up.
struct EIS_CFG {
  uint32_t flags;                      // 0
  uint32_t cameraIndex;                // 4, source camera
  uint32_t cameraCount;                // 8, camera entries loaded
  uint32_t reserved0;                  // 12
  EIS_CAM_CFG* camCfg;                 // 16, 184-byte records (alternative layout)
  uint32_t gyroInterval;               // 24
  uint32_t oisInterval;                // 28
  int32_t frameSize[2];                // 32
  int32_t frameOutSize[2];             // 40
  int32_t gridSize[2];                 // 48, grid nodes across and down
  int32_t gridSizePreToCur[2];         // 56
  float cropFactor[2];                 // 64, horizontal, vertical
  float strength;                      // 72
  int32_t deferredFrameCount;          // 76, "FrameDelay"
  int32_t reserved1;                   // 80, set to 0 by the node
  int32_t projectionType;              // 84
  float strengthDeferMin;              // 88
  float strengthDeferMax;              // 92
  uint32_t exposureThresholdMin;       // 96
  uint32_t exposureThresholdMax;       // 100
  uint8_t reserved2[8];                // 104
  EIS_CAM_CFG_EXT* camCfgExt;          // 112, 264-byte records (alternative layout)
  uint32_t gravityInterval;            // 120
  uint32_t reserved3;                  // 124
  EIS_CAM_GENERAL_CFG* camGeneralCfg;  // 128, EIS_MAX_CAMERA_ENTRIES entries
  uint8_t reserved4[400];              // 136
};

// Offsets of the shared field lists, from byte `base` of the record.
#define EIS_CHECK_OIS_COMMON(type, base)                \
  EIS_CHECK_FIELD(type, oisEnabled, (base) + 0);        \
  EIS_CHECK_FIELD(type, oisLag, (base) + 4);            \
  EIS_CHECK_FIELD(type, oisExposureFactor, (base) + 8); \
  EIS_CHECK_FIELD(type, oisLagCoeffs, (base) + 12);     \
  EIS_CHECK_FIELD(type, oisCoeffsX, (base) + 28);       \
  EIS_CHECK_FIELD(type, oisCoeffsY, (base) + 44)

#define EIS_CHECK_CAM_CFG_COMMON(type)           \
  EIS_CHECK_FIELD(type, cameraId, 0);            \
  EIS_CHECK_FIELD(type, focalLengthX, 8);        \
  EIS_CHECK_FIELD(type, focalLengthY, 12);       \
  EIS_CHECK_FIELD(type, opticalCenterX, 16);     \
  EIS_CHECK_FIELD(type, opticalCenterY, 20);     \
  EIS_CHECK_FIELD(type, forwardProjLUT, 24);     \
  EIS_CHECK_FIELD(type, forwardProjLength, 32);  \
  EIS_CHECK_FIELD(type, backwardProjLUT, 40);    \
  EIS_CHECK_FIELD(type, backwardProjLength, 48); \
  EIS_CHECK_FIELD(type, gyroOrientation, 52);    \
  EIS_CHECK_FIELD(type, frameInterval, 88);      \
  EIS_CHECK_FIELD(type, readout, 92);            \
  EIS_CHECK_FIELD(type, lagCoeffs, 96);          \
  EIS_CHECK_FIELD(type, fullFrameSize, 112);     \
  EIS_CHECK_OIS_COMMON(type, 120)

static_assert(sizeof(EIS_CAM_INTRINSICS) == 80, "intrinsics block is 80 bytes");
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, focalLengthX, 0);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, focalLengthY, 4);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, opticalCenterX, 8);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, opticalCenterY, 12);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, forwardProjLUT, 16);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, forwardProjLength, 24);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, backwardProjLUT, 32);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, backwardProjLength, 40);
EIS_CHECK_FIELD(EIS_CAM_INTRINSICS, gyroOrientation, 44);

static_assert(sizeof(EIS_CAM_TIMING) == 24, "timing block is 24 bytes");
EIS_CHECK_FIELD(EIS_CAM_TIMING, frameInterval, 0);
EIS_CHECK_FIELD(EIS_CAM_TIMING, readout, 4);
EIS_CHECK_FIELD(EIS_CAM_TIMING, lagCoeffs, 8);

static_assert(sizeof(EIS_OIS_CFG) == 60, "OIS set 1 is 60 bytes");
EIS_CHECK_OIS_COMMON(EIS_OIS_CFG, 0);

static_assert(sizeof(EIS_OIS_CFG_EXT) == 104, "OIS set 2 is 104 bytes");
EIS_CHECK_OIS_COMMON(EIS_OIS_CFG_EXT, 0);
EIS_CHECK_FIELD(EIS_OIS_CFG_EXT, oisSSCoeffs, 60);
EIS_CHECK_FIELD(EIS_OIS_CFG_EXT, oisMergeCoeffsX, 76);
EIS_CHECK_FIELD(EIS_OIS_CFG_EXT, oisMergeCoeffsY, 84);
EIS_CHECK_FIELD(EIS_OIS_CFG_EXT, oisSRCenter, 92);
EIS_CHECK_FIELD(EIS_OIS_CFG_EXT, oisSRFactorZ, 100);

static_assert(sizeof(EIS_GRAVITY_CFG) == 20, "gravity block is 20 bytes");
EIS_CHECK_FIELD(EIS_GRAVITY_CFG, gravityEnabled, 0);
EIS_CHECK_FIELD(EIS_GRAVITY_CFG, gravityLagCoeffs, 4);

static_assert(sizeof(EIS_TUNING_CFG) == 40, "tuning block is 40 bytes");
EIS_CHECK_FIELD(EIS_TUNING_CFG, undistortion, 0);
EIS_CHECK_FIELD(EIS_TUNING_CFG, panningEnabled, 4);
EIS_CHECK_FIELD(EIS_TUNING_CFG, horizontalEnabled, 8);
EIS_CHECK_FIELD(EIS_TUNING_CFG, maxHzlCorrectAngle, 12);
EIS_CHECK_FIELD(EIS_TUNING_CFG, strength, 16);
EIS_CHECK_FIELD(EIS_TUNING_CFG, strengthDeferMin, 20);
EIS_CHECK_FIELD(EIS_TUNING_CFG, strengthDeferMax, 24);
EIS_CHECK_FIELD(EIS_TUNING_CFG, exposureThresholdMin, 28);
EIS_CHECK_FIELD(EIS_TUNING_CFG, exposureThresholdMax, 32);
EIS_CHECK_FIELD(EIS_TUNING_CFG, oisInterval, 36);

static_assert(sizeof(EIS_CAM_GENERAL_CFG) == 64, "camera entry is 64 bytes");
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, cameraId, 0);
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, fullFrameSize, 4);
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, intrinsics, 16);
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, timing, 24);
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, ois, 32);
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, oisExt, 40);
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, gravity, 48);
EIS_CHECK_FIELD(EIS_CAM_GENERAL_CFG, tuning, 56);

static_assert(sizeof(EIS_CAM_CFG) == 184, "alternative camera record is 184 bytes");
EIS_CHECK_CAM_CFG_COMMON(EIS_CAM_CFG);

static_assert(sizeof(EIS_CAM_CFG_EXT) == 264, "alternative camera record is 264 bytes");
EIS_CHECK_CAM_CFG_COMMON(EIS_CAM_CFG_EXT);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, oisSSCoeffs, 180);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, oisMergeCoeffsX, 196);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, oisMergeCoeffsY, 204);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, oisSRCenter, 212);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, oisSRFactorZ, 220);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, undistortion, 224);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, panningEnabled, 228);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, horizontalEnabled, 232);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, maxHzlCorrectAngle, 236);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, gravityEnabled, 240);
EIS_CHECK_FIELD(EIS_CAM_CFG_EXT, lagCoeffs2, 244);

static_assert(sizeof(EIS_CFG) == 536, "EIS_CFG is 536 bytes");
EIS_CHECK_FIELD(EIS_CFG, flags, 0);
EIS_CHECK_FIELD(EIS_CFG, cameraIndex, 4);
EIS_CHECK_FIELD(EIS_CFG, cameraCount, 8);
EIS_CHECK_FIELD(EIS_CFG, camCfg, 16);
EIS_CHECK_FIELD(EIS_CFG, gyroInterval, 24);
EIS_CHECK_FIELD(EIS_CFG, oisInterval, 28);
EIS_CHECK_FIELD(EIS_CFG, frameSize, 32);
EIS_CHECK_FIELD(EIS_CFG, frameOutSize, 40);
EIS_CHECK_FIELD(EIS_CFG, gridSize, 48);
EIS_CHECK_FIELD(EIS_CFG, gridSizePreToCur, 56);
EIS_CHECK_FIELD(EIS_CFG, cropFactor, 64);
EIS_CHECK_FIELD(EIS_CFG, strength, 72);
EIS_CHECK_FIELD(EIS_CFG, deferredFrameCount, 76);
EIS_CHECK_FIELD(EIS_CFG, reserved1, 80);
EIS_CHECK_FIELD(EIS_CFG, projectionType, 84);
EIS_CHECK_FIELD(EIS_CFG, strengthDeferMin, 88);
EIS_CHECK_FIELD(EIS_CFG, strengthDeferMax, 92);
EIS_CHECK_FIELD(EIS_CFG, exposureThresholdMin, 96);
EIS_CHECK_FIELD(EIS_CFG, exposureThresholdMax, 100);
EIS_CHECK_FIELD(EIS_CFG, camCfgExt, 112);
EIS_CHECK_FIELD(EIS_CFG, gravityInterval, 120);
EIS_CHECK_FIELD(EIS_CFG, camGeneralCfg, 128);
