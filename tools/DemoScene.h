// The sample host's built-in picture: a synthetic HLG scene made in code (grey ramps, colour
// patches, skin tones, highlights up to peak white, fine detail), held as 10-bit P010 codes in
// the low bits of 16-bit words, and the same scene tone-mapped to SDR by the host's own curve.
// Also the gamma tables the host sends with its requests and the conversions of the engine's
// outputs to RGB that the PNG writer and the demo test use. Nothing here is part of the
// libraries.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace qvdemo {

// A P010 picture on the CPU: width x height luma samples, then height / 2 rows of (U, V)
// pairs, rows `stride` samples apart; 10-bit codes in the low bits.
struct P010Image {
  int width = 0;
  int height = 0;
  int stride = 0;  // samples per row (>= width)
  std::vector<uint16_t> data;

  P010Image() = default;
  P010Image(int w, int h, int strideSamples = 0);
  uint16_t& y(int x, int yy) { return data[static_cast<size_t>(yy) * stride + x]; }
  uint16_t& u(int bx, int by) { return data[static_cast<size_t>(height + by) * stride + 2 * bx]; }
  uint16_t& v(int bx, int by) {
    return data[static_cast<size_t>(height + by) * stride + 2 * bx + 1];
  }
  uint16_t y(int x, int yy) const { return data[static_cast<size_t>(yy) * stride + x]; }
  uint16_t u(int bx, int by) const {
    return data[static_cast<size_t>(height + by) * stride + 2 * bx];
  }
  uint16_t v(int bx, int by) const {
    return data[static_cast<size_t>(height + by) * stride + 2 * bx + 1];
  }
};

// An RGB picture with values in 0..1; bits is the depth its PNG is written with (8 or 16).
struct RgbImage {
  int width = 0;
  int height = 0;
  int bits = 8;
  std::vector<float> rgb;  // width x height x 3

  RgbImage() = default;
  RgbImage(int w, int h, int depth) : width(w), height(h), bits(depth), rgb(size_t(w) * h * 3) {}
  float* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  const float* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A named, uniform region of the scene and its HLG signal (R', G', B' in 0..1).
struct Patch {
  std::string name;
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1) in scene pixels
  float signal[3];
};

// The scene's colour space conversions: full-range 10-bit YUV of the engine's kernels.
void rgbToYuv(const float rgb[3], float yuv[3]);
void yuvToRgb(const float yuv[3], float rgb[3]);

// The host's tone curve from an HLG signal value to an SDR (sRGB-coded) value, per channel.
float sdrOfHlg(float signal);
// The 257-entry gamma tables the host sends: the HLG code positions and the SDR codes of the
// host's tone curve at those positions (entries 1..256 in 1..1023).
void gammaTables(int32_t hlg[257], int32_t srgb[257]);

class Scene {
 public:
  // A scene of width x height pixels (even sizes of at least 64 x 32; not necessarily
  // multiples of 64).
  Scene(int width, int height);

  int width() const { return mWidth; }
  int height() const { return mHeight; }
  // The HLG signal of every pixel, width x height x 3.
  const std::vector<float>& signal() const { return mSignal; }
  const std::vector<Patch>& patches() const { return mPatches; }
  const Patch* patch(const std::string& name) const;

  // The scene as HLG P010 codes.
  P010Image hlgP010(int strideSamples = 0) const;

 private:
  int mWidth;
  int mHeight;
  std::vector<float> mSignal;
  std::vector<Patch> mPatches;
};

// The picture tone-mapped to SDR with the host's curve (sdrOfHlg per channel), as P010.
P010Image sdrOfHlgP010(const P010Image& hdr);
// The picture as packed RGB10_A2 words (R in the low bits), rows without padding.
std::vector<uint32_t> rgb10a2OfP010(const P010Image& p);

// Output conversions to RGB in 0..1.
RgbImage rgbOfP010(const P010Image& p);  // 16-bit
// NV21: luma rows of `stride` bytes, then height / 2 rows of (V, U) pairs.
RgbImage rgbOfNv21(const uint8_t* data, int width, int height, int stride);
// Packed 8-bit pixels of `channels` bytes (3 or 4; the first three are R, G, B).
RgbImage rgbOfBytes(const uint8_t* data, int width, int height, int strideBytes, int channels);
// RGBA half floats, rows of strideBytes.
RgbImage rgbOfHalf4(const uint8_t* data, int width, int height, int strideBytes);

// The mean of each channel over a rectangle of the image given in scene pixels of a scene of
// sceneW x sceneH (scaled to the image's size), without `margin` image pixels at each edge.
void patchMean(const RgbImage& img, const Patch& p, int sceneW, int sceneH, int margin,
               float mean[3]);

// Reads a P010 file (luma rows then chroma rows, each of strideSamples 16-bit words, 10-bit
// codes in the low bits). Empty string on success, else a message.
std::string readP010File(const std::string& path, int width, int height, int strideSamples,
                         P010Image* out);

}  // namespace qvdemo
