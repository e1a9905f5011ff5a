// The camera metadata stand-in the bridge reads frames through: typed entries, updates that
// grow and shrink an entry, compact copies, and the lock of android::CameraMetadata.
#include <camera/CameraMetadata.h>
#include <gtest/gtest.h>
#include <system/camera_metadata.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/camera_metadata_control.h"

namespace {

// A buffer with room for 3 entries and 40 data bytes. A vendor tag with no registered type is
// refused until a type is set for it, add_typed supplies its own type, and a fourth entry is
// refused because only 3 fit.
TEST(CameraMetadataStandIn, EntriesKeepTheirTypeCountAndData) {
  // Taken first so the leak check at the end compares counts instead of assuming none were live.
  const int liveBefore = platform_camera_metadata_live_buffers();
  camera_metadata_t* m = allocate_camera_metadata(3, 40);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(camera_metadata_type_size[TYPE_BYTE], 1u);
  EXPECT_EQ(camera_metadata_type_size[TYPE_RATIONAL], 8u);
  const int64_t exposure = 123;
  EXPECT_EQ(add_camera_metadata_entry(m, 0xE0000, &exposure, 1), 0);     // built-in type
  EXPECT_NE(add_camera_metadata_entry(m, 0x80000001, &exposure, 1), 0);  // vendor: no type
  platform_camera_metadata_set_tag_type(0x80000001, TYPE_BYTE);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(add_camera_metadata_entry(m, 0x80000001, bytes, 3), 0);
  const int32_t ints[] = {7, 8};
  EXPECT_EQ(platform_camera_metadata_add_typed(m, 0x80000002, TYPE_INT32, ints, 2), 0);
  EXPECT_NE(platform_camera_metadata_add_typed(m, 0x80000003, TYPE_INT32, ints, 1), 0);  // full

  camera_metadata_entry_t e;
  // A tag that was never added gives -ENOENT, not a positive code.
  EXPECT_EQ(find_camera_metadata_entry(m, 0x80000009, &e), -ENOENT);
  ASSERT_EQ(find_camera_metadata_entry(m, 0x80000001, &e), 0);
  EXPECT_EQ(e.type, TYPE_BYTE);
  EXPECT_EQ(e.count, 3u);
  // Index 1 because this tag was the second entry added.
  EXPECT_EQ(e.index, 1u);
  // Growing the middle entry keeps the others intact; shrinking it again as well.
  const uint8_t more[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // Growing to 11 bytes and then shrinking to 1 byte must leave the neighbouring int32 and int64
  // entries readable.
  ASSERT_EQ(update_camera_metadata_entry(m, e.index, more, sizeof(more), &e), 0);
  EXPECT_EQ(e.count, sizeof(more));
  EXPECT_EQ(e.data.u8[10], 9);
  ASSERT_EQ(update_camera_metadata_entry(m, 1, bytes, 1, nullptr), 0);
  camera_metadata_ro_entry_t ro;
  ASSERT_EQ(find_camera_metadata_ro_entry(m, 0x80000002, &ro), 0);
  EXPECT_EQ(ro.data.i32[1], 8);
  ASSERT_EQ(find_camera_metadata_ro_entry(m, 0xE0000, &ro), 0);
  EXPECT_EQ(ro.data.i64[0], 123);
  // 100 bytes exceeds the 40 data bytes allocated, so the update fails.
  EXPECT_NE(update_camera_metadata_entry(m, 1, more, 100, nullptr), 0);  // no room
  // Only indices 0 to 2 exist.
  EXPECT_NE(get_camera_metadata_entry(m, 3, &e), 0);

  // The exact size for the current counts: one byte less yields nullptr, and the copy reports
  // exactly this size.
  const size_t size = calculate_camera_metadata_size(get_camera_metadata_entry_count(m),
                                                     get_camera_metadata_data_count(m));
  std::vector<uint8_t> memory(size);
  EXPECT_EQ(copy_camera_metadata(memory.data(), size - 1, m), nullptr);
  camera_metadata_t* copy = copy_camera_metadata(memory.data(), size, m);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(get_camera_metadata_size(copy), size);
  ASSERT_EQ(get_camera_metadata_ro_entry(copy, 1, &ro), 0);
  EXPECT_EQ(ro.count, 1u);
  EXPECT_EQ(ro.data.u8[0], 1);
  // The copy lives in the vector's memory and is never freed, yet the live count returns to its
  // start value once m is freed.
  free_camera_metadata(m);
  EXPECT_EQ(platform_camera_metadata_live_buffers(), liveBefore);
  // Clears the type registered above so it cannot reach later tests.
  platform_camera_metadata_clear_tag_types();
}

// The object hands out its buffer to one holder at a time. While locked, a second getAndLock
// returns null and update is refused. unlock accepts only the lent pointer and refuses a second
// unlock. The live-object count falls back when the object leaves scope.
TEST(CameraMetadataStandIn, ObjectLendsItsBufferOnceAtATime) {
  const int objectsBefore = platform_camera_metadata_live_objects();
  {
    android::CameraMetadata meta;
    const float zoom = 2.0f;
    EXPECT_EQ(meta.update(0x1002F, &zoom, 1), 0);
    const int32_t many[64] = {};
    EXPECT_EQ(meta.updateTyped(0x80000001, TYPE_INT32, many, 64), 0);  // grows
    // Writing the same tag with another type replaces the entry, so the entry count stays at 2.
    EXPECT_EQ(meta.updateTyped(0x80000001, TYPE_INT64, many, 2), 0);   // retyped
    EXPECT_EQ(meta.entryCount(), 2u);
    EXPECT_EQ(platform_camera_metadata_live_objects(), objectsBefore + 1);

    const camera_metadata_t* buffer = meta.getAndLock();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(platform_camera_metadata_locked_objects(), 1);
    EXPECT_EQ(meta.getAndLock(), nullptr);
    EXPECT_EQ(meta.update(0x1002F, &zoom, 1), android::CameraMetadata::INVALID_OPERATION);
    EXPECT_EQ(meta.unlock(reinterpret_cast<const camera_metadata_t*>(&meta)),
              android::CameraMetadata::BAD_VALUE);
    EXPECT_EQ(meta.unlock(buffer), 0);
    EXPECT_EQ(meta.unlock(buffer), android::CameraMetadata::INVALID_OPERATION);
    EXPECT_EQ(platform_camera_metadata_locked_objects(), 0);
    camera_metadata_ro_entry_t e;
    // peek still reads the buffer after unlock, and shows the retyped entry with 2 int64 values.
    ASSERT_EQ(find_camera_metadata_ro_entry(meta.peek(), 0x80000001, &e), 0);
    EXPECT_EQ(e.type, TYPE_INT64);
    EXPECT_EQ(e.count, 2u);
  }
  EXPECT_EQ(platform_camera_metadata_live_objects(), objectsBefore);
}

}  // namespace
