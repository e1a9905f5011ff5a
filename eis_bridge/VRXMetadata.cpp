// Camera metadata lookups by id and by vendor tag name, and the setters and debugging helpers.
#include "VRXMetadata.h"

#include <platform/device_path.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CameraLog.h"

namespace android {

// The one lock shared by all setters, the copy, the file read and the dump.
std::mutex VRXMetadata::mMutex;

namespace {

// Sets the outputs of an absent answer.
int absent(void** data, size_t* count) {
  // Each output is optional. Returning -1 lets callers return this as their absent result.
  if (data) *data = nullptr;
  if (count) *count = 0;
  return -1;
}

}  // namespace

int VRXMetadata::getMetadata(camera_metadata* buffer, int tag, void** data, size_t* count,
                             size_t* elementSize) {
  // Outputs are reset first, so every failure below leaves null and 0.
  absent(data, count);
  if (buffer == nullptr || data == nullptr) return -1;
  camera_metadata_entry_t entry;
  if (find_camera_metadata_entry(buffer, static_cast<uint32_t>(tag), &entry) != 0) return -1;
  // Rejects an out-of-range type before it is used to index camera_metadata_type_size.
  if (entry.type >= NUM_TYPES) return -1;
  *data = entry.data.u8;
  if (count) *count = entry.count;
  // Bytes per element. For example, an int32 entry gives 4, so a count of 3 means 12 bytes.
  if (elementSize) *elementSize = camera_metadata_type_size[entry.type];
  return 0;
}

int VRXMetadata::getMetadata(camera_metadata* buffer, int tag, void** data, size_t* count) {
  return getMetadata(buffer, tag, data, count, nullptr);
}

int VRXMetadata::getMetadata(camera_metadata* buffer, int tag, void** data) {
  return getMetadata(buffer, tag, data, nullptr, nullptr);
}

int VRXMetadata::getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                             size_t* count, size_t* elementSize) {
  absent(data, count);
  if (name == nullptr || data == nullptr) return -1;
  // Names in the device map resolve by id first; only unknown names reach the alias tables.
  auto it = map.find(name);
  if (it != map.end()) {
    return getMetadata(buffer, static_cast<int>(it->second), data, count, elementSize);
  }
  // elementSize is not forwarded on this path.
  return VRXMetadataCompatible::getMetadata(buffer, map, name, data, count);
}

int VRXMetadata::getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data,
                             size_t* count) {
  return getMetadata(buffer, map, name, data, count, nullptr);
}

int VRXMetadata::getMetadata(camera_metadata* buffer, TagMap& map, const char* name, void** data) {
  return getMetadata(buffer, map, name, data, nullptr, nullptr);
}

int VRXMetadata::getMetadata(camera_metadata* buffer, TagMap& map, const char* prefix,
                             const char* name, void** data, size_t* count) {
  absent(data, count);
  if (name == nullptr) return -1;
  // One extra byte for the terminator. snprintf cuts longer joins at 127 characters, so a too-long
  // name is looked up truncated.
  char joined[VRX_METADATA_MAX_NAME + 1];
  snprintf(joined, sizeof(joined), "%s%s", prefix ? prefix : "", name);
  return getMetadata(buffer, map, joined, data, count, nullptr);
}

int VRXMetadata::getMetadata(camera_metadata* buffer, TagMap& map, const char* prefix,
                             const char* name, void** data) {
  return getMetadata(buffer, map, prefix, name, data, nullptr);
}

int VRXMetadata::getMetadata(camera_metadata*, char*, void** data) {
  // Without the device's map a vendor tag name has no id.
  return absent(data, nullptr);
}

int VRXMetadata::getMetadataSized(camera_metadata* buffer, TagMap& map, const char* name,
                                  void** data, size_t* count, size_t* elementSize) {
  absent(data, count);
  if (name == nullptr || data == nullptr) return -1;
  auto it = map.find(name);
  if (it != map.end()) {
    return getMetadata(buffer, static_cast<int>(it->second), data, count, elementSize);
  }
  // Unlike getMetadata, this path also forwards elementSize.
  return VRXMetadataCompatible::getMetadataSized(buffer, map, name, data, count, elementSize);
}

int VRXMetadata::getMetadataBytes(camera_metadata* buffer, TagMap& map, const char* name,
                                  void** data, size_t* bytes) {
  size_t count = 0;
  size_t elementSize = 0;
  const int rc = getMetadataSized(buffer, map, name, data, &count, &elementSize);
  // For example, 3 floats of 4 bytes give 12; any failure gives 0.
  if (bytes) *bytes = rc == 0 ? count * elementSize : 0;
  return rc;
}

int VRXMetadata::setMetadata(camera_metadata* buffer, uint32_t tag, const void* data, int count) {
  // A negative count is refused before it is converted to size_t.
  if (buffer == nullptr || count < 0) return -1;
  std::lock_guard<std::mutex> g(mMutex);
  camera_metadata_entry_t entry;
  // An existing entry is updated in place. A new one is added with its type taken from the tag,
  // and the platform's result is returned.
  if (find_camera_metadata_entry(buffer, tag, &entry) == 0) {
    return update_camera_metadata_entry(buffer, entry.index, data, static_cast<size_t>(count),
                                        nullptr);
  }
  return add_camera_metadata_entry(buffer, tag, data, static_cast<size_t>(count));
}

int VRXMetadata::setMetadata(camera_metadata* buffer, TagMap* map, const char* name,
                             const void* data, int count) {
  if (map == nullptr || name == nullptr) return -1;
  auto it = map->find(name);
  if (it != map->end()) return setMetadata(buffer, it->second, data, count);
  return VRXMetadataCompatible::setMetadata(buffer, *map, name, data, count);
}

int VRXMetadata::updateMetadata(camera_metadata* buffer, int tag, const void* data, int count) {
  if (buffer == nullptr) {
    EISLOGE_ALL("pMetadata is nullptr");
    return -1;
  }
  // After the null-buffer log, a negative count fails without a log.
  if (count < 0) return -1;
  std::lock_guard<std::mutex> g(mMutex);
  camera_metadata_entry_t entry;
  const int ret = find_camera_metadata_entry(buffer, static_cast<uint32_t>(tag), &entry);
  // Unlike setMetadata, a missing tag is reported, not added.
  if (ret != 0) {
    EISLOGE_ALL("cann't find the tag: 0x%x, ret: %d", static_cast<unsigned>(tag), ret);
    return ret;
  }
  return update_camera_metadata_entry(buffer, entry.index, data, static_cast<size_t>(count),
                                      nullptr);
}

camera_metadata* VRXMetadata::copyMetadata(const camera_metadata* buffer) {
  if (buffer == nullptr) return nullptr;
  std::lock_guard<std::mutex> g(mMutex);
  // Compact size from the entry and data counts in use, not from the buffer's capacity.
  const size_t size = calculate_camera_metadata_size(get_camera_metadata_entry_count(buffer),
                                                     get_camera_metadata_data_count(buffer));
  void* memory = size > 0 ? malloc(size) : nullptr;
  // copy_camera_metadata lays the copy out in memory; on failure the memory is freed and null
  // returned.
  camera_metadata* copy = memory ? copy_camera_metadata(memory, size, buffer) : nullptr;
  if (copy == nullptr) {
    free(memory);
    EISLOGE_ALL("metaCopy is null, copyMetadata fail !! memSize: %d", static_cast<int>(size));
    return nullptr;
  }
  EISLOGI_ALL("metaCopy: %p, memSize: %d", static_cast<void*>(copy), static_cast<int>(size));
  return copy;
}

char* VRXMetadata::readMetafromFile(const char* path) {
  if (path == nullptr) return nullptr;
  std::lock_guard<std::mutex> g(mMutex);
  // Opened through the device-path mapping, in binary mode.
  FILE* fp = fopen(platform::devicePath(path).c_str(), "rb");
  if (fp == nullptr) {
    EISLOGE_ALL("File open failed: %s", path);
    return nullptr;
  }
  long length = -1;
  // Length found by seeking to the end. A failed seek or ftell leaves -1, and the read is refused.
  if (fseek(fp, 0, SEEK_END) == 0) length = ftell(fp);
  if (length < 0) {
    EISLOGE_ALL("get File len failed: %s", path);
    fclose(fp);
    return nullptr;
  }
  EISLOGI_ALL("File open success size: %ld", length);
  // calloc of length + 1 leaves room for the terminator. For example, a 10-byte file gets 11
  // bytes.
  char* buffer = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
  if (buffer == nullptr) {
    EISLOGE_ALL("pBuffer malloc filed");
    fclose(fp);
    return nullptr;
  }
  // Back to the start after seeking to the end for the length.
  rewind(fp);
  const size_t got = fread(buffer, 1, static_cast<size_t>(length), fp);
  // A short read is terminated at the bytes actually read.
  buffer[got] = '\0';
  fclose(fp);
  EISLOGE_ALL("pBuffer: %s", buffer);
  return buffer;
}

int VRXMetadata::dumpMetadata(const camera_metadata* buffer, const char* path) {
  if (buffer == nullptr || path == nullptr) return -1;
  std::lock_guard<std::mutex> g(mMutex);
  // The same compact size as copyMetadata, written from the start of the buffer.
  const size_t size = calculate_camera_metadata_size(get_camera_metadata_entry_count(buffer),
                                                     get_camera_metadata_data_count(buffer));
  FILE* fp = fopen(platform::devicePath(path).c_str(), "w");
  if (fp == nullptr) {
    EISLOGE_ALL("fopen %s failed", path);
    return -1;
  }
  fwrite(buffer, 1, size, fp);
  fclose(fp);
  return static_cast<int>(size);
}

void VRXMetadata::debugMetadataInfo(void* staticMeta, void* logicalMeta, void* physicalMeta) {
  struct Which {
    const camera_metadata* buffer;
    const char* kind;
    const char* argument;  // named in the log when the buffer is null
  };
  const Which all[] = {
      {static_cast<const camera_metadata*>(staticMeta), "static", "pStaticMetadata"},
      {static_cast<const camera_metadata*>(logicalMeta), "logical", "pLogicalMetadata"},
      {static_cast<const camera_metadata*>(physicalMeta), "physical", "pPhysicalMetadata"}};
  for (const Which& w : all) {
    // A null buffer is logged under its argument name and skipped.
    if (w.buffer == nullptr) {
      EISLOGE_ALL("%s is NULL", w.argument);
      continue;
    }
    const size_t count = get_camera_metadata_entry_count(w.buffer);
    for (size_t i = 0; i < count; ++i) {
      camera_metadata_ro_entry_t entry;
      // An entry that cannot be read is skipped without a log.
      if (get_camera_metadata_ro_entry(w.buffer, i, &entry) != 0) continue;
      EISLOGI_ALL("%s entryIndex[%d/%zu]: 0x%x", w.kind, static_cast<int>(i), count, entry.tag);
    }
  }
}

}  // namespace android
