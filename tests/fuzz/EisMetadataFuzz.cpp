// Fuzz target for the stabilisation bridge's camera metadata lookups. The input describes a
// frame's metadata buffer and the device's vendor tag map; the target builds both and makes
// every lookup the node makes per frame, every name of the alias table (which reaches the face,
// capture face and HDR ratio converters), the bokeh converter, and the face rectangle write-back
// into a buffer with room. Every answer is read in full over the size it reports, so an answer
// larger than what backs it is an overflow; the buffer is allocated with exactly the room its
// entries take, so reads past the last entry leave the block.
//
// Input: records until the input ends (missing bytes read as zero).
//   op (1 byte), then by op % 4:
//     0  a vendor entry named by a known tag name: name index (1 byte)
//     1  a vendor entry with a name from the input: length (1 byte, % 80), that many bytes
//     2  a platform tag entry: index into the platform tags (1 byte)
//     3  an entry of any tag id: id (4 bytes, little-endian)
//   for ops 0 and 1, how the name maps (1 byte), by value % 4:
//     0  a fresh vendor id          1  the id of a platform tag (value / 4 picks it)
//     2  the previous vendor id     3  the name is in the map only (no entry)
//   then the entry: type (1 byte, % 8; 6 and 7 are no element type), element count (2 bytes,
//   little-endian) and the elements' bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "VRXMetadata.h"
#include "platform/camera_metadata_control.h"
#include "platform/log_capture.h"

using android::TagMap;
using android::VRXMetadata;
using android::VRXMetadataCompatible;
namespace vm = android::vrxmeta;

namespace {

[[noreturn]] void fail(const char* what, const char* name) {
  fprintf(stderr, "eis_metadata: %s (%s)\n", what, name ? name : "-");
  abort();
}

// The vendor tag names the node reads per frame.
const char* const kNodeTags[] = {
    "com.tavon.ispcrop.camera.id",
    "com.tavon.vrx.sat.snapshot.master.pipeline",
    "com.tavon.vrx.sat.preview.master.pipeline",
    "com.tavon.sensor.mode.list.result",
    "com.tavon.sensor.mode.list",
    "com.tavon.sensor.second.eisconfig.enablelist",
    "com.qti.cropregions.crop_regions",
    "com.tavon.sensor.exposuretime.se",
    "com.qti.stats_control.aec_frame_control",
    "com.tavon.camera.gyro.value.gyrotoeis",
    "com.tavon.camera.ois.value.oistoeis",
    "com.tavon.eis.workon",
};

// The vendor tags the converters read.
const char* const kConverterTags[] = {
    "com.tavon.faceInfoNum",
    "com.tavon.faceInfoOrientation",
    "com.tavon.faceInfoRoiLeft",
    "com.tavon.faceInfoRoiTop",
    "com.tavon.faceInfoRoiWidth",
    "com.tavon.faceInfoRoiHeight",
    "com.tavon.faceInfoGender",
    "com.tavon.faceInfoDienmensionWidth",
    "com.tavon.faceInfoDienmensionHeight",
    "com.tavon.face.num",
    "com.tavon.face.orientation",
    "com.tavon.face.left",
    "com.tavon.face.top",
    "com.tavon.face.width",
    "com.tavon.face.height",
    "com.mediatek.3afeature.afroi",
    "com.tavon.MetadataBokehVRX",
};

// Platform tags the node and the converters read, and one nobody reads.
const uint32_t kPlatformTags[] = {0xE0000, 0xE001A, 0x1002F, 0x80003, 0xE0002, 0x10020, 0x0};

// Names an entry may be given by index: the node's, the converters', then every name and alias
// of the alias table.
const std::vector<std::string>& knownNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n(std::begin(kNodeTags), std::end(kNodeTags));
    n.insert(n.end(), std::begin(kConverterTags), std::end(kConverterTags));
    for (const auto& row : android::gVendortagMap) {
      n.push_back(row.name);
      if (row.alias) n.push_back(row.alias);
    }
    return n;
  }();
  return names;
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool done() const { return mAt >= mSize; }
  uint8_t u8() { return mAt < mSize ? mData[mAt++] : 0; }
  uint32_t le(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
    return v;
  }
  // n bytes, zero beyond the end of the input.
  std::vector<uint8_t> take(size_t n) {
    std::vector<uint8_t> out(n, 0);
    const size_t have = mAt < mSize ? std::min(n, mSize - mAt) : 0;
    if (have) std::memcpy(out.data(), mData + mAt, have);
    mAt += have;
    return out;
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mAt = 0;
};

struct Entry {
  uint32_t tag;
  int type;
  size_t count;
  std::vector<uint8_t> bytes;
};

constexpr size_t kMaxTotalBytes = 1 << 20;
constexpr size_t kMaxEntries = 256;

size_t elementBytes(int type) { return type < NUM_TYPES ? camera_metadata_type_size[type] : 1; }
size_t aligned(size_t n) { return (n + 7) / 8 * 8; }

// Decodes the input into the entries and the tag map.
void decode(const uint8_t* data, size_t size, std::vector<Entry>& entries, TagMap& map) {
  Bytes in(data, size);
  const std::vector<std::string>& names = knownNames();
  const size_t platformCount = sizeof(kPlatformTags) / sizeof(kPlatformTags[0]);
  uint32_t nextVendor = 0x80010000;
  uint32_t previousVendor = nextVendor;
  size_t total = 0;
  while (!in.done() && entries.size() < kMaxEntries) {
    const uint8_t op = in.u8() % 4;
    uint32_t tag = 0;
    bool addEntry = true;
    if (op == 0 || op == 1) {
      std::string name;
      if (op == 0) {
        name = names[in.u8() % names.size()];
      } else {
        const std::vector<uint8_t> raw = in.take(in.u8() % 80);
        name.assign(raw.begin(), raw.end());
      }
      const uint8_t how = in.u8();
      switch (how % 4) {
        case 0:
          tag = previousVendor = nextVendor++;
          break;
        case 1:
          tag = kPlatformTags[(how / 4) % platformCount];
          break;
        case 2:
          tag = previousVendor;
          break;
        default:
          tag = nextVendor++;
          addEntry = false;
          break;
      }
      map[name] = tag;
    } else if (op == 2) {
      tag = kPlatformTags[in.u8() % platformCount];
    } else {
      tag = in.le(4);
    }
    const int type = in.u8() % 8;
    const size_t count = in.le(2);
    const size_t bytes = count * elementBytes(type);
    if (!addEntry) continue;
    if (total + aligned(bytes) > kMaxTotalBytes) break;
    entries.push_back({tag, type, count, in.take(bytes)});
    total += aligned(bytes);
  }
}

// A buffer of the entries with exactly their room plus the extra room asked for.
camera_metadata* build(const std::vector<Entry>& entries, size_t extraEntries, size_t extraBytes) {
  size_t data = extraBytes;
  for (const Entry& e : entries) data += aligned(e.bytes.size());
  camera_metadata* buffer = allocate_camera_metadata(entries.size() + extraEntries, data);
  if (!buffer) fail("out of memory", nullptr);
  for (const Entry& e : entries) {
    if (platform_camera_metadata_add_typed(buffer, e.tag, e.type, e.bytes.data(), e.count) != 0) {
      fail("an entry with room was refused", nullptr);
    }
  }
  return buffer;
}

// Reads every byte of an answer.
void touch(const void* data, size_t bytes, const char* name) {
  if (bytes > 0 && data == nullptr) fail("a present answer has no data", name);
  const volatile uint8_t* p = static_cast<const uint8_t*>(data);
  uint8_t sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  (void)sum;
}

// Every lookup form for one name; they must agree with each other.
void lookUpName(camera_metadata* buffer, TagMap& map, const char* name) {
  void* data = nullptr;
  size_t count = 0;
  size_t elementSize = 0;
  size_t bytes = 0;
  const int rcBytes = VRXMetadata::getMetadataBytes(buffer, map, name, &data, &bytes);
  if (rcBytes == 0) {
    touch(data, bytes, name);
  } else if (data != nullptr || bytes != 0) {
    fail("an absent answer left data or a size", name);
  }
  const int rcSized = VRXMetadata::getMetadataSized(buffer, map, name, &data, &count, &elementSize);
  if (rcSized != rcBytes) fail("sized and byte lookups disagree", name);
  if (rcSized == 0) touch(data, count * elementSize, name);
  const int rcCount = VRXMetadata::getMetadata(buffer, map, name, &data, &count);
  if (rcCount != rcBytes) fail("the lookups by name disagree", name);
  if (rcCount != 0 && (data != nullptr || count != 0)) fail("an absent answer left data", name);
  // The same name split into a prefix and a rest.
  const size_t cut = std::strlen(name) / 2;
  const std::string prefix(name, cut);
  if (VRXMetadata::getMetadata(buffer, map, prefix.c_str(), name + cut, &data, &count) != rcBytes) {
    fail("the joined name answers differently", name);
  }
  // Without the device's map nothing resolves.
  std::string copy(name);
  if (VRXMetadata::getMetadata(buffer, &copy[0], &data) != -1 || data != nullptr) {
    fail("a name without a map resolved", name);
  }
}

// The reads the node makes per frame, by name and by platform id.
void lookUpLikeTheNode(camera_metadata* buffer, TagMap& map) {
  for (const char* name : kNodeTags) lookUpName(buffer, map, name);
  for (uint32_t tag : kPlatformTags) {
    void* data = nullptr;
    size_t count = 0;
    size_t elementSize = 0;
    if (VRXMetadata::getMetadata(buffer, static_cast<int>(tag), &data, &count, &elementSize) == 0) {
      touch(data, count * elementSize, "platform tag");
    }
    VRXMetadata::getMetadata(buffer, static_cast<int>(tag), &data, &count);
    VRXMetadata::getMetadata(buffer, static_cast<int>(tag), &data);
  }
}

void convertAndWriteBack(const std::vector<Entry>& entries, camera_metadata* buffer, TagMap& map) {
  void* data = nullptr;
  size_t count = 0;
  if (VRXMetadataCompatible::getMetadataBokeh(buffer, map, &data, &count) == 0) {
    touch(data, count, "bokeh");
  }
  // The capture face converter's record goes back into the multi-object record of a buffer
  // with room for it.
  const char* faceName = android::gVendortagMap[13].name;
  // The write counts elements: when the input maps the name to an entry of its own, the count
  // below is elements of that entry's type, so the record is backed for the widest type.
  std::vector<uint8_t> faceInfo(vm::kFaceInfoSize * sizeof(int64_t), 0);
  size_t bytes = 0;
  if (VRXMetadata::getMetadataBytes(buffer, map, faceName, &data, &bytes) == 0) {
    std::memcpy(faceInfo.data(), data, std::min(bytes, faceInfo.size()));
  }
  camera_metadata* roomy = build(entries, 2, 2 * vm::kMultiObjectsSize);
  VRXMetadata::setMetadata(roomy, &map, faceName, faceInfo.data(),
                           static_cast<int>(vm::kFaceInfoSize));
  VRXMetadataCompatible::setMetadata(roomy, map, faceName, nullptr, 0);
  lookUpName(roomy, map, faceName);
  free_camera_metadata(roomy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Entry> entries;
  TagMap map;
  decode(data, size, entries, map);
  camera_metadata* buffer = build(entries, 0, 0);
  platform::logClear();

  lookUpLikeTheNode(buffer, map);
  // Every name of the alias table (the node's names that are not in the map end there too),
  // then the names of the map.
  std::set<std::string> names;
  for (const auto& row : android::gVendortagMap) names.insert(row.name);
  for (const auto& named : map) names.insert(named.first);
  for (const std::string& name : names) lookUpName(buffer, map, name.c_str());
  convertAndWriteBack(entries, buffer, map);

  VRXMetadata::debugMetadataInfo(buffer, nullptr, buffer);
  camera_metadata* copy = VRXMetadata::copyMetadata(buffer);
  if (copy) lookUpLikeTheNode(copy, map);
  free(copy);
  // A null buffer makes every tag absent.
  lookUpLikeTheNode(nullptr, map);

  free_camera_metadata(buffer);
  platform::logClear();
  return 0;
}
