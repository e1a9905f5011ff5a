// Camera metadata stand-in: the metadata buffer functions and android::CameraMetadata.
//
// A buffer is one heap block: the header, then entry_capacity entry records, then the data
// area of data_capacity bytes. Every entry's data sits in the data area at an 8-byte aligned
// offset; data_count counts the aligned bytes in use.
#include <camera/CameraMetadata.h>
#include <system/camera_metadata.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/camera_metadata_control.h"

// Sits at the start of the heap block. The entry array begins at entriesStart, which always equals
// kHeaderSize, and the data area begins at dataStart, which is entriesStart plus entryCapacity
// records. dataCount only grows or shrinks by 8-byte aligned amounts and stays at or below
// dataCapacity.
struct camera_metadata {
  uint32_t magic;
  uint32_t reserved;
  size_t size;  // bytes of the whole block
  size_t entryCount;
  size_t entryCapacity;
  size_t dataCount;
  size_t dataCapacity;
  size_t entriesStart;  // byte offsets from the start of the block
  size_t dataStart;
};

namespace {

// valid() accepts a header only when it carries this value; free_camera_metadata clears it before
// freeing.
constexpr uint32_t kMagic = 0xCA3E7A00;
constexpr size_t kAlign = 8;

// One record per entry, kept in insertion order. The type is a single byte, so only types 0 to 255
// can be stored.
struct EntryRecord {
  uint32_t tag;
  uint8_t type;
  uint8_t reserved[3];
  size_t count;
  size_t dataOffset;  // from the start of the data area
};

// Rounds up to the next multiple of 8, for example 0 to 0, 13 to 16 and 16 to 16.
size_t alignUp(size_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

// The header size is rounded up to 8 so that the entry array starts aligned.
constexpr size_t kHeaderSize = (sizeof(camera_metadata) + kAlign - 1) / kAlign * kAlign;

// Each counter is raised on creation and lowered on release: allocated minus freed buffers,
// constructed minus destroyed CameraMetadata objects, and objects holding a lock. The
// platform_camera_metadata_* functions report them.
std::atomic<int> gLiveBuffers{0};
std::atomic<int> gLiveObjects{0};
std::atomic<int> gLockedObjects{0};

// Types of the platform tags the camera stack reads here; vendor tags are registered by tests.
const std::map<uint32_t, int> kPlatformTypes = {
    {0x1002F, TYPE_FLOAT},  // control zoom ratio
    {0x80003, TYPE_FLOAT},  // lens focus distance
    {0xE0000, TYPE_INT64},  // sensor exposure time (ns)
    {0xE0002, TYPE_INT32},  // sensor sensitivity
    {0xE001A, TYPE_INT64},  // sensor rolling shutter skew (ns)
};

// Holds tag types registered at run time. registeredType consults it before kPlatformTypes, so a
// registration overrides a platform tag's type.
struct TypeRegistry {
  std::mutex lock;
  std::map<uint32_t, int> types;
};

// The registry is allocated once and never deleted, so it is never destroyed at process exit.
TypeRegistry& registry() {
  static TypeRegistry* r = new TypeRegistry();
  return *r;
}

bool valid(const camera_metadata* m) { return m != nullptr && m->magic == kMagic; }

EntryRecord* entries(camera_metadata* m) {
  return reinterpret_cast<EntryRecord*>(reinterpret_cast<uint8_t*>(m) + m->entriesStart);
}
const EntryRecord* entries(const camera_metadata* m) {
  return reinterpret_cast<const EntryRecord*>(reinterpret_cast<const uint8_t*>(m) +
                                              m->entriesStart);
}
uint8_t* dataArea(camera_metadata* m) { return reinterpret_cast<uint8_t*>(m) + m->dataStart; }
const uint8_t* dataArea(const camera_metadata* m) {
  return reinterpret_cast<const uint8_t*>(m) + m->dataStart;
}

// Bytes of one element; a type byte outside the six types counts one byte per element.
size_t elementSize(int type) {
  return type >= 0 && type < NUM_TYPES ? camera_metadata_type_size[type] : 1;
}

// Bytes of count elements, or false on overflow.
bool payloadBytes(int type, size_t count, size_t* bytes) {
  const size_t e = elementSize(type);
  // The limit keeps kAlign bytes of headroom, so alignUp on the result cannot wrap. For 8-byte
  // elements the largest accepted count is (SIZE_MAX - 8) / 8.
  if (count > (SIZE_MAX - kAlign) / e) return false;
  *bytes = count * e;
  return true;
}

// Only the header is cleared here, which leaves entryCount and dataCount at zero. The entry and
// data areas are neither zeroed nor filled.
void initHeader(camera_metadata* m, size_t size, size_t entryCapacity, size_t dataCapacity) {
  std::memset(m, 0, kHeaderSize);
  m->magic = kMagic;
  m->size = size;
  m->entryCapacity = entryCapacity;
  m->dataCapacity = dataCapacity;
  m->entriesStart = kHeaderSize;
  m->dataStart = kHeaderSize + entryCapacity * sizeof(EntryRecord);
}

// Appends a record at entryCount and its data at offset dataCount. A tag already present is not
// checked for, so it gets a second entry, and lookups return the first one. Three int32 values
// take 12 bytes, padded to 16. The free-space test subtracts instead of adding, so it cannot
// overflow while dataCount stays within dataCapacity.
int addEntry(camera_metadata* dst, uint32_t tag, int type, const void* data, size_t count) {
  if (!valid(dst) || (count > 0 && data == nullptr)) return CAMERA_METADATA_ERROR;
  size_t bytes = 0;
  if (!payloadBytes(type, count, &bytes)) return CAMERA_METADATA_ERROR;
  const size_t aligned = alignUp(bytes);
  if (dst->entryCount >= dst->entryCapacity || aligned > dst->dataCapacity - dst->dataCount) {
    return CAMERA_METADATA_ERROR;
  }
  EntryRecord& e = entries(dst)[dst->entryCount];
  std::memset(&e, 0, sizeof(e));
  e.tag = tag;
  e.type = static_cast<uint8_t>(type);
  e.count = count;
  e.dataOffset = dst->dataCount;
  uint8_t* out = dataArea(dst) + e.dataOffset;
  // The padding after the payload is zeroed, so compact copies carry defined bytes.
  std::memset(out, 0, aligned);
  if (bytes > 0) std::memcpy(out, data, bytes);
  dst->dataCount += aligned;
  dst->entryCount++;
  return 0;
}

// The data pointer points into the buffer itself and stays valid only until that buffer is
// changed, grown or freed.
template <typename Entry, typename Meta>
void fillEntry(Meta* m, size_t index, Entry* out) {
  const EntryRecord& e = entries(m)[index];
  out->index = index;
  out->tag = e.tag;
  out->type = e.type;
  out->count = e.count;
  out->data.u8 = dataArea(m) + e.dataOffset;
}

// Scans the entries linearly in insertion order. It returns -ENOENT for a tag that is absent and
// CAMERA_METADATA_ERROR for a bad buffer or a null output.
template <typename Entry, typename Meta>
int findEntry(Meta* m, uint32_t tag, Entry* out) {
  if (!valid(m) || out == nullptr) return CAMERA_METADATA_ERROR;
  for (size_t i = 0; i < m->entryCount; ++i) {
    if (entries(m)[i].tag == tag) {
      fillEntry(m, i, out);
      return 0;
    }
  }
  return -ENOENT;
}

template <typename Entry, typename Meta>
int entryAt(Meta* m, size_t index, Entry* out) {
  if (!valid(m) || out == nullptr || index >= m->entryCount) return CAMERA_METADATA_ERROR;
  fillEntry(m, index, out);
  return 0;
}

// The registry lock is released before kPlatformTypes is searched; kPlatformTypes is never
// changed. Returns -1 for a tag known to neither.
int registeredType(uint32_t tag) {
  {
    TypeRegistry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.types.find(tag);
    if (it != r.types.end()) return it->second;
  }
  auto it = kPlatformTypes.find(tag);
  return it != kPlatformTypes.end() ? it->second : -1;
}

}  // namespace

extern "C" {

const size_t camera_metadata_type_size[NUM_TYPES] = {1, 4, 4, 8, 8, 8};

// Computes header plus records plus data rounded up to 8. For 2 entries and 13 data bytes this is
// kHeaderSize + 2 * sizeof(EntryRecord) + 16.
size_t calculate_camera_metadata_size(size_t entry_count, size_t data_count) {
  return kHeaderSize + entry_count * sizeof(EntryRecord) + alignUp(data_count);
}

// Each capacity is capped at half of SIZE_MAX, so the sum below cannot overflow. The data capacity
// is rounded up so it stays a multiple of 8, and calloc leaves both areas zeroed.
camera_metadata_t* allocate_camera_metadata(size_t entry_capacity, size_t data_capacity) {
  if (entry_capacity > (SIZE_MAX / 2) / sizeof(EntryRecord) || data_capacity > SIZE_MAX / 2) {
    return nullptr;
  }
  data_capacity = alignUp(data_capacity);
  const size_t size = calculate_camera_metadata_size(entry_capacity, data_capacity);
  auto* m = static_cast<camera_metadata*>(calloc(1, size));
  if (m == nullptr) return nullptr;
  initHeader(m, size, entry_capacity, data_capacity);
  gLiveBuffers++;
  return m;
}

// Null pointers and headers without the magic are ignored, so only buffers that pass the check
// lower the live count.
void free_camera_metadata(camera_metadata_t* metadata) {
  if (!valid(metadata)) return;
  metadata->magic = 0;
  gLiveBuffers--;
  free(metadata);
}

size_t get_camera_metadata_size(const camera_metadata_t* metadata) {
  return valid(metadata) ? metadata->size : 0;
}

// This is the size copy_camera_metadata needs, with capacities trimmed to the counts in use.
size_t get_camera_metadata_compact_size(const camera_metadata_t* metadata) {
  return valid(metadata) ? calculate_camera_metadata_size(metadata->entryCount, metadata->dataCount)
                         : 0;
}

size_t get_camera_metadata_entry_count(const camera_metadata_t* metadata) {
  return valid(metadata) ? metadata->entryCount : 0;
}

size_t get_camera_metadata_entry_capacity(const camera_metadata_t* metadata) {
  return valid(metadata) ? metadata->entryCapacity : 0;
}

size_t get_camera_metadata_data_count(const camera_metadata_t* metadata) {
  return valid(metadata) ? metadata->dataCount : 0;
}

size_t get_camera_metadata_data_capacity(const camera_metadata_t* metadata) {
  return valid(metadata) ? metadata->dataCapacity : 0;
}

// Produces a compact copy whose capacities equal the source's counts, so the copy has no room left
// for additions. The data area is copied verbatim, so every dataOffset stays correct.
camera_metadata_t* copy_camera_metadata(void* dst, size_t dst_size, const camera_metadata_t* src) {
  if (dst == nullptr || !valid(src)) return nullptr;
  const size_t size = calculate_camera_metadata_size(src->entryCount, src->dataCount);
  if (dst_size < size) return nullptr;
  auto* m = static_cast<camera_metadata*>(dst);
  initHeader(m, size, src->entryCount, src->dataCount);
  m->entryCount = src->entryCount;
  m->dataCount = src->dataCount;
  std::memcpy(entries(m), entries(src), src->entryCount * sizeof(EntryRecord));
  std::memcpy(dataArea(m), dataArea(src), src->dataCount);
  // The copy is not counted as a live buffer: its memory belongs to the caller.
  return m;
}

int get_camera_metadata_tag_type(uint32_t tag) { return registeredType(tag); }

// Tags with no registered or platform type are rejected.
int add_camera_metadata_entry(camera_metadata_t* dst, uint32_t tag, const void* data,
                              size_t data_count) {
  const int type = registeredType(tag);
  if (type < 0) return CAMERA_METADATA_ERROR;
  return addEntry(dst, tag, type, data, data_count);
}

int find_camera_metadata_entry(camera_metadata_t* src, uint32_t tag,
                               camera_metadata_entry_t* entry) {
  return findEntry(src, tag, entry);
}

int find_camera_metadata_ro_entry(const camera_metadata_t* src, uint32_t tag,
                                  camera_metadata_ro_entry_t* entry) {
  return findEntry(src, tag, entry);
}

int get_camera_metadata_entry(camera_metadata_t* src, size_t index,
                              camera_metadata_entry_t* entry) {
  return entryAt(src, index, entry);
}

int get_camera_metadata_ro_entry(const camera_metadata_t* src, size_t index,
                                 camera_metadata_ro_entry_t* entry) {
  return entryAt(src, index, entry);
}

// If the padded size is unchanged, the data is rewritten in place and the entry keeps its type.
// Otherwise the old slot is closed up and the new data is appended at the end. Example: A at 0 (8
// bytes), B at 8 (16), C at 24 (8), dataCount 32. Growing B to 24 bytes moves C to 8, places B at
// 16 and sets dataCount to 40, which needs a capacity of at least 40.
int update_camera_metadata_entry(camera_metadata_t* dst, size_t index, const void* data,
                                 size_t data_count, camera_metadata_entry_t* updated_entry) {
  if (!valid(dst) || index >= dst->entryCount || (data_count > 0 && data == nullptr)) {
    return CAMERA_METADATA_ERROR;
  }
  EntryRecord& e = entries(dst)[index];
  size_t oldBytes = 0;
  size_t newBytes = 0;
  if (!payloadBytes(e.type, e.count, &oldBytes) || !payloadBytes(e.type, data_count, &newBytes)) {
    return CAMERA_METADATA_ERROR;
  }
  const size_t oldAligned = alignUp(oldBytes);
  const size_t newAligned = alignUp(newBytes);
  if (newAligned != oldAligned) {
    // The space available is the free space plus the old slot that is about to be released.
    if (newAligned > dst->dataCapacity - dst->dataCount + oldAligned) return CAMERA_METADATA_ERROR;
    // Take the old data out of the data area, then place the new data at its end.
    uint8_t* area = dataArea(dst);
    const size_t tail = e.dataOffset + oldAligned;
    std::memmove(area + e.dataOffset, area + tail, dst->dataCount - tail);
    // Only entries that lay after the removed slot shift down. The entry being updated lies before
    // tail and is left as it is.
    for (size_t i = 0; i < dst->entryCount; ++i) {
      if (entries(dst)[i].dataOffset >= tail) entries(dst)[i].dataOffset -= oldAligned;
    }
    dst->dataCount -= oldAligned;
    e.dataOffset = dst->dataCount;
    dst->dataCount += newAligned;
  }
  uint8_t* out = dataArea(dst) + e.dataOffset;
  std::memset(out, 0, newAligned);
  if (newBytes > 0) std::memcpy(out, data, newBytes);
  e.count = data_count;
  if (updated_entry != nullptr) fillEntry(dst, index, updated_entry);
  return 0;
}

// A negative type removes the registration, so kPlatformTypes applies to that tag again.
void platform_camera_metadata_set_tag_type(uint32_t tag, int type) {
  TypeRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (type < 0)
    r.types.erase(tag);
  else
    r.types[tag] = type;
}

void platform_camera_metadata_clear_tag_types(void) {
  TypeRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.types.clear();
}

// Skips the type registry. The range check matches the one-byte type field of the record.
int platform_camera_metadata_add_typed(camera_metadata_t* dst, uint32_t tag, int type,
                                       const void* data, size_t count) {
  if (type < 0 || type > 255) return CAMERA_METADATA_ERROR;
  return addEntry(dst, tag, type, data, count);
}

int platform_camera_metadata_live_buffers(void) { return gLiveBuffers.load(); }
int platform_camera_metadata_live_objects(void) { return gLiveObjects.load(); }
int platform_camera_metadata_locked_objects(void) { return gLockedObjects.load(); }

}  // extern "C"

namespace android {

CameraMetadata::CameraMetadata() : CameraMetadata(0, 0) {}

// allocate_camera_metadata can return null for huge capacities. mBuffer then stays null: getters
// report zero and updateTyped returns BAD_VALUE.
CameraMetadata::CameraMetadata(size_t entryCapacity, size_t dataCapacity)
    : mBuffer(allocate_camera_metadata(entryCapacity, dataCapacity)) {
  gLiveObjects++;
}

// Takes ownership of the given buffer, which the destructor frees.
CameraMetadata::CameraMetadata(camera_metadata_t* buffer)
    : mBuffer(buffer ? buffer : allocate_camera_metadata(0, 0)) {
  gLiveObjects++;
}

CameraMetadata::~CameraMetadata() {
  if (mLocked) gLockedObjects--;
  free_camera_metadata(mBuffer);
  gLiveObjects--;
}

// Only one lock can be outstanding at a time, and a second call returns null. While it is held,
// updateTyped and clear refuse to change the buffer.
const camera_metadata_t* CameraMetadata::getAndLock() const {
  if (mLocked) return nullptr;
  mLocked = true;
  gLockedObjects++;
  return mBuffer;
}

// The pointer passed in must be the one getAndLock returned.
status_t CameraMetadata::unlock(const camera_metadata_t* buffer) const {
  if (!mLocked) return INVALID_OPERATION;
  if (buffer != mBuffer) return BAD_VALUE;
  mLocked = false;
  gLockedObjects--;
  return 0;
}

// Doubles the space needed after the growth. Example: 3 entries and 40 data bytes, with 0 extra
// entries and 12 extra bytes, become capacities of 6 entries and 2 * (40 + 16) = 112 bytes.
// Entries are re-added in their original order, so indexes stay the same. These adds cannot run
// out of room, which is why their results go unchecked.
status_t CameraMetadata::grow(size_t extraEntries, size_t extraBytes) {
  const size_t entries = get_camera_metadata_entry_count(mBuffer);
  const size_t data = get_camera_metadata_data_count(mBuffer);
  camera_metadata_t* bigger =
      allocate_camera_metadata(2 * (entries + extraEntries), 2 * (data + alignUp(extraBytes)));
  if (bigger == nullptr) return NO_MEMORY;
  for (size_t i = 0; i < entries; ++i) {
    camera_metadata_ro_entry_t e;
    get_camera_metadata_ro_entry(mBuffer, i, &e);
    addEntry(bigger, e.tag, e.type, e.data.u8, e.count);
  }
  free_camera_metadata(mBuffer);
  mBuffer = bigger;
  return 0;
}

status_t CameraMetadata::updateTyped(uint32_t tag, int type, const void* data, size_t count) {
  if (mLocked) return INVALID_OPERATION;
  if (mBuffer == nullptr || type < 0 || type > 255 || (count > 0 && data == nullptr)) {
    return BAD_VALUE;
  }
  size_t bytes = 0;
  if (!payloadBytes(type, count, &bytes)) return BAD_VALUE;
  camera_metadata_entry_t e;
  const bool found = find_camera_metadata_entry(mBuffer, tag, &e) == 0;
  // A match of the same type is tried in place first. If that fails, the buffer grows by the
  // payload size and the update is retried at the same index, which grow preserves.
  if (found && e.type == type) {
    if (update_camera_metadata_entry(mBuffer, e.index, data, count, nullptr) == 0) return 0;
    status_t rc = grow(0, bytes);
    if (rc != 0) return rc;
    return update_camera_metadata_entry(mBuffer, e.index, data, count, nullptr) == 0 ? 0
                                                                                     : NO_MEMORY;
  }
  // Every entry with this tag is dropped. The old counts are enough capacity because the dropped
  // entries free their own space.
  if (found) {
    // Another type: rebuild the buffer without the old entry.
    camera_metadata_t* rebuilt = allocate_camera_metadata(get_camera_metadata_entry_count(mBuffer),
                                                          get_camera_metadata_data_count(mBuffer));
    if (rebuilt == nullptr) return NO_MEMORY;
    for (size_t i = 0; i < get_camera_metadata_entry_count(mBuffer); ++i) {
      camera_metadata_ro_entry_t old;
      get_camera_metadata_ro_entry(mBuffer, i, &old);
      if (old.tag != tag) addEntry(rebuilt, old.tag, old.type, old.data.u8, old.count);
    }
    free_camera_metadata(mBuffer);
    mBuffer = rebuilt;
  }
  // If appending fails, the buffer grows by one entry plus the payload and the append is tried
  // once more.
  if (addEntry(mBuffer, tag, type, data, count) == 0) return 0;
  status_t rc = grow(1, bytes);
  if (rc != 0) return rc;
  return addEntry(mBuffer, tag, type, data, count) == 0 ? 0 : NO_MEMORY;
}

// Tags with no known type are rejected before any change is made.
status_t CameraMetadata::update(uint32_t tag, const void* data, size_t count) {
  const int type = get_camera_metadata_tag_type(tag);
  if (type < 0) return BAD_VALUE;
  return updateTyped(tag, type, data, count);
}

// If allocation fails, the old buffer is kept unchanged.
status_t CameraMetadata::clear() {
  if (mLocked) return INVALID_OPERATION;
  camera_metadata_t* empty = allocate_camera_metadata(0, 0);
  if (empty == nullptr) return NO_MEMORY;
  free_camera_metadata(mBuffer);
  mBuffer = empty;
  return 0;
}

size_t CameraMetadata::entryCount() const { return get_camera_metadata_entry_count(mBuffer); }

}  // namespace android
