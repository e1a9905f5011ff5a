// YUV graphic buffers on a GPU without YUV formats: the shader rewrite for GL_EXT_YUV_target and
// the CPU conversions between the planes and the float texels that hold the image on the GPU.
// The choices stated in platform/egl_stand_in.h are made here.
#include "egl_yuv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

namespace platform {
namespace yuv {
namespace {

// A rendered value within this fraction of a code below the next code counts as that code, so
// that a sample written back unchanged keeps its code through float rounding.
constexpr double kCodeTolerance = 1.0 / 1024.0;

// The plane geometry of one YUV buffer.
struct Planes {
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
  size_t yStride;  // bytes
  size_t cStride;  // bytes
  size_t step;     // bytes between two chroma samples of a row
  bool wide;       // 16-bit words holding 10-bit codes in their high bits
  uint32_t width;
  uint32_t height;
};

bool planesOf(const AHardwareBuffer& b, Planes* p) {
  const gb::FormatInfo* info = gb::formatInfo(b.format);
  android_ycbcr y{};
  if (info == nullptr || gb::ycbcrOf(&b, &y) != 0) return false;
  p->y = static_cast<const uint8_t*>(y.y);
  p->cb = static_cast<const uint8_t*>(y.cb);
  p->cr = static_cast<const uint8_t*>(y.cr);
  p->yStride = y.ystride;
  p->cStride = y.cstride;
  p->step = y.chroma_step;
  p->wide = info->layout == gb::Layout::P010;
  p->width = b.width;
  p->height = b.height;
  return true;
}

unsigned maxCode(bool wide) { return wide ? 1023u : 255u; }

unsigned readCode(const uint8_t* p, bool wide) {
  if (!wide) return *p;
  uint16_t word = 0;
  std::memcpy(&word, p, 2);
  return word >> 6;
}

void writeCode(uint8_t* p, bool wide, unsigned code) {
  if (!wide) {
    *p = static_cast<uint8_t>(code);
    return;
  }
  const uint16_t word = static_cast<uint16_t>(code << 6);
  std::memcpy(p, &word, 2);
}

// Truncation to a code of [0, max]; NaN and negative values give 0.
unsigned quantize(double v, unsigned max) {
  const double x = v * max;
  if (!(x > 0.0)) return 0;
  const double code = std::floor(x + kCodeTolerance);
  return code >= max ? max : static_cast<unsigned>(code);
}

const uint8_t* yAt(const Planes& p, uint32_t x, uint32_t y) {
  return p.y + y * p.yStride + x * (p.wide ? 2 : 1);
}

size_t chromaOffset(const Planes& p, uint32_t bx, uint32_t by) {
  return by * p.cStride + bx * p.step;
}

// Calls f(x, y, Y code, Cb code, Cr code) for every pixel.
template <typename F>
void forEachPixel(const Planes& p, F f) {
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const size_t c = chromaOffset(p, x / 2, y / 2);
      f(x, y, readCode(yAt(p, x, y), p.wide), readCode(p.cb + c, p.wide),
        readCode(p.cr + c, p.wide));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Shader rewrite

// The built-in conversions of the extension, with the standard as an int: 0 ITU-R BT.601
// (video range), 1 BT.601 full range (JFIF), 2 ITU-R BT.709 (video range); 8-bit offsets and
// ranges on normalised values. Every variable is highp, so the prelude compiles before the
// shader's own default precision statement.
const char kPrelude[] = R"(highp vec3 rgb_2_yuv(highp vec3 color, int standard) {
  highp float kr = standard == 2 ? 0.2126 : 0.299;
  highp float kb = standard == 2 ? 0.0722 : 0.114;
  highp float y = kr * color.r + (1.0 - kr - kb) * color.g + kb * color.b;
  highp vec3 e = vec3(y, (color.b - y) / (2.0 * (1.0 - kb)), (color.r - y) / (2.0 * (1.0 - kr)));
  if (standard == 1) return e + vec3(0.0, 128.0 / 255.0, 128.0 / 255.0);
  return vec3(16.0, 128.0, 128.0) / 255.0 + e * vec3(219.0, 224.0, 224.0) / 255.0;
}
highp vec3 yuv_2_rgb(highp vec3 color, int standard) {
  highp float kr = standard == 2 ? 0.2126 : 0.299;
  highp float kb = standard == 2 ? 0.0722 : 0.114;
  highp vec3 e = standard == 1 ? color - vec3(0.0, 128.0 / 255.0, 128.0 / 255.0)
      : (color - vec3(16.0, 128.0, 128.0) / 255.0) * vec3(255.0 / 219.0, 255.0 / 224.0, 255.0 / 224.0);
  highp float r = e.x + 2.0 * (1.0 - kr) * e.z;
  highp float b = e.x + 2.0 * (1.0 - kb) * e.y;
  return vec3(r, (e.x - kr * r - kb * b) / (1.0 - kr - kb), b);
}
)";

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(s.substr(start));
      return lines;
    }
    lines.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

bool isYuvFormat(int32_t format) {
  const gb::FormatInfo* info = gb::formatInfo(format);
  return info != nullptr && info->layout != gb::Layout::OnePlane;
}

std::string rewriteShader(const std::string& source, std::vector<std::string>* y2ySamplers) {
  if (y2ySamplers != nullptr) y2ySamplers->clear();
  if (source.find("GL_EXT_YUV_target") == std::string::npos) return source;

  static const std::regex kExtension(R"(^\s*#\s*extension\s+(\w+)\s*:)");
  std::vector<std::string> lines = splitLines(source);
  std::vector<size_t> yuvLines;
  bool haveExternal = false;
  size_t last = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_search(lines[i], m, kExtension)) continue;
    last = i;
    if (m[1] == "GL_EXT_YUV_target") {
      yuvLines.push_back(i);
    } else if (m[1].str().rfind("GL_OES_EGL_image_external", 0) == 0) {
      haveExternal = true;
    }
  }
  if (yuvLines.empty()) return source;
  // The Y2Y sampler becomes an ordinary external sampler, which needs that extension.
  for (size_t i : yuvLines) {
    lines[i] = haveExternal ? "" : "#extension GL_OES_EGL_image_external_essl3 : require";
    haveExternal = true;
  }

  static const std::regex kY2YName(R"(\b__samplerExternal2DY2YEXT\s+(\w+))");
  static const std::pair<std::regex, const char*> kTokens[] = {
      {std::regex(R"(\b__samplerExternal2DY2YEXT\b)"), "samplerExternalOES"},
      {std::regex(R"(\byuvCscStandardE[Xx][Tt]\b)"), "int"},
      {std::regex(R"(\bitu_601_full_range\b)"), "1"},
      {std::regex(R"(\bitu_709\b)"), "2"},
      {std::regex(R"(\bitu_601\b)"), "0"},
      {std::regex(R"(\blayout\s*\(\s*yuv\s*\))"), "layout(location = 0)"},
  };
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (y2ySamplers != nullptr) {
      for (std::sregex_iterator it(line.begin(), line.end(), kY2YName), end; it != end; ++it) {
        y2ySamplers->push_back((*it)[1]);
      }
    }
    for (const auto& [pattern, replacement] : kTokens) {
      line = std::regex_replace(line, pattern, replacement);
    }
    out += line;
    if (i + 1 < lines.size()) out += '\n';
    if (i == last) {
      // The built-ins after the directives; the shader's own lines keep their numbers.
      out += kPrelude;
      out += "#line " + std::to_string(last + 2) + "\n";
    }
  }
  return out;
}

bool unpack(const AHardwareBuffer& buffer, std::vector<float>* texels) {
  Planes p{};
  if (!planesOf(buffer, &p)) return false;
  const double max = maxCode(p.wide);
  texels->assign(size_t{p.width} * p.height * 4, 0.0f);
  forEachPixel(p, [&](uint32_t x, uint32_t y, unsigned yc, unsigned cb, unsigned cr) {
    float* t = texels->data() + (size_t{y} * p.width + x) * 4;
    t[0] = static_cast<float>(yc / max);
    t[1] = static_cast<float>(cb / max);
    t[2] = static_cast<float>(cr / max);
    t[3] = 1.0f;
  });
  return true;
}

void pack(const std::vector<float>& texels, AHardwareBuffer& buffer) {
  Planes p{};
  if (!planesOf(buffer, &p) || texels.size() < size_t{p.width} * p.height * 4) return;
  const unsigned max = maxCode(p.wide);
  auto texel = [&](uint32_t x, uint32_t y) {
    return texels.data() + (size_t{y} * p.width + x) * 4;
  };
  uint8_t* yPlane = const_cast<uint8_t*>(p.y);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      writeCode(yPlane + y * p.yStride + x * (p.wide ? 2 : 1), p.wide,
                quantize(texel(x, y)[0], max));
    }
  }
  for (uint32_t by = 0; by < (p.height + 1) / 2; ++by) {
    for (uint32_t bx = 0; bx < (p.width + 1) / 2; ++bx) {
      double cb = 0.0;
      double cr = 0.0;
      int n = 0;
      for (uint32_t y = 2 * by; y < std::min(2 * by + 2, p.height); ++y) {
        for (uint32_t x = 2 * bx; x < std::min(2 * bx + 2, p.width); ++x) {
          cb += texel(x, y)[1];
          cr += texel(x, y)[2];
          ++n;
        }
      }
      const size_t c = chromaOffset(p, bx, by);
      writeCode(const_cast<uint8_t*>(p.cb) + c, p.wide, quantize(cb / n, max));
      writeCode(const_cast<uint8_t*>(p.cr) + c, p.wide, quantize(cr / n, max));
    }
  }
}

bool toRgb(const AHardwareBuffer& buffer, std::vector<float>* texels) {
  Planes p{};
  if (!planesOf(buffer, &p)) return false;
  // ITU-R BT.601 video range at the buffer's bit depth: Y 16..235, chroma 16..240 around 128,
  // scaled by 4 for 10-bit codes.
  const double scale = p.wide ? 4.0 : 1.0;
  texels->assign(size_t{p.width} * p.height * 4, 0.0f);
  forEachPixel(p, [&](uint32_t x, uint32_t y, unsigned yc, unsigned cb, unsigned cr) {
    const double l = (yc - 16.0 * scale) / (219.0 * scale);
    const double u = (cb - 128.0 * scale) / (224.0 * scale);
    const double v = (cr - 128.0 * scale) / (224.0 * scale);
    const double r = l + 1.402 * v;
    const double b = l + 1.772 * u;
    const double rgb[3] = {r, (l - 0.299 * r - 0.114 * b) / 0.587, b};
    float* t = texels->data() + (size_t{y} * p.width + x) * 4;
    for (int i = 0; i < 3; ++i) t[i] = static_cast<float>(std::clamp(rgb[i], 0.0, 1.0));
    t[3] = 1.0f;
  });
  return true;
}

}  // namespace yuv
}  // namespace platform
