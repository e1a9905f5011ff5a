// Control and observation of the stabilisation engine double (libEISLive.so).
//
// The double exports EISLibGet like the outside engine, records every call it receives and
// decodes every record by its byte offset (memcpy from the raw pointer; it never uses the
// bridge's record types), and answers with values a test can compute from the functions at
// the end of this header. Everything it keeps is a copy: the caller's arrays and records may
// change right after a call.
//
// A test that wants the records to outlive the bridge's dlclose links the double itself (or
// holds its own dlopen reference), so that the library, and its state, stay loaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EISDOUBLE_API __attribute__((visibility("default")))

// Record sizes the double decodes by.
#define EISDOUBLE_CFG_SIZE 536
#define EISDOUBLE_ENTRY_SIZE 64
#define EISDOUBLE_ENTRIES 10
#define EISDOUBLE_BLOCKS 6
#define EISDOUBLE_MAX_BLOCK_SIZE 104
#define EISDOUBLE_FRAME_SIZE 528
// The descriptor as the engine sees it: bytes 8..103 of the 104-byte descriptor.
#define EISDOUBLE_IMAGE_SIZE 96
#define EISDOUBLE_SCRATCH_SIZE 128328
#define EISDOUBLE_EXT_COUNT 3
#define EISDOUBLE_EXT_NAME_MAX 31
#define EISDOUBLE_HOMOGRAPHY_COUNT 40

// Defaults restored by eisdouble_reset.
#define EISDOUBLE_DEFAULT_VERSION 201u
#define EISDOUBLE_DEFAULT_BUILD_DATE "2024-05-06 12:00:00"
#define EISDOUBLE_DEFAULT_THREAD_ID 4242u
#define EISDOUBLE_DEFAULT_THREAD_TAG 77u
// The output timestamp is the last input frame's timestamp plus this.
#define EISDOUBLE_OUTPUT_DELAY 1000u

// The calls the double counts, in the engine table's order after the library's two.
enum EisDoubleCall {
  EISDOUBLE_GET_LIB_INFO = 0,
  EISDOUBLE_CREATE,
  EISDOUBLE_RELEASE,
  EISDOUBLE_SET_SOURCE_CAMERA,
  EISDOUBLE_ADD_GYRO_SAMPLES,
  EISDOUBLE_RESET,
  EISDOUBLE_ADD_OIS_SAMPLES,
  EISDOUBLE_PROCESS_FRAME,
  EISDOUBLE_GET_THREAD_INFO,
  EISDOUBLE_GET_FRAME_HOMOGRAPHY,
  EISDOUBLE_CALL_KINDS
};

// Blocks of a camera entry, in slot order (pointer at entry byte 16 + 8 x block).
enum EisDoubleBlock {
  EISDOUBLE_BLOCK_INTRINSICS = 0,  // 80 bytes
  EISDOUBLE_BLOCK_TIMING,          // 24
  EISDOUBLE_BLOCK_OIS1,            // 60
  EISDOUBLE_BLOCK_OIS2,            // 104
  EISDOUBLE_BLOCK_GRAVITY,         // 20
  EISDOUBLE_BLOCK_TUNING,          // 40
};

// The configuration as Create received it.
typedef struct {
  int present;          // a Create call was seen
  int reservedArgNull;  // its first argument was NULL
  uint8_t top[EISDOUBLE_CFG_SIZE];
  int camCfgPresent;     // pointer at 16
  int camCfgExtPresent;  // pointer at 112
  int entriesPresent;    // pointer at 128 (EISDOUBLE_ENTRIES entries are copied)
  uint8_t entries[EISDOUBLE_ENTRIES][EISDOUBLE_ENTRY_SIZE];
  int blockPresent[EISDOUBLE_ENTRIES][EISDOUBLE_BLOCKS];
  uint8_t blocks[EISDOUBLE_ENTRIES][EISDOUBLE_BLOCKS][EISDOUBLE_MAX_BLOCK_SIZE];
  // Forward (0) and backward (1) LUT: intrinsics pointer at 16 / 32, length at 24 / 40.
  int lutPresent[EISDOUBLE_ENTRIES][2];
  uint32_t lutLength[EISDOUBLE_ENTRIES][2];
} EisDoubleConfig;

// One frame record, decoded by offset.
typedef struct {
  int present;  // the pointer was not null
  uint8_t raw[EISDOUBLE_FRAME_SIZE];
  uint32_t word0;    // 0
  int imagePresent;  // pointer at 8
  uint8_t imageRaw[EISDOUBLE_IMAGE_SIZE];
  uint32_t format;  // image bytes 0, 4, 8, 16, 24, 32, 40
  int32_t width;
  int32_t height;
  uint32_t rowStride;
  uint64_t plane0;
  uint32_t rowCount;
  uint64_t plane1;
  uint64_t handle;                          // 16
  uint64_t timestamp;                       // 24 (as received)
  uint32_t exposure;                        // 32
  int32_t readout;                          // 40
  float zoom;                               // 44
  int32_t crop[4];                          // 48: x, y, width, height
  int scratchPresent;                       // pointer at 112
  int scratchZero;                          // its EISDOUBLE_SCRATCH_SIZE bytes were all zero
  int extNamePresent[EISDOUBLE_EXT_COUNT];  // pointers at 208 + 8i
  char extName[EISDOUBLE_EXT_COUNT][EISDOUBLE_EXT_NAME_MAX + 1];
  int extValuePresent[EISDOUBLE_EXT_COUNT];  // pointers at 368 + 8i
  uint8_t extValue[EISDOUBLE_EXT_COUNT][8];  // first min(size, 8) bytes of the value
  int32_t extSize[EISDOUBLE_EXT_COUNT];      // 484 + 4i
  float cropFactor[2];                       // 520
} EisDoubleFrame;

typedef struct {
  EisDoubleFrame in;
  EisDoubleFrame out;
  uint32_t gridCount;
  int gridPresent;
  uint64_t outputTimestamp;  // written at out + 24 (when out was not null)
  int result;
} EisDoubleProcessCall;

typedef struct {
  int32_t mode;
  uint32_t count;
  uint32_t exposure;
  const float* xyz;            // 3 x count
  const uint64_t* timestamps;  // count
} EisDoubleGyroCall;

typedef struct {
  int32_t mode;
  uint32_t count;
  uint32_t exposure;
  int32_t camera;
  const float* x;
  const float* y;
  const uint64_t* timestamps;
} EisDoubleOisCall;

// --- Answers --------------------------------------------------------------------------
// Forgets every record and restores the default answers. Engines already handed out stay
// valid.
EISDOUBLE_API void eisdouble_reset(void);
// GetLibInfo's record: version parts at 4, 8, 12, engine version at 16, build date at 32
// (copied; null gives a null pointer).
EISDOUBLE_API void eisdouble_set_lib_info(uint32_t major, uint32_t minor, uint32_t patch,
                                          uint32_t version, const char* buildDate);
// Non-zero: GetLibInfo returns null.
EISDOUBLE_API void eisdouble_set_lib_info_null(int on);
EISDOUBLE_API void eisdouble_set_create_result(int result);
// ProcessFrame answers these in order, then 0.
EISDOUBLE_API void eisdouble_set_process_results(const int* results, size_t count);
EISDOUBLE_API void eisdouble_set_source_camera_result(int result);
// GetThreadInfo answers id 0 (tag 0) for the first zeroAnswers calls, then id and tag.
EISDOUBLE_API void eisdouble_set_thread_info(uint32_t id, uint32_t tag, unsigned zeroAnswers);
EISDOUBLE_API void eisdouble_set_homography_result(int result);

// --- Observations -----------------------------------------------------------------------
EISDOUBLE_API unsigned eisdouble_call_count(int call);
// Copies up to max call kinds in the order received; returns how many were received.
EISDOUBLE_API size_t eisdouble_call_sequence(int* out, size_t max);
// Engines created and not yet released.
EISDOUBLE_API int eisdouble_live_engines(void);
// The configuration of the last Create (null before any).
EISDOUBLE_API const EisDoubleConfig* eisdouble_config(void);
// Its LUT of entry `entry`, forward (0) or backward (1); null when absent.
EISDOUBLE_API const float* eisdouble_config_lut(unsigned entry, unsigned backward);
EISDOUBLE_API size_t eisdouble_process_calls(void);
EISDOUBLE_API const EisDoubleProcessCall* eisdouble_process_call(size_t i);
EISDOUBLE_API size_t eisdouble_gyro_calls(void);
EISDOUBLE_API const EisDoubleGyroCall* eisdouble_gyro_call(size_t i);
EISDOUBLE_API size_t eisdouble_ois_calls(void);
EISDOUBLE_API const EisDoubleOisCall* eisdouble_ois_call(size_t i);
// SetSourceCamera arguments, GetThreadInfo count arguments and GetFrameHomography
// timestamps, in call order.
EISDOUBLE_API size_t eisdouble_source_cameras(int32_t* out, size_t max);
EISDOUBLE_API size_t eisdouble_thread_info_args(int32_t* out, size_t max);
EISDOUBLE_API size_t eisdouble_homography_timestamps(uint64_t* out, size_t max);

// --- Values the double writes -----------------------------------------------------------
// ProcessFrame call `call` (0-based since the last reset) writes node i of the grid as:
static inline float eisdouble_grid_x(uint32_t call, uint32_t node) {
  (void)call;
  return (float)node + 0.5f;
}
static inline float eisdouble_grid_y(uint32_t call, uint32_t node) {
  (void)node;
  return (float)call + 0.25f;
}
// GetFrameHomography(gyroTimestamp) writes:
static inline int32_t eisdouble_hom_index(uint64_t gyroTimestamp) {
  return (int32_t)(gyroTimestamp % EISDOUBLE_HOMOGRAPHY_COUNT);
}
static inline int64_t eisdouble_hom_timestamp(uint64_t gyroTimestamp, unsigned i) {
  return (int64_t)gyroTimestamp + 1 + (int64_t)i;
}
static inline float eisdouble_hom_value(unsigned matrix, unsigned k) {
  return (float)(matrix * 10 + k) + 0.5f;
}
static inline int32_t eisdouble_hom_success(unsigned i) { return i % 3 == 0 ? 1 : 0; }

#ifdef __cplusplus
}
#endif
