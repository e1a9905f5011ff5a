// Host stand-in for the platform's camera metadata buffer: one contiguous block holding a
// header, a table of entries and a data area. Each entry has a tag, one of the six element
// types and an element count; its data lives in the data area (8-byte aligned). Lookups are
// by tag or by index.
//
// Platform tags get their type from a small built-in table; vendor tags have no type table
// here, so a test states the type (platform/camera_metadata_control.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct camera_metadata camera_metadata_t;

// Element types.
enum {
  TYPE_BYTE = 0,
  TYPE_INT32 = 1,
  TYPE_FLOAT = 2,
  TYPE_INT64 = 3,
  TYPE_DOUBLE = 4,
  TYPE_RATIONAL = 5,
  NUM_TYPES
};

// Results besides 0 (OK).
#define CAMERA_METADATA_ERROR 1

typedef struct camera_metadata_rational {
  int32_t numerator;
  int32_t denominator;
} camera_metadata_rational_t;

typedef struct camera_metadata_entry {
  size_t index;
  uint32_t tag;
  uint8_t type;
  size_t count;
  union {
    uint8_t* u8;
    int32_t* i32;
    float* f;
    int64_t* i64;
    double* d;
    camera_metadata_rational_t* r;
  } data;
} camera_metadata_entry_t;

typedef struct camera_metadata_ro_entry {
  size_t index;
  uint32_t tag;
  uint8_t type;
  size_t count;
  union {
    const uint8_t* u8;
    const int32_t* i32;
    const float* f;
    const int64_t* i64;
    const double* d;
    const camera_metadata_rational_t* r;
  } data;
} camera_metadata_ro_entry_t;

// Bytes of one element of each type: {1, 4, 4, 8, 8, 8}.
extern const size_t camera_metadata_type_size[NUM_TYPES];

// A buffer with room for entry_capacity entries and data_capacity bytes of data; null when
// the memory cannot be had.
camera_metadata_t* allocate_camera_metadata(size_t entry_capacity, size_t data_capacity);
void free_camera_metadata(camera_metadata_t* metadata);
// Bytes of a compact buffer holding entry_count entries and data_count bytes of data.
size_t calculate_camera_metadata_size(size_t entry_count, size_t data_count);
// Bytes of the whole block.
size_t get_camera_metadata_size(const camera_metadata_t* metadata);
// Bytes the buffer's contents would take in a compact copy.
size_t get_camera_metadata_compact_size(const camera_metadata_t* metadata);
size_t get_camera_metadata_entry_count(const camera_metadata_t* metadata);
size_t get_camera_metadata_entry_capacity(const camera_metadata_t* metadata);
// Bytes of the data area in use.
size_t get_camera_metadata_data_count(const camera_metadata_t* metadata);
size_t get_camera_metadata_data_capacity(const camera_metadata_t* metadata);
// Writes a compact copy of src into dst (dst_size bytes); returns it, or null when it does
// not fit or an argument is null.
camera_metadata_t* copy_camera_metadata(void* dst, size_t dst_size, const camera_metadata_t* src);

// The type of a tag, or -1 when it has none.
int get_camera_metadata_tag_type(uint32_t tag);

// Adds an entry of the tag's type with data_count elements copied from data. 0, or
// CAMERA_METADATA_ERROR (no type for the tag, no room, bad arguments).
int add_camera_metadata_entry(camera_metadata_t* dst, uint32_t tag, const void* data,
                              size_t data_count);
// 0 and the first entry with the tag, or -ENOENT when there is none (other arguments bad:
// CAMERA_METADATA_ERROR).
int find_camera_metadata_entry(camera_metadata_t* src, uint32_t tag,
                               camera_metadata_entry_t* entry);
int find_camera_metadata_ro_entry(const camera_metadata_t* src, uint32_t tag,
                                  camera_metadata_ro_entry_t* entry);
// 0 and the entry at index, or CAMERA_METADATA_ERROR.
int get_camera_metadata_entry(camera_metadata_t* src, size_t index, camera_metadata_entry_t* entry);
int get_camera_metadata_ro_entry(const camera_metadata_t* src, size_t index,
                                 camera_metadata_ro_entry_t* entry);
// Replaces the data of the entry at index (same type, data_count elements). 0 (and the
// updated entry when asked), or CAMERA_METADATA_ERROR when there is no room.
int update_camera_metadata_entry(camera_metadata_t* dst, size_t index, const void* data,
                                 size_t data_count, camera_metadata_entry_t* updated_entry);

#ifdef __cplusplus
}
#endif
