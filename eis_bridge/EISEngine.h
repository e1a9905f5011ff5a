// The outside stabilisation engine: the library "libEISLive.so", bound through its one
// symbol EISLibGet, and the engine object it creates. This header is the contract between
// the bridge and any engine library; it names the configuration and frame records only as
// opaque types, so an engine reads them by their documented byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>

struct EIS_CFG;
struct EIS_IMAGE_FRAME;

#define EIS_LIB_NAME "libEISLive.so"
#define EIS_LIB_ENTRY "EISLibGet"

// ProcessFrame results besides 0 (an output is ready) and failure codes.
#define EIS_RESULT_DEFERRED_NOT_READY 150
#define EIS_RESULT_DEFERRED_LAST_READY 151
// Homography sets a GetFrameHomography call fills.
#define EIS_HOMOGRAPHY_COUNT 40

// Library information (40 bytes); the last version part is the engine version.
struct EISLibInfo {
  uint32_t reserved0;     // 0
  uint32_t versionMajor;  // 4
  uint32_t versionMinor;  // 8
  uint32_t versionPatch;  // 12
  uint32_t version;       // 16, engine version
  uint32_t reserved1[3];  // 20
  const char* buildDate;  // 32, may be null
};
static_assert(sizeof(EISLibInfo) == 40, "EISLibInfo is 40 bytes");
static_assert(offsetof(EISLibInfo, versionMajor) == 4, "EISLibInfo layout");
static_assert(offsetof(EISLibInfo, versionMinor) == 8, "EISLibInfo layout");
static_assert(offsetof(EISLibInfo, versionPatch) == 12, "EISLibInfo layout");
static_assert(offsetof(EISLibInfo, version) == 16, "EISLibInfo layout");
static_assert(offsetof(EISLibInfo, buildDate) == 32, "EISLibInfo layout");

// The engine's processing thread (64 bytes), written by GetThreadInfo.
struct EISThreadInfo {
  uint32_t threadId;      // 0
  uint8_t reserved0[28];  // 4
  uint32_t threadTag;     // 32
  uint8_t reserved1[28];  // 36
};
static_assert(sizeof(EISThreadInfo) == 64, "EISThreadInfo is 64 bytes");
static_assert(offsetof(EISThreadInfo, threadTag) == 32, "EISThreadInfo layout");

// Where GetFrameHomography writes: the current sample index, EIS_HOMOGRAPHY_COUNT
// timestamps, as many row-major 3x3 matrices (nine floats each, one pointer per matrix) and
// as many success flags.
struct EISFrameHomography {
  int32_t* currentIndex;
  int64_t* timestamps;
  float** matrices;
  int32_t* success;
};

class EISEngine {
 public:
  // The operations in the order of the engine's virtual table.
  virtual int Release() = 0;
  virtual int SetSourceCamera(int32_t camera) = 0;
  // mode 1; count x/y/z float triples; count timestamps; exposure in microseconds.
  virtual int AddGyroSamples(int32_t mode, uint32_t count, float* xyz, uint64_t* timestamps,
                             uint32_t exposureUs) = 0;
  virtual int Reset() = 0;
  // mode 0; count X and Y shifts with their timestamps; exposure in microseconds.
  virtual int AddOisSamples(int32_t mode, uint32_t count, float* x, float* y, uint64_t* timestamps,
                            uint32_t exposureUs, int32_t camera) = 0;
  // in is null to drain deferred frames. Writes gridCount (x, y) pairs into grid and the
  // output timestamp into out's u64 at byte 24. Returns 0, 150, 151 or a failure code.
  virtual int ProcessFrame(EIS_IMAGE_FRAME* in, uint32_t gridCount, float* grid,
                           EIS_IMAGE_FRAME* out) = 0;
  virtual int GetThreadInfo(EISThreadInfo* info, int32_t count) = 0;
  virtual int GetFrameHomography(uint64_t gyroTimestamp, EISFrameHomography* out) = 0;

 protected:
  // An engine ends through Release, never through delete on this interface.
  ~EISEngine() = default;
};

struct EISLibApi {
  EISLibInfo* (*GetLibInfo)();
  // reserved is NULL; 0 means *engine holds a new engine.
  int (*Create)(void* reserved, EIS_CFG* config, EISEngine** engine);
};

typedef EISLibApi* (*EISLibGetFunc)(void);

// The entry symbol every engine library exports.
extern "C" __attribute__((visibility("default"))) EISLibApi* EISLibGet(void);
