// Tag compatibility: the alias table between one platform's tag names and the camera stack's
// generic ones, the converters of composite tags and the per-thread scratch records they
// build their answers in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "CameraLog.h"
#include "VRXMetadata.h"

namespace android {

// Each row pairs a name callers ask for with the generic tag that answers it, and rowOf returns
// the first row whose name matches. Rows with a null alias have no direct counterpart: rows 12, 13
// and 15 are answered by converters, and the other null rows make getMetadataSized fail. Some
// aliases repeat, so both aec gains, for example, read the same generic tag.
const VendorTagAlias gVendortagMap[VRX_VENDOR_TAG_MAP_SIZE] = {
    {"com.qti.stats_control.aec_long_gain", "com.tavon.rawhdr.isp.total.gain"},
    {"com.qti.stats_control.aec_short_gain", "com.tavon.rawhdr.isp.total.gain"},
    {"com.qti.stats_control.dark_boost_gain", "com.tavon.rawhdr.isp.darkboost.gain"},
    {"com.qti.stats_control.aec_face_num", "com.tavon.facenum"},
    {"com.qti.stats_control.is_flash_snapshot", "com.tavon.flash.snapshot"},
    {"org.codeaurora.qcamera3.exposure_metering.exposure_metering_mode",
     "com.tavon.exposure_metering_mode"},
    {"com.tavon.ISO", "com.tavon.mediatek.iso"},
    {"com.qti.stats_control.aec_face_max_size", "com.tavon.face.ratio"},
    {"com.qti.stats_control.drc_gain", "com.tavon.lce.gain.map"},
    {"com.qti.chi.statsaec.AecLux", "com.tavon.rawhdr.isp.luxindex"},
    {"com.tavon.InputMetadataBokehVRX", "com.qti.chi.multicamerainputmetadata.InputMetadataBokeh"},
    {"com.tavon.InputMetadataOpticalZoomVRX",
     "com.qti.chi.multicamerainputmetadata.InputMetadataOpticalZoom"},
    {"org.quic.camera2.oemfdresults.OEMFDResults", nullptr},
    {"com.tavon.vrx.capture.HalInputFaceROI", "com.tavon.vrx.capture.HalInputMultiObjects"},
    {"com.tavon.PlatformFaceROIInfoVRX", "org.quic.camera2.oemfdresults.OEMFDResults"},
    {"com.qti.stats_control.aec_3hdr_ratio", nullptr},
    {"com.qti.chi.multicamerainputmetadata.InputMetadataBokeh", nullptr},
    {"com.qti.chi.multicamerainputmetadata.InputMetadataOpticalZoom", nullptr},
    {"com.qti.cropregions.crop_regions", "com.tavon.camera.cropregion.info"},
    {"com.qti.stats_control.hdr_detected", "com.tavon.hdr.detected"},
    {"com.qti.stats_control.hdr_EV_0", "com.tavon.hdr.ev0"},
    {"com.qti.stats_control.hdr_EV_Zero", "com.tavon.hdr.ev0"},
    {"com.qti.stats_control.hdr_EV_Plus", "com.tavon.hdr.ev.plus"},
    {"com.qti.stats_control.hdr_EV_Minus", "com.tavon.hdr.ev.minus"},
    {"com.qti.stats_control.couple_hdr_detected", "com.tavon.couplehdr.detected"},
    {"com.qti.stats_control.couple_hdr_EV_Minus", "com.tavon.couplehdr.ev.minus"},
    {"com.qti.stats_control.night_EV_Zero", "com.tavon.night.ev0"},
    {"com.qti.stats_control.night_EV_Minus", "com.tavon.night.ev.minus"},
    {"com.qti.stats_control.night_EV_Plus_Hand", "com.tavon.night.ev.plus.hand"},
    {"com.qti.stats_control.night_EV_Plus_Tripod", "com.tavon.night.ev.plus.tripod"},
};

// Pairs each of the two full-size multi-camera input tag names with a Lite name.
const VendorTagAlias gVendortagLiteMap[2] = {
    {"com.tavon.InputMetadataBokehVRX", "com.tavon.InputMetadataBokehVRXLite"},
    {"com.tavon.InputMetadataOpticalZoomVRX", "com.tavon.InputMetadataOpticalZoomVRXLite"},
};

int32_t VRXMetadataCompatible::mMetaLiteVersion = 0;

using namespace vrxmeta;

namespace {

// Rows of the alias table answered by converters.
constexpr int kRowFaceRecords = 12;
// Row indices must match positions in gVendortagMap; moving a table row without updating these
// sends names to the wrong converter or to plain alias lookup.
constexpr int kRowCaptureFaces = 13;
constexpr int kRowHdrRatio = 15;

// Copying through memcpy reads T at any byte offset, with no alignment requirement and without
// treating the buffer as an object of type T.
template <typename T>
T rd(const uint8_t* base, size_t offset) {
  T v;
  std::memcpy(&v, base + offset, sizeof(T));
  return v;
}

template <typename T>
void put(uint8_t* base, size_t offset, T v) {
  std::memcpy(base + offset, &v, sizeof(T));
}

// Linear scan by string content, so a name only matches through strcmp, never by pointer; unknown
// or null names give -1.
int rowOf(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < VRX_VENDOR_TAG_MAP_SIZE; ++i) {
    if (std::strcmp(gVendortagMap[i].name, name) == 0) return i;
  }
  return -1;
}

// Up to max elements of type T from the named tag, read only within the answer's size.
// Returns how many were read (0 when absent).
template <typename T>
size_t readValues(camera_metadata* buffer, TagMap& map, const char* name, T* out, size_t max) {
  void* data = nullptr;
  size_t bytes = 0;
  if (VRXMetadata::getMetadataBytes(buffer, map, name, &data, &bytes) != 0 || data == nullptr) {
    return 0;
  }
  // Trailing bytes that do not fill a whole T are dropped: 10 bytes read as int32 with max 5 give
  // n = 2.
  const size_t n = std::min(bytes / sizeof(T), max);
  std::memcpy(out, data, n * sizeof(T));
  return n;
}

template <typename T>
bool readFirst(camera_metadata* buffer, TagMap& map, const char* name, T* out) {
  return readValues(buffer, map, name, out, 1) == 1;
}

// The first value of a platform tag as an integer, whatever its integer width.
bool readPlatformInteger(camera_metadata* buffer, int tag, int64_t* out) {
  void* data = nullptr;
  size_t count = 0;
  size_t elementSize = 0;
  // Only 4-byte and 8-byte elements are accepted; a 4-byte value is sign-extended through int32_t,
  // so -1 stays -1 in the int64_t.
  if (VRXMetadata::getMetadata(buffer, tag, &data, &count, &elementSize) != 0 || count < 1) {
    return false;
  }
  if (elementSize == 8) {
    std::memcpy(out, data, 8);
  } else if (elementSize == 4) {
    int32_t v;
    std::memcpy(&v, data, 4);
    *out = v;
  } else {
    return false;
  }
  return true;
}

// The number of faces a count tag asks for, capped at the record's capacity.
size_t cappedFaces(int32_t count) {
  // A count of -3 gives 0, and any count above kMaxFaces gives kMaxFaces, so later per-face loops
  // never pass the record's capacity.
  return count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), kMaxFaces);
}

// Objects of a multi-object record in use, capped at the record's capacity.
size_t objectsInUse(const uint8_t* objects) {
  const int32_t inUse = rd<int32_t>(objects, kMultiObjectsCount);
  return inUse <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(inUse), kMaxObjects);
}

// One rectangle coordinate per face from the named tag (int32 pixel values) into the float
// rectangles at `rects` + 24i + 4 x `field`.
void fillRectField(camera_metadata* buffer, TagMap& map, const char* name, uint8_t* faceInfo,
                   size_t rects, size_t field, size_t faces) {
  // Faces beyond what the tag holds keep whatever the caller left there, which is zero after the
  // callers' memset.
  int32_t values[kMaxFaces] = {};
  const size_t n = readValues(buffer, map, name, values, faces);
  for (size_t i = 0; i < n; ++i) {
    put<float>(faceInfo, rects + kFaceRectStride * i + 4 * field, static_cast<float>(values[i]));
  }
}

// Every face gets the same angle. The class buckets follow orientationClass, so 90 gives 2, 180
// gives 4, 270 gives 8, and 0 or 350 give 1.
void fillOrientation(uint8_t* faceInfo, int32_t degrees, size_t faces) {
  for (size_t i = 0; i < faces; ++i) put<int32_t>(faceInfo, kFaceOrientation + 4 * i, degrees);
  put<int32_t>(faceInfo, kFaceOrientationClass, VRXMetadataCompatible::orientationClass(degrees));
}

// Gender per face and the face-area size from the generic face tags.
void fillGenderAndArea(camera_metadata* buffer, TagMap& map, uint8_t* faceInfo, size_t faces) {
  int32_t gender[kMaxFaces] = {};
  const size_t n = readValues(buffer, map, "com.tavon.faceInfoGender", gender, faces);
  for (size_t i = 0; i < n; ++i) put<int32_t>(faceInfo, kFaceGender + 4 * i, gender[i]);
  int32_t width = 0;
  int32_t height = 0;
  if (readFirst(buffer, map, "com.tavon.faceInfoDienmensionWidth", &width)) {
    put<float>(faceInfo, kFaceAreaWidth, static_cast<float>(width));
  }
  if (readFirst(buffer, map, "com.tavon.faceInfoDienmensionHeight", &height)) {
    put<float>(faceInfo, kFaceAreaHeight, static_cast<float>(height));
  }
}

// Hands each thread one record of gScratchRecords. held and holder are indexed by record, owners
// maps a thread to its record, and order lists remembered threads oldest first, capped at
// kRememberedThreads. All members are touched only under lock.
struct ScratchPool {
  std::mutex lock;
  size_t next = 0;
  bool held[kScratchPoolSize] = {};
  std::thread::id holder[kScratchPoolSize];
  std::map<std::thread::id, size_t> owners;
  std::deque<std::thread::id> order;  // first remembered first

  // Drops a thread from all three views at once, so owners, held and order stay consistent;
  // unknown threads are ignored.
  void forget(std::thread::id thread) {
    auto it = owners.find(thread);
    if (it == owners.end()) return;
    held[it->second] = false;
    owners.erase(it);
    order.erase(std::remove(order.begin(), order.end(), thread), order.end());
  }
};

ScratchPool& pool() {
  // Allocated once and never deleted, so the pool outlives other static objects that might still
  // call into it.
  static ScratchPool* p = new ScratchPool();
  return *p;
}

// Backing store for the pool: one kCompatibleMetadataSize record per slot. Converters write into
// separate regions of it (face info from offset 0, the object copy, the HDR ratio, the bokeh
// block).
alignas(16) uint8_t gScratchRecords[kScratchPoolSize][kCompatibleMetadataSize];

}  // namespace

int32_t VRXMetadataCompatible::orientationClass(int32_t degrees) {
  // Angles above 360 fall into class 2. Negative angles and 315 to 360 fall through to class 1.
  if (degrees > 360) return 2;
  if (degrees >= 45 && degrees <= 134) return 2;
  if (degrees >= 135 && degrees <= 224) return 4;
  if (degrees >= 225 && degrees <= 314) return 8;
  return 1;
}

// A thread that already holds a record gets the same one back, so its converters share one record
// and each face conversion overwrites the last. Otherwise records are taken round robin from next.
// A pointer returned earlier keeps pointing at its buffer after that record passes to another
// thread, so callers must be done with an answer before the pool wraps around.
uint8_t* VRXMetadataCompatible::scratchRecord() {
  ScratchPool& p = pool();
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.owners.find(me);
  if (it != p.owners.end()) return gScratchRecords[it->second];
  const size_t k = p.next;
  p.next = (p.next + 1) % kScratchPoolSize;
  // The record changes hands: its previous holder is forgotten and takes a new one next time.
  if (p.held[k]) p.forget(p.holder[k]);
  // Bounds the remembered threads: the oldest is dropped and its record marked free, even though
  // round robin does not reuse it sooner.
  if (p.order.size() >= kRememberedThreads) p.forget(p.order.front());
  p.held[k] = true;
  p.holder[k] = me;
  p.owners[me] = k;
  p.order.push_back(me);
  return gScratchRecords[k];
}

// Only looks up; unlike scratchRecord it never assigns a record, and it returns null for threads
// not remembered.
uint8_t* VRXMetadataCompatible::scratchRecordOf(std::thread::id thread) {
  ScratchPool& p = pool();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.owners.find(thread);
  return it != p.owners.end() ? gScratchRecords[it->second] : nullptr;
}

int VRXMetadataCompatible::getMetadataSized(camera_metadata* buffer, TagMap& map, const char* name,
                                            void** data, size_t* count, size_t* elementSize) {
  // Outputs are cleared first, so callers see null and zero on every failure path. count and
  // elementSize are optional, but data is required.
  if (data) *data = nullptr;
  if (count) *count = 0;
  if (data == nullptr) return -1;
  const int row = rowOf(name);
  if (row < 0) return -1;
  size_t records = 0;
  int rc = -1;
  switch (row) {
    case kRowFaceRecords:
      rc = getMetadataFaceInfo(buffer, map, data, &records);
      break;
    case kRowCaptureFaces:
      rc = getCaptureMetadataFaceInfo(buffer, map, data, &records);
      break;
    case kRowHdrRatio:
      rc = getMetadataThirdHdrRatio(buffer, map, data, &records);
      break;
    default: {
      const char* alias = gVendortagMap[row].alias;
      if (alias == nullptr) return -1;
      return VRXMetadata::getMetadataSized(buffer, map, alias, data, count, elementSize);
    }
  }
  if (rc != 0) {
    *data = nullptr;
    return -1;
  }
  // Converter answers are raw byte records, so count is their byte size and the element size is 1.
  if (count) *count = records;
  if (elementSize) *elementSize = 1;
  return 0;
}

int VRXMetadataCompatible::getMetadata(camera_metadata* buffer, TagMap& map, const char* name,
                                       void** data, size_t* count) {
  size_t elementSize = 0;
  return getMetadataSized(buffer, map, name, data, count, &elementSize);
}

int VRXMetadataCompatible::getMetadata(camera_metadata* buffer, TagMap& map, const char* name,
                                       void** data) {
  return getMetadata(buffer, map, name, data, nullptr);
}

// Fails without touching the record when the count tag is absent. Rectangles go to kFaceRect,
// unlike the capture layout at kCaptureFaceRect, and both scales are fixed at 1.0.
int VRXMetadataCompatible::getMetadataFaceInfo(camera_metadata* buffer, TagMap& map, void** data,
                                               size_t* count) {
  int32_t num = 0;
  if (!readFirst(buffer, map, "com.tavon.faceInfoNum", &num)) return -1;
  uint8_t* faceInfo = scratchRecord();
  // Clears the whole face region so fields a tag does not supply read as zero rather than as the
  // previous answer.
  std::memset(faceInfo, 0, kFaceInfoSize);
  const size_t faces = cappedFaces(num);
  put<int32_t>(faceInfo, kFaceCount, static_cast<int32_t>(faces));
  int32_t orientation = 0;
  if (readFirst(buffer, map, "com.tavon.faceInfoOrientation", &orientation)) {
    fillOrientation(faceInfo, orientation, faces);
  }
  const char* rectTags[4] = {"com.tavon.faceInfoRoiLeft", "com.tavon.faceInfoRoiTop",
                             "com.tavon.faceInfoRoiWidth", "com.tavon.faceInfoRoiHeight"};
  for (size_t f = 0; f < 4; ++f)
    fillRectField(buffer, map, rectTags[f], faceInfo, kFaceRect, f, faces);
  fillGenderAndArea(buffer, map, faceInfo, faces);
  put<float>(faceInfo, kFaceScaleX, 1.0f);
  put<float>(faceInfo, kFaceScaleY, 1.0f);
  *data = faceInfo;
  *count = kFaceInfoSize;
  return 0;
}

int VRXMetadataCompatible::getCaptureMetadataFaceInfo(camera_metadata* buffer, TagMap& map,
                                                      void** data, size_t* count) {
  // The multi-object record is preferred; the separate per-face tags are used only when that tag
  // is missing.
  const char* objectTag = gVendortagMap[kRowCaptureFaces].alias;
  if (getCaptureMetadataFaceInfoFromObjectTag(buffer, map, objectTag, data, count) == 0) return 0;

  int32_t num = 0;
  int32_t orientation = 0;
  if (!readFirst(buffer, map, "com.tavon.face.num", &num) ||
      !readFirst(buffer, map, "com.tavon.face.orientation", &orientation)) {
    return -1;
  }
  const size_t faces = cappedFaces(num);
  const char* rectTags[4] = {"com.tavon.face.left", "com.tavon.face.top", "com.tavon.face.width",
                             "com.tavon.face.height"};
  // All four rectangle tags must be present before the record is touched.
  for (size_t f = 0; f < 4; ++f) {
    void* probe = nullptr;
    if (VRXMetadata::getMetadata(buffer, map, rectTags[f], &probe) != 0) return -1;
  }
  // Reached only after every required tag is present, so a failed call leaves this thread's
  // previous answer intact.
  uint8_t* faceInfo = scratchRecord();
  std::memset(faceInfo, 0, kFaceInfoSize);
  put<int32_t>(faceInfo, kFaceCount, static_cast<int32_t>(faces));
  fillOrientation(faceInfo, orientation, faces);
  for (size_t f = 0; f < 4; ++f) {
    fillRectField(buffer, map, rectTags[f], faceInfo, kCaptureFaceRect, f, faces);
  }
  fillGenderAndArea(buffer, map, faceInfo, faces);
  *data = faceInfo;
  *count = kFaceInfoSize;
  return 0;
}

int VRXMetadataCompatible::getCaptureMetadataFaceInfoFromObjectTag(camera_metadata* buffer,
                                                                   TagMap& map,
                                                                   const char* aliasName,
                                                                   void** data, size_t* count) {
  void* record = nullptr;
  size_t bytes = 0;
  if (VRXMetadata::getMetadataBytes(buffer, map, aliasName, &record, &bytes) != 0 ||
      record == nullptr) {
    return -1;
  }
  // The object copy must lie outside the first kFaceInfoSize bytes, because that span is zeroed
  // after the copy and the objects are read afterwards. Records shorter than kMultiObjectsSize are
  // zero-padded, and longer ones are cut.
  uint8_t* scratch = scratchRecord();
  uint8_t* objects = scratch + kMultiObjectsCopy;
  std::memset(objects, 0, kMultiObjectsSize);
  std::memcpy(objects, record, std::min(bytes, kMultiObjectsSize));
  std::memset(scratch, 0, kFaceInfoSize);
  fillFaceInfoFromMultiObjet(objects, scratch);
  *data = scratch;
  *count = kFaceInfoSize;
  return 0;
}

// Only face objects are packed, in order, into consecutive face slots. With kinds face, other,
// face, the second face lands in slot 1 and the count becomes 2. Gender is taken from the first
// int32 of each face's attributes.
void VRXMetadataCompatible::fillFaceInfoFromMultiObjet(const uint8_t* objects, uint8_t* faceInfo) {
  const size_t n = objectsInUse(objects);
  size_t faces = 0;
  for (size_t k = 0; k < n && faces < kMaxFaces; ++k) {
    const uint8_t* object = objects + kMultiObjectsFirst + kMultiObjectSize * k;
    if (rd<int32_t>(object, kObjectKind) != kObjectKindFace) continue;
    std::memcpy(faceInfo + kCaptureFaceRect + kFaceRectStride * faces, object + kObjectRect, 16);
    std::memcpy(faceInfo + kFaceLandmarks + 40 * faces, object + kObjectLandmarks, 40);
    std::memcpy(faceInfo + kFaceAttributes + 16 * faces, object + kObjectAttributes, 16);
    put<int32_t>(faceInfo, kFaceGender + 4 * faces, rd<int32_t>(object, kObjectAttributes));
    ++faces;
  }
  put<int32_t>(faceInfo, kFaceCount, static_cast<int32_t>(faces));
}

int VRXMetadataCompatible::getMetadataThirdHdrRatio(camera_metadata* buffer, TagMap& map,
                                                    void** data, size_t* count) {
  // Reads the generic tags that rows 8 and 0 alias. A missing tag leaves 0, which forces the ratio
  // to 1.
  float a = 0.0f;
  float b = 0.0f;
  int32_t faces = 0;
  readFirst(buffer, map, "com.tavon.lce.gain.map", &a);
  readFirst(buffer, map, "com.tavon.rawhdr.isp.total.gain", &b);
  const bool noFaces = !readFirst(buffer, map, "com.tavon.facenum", &faces) || faces == 0;
  // The ratio applies only when no faces are reported: with a = 4, b = 2 and no face count it is
  // 2.0, and with one face it is 1.0.
  const float ratio = noFaces && a > 0.0f && b > 0.0f ? a / b : 1.0f;
  uint8_t* scratch = scratchRecord();
  put<float>(scratch, kHdrRatio, ratio);
  *data = scratch + kHdrRatio;
  *count = sizeof(float);
  return 0;
}

// Both camera records are filled from the same tags, so they hold identical values. Fields whose
// tag is missing or of another size stay zero from the memset.
int VRXMetadataCompatible::getMetadataBokeh(camera_metadata* buffer, TagMap& map, void** data,
                                            size_t* count) {
  if (data == nullptr) return -1;
  uint8_t* scratch = scratchRecord();
  std::memset(scratch + kBokehOffset, 0, kBokehSize);
  put<int32_t>(scratch, kBokehCameraCount, 2);
  for (size_t c = 0; c < 2; ++c) {
    uint8_t* r = scratch + kBokehRecords + kBokehRecordSize * c;
    void* value = nullptr;
    size_t n = 0;
    size_t elementSize = 0;
    if (VRXMetadata::getMetadata(buffer, 0x80003, &value, &n, &elementSize) == 0 && n >= 1 &&
        elementSize == sizeof(float)) {
      float distance;
      std::memcpy(&distance, value, sizeof(distance));
      // A distance of 0 (focus at infinity) or one too small to invert gives 0.
      const double inverse = distance != 0.0f ? 100.0 / distance : 0.0;
      // 100 / 3.0 gives 33.33, which is truncated to 33. Non-finite quotients, and those whose
      // magnitude reaches 2147483647, become 0.
      const double whole =
          std::isfinite(inverse) && std::fabs(inverse) < 2147483647.0 ? std::trunc(inverse) : 0.0;
      put<float>(r, kBokehFocusDistance, static_cast<float>(whole));
    }
    int64_t integer = 0;
    if (readPlatformInteger(buffer, 0xE0002, &integer)) {
      // The casts keep the low 32 bits of the platform value.
      put<int32_t>(r, kBokehSensitivity, static_cast<int32_t>(integer));
    }
    if (readPlatformInteger(buffer, 0x10020, &integer)) {
      put<uint32_t>(r, kBokehExposure, static_cast<uint32_t>(integer));
    }
    if (readPlatformInteger(buffer, 0xE0000, &integer)) {
      put<uint32_t>(r, kBokehSensorExposure, static_cast<uint32_t>(integer));
    }
    float roi[4] = {};
    if (readValues(buffer, map, "com.mediatek.3afeature.afroi", roi, 4) > 0) {
      std::memcpy(r + kBokehAfRoi, roi, sizeof(roi));
    }
    // Copies up to kBokehVendorDataMax bytes as they are; a shorter tag leaves the rest zero.
    readValues(buffer, map, "com.tavon.MetadataBokehVRX", r + kBokehVendorData,
               kBokehVendorDataMax);
    float lux = 0.0f;
    if (readFirst(buffer, map, "com.tavon.rawhdr.isp.luxindex", &lux)) {
      put<float>(r, kBokehLuxIndex, lux);
    }
  }
  *data = scratch + kBokehOffset;
  if (count) *count = kBokehSize;
  return 0;
}

// Writes face rectangles back into the multi-object entry, keeping everything else in it. Face i
// of faceInfo goes to the i-th face object, and non-face objects are skipped. Faces beyond the
// number of face objects are dropped.
int VRXMetadataCompatible::setMultiObjectsFromFaceInfo(camera_metadata* buffer, TagMap& map,
                                                       const char* aliasName,
                                                       const uint8_t* faceInfo) {
  if (faceInfo == nullptr) return -1;
  void* current = nullptr;
  size_t count = 0;
  size_t elementSize = 1;
  if (VRXMetadata::getMetadataSized(buffer, map, aliasName, &current, &count, &elementSize) != 0 ||
      current == nullptr || elementSize == 0) {
    return -1;
  }
  const size_t bytes = count * elementSize;
  // The record goes back as elements of the entry's own type: the write counts elements, so
  // 12,128 bytes of an int32 entry are 3,032 elements.
  const size_t elements = (kMultiObjectsSize + elementSize - 1) / elementSize;
  // Sized up to whole elements and zero-filled, so a current entry shorter than kMultiObjectsSize
  // is padded before it is written back.
  std::vector<uint8_t> record(elements * elementSize, 0);
  std::memcpy(record.data(), current, std::min(bytes, kMultiObjectsSize));
  const size_t faces = cappedFaces(rd<int32_t>(faceInfo, kFaceCount));
  const size_t n = objectsInUse(record.data());
  size_t face = 0;
  for (size_t k = 0; k < n && face < faces; ++k) {
    uint8_t* object = record.data() + kMultiObjectsFirst + kMultiObjectSize * k;
    if (rd<int32_t>(object, kObjectKind) != kObjectKindFace) continue;
    std::memcpy(object + kObjectRect, faceInfo + kCaptureFaceRect + kFaceRectStride * face, 16);
    ++face;
  }
  return VRXMetadata::setMetadata(buffer, &map, aliasName, record.data(),
                                  static_cast<int>(elements)) == 0
             ? 0
             : -1;
}

// Only the capture-face row can be written; any other name fails. The element count argument is
// ignored because the record's size comes from the current entry.
int VRXMetadataCompatible::setMetadata(camera_metadata* buffer, TagMap& map, const char* name,
                                       const void* data, int) {
  if (rowOf(name) != kRowCaptureFaces) return -1;
  return setMultiObjectsFromFaceInfo(buffer, map, gVendortagMap[kRowCaptureFaces].alias,
                                     static_cast<const uint8_t*>(data));
}

}  // namespace android
