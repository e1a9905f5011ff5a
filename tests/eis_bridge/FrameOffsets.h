// Byte offsets of the per-frame records the node hands the stabilisation engine, written out as
// numbers from their documented layout and never taken from the bridge's headers: a test that
// builds a record from these shows a field the bridge places elsewhere.
#pragma once

#include <cstddef>

namespace eisframe {

// EIS_IMAGE_FRAME.
namespace ImageFrame {
constexpr size_t image = 8;          // pointer to byte 8 of an image descriptor
constexpr size_t handle = 16;        // native handle of the buffer
constexpr size_t timestamp = 24;     // u64
constexpr size_t exposureTime = 32;  // u32, microseconds
constexpr size_t readoutTime = 40;   // i32, microseconds
constexpr size_t zoomFactor = 44;    // float
constexpr size_t ispCrop = 48;       // GT_RECT: i32 x, y, width, height
constexpr size_t scratch = 112;      // pointer to the zeroed scratch area
constexpr size_t extNames = 208;     // 3 x char*
constexpr size_t extValues = 368;    // 3 x void*
constexpr size_t extSizes = 484;     // 3 x i32
constexpr size_t cropFactor = 520;   // 2 x float: horizontal, vertical
constexpr size_t kBytes = 528;
}  // namespace ImageFrame

// The image descriptor: the frame number, then from byte 8 on the part a frame points at.
namespace ImageDesc {
constexpr size_t image = 8;
}  // namespace ImageDesc

// The part of the descriptor a frame points at, from the descriptor's byte 8.
namespace Image {
constexpr size_t format = 0;      // u32
constexpr size_t width = 4;       // i32
constexpr size_t height = 8;      // i32
constexpr size_t rowStride = 16;  // u32
constexpr size_t plane0 = 24;     // pointer
constexpr size_t rowCount = 32;   // u32
constexpr size_t plane1 = 40;     // pointer
constexpr size_t kBytes = 96;
}  // namespace Image

}  // namespace eisframe
