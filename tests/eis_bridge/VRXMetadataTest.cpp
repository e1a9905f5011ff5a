// Camera metadata access: lookups by id and name with the alias table, the converters of
// composite tags, the scratch pool, and the setters and debugging helpers.
#include <camera/CameraMetadata.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EisNodeFixture.h"
#include "VRXMetadata.h"
#include "platform/camera_metadata_control.h"
#include "platform/log_capture.h"
#include "support/TestSupport.h"

namespace {

using android::TagMap;
using android::VRXMetadata;
using android::VRXMetadataCompatible;
namespace vm = android::vrxmeta;

using eistest::kTag;

using eistest::put;
using eistest::rd;

// A metadata buffer whose vendor tags are named through `map` (ids assigned in turn).
class Meta {
 public:
  // A name already in the map keeps its id, so adding it again replaces that entry. A new name
  // takes nextId and advances it. The ASSERT inside this void helper ends only the helper on
  // failure, not the calling test.
  template <typename T>
  void add(const std::string& name, int type, const std::vector<T>& values) {
    auto it = map.find(name);
    const uint32_t id = it != map.end() ? it->second : nextId++;
    map[name] = id;
    ASSERT_EQ(object.updateTyped(id, type, values.data(), values.size()), 0);
  }
  void i32(const std::string& name, std::vector<int32_t> v) { add(name, TYPE_INT32, v); }
  void f(const std::string& name, std::vector<float> v) { add(name, TYPE_FLOAT, v); }
  void bytes(const std::string& name, std::vector<uint8_t> v) { add(name, TYPE_BYTE, v); }
  // The lookups take a non-const buffer, so the peeked pointer is cast. Tests call this again
  // after each add instead of keeping an old pointer, because an update can move the storage.
  camera_metadata* buffer() { return const_cast<camera_metadata*>(object.peek()); }

  android::CameraMetadata object;
  TagMap map;
  // The first id handed to a new name. Ids that tests set by hand, such as 0x80000001 and
  // 0x80000002, lie below it.
  uint32_t nextId = 0x80000010;
};

TEST(VRXMetadataLookup, ByIdAndByNameWithAliases) {
  Meta m;
  m.i32("com.tavon.present", {5, 6});
  m.i32("com.tavon.camera.cropregion.info", {1, 2, 3, 4, 5, 6, 7, 8});
  const int64_t exposure = 33000000;
  // A platform entry holding one int64, so a lookup by id reports an element size of 8.
  ASSERT_EQ(m.object.update(0xE0000, &exposure, 1), 0);
  // The map names an id that never gets an entry in the buffer, which makes the lookup miss after
  // the name resolves.
  m.map["com.tavon.missing"] = 0x80000001;

  // These start as sentinels so each call shows which outputs it writes. On a miss, data and count
  // are cleared but elementSize keeps its old value.
  void* data = reinterpret_cast<void*>(1);
  size_t count = 99;
  size_t elementSize = 777;
  // Platform id, present and absent.
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), 0xE0000, &data, &count, &elementSize), 0);
  EXPECT_EQ(rd<int64_t>(data, 0), exposure);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(elementSize, 8u);
  elementSize = 777;
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), 0xE0001, &data, &count, &elementSize), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(elementSize, 777u);
  // A name of the map.
  EXPECT_EQ(
      VRXMetadata::getMetadata(m.buffer(), m.map, "com.tavon.present", &data, &count, &elementSize),
      0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(elementSize, 4u);
  // rd takes a byte offset, so offset 4 is the second int32, which is 6.
  EXPECT_EQ(rd<int32_t>(data, 4), 6);
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, "com.tavon.missing", &data, &count), -1);
  EXPECT_EQ(count, 0u);
  // Not in the map: the alias answers, without an element size.
  elementSize = 777;
  // The name is not in the map, so the alias row reaches the cropregion.info entry. Its eight ints
  // come back, but elementSize stays at its sentinel.
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, "com.qti.cropregions.crop_regions", &data,
                                     &count, &elementSize),
            0);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(elementSize, 777u);
  // Byte 16 is the fifth int32 of {1..8}, which is 5.
  EXPECT_EQ(rd<int32_t>(data, 16), 5);
  // The byte form works through the alias too: 8 elements of 4 bytes each give 32.
  size_t bytes = 0;
  EXPECT_EQ(VRXMetadata::getMetadataBytes(m.buffer(), m.map, "com.qti.cropregions.crop_regions",
                                          &data, &bytes),
            0);
  EXPECT_EQ(bytes, 32u);
  // In the map but missing from the buffer: absent, no alias tried.
  TagMap withName = m.map;
  withName["com.qti.cropregions.crop_regions"] = 0x80000002;
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), withName, "com.qti.cropregions.crop_regions",
                                     &data, &count),
            -1);
  // In neither; a row without an alias; a null name.
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, "com.tavon.unknown", &data, &count), -1);
  EXPECT_EQ(count, 0u);
  // This name has a row in the alias table but no alias, so it resolves to nothing.
  EXPECT_EQ(
      VRXMetadata::getMetadata(m.buffer(), m.map,
                               "com.qti.chi.multicamerainputmetadata.InputMetadataBokeh", &data),
      -1);
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, static_cast<const char*>(nullptr), &data),
            -1);
  // Without a map a name cannot be resolved.
  char name[] = "com.tavon.present";
  // Even a name that the map above resolves fails when no map is passed, and data is cleared.
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), name, &data), -1);
  EXPECT_EQ(data, nullptr);
  // A null buffer makes every tag absent.
  EXPECT_EQ(VRXMetadata::getMetadata(nullptr, 0xE0000, &data, &count), -1);
  EXPECT_EQ(VRXMetadata::getMetadata(nullptr, m.map, "com.tavon.present", &data, &count), -1);
  // The alias path also fails on a null buffer instead of reading through it.
  EXPECT_EQ(
      VRXMetadata::getMetadata(nullptr, m.map, "com.qti.cropregions.crop_regions", &data, &count),
      -1);
}

TEST(VRXMetadataLookup, AnEntryOfAnUnknownTypeIsAbsent) {
  Meta m;
  // Both entries use type codes that the lookup does not accept, so one is reached by name and the
  // other by id, and both count as absent.
  m.map["com.tavon.odd"] = 0x80000020;
  const int32_t v = 1;
  ASSERT_EQ(m.object.updateTyped(0x80000020, 6, &v, 1), 0);
  ASSERT_EQ(m.object.updateTyped(0xE0000, 200, &v, 1), 0);
  void* data = nullptr;
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, "com.tavon.odd", &data), -1);
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), 0xE0000, &data), -1);
}

TEST(VRXMetadataLookup, JoinsPrefixAndNameWithinTheLimit) {
  Meta m;
  m.i32("com.tavon.present", {9});
  void* data = nullptr;
  size_t count = 0;
  // The prefix and the name are joined into "com.tavon.present" before the map lookup.
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, "com.tavon.", "present", &data, &count), 0);
  EXPECT_EQ(count, 1u);
  const std::string longName(200, 'n');
  // The joined name is cut to VRX_METADATA_MAX_NAME characters. Registering the cut name shows
  // that a 202-character join is cut the same way and still matches.
  const std::string joined = ("p." + longName).substr(0, VRX_METADATA_MAX_NAME);
  m.i32(joined, {3});
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, "p.", longName.c_str(), &data), 0);
  EXPECT_EQ(rd<int32_t>(data, 0), 3);
  // A null prefix leaves the name to be looked up as it is.
  EXPECT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, nullptr, "com.tavon.present", &data), 0);
}

TEST(VRXMetadataConvert, OrientationClasses) {
  // Each neighbouring pair of degrees straddles a class boundary, and 315 and 361 show the classes
  // past the last boundary. The classes are single bits: 1, 2, 4 and 8.
  const int degrees[] = {0, 44, 45, 134, 135, 224, 225, 314, 315, 361};
  const int classes[] = {1, 1, 2, 2, 4, 4, 8, 8, 1, 2};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(VRXMetadataCompatible::orientationClass(degrees[i]), classes[i]) << degrees[i];
  }
}

// The count tag asks for 50 faces, but the record holds only 10. The per-face lists are shorter
// than that, and the height list is shorter still.
TEST(VRXMetadataConvert, FaceRecordsAreCappedAtTheRecordCapacity) {
  Meta m;
  m.i32("com.tavon.faceInfoNum", {50});
  m.i32("com.tavon.faceInfoOrientation", {90});
  m.i32("com.tavon.faceInfoRoiLeft", {10, 11, 12});
  m.i32("com.tavon.faceInfoRoiTop", {20, 21, 22});
  m.i32("com.tavon.faceInfoRoiWidth", {30, 31, 32});
  m.i32("com.tavon.faceInfoRoiHeight", {40, 41});
  m.i32("com.tavon.faceInfoGender", {1, 0, 1});
  m.i32("com.tavon.faceInfoDienmensionWidth", {640});
  m.i32("com.tavon.faceInfoDienmensionHeight", {480});
  // The OEM results name and the VRX face name are built from the same tags into the same record.
  for (const char* name :
       {"org.quic.camera2.oemfdresults.OEMFDResults", "com.tavon.PlatformFaceROIInfoVRX"}) {
    void* data = nullptr;
    size_t count = 0;
    ASSERT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, name, &data, &count), 0) << name;
    EXPECT_EQ(count, vm::kFaceInfoSize);
    const uint8_t* r = static_cast<const uint8_t*>(data);
    // faceInfoNum is 50, and the count is capped at 10.
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceCount), 10);
    // Each face rectangle takes 24 bytes, with left, top, width and height as floats at 0, 4, 8
    // and 12. Face 2 gets the third list entries: 12, 22 and 32.
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 2), 12.0f);
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 2 + 4), 22.0f);
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 2 + 8), 32.0f);
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 1 + 12), 41.0f);
    // The height list has two values, so face 2's height stays zero while its other sides are
    // filled.
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 2 + 12), 0.0f);  // only two heights
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 3), 0.0f);
    // Genders are int32 in a row, so byte 8 is face 2, which is 1.
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceGender + 8), 1);
    // The single orientation value is repeated for each of the ten counted faces, up to face 9.
    // Slot 10 is past the count and stays 0.
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceOrientation + 4 * 9), 90);
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceOrientation + 4 * 10), 0);
    // 90 degrees falls in class 2, as in the table above.
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceOrientationClass), 2);
    EXPECT_EQ(rd<float>(r, vm::kFaceScaleX), 1.0f);
    EXPECT_EQ(rd<float>(r, vm::kFaceScaleY), 1.0f);
    // The face area comes from the two dimension tags, 640 by 480.
    EXPECT_EQ(rd<float>(r, vm::kFaceAreaWidth), 640.0f);
    EXPECT_EQ(rd<float>(r, vm::kFaceAreaHeight), 480.0f);
  }
  // Exactly as many faces as the record holds, from lists one longer: the tenth face is filled,
  // nothing is written for an eleventh.
  Meta full;
  full.i32("com.tavon.faceInfoNum", {10});
  std::vector<int32_t> lefts, genders;
  // Eleven lefts and eleven genders, with genders alternating 1, 2, 1 and so on, against a count
  // of 10.
  for (int32_t i = 0; i < 11; ++i) {
    lefts.push_back(100 + i);
    genders.push_back(i % 2 == 0 ? 1 : 2);
  }
  full.i32("com.tavon.faceInfoRoiLeft", lefts);
  full.i32("com.tavon.faceInfoGender", genders);
  full.i32("com.tavon.faceInfoOrientation", {90});
  {
    void* data = nullptr;
    size_t count = 0;
    ASSERT_EQ(VRXMetadata::getMetadata(full.buffer(), full.map, "com.tavon.PlatformFaceROIInfoVRX",
                                       &data, &count),
              0);
    const uint8_t* r = static_cast<const uint8_t*>(data);
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceCount), 10);
    // Face 9 takes the tenth left, 100 + 9 = 109. The eleventh left is not written.
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 9), 109.0f);
    EXPECT_EQ(rd<float>(r, vm::kFaceRect + 24 * 10), 0.0f);
    // i = 9 is odd, so the tenth gender is 2.
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceGender + 4 * 9), 2);
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceGender + 4 * 10), 0);
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceOrientation + 4 * 9), 90);
    EXPECT_EQ(rd<int32_t>(r, vm::kFaceOrientation + 4 * 10), 0);
  }

  Meta none;
  void* data = nullptr;
  // With no face tags at all, the conversion fails instead of returning an empty record.
  EXPECT_EQ(VRXMetadata::getMetadata(none.buffer(), none.map,
                                     "org.quic.camera2.oemfdresults.OEMFDResults", &data),
            -1);
}

// A multi-object record with objects of the given kinds and rectangles (k, k + 1, ...).
std::vector<uint8_t> multiObjects(int32_t inUse, const std::vector<int32_t>& kinds) {
  // Objects past kinds.size() stay zero, so their kind is 0 even when inUse counts them.
  std::vector<uint8_t> r(vm::kMultiObjectsSize, 0);
  put<int32_t>(r.data(), vm::kMultiObjectsCount, inUse);
  for (size_t k = 0; k < kinds.size(); ++k) {
    uint8_t* o = r.data() + vm::kMultiObjectsFirst + vm::kMultiObjectSize * k;
    put<int32_t>(o, vm::kObjectKind, kinds[k]);
    // Object k gets the rectangle 100k, 100k+1, 100k+2, 100k+3, and its attribute is k, so each
    // field shows which object it came from.
    for (int i = 0; i < 4; ++i) put<float>(o, vm::kObjectRect + 4 * i, 100.0f * k + i);
    put<int32_t>(o, vm::kObjectAttributes, static_cast<int32_t>(k));
  }
  return r;
}

TEST(VRXMetadataConvert, CaptureFacesComeFromFaceObjectsFirst) {
  const char* name = "com.tavon.vrx.capture.HalInputFaceROI";
  Meta m;
  // Kind 4 sits at objects 0, 2, 3, 5, 6, 7, 8 and 9, which is eight objects. Kinds 1 and 2 are
  // skipped.
  m.bytes("com.tavon.vrx.capture.HalInputMultiObjects",
          multiObjects(12, {4, 1, 4, 4, 2, 4, 4, 4, 4, 4}));
  void* data = nullptr;
  size_t count = 0;
  ASSERT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, name, &data, &count), 0);
  EXPECT_EQ(count, vm::kFaceInfoSize);
  const uint8_t* r = static_cast<const uint8_t*>(data);
  EXPECT_EQ(rd<int32_t>(r, vm::kFaceCount), 8);
  EXPECT_EQ(rd<float>(r, vm::kCaptureFaceRect), 0.0f);                  // object 0
  // The second face is object 2, whose left is 200.
  EXPECT_EQ(rd<float>(r, vm::kCaptureFaceRect + 24), 200.0f);           // object 2
  // The eighth face is object 9, whose height is 900 + 3.
  EXPECT_EQ(rd<float>(r, vm::kCaptureFaceRect + 24 * 7 + 12), 903.0f);  // object 9
  // The third face is object 3, and its attribute value 3 shows up in the gender slot.
  EXPECT_EQ(rd<int32_t>(r, vm::kFaceGender + 4 * 2), 3);

  Meta all;
  all.bytes("com.tavon.vrx.capture.HalInputMultiObjects",
            multiObjects(12, std::vector<int32_t>(10, 4)));
  ASSERT_EQ(VRXMetadata::getMetadata(all.buffer(), all.map, name, &data, &count), 0);
  EXPECT_EQ(rd<int32_t>(data, vm::kFaceCount), 10);

  // Without the object tag the capture face tags answer, each of them required.
  Meta tags;
  tags.i32("com.tavon.face.num", {2});
  tags.i32("com.tavon.face.orientation", {180});
  tags.i32("com.tavon.face.left", {1, 2});
  tags.i32("com.tavon.face.top", {3, 4});
  tags.i32("com.tavon.face.width", {5, 6});
  // Five of the six face tags are present. The missing height makes the whole conversion fail.
  ASSERT_EQ(VRXMetadata::getMetadata(tags.buffer(), tags.map, name, &data, &count), -1);
  tags.i32("com.tavon.face.height", {7, 8});
  ASSERT_EQ(VRXMetadata::getMetadata(tags.buffer(), tags.map, name, &data, &count), 0);
  EXPECT_EQ(rd<int32_t>(data, vm::kFaceCount), 2);
  // Face 1's height is the second height, 8.
  EXPECT_EQ(rd<float>(data, vm::kCaptureFaceRect + 24 + 12), 8.0f);
  // 180 degrees falls in class 4.
  EXPECT_EQ(rd<int32_t>(data, vm::kFaceOrientationClass), 4);
}

TEST(VRXMetadataConvert, FaceRectanglesGoBackIntoTheObjectRecord) {
  const char* name = "com.tavon.vrx.capture.HalInputFaceROI";
  Meta m;
  m.bytes("com.tavon.vrx.capture.HalInputMultiObjects", multiObjects(3, {1, 4, 4}));
  std::vector<uint8_t> faces(vm::kFaceInfoSize, 0);
  put<int32_t>(faces.data(), vm::kFaceCount, 1);
  // The face record holds one face with the rectangle -1, -2, -3, -4.
  for (int i = 0; i < 4; ++i) put<float>(faces.data(), vm::kCaptureFaceRect + 4 * i, -1.0f - i);
  // Setting the face name writes the face rectangles back into the multi-object entry instead of
  // storing the face record.
  ASSERT_EQ(VRXMetadata::setMetadata(m.buffer(), &m.map, name, faces.data(), 0), 0);
  void* data = nullptr;
  ASSERT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map,
                                     "com.tavon.vrx.capture.HalInputMultiObjects", &data),
            0);
  const uint8_t* first = static_cast<uint8_t*>(data) + vm::kMultiObjectsFirst;
  EXPECT_EQ(rd<float>(first, vm::kObjectRect), 0.0f);  // kind 1: untouched
  // Object 1 is the first kind-4 object, so it takes face 0's rectangle, and its height becomes
  // -4.
  EXPECT_EQ(rd<float>(first + vm::kMultiObjectSize, vm::kObjectRect + 12), -4.0f);
  // Object 2 is also kind 4, but the face count is 1, so it keeps 200.
  EXPECT_EQ(rd<float>(first + 2 * vm::kMultiObjectSize, vm::kObjectRect), 200.0f);  // beyond count
  // The same face record sent to this other name is refused with -1.
  EXPECT_EQ(VRXMetadata::setMetadata(m.buffer(), &m.map, "com.qti.stats_control.drc_gain",
                                     faces.data(), 0),
            -1);
  // A record held in wider elements goes back as the same bytes in as many of its elements.
  for (int type : {TYPE_INT32, TYPE_INT64}) {
    Meta wide;
    const std::vector<uint8_t> record = multiObjects(3, {1, 4, 4});
    // Element widths come from the platform size table: 4 for int32 and 8 for int64.
    const size_t elementSize = camera_metadata_type_size[type];
    wide.map["com.tavon.vrx.capture.HalInputMultiObjects"] = 0x80000040;
    // 12,128 bytes: a whole number of elements of either width.
    ASSERT_EQ(wide.object.updateTyped(0x80000040, type, record.data(), record.size() / elementSize),
              0);
    ASSERT_EQ(VRXMetadata::setMetadata(wide.buffer(), &wide.map, name, faces.data(), 0), 0);
    size_t count = 0;
    size_t size = 0;
    ASSERT_EQ(VRXMetadata::getMetadata(wide.buffer(), wide.map,
                                       "com.tavon.vrx.capture.HalInputMultiObjects", &data, &count,
                                       &size),
              0);
    // After the write-back the entry keeps its element type, and its total byte length is still
    // one whole record.
    EXPECT_EQ(size, elementSize);
    EXPECT_EQ(count * size, vm::kMultiObjectsSize) << "type " << type;
    const uint8_t* object = static_cast<uint8_t*>(data) + vm::kMultiObjectsFirst;
    EXPECT_EQ(rd<float>(object + vm::kMultiObjectSize, vm::kObjectRect + 12), -4.0f);
    EXPECT_EQ(rd<float>(object + 2 * vm::kMultiObjectSize, vm::kObjectRect), 200.0f);
  }
  Meta empty;
  // With no multi-object entry to write into, the write-back fails.
  EXPECT_EQ(
      VRXMetadataCompatible::setMultiObjectsFromFaceInfo(
          empty.buffer(), empty.map, "com.tavon.vrx.capture.HalInputMultiObjects", faces.data()),
      -1);
}

TEST(VRXMetadataConvert, HdrRatio) {
  struct Case {
    float a, b;
    int faces;  // -1 absent
    float ratio;
  };
  // 2/4 gives 0.5 when the face tag is absent or zero. A face count of 1, a zero in either value,
  // or negative values all give 1.0.
  const Case cases[] = {{2, 4, -1, 0.5f}, {2, 4, 0, 0.5f},  {2, 4, 1, 1.0f},
                        {0, 4, -1, 1.0f}, {2, 0, -1, 1.0f}, {-2, -4, -1, 1.0f}};
  for (const Case& c : cases) {
    Meta m;
    m.f("com.tavon.lce.gain.map", {c.a});
    m.f("com.tavon.rawhdr.isp.total.gain", {c.b});
    if (c.faces >= 0) m.i32("com.tavon.facenum", {c.faces});
    void* data = nullptr;
    size_t count = 0;
    ASSERT_EQ(VRXMetadata::getMetadata(m.buffer(), m.map, "com.qti.stats_control.aec_3hdr_ratio",
                                       &data, &count),
              0);
    // The ratio entry reports four elements, and the first float holds the ratio.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(rd<float>(data, 0), c.ratio) << c.a << "/" << c.b << " faces " << c.faces;
    // The result points into the calling thread's scratch record, so a later conversion on this
    // thread that uses that record can overwrite it.
    EXPECT_EQ(data, VRXMetadataCompatible::scratchRecord() + vm::kHdrRatio);
  }
}

TEST(VRXMetadataConvert, BokehInputFromPlatformAndVendorTags) {
  Meta m;
  // Declares the type of this id so the typed update can store an int64. The declaration is
  // cleared at the end so other tests do not see it.
  platform_camera_metadata_set_tag_type(0x10020, TYPE_INT64);
  const float distance = 4.0f;
  const int32_t iso = 800;
  // The value has bits above 32, and only the low 32 bits, 0x123, reach the record's exposure
  // fields.
  const int64_t exposure = 0x100000123LL;
  ASSERT_EQ(m.object.update(0x80003, &distance, 1), 0);
  ASSERT_EQ(m.object.update(0xE0002, &iso, 1), 0);
  ASSERT_EQ(m.object.update(0x10020, &exposure, 1), 0);
  ASSERT_EQ(m.object.update(0xE0000, &exposure, 1), 0);
  m.f("com.mediatek.3afeature.afroi", {1, 2, 3, 4});
  // The vendor tag has 100 bytes, but only the first 76 are copied into each camera record.
  m.bytes("com.tavon.MetadataBokehVRX", std::vector<uint8_t>(100, 0xAB));
  m.f("com.tavon.rawhdr.isp.luxindex", {321.5f});
  void* data = nullptr;
  size_t count = 0;
  ASSERT_EQ(VRXMetadataCompatible::getMetadataBokeh(m.buffer(), m.map, &data, &count), 0);
  EXPECT_EQ(count, vm::kBokehSize);
  uint8_t* scratch = VRXMetadataCompatible::scratchRecord();
  // The returned data starts inside the scratch record at kBokehOffset, while the camera count is
  // read from the record's own header.
  EXPECT_EQ(data, scratch + vm::kBokehOffset);
  // Two camera records are filled, each with the same values.
  EXPECT_EQ(rd<int32_t>(scratch, vm::kBokehCameraCount), 2);
  for (int c = 0; c < 2; ++c) {
    const uint8_t* r = scratch + vm::kBokehRecords + vm::kBokehRecordSize * c;
    // A distance of 4 gives 25, which matches 100 divided by the distance.
    EXPECT_EQ(rd<float>(r, vm::kBokehFocusDistance), 25.0f);
    EXPECT_EQ(rd<int32_t>(r, vm::kBokehSensitivity), 800);
    EXPECT_EQ(rd<uint32_t>(r, vm::kBokehExposure), 0x123u);
    EXPECT_EQ(rd<uint32_t>(r, vm::kBokehSensorExposure), 0x123u);
    EXPECT_EQ(rd<float>(r, vm::kBokehAfRoi + 12), 4.0f);
    EXPECT_EQ(r[vm::kBokehVendorData + 75], 0xAB);
    EXPECT_EQ(r[vm::kBokehVendorData + 76], 0);
    EXPECT_EQ(rd<float>(r, vm::kBokehLuxIndex), 321.5f);
  }
  // Focus at infinity (distance 0) gives 0 rather than an unrepresentable quotient.
  const float infinity = 0.0f;
  ASSERT_EQ(m.object.update(0x80003, &infinity, 1), 0);
  ASSERT_EQ(VRXMetadataCompatible::getMetadataBokeh(m.buffer(), m.map, &data, &count), 0);
  // Only the first camera record is checked after the focus distance is set to zero.
  EXPECT_EQ(rd<float>(scratch, vm::kBokehRecords + vm::kBokehFocusDistance), 0.0f);
  platform_camera_metadata_clear_tag_types();
}

TEST(VRXMetadataScratch, ARecordChangingHandsForgetsItsHolder) {
  // One more thread than the pool has records, so the last thread has to reuse a record that is
  // still held.
  const size_t threads = vm::kScratchPoolSize + 1;
  std::mutex lock;
  std::condition_variable cv;
  std::vector<uint8_t*> records(threads, nullptr);
  std::vector<std::thread::id> ids(threads);
  size_t taken = 0;
  bool release = false;
  std::vector<std::thread> pool;
  for (size_t i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      // The record is taken before the lock, and each thread then waits until release so it stays
      // remembered as a holder.
      uint8_t* r = VRXMetadataCompatible::scratchRecord();
      std::unique_lock<std::mutex> g(lock);
      records[i] = r;
      ids[i] = std::this_thread::get_id();
      ++taken;
      cv.notify_all();
      cv.wait(g, [&] { return release; });
    });
    std::unique_lock<std::mutex> g(lock);
    // The main thread waits for each thread to report before starting the next. That fixes the
    // order records are taken in, so ids[0] is the oldest holder.
    cv.wait(g, [&] { return taken == i + 1; });  // threads take records in this order
  }
  // The newest thread took the record of the first remembered one, which is forgotten.
  EXPECT_EQ(VRXMetadataCompatible::scratchRecordOf(ids[0]), nullptr);
  std::set<uint8_t*> held;
  for (size_t i = 1; i < threads; ++i) {
    uint8_t* r = VRXMetadataCompatible::scratchRecordOf(ids[i]);
    EXPECT_EQ(r, records[i]);
    // Each remembered thread still maps to the record it took, and no two of them share one.
    EXPECT_TRUE(held.insert(r).second) << "two live threads share record of thread " << i;
  }
  EXPECT_EQ(records[threads - 1], records[0]);
  {
    std::lock_guard<std::mutex> g(lock);
    // release is set under the lock so the waiting threads' predicate sees it.
    release = true;
  }
  cv.notify_all();
  for (auto& t : pool) t.join();
}

TEST(VRXMetadataWrite, SetCopyDumpAndRead) {
  platform::logClear();
  // setMetadata by id has to know the tag's type. An id with no declared type, such as 0x80000099,
  // is refused.
  platform_camera_metadata_set_tag_type(0x80000001, TYPE_INT32);
  // Room for 4 entries and 64 data bytes.
  camera_metadata_t* buffer = allocate_camera_metadata(4, 64);
  ASSERT_NE(buffer, nullptr);
  const int32_t first[] = {1, 2};
  const int32_t second[] = {3, 4, 5};
  EXPECT_EQ(VRXMetadata::setMetadata(buffer, 0x80000001u, first, 2), 0);
  // A second set of the same id replaces the first, so there is still one entry.
  EXPECT_EQ(VRXMetadata::setMetadata(buffer, 0x80000001u, second, 3), 0);
  EXPECT_EQ(get_camera_metadata_entry_count(buffer), 1u);
  EXPECT_NE(VRXMetadata::setMetadata(buffer, 0x80000099u, first, 1), 0);  // no type known
  // updateMetadata changes an existing entry to the single value 1. A missing id gives -ENOENT and
  // a log line with -2.
  EXPECT_EQ(VRXMetadata::updateMetadata(buffer, 0x80000001, first, 1), 0);
  EXPECT_EQ(VRXMetadata::updateMetadata(buffer, 0x80000005, first, 1), -ENOENT);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: cann't find the tag: 0x80000005, ret: -2"));
  EXPECT_EQ(VRXMetadata::updateMetadata(nullptr, 0x80000001, first, 1), -1);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: pMetadata is nullptr"));

  // The copy is taken while the entry holds the single value 1.
  camera_metadata* copy = VRXMetadata::copyMetadata(buffer);
  ASSERT_NE(copy, nullptr);
  // Updating the source afterwards does not change the copy, which still holds one element with
  // value 1.
  EXPECT_EQ(VRXMetadata::updateMetadata(buffer, 0x80000001, second, 3), 0);
  void* data = nullptr;
  size_t count = 0;
  ASSERT_EQ(VRXMetadata::getMetadata(copy, 0x80000001, &data, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(rd<int32_t>(data, 0), 1);
  EXPECT_EQ(VRXMetadata::copyMetadata(nullptr), nullptr);

  qvtest::TempDir dir;
  qvtest::ScopedEnv root("HOST_DEVICE_ROOT", "");
  const std::string path = dir.file("meta.bin");
  // The expected size is the full packed size for the buffer's entry and data counts. dumpMetadata
  // returns the number of bytes it wrote, and they match the buffer's memory byte for byte.
  const size_t size = calculate_camera_metadata_size(get_camera_metadata_entry_count(buffer),
                                                     get_camera_metadata_data_count(buffer));
  EXPECT_EQ(VRXMetadata::dumpMetadata(buffer, path.c_str()), static_cast<int>(size));
  const std::string dumped = qvtest::readFile(path);
  ASSERT_EQ(dumped.size(), size);
  EXPECT_EQ(std::memcmp(dumped.data(), buffer, size), 0);
  EXPECT_EQ(VRXMetadata::dumpMetadata(nullptr, path.c_str()), -1);
  // A path in a directory that does not exist makes the dump fail with -1.
  EXPECT_EQ(VRXMetadata::dumpMetadata(buffer, dir.file("no/such/dir").c_str()), -1);

  // The whole file comes back in a buffer one byte longer than the file, ending in a NUL. The
  // caller frees it.
  char* read = VRXMetadata::readMetafromFile(path.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::memcmp(read, dumped.data(), size), 0);
  EXPECT_EQ(read[size], '\0');
  free(read);
  EXPECT_EQ(VRXMetadata::readMetafromFile(dir.file("absent").c_str()), nullptr);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: File open failed: "));
  EXPECT_EQ(VRXMetadata::readMetafromFile(nullptr), nullptr);

  platform::logClear();
  // With the logical buffer null, the static and physical buffers are still walked entry by entry,
  // and the null is logged.
  VRXMetadata::debugMetadataInfo(buffer, nullptr, copy);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: static entryIndex[0/1]: 0x80000001"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: pLogicalMetadata is NULL"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: physical entryIndex[0/1]: 0x80000001"));
  // The copy is released with free, and the buffer with free_camera_metadata.
  free(copy);
  free_camera_metadata(buffer);
  platform_camera_metadata_clear_tag_types();
}

}  // namespace
