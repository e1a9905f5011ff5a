// Camera metadata access of the stabilisation bridge.
//
// Platform tags are looked up by numeric id; vendor tags by name, through the device's
// name-to-id map that Java hands over at create. VRXMetadataCompatible answers names the
// device does not know through a table of aliases between one platform's tag names and the
// camera stack's generic ones, and converts a few composite tags into the records the camera
// stack expects. Every function here logs whatever the log levels.
#pragma once

#include <system/camera_metadata.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace android {

// Vendor tag name to tag id, as the device reports them.
typedef std::map<std::string, uint32_t> TagMap;

// Longest prefix + name join, in characters.
#define VRX_METADATA_MAX_NAME 127

class VRXMetadata {
 public:
  // Reading. Each sets *data to null first and returns 0 when the entry is present (the
  // platform lookup succeeds and its type is one of the six element types), -1 otherwise.
  // *data then points into the buffer (valid while the buffer is). A null buffer makes every
  // tag absent. count is also set when absent (to 0); elementSize only when present.
  static int getMetadata(camera_metadata* buffer, int tag, void** data);
  static int getMetadata(camera_metadata* buffer, int tag, void** data, size_t* count);
  static int getMetadata(camera_metadata* buffer, int tag, void** data, size_t* count,
                         size_t* elementSize);
  // By vendor tag name: a null name is absent; a name in the map is looked up by its id; any
  // other name goes to VRXMetadataCompatible with the same outputs (elementSize is then not
  // set: callers initialise it).
  static int getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data);
  static int getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                         size_t* count);
  static int getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                         size_t* count, size_t* elementSize);
  // The name is prefix and name joined (at most VRX_METADATA_MAX_NAME characters, cut).
  static int getMetadata(camera_metadata* buffer, TagMap& map, const char* prefix, const char* name,
                         void** data);
  static int getMetadata(camera_metadata* buffer, TagMap& map, const char* prefix, const char* name,
                         void** data, size_t* count);
  // A vendor tag name without a map cannot be resolved: always absent.
  static int getMetadata(camera_metadata* buffer, char* name, void** data);
  // By name like the above, but the element size is reported wherever the answer came from
  // (the buffer by id, an alias, or a converter record, whose elements are bytes).
  static int getMetadataSized(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                              size_t* count, size_t* elementSize);
  // The same, as the answer's size in bytes (0 when absent).
  static int getMetadataBytes(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                              size_t* bytes);

  // Writing and debugging.
  // Updates the entry of tag when present, else adds it (type from the tag); the platform's
  // result. Under mMutex.
  static int setMetadata(camera_metadata* buffer, uint32_t tag, const void* data, int count);
  // By id when the name is in the map, else through VRXMetadataCompatible::setMetadata.
  static int setMetadata(camera_metadata* buffer, TagMap* map, const char* name, const void* data,
                         int count);
  // Updates an existing entry: -1 for a null buffer, the lookup's result for a missing tag,
  // else the update's result.
  static int updateMetadata(camera_metadata* buffer, int tag, const void* data, int count);
  // A compact copy in malloc'ed memory (the caller frees it), or null.
  static camera_metadata* copyMetadata(const camera_metadata* buffer);
  // The whole file plus a terminating NUL in malloc'ed memory (the caller frees it), or null.
  // The path is a device path.
  static char* readMetafromFile(const char* path);
  // Writes the buffer's first calculate_camera_metadata_size(entries, data) bytes to the file
  // at the device path; returns that size, or -1 for a null buffer.
  static int dumpMetadata(const camera_metadata* buffer, const char* path);
  // Logs every entry's tag of each non-null buffer.
  static void debugMetadataInfo(void* staticMeta, void* logicalMeta, void* physicalMeta);

  // Serialises the setters, copy, file read and dump (lookups take no lock).
  static std::mutex mMutex;
};

// One row of the alias tables: a tag name and the name that answers for it (or null).
struct VendorTagAlias {
  const char* name;
  const char* alias;
};

#define VRX_VENDOR_TAG_MAP_SIZE 30
extern const VendorTagAlias gVendortagMap[VRX_VENDOR_TAG_MAP_SIZE];
// Not read by anything in this library.
extern const VendorTagAlias gVendortagLiteMap[2];

// Sizes and byte offsets of the records the converters build.
namespace vrxmeta {
// The scratch record of one thread (CompatibleMetadata).
constexpr size_t kCompatibleMetadataSize = 178880;
constexpr size_t kScratchPoolSize = 15;
// Threads remembered at most; the oldest is forgotten beyond this.
constexpr size_t kRememberedThreads = 16;

// FaceROIInformation, at the start of the scratch record.
constexpr size_t kFaceInfoSize = 12072;
constexpr size_t kMaxFaces = 10;
constexpr size_t kFaceCount = 8;          // i32
constexpr size_t kCaptureFaceRect = 260;  // + 24i: left, top, width, height (floats)
constexpr size_t kFaceLandmarks = 500;    // + 40i: ten floats (five x, y points)
constexpr size_t kFaceAttributes = 900;   // + 16i: four i32 from a multi-object face
constexpr size_t kFaceScaleX = 11452;     // float 1.0
constexpr size_t kFaceScaleY = 11456;     // float 1.0
constexpr size_t kFaceRect = 11468;       // + 24i: left, top, width, height (floats)
constexpr size_t kFaceRectStride = 24;
constexpr size_t kFaceAreaWidth = 11740;         // float
constexpr size_t kFaceAreaHeight = 11744;        // float
constexpr size_t kFaceGender = 11788;            // + 4i, i32
constexpr size_t kFaceOrientationClass = 11908;  // i32
constexpr size_t kFaceOrientation = 11952;       // + 4i, i32

// The bokeh block: camera count, then two per-camera records.
constexpr size_t kBokehOffset = 12072;
constexpr size_t kBokehSize = 111192;
constexpr size_t kBokehCameraCount = 12072;  // i32
constexpr size_t kBokehRecords = 12080;      // + 13896 c
constexpr size_t kBokehRecordSize = 13896;
// Inside one bokeh camera record.
constexpr size_t kBokehFocusDistance = 0;    // float: integer part of 100 / distance
constexpr size_t kBokehSensitivity = 4;      // i32
constexpr size_t kBokehExposure = 8;         // u32, low 32 bits of 0x10020
constexpr size_t kBokehSensorExposure = 12;  // u32, low 32 bits of 0xE0000
constexpr size_t kBokehAfRoi = 16;           // four floats
constexpr size_t kBokehVendorData = 32;      // at most 76 bytes
constexpr size_t kBokehVendorDataMax = 76;
constexpr size_t kBokehLuxIndex = 108;  // float

// The multi-object record of the camera stack (PlatformMultiObjectsInfoVRX).
constexpr size_t kMultiObjectsSize = 12128;
constexpr size_t kMultiObjectsCount = 0;   // i32 objects in use
constexpr size_t kMultiObjectsFirst = 88;  // object k at 88 + 1204k
constexpr size_t kMultiObjectSize = 1204;
constexpr size_t kMaxObjects = 10;
constexpr int32_t kObjectKindFace = 4;
// Inside one object.
constexpr size_t kObjectKind = 0;         // i32
constexpr size_t kObjectRect = 4;         // four floats
constexpr size_t kObjectLandmarks = 20;   // ten floats
constexpr size_t kObjectAttributes = 60;  // four i32, the first is the gender
// Where the multi-object record is copied inside the scratch record.
constexpr size_t kMultiObjectsCopy = kBokehOffset + kBokehSize;

// The HDR ratio float.
constexpr size_t kHdrRatio = 178872;
}  // namespace vrxmeta

class VRXMetadataCompatible {
 public:
  // Answers name through the alias table: the first row whose name equals name decides; none
  // gives absent (count 0). Row 12 is answered by the face-record converter, row 13 by the
  // capture face converter and row 15 by the HDR ratio converter (converter records count in
  // bytes); any other row by its alias, looked up by name through VRXMetadata (absent when
  // the row has none). 0 present, -1 absent.
  static int getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data);
  static int getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                         size_t* count);
  // The same, also reporting the element size of the answer (1 for converter records).
  static int getMetadataSized(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                              size_t* count, size_t* elementSize);
  // Only row 13 is written (its face rectangles into the multi-object record of its alias,
  // from the FaceROIInformation record in data); any other name gives -1.
  static int setMetadata(camera_metadata* buffer, TagMap& map, const char* name, const void* data,
                         int count);

  // Builds the bokeh input block of two camera records; answers it with count kBokehSize.
  static int getMetadataBokeh(camera_metadata* buffer, TagMap& map, void** data, size_t* count);
  // Overwrites the rectangles of the face objects of the alias's multi-object record with the
  // capture face rectangles of faceInfo (at most kMaxFaces and the face count) and writes the
  // record back as kMultiObjectsSize bytes in elements of the entry's type. 0, or -1 when the
  // record is absent or cannot be written.
  static int setMultiObjectsFromFaceInfo(camera_metadata* buffer, TagMap& map,
                                         const char* aliasName, const uint8_t* faceInfo);

  // The calling thread's scratch record. The first call of a thread takes the next record of
  // the pool in turn; the thread that held it before is forgotten, so no two remembered
  // threads share a record.
  static uint8_t* scratchRecord();
  // Whether thread is remembered, and its record (null when not remembered).
  static uint8_t* scratchRecordOf(std::thread::id thread);

  // The orientation class of an angle in degrees: 1, 2, 4 or 8.
  static int32_t orientationClass(int32_t degrees);

  // Read by nothing in this library.
  static int32_t mMetaLiteVersion;

 private:
  static int getMetadataFaceInfo(camera_metadata* buffer, TagMap& map, void** data, size_t* count);
  static int getCaptureMetadataFaceInfo(camera_metadata* buffer, TagMap& map, void** data,
                                        size_t* count);
  static int getCaptureMetadataFaceInfoFromObjectTag(camera_metadata* buffer, TagMap& map,
                                                     const char* aliasName, void** data,
                                                     size_t* count);
  static void fillFaceInfoFromMultiObjet(const uint8_t* objects, uint8_t* faceInfo);
  static int getMetadataThirdHdrRatio(camera_metadata* buffer, TagMap& map, void** data,
                                      size_t* count);
};

}  // namespace android
