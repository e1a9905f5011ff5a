/*
 * Builds a synthetic test scene as a per-pixel HLG signal, encodes it as P010 (10-bit codes in the
 * low bits, luma rows followed by half-height chroma rows), and derives its SDR counterpart
 * through a tone curve. It also turns P010, NV21, 8-bit RGB(A) and half-float RGBA buffers back
 * into float RGB pictures. The Scene keeps the signal together with a list of named patches, and
 * patchMean averages a patch in an output of any size. readP010File loads a packed P010 file,
 * moving high-bit codes down to the low bits.
 */
#include "DemoScene.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace qvdemo {

namespace {

constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.55991073;

// Inverse of hlgOetf: a square law up to signal 0.5, which is light 1/12 (0.25/3), and an
// exponential above it. Signals at or below 0 give 0.
double hlgInverseOetf(double x) {
  if (x <= 0) return 0;
  if (x <= 0.5) return x * x / 3;
  return (std::exp((x - kHlgC) / kHlgA) + kHlgB) / 12;
}

// Scene light to signal: sqrt(3l) up to l = 1/12, where both branches give 0.5, then the log
// branch. For example l = 1 gives 0.1788·ln(11.715) + 0.5599 ≈ 1.0.
double hlgOetf(double l) {
  if (l <= 0) return 0;
  if (l <= 1.0 / 12) return std::sqrt(3 * l);
  return kHlgA * std::log(12 * l - kHlgB) + kHlgC;
}

double linearToSrgb(double l) {
  if (l <= 0.0031308) return 12.92 * l;
  return 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Clamps to 0..1 and rounds v·1023, so 1.0 gives 1023 and negative input gives 0.
uint16_t code10(float v) { return static_cast<uint16_t>(std::lround(clamp01(v) * 1023.0f)); }

// A chroma value (0.5 neutral) as a full-range 10-bit code: the neutral code 512 plus the
// difference from neutral in 1023ths, rounded to nearest. A grey's chroma is then exactly 512;
// rounding 1023 v itself lands a grey on 511.5, which float error tips to 511.
uint16_t chroma10(float v) {
  // For example v = 0.25 gives 512 + lround(−255.75) = 256, and v = 1.0 gives 1024, which is
  // clamped to 1023.
  const long code = 512 + std::lround((static_cast<double>(v) - 0.5) * 1023.0);
  return static_cast<uint16_t>(std::min(std::max(code, 0L), 1023L));
}

// Scene light (0..1, 1 = peak white) of a colour given as linear RGB, as an HLG signal.
void signalOf(double r, double g, double b, float out[3]) {
  out[0] = static_cast<float>(hlgOetf(r));
  out[1] = static_cast<float>(hlgOetf(g));
  out[2] = static_cast<float>(hlgOetf(b));
}

}  // namespace

// The stride is never below the width. The buffer holds h luma rows plus h/2 chroma rows of stride
// samples each, so 64x48 with stride 0 gives 64·72 = 4608 samples.
P010Image::P010Image(int w, int h, int strideSamples)
    : width(w),
      height(h),
      stride(strideSamples > w ? strideSamples : w),
      data(static_cast<size_t>(stride) * (h + h / 2)) {}

// Full-range YUV with 0.5 added to chroma. The luma weights sum to 1 and each chroma row sums to
// about 0, so any grey lands on chroma 0.5.
void rgbToYuv(const float c[3], float yuv[3]) {
  yuv[0] = 0.298822f * c[0] + 0.586815f * c[1] + 0.114363f * c[2];
  yuv[1] = -0.172486f * c[0] - 0.338720f * c[1] + 0.511206f * c[2] + 0.5f;
  yuv[2] = 0.511545f * c[0] - 0.428112f * c[1] - 0.083434f * c[2] + 0.5f;
}

// Approximate inverse of rgbToYuv; each channel is clamped to 0..1.
void yuvToRgb(const float yuv[3], float rgb[3]) {
  const float y = yuv[0], u = yuv[1] - 0.5f, v = yuv[2] - 0.5f;
  rgb[0] = clamp01(y + 1.370705f * v);
  rgb[1] = clamp01(y - 0.698001f * v - 0.337633f * u);
  rgb[2] = clamp01(y + 1.732446f * u);
}

// For example the reference-white signal of 0.75 gives light 0.265, then a shoulder value of
// 0.901/1.636 ≈ 0.551, then sRGB ≈ 0.77.
float sdrOfHlg(float signal) {
  // Scene light through a soft shoulder that keeps peak white at 1, then the sRGB code.
  const double l = hlgInverseOetf(std::min(std::max<double>(signal, 0.0), 1.0));
  const double sdr = std::min(1.0, 3.4 * l / (1 + 2.4 * l));
  return static_cast<float>(linearToSrgb(sdr));
}

// Both tables are sampled at signal i/256. hlg is the signal itself in 10-bit codes, and srgb is
// sdrOfHlg of it, so i = 128 gives 512 and about 535. Every entry after index 0 is clamped to
// 1..1023, so only index 0 can hold 0.
void gammaTables(int32_t hlg[257], int32_t srgb[257]) {
  for (int i = 0; i < 257; ++i) {
    const float s = static_cast<float>(i) / 256.0f;
    hlg[i] = static_cast<int32_t>(std::lround(s * 1023.0f));
    srgb[i] = static_cast<int32_t>(std::lround(sdrOfHlg(s) * 1023.0f));
    if (i > 0) {
      hlg[i] = std::min(std::max(hlg[i], 1), 1023);
      srgb[i] = std::min(std::max(srgb[i], 1), 1023);
    }
  }
}

// band is height/4, so band 3 also takes the leftover rows. Bands 1 and 2 stay zero in the pixel
// loop and are filled afterwards by the patches.
Scene::Scene(int width, int height)
    : mWidth(width), mHeight(height), mSignal(static_cast<size_t>(width) * height * 3) {
  const int band = height / 4;
  // Band 0: a grey ramp of the HLG signal from 0 to peak white, left to right.
  // Band 1: eight colour and skin patches. Band 2: highlights up to peak white.
  // Band 3: fine detail (one-pixel lines and a zone plate) over mid grey.
  struct Named {
    const char* name;
    double r, g, b;  // scene light
  };
  const Named colours[] = {
      {"black", 0.0, 0.0, 0.0},         {"grey18", 0.05, 0.05, 0.05},
      {"white", 0.265, 0.265, 0.265},  // HLG reference white (75 % signal)
      {"red", 0.2, 0.01, 0.01},         {"green", 0.02, 0.2, 0.02},
      {"blue", 0.01, 0.02, 0.2},        {"skin_light", 0.16, 0.09, 0.06},
      {"skin_dark", 0.06, 0.03, 0.018},
  };
  const Named highlights[] = {
      {"bright", 0.5, 0.5, 0.5},
      {"brighter", 0.75, 0.75, 0.75},
      {"peak", 1.0, 1.0, 1.0},
      {"sun", 1.0, 0.7, 0.3},
  };
  // Splits the width into n columns by integer division, with the last one ending exactly at
  // width. For example width 100 and n = 8 gives boundaries 0, 12, 25, 37, …, 100.
  auto addPatches = [&](const Named* list, int n, int y0, int y1) {
    for (int i = 0; i < n; ++i) {
      Patch p;
      p.name = list[i].name;
      p.x0 = width * i / n;
      p.x1 = width * (i + 1) / n;
      p.y0 = y0;
      p.y1 = y1;
      signalOf(list[i].r, list[i].g, list[i].b, p.signal);
      mPatches.push_back(p);
    }
  };
  addPatches(colours, 8, band, 2 * band);
  addPatches(highlights, 4, 2 * band, 3 * band);

  const double pi = 3.14159265358979;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* s = &mSignal[(static_cast<size_t>(y) * width + x) * 3];
      if (y < band) {
        s[0] = s[1] = s[2] = static_cast<float>(x) / static_cast<float>(width - 1);
      } else if (y >= 3 * band) {
        const int yy = y - 3 * band;
        float v;
        if (x < width / 2) {
          // Alternating one-pixel lines, vertical in the upper half, horizontal below.
          const bool on = yy < (height - 3 * band) / 2 ? (x & 1) != 0 : (yy & 1) != 0;
          v = on ? 0.7f : 0.3f;
        } else {
          // The zone plate is centred at three quarters of the width and the middle of the detail
          // band. Its phase grows with the squared radius over width, so the rings tighten
          // outward, and the value stays within 0.25..0.75.
          const double cx = x - width * 0.75, cy = yy - (height - 3 * band) * 0.5;
          v = static_cast<float>(0.5 + 0.25 * std::cos(pi * (cx * cx + cy * cy) / width));
        }
        s[0] = s[1] = s[2] = v;
      }
    }
  }
  // Runs after the pixel loop so that the patch colours overwrite bands 1 and 2.
  for (const Patch& p : mPatches)
    for (int y = p.y0; y < p.y1; ++y)
      for (int x = p.x0; x < p.x1; ++x)
        std::copy(p.signal, p.signal + 3, &mSignal[(static_cast<size_t>(y) * width + x) * 3]);
}

// Linear search that returns the first patch with the name, or nullptr.
const Patch* Scene::patch(const std::string& name) const {
  for (const Patch& p : mPatches)
    if (p.name == name) return &p;
  return nullptr;
}

// Each pixel gets its own luma. Chroma comes from the mean of the 2x2 block's signal, taken before
// conversion. With an odd width or height, the last column or row adds nothing to chroma.
P010Image Scene::hlgP010(int strideSamples) const {
  P010Image out(mWidth, mHeight, strideSamples);
  for (int y = 0; y < mHeight; ++y) {
    for (int x = 0; x < mWidth; ++x) {
      float yuv[3];
      rgbToYuv(&mSignal[(static_cast<size_t>(y) * mWidth + x) * 3], yuv);
      out.y(x, y) = code10(yuv[0]);
    }
  }
  for (int by = 0; by < mHeight / 2; ++by) {
    for (int bx = 0; bx < mWidth / 2; ++bx) {
      float mean[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const float* c =
            &mSignal[(static_cast<size_t>(2 * by + (k >> 1)) * mWidth + 2 * bx + (k & 1)) * 3];
        for (int i = 0; i < 3; ++i) mean[i] += c[i] / 4;
      }
      float yuv[3];
      rgbToYuv(mean, yuv);
      out.u(bx, by) = chroma10(yuv[1]);
      out.v(bx, by) = chroma10(yuv[2]);
    }
  }
  return out;
}

// Each sample is decoded from its codes, every RGB channel goes through sdrOfHlg, and the result
// is re-encoded. A chroma sample pairs the block's shared chroma with the mean of its four luma
// codes. The size and stride are kept.
P010Image sdrOfHlgP010(const P010Image& hdr) {
  P010Image out(hdr.width, hdr.height, hdr.stride);
  auto sdrOf = [](float y, float u, float v, float yuvOut[3]) {
    const float yuv[3] = {y / 1023.0f, u / 1023.0f, v / 1023.0f};
    float rgb[3];
    yuvToRgb(yuv, rgb);
    for (float& c : rgb) c = sdrOfHlg(c);
    rgbToYuv(rgb, yuvOut);
  };
  for (int y = 0; y < hdr.height; ++y) {
    for (int x = 0; x < hdr.width; ++x) {
      float yuv[3];
      sdrOf(hdr.y(x, y), hdr.u(x / 2, y / 2), hdr.v(x / 2, y / 2), yuv);
      out.y(x, y) = code10(yuv[0]);
    }
  }
  for (int by = 0; by < hdr.height / 2; ++by) {
    for (int bx = 0; bx < hdr.width / 2; ++bx) {
      float mean = 0;
      for (int k = 0; k < 4; ++k) mean += hdr.y(2 * bx + (k & 1), 2 * by + (k >> 1)) / 4.0f;
      float yuv[3];
      sdrOf(mean, hdr.u(bx, by), hdr.v(bx, by), yuv);
      out.u(bx, by) = chroma10(yuv[1]);
      out.v(bx, by) = chroma10(yuv[2]);
    }
  }
  return out;
}

// Packs R in bits 0–9, G in 10–19, B in 20–29 and alpha 3 in the top two bits. Each 2x2 block
// shares the chroma of its block.
std::vector<uint32_t> rgb10a2OfP010(const P010Image& p) {
  std::vector<uint32_t> out(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const float yuv[3] = {p.y(x, y) / 1023.0f, p.u(x / 2, y / 2) / 1023.0f,
                            p.v(x / 2, y / 2) / 1023.0f};
      float c[3];
      yuvToRgb(yuv, c);
      out[static_cast<size_t>(y) * p.width + x] = uint32_t(code10(c[0])) |
                                                  uint32_t(code10(c[1])) << 10 |
                                                  uint32_t(code10(c[2])) << 20 | 3u << 30;
    }
  }
  return out;
}

RgbImage rgbOfP010(const P010Image& p) {
  RgbImage img(p.width, p.height, 16);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const float yuv[3] = {p.y(x, y) / 1023.0f, p.u(x / 2, y / 2) / 1023.0f,
                            p.v(x / 2, y / 2) / 1023.0f};
      yuvToRgb(yuv, img.at(x, y));
    }
  }
  return img;
}

// NV21 is the Y plane followed by half-height rows of interleaved V,U pairs, so c[0] is V.
// Conversion uses full-range coefficients around 128.
RgbImage rgbOfNv21(const uint8_t* data, int width, int height, int stride) {
  RgbImage img(width, height, 8);
  const uint8_t* vu = data + static_cast<size_t>(stride) * height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = vu + static_cast<size_t>(y / 2) * stride + (x / 2) * 2;
      const float l = data[static_cast<size_t>(y) * stride + x];
      const float v = c[0] - 128.0f, u = c[1] - 128.0f;
      float* o = img.at(x, y);
      o[0] = clamp01((l + 1.402f * v) / 255.0f);
      o[1] = clamp01((l - 0.344136f * u - 0.714136f * v) / 255.0f);
      o[2] = clamp01((l + 1.772f * u) / 255.0f);
    }
  }
  return img;
}

// Reads the first three bytes of each pixel, so any fourth channel such as alpha is skipped.
RgbImage rgbOfBytes(const uint8_t* data, int width, int height, int strideBytes, int channels) {
  RgbImage img(width, height, 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int i = 0; i < 3; ++i)
        img.at(x, y)[i] = data[static_cast<size_t>(y) * strideBytes + x * channels + i] / 255.0f;
  return img;
}

namespace {
// Subnormals are man·2^−24 and normals (man|1024)·2^(exp−25). For example 0x3C00 has exp 15 and
// gives 1024·2^−10 = 1.0.
float halfToFloat(uint16_t h) {
  const int sign = h >> 15, exp = (h >> 10) & 31, man = h & 1023;
  float v;
  if (exp == 0)
    v = std::ldexp(static_cast<float>(man), -24);
  else if (exp == 31)
    v = man ? NAN : INFINITY;
  else
    v = std::ldexp(static_cast<float>(man | 1024), exp - 25);
  return sign ? -v : v;
}
}  // namespace

RgbImage rgbOfHalf4(const uint8_t* data, int width, int height, int strideBytes) {
  RgbImage img(width, height, 16);
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const uint16_t*>(data + static_cast<size_t>(y) * strideBytes);
    for (int x = 0; x < width; ++x)
      for (int i = 0; i < 3; ++i) {
        const float v = halfToFloat(row[x * 4 + i]);
        // NaN becomes 0, while infinities and values outside 0..1 are clamped.
        img.at(x, y)[i] = std::isnan(v) ? 0.0f : clamp01(v);
      }
  }
  return img;
}

void patchMean(const RgbImage& img, const Patch& p, int sceneW, int sceneH, int margin,
               float mean[3]) {
  // Scales the patch bounds from scene to image size, then moves each edge inward by margin. For
  // example x 0..40 on a 320-wide scene, a 160-wide image and margin 2 give 2..18. An empty area
  // yields a mean of 0.
  const int x0 = static_cast<int>(int64_t(p.x0) * img.width / sceneW) + margin;
  const int x1 = static_cast<int>(int64_t(p.x1) * img.width / sceneW) - margin;
  const int y0 = static_cast<int>(int64_t(p.y0) * img.height / sceneH) + margin;
  const int y1 = static_cast<int>(int64_t(p.y1) * img.height / sceneH) - margin;
  double sum[3] = {0, 0, 0};
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n)
      for (int i = 0; i < 3; ++i) sum[i] += img.at(x, y)[i];
  for (int i = 0; i < 3; ++i) mean[i] = n ? static_cast<float>(sum[i] / n) : 0.0f;
}

std::string readP010File(const std::string& path, int width, int height, int strideSamples,
                         P010Image* out) {
  // Chroma is one sample per 2x2 block, so both sides must be even.
  if (width < 2 || height < 2 || (width & 1) || (height & 1))
    return "the size must be even and at least 2x2";
  if (strideSamples < width) return "the stride must be at least the width";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "cannot open " + path;
  // The file must hold exactly stride·(h + h/2) 16-bit words. For example 64x48 with stride 64
  // needs 64·72·2 = 9216 bytes; shorter and longer files are both refused.
  const uint64_t want = uint64_t(strideSamples) * (height + height / 2) * 2;
  if (uint64_t(st.st_size) < want)
    return path + " holds " + std::to_string(st.st_size) + " bytes; a P010 picture of " +
           std::to_string(width) + "x" + std::to_string(height) + " with a stride of " +
           std::to_string(strideSamples) + " samples needs " + std::to_string(want);
  if (uint64_t(st.st_size) > want)
    return path + " holds " + std::to_string(st.st_size) + " bytes, more than the " +
           std::to_string(want) + " of a P010 picture of that size and stride";
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "cannot open " + path;
  P010Image p(width, height, strideSamples);
  const size_t got = fread(p.data.data(), 2, p.data.size(), f);
  fclose(f);
  if (got != p.data.size()) return "cannot read " + path;
  // P010 files hold their codes in the high bits; a file whose words all fit in 10 bits
  // already holds them in the low bits, as the engine's OpenCL paths want them.
  bool high = false;
  // Any word above 1023 marks the high-bit layout, and then every word is shifted down by 6. A
  // high-bit file whose codes are all at most 15 has no word above 1023 and stays unshifted.
  for (uint16_t w : p.data) high = high || w > 1023;
  if (high)
    for (uint16_t& w : p.data) w = static_cast<uint16_t>(w >> 6);
  *out = std::move(p);
  return "";
}

}  // namespace qvdemo
