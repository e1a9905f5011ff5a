// The stabilisation engine double. It implements the engine contract of EISEngine.h and
// reads the configuration and frame records only through their byte offsets.
#include "EISLiveDouble.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "EISEngine.h"

namespace {

// Byte offsets of the records, as the engine contract documents them.
namespace cfgoff {
// Offsets into three different records: the top-level configuration (the first three), each camera
// entry (its block pointers start at byte 16, eight bytes apart), and the intrinsics block (LUT
// pointers and their lengths), so equal values such as 16 refer to different records.
constexpr size_t kCamCfg = 16;
constexpr size_t kCamCfgExt = 112;
constexpr size_t kCamGeneralCfg = 128;
constexpr size_t kEntryBlocks = 16;
constexpr size_t kForwardLut = 16;
constexpr size_t kForwardLength = 24;
constexpr size_t kBackwardLut = 32;
constexpr size_t kBackwardLength = 40;
}  // namespace cfgoff
// Number of bytes copied from each block pointer of an entry, indexed by block number.
constexpr size_t kBlockSizes[EISDOUBLE_BLOCKS] = {80, 24, 60, 104, 20, 40};

namespace frameoff {
// Offsets into a frame record; the extension arrays hold 8-byte name pointers from 208, 8-byte
// value pointers from 368 and 4-byte sizes from 484, one slot per extension.
constexpr size_t kImage = 8;
constexpr size_t kHandle = 16;
constexpr size_t kTimestamp = 24;
constexpr size_t kExposure = 32;
constexpr size_t kReadout = 40;
constexpr size_t kZoom = 44;
constexpr size_t kCrop = 48;
constexpr size_t kScratch = 112;
constexpr size_t kExtNames = 208;
constexpr size_t kExtValues = 368;
constexpr size_t kExtSizes = 484;
constexpr size_t kCropFactor = 520;
}  // namespace frameoff

// Offsets inside the engine's view of an image descriptor (descriptor byte 8 on).
namespace imageoff {
constexpr size_t kFormat = 0;
constexpr size_t kWidth = 4;
constexpr size_t kHeight = 8;
constexpr size_t kRowStride = 16;
constexpr size_t kPlane0 = 24;
constexpr size_t kRowCount = 32;
constexpr size_t kPlane1 = 40;
}  // namespace imageoff

// Byte offset of the tag in a thread-info record; the thread id is written at byte 0.
constexpr size_t kThreadTagOffset = 32;

// Reads a T at any byte offset through memcpy, so neither alignment nor the pointer's declared
// type matters; put below writes the same way.
template <typename T>
T at(const void* base, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof(T));
  return v;
}

template <typename T>
void put(void* base, size_t offset, T v) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &v, sizeof(T));
}

// Owns copies of the caller's arrays, and view points into them, so a recorded call stays readable
// after the caller frees its buffers.
struct GyroRecord {
  EisDoubleGyroCall view;
  std::vector<float> xyz;
  std::vector<uint64_t> timestamps;
};

struct OisRecord {
  EisDoubleOisCall view;
  std::vector<float> x;
  std::vector<float> y;
  std::vector<uint64_t> timestamps;
};

// One process-wide instance: the eisdouble_set_* functions fill the answers, the engine calls fill
// the observations, and the eisdouble_* queries read them back, all under lock.
struct State {
  std::mutex lock;
  // Answers.
  alignas(8) uint8_t libInfo[40];
  std::string buildDate;
  bool buildDateNull;
  bool libInfoNull;
  int createResult;
  std::vector<int> processResults;
  size_t nextProcessResult;
  int sourceCameraResult;
  uint32_t threadId;
  uint32_t threadTag;
  unsigned threadZeroAnswers;
  int homographyResult;
  // Observations.
  unsigned counts[EISDOUBLE_CALL_KINDS];
  std::vector<int> sequence;
  // Given an initializer because clear() never resets it, so engines still alive across
  // eisdouble_reset stay counted.
  int liveEngines = 0;
  bool haveConfig;
  EisDoubleConfig config;
  // Per entry, index 0 holds the forward LUT and index 1 the backward one.
  std::vector<float> luts[EISDOUBLE_ENTRIES][2];
  std::deque<EisDoubleProcessCall> frames;
  std::deque<GyroRecord> gyro;
  std::deque<OisRecord> ois;
  std::vector<int32_t> sourceCameras;
  std::vector<int32_t> threadInfoArgs;
  std::vector<uint64_t> homographyTimestamps;
  // Timestamp of the last non-null input frame, so a call with a null input still derives its
  // output timestamp from the previous frame.
  uint64_t lastInputTimestamp;

  State() { clear(); }

  void clear() {
    std::memset(libInfo, 0, sizeof(libInfo));
    put<uint32_t>(libInfo, 4, 1);
    put<uint32_t>(libInfo, 8, 2);
    put<uint32_t>(libInfo, 12, 3);
    put<uint32_t>(libInfo, 16, EISDOUBLE_DEFAULT_VERSION);
    buildDate = EISDOUBLE_DEFAULT_BUILD_DATE;
    buildDateNull = false;
    libInfoNull = false;
    createResult = 0;
    processResults.clear();
    nextProcessResult = 0;
    sourceCameraResult = 0;
    threadId = EISDOUBLE_DEFAULT_THREAD_ID;
    threadTag = EISDOUBLE_DEFAULT_THREAD_TAG;
    threadZeroAnswers = 0;
    homographyResult = 0;
    std::memset(counts, 0, sizeof(counts));
    sequence.clear();
    haveConfig = false;
    std::memset(&config, 0, sizeof(config));
    for (auto& entry : luts)
      for (auto& lut : entry) lut.clear();
    frames.clear();
    gyro.clear();
    ois.clear();
    sourceCameras.clear();
    threadInfoArgs.clear();
    homographyTimestamps.clear();
    lastInputTimestamp = 0;
  }

  // Both the per-kind count and the ordered sequence are kept, so tests can check how many times
  // and in what order calls arrived.
  void record(EisDoubleCall call) {
    counts[call]++;
    sequence.push_back(call);
  }
};

// A function-local static is built on first use, and its construction is thread-safe under C++11.
State& state() {
  static State s;
  return s;
}

// Clears the previous snapshot and its LUTs first so nothing from an earlier create survives;
// present is set even for a null config, which tells a create with no config apart from no create
// at all.
void copyConfig(State& s, const void* cfg) {
  EisDoubleConfig& c = s.config;
  std::memset(&c, 0, sizeof(c));
  for (auto& entry : s.luts)
    for (auto& lut : entry) lut.clear();
  c.present = 1;
  if (!cfg) return;
  std::memcpy(c.top, cfg, EISDOUBLE_CFG_SIZE);
  // Only the presence of these two pointers is recorded, not what they point to.
  c.camCfgPresent = at<const void*>(c.top, cfgoff::kCamCfg) != nullptr;
  c.camCfgExtPresent = at<const void*>(c.top, cfgoff::kCamCfgExt) != nullptr;
  const uint8_t* entries = at<const uint8_t*>(c.top, cfgoff::kCamGeneralCfg);
  c.entriesPresent = entries != nullptr;
  if (!entries) return;
  for (unsigned e = 0; e < EISDOUBLE_ENTRIES; ++e) {
    std::memcpy(c.entries[e], entries + e * EISDOUBLE_ENTRY_SIZE, EISDOUBLE_ENTRY_SIZE);
    for (unsigned b = 0; b < EISDOUBLE_BLOCKS; ++b) {
      // Block pointer b sits at entry byte 16 + 8 * b, so block 2 is read from byte 32.
      const void* block = at<const void*>(c.entries[e], cfgoff::kEntryBlocks + 8 * b);
      c.blockPresent[e][b] = block != nullptr;
      if (block) std::memcpy(c.blocks[e][b], block, kBlockSizes[b]);
    }
    if (!c.blockPresent[e][EISDOUBLE_BLOCK_INTRINSICS]) continue;
    // The LUT pointers and lengths are read from the copied block bytes, not from the caller's
    // block.
    const uint8_t* intrinsics = c.blocks[e][EISDOUBLE_BLOCK_INTRINSICS];
    const size_t lutOffsets[2][2] = {{cfgoff::kForwardLut, cfgoff::kForwardLength},
                                     {cfgoff::kBackwardLut, cfgoff::kBackwardLength}};
    for (unsigned d = 0; d < 2; ++d) {
      const float* lut = at<const float*>(intrinsics, lutOffsets[d][0]);
      const uint32_t length = at<uint32_t>(intrinsics, lutOffsets[d][1]);
      c.lutLength[e][d] = length;
      c.lutPresent[e][d] = lut != nullptr;
      // The length is recorded even when the pointer is null, while the LUT itself is copied only
      // when present, length floats from the pointer.
      if (lut) s.luts[e][d].assign(lut, lut + length);
    }
  }
}

void decodeFrame(const void* frame, EisDoubleFrame& f) {
  // Zeroing first means a null frame reads back as present 0 with every field 0.
  std::memset(&f, 0, sizeof(f));
  if (!frame) return;
  f.present = 1;
  std::memcpy(f.raw, frame, EISDOUBLE_FRAME_SIZE);
  f.word0 = at<uint32_t>(f.raw, 0);
  // The image descriptor is reached through the pointer at frame byte 8, and its fields are
  // decoded from the copy.
  const uint8_t* image = at<const uint8_t*>(f.raw, frameoff::kImage);
  f.imagePresent = image != nullptr;
  if (image) {
    std::memcpy(f.imageRaw, image, EISDOUBLE_IMAGE_SIZE);
    f.format = at<uint32_t>(f.imageRaw, imageoff::kFormat);
    f.width = at<int32_t>(f.imageRaw, imageoff::kWidth);
    f.height = at<int32_t>(f.imageRaw, imageoff::kHeight);
    f.rowStride = at<uint32_t>(f.imageRaw, imageoff::kRowStride);
    f.plane0 = at<uint64_t>(f.imageRaw, imageoff::kPlane0);
    f.rowCount = at<uint32_t>(f.imageRaw, imageoff::kRowCount);
    f.plane1 = at<uint64_t>(f.imageRaw, imageoff::kPlane1);
  }
  f.handle = at<uint64_t>(f.raw, frameoff::kHandle);
  f.timestamp = at<uint64_t>(f.raw, frameoff::kTimestamp);
  f.exposure = at<uint32_t>(f.raw, frameoff::kExposure);
  f.readout = at<int32_t>(f.raw, frameoff::kReadout);
  f.zoom = at<float>(f.raw, frameoff::kZoom);
  for (int i = 0; i < 4; ++i) f.crop[i] = at<int32_t>(f.raw, frameoff::kCrop + 4 * i);
  const uint8_t* scratch = at<const uint8_t*>(f.raw, frameoff::kScratch);
  f.scratchPresent = scratch != nullptr;
  // Only whether the first EISDOUBLE_SCRATCH_SIZE bytes are all zero is recorded; scratchZero
  // stays 0 when there is no scratch pointer.
  if (scratch) {
    f.scratchZero = 1;
    for (size_t i = 0; i < EISDOUBLE_SCRATCH_SIZE; ++i) {
      if (scratch[i] != 0) {
        f.scratchZero = 0;
        break;
      }
    }
  }
  for (int i = 0; i < EISDOUBLE_EXT_COUNT; ++i) {
    const char* name = at<const char*>(f.raw, frameoff::kExtNames + 8 * i);
    f.extNamePresent[i] = name != nullptr;
    if (name) std::strncpy(f.extName[i], name, EISDOUBLE_EXT_NAME_MAX);
    f.extSize[i] = at<int32_t>(f.raw, frameoff::kExtSizes + 4 * i);
    const uint8_t* value = at<const uint8_t*>(f.raw, frameoff::kExtValues + 8 * i);
    f.extValuePresent[i] = value != nullptr;
    // At most 8 bytes of a value are kept: a size of 4 copies 4 bytes, 12 copies 8, and zero or
    // negative sizes copy nothing.
    if (value && f.extSize[i] > 0) {
      std::memcpy(f.extValue[i], value, f.extSize[i] < 8 ? static_cast<size_t>(f.extSize[i]) : 8);
    }
  }
  f.cropFactor[0] = at<float>(f.raw, frameoff::kCropFactor);
  f.cropFactor[1] = at<float>(f.raw, frameoff::kCropFactor + 4);
}

// Each method records its call under the lock and then answers from the scripted State; the
// private destructor means an engine can only be destroyed through Release.
class DoubleEngine final : public EISEngine {
 public:
  DoubleEngine() {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Paired with the decrement in Release, so tests can see engines that were never released.
    s.liveEngines++;
  }

  int Release() override {
    {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      s.record(EISDOUBLE_RELEASE);
      s.liveEngines--;
    }
    delete this;
    return 0;
  }

  int SetSourceCamera(int32_t camera) override {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_SET_SOURCE_CAMERA);
    s.sourceCameras.push_back(camera);
    return s.sourceCameraResult;
  }

  int AddGyroSamples(int32_t mode, uint32_t count, float* xyz, uint64_t* timestamps,
                     uint32_t exposureUs) override {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_ADD_GYRO_SAMPLES);
    s.gyro.emplace_back();
    GyroRecord& r = s.gyro.back();
    if (xyz) r.xyz.assign(xyz, xyz + 3 * static_cast<size_t>(count));
    if (timestamps) r.timestamps.assign(timestamps, timestamps + count);
    // The view points into the record's own vectors, which are not resized afterwards, so its
    // pointers stay valid while the record lives.
    r.view = EisDoubleGyroCall{mode, count, exposureUs, r.xyz.data(), r.timestamps.data()};
    return 0;
  }

  int Reset() override {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_RESET);
    return 0;
  }

  int AddOisSamples(int32_t mode, uint32_t count, float* x, float* y, uint64_t* timestamps,
                    uint32_t exposureUs, int32_t camera) override {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_ADD_OIS_SAMPLES);
    s.ois.emplace_back();
    OisRecord& r = s.ois.back();
    if (x) r.x.assign(x, x + count);
    if (y) r.y.assign(y, y + count);
    if (timestamps) r.timestamps.assign(timestamps, timestamps + count);
    r.view = EisDoubleOisCall{mode,       count,      exposureUs,         camera,
                              r.x.data(), r.y.data(), r.timestamps.data()};
    return 0;
  }

  int ProcessFrame(EIS_IMAGE_FRAME* in, uint32_t gridCount, float* grid,
                   EIS_IMAGE_FRAME* out) override {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_PROCESS_FRAME);
    // Index of this call before it is appended; the grid values written below depend on it and on
    // the point index.
    const uint32_t call = static_cast<uint32_t>(s.frames.size());
    s.frames.emplace_back();
    EisDoubleProcessCall& c = s.frames.back();
    decodeFrame(in, c.in);
    decodeFrame(out, c.out);
    c.gridCount = gridCount;
    c.gridPresent = grid != nullptr;
    if (in) s.lastInputTimestamp = c.in.timestamp;
    if (grid) {
      for (uint32_t i = 0; i < gridCount; ++i) {
        grid[2 * i] = eisdouble_grid_x(call, i);
        grid[2 * i + 1] = eisdouble_grid_y(call, i);
      }
    }
    // The output timestamp is the last input timestamp plus the fixed delay and is written into
    // the caller's output frame after decodeFrame ran, so c.out holds the value from before this
    // write.
    c.outputTimestamp = s.lastInputTimestamp + EISDOUBLE_OUTPUT_DELAY;
    if (out) put<uint64_t>(out, frameoff::kTimestamp, c.outputTimestamp);
    // Scripted results are used in order and then 0: with {-1, 2} the first call returns -1, the
    // second 2 and every later call 0.
    c.result =
        s.nextProcessResult < s.processResults.size() ? s.processResults[s.nextProcessResult++] : 0;
    return c.result;
  }

  int GetThreadInfo(EISThreadInfo* info, int32_t count) override {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_GET_THREAD_INFO);
    // The count is logged even when info is null and the call fails.
    s.threadInfoArgs.push_back(count);
    if (!info) return -1;
    uint32_t id = s.threadId;
    uint32_t tag = s.threadTag;
    // The next zeroAnswers calls report id 0 and tag 0, then the configured values: with 2, calls
    // one and two get zeros and the third gets the real id and tag.
    if (s.threadZeroAnswers > 0) {
      s.threadZeroAnswers--;
      id = 0;
      tag = 0;
    }
    put<uint32_t>(info, 0, id);
    put<uint32_t>(info, kThreadTagOffset, tag);
    return 0;
  }

  int GetFrameHomography(uint64_t gyroTimestamp, EISFrameHomography* out) override {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_GET_FRAME_HOMOGRAPHY);
    s.homographyTimestamps.push_back(gyroTimestamp);
    // A scripted failure returns before anything is written; otherwise the output record holds
    // four pointers at bytes 0, 8, 16 and 24.
    if (s.homographyResult != 0) return s.homographyResult;
    if (!out) return -1;
    int32_t* index = at<int32_t*>(out, 0);
    int64_t* timestamps = at<int64_t*>(out, 8);
    float** matrices = at<float**>(out, 16);
    int32_t* success = at<int32_t*>(out, 24);
    if (!index || !timestamps || !matrices || !success) return -1;
    *index = eisdouble_hom_index(gyroTimestamp);
    for (unsigned i = 0; i < EISDOUBLE_HOMOGRAPHY_COUNT; ++i) {
      timestamps[i] = eisdouble_hom_timestamp(gyroTimestamp, i);
      success[i] = eisdouble_hom_success(i);
      // Each matrix pointer is checked in turn, so a null one at position i returns -1 after
      // entries 0 to i - 1 are already filled.
      if (!matrices[i]) return -1;
      for (unsigned k = 0; k < 9; ++k) matrices[i][k] = eisdouble_hom_value(i, k);
    }
    return 0;
  }

 private:
  ~DoubleEngine() = default;
};

// Returns a pointer into State whose build-date pointer is refreshed on every call to the current
// string, or to null when buildDateNull is set.
EISLibInfo* getLibInfo() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.record(EISDOUBLE_GET_LIB_INFO);
  if (s.libInfoNull) return nullptr;
  put<const char*>(s.libInfo, 32, s.buildDateNull ? nullptr : s.buildDate.c_str());
  return reinterpret_cast<EISLibInfo*>(s.libInfo);
}

// The engine is built after the lock is released because DoubleEngine's constructor takes the same
// non-recursive mutex.
int create(void* reserved, EIS_CFG* config, EISEngine** engine) {
  int result;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.record(EISDOUBLE_CREATE);
    copyConfig(s, config);
    s.config.reservedArgNull = reserved == nullptr;
    s.haveConfig = true;
    result = s.createResult;
  }
  // On a nonzero result no engine is made and *engine is left as it was.
  if (result == 0 && engine) *engine = new DoubleEngine();
  return result;
}

EISLibApi gApi = {getLibInfo, create};

// Copies at most max items and returns the full count, so callers can see truncation: 5 recorded
// with max 3 copies 3 and returns 5; a null out only returns the count.
template <typename T>
size_t copyOut(const std::vector<T>& from, T* out, size_t max) {
  for (size_t i = 0; i < from.size() && i < max && out; ++i) out[i] = from[i];
  return from.size();
}

}  // namespace

extern "C" EISLibApi* EISLibGet(void) { return &gApi; }

extern "C" {

void eisdouble_reset(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Everything is cleared except the live-engine count, which still tracks engines that exist.
  const int live = s.liveEngines;
  s.clear();
  s.liveEngines = live;
}

void eisdouble_set_lib_info(uint32_t major, uint32_t minor, uint32_t patch, uint32_t version,
                            const char* buildDate) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  put<uint32_t>(s.libInfo, 4, major);
  put<uint32_t>(s.libInfo, 8, minor);
  put<uint32_t>(s.libInfo, 12, patch);
  put<uint32_t>(s.libInfo, 16, version);
  s.buildDateNull = buildDate == nullptr;
  // A null date is stored as an empty string plus a flag, so getLibInfo can hand back a null
  // pointer.
  s.buildDate = buildDate ? buildDate : "";
}

void eisdouble_set_lib_info_null(int on) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.libInfoNull = on != 0;
}

void eisdouble_set_create_result(int result) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.createResult = result;
}

void eisdouble_set_process_results(const int* results, size_t count) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // A null array gives an empty script, so every ProcessFrame returns 0; the cursor restarts
  // either way.
  s.processResults.assign(results, results + (results ? count : 0));
  s.nextProcessResult = 0;
}

void eisdouble_set_source_camera_result(int result) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.sourceCameraResult = result;
}

void eisdouble_set_thread_info(uint32_t id, uint32_t tag, unsigned zeroAnswers) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.threadId = id;
  s.threadTag = tag;
  s.threadZeroAnswers = zeroAnswers;
}

void eisdouble_set_homography_result(int result) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.homographyResult = result;
}

unsigned eisdouble_call_count(int call) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Out-of-range call kinds read as 0.
  return call >= 0 && call < EISDOUBLE_CALL_KINDS ? s.counts[call] : 0;
}

size_t eisdouble_call_sequence(int* out, size_t max) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return copyOut(s.sequence, out, max);
}

int eisdouble_live_engines(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.liveEngines;
}

const EisDoubleConfig* eisdouble_config(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // The pointer refers to shared state, whose contents change on the next create or reset.
  return s.haveConfig ? &s.config : nullptr;
}

const float* eisdouble_config_lut(unsigned entry, unsigned backward) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // backward must be 0 or 1, and the entry must have had a LUT pointer at create.
  if (!s.haveConfig || entry >= EISDOUBLE_ENTRIES || backward > 1 ||
      !s.config.lutPresent[entry][backward]) {
    return nullptr;
  }
  return s.luts[entry][backward].data();
}

size_t eisdouble_process_calls(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.frames.size();
}

const EisDoubleProcessCall* eisdouble_process_call(size_t i) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Deque elements keep their addresses as frames are appended, so pointers handed out earlier
  // keep referring to the same calls until a reset clears them.
  return i < s.frames.size() ? &s.frames[i] : nullptr;
}

size_t eisdouble_gyro_calls(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.gyro.size();
}

const EisDoubleGyroCall* eisdouble_gyro_call(size_t i) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return i < s.gyro.size() ? &s.gyro[i].view : nullptr;
}

size_t eisdouble_ois_calls(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.ois.size();
}

const EisDoubleOisCall* eisdouble_ois_call(size_t i) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return i < s.ois.size() ? &s.ois[i].view : nullptr;
}

size_t eisdouble_source_cameras(int32_t* out, size_t max) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return copyOut(s.sourceCameras, out, max);
}

size_t eisdouble_thread_info_args(int32_t* out, size_t max) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return copyOut(s.threadInfoArgs, out, max);
}

size_t eisdouble_homography_timestamps(uint64_t* out, size_t max) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return copyOut(s.homographyTimestamps, out, max);
}

}  // extern "C"
