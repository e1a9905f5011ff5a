/*
 * Reads a JSON stabilisation configuration into an EIS_CFG. json_parse_file parses the file;
 * loadConfiguration then picks a section by index and, by section and model, reads one camera
 * element, every element, or a group of ten chosen by selector. Each camera passes through
 * CameraRecords: load copies the current record into a layout-independent CameraValues, readCamera
 * overwrites it from the JSON, and store writes it back into whichever of camCfg, camCfgExt or
 * camGeneralCfg is non-null, in that priority. LUTs are malloc'd and owned by the records, so
 * freeConfiguration must run after the last load to release them.
 */
#include "JsonUtils.h"

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CameraLog.h"
#include "platform/device_path.h"

using rapidjson::SizeType;
using rapidjson::Value;

namespace {

// Chunk size of the FileReadStream buffer; the file is read in pieces of this size, so it does not
// limit the file's length.
constexpr size_t kReadBufferSize = 65536;
// loadConfigurationVersion copies at most this many bytes of "Ver" and writes no terminator.
constexpr size_t kVersionChars = 7;
// Elements of a section group when the element is chosen by selector.
constexpr unsigned kGroupSize = 10;
// Selector 0, 1 or 2 picks the group starting at element 0, 10 or 20.
constexpr int kMaxSelector = 2;

// The section argument indexes this table; an index outside it finds no section.
const char* const kSectionNames[] = {"SuperEIS",       "SAT_EIS",       "SuperEIS_4K60",
                                     "SuperEIS_Movie", "SAT_EIS_30FPS", "SAT_EIS_60FPS",
                                     "LIVE_PHOTO"};
constexpr int kSectionCount = sizeof(kSectionNames) / sizeof(kSectionNames[0]);

// Tuning defaults of a camera entry.
constexpr float kDefaultStrength = 0.9f;
// Tuning is cleared and then set to these defaults before its keys are read, so an absent key
// leaves the default.
constexpr float kDefaultStrengthDeferMin = 0.8f;
constexpr float kDefaultStrengthDeferMax = 0.909f;
constexpr uint32_t kDefaultExposureThresholdMin = 10000;
constexpr uint32_t kDefaultExposureThresholdMax = 15000;

// The kind rules of one value (int, unsigned int, long, unsigned long, double, float,
// const char*, bool), as the parser's own type tests give them.
template <typename T>
bool readAs(const Value& v, T& out) {
  // out is untouched when the parser's type test fails, so a caller's preset value survives a
  // missing or mistyped key.
  if (!v.Is<T>()) return false;
  out = v.Get<T>();
  return true;
}

const Value* findMember(const Value& object, const char* name) {
  // A null name or a non-object yields null instead of asserting inside the parser.
  if (!name || !object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  // A failing stat (for example a missing path) yields false, so the later open reports the
  // failure instead.
  return stat(platform::devicePath(path.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Element i of the first `limit` elements of an array, or null (logged) when there is none.
const Value* elementAt(const Value& array, unsigned i, unsigned limit) {
  // Both the caller's limit and the real array size bound i; the log shows the array size.
  if (i >= limit || i >= array.Size()) {
    EISLOGE_ALL("camera item %u is missing, the section holds %u", i, array.Size());
    return nullptr;
  }
  return &array[static_cast<SizeType>(i)];
}

template <typename T, size_t N>
void zero(T (&a)[N]) {
  // sizeof of the array reference clears every element, whatever N is.
  std::memset(a, 0, sizeof(a));
}

void freeLut(float*& lut, uint32_t& length) {
  // Pointer and length are reset together, so a second call on the same pair frees null and does
  // nothing.
  free(lut);
  lut = nullptr;
  length = 0;
}

// Everything the file gives one camera, independent of the record layout it goes to.
struct CameraValues {
  int32_t cameraId;
  int32_t fullFrameSize[2];
  EIS_CAM_INTRINSICS intrinsics;
  EIS_CAM_TIMING timing;
  // Both OIS sets are filled; store keeps set 1 for the 184-byte layout and set 2 for the 264-byte
  // one.
  EIS_OIS_CFG ois;
  EIS_OIS_CFG_EXT oisExt;
  EIS_GRAVITY_CFG gravity;
  EIS_TUNING_CFG tuning;
};

// OIS keys shared by both sets; returns whether "oisCoeffsX" and "oisCoeffsY" were both read.
template <typename Ois>
bool readOisCommon(const Value& cam, Ois& ois) {
  // The whole OIS struct is cleared first, so OIS keys absent from the file give zeros rather than
  // the record's previous values.
  std::memset(&ois, 0, sizeof(ois));
  JSONGet(cam, "oisEnabled", ois.oisEnabled);
  JSONGet(cam, "oisExposureFactor", ois.oisExposureFactor);
  JSONGet(cam, "oisLag", ois.oisLag);
  // JSONGetArray can write some elements before failing, so a failed read is zeroed rather than
  // left half filled.
  if (!JSONGetArray(cam, "oisLagCoeffs", ois.oisLagCoeffs, 4)) zero(ois.oisLagCoeffs);
  // Short-circuit: "oisCoeffsY" is not read when "oisCoeffsX" fails.
  return JSONGetArray(cam, "oisCoeffsX", ois.oisCoeffsX, 4) &&
         JSONGetArray(cam, "oisCoeffsY", ois.oisCoeffsY, 4);
}

void readOisSet1(const Value& cam, EIS_OIS_CFG& ois) {
  // Set 1 has no extra keys; unless both coefficient arrays were read, both are cleared.
  if (!readOisCommon(cam, ois)) {
    zero(ois.oisCoeffsX);
    zero(ois.oisCoeffsY);
  }
}

void readOisSet2(const Value& cam, EIS_OIS_CFG_EXT& ois) {
  bool ok = readOisCommon(cam, ois);
  // oisEnabled 2 also needs the SS and merge coefficients; 2 or 3 need the SR centre and Z factor.
  // Example: oisEnabled 3 with X and Y present but no "oisSRCenter" makes ok false.
  if (ois.oisEnabled == 2) {
    ok = ok && JSONGetArray(cam, "oisSSCoeffs", ois.oisSSCoeffs, 4) &&
         JSONGetArray(cam, "oisMergeCoeffsX", ois.oisMergeCoeffsX, 2) &&
         JSONGetArray(cam, "oisMergeCoeffsY", ois.oisMergeCoeffsY, 2);
  }
  if (ois.oisEnabled == 2 || ois.oisEnabled == 3) {
    ok = ok && JSONGetArray(cam, "oisSRCenter", ois.oisSRCenter, 2) &&
         JSONGet(cam, "oisSRFactorZ", ois.oisSRFactorZ);
  }
  if (!ok) {
    // Every coefficient field from "oisCoeffsX" on.
    const size_t from = offsetof(EIS_OIS_CFG_EXT, oisCoeffsX);
    // Clears the tail from oisCoeffsX to the end, keeping oisEnabled, lag and exposure factor;
    // this relies on those fields preceding oisCoeffsX.
    std::memset(reinterpret_cast<uint8_t*>(&ois) + from, 0, sizeof(ois) - from);
  }
}

// A LUT of the camera model: a non-zero length needs an array of exactly that many reals.
bool readLut(const Value& model, const char* lengthKey, const char* lutKey, float*& lut,
             uint32_t& length) {
  uint32_t n = 0;
  JSONGet(model, lengthKey, n);
  // A missing, mistyped or zero length means no LUT: success, with the pointer left as the caller
  // set it.
  if (n == 0) return true;
  const Value* values = findMember(model, lutKey);
  // The array must hold exactly n values; "forwardProjLength": 5 with four values fails before any
  // allocation.
  if (!values || !values->IsArray() || values->Size() != n) return false;
  const size_t size = static_cast<size_t>(n) * sizeof(float);
  float* p = static_cast<float*>(malloc(size));
  if (!p) {
    EISLOGE_ALL("malloc failed, size: %zu", size);
    return false;
  }
  // On an element of the wrong type the buffer is released and lut and length keep their previous
  // values.
  if (!JSONGetArray(model, lutKey, p, n)) {
    free(p);
    return false;
  }
  lut = p;
  length = n;
  return true;
}

// Reads the camera keys into v, which holds the record's previous values (kept where the
// file says so). Returns false when a required key is missing or a LUT is wrong.
bool readCamera(const Value& cam, CameraValues& v, int secondGyro) {
  // The two required timing keys; on failure v keeps everything the record already held.
  if (!JSONGet(cam, "frameInterval", v.timing.frameInterval)) return false;
  if (!JSONGet(cam, "Readout", v.timing.readout)) return false;
  // With secondGyro 1, "lagCoeffsSecondGyro" is tried first and "lagCoeffs" is the fallback; if
  // neither reads, the coefficients are zeroed.
  if (!(secondGyro == 1 && JSONGetArray(cam, "lagCoeffsSecondGyro", v.timing.lagCoeffs, 4)) &&
      !JSONGetArray(cam, "lagCoeffs", v.timing.lagCoeffs, 4)) {
    zero(v.timing.lagCoeffs);
  }
  int32_t fullFrameSize[2];
  // Read into a temporary so a failed or partial read keeps the record's previous frame size.
  if (JSONGetArray(cam, "fullFrameSize", fullFrameSize, 2)) {
    std::memcpy(v.fullFrameSize, fullFrameSize, sizeof(fullFrameSize));
  }
  readOisSet1(cam, v.ois);
  readOisSet2(cam, v.oisExt);

  std::memset(&v.gravity, 0, sizeof(v.gravity));
  JSONGet(cam, "gravityEnabled", v.gravity.gravityEnabled);
  if (!JSONGetArray(cam, "gravityLagCoeffs", v.gravity.gravityLagCoeffs, 4)) {
    zero(v.gravity.gravityLagCoeffs);
  }

  const Value* model = nullptr;
  // The Value* form of JSONGet accepts any type, so the object test is what guards the lookups
  // below.
  if (JSONGet(cam, "cameraModel", model) && model->IsObject()) {
    EIS_CAM_INTRINSICS& in = v.intrinsics;
    JSONGet(*model, "focalLengthX", in.focalLengthX);
    JSONGet(*model, "focalLengthY", in.focalLengthY);
    JSONGet(*model, "opticalCenterX", in.opticalCenterX);
    JSONGet(*model, "opticalCenterY", in.opticalCenterY);
    // The model's LUTs replace the record's; a pointer and its length always change together.
    freeLut(in.forwardProjLUT, in.forwardProjLength);
    freeLut(in.backwardProjLUT, in.backwardProjLength);
    // A failure here returns with the forward LUT possibly allocated; the caller still stores v,
    // so the record owns it.
    if (!readLut(*model, "forwardProjLength", "forwardProjLUT", in.forwardProjLUT,
                 in.forwardProjLength) ||
        !readLut(*model, "backwardProjLength", "backwardProjLUT", in.backwardProjLUT,
                 in.backwardProjLength)) {
      return false;
    }
  }
  float orientation[9];
  // A temporary again, so a bad "GyroOrientation" keeps the previous matrix.
  if (JSONGetArray(cam, "GyroOrientation", orientation, 9)) {
    std::memcpy(v.intrinsics.gyroOrientation, orientation, sizeof(orientation));
  }

  EIS_TUNING_CFG& t = v.tuning;
  std::memset(&t, 0, sizeof(t));
  t.strength = kDefaultStrength;
  t.strengthDeferMin = kDefaultStrengthDeferMin;
  t.strengthDeferMax = kDefaultStrengthDeferMax;
  t.exposureThresholdMin = kDefaultExposureThresholdMin;
  t.exposureThresholdMax = kDefaultExposureThresholdMax;
  JSONGet(cam, "undistortion", t.undistortion);
  JSONGet(cam, "panningEnabled", t.panningEnabled);
  JSONGet(cam, "horizontalEnabled", t.horizontalEnabled);
  JSONGet(cam, "maxHzlCorrectAngle", t.maxHzlCorrectAngle);
  JSONGet(cam, "strength", t.strength);
  JSONGet(cam, "strengthDeferMin", t.strengthDeferMin);
  JSONGet(cam, "strengthDeferMax", t.strengthDeferMax);
  JSONGet(cam, "exposureThresholdMin", t.exposureThresholdMin);
  JSONGet(cam, "exposureThresholdMax", t.exposureThresholdMax);
  JSONGet(cam, "oisInterval", t.oisInterval);
  return true;
}

template <typename T>
void assign(T& to, const T& from) {
  to = from;
}

template <typename T, size_t N>
void assign(T (&to)[N], const T (&from)[N]) {
  // Built-in arrays cannot be assigned, so fixed-size fields are copied bytewise.
  std::memcpy(to, from, sizeof(to));
}

// Calls pair(recordField, valueField) for every field the alternative layouts share (their
// first 180 bytes); the OIS fields pair with `ois`.
template <typename Record, typename Ois, typename Pair>
void eachSharedField(Record& r, CameraValues& v, Ois& ois, Pair pair) {
  // pair always receives the record field first; kToValues or kToRecord decides which way the copy
  // goes.
  pair(r.cameraId, v.cameraId);
  EIS_CAM_INTRINSICS& in = v.intrinsics;
  pair(r.focalLengthX, in.focalLengthX);
  pair(r.focalLengthY, in.focalLengthY);
  pair(r.opticalCenterX, in.opticalCenterX);
  pair(r.opticalCenterY, in.opticalCenterY);
  pair(r.forwardProjLUT, in.forwardProjLUT);
  pair(r.forwardProjLength, in.forwardProjLength);
  pair(r.backwardProjLUT, in.backwardProjLUT);
  pair(r.backwardProjLength, in.backwardProjLength);
  pair(r.gyroOrientation, in.gyroOrientation);
  pair(r.frameInterval, v.timing.frameInterval);
  pair(r.readout, v.timing.readout);
  pair(r.lagCoeffs, v.timing.lagCoeffs);
  pair(r.fullFrameSize, v.fullFrameSize);
  pair(r.oisEnabled, ois.oisEnabled);
  pair(r.oisLag, ois.oisLag);
  pair(r.oisExposureFactor, ois.oisExposureFactor);
  pair(r.oisLagCoeffs, ois.oisLagCoeffs);
  pair(r.oisCoeffsX, ois.oisCoeffsX);
  pair(r.oisCoeffsY, ois.oisCoeffsY);
}

// The fields only the 264-byte layout has.
template <typename Record, typename Pair>
void eachExtendedField(Record& r, CameraValues& v, Pair pair) {
  pair(r.oisSSCoeffs, v.oisExt.oisSSCoeffs);
  pair(r.oisMergeCoeffsX, v.oisExt.oisMergeCoeffsX);
  pair(r.oisMergeCoeffsY, v.oisExt.oisMergeCoeffsY);
  pair(r.oisSRCenter, v.oisExt.oisSRCenter);
  pair(r.oisSRFactorZ, v.oisExt.oisSRFactorZ);
  pair(r.undistortion, v.tuning.undistortion);
  pair(r.panningEnabled, v.tuning.panningEnabled);
  pair(r.horizontalEnabled, v.tuning.horizontalEnabled);
  pair(r.maxHzlCorrectAngle, v.tuning.maxHzlCorrectAngle);
  pair(r.gravityEnabled, v.gravity.gravityEnabled);
  pair(r.lagCoeffs2, v.timing.lagCoeffs);
}

// Record to CameraValues, used by load.
const auto kToValues = [](const auto& recordField, auto& valueField) {
  assign(valueField, recordField);
};
// CameraValues to record, used by store.
const auto kToRecord = [](auto& recordField, const auto& valueField) {
  assign(recordField, valueField);
};

// Moves CameraValues in and out of the camera record array a load writes: the first
// non-null of camCfg, camCfgExt and camGeneralCfg.
class CameraRecords {
 public:
  explicit CameraRecords(EIS_CFG* cfg) : mCfg(cfg) {}

  void load(unsigned i, CameraValues& v) const {
    // Starting from zeros means fields a layout lacks (tuning for camCfg, for instance) enter
    // readCamera as zero.
    std::memset(&v, 0, sizeof(v));
    if (mCfg->camCfg) {
      // Shared OIS fields go to both sets, so either set starts from the record's previous values.
      eachSharedField(mCfg->camCfg[i], v, v.ois, kToValues);
      eachSharedField(mCfg->camCfg[i], v, v.oisExt, kToValues);
    } else if (mCfg->camCfgExt) {
      eachSharedField(mCfg->camCfgExt[i], v, v.ois, kToValues);
      eachSharedField(mCfg->camCfgExt[i], v, v.oisExt, kToValues);
      eachExtendedField(mCfg->camCfgExt[i], v, kToValues);
    } else {
      const EIS_CAM_GENERAL_CFG& e = mCfg->camGeneralCfg[i];
      v.cameraId = e.cameraId;
      std::memcpy(v.fullFrameSize, e.fullFrameSize, sizeof(v.fullFrameSize));
      // A null sub-block leaves that part zero; a non-null one is copied whole, LUT pointers
      // included.
      if (e.intrinsics) v.intrinsics = *e.intrinsics;
      if (e.timing) v.timing = *e.timing;
      if (e.ois) v.ois = *e.ois;
      if (e.oisExt) v.oisExt = *e.oisExt;
      if (e.gravity) v.gravity = *e.gravity;
      if (e.tuning) v.tuning = *e.tuning;
    }
  }

  // The 184-byte layout keeps OIS set 1, the 264-byte layout set 2.
  void store(unsigned i, CameraValues& v) const {
    // camCfg keeps OIS set 1; camCfgExt keeps set 2 plus the extended fields.
    if (mCfg->camCfg) {
      eachSharedField(mCfg->camCfg[i], v, v.ois, kToRecord);
    } else if (mCfg->camCfgExt) {
      eachSharedField(mCfg->camCfgExt[i], v, v.oisExt, kToRecord);
      eachExtendedField(mCfg->camCfgExt[i], v, kToRecord);
    } else {
      EIS_CAM_GENERAL_CFG& e = mCfg->camGeneralCfg[i];
      e.cameraId = v.cameraId;
      std::memcpy(e.fullFrameSize, v.fullFrameSize, sizeof(e.fullFrameSize));
      // Storing the intrinsics hands the LUT pointers to the block, which freeConfiguration later
      // releases.
      if (e.intrinsics) {
        *e.intrinsics = v.intrinsics;
      } else {
        // No block to keep them in.
        freeLut(v.intrinsics.forwardProjLUT, v.intrinsics.forwardProjLength);
        freeLut(v.intrinsics.backwardProjLUT, v.intrinsics.backwardProjLength);
      }
      // Each block is written only where it exists; without it, that part of v is dropped.
      if (e.timing) *e.timing = v.timing;
      if (e.ois) *e.ois = v.ois;
      if (e.oisExt) *e.oisExt = v.oisExt;
      if (e.gravity) *e.gravity = v.gravity;
      if (e.tuning) *e.tuning = v.tuning;
    }
  }

 private:
  EIS_CFG* mCfg;
};

// Reads camera element cam into record i with the given id. The record keeps what was read
// even when a required key is missing.
bool readCameraInto(const Value& cam, const CameraRecords& records, unsigned i, int32_t id,
                    int secondGyro) {
  CameraValues v;
  // Load first, so absent keys keep previous values and readCamera sees the old LUT pointers it
  // must free.
  records.load(i, v);
  v.cameraId = id;
  bool ok = readCamera(cam, v, secondGyro);
  // Stored even on failure, so any LUT allocated before the failure stays reachable from the
  // record.
  records.store(i, v);
  return ok;
}

// The general part of a camera element into the top of cfg.
bool readGeneral(const Value& cam, EIS_CFG* cfg) {
  // Required keys are read in order; a failure returns with the earlier ones already written to
  // cfg.
  if (!JSONGetArray(cam, "frameSize", cfg->frameSize, 2)) return false;
  int32_t grid[2];
  if (!JSONGetArray(cam, "gridSize", grid, 2)) return false;
  // The 64-bit product cannot overflow: 70000 x 70000 exceeds int32 but not int64.
  const int64_t nodes = static_cast<int64_t>(grid[0]) * grid[1];
  if (grid[0] < 0 || grid[1] < 0 || nodes > EIS_MAX_GRID_NODES) {
    EISLOGE_ALL("gridSize %dx%d does not fit the grid buffer of %d nodes", grid[0], grid[1],
                EIS_MAX_GRID_NODES);
    return false;
  }
  // gridSize is written only after the node check passes.
  std::memcpy(cfg->gridSize, grid, sizeof(grid));
  if (!JSONGetArray(cam, "gridSizePreToCur", cfg->gridSizePreToCur, 2)) return false;
  if (!JSONGetArray(cam, "frameOutSize", cfg->frameOutSize, 2)) return false;
  if (!JSONGetArray(cam, "cropFactor", cfg->cropFactor, 2)) return false;
  if (!JSONGet(cam, "strength", cfg->strength)) return false;

  // The temporary is reset to 0 before each read, so a missing key yields 0 rather than the
  // previous key's value.
  uint32_t interval = 0;
  JSONGet(cam, "gyroInterval", interval);
  cfg->gyroInterval = interval;
  interval = 0;
  JSONGet(cam, "oisInterval", interval);
  cfg->oisInterval = interval;
  interval = 0;
  JSONGet(cam, "gravityInterval", interval);
  cfg->gravityInterval = interval;

  // Optional: absent keys keep whatever cfg already held.
  JSONGet(cam, "strengthDeferMin", cfg->strengthDeferMin);
  JSONGet(cam, "strengthDeferMax", cfg->strengthDeferMax);
  JSONGet(cam, "exposureThresholdMin", cfg->exposureThresholdMin);
  JSONGet(cam, "exposureThresholdMax", cfg->exposureThresholdMax);
  return true;
}

int frameDelayOf(const Value& cam) {
  int delay = 0;
  // 0 when "FrameDelay" is missing or not an int.
  JSONGet(cam, "FrameDelay", delay);
  return delay;
}

// The first of the first `count` elements whose "cameraID" is camera and whose
// "calibModle" is model; an element lacking either does not match.
const Value* findCamera(const Value& section, unsigned count, unsigned camera,
                        const std::string& model) {
  for (unsigned i = 0; i < count; ++i) {
    // No bounds check here; every caller passes count no larger than the array size.
    const Value& cam = section[static_cast<SizeType>(i)];
    int id = -1;
    const char* calib = nullptr;
    // id >= 0 is tested before the unsigned comparison, so -1 cannot wrap onto a large camera
    // number.
    if (JSONGet(cam, "cameraID", id) && id >= 0 && static_cast<unsigned>(id) == camera &&
        JSONGet(cam, "calibModle", calib) && model == calib) {
      return &cam;
    }
  }
  return nullptr;
}

// General part from element 0, entries 0..count-1 from elements 0..count-1.
bool loadAllCameras(const Value& section, unsigned count, EIS_CFG* cfg,
                    const CameraRecords& records, int secondGyro) {
  // The caller has rejected an empty section, so element 0 exists.
  if (!readGeneral(section[0], cfg)) return false;
  cfg->cameraCount = count;
  for (unsigned i = 0; i < count; ++i) {
    // In this mode the record id is the element index, not the element's "cameraID".
    if (!readCameraInto(section[static_cast<SizeType>(i)], records, i, static_cast<int32_t>(i),
                        secondGyro)) {
      return false;
    }
  }
  return true;
}

// General part and entry 0 from one camera element.
bool loadOneCamera(const Value& cam, unsigned camera, EIS_CFG* cfg, const CameraRecords& records,
                   int secondGyro) {
  if (!readGeneral(cam, cfg)) return false;
  cfg->cameraCount = 1;
  // One record, tagged with the requested camera number.
  return readCameraInto(cam, records, 0, static_cast<int32_t>(camera), secondGyro);
}

}  // namespace

template <typename T>
bool JSONGet(const Value& object, const char* name, T& out) {
  const Value* v = findMember(object, name);
  return v != nullptr && readAs(*v, out);
}

template <>
bool JSONGet<const Value*>(const Value& object, const char* name, const Value*& out) {
  const Value* v = findMember(object, name);
  // Returns the member whatever its type; the caller checks the kind.
  if (!v) return false;
  out = v;
  return true;
}

template <>
bool JSONGet<Value::ConstMemberIterator>(const Value& object, const char* name,
                                         Value::ConstMemberIterator& out) {
  // Same guards as findMember, but hands back the iterator so the member name is reachable.
  if (!name || !object.IsObject()) return false;
  auto it = object.FindMember(name);
  if (it == object.MemberEnd()) return false;
  out = it;
  return true;
}

template <typename T>
bool JSONGetArray(const Value& object, const char* name, T* out, size_t n) {
  const Value* v = findMember(object, name);
  // The size must match exactly; n of 0 matches only an empty array, and n > 0 with a null out
  // fails.
  if (!v || !v->IsArray() || v->Size() != n || (n > 0 && !out)) return false;
  size_t stored = 0;
  while (stored < n && readAs((*v)[static_cast<SizeType>(stored)], out[stored])) ++stored;
  return stored == n;
}

// Explicit instantiations let callers elsewhere link against these templates for the listed kinds.
template bool JSONGet<int>(const Value&, const char*, int&);
template bool JSONGet<unsigned int>(const Value&, const char*, unsigned int&);
template bool JSONGet<long>(const Value&, const char*, long&);
template bool JSONGet<unsigned long>(const Value&, const char*, unsigned long&);
template bool JSONGet<double>(const Value&, const char*, double&);
template bool JSONGet<float>(const Value&, const char*, float&);
template bool JSONGet<const char*>(const Value&, const char*, const char*&);
template bool JSONGet<bool>(const Value&, const char*, bool&);

template bool JSONGetArray<int>(const Value&, const char*, int*, size_t);
template bool JSONGetArray<unsigned int>(const Value&, const char*, unsigned int*, size_t);
template bool JSONGetArray<long>(const Value&, const char*, long*, size_t);
template bool JSONGetArray<unsigned long>(const Value&, const char*, unsigned long*, size_t);
template bool JSONGetArray<double>(const Value&, const char*, double*, size_t);
template bool JSONGetArray<float>(const Value&, const char*, float*, size_t);
template bool JSONGetArray<const char*>(const Value&, const char*, const char**, size_t);
template bool JSONGetArray<bool>(const Value&, const char*, bool*, size_t);

bool json_parse_file(const char* path, rapidjson::Document& document) {
  // A null path is logged as "(null)" rather than passed to fopen.
  FILE* fp = path ? fopen(platform::devicePath(path).c_str(), "r") : nullptr;
  if (!fp) {
    EISLOGE_ALL("can not open the file: %s", path ? path : "(null)");
    return false;
  }
  std::vector<char> buffer(kReadBufferSize);
  rapidjson::FileReadStream stream(fp, buffer.data(), buffer.size());
  // Iterative parsing keeps its nesting on the heap: a file of deeply nested arrays cannot
  // exhaust the calling thread's stack.
  document.ParseStream<rapidjson::kParseCommentsFlag | rapidjson::kParseFullPrecisionFlag |
                       rapidjson::kParseIterativeFlag>(stream);
  // The file is closed before the error check, so it is closed on both paths.
  fclose(fp);
  if (document.HasParseError()) {
    EISLOGE_ALL("Error(offset %u): %s", static_cast<unsigned>(document.GetErrorOffset()),
                rapidjson::GetParseError_En(document.GetParseError()));
    return false;
  }
  return true;
}

// Returns 1 on success, 0 on failure; cfg may be partly written on failure.
int JsonUtils::loadConfiguration(const std::string& path, int section, EISOutput selector,
                                 unsigned camera, const std::string& model, EIS_CFG* cfg,
                                 int secondGyro) {
  if (isDirectory(path)) {
    EISLOGE_ALL("the file name was directory %s", path.c_str());
    return 0;
  }
  EISLOGI_ALL("Loading video configuration file from %s cfgIdx %d", path.c_str(), selector);
  rapidjson::Document document;
  if (!json_parse_file(path.c_str(), document)) {
    EISLOGE_ALL("Failed to load configuration");
    return 0;
  }
  // At least one record array must exist; hasVersion is only logged.
  if (!cfg || (!cfg->camCfg && !cfg->camCfgExt && !cfg->camGeneralCfg)) {
    const int hasVersion = findMember(document, "Ver") != nullptr;
    EISLOGE_ALL("error input camCfg: %d, %p, %p", hasVersion,
                cfg ? static_cast<void*>(cfg->camCfg) : nullptr,
                cfg ? static_cast<void*>(cfg->camCfgExt) : nullptr);
    return 0;
  }
  // Range check first, so a bad section index cannot read past kSectionNames.
  const Value* items = section >= 0 && section < kSectionCount
                           ? findMember(document, kSectionNames[section])
                           : nullptr;
  if (!items) {
    EISLOGE_ALL("there was no correct item for SuperEIS and SAT_EIS");
    return 0;
  }
  if (section == EIS_SECTION_SUPER_EIS) {
    EISLOGI_ALL("Loading from SuperEIS");
  } else if (section == EIS_SECTION_SAT_EIS) {
    EISLOGI_ALL("Loading from SAT_EIS");
  } else if (section == EIS_SECTION_LIVE_PHOTO) {
    EISLOGI_ALL("Loading from LIVE_PHOTO");
  }
  // The section must be a non-empty array; elements are indexed from 0 below.
  if (!items->IsArray() || items->Empty()) {
    EISLOGE_ALL("format was not correct");
    return 0;
  }
  EISLOGI_ALL("cameracfg cnt %d", static_cast<int>(items->Size()));
  // At most EIS_MAX_CAMERA_ENTRIES elements are read, however many the section holds.
  const unsigned used = std::min<unsigned>(items->Size(), EIS_MAX_CAMERA_ENTRIES);
  const CameraRecords records(cfg);

  switch (section) {
    case EIS_SECTION_SAT_EIS:
    case EIS_SECTION_SAT_EIS_30FPS:
    case EIS_SECTION_SAT_EIS_60FPS: {
      // Model "SATEIS" loads every element; otherwise selector picks one group of ten.
      if (model == "SATEIS") return loadAllCameras(*items, used, cfg, records, secondGyro);
      if (selector < 0 || selector > kMaxSelector) return 0;
      // Example: selector 1 reads elements 10 to 19 into records 0 to 9, the general part from
      // element 10; a section of 15 elements fails at element 15.
      const unsigned first = static_cast<unsigned>(selector) * kGroupSize;
      const Value* general = elementAt(*items, first, items->Size());
      if (!general || !readGeneral(*general, cfg)) return 0;
      // The count is set before the group is read and stays set if a later element fails.
      cfg->cameraCount = kGroupSize;
      for (unsigned i = 0; i < kGroupSize; ++i) {
        const Value* cam = elementAt(*items, first + i, items->Size());
        if (!cam || !readCameraInto(*cam, records, i, static_cast<int32_t>(i), secondGyro)) {
          return 0;
        }
      }
      return 1;
    }
    case EIS_SECTION_LIVE_PHOTO: {
      // Model "LIVEPHOTO" loads all elements and takes the frame delay from element 0.
      if (model == "LIVEPHOTO") {
        if (!loadAllCameras(*items, used, cfg, records, secondGyro)) return 0;
        cfg->deferredFrameCount = frameDelayOf((*items)[0]);
      } else {
        // Otherwise the element matching both camera number and model supplies everything, its own
        // frame delay included.
        const Value* cam = findCamera(*items, used, camera, model);
        if (!cam || !loadOneCamera(*cam, camera, cfg, records, secondGyro)) return 0;
        EISLOGI_ALL("get camCfg[%d]%s seccess", static_cast<int>(camera), model.c_str());
        cfg->deferredFrameCount = frameDelayOf(*cam);
      }
      EISLOGI_ALL("mEISConfig.deferredFrameCount %d", cfg->deferredFrameCount);
      return 1;
    }
    default: {
      const Value* cam = findCamera(*items, used, camera, model);
      // Fallback: the element at position camera, within the first used elements.
      if (!cam) cam = elementAt(*items, camera, used);
      return cam && loadOneCamera(*cam, camera, cfg, records, secondGyro) ? 1 : 0;
    }
  }
}

void JsonUtils::freeConfiguration(EIS_CFG* cfg) {
  if (!cfg) return;
  // Every record of each array (a load writes up to EIS_MAX_CAMERA_ENTRIES of them): an
  // earlier load may have filled more than the last one counted.
  if (cfg->camGeneralCfg) {
    // Only LUTs are freed here; the camGeneralCfg array and its blocks stay with the caller.
    for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      EIS_CAM_INTRINSICS* in = cfg->camGeneralCfg[i].intrinsics;
      if (!in) continue;
      freeLut(in->forwardProjLUT, in->forwardProjLength);
      freeLut(in->backwardProjLUT, in->backwardProjLength);
    }
  }
  if (cfg->camCfg) {
    for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      freeLut(cfg->camCfg[i].forwardProjLUT, cfg->camCfg[i].forwardProjLength);
      freeLut(cfg->camCfg[i].backwardProjLUT, cfg->camCfg[i].backwardProjLength);
    }
    // The array is freed and its pointer cleared, so a later call skips it.
    free(cfg->camCfg);
    cfg->camCfg = nullptr;
  }
  if (cfg->camCfgExt) {
    for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      freeLut(cfg->camCfgExt[i].forwardProjLUT, cfg->camCfgExt[i].forwardProjLength);
      freeLut(cfg->camCfgExt[i].backwardProjLUT, cfg->camCfgExt[i].backwardProjLength);
    }
    free(cfg->camCfgExt);
    cfg->camCfgExt = nullptr;
  }
}

bool JsonUtils::loadConfigurationVersion(const std::string& path, char* version) {
  if (isDirectory(path)) {
    EISLOGE_ALL("the file name was directory %s", path.c_str());
    return false;
  }
  EISLOGI_ALL("Loading video configuration file from %s", path.c_str());
  rapidjson::Document document;
  if (!json_parse_file(path.c_str(), document)) {
    EISLOGE_ALL("Failed to load configuration");
    return false;
  }
  const char* ver = nullptr;
  // "Ver" must be a string; any other type fails like a missing key.
  if (!JSONGet(document, "Ver", ver)) {
    EISLOGE_ALL("Configuration no member called Ver!");
    return false;
  }
  const std::string copied(ver, std::min(std::strlen(ver), kVersionChars));
  // A null version only logs the value.
  if (version) std::memcpy(version, copied.data(), copied.size());
  EISLOGI_ALL("Configuration Version: %s", copied.c_str());
  return true;
}
