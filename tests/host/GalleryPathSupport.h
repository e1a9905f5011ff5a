// Pieces of the preview and gallery path tests: CPU bitmaps with a row stride as the host lays
// them out, the tone curve the path builds from the request's gamma tables, the curve pass and
// the full-size gain mask per pixel (composed from the preview stage references), and the live
// GL names of the host's context.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <vector>

#include "../odt_gpu/PreviewReference.h"
#include "RequestRecords.h"

namespace gallerytest {

using enginetest::Record;
using odtgputest::Rgb;

constexpr double kToneGainFactor = 1.5942385;
constexpr double kToneN = 4.9261084;
constexpr uint8_t kPad = 0xC7;

// A CPU image of width x height 32-bit pixels with stride bytes per row (the bytes past each
// row hold kPad), and its Image record.
struct Bitmap {
  Bitmap(int w, int h, int strideBytes)
      : width(w),
        height(h),
        stride(strideBytes),
        pixels(static_cast<size_t>(strideBytes) * h, kPad),
        record(rec::Image::kBytes) {
    record.put<int32_t>(rec::Image::width, w);
    record.put<int32_t>(rec::Image::height, h);
    record.put<int32_t>(rec::Image::stride, strideBytes);
    record.put<int32_t>(rec::Image::scanline, h);
    record.put<void*>(rec::Image::planes, pixels.data());
  }
  uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * stride; }
  // Byte c of pixel (x, y).
  uint8_t at(int x, int y, int c) { return row(y)[x * 4 + c]; }
  // Every byte past the rows' width x 4 still holds kPad.
  bool paddingKept() {
    for (int y = 0; y < height; ++y) {
      for (int i = width * 4; i < stride; ++i) {
        if (row(y)[i] != kPad) return false;
      }
    }
    return true;
  }

  int width;
  int height;
  int stride;
  std::vector<uint8_t> pixels;
  Record record;
};

inline uint32_t packRgb10a2(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 10 |
         static_cast<uint32_t>(b) << 20 | 3u << 30;
}

// A gamma table pair whose curve bends: sRGB codes = 1023 (x / 1023)^0.6 at the HLG codes x of
// the default request (entry 0 stays 0).
inline void bendCurve(enginetest::Request& r) {
  for (int i = 1; i < enginetest::kGammaLen; ++i) {
    r.srgb[i] = static_cast<int32_t>(std::lround(1023.0 * std::pow(r.hlg[i] / 1023.0, 0.6)));
  }
}

// The 1024-entry curve the path builds from the tables: for code k on segment i of the HLG
// table (t of the way along it), the sRGB table sampled linearly at position (i + t) x 1024 /
// 1023, normalised by 1023; codes from the last HLG entry on sample position n - 1.
inline std::vector<double> curveOf(const int32_t* hlg, const int32_t* srgb, int n) {
  std::vector<double> curve(1024);
  int i = 0;
  for (int k = 0; k < 1024; ++k) {
    double position = n - 1;
    if (k < hlg[n - 1]) {
      while (hlg[i + 1] <= k) ++i;
      const double t = static_cast<double>(k - hlg[i]) / (hlg[i + 1] - hlg[i]);
      position = (i + t) * 1024.0 / 1023.0;
    }
    const int index = std::min(static_cast<int>(position), n - 1);
    const int next = std::min(index + 1, n - 1);
    const double frac = position - index;
    curve[k] = std::clamp((srgb[index] * (1 - frac) + srgb[next] * frac) / 1023.0, 0.0, 1.0);
  }
  return curve;
}

struct TonePixel {
  Rgb sdr;
  Rgb gain;
};

// The curve pass for one source pixel: the colour matrix (row by row) on the clamped source,
// each result clamped and looked up in the curve; the gain mask from the SDR result and the
// clamped source before the matrix.
inline TonePixel curvePass(const std::array<double, 3>& source, const std::vector<double>& curve,
                           const float* matrix) {
  Rgb hdr;
  for (int c = 0; c < 3; ++c) hdr[c] = std::clamp(source[c], 0.0, 1.0);
  TonePixel p;
  for (int r = 0; r < 3; ++r) {
    double graded = 0;
    for (int c = 0; c < 3; ++c) graded += matrix[3 * r + c] * hdr[c];
    p.sdr[r] = curve[odtgputest::curveIndex(std::clamp(graded, 0.0, 1.0))];
  }
  p.gain = odtgputest::previewGain(p.sdr, hdr, kToneGainFactor, kToneN).gain;
  return p;
}

// A value in [0, 1] as an 8-bit unorm code, as GL stores it.
inline int unorm8(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// An RGBA8 texture of the host's, w x h, made with immutable storage (glTexStorage2D) and
// deleted with the object.
class Rgba8Texture {
 public:
  Rgba8Texture(int w, int h) {
    glGenTextures(1, &mId);
    glBindTexture(GL_TEXTURE_2D, mId);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~Rgba8Texture() { glDeleteTextures(1, &mId); }
  Rgba8Texture(const Rgba8Texture&) = delete;
  Rgba8Texture& operator=(const Rgba8Texture&) = delete;
  GLuint id() const { return mId; }

 private:
  GLuint mId = 0;
};

// The w x h RGBA8 texels of a texture, row by row from the bottom row.
inline std::vector<uint8_t> readRgba8(GLuint texture, int w, int h) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return out;
}

// The library's own CPU AITM operator, called on an engine handle (the handle is the engine
// object): w x h pixels of three floats, tone-mapped in place.
inline int libraryAitm(void* engine, float* rgb, int mode, int w, int h) {
  using Fn = int (*)(void*, float*, int, int, int, int, int, int);
  auto fn = reinterpret_cast<Fn>(enginetest::Deliverable::get().lib().symbol(
      "_ZN16HDRTransformImpl20HDR2SDRDownTransformEPfiiiiii"));
  return fn == nullptr ? -1000 : fn(engine, rgb, mode, 0, 0, w, h, 3);
}

// The path's 8-bit form of an operator output: (int)(clamp(v, 0, 1) x 255).
inline int truncated8(float v) { return static_cast<int>(std::min(std::max(v, 0.0f), 1.0f) * 255); }

// Pixel-store values a host may leave set in its context (odd alignments, row lengths, skips),
// set while the object lives; intact() tells whether they are still what was set.
class HostPixelStore {
 public:
  HostPixelStore() {
    for (const auto& s : kValues) glPixelStorei(s.first, s.second);
  }
  ~HostPixelStore() {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (GLenum name :
         {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS}) {
      glPixelStorei(name, 0);
    }
  }
  bool intact() const {
    for (const auto& s : kValues) {
      GLint v = -1;
      glGetIntegerv(s.first, &v);
      if (v != s.second) return false;
    }
    return true;
  }

 private:
  static constexpr std::pair<GLenum, GLint> kValues[] = {
      {GL_PACK_ALIGNMENT, 8},   {GL_PACK_ROW_LENGTH, 53},   {GL_PACK_SKIP_ROWS, 2},
      {GL_UNPACK_ALIGNMENT, 8}, {GL_UNPACK_ROW_LENGTH, 41}, {GL_UNPACK_SKIP_PIXELS, 3}};
};

// Draw state a host may leave set in its context while it renders: its own framebuffer,
// viewport, vertex array with an array buffer, texture unit and bindings, and blending,
// scissor, culling and a colour mask that would each spoil a full-screen pass. Set while the
// object lives; intact() tells whether the context still holds all of it.
class HostDrawState {
 public:
  HostDrawState() {
    glGenTextures(2, mTextures);
    for (GLuint t : mTextures) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16);
    }
    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTextures[0], 0);
    glViewport(1, 2, 13, 11);
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    glGenBuffers(1, &mBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mBuffer);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glEnableVertexAttribArray(1);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, mTextures[1]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, mTextures[1]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    mSnapshot = snapshot();
  }
  ~HostDrawState() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &mBuffer);
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteTextures(2, mTextures);
  }
  HostDrawState(const HostDrawState&) = delete;
  HostDrawState& operator=(const HostDrawState&) = delete;
  bool intact() const { return snapshot() == mSnapshot; }

 private:
  static std::vector<GLint> snapshot() {
    std::vector<GLint> v;
    auto get = [&v](GLenum name, int count) {
      GLint values[4] = {};
      glGetIntegerv(name, values);
      v.insert(v.end(), values, values + count);
    };
    for (GLenum name :
         {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_CURRENT_PROGRAM,
          GL_ACTIVE_TEXTURE, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_BLEND_SRC_RGB,
          GL_BLEND_DST_RGB, GL_FRONT_FACE}) {
      get(name, 1);
    }
    get(GL_VIEWPORT, 4);
    get(GL_SCISSOR_BOX, 4);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 8; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      get(GL_TEXTURE_BINDING_2D, 1);
    }
    glActiveTexture(static_cast<GLenum>(active));
    for (GLuint a = 0; a < 2; ++a) {
      GLint enabled = 0, buffer = 0;
      glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
      v.push_back(enabled);
      v.push_back(buffer);
    }
    for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE}) v.push_back(glIsEnabled(cap));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    v.insert(v.end(), mask, mask + 4);
    return v;
  }

  GLuint mTextures[2] = {0, 0};
  GLuint mFramebuffer = 0;
  GLuint mVertexArray = 0;
  GLuint mBuffer = 0;
  std::vector<GLint> mSnapshot;
};

// The texture and framebuffer names alive in the current context among the first 1024.
inline std::vector<GLuint> liveGLNames() {
  std::vector<GLuint> names;
  for (GLuint n = 1; n <= 1024; ++n) {
    if (glIsTexture(n) || glIsFramebuffer(n)) names.push_back(n);
  }
  return names;
}

}  // namespace gallerytest
