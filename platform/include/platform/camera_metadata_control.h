// Test access to the camera metadata stand-in (<system/camera_metadata.h> and
// <camera/CameraMetadata.h>): stating the type of vendor tags, adding entries of any type
// (also an invalid one), and live counts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <system/camera_metadata.h>

#ifdef __cplusplus
extern "C" {
#endif

// Gives tag the element type `type` for add_camera_metadata_entry (a negative type removes
// it). Platform tags keep their built-in type unless set here.
void platform_camera_metadata_set_tag_type(uint32_t tag, int type);
// Removes every type set with platform_camera_metadata_set_tag_type.
void platform_camera_metadata_clear_tag_types(void);
// Adds an entry with the given type byte, whatever the tag's registered type; a type outside
// the six element types is stored as given with elements of one byte. 0 or
// CAMERA_METADATA_ERROR.
int platform_camera_metadata_add_typed(camera_metadata_t* dst, uint32_t tag, int type,
                                       const void* data, size_t count);
// Metadata buffers allocated and not yet freed.
int platform_camera_metadata_live_buffers(void);
// android::CameraMetadata objects alive, and those of them currently locked.
int platform_camera_metadata_live_objects(void);
int platform_camera_metadata_locked_objects(void);

#ifdef __cplusplus
}
#endif
