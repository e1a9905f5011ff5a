// Host stand-in for the platform's camera metadata object: the owner of one metadata buffer
// (<system/camera_metadata.h>), as the Java camera metadata keeps it natively. While the
// buffer is handed out with getAndLock the object refuses changes and a second lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <system/camera_metadata.h>

namespace android {

typedef int32_t status_t;

class CameraMetadata {
 public:
  // Results besides 0.
  static constexpr status_t NO_MEMORY = -12;
  static constexpr status_t BAD_VALUE = -22;
  static constexpr status_t INVALID_OPERATION = -38;

  // An empty buffer.
  CameraMetadata();
  // Room for the given numbers of entries and data bytes (it grows as needed).
  CameraMetadata(size_t entryCapacity, size_t dataCapacity);
  // Takes ownership of buffer (null: an empty buffer).
  explicit CameraMetadata(camera_metadata_t* buffer);
  ~CameraMetadata();
  CameraMetadata(const CameraMetadata&) = delete;
  CameraMetadata& operator=(const CameraMetadata&) = delete;

  // Hands out the buffer and marks the object locked; null while it is already locked.
  const camera_metadata_t* getAndLock() const;
  // Ends the lock taken by getAndLock: 0, BAD_VALUE for another buffer, INVALID_OPERATION
  // when not locked.
  status_t unlock(const camera_metadata_t* buffer) const;

  // Sets the tag to count elements of its registered type (see get_camera_metadata_tag_type),
  // replacing an existing entry. INVALID_OPERATION while locked.
  status_t update(uint32_t tag, const void* data, size_t count);
  // The same with the element type given (any byte value; see
  // platform_camera_metadata_add_typed).
  status_t updateTyped(uint32_t tag, int type, const void* data, size_t count);
  // Removes every entry. INVALID_OPERATION while locked.
  status_t clear();

  size_t entryCount() const;
  bool isLocked() const { return mLocked; }
  // The buffer, for reading (no lock).
  const camera_metadata_t* peek() const { return mBuffer; }

 private:
  status_t grow(size_t extraEntries, size_t extraBytes);

  camera_metadata_t* mBuffer;
  mutable bool mLocked = false;
};

}  // namespace android
