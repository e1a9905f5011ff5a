// Picture invariants over every request kind the sample host sends, end to end through the entry
// table of the camera deliverable, on small synthetic pictures made here:
//  - neutral: flat grey, one-pixel lines and a checkerboard of neutral codes give neutral
//    outputs (chroma at its centre, RGB channels together, gain-mask channels together);
//  - padding: the same picture in tight buffers and in buffers with extra columns and rows (the
//    padding holding a loud value) gives the same output pixels;
//  - edges: on a picture that is flat near its borders, the two outermost columns and rows of
//    every output equal their inner neighbour.
// One table of request kinds; a kind to which an invariant does not apply says why.
#include <GLES3/gl32.h>
#include <sharebuffer/ShareBuffer.h>
#include <system/graphics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineHostSupport.h"
#include "GalleryPathSupport.h"
#include "RequestRecords.h"

using namespace enginetest;

namespace {

constexpr int kExtraRows = 10;  // padded buffers: rows twice the width, 10 rows more
constexpr uint32_t kUsage = 0x33;
constexpr int32_t kP010 = HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B;
constexpr uint32_t kLsbP010 = 9;  // record format of the GL photo path's input

// ---------------------------------------------------------------------------------------------
// Pictures

// A 10-bit YUV 4:2:0 picture: w x h luma codes and (w / 2) x (h / 2) Cb and Cr codes.
struct Picture {
  Picture(int w_, int h_, int luma, int cbCode, int crCode)
      : w(w_),
        h(h_),
        y(static_cast<size_t>(w_) * h_, luma),
        cb(static_cast<size_t>(w_ / 2) * (h_ / 2), cbCode),
        cr(cb.size(), crCode) {}
  int& Y(int x, int yy) { return y[static_cast<size_t>(yy) * w + x]; }
  int Y(int x, int yy) const { return y[static_cast<size_t>(yy) * w + x]; }
  int U(int i, int j) const { return cb[static_cast<size_t>(j) * (w / 2) + i]; }
  int V(int i, int j) const { return cr[static_cast<size_t>(j) * (w / 2) + i]; }
  void setChroma(int i, int j, int u, int v) {
    cb[static_cast<size_t>(j) * (w / 2) + i] = u;
    cr[static_cast<size_t>(j) * (w / 2) + i] = v;
  }
  // The picture as 10-bit RGB (full-range BT.2020, chroma centred on 512, nearest chroma).
  void rgb(int x, int yy, int out[3]) const {
    const double l = Y(x, yy), u = U(x / 2, yy / 2) - 512.0, v = V(x / 2, yy / 2) - 512.0;
    const double c[3] = {l + 1.4746 * v, l - 0.16455 * u - 0.57135 * v, l + 1.8814 * u};
    for (int k = 0; k < 3; ++k)
      out[k] = static_cast<int>(std::lround(std::clamp(c[k], 0.0, 1023.0)));
  }

  int w, h;
  std::vector<int> y, cb, cr;
};

// Neutral pictures: codes well above the darkest HLG codes, chroma 512.
std::vector<std::pair<std::string, Picture>> neutralPictures(int w, int h) {
  Picture flat(w, h, 500, 512, 512), rows(w, h, 400, 512, 512), columns = rows, checker = rows;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (y % 4 == 1) rows.Y(x, y) = 800;
      if (x % 4 == 1) columns.Y(x, y) = 800;
      checker.Y(x, y) = (x + y) % 2 ? 300 : 700;
    }
  }
  return {{"flat grey", flat},
          {"horizontal lines", rows},
          {"vertical lines", columns},
          {"checkerboard", checker}};
}

// Fine colour detail up to the borders: what padding would show in.
Picture detailPicture(int w, int h) {
  Picture p(w, h, 0, 0, 0);
  uint32_t seed = 2024;
  auto next = [&seed](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
  };
  for (int& v : p.y) v = next(80, 940);
  for (int j = 0; j < h / 2; ++j)
    for (int i = 0; i < w / 2; ++i) p.setChroma(i, j, next(400, 624), next(400, 624));
  return p;
}

// A warm flat field with a cool detailed box in the middle, flat for a quarter of the picture
// along every border.
Picture framedPicture(int w, int h) {
  Picture p(w, h, 520, 470, 580);
  for (int y = h / 4; y < 3 * h / 4; ++y)
    for (int x = w / 4; x < 3 * w / 4; ++x) p.Y(x, y) = (x + y) % 3 ? 760 : 380;
  for (int j = h / 8; j < 3 * h / 8; ++j)
    for (int i = w / 8; i < 3 * w / 8; ++i) p.setChroma(i, j, 560, 450);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Host buffers

int bytesPerPixel(int32_t format) {
  switch (format) {
    case HAL_PIXEL_FORMAT_YCRCB_420_SP:
      return 1;
    case HAL_PIXEL_FORMAT_RGB_888:
      return 3;
    case HAL_PIXEL_FORMAT_RGBA_8888:
      return 4;
    case HAL_PIXEL_FORMAT_RGBA_FP16:
      return 8;
    default:
      return 2;  // P010, RAW16
  }
}

// Row pitch (pixels) and rows (luma rows of a YUV buffer, whose chroma plane follows them) of
// one buffer: tight, or padded with as many columns again and ten rows more.
struct Geometry {
  int pitch, rows;
};
Geometry geometry(int w, int h, bool padded, bool extraRows = true) {
  return {padded ? 2 * w : w, padded && extraRows ? h + kExtraRows : h};
}

// A host graphic buffer holding a w x h image in the given geometry: a handle that describes
// the memory with that pitch and those rows, and its image record. Every byte starts as fill.
class Surface {
 public:
  Surface(int32_t format, int w, int h, Geometry g, uint8_t fill, uint32_t recordFormat = 0)
      : mW(w), mH(h), mG(g), mBpp(bytesPerPixel(format)) {
    mMemory = ShareBuffer_Create(g.pitch, g.rows, format, kUsage);
    EXPECT_NE(mMemory, nullptr);
    mView = ShareBuffer_CreateFromNativeHandle(ShareBuffer_GetNativeHandle(mMemory), w, g.rows,
                                               g.pitch, format, kUsage);
    EXPECT_NE(mView, nullptr);
    void* base = nullptr;
    EXPECT_EQ(ShareBuffer_Lock(mView, kUsage, &base), 0);
    memset(base, fill, ShareBuffer_GetSize(mView));
    EXPECT_EQ(ShareBuffer_Unlock(mView), 0);
    mBase = static_cast<uint8_t*>(base);
    record.put<uint32_t>(rec::Image::format,
                         recordFormat != 0 ? recordFormat : static_cast<uint32_t>(format));
    record.put<int32_t>(rec::Image::width, w);
    record.put<int32_t>(rec::Image::height, h);
    record.put<int32_t>(rec::Image::stride, g.pitch * mBpp);
    record.put<int32_t>(rec::Image::scanline, g.rows);
    record.put<void*>(rec::Image::planes, mBase);
    record.put<void*>(rec::Image::hardwareBuffer, mView);
  }
  ~Surface() {
    ShareBuffer_Destroy(mView);
    ShareBuffer_Destroy(mMemory);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  const void* handle() const { return ShareBuffer_GetNativeHandle(mView); }
  int width() const { return mW; }
  int height() const { return mH; }
  // Row r of the memory: luma rows first, then (YUV) the chroma rows from the scanline on.
  uint8_t* row(int r) { return mBase + static_cast<size_t>(r) * mG.pitch * mBpp; }
  uint8_t* chromaRow(int j) { return row(mG.rows + j); }
  // A CPU lock around f, which brings back what a GL pass rendered into the buffer.
  template <typename F>
  void locked(F f) {
    void* base = nullptr;
    ASSERT_EQ(ShareBuffer_Lock(mView, kUsage, &base), 0);
    f();
    ASSERT_EQ(ShareBuffer_Unlock(mView), 0);
  }
  template <typename T>
  T& at(int r, int i) {
    return reinterpret_cast<T*>(row(r))[i];
  }

  Record record{rec::Image::kBytes};

 private:
  int mW, mH;
  Geometry mG;
  int mBpp;
  ShareBuffer* mMemory = nullptr;
  ShareBuffer* mView = nullptr;
  uint8_t* mBase = nullptr;
};

// A P010 buffer holding the picture (codes in the low bits); the padding holds code 1023.
std::unique_ptr<Surface> p010Of(const Picture& p, Geometry g, uint32_t recordFormat = 0) {
  auto s = std::make_unique<Surface>(kP010, p.w, p.h, g, 0, recordFormat);
  s->locked([&] {
    for (int r = 0; r < g.rows + g.rows / 2; ++r)
      for (int x = 0; x < g.pitch; ++x) s->at<uint16_t>(r, x) = 1023;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) s->at<uint16_t>(y, x) = static_cast<uint16_t>(p.Y(x, y));
    for (int j = 0; j < p.h / 2; ++j)
      for (int i = 0; i < p.w / 2; ++i) {
        s->at<uint16_t>(g.rows + j, 2 * i) = static_cast<uint16_t>(p.U(i, j));
        s->at<uint16_t>(g.rows + j, 2 * i + 1) = static_cast<uint16_t>(p.V(i, j));
      }
  });
  return s;
}

// ---------------------------------------------------------------------------------------------
// Outputs as planes of codes

enum class Check {
  None,      // luma: no neutrality condition
  Centre,    // chroma: every sample near the centre code
  Together,  // RGB: the channels of a pixel near each other
};

// One output plane: w x h pixels of ch channels, as codes of the plane's own depth.
struct Plane {
  std::string name;
  int w, h, ch;
  std::vector<double> v;
  Check check;
  double centre;
  double tolerance;  // of the neutrality condition
  double edge = 2;   // largest step from a border pixel to its inner neighbour
  double at(int x, int y, int c) const { return v[(static_cast<size_t>(y) * w + x) * ch + c]; }
};
using Output = std::vector<Plane>;

Plane plane(const std::string& name, int w, int h, int ch, Check check, double centre,
            double tolerance) {
  return {name,  w,      h,        ch, std::vector<double>(static_cast<size_t>(w) * h * ch),
          check, centre, tolerance};
}

// NV21: 8-bit luma and the Cr/Cb pairs; chroma within 3 codes of 128.
void readNv21(Surface& s, Output& out) {
  const int w = s.width(), h = s.height();
  Plane y = plane("NV21 luma", w, h, 1, Check::None, 0, 0);
  Plane c = plane("NV21 chroma", w / 2, h / 2, 2, Check::Centre, 128, 3);
  s.locked([&] {
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) y.v[static_cast<size_t>(r) * w + x] = s.row(r)[x];
    for (int j = 0; j < h / 2; ++j)
      for (int i = 0; i < w; ++i) c.v[static_cast<size_t>(j) * w + i] = s.chromaRow(j)[i];
  });
  out.push_back(y);
  out.push_back(c);
}

// P010: 10-bit luma and the Cb/Cr pairs; chroma within 12 codes (3 8-bit codes) of 512.
void readP010(Surface& s, Output& out) {
  const int w = s.width(), h = s.height();
  Plane y = plane("P010 luma", w, h, 1, Check::None, 0, 0);
  Plane c = plane("P010 chroma", w / 2, h / 2, 2, Check::Centre, 512, 12);
  s.locked([&] {
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) y.v[static_cast<size_t>(r) * w + x] = s.at<uint16_t>(r, x) & 1023;
    for (int j = 0; j < h / 2; ++j)
      for (int i = 0; i < w; ++i)
        c.v[static_cast<size_t>(j) * w + i] = reinterpret_cast<uint16_t*>(s.chromaRow(j))[i] & 1023;
  });
  out.push_back(y);
  out.push_back(c);
}

// Three 8-bit channels of pixels of n bytes from rows of memory: an SDR picture, whose channels
// stay within 3 codes of each other, or a gain mask, within 8. A gain mask is the log of the
// HDR-to-SDR ratio: one code of a mid-grey SDR value moves it by about 3 codes, so its border
// steps are held to the same proportion of the picture's 2 codes, 5.
Plane rgbPlane(const std::string& name, int w, int h, bool gainMask,
               const std::function<const uint8_t*(int)>& row, int n) {
  Plane p = plane(name, w, h, 3, Check::Together, 0, gainMask ? 8 : 3);
  p.edge = gainMask ? 5 : 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) p.v[(static_cast<size_t>(y) * w + x) * 3 + c] = row(y)[x * n + c];
  return p;
}

// An RGB 888 or RGBA 8888 gain mask: channels within 8 codes of each other.
void readMask(Surface& s, int n, Output& out) {
  s.locked([&] {
    out.push_back(rgbPlane(
        "gain mask", s.width(), s.height(), true, [&](int y) { return s.row(y); }, n));
  });
}

// RGBA half floats as 10-bit codes; channels within 12 codes (3 8-bit codes) of each other.
void readRgbaF16(Surface& s, Output& out) {
  const int w = s.width(), h = s.height();
  Plane p = plane("RGBA half", w, h, 3, Check::Together, 0, 12);
  s.locked([&] {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          _Float16 v;
          memcpy(&v, s.row(y) + 8 * x + 2 * c, 2);
          p.v[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<double>(v) * 1023;
        }
  });
  out.push_back(p);
}

// ---------------------------------------------------------------------------------------------
// Host bitmaps and textures

// The picture as packed RGB10_A2 pixels in a bitmap of the given row pitch (pixels), whose
// padding holds the bitmap's fill.
std::unique_ptr<gallerytest::Bitmap> rgb10a2Of(const Picture& p, int pitch) {
  auto b = std::make_unique<gallerytest::Bitmap>(p.w, p.h, pitch * 4);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      int c[3];
      p.rgb(x, y, c);
      const uint32_t px = gallerytest::packRgb10a2(c[0], c[1], c[2]);
      memcpy(b->row(y) + 4 * x, &px, 4);
    }
  return b;
}

// The host's RGB10_A2 source texture of the picture.
GLuint sourceTexture(const Picture& p) {
  const std::unique_ptr<gallerytest::Bitmap> pixels = rgb10a2Of(p, p.w);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB10_A2, p.w, p.h, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV,
               pixels->pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// ---------------------------------------------------------------------------------------------
// Request kinds and their engines

enum class Kind {
  PhotoCvtm,
  PhotoAitm,
  PhotoRefined,
  PhotoLightUp,
  PhotoSourceFinal,
  PhotoUpTransform,
  GalleryBitmap,
  GalleryTexture,
  GalleryAitm,
  Preview,
  AlgoCvtmHdr2Sdr,
  AlgoCvtmSdr2Hdr,
  AlgoAitmHdr2Sdr,
  AlgoAitmSdr2Hdr,
  Yuv2Rgb,
  Rgb2Yuv,
  GlPhoto,
  GlPhotoLook,
};

enum EngineKind { kPhoto, kMaster, kAlgo, kConvert, kGalleryOwn, kGalleryHost, kPreview, kEngines };

EngineKind engineOf(Kind k) {
  switch (k) {
    case Kind::GalleryBitmap:
    case Kind::GalleryAitm:
      return kGalleryOwn;
    case Kind::GalleryTexture:
      return kGalleryHost;
    case Kind::Preview:
      return kPreview;
    case Kind::AlgoCvtmHdr2Sdr:
    case Kind::AlgoCvtmSdr2Hdr:
    case Kind::AlgoAitmHdr2Sdr:
    case Kind::AlgoAitmSdr2Hdr:
      return kAlgo;
    case Kind::Yuv2Rgb:
    case Kind::Rgb2Yuv:
      return kConvert;
    case Kind::GlPhoto:
    case Kind::GlPhotoLook:
      return kMaster;
    default:
      return kPhoto;
  }
}

// The look of the GL photo path's 3D LUT: one curve on each channel, so neutral stays neutral.
constexpr int kLutSize = 9;
double lookCurve(double v) { return 0.04 + 0.9 * std::pow(v, 0.8); }

void writeFile(const std::string& path, const void* data, size_t bytes) {
  ASSERT_EQ(std::system(("mkdir -p " + path.substr(0, path.rfind('/'))).c_str()), 0);
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

// The device files the engines read: the 3D LUT tuning of the GL photo path (an ODT cube only)
// and the two AITM curves of the algo paths.
void writeDeviceFiles(const std::string& root) {
  const std::string base = root + "/odm/etc/camera/basictone";
  const std::string ini = "[ODTLut]\nlut_size=" + std::to_string(kLutSize) + "\nODTLutNum=1\n";
  writeFile(base + "/setting/VedArir_Master.ini", ini.data(), ini.size());
  const size_t nodes = static_cast<size_t>(kLutSize) * kLutSize * kLutSize;
  std::vector<float> cube(3 * nodes);
  for (int b = 0; b < kLutSize; ++b)
    for (int g = 0; g < kLutSize; ++g)
      for (int r = 0; r < kLutSize; ++r) {
        const size_t i =
            r + static_cast<size_t>(kLutSize) * (g + static_cast<size_t>(kLutSize) * b);
        const int node[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
          cube[c * nodes + i] = static_cast<float>(lookCurve(node[c] / (kLutSize - 1.0)));
      }
  writeFile(base + "/odt/ODT_Photo", cube.data(), cube.size() * sizeof(float));
  const std::vector<float> baseLut(3u * 64 * 64 * 64, 0.0f);
  writeFile(base + "/lmt/BaseLut", baseLut.data(), baseLut.size() * sizeof(float));

  std::vector<float> down(65536), up(65536);
  for (int i = 0; i < 65536; ++i) {
    down[i] = static_cast<float>(std::pow(i / 65535.0, 0.8));
    up[i] = static_cast<float>(std::pow(i / 65535.0, 1.25));
  }
  const std::string curves = root + "/odm/etc/camera/fb_model";
  writeFile(curves + "/AITM_hdr2sdr_65536_fp32.bin", down.data(), down.size() * sizeof(float));
  writeFile(curves + "/AITM_sdr2hdr_65536_fp32.bin", up.data(), up.size() * sizeof(float));
}

// The records of one request: a bent curve (sRGB codes a 1.2 power of the HLG codes: darker, so
// that the gain masks hold mid-range values rather than zeros), the light coefficients of an
// ordinary capture at 400 lux, and the request kind's fields.
struct Records : Request {
  Records(uint32_t apiType, uint32_t transType, uint32_t tmcMode) {
    bendCurve(1023);
    const float c[5] = {0.5f, 0.5f, 0.0f, 1.0f, 0.2f};
    memcpy(coeff, c, sizeof(c));
    capture.put<int32_t>(rec::CaptureInfo::lux, 400);
    params.put<uint32_t>(rec::InputParams::APIType, apiType);
    params.put<uint32_t>(rec::InputParams::transTypeFlag, transType);
    params.put<uint32_t>(rec::InputParams::tmcModeFlag, tmcMode);
    params.put<int32_t>(rec::InputParams::scale, 1);
    oParams.put<void*>(rec::OutputParams::gainMask, nullptr);
  }
  // The records point into themselves: never copied.
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  // HLG codes up to top, sRGB codes a 1.2 power of them.
  void bendCurve(int top) {
    for (int i = 0; i < kGammaLen; ++i) {
      hlg[i] = i * top / (kGammaLen - 1);
      srgb[i] = static_cast<int32_t>(std::lround(1023.0 * std::pow(hlg[i] / 1023.0, 1.2)));
    }
  }
  void setInput(Surface& s) {
    input.put<void*>(rec::InputImage::image, s.record.data());
    params.put<const void*>(rec::InputParams::inputNativeHandle, s.handle());
  }
  void setMask(Surface& s) {
    oParams.put<void*>(rec::OutputParams::gainMask, s.record.data());
    oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, s.handle());
  }
  int run(Engine& e, Record& out) {
    return e.process(input.data(), out.data(), params.data(), oParams.data());
  }
};

// Runs one request of kind k (the AITM kinds in the given mode) on the picture, its buffers tight
// or padded; appends its output planes. A refusal is a test failure.
class Runner {
 public:
  explicit Runner(Engine* const* engines) : mEngines(engines) {}

  void run(Kind k, uint32_t aitmMode, const Picture& p, bool padded, Output& out) {
    Engine& e = *mEngines[engineOf(k)];
    switch (k) {
      case Kind::PhotoCvtm:
        return toNv21(e, p, padded, Records(0, 0, 0), out);
      case Kind::PhotoAitm:
        return toNv21(e, p, padded, Records(0, 0, aitmMode), out);
      case Kind::PhotoRefined: {
        Records r(0, 0, 0);
        r.params.put<uint8_t>(rec::InputParams::lightUpEn,
                              1);  // light-up without a linear image: the AI refinement
        return toNv21(e, p, padded, std::move(r), out);
      }
      case Kind::PhotoSourceFinal:
        return toNv21(e, p, padded, Records(0, 4, 0), out);
      case Kind::PhotoLightUp:
        return lightUp(e, p, padded, out);
      case Kind::PhotoUpTransform:
        return toP010(e, p, padded, Records(0, 1, 0), out);
      case Kind::AlgoCvtmHdr2Sdr:
        return toP010(e, p, padded, Records(3, 0, 0), out);
      case Kind::AlgoCvtmSdr2Hdr:
        return toP010(e, p, padded, Records(3, 1, 0), out);
      case Kind::AlgoAitmHdr2Sdr:
        return toP010(e, p, padded, Records(3, 0, 1), out);
      case Kind::AlgoAitmSdr2Hdr:
        return toP010(e, p, padded, Records(3, 1, 1), out);
      case Kind::Yuv2Rgb:
      case Kind::Rgb2Yuv:
        return convert(e, p, padded, k == Kind::Rgb2Yuv, out);
      case Kind::GalleryBitmap:
        return galleryBitmap(e, p, padded, 0, out);
      case Kind::GalleryAitm:
        return galleryBitmap(e, p, padded, aitmMode, out);
      case Kind::GalleryTexture:
        return onTextures(e, p, 2, 2, out);
      case Kind::Preview:
        return onTextures(e, p, 1, 1, out);
      case Kind::GlPhoto:
      case Kind::GlPhotoLook:
        return glPhoto(e, p, padded, k == Kind::GlPhotoLook, out);
    }
  }

 private:
  // P010 in; NV21 and an RGB 888 gain mask of half size out.
  static void toNv21(Engine& e, const Picture& p, bool padded, Records&& r, Output& out) {
    auto in = p010Of(p, geometry(p.w, p.h, padded));
    Surface nv21(HAL_PIXEL_FORMAT_YCRCB_420_SP, p.w, p.h, geometry(p.w, p.h, padded), 0xC7);
    Surface mask(HAL_PIXEL_FORMAT_RGB_888, p.w / 2, p.h / 2, geometry(p.w / 2, p.h / 2, padded),
                 0xC7);
    r.setInput(*in);
    r.oParams.put<const void*>(rec::OutputParams::outputNativeHandle, nv21.handle());
    r.setMask(mask);
    ASSERT_EQ(r.run(e, nv21.record), 0);
    readNv21(nv21, out);
    readMask(mask, 3, out);
  }

  // P010 in, P010 out.
  static void toP010(Engine& e, const Picture& p, bool padded, Records&& r, Output& out) {
    auto in = p010Of(p, geometry(p.w, p.h, padded));
    Surface dst(kP010, p.w, p.h, geometry(p.w, p.h, padded), 0xC7);
    r.setInput(*in);
    r.oParams.put<const void*>(rec::OutputParams::outputNativeHandle, dst.handle());
    ASSERT_EQ(r.run(e, dst.record), 0);
    readP010(dst, out);
  }

  // The light-up path: the scene's linear light as 16-bit samples beside the P010 picture, at
  // half its size (as a binned sensor frame gives it), so that the path enlarges it.
  static void lightUp(Engine& e, const Picture& p, bool padded, Output& out) {
    const int lw = p.w / 2, lh = p.h / 2;
    Surface linear(HAL_PIXEL_FORMAT_RAW16, lw, lh, geometry(lw, lh, padded), 0xFF);
    linear.locked([&] {
      for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) {
          const double s = p.Y(2 * x, 2 * y) / 1023.0;
          const double l =
              s <= 0.5 ? s * s / 3 : (std::exp((s - 0.55991073) / 0.17883277) + 0.28466892) / 12;
          linear.at<uint16_t>(y, x) = static_cast<uint16_t>(std::min(65535.0, l * 65535.0));
        }
    });
    Records r(0, 0, 0);
    r.bendCurve(900);  // HLG codes up to 900: the path may brighten by up to 1023 / 900
    r.params.put<uint8_t>(rec::InputParams::lightUpEn, 1);
    r.params.put<void*>(rec::InputParams::linearImage, linear.record.data());
    r.params.put<const void*>(rec::InputParams::linearNativeHandle, linear.handle());
    toP010(e, p, padded, std::move(r), out);
  }

  // P010 to RGBA half floats, and (back) the RGBA picture on to P010 on the same engine.
  static void convert(Engine& e, const Picture& p, bool padded, bool back, Output& out) {
    auto in = p010Of(p, geometry(p.w, p.h, padded));
    Surface rgba(HAL_PIXEL_FORMAT_RGBA_FP16, p.w, p.h, geometry(p.w, p.h, padded), 0xC7);
    Records toRgb(4, 2, 0);
    toRgb.setInput(*in);
    toRgb.params.put<const void*>(rec::InputParams::rgbaF16NativeHandle, rgba.handle());
    ASSERT_EQ(toRgb.run(e, rgba.record), 0);
    if (!back) return readRgbaF16(rgba, out);
    Surface dst(kP010, p.w, p.h, geometry(p.w, p.h, padded), 0xC7);
    Records toYuv(4, 3, 0);
    toYuv.input.put<void*>(rec::InputImage::image, rgba.record.data());
    toYuv.params.put<const void*>(rec::InputParams::rgbaF16NativeHandle, rgba.handle());
    toYuv.oParams.put<const void*>(rec::OutputParams::outputNativeHandle, dst.handle());
    ASSERT_EQ(toYuv.run(e, dst.record), 0);
    readP010(dst, out);
  }

  // Gallery bitmap mode (CVTM, or AITM in the given mode): host memory in and out at the
  // images' strides, the gain mask at half size.
  static void galleryBitmap(Engine& e, const Picture& p, bool padded, uint32_t tmcMode,
                            Output& out) {
    const int gw = p.w / 2, gh = p.h / 2;
    const Geometry g = geometry(p.w, p.h, padded), gm = geometry(gw, gh, padded);
    std::unique_ptr<gallerytest::Bitmap> src = rgb10a2Of(p, g.pitch);
    gallerytest::Bitmap sdr(p.w, p.h, g.pitch * 4), gain(gw, gh, gm.pitch * 4);
    Records r(2, 0, tmcMode);
    r.input.put<void*>(rec::InputImage::image, src->record.data());
    r.oParams.put<void*>(rec::OutputParams::gainMask, gain.record.data());
    ASSERT_EQ(r.run(e, sdr.record), 0);
    out.push_back(rgbPlane(
        "SDR RGBA", p.w, p.h, false, [&](int y) { return sdr.row(y); }, 4));
    out.push_back(rgbPlane(
        "gain mask", gw, gh, true, [&](int y) { return gain.row(y); }, 4));
  }

  // Preview, or gallery in texture mode: the host's textures in the host's context; the gain
  // mask reduced by scale.
  static void onTextures(Engine& e, const Picture& p, uint32_t apiType, int scale, Output& out) {
    const int gw = p.w / scale, gh = p.h / scale;
    const GLuint source = sourceTexture(p);
    gallerytest::Rgba8Texture sdr(p.w, p.h), gain(gw, gh);
    Records r(apiType, 0, 0);
    r.params.put<uint32_t>(rec::InputParams::renderMode, 1);
    r.params.put<uint32_t>(rec::InputParams::srcTextureId, source);
    r.params.put<uint32_t>(rec::InputParams::dstTextureId, sdr.id());
    r.params.put<int32_t>(rec::InputParams::width, p.w);
    r.params.put<int32_t>(rec::InputParams::height, p.h);
    r.params.put<int32_t>(rec::InputParams::scale, scale);
    r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, gain.id());
    const int status = e.process(nullptr, nullptr, r.params.data(), r.oParams.data());
    glFinish();
    glDeleteTextures(1, &source);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> sdrTexels = gallerytest::readRgba8(sdr.id(), p.w, p.h);
    const std::vector<uint8_t> gainTexels = gallerytest::readRgba8(gain.id(), gw, gh);
    out.push_back(rgbPlane(
        "SDR texture", p.w, p.h, false,
        [&](int y) { return sdrTexels.data() + static_cast<size_t>(y) * p.w * 4; }, 4));
    out.push_back(rgbPlane(
        "gain mask texture", gw, gh, true,
        [&](int y) { return gainTexels.data() + static_cast<size_t>(y) * gw * 4; }, 4));
  }

  // The GL photo path of a master engine: hardware buffers sampled and rendered through EGL
  // images, the input marked as format 9, the RGBA gain mask at half size; with the look, the
  // 3D LUT and sharpening too. A hardware buffer describes its own rows, so the padded buffers
  // have extra columns only.
  static void glPhoto(Engine& e, const Picture& p, bool padded, bool look, Output& out) {
    const int gw = p.w / 2, gh = p.h / 2;
    auto in = p010Of(p, geometry(p.w, p.h, padded, false), kLsbP010);
    Surface nv21(HAL_PIXEL_FORMAT_YCRCB_420_SP, p.w, p.h, geometry(p.w, p.h, padded, false), 0xC7);
    Surface mask(HAL_PIXEL_FORMAT_RGBA_8888, gw, gh, geometry(gw, gh, padded, false), 0xC7);
    Records r(0, 0, 0);
    r.input.put<void*>(rec::InputImage::image, in->record.data());
    r.params.put<int32_t>(rec::InputParams::width, p.w);
    r.params.put<int32_t>(rec::InputParams::height, p.h);
    r.params.put<int32_t>(rec::InputParams::scale, 2);
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    if (look) {
      r.params.put<uint8_t>(rec::InputParams::lutEnable, 1);
      r.params.put<uint8_t>(rec::InputParams::sharpenOn, 1);
      r.params.put<int32_t>(rec::InputParams::sharpenKernelSize, 5);
      r.params.put<float>(rec::InputParams::sharpenSigma, 1.0f);
    }
    ASSERT_EQ(r.run(e, nv21.record), 0);
    readNv21(nv21, out);
    readMask(mask, 4, out);
  }

  Engine* const* mEngines;
};

// ---------------------------------------------------------------------------------------------
// The table

struct Row {
  const char* name;
  Kind kind;
  uint32_t aitmMode;
  const char* noPadding;  // why padding independence does not apply; null where it must hold
};

const char kTextures[] = "the images are GL textures, which carry no row padding";

// The request kinds the sample host sends, and beside them three a host may send as well: the AI
// refinement (a CVTM photo request with light-up on and no linear image), gallery AITM and the
// GL photo path with its look and sharpening; the AITM kinds in each of their modes. The GL rows'
// padded buffers have extra columns only: a hardware buffer describes its own rows.
const Row kRows[] = {
    {"PhotoCvtm", Kind::PhotoCvtm, 0, nullptr},
    {"PhotoAitm", Kind::PhotoAitm, 1, nullptr},
    {"PhotoAitmMode2", Kind::PhotoAitm, 2, nullptr},
    {"PhotoAitmMode3", Kind::PhotoAitm, 3, nullptr},
    {"PhotoRefined", Kind::PhotoRefined, 0, nullptr},
    {"PhotoLightUp", Kind::PhotoLightUp, 0, nullptr},
    {"PhotoSourceFinal", Kind::PhotoSourceFinal, 0, nullptr},
    {"PhotoUpTransform", Kind::PhotoUpTransform, 0, nullptr},
    {"GalleryBitmap", Kind::GalleryBitmap, 0, nullptr},
    {"GalleryTexture", Kind::GalleryTexture, 0, kTextures},
    {"GalleryAitm", Kind::GalleryAitm, 1, nullptr},
    {"GalleryAitmMode2", Kind::GalleryAitm, 2, nullptr},
    {"GalleryAitmMode3", Kind::GalleryAitm, 3, nullptr},
    {"Preview", Kind::Preview, 0, kTextures},
    {"AlgoCvtmHdr2Sdr", Kind::AlgoCvtmHdr2Sdr, 0, nullptr},
    {"AlgoCvtmSdr2Hdr", Kind::AlgoCvtmSdr2Hdr, 0, nullptr},
    {"AlgoAitmHdr2Sdr", Kind::AlgoAitmHdr2Sdr, 1, nullptr},
    {"AlgoAitmSdr2Hdr", Kind::AlgoAitmSdr2Hdr, 1, nullptr},
    {"Yuv2Rgb", Kind::Yuv2Rgb, 0, nullptr},
    {"Rgb2Yuv", Kind::Rgb2Yuv, 0, nullptr},
    {"GlPhoto", Kind::GlPhoto, 0, nullptr},
    {"GlPhotoLook", Kind::GlPhotoLook, 0, nullptr},
};

enum Invariant { kNeutral, kPadding, kEdges };

// The place where a measure most exceeds its tolerance, for the failure message.
struct Worst {
  double excess = -1e9;
  std::string where;
  void note(double value, double tolerance, const Plane& p, int x, int y, int c,
            const std::string& picture) {
    if (value - tolerance <= excess) return;
    excess = value - tolerance;
    std::ostringstream s;
    s << value << " (tolerance " << tolerance << ") in " << picture << ", " << p.name << " at ("
      << x << ", " << y << ")";
    if (c >= 0) s << " channel " << c;
    where = s.str();
  }
  bool holds() const { return excess <= 0; }
};

// Departures from neutral over a plane: chroma from its centre, RGB channels from each other.
void neutrality(const Plane& p, const std::string& picture, Worst& worst) {
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      if (p.check == Check::Centre) {
        for (int c = 0; c < p.ch; ++c)
          worst.note(std::abs(p.at(x, y, c) - p.centre), p.tolerance, p, x, y, c, picture);
      } else if (p.check == Check::Together) {
        const double lo = std::min({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
        const double hi = std::max({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
        worst.note(hi - lo, p.tolerance, p, x, y, -1, picture);
      }
    }
}

// Picture sizes: one of multiples of 16, one of no multiple of 4.
struct Size {
  int w, h;
};
const Size kSizes[] = {{64, 48}, {94, 66}};
void PrintTo(const Size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

using Param = std::tuple<size_t, Invariant, Size>;

class PictureInvariants : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded());
    Deliverable::get().lib().setLogLevel(0);
    writeDeviceFiles(Deliverable::get().root());
    // The host's context is current from the first init on: the preview and gallery texture
    // engines work in it; the others make their own current around their requests.
    sHost = new HostContext();
    sEngines[kPhoto] = new Engine(initRecord(0));
    sEngines[kMaster] = new Engine(initRecord(0, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1,
                                              /*sharpenEnable=*/1));
    sEngines[kAlgo] = new Engine(initRecord(3));
    sEngines[kConvert] = new Engine(initRecord(4));
    sEngines[kGalleryOwn] = new Engine(initRecord(2, 0));
    sEngines[kGalleryHost] = new Engine(initRecord(2, 2));
    sEngines[kPreview] = new Engine(initRecord(1, 1));
  }
  static void TearDownTestSuite() {
    for (Engine*& e : sEngines) {
      delete e;
      e = nullptr;
    }
    delete sHost;
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr);
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }

  static HostContext* sHost;
  static Engine* sEngines[kEngines];
};

HostContext* PictureInvariants::sHost = nullptr;
Engine* PictureInvariants::sEngines[kEngines] = {};

TEST_P(PictureInvariants, Hold) {
  const Row& row = kRows[std::get<0>(GetParam())];
  const Size size = std::get<2>(GetParam());
  Runner runner(sEngines);
  Worst worst;
  switch (std::get<1>(GetParam())) {
    case kNeutral: {
      for (const auto& [name, picture] : neutralPictures(size.w, size.h)) {
        Output out;
        runner.run(row.kind, row.aitmMode, picture, false, out);
        ASSERT_FALSE(HasFatalFailure()) << name;
        for (const Plane& p : out) neutrality(p, name, worst);
      }
      EXPECT_TRUE(worst.holds()) << "departure from neutral " << worst.where;
      break;
    }
    case kPadding: {
      if (row.noPadding) GTEST_SKIP() << row.noPadding;
      const Picture picture = detailPicture(size.w, size.h);
      Output tight, padded;
      runner.run(row.kind, row.aitmMode, picture, false, tight);
      ASSERT_FALSE(HasFatalFailure());
      runner.run(row.kind, row.aitmMode, picture, true, padded);
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_EQ(tight.size(), padded.size());
      for (size_t i = 0; i < tight.size(); ++i)
        for (int y = 0; y < tight[i].h; ++y)
          for (int x = 0; x < tight[i].w; ++x)
            for (int c = 0; c < tight[i].ch; ++c)
              worst.note(std::abs(padded[i].at(x, y, c) - tight[i].at(x, y, c)), 1, tight[i], x, y,
                         c, "padded against tight");
      EXPECT_TRUE(worst.holds()) << "difference " << worst.where;
      break;
    }
    case kEdges: {
      Output out;
      runner.run(row.kind, row.aitmMode, framedPicture(size.w, size.h), false, out);
      ASSERT_FALSE(HasFatalFailure());
      for (const Plane& p : out)
        for (int c = 0; c < p.ch; ++c) {
          for (int y = 0; y < p.h; ++y)
            for (int x : {0, 1, p.w - 2, p.w - 1}) {
              const int inner = x < 2 ? 2 : p.w - 3;
              worst.note(std::abs(p.at(x, y, c) - p.at(inner, y, c)), p.edge, p, x, y, c,
                         "column border");
            }
          for (int x = 0; x < p.w; ++x)
            for (int y : {0, 1, p.h - 2, p.h - 1}) {
              const int inner = y < 2 ? 2 : p.h - 3;
              worst.note(std::abs(p.at(x, y, c) - p.at(x, inner, c)), p.edge, p, x, y, c,
                         "row border");
            }
        }
      EXPECT_TRUE(worst.holds()) << "border step " << worst.where;
      break;
    }
  }
}

std::string nameOf(const ::testing::TestParamInfo<Param>& info) {
  static const char* const kInvariants[] = {"Neutral", "Padding", "Edges"};
  const Size size = std::get<2>(info.param);
  return std::string(kRows[std::get<0>(info.param)].name) + "_" +
         kInvariants[std::get<1>(info.param)] + "_" + std::to_string(size.w) + "x" +
         std::to_string(size.h);
}

INSTANTIATE_TEST_SUITE_P(EveryRequestKind, PictureInvariants,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kRows)),
                                            ::testing::Values(kNeutral, kPadding, kEdges),
                                            ::testing::ValuesIn(kSizes)),
                         nameOf);

}  // namespace
