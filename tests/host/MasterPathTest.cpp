// The GL photo path of master engines end to end through processImage: HLG P010 graphic buffers
// in, NV21 or P010 out through the EGL stand-in's native images, each output against a CPU
// pipeline of the stage formulas (YUV to RGB, the 3D LUT, sharpening, RGB to YUV, and the gain
// map of bilinear reductions), with the host's input given back as it came after every request.
#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <dlfcn.h>
#include <sharebuffer/ShareBuffer.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../3dlut/ToneFixture.h"
#include "../gl/YuvBufferSupport.h"
#include "../odt_gpu_transfer/GainMapReference.h"
#include "../odt_gpu_transfer/PhotoConversionReference.h"
#include "../stage2_postproc/ResizeReference.h"
#include "../stage2_postproc/SharpenReference.h"
#include "EngineHostSupport.h"
#include "RequestRecords.h"
#include "platform/egl_stand_in.h"

using namespace enginetest;

namespace {

// The contexts made current while recording is on, with their display and surfaces.
struct Current {
  EGLDisplay display;
  EGLSurface draw;
  EGLSurface read;
  EGLContext context;
};
bool gRecordCurrent = false;
std::vector<Current> gCurrent;

}  // namespace

// The library's eglMakeCurrent calls reach the platform's EGL additions through this definition,
// which the executable exports ahead of the platform's: it notes the engine's own context, so
// that the test can look into it with glIs*.
extern "C" EGLBoolean __wrap_eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                            EGLContext context) {
  using Fn = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
  static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "__wrap_eglMakeCurrent"));
  if (gRecordCurrent && context != EGL_NO_CONTEXT) {
    gCurrent.push_back({display, draw, read, context});
  }
  return next(display, draw, read, context);
}

namespace {

using yuvtest::Codes;
using Rgb = std::array<double, 3>;

// Image formats of the host's records: P010 with its samples in the low bits, one whose samples
// already sit in the high bits (as the graphic buffer holds them), and NV21.
constexpr uint32_t kLsbP010 = 9;
constexpr uint32_t kMsbP010 = HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B;
constexpr uint32_t kNv21 = HAL_PIXEL_FORMAT_YCRCB_420_SP;
constexpr int32_t kRgb888 = 3;

constexpr int kLutSize = 3;
constexpr const char* kDumpDir = "/sdcard/Android/data/com.tavon.camera/files/spdebug/odtdump";

// The look of the ODT cube the tests install: a cross term, so that misplaced nodes show.
Rgb look(const Rgb& u) {
  return {0.05 + 0.6 * u[0] + 0.2 * u[1] * u[2], 0.1 + 0.3 * u[0] * u[0] + 0.5 * u[1],
          0.9 - 0.2 * u[0] - 0.6 * u[2]};
}

// A value as an RGB10_A2 texture stores it.
double q10(double v) { return std::round(std::clamp(v, 0.0, 1.0) * 1023) / 1023; }

// The ODT-only tuning set of the engine's 3D LUT stage under the device root. Its saturation
// levels are a list of five, longer than the loader's arrays: that list alone is refused and
// the look still loads.
void writeTuningFiles(const std::string& root) {
  const std::string base = root + "/odm/etc/camera/basictone";
  for (const char* f : {"lmt", "odt", "vig", "setting"}) {
    ASSERT_EQ(std::system(("mkdir -p " + base + "/" + f).c_str()), 0);
  }
  std::ofstream(base + "/setting/VedArir_Master.ini")
      << "[SCLut]\nSat=-100/-50/0/50/100/\n[ODTLut]\nlut_size=" << kLutSize << "\nODTLutNum=1\n";
  const std::vector<float> cube = tonetest::cubePlanes(kLutSize, look);
  std::ofstream(base + "/odt/ODT_Photo", std::ios::binary)
      .write(reinterpret_cast<const char*>(cube.data()),
             static_cast<std::streamsize>(cube.size() * sizeof(float)));
  const std::vector<float> baseLut(3u * 64 * 64 * 64, 0.0f);
  std::ofstream(base + "/lmt/BaseLut", std::ios::binary)
      .write(reinterpret_cast<const char*>(baseLut.data()),
             static_cast<std::streamsize>(baseLut.size() * sizeof(float)));
}

// A host image record over a graphic buffer of its own: the first plane's memory, the row stride
// in bytes and the luma rows as scanline.
struct HostImage {
  HostImage(int w, int h, int32_t bufferFormat, uint32_t recordFormat) {
    buffer = ShareBuffer_Create(w, h, bufferFormat, 0x33);
    EXPECT_NE(buffer, nullptr);
    void* base = nullptr;
    EXPECT_EQ(ShareBuffer_Lock(buffer, 0x33, &base), 0);
    EXPECT_EQ(ShareBuffer_Unlock(buffer), 0);
    data = base;
    bytes = ShareBuffer_GetSize(buffer);
    const int sample = bufferFormat == kRgb888 ? 3 : (yuvtest::isTenBit(bufferFormat) ? 2 : 1);
    record.put<uint32_t>(rec::Image::format, recordFormat);
    record.put<int32_t>(rec::Image::width, w);
    record.put<int32_t>(rec::Image::height, h);
    record.put<int32_t>(rec::Image::stride,
                        static_cast<int32_t>(ShareBuffer_GetStride(buffer)) * sample);
    record.put<int32_t>(rec::Image::scanline, h);
    record.put<void*>(rec::Image::planes, data);
    record.put<void*>(rec::Image::hardwareBuffer, buffer);
  }
  ~HostImage() { ShareBuffer_Destroy(buffer); }
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  std::vector<uint8_t> contents() const { return bytesOf(data, bytes); }
  int stride() { return record.get<int32_t>(rec::Image::stride); }

  ShareBuffer* buffer = nullptr;
  void* data = nullptr;
  size_t bytes = 0;
  Record record{rec::Image::kBytes};
};

// Writes 10-bit codes into the low bits of the P010 words (lsb) or the high bits.
void writeP010(HostImage& image, Codes codes, bool lsb) {
  if (!lsb) {
    yuvtest::writeCodes(image.buffer, codes);
    return;
  }
  const android_ycbcr planes = yuvtest::planesOf(image.buffer);
  yuvtest::forEachSample(planes, true, codes, [](uint8_t* p, unsigned& code) {
    const uint16_t word = static_cast<uint16_t>(code);
    std::memcpy(p, &word, 2);
  });
}

// The codes of a P010 image whose samples sit in the low bits; highBits gets the OR of the bits
// above the 10-bit code.
Codes readLsbP010(const HostImage& image, int w, int h, unsigned* highBits) {
  Codes c(w, h);
  *highBits = 0;
  const android_ycbcr planes = yuvtest::planesOf(image.buffer);
  yuvtest::forEachSample(planes, true, c, [&](uint8_t* p, unsigned& code) {
    uint16_t word = 0;
    std::memcpy(&word, p, 2);
    code = word & 1023u;
    *highBits |= word & ~1023u;
  });
  return c;
}

// An HLG frame of smooth content over most of the 10-bit range, with chroma around the centre.
// Neighbours differ by a few codes, as in a photo: the GPU's texture filtering, whose weights
// are fixed point, then stays within a fraction of a code of the formulas.
Codes inputCodes(int w, int h) {
  Codes c(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      c.Y(x, y) = static_cast<unsigned>(80 + 11 * x + 4 * y + 40 * std::sin(0.3 * x + 0.2 * y));
    }
  }
  for (int by = 0; by < c.blocksY(); ++by) {
    for (int bx = 0; bx < c.blocksX(); ++bx) {
      c.Cb(bx, by) = static_cast<unsigned>(512 + 90 * std::sin(0.21 * bx + 0.1 * by));
      c.Cr(bx, by) = static_cast<unsigned>(512 + 80 * std::cos(0.17 * bx - 0.23 * by));
    }
  }
  return c;
}

// What the path should give: the output codes at the output's bit depth and the gain mask's
// RGB bytes (gmW x gmH), from the CPU pipeline of the stage formulas.
struct Expected {
  Codes out;
  // The gain mask's bounds, 3 per pixel in 0..255: the gain of the two reduced copies with the
  // HDR values moved by up to one 10-bit code (the GPU's bilinear weights and the RGB10_A2
  // rounding) and the SDR ones by rgbCodes. The gain is a log of a ratio, so one code of a dark
  // SDR value moves it by many.
  std::vector<double> gainLow;
  std::vector<double> gainHigh;
};

// How far, in 10-bit codes, the GPU's RGB values after the passes may lie from the formulas':
// one code for each RGB10_A2 store (the GPU's conversion to 10 bits need not round to nearest;
// the LUT pass is also within 1e-3 of its trilinear reference, its own suite's bound), doubled
// by sharpening's 2 x source - blur.
int rgbCodes(bool lut, bool sharpen) { return 1 + (lut ? 1 : 0) + (sharpen ? 2 : 0); }

Expected referencePipeline(const Codes& in, unsigned outMax, bool lut, bool sharpen, int kernelSize,
                           float sigma, int gmW, int gmH) {
  const double sdrDelta = rgbCodes(lut, sharpen) / 1023.0;
  const int w = in.width, h = in.height;
  Codes codes = in;
  sharpentest::Image hdr{w, h, std::vector<float>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb rgb = photoref::yuvToRgb(codes.Y(x, y) / 1023.0, codes.Cb(x / 2, y / 2) / 1023.0,
                                         codes.Cr(x / 2, y / 2) / 1023.0);
      float* p = &hdr.px[(static_cast<size_t>(y) * w + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(q10(rgb[c]));
      p[3] = 1.0f;
    }
  }
  sharpentest::Image current = hdr;
  if (lut) {
    for (size_t i = 0; i < current.px.size(); i += 4) {
      float* p = &current.px[i];
      const Rgb t = tonetest::trilinear(kLutSize, look, {p[0], p[1], p[2]});
      for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(q10(t[c]));
    }
  }
  if (sharpen) {
    current.px = sharpentest::referenceSharpen(current, kernelSize, sigma);
    for (float& v : current.px) v = static_cast<float>(q10(v));
  }

  Expected e{Codes(w, h), {}, {}};
  std::vector<Rgb> yuv(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* p = &current.px[(static_cast<size_t>(y) * w + x) * 4];
      yuv[y * w + x] = photoref::rgbToYuvOutput({p[0], p[1], p[2]});
      e.out.Y(x, y) = yuvtest::storedCode(yuv[y * w + x][0], outMax);
    }
  }
  for (int by = 0; by < e.out.blocksY(); ++by) {
    for (int bx = 0; bx < e.out.blocksX(); ++bx) {
      double cb = 0, cr = 0;
      int n = 0;
      for (int y = 2 * by; y < std::min(2 * by + 2, h); ++y) {
        for (int x = 2 * bx; x < std::min(2 * bx + 2, w); ++x, ++n) {
          cb += yuv[y * w + x][1];
          cr += yuv[y * w + x][2];
        }
      }
      e.out.Cb(bx, by) = yuvtest::storedCode(cb / n, outMax);
      e.out.Cr(bx, by) = yuvtest::storedCode(cr / n, outMax);
    }
  }

  for (int oy = 0; oy < gmH; ++oy) {
    for (int ox = 0; ox < gmW; ++ox) {
      Rgb hs, ss;
      for (int c = 0; c < 3; ++c) {
        hs[c] = q10(resizetest::sampleAt(hdr.px, w, h, gmW, gmH, ox, oy, c, GL_LINEAR));
        ss[c] = q10(resizetest::sampleAt(current.px, w, h, gmW, gmH, ox, oy, c, GL_LINEAR));
      }
      Rgb low{1e9, 1e9, 1e9}, high{-1e9, -1e9, -1e9};
      for (int a = -1; a <= 1; ++a) {
        for (int b = -1; b <= 1; ++b) {
          Rgb sv, hv;
          for (int c = 0; c < 3; ++c) {
            sv[c] = ss[c] + a * sdrDelta;
            hv[c] = hs[c] + b / 1023.0;
          }
          const Rgb g =
              gainmapref::expectedGain(sv, hv, gainmapref::kEngineN, gainmapref::kEngineGainFactor);
          for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], g[c]);
            high[c] = std::max(high[c], g[c]);
          }
        }
      }
      for (int c = 0; c < 3; ++c) {
        e.gainLow.push_back(low[c] * 255);
        e.gainHigh.push_back(high[c] * 255);
      }
    }
  }
  return e;
}

// Codes equal within tolerance codes; the first few differences reported.
void expectCodesNear(const std::vector<unsigned>& got, const std::vector<unsigned>& want,
                     const char* plane, int tolerance = 1) {
  ASSERT_EQ(got.size(), want.size()) << plane;
  int reported = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = static_cast<int>(got[i]) - static_cast<int>(want[i]);
    if (std::abs(d) > tolerance && reported++ < 8) {
      ADD_FAILURE() << plane << " sample " << i << ": " << got[i] << ", expected " << want[i];
    }
  }
}

bool hasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class MasterPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded());
    Deliverable::get().lib().setLogLevel(0);
    writeTuningFiles(Deliverable::get().root());
    sMaster = new Engine(initRecord(0, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1,
                                    /*sharpenEnable=*/1));
    sPlain = new Engine(initRecord(0, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1));
  }
  static void TearDownTestSuite() {
    delete sMaster;
    delete sPlain;
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr);
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }
  void SetUp() override { platform::logClear(); }

  // A photo CVTM request over the given images; w x h in the record for the LUT pass.
  static void shape(Request& r, HostImage& in, int w, int h) {
    r.input.put<void*>(rec::InputImage::image, in.record.data());
    r.params.put<int32_t>(rec::InputParams::width, w);
    r.params.put<int32_t>(rec::InputParams::height, h);
  }

  static Engine* sMaster;
  static Engine* sPlain;
};

Engine* MasterPath::sMaster = nullptr;
Engine* MasterPath::sPlain = nullptr;

TEST_F(MasterPath, OutputsFollowTheStagePipelineAndTheInputComesBackUnchanged) {
  struct Case {
    const char* what;
    uint32_t inFormat;   // the input record's format
    uint32_t outFormat;  // the output record's format
    int32_t outBuffer;   // the output graphic buffer's format
    bool lut;
    bool sharpen;
    int scale;  // 0: no gain mask
  };
  const Case cases[] = {
      {"NV21, conversion only", kLsbP010, kNv21, HAL_PIXEL_FORMAT_YCRCB_420_SP, false, false, 0},
      {"P010, conversion only", kLsbP010, kLsbP010, HAL_PIXEL_FORMAT_YCBCR_P010, false, false, 0},
      {"NV21, LUT, sharpening and gain mask", kLsbP010, kNv21, HAL_PIXEL_FORMAT_YCRCB_420_SP, true,
       true, 2},
      {"P010, LUT and gain mask at scale 3", kLsbP010, kLsbP010, HAL_PIXEL_FORMAT_YCBCR_P010, true,
       false, 3},
      {"P010, sharpening", kLsbP010, kLsbP010, HAL_PIXEL_FORMAT_YCBCR_P010, false, true, 0},
      // Samples already in the high bits: used as they are, and the output is left there too.
      {"high-bit P010 in and out, gain mask", kMsbP010, kMsbP010, HAL_PIXEL_FORMAT_YCBCR_P010,
       false, false, 2},
  };
  const int w = 70, h = 46;
  const int kernelSize = 5;
  const float sigma = 1.5f;
  const Codes codes = inputCodes(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostImage in(w, h, HAL_PIXEL_FORMAT_YCBCR_P010, c.inFormat);
    writeP010(in, codes, c.inFormat == kLsbP010);
    HostImage out(w, h, c.outBuffer, c.outFormat);
    const int gmW = c.scale ? w / c.scale : 0, gmH = c.scale ? h / c.scale : 0;
    std::unique_ptr<HostImage> mask;
    if (c.scale) mask.reset(new HostImage(gmW, gmH, kRgb888, kRgb888));

    Request r;
    shape(r, in, w, h);
    r.params.put<uint8_t>(rec::InputParams::lutEnable, c.lut);
    r.params.put<uint8_t>(rec::InputParams::sharpenOn, c.sharpen);
    r.params.put<int32_t>(rec::InputParams::sharpenKernelSize, kernelSize);
    r.params.put<float>(rec::InputParams::sharpenSigma, sigma);
    r.params.put<int32_t>(rec::InputParams::scale, c.scale);
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask ? mask->record.data() : nullptr);
    const auto inBefore = in.contents();

    platform::logClear();
    ASSERT_EQ(
        sMaster->process(r.input.data(), out.record.data(), r.params.data(), r.oParams.data()), 0);
    const auto lines = platform::logTake();
    const auto odt = texts(lines, "odt");
    const auto times = texts(lines, "zuveravoz");

    EXPECT_EQ(in.contents(), inBefore) << "the input is the host's again";
    const bool tenBit = yuvtest::isTenBit(c.outBuffer);
    const Expected e = referencePipeline(codes, tenBit ? 1023 : 255, c.lut, c.sharpen, kernelSize,
                                         sigma, gmW, gmH);
    Codes got;
    if (c.outFormat == kLsbP010) {
      unsigned highBits = 0;
      got = readLsbP010(out, w, h, &highBits);
      EXPECT_EQ(highBits, 0u) << "every output sample moved to the low bits";
    } else {
      got = yuvtest::readCodes(out.buffer);
    }
    // At 8 bits the RGB spread is below one output code; at 10 bits it adds to the rounding.
    const int tolerance = tenBit ? rgbCodes(c.lut, c.sharpen) : 1;
    expectCodesNear(got.y, e.out.y, "Y", tolerance);
    expectCodesNear(got.cb, e.out.cb, "Cb", tolerance);
    expectCodesNear(got.cr, e.out.cr, "Cr", tolerance);
    if (mask) {
      const auto* bytes = static_cast<const uint8_t*>(mask->data);
      int reported = 0;
      for (int y = 0; y < gmH; ++y) {
        for (int x = 0; x < gmW; ++x) {
          for (int ch = 0; ch < 3; ++ch) {
            const size_t i = (static_cast<size_t>(y) * gmW + x) * 3 + ch;
            const int v = bytes[static_cast<size_t>(y) * mask->stride() + x * 3 + ch];
            if ((v < e.gainLow[i] - 1 || v > e.gainHigh[i] + 1) && reported++ < 8) {
              ADD_FAILURE() << "gain (" << x << ", " << y << ") " << ch << ": " << v
                            << ", expected " << e.gainLow[i] << " to " << e.gainHigh[i];
            }
          }
        }
      }
    }

    // The output record: the mode and both tables written through.
    EXPECT_EQ(r.oParams.get<uint32_t>(rec::OutputParams::tmcModeFlag), 0u);
    EXPECT_EQ(bytesOf(r.outHlg, sizeof(r.outHlg)), bytesOf(r.hlg, sizeof(r.hlg)));
    EXPECT_EQ(bytesOf(r.outSrgb, sizeof(r.outSrgb)), bytesOf(r.srgb, sizeof(r.srgb)));
    // The elapsed lines of the optional passes appear whether or not they ran.
    for (const char* label : {"processCVTM_yuv2Rgb", "apply_3dlut", "sharpen",
                              "convert_output_format", "HDRTransformImpl_processCVTM_master_ALL"}) {
      EXPECT_TRUE(hasPrefix(times, std::string(label) + " elapsed time: ")) << label;
    }
    EXPECT_EQ(hasPrefix(times, "cal_gainmask elapsed time: "), c.scale != 0);
    EXPECT_EQ(countOf(odt, "NULL == gainMask\n"), c.scale ? 0u : 1u);
    EXPECT_EQ(countOf(odt, "P010ConvertLSBToMSBTask start\n"), c.inFormat == kLsbP010 ? 1u : 0u);
    EXPECT_EQ(countOf(odt, " P010ConvertMSBToLSBTask start ..............."),
              c.outFormat == kLsbP010 ? 1u : 0u);
    EXPECT_EQ(odt.back(), "HDRTransformImpl::process return 0\n");
    EXPECT_EQ(platform::nativeImageCount(), 0) << "every EGL image of the request is gone";
  }
}

// A RAW16 graphic buffer: no EGL image can be made of it.
ShareBuffer* sRaw16 = nullptr;

TEST_F(MasterPath, RefusalsLeaveEverythingOfTheHostAsItWas) {
  sRaw16 = ShareBuffer_Create(70, 46, HAL_PIXEL_FORMAT_RAW16, 0x33);
  ASSERT_NE(sRaw16, nullptr);
  const std::string kBegin = "HDRTransformImpl CVTM algo processImage begin\n";
  const int w = 70, h = 46;
  struct Case {
    const char* what;
    Engine* engine;
    int status;
    std::vector<std::string> lines;  // after "check inputParams->APIType", before the result
    void (*edit)(Request&, HostImage& in, HostImage& out, HostImage& mask);
  };
  const Case cases[] = {
      {"no output record", sMaster, 1025, {"input pointer is NULL!!!"}, nullptr},  // dispatch
      {"no input plane",
       sMaster,
       1025,
       {kBegin, "NULL == inputImage->image[0].planes[0].data\n"},
       [](Request&, HostImage& in, HostImage&, HostImage&) {
         in.record.put<void*>(rec::Image::planes, nullptr);
       }},
      {"no output plane",
       sMaster,
       1025,
       {kBegin, "NULL == outImage->planes[0].data\n"},
       [](Request&, HostImage&, HostImage& out, HostImage&) {
         out.record.put<void*>(rec::Image::planes, nullptr);
       }},
      {"scale 0 with a gain mask",
       sMaster,
       770,
       {kBegin, "invalid scale 0 for processMaster, please check it!\n"},
       [](Request& r, HostImage&, HostImage&, HostImage&) {
         r.params.put<int32_t>(rec::InputParams::scale, 0);
       }},
      {"scale above the output height with a gain mask",
       sMaster,
       770,
       {kBegin, "invalid scale 47 for processMaster, please check it!\n"},
       [](Request& r, HostImage&, HostImage&, HostImage&) {
         r.params.put<int32_t>(rec::InputParams::scale, 47);
       }},
      {"negative output stride",
       sMaster,
       770,
       {kBegin, "invalid P010 geometry: stride -256, scanline 46 for processMaster\n"},
       [](Request&, HostImage&, HostImage& out, HostImage&) {
         out.record.put<int32_t>(rec::Image::stride, -256);
       }},
      {"no output hardware buffer",
       sMaster,
       1039,
       {kBegin, "P010ConvertLSBToMSBTask start\n", "P010ConvertLSBToMSBTask end ...............",
        "malloc outputTexture failed\n"},
       [](Request&, HostImage&, HostImage& out, HostImage&) {
         out.record.put<void*>(rec::Image::hardwareBuffer, nullptr);
       }},
      {"output buffer of a format without EGL images",
       sMaster,
       1039,
       {kBegin, "P010ConvertLSBToMSBTask start\n", "P010ConvertLSBToMSBTask end ...............",
        "malloc outputTexture failed\n"},
       [](Request&, HostImage&, HostImage& out, HostImage&) {
         out.record.put<void*>(rec::Image::hardwareBuffer, sRaw16);
       }},
      {"no gain-mask hardware buffer",
       sMaster,
       1039,
       {kBegin, "P010ConvertLSBToMSBTask start\n", "P010ConvertLSBToMSBTask end ...............",
        "malloc gainMaskTexture failed\n"},
       [](Request&, HostImage&, HostImage&, HostImage& mask) {
         mask.record.put<void*>(rec::Image::hardwareBuffer, nullptr);
       }},
      // A pass that fails ends the request with its code, before anything is written.
      {"sharpening with a kernel size the stage refuses",
       sMaster,
       -1,
       {kBegin, "P010ConvertLSBToMSBTask start\n", "P010ConvertLSBToMSBTask end ...............",
        "processCVTM_yuv2Rgb begin\n", "processCVTM_yuv2Rgb finised\n",
        "processCVTM_sharpen begin\n", "sharpen kernelSize 4 or sigma 1.000000 not supported!\n",
        "processMaster: Sharpen_OGL failed: -1\n"},
       [](Request& r, HostImage&, HostImage&, HostImage&) {
         r.params.put<uint8_t>(rec::InputParams::sharpenOn, 1);
         r.params.put<int32_t>(rec::InputParams::sharpenKernelSize, 4);
         r.params.put<float>(rec::InputParams::sharpenSigma, 1.0f);
       }},
      {"sharpening on an engine without the stage",
       sPlain,
       770,
       {"[HDRTransformImpl] Sharpen_OGL is not loaded, request refused\n"},
       [](Request& r, HostImage&, HostImage&, HostImage&) {
         r.params.put<uint8_t>(rec::InputParams::sharpenOn, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostImage in(w, h, HAL_PIXEL_FORMAT_YCBCR_P010, kLsbP010);
    writeP010(in, inputCodes(w, h), true);
    HostImage out(w, h, HAL_PIXEL_FORMAT_YCBCR_P010, kLsbP010);
    HostImage mask(w / 2, h / 2, kRgb888, kRgb888);
    std::memset(out.data, 0x5A, out.bytes);
    std::memset(mask.data, 0x5A, mask.bytes);
    Request r;
    shape(r, in, w, h);
    r.params.put<int32_t>(rec::InputParams::scale, 2);
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    if (c.edit) c.edit(r, in, out, mask);
    const auto inBefore = in.contents();
    const auto outBefore = out.contents();
    const auto maskBefore = mask.contents();
    const auto oParamsBefore = bytesOf(r.oParams.data(), 72);
    const auto outTablesBefore = bytesOf(r.outHlg, sizeof(r.outHlg) * 2);

    platform::logClear();
    const bool nullRecord = std::string(c.what) == "no output record";
    EXPECT_EQ(c.engine->process(r.input.data(), nullRecord ? nullptr : out.record.data(),
                                r.params.data(), r.oParams.data()),
              c.status);
    const auto odt = texts(platform::logTake(), "odt");
    std::vector<std::string> expected = {"check inputParams->APIType: 0\n"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("HDRTransformImpl::process return " + std::to_string(c.status) + "\n");
    EXPECT_EQ(odt, expected);

    EXPECT_EQ(in.contents(), inBefore) << "the input is shifted back on a refusal too";
    EXPECT_EQ(out.contents(), outBefore);
    EXPECT_EQ(mask.contents(), maskBefore);
    EXPECT_EQ(bytesOf(r.oParams.data(), 72), oParamsBefore);
    EXPECT_EQ(bytesOf(r.outHlg, sizeof(r.outHlg) * 2), outTablesBefore);
    EXPECT_EQ(platform::nativeImageCount(), 0);
  }
  ShareBuffer_Destroy(sRaw16);
}

TEST_F(MasterPath, MissingInputBufferIsRefusedAfterTheShiftAndTheInputIsShiftedBack) {
  const int w = 70, h = 46;
  HostImage in(w, h, HAL_PIXEL_FORMAT_YCBCR_P010, kLsbP010);
  writeP010(in, inputCodes(w, h), true);
  in.record.put<void*>(rec::Image::hardwareBuffer, nullptr);
  HostImage out(w, h, HAL_PIXEL_FORMAT_YCRCB_420_SP, kNv21);
  Request r;
  shape(r, in, w, h);
  r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr);
  const auto inBefore = in.contents();
  const auto outBefore = out.contents();
  EXPECT_EQ(sMaster->process(r.input.data(), out.record.data(), r.params.data(), r.oParams.data()),
            1039);
  const auto odt = texts(platform::logTake(), "odt");
  EXPECT_EQ(
      odt, (std::vector<std::string>{
               "check inputParams->APIType: 0\n", "HDRTransformImpl CVTM algo processImage begin\n",
               "P010ConvertLSBToMSBTask start\n", "P010ConvertLSBToMSBTask end ...............",
               "NULL == gainMask\n", "malloc inputTexture failed\n",
               "HDRTransformImpl::process return 1039\n"}));
  EXPECT_EQ(in.contents(), inBefore);
  EXPECT_EQ(out.contents(), outBefore);

  // A retry of the same buffer, now with its hardware buffer, gives the output of the samples
  // the host wrote, not of samples shifted twice.
  in.record.put<void*>(rec::Image::hardwareBuffer, in.buffer);
  ASSERT_EQ(sMaster->process(r.input.data(), out.record.data(), r.params.data(), r.oParams.data()),
            0);
  const Expected e = referencePipeline(inputCodes(w, h), 255, false, false, 0, 0, 0, 0);
  const Codes got = yuvtest::readCodes(out.buffer);
  expectCodesNear(got.y, e.out.y, "Y");
  EXPECT_EQ(in.contents(), inBefore);
}

// GL names that exist in the current context (names are small integers here).
std::vector<std::string> liveNames() {
  std::vector<std::string> out;
  for (GLuint n = 1; n < 512; ++n) {
    if (glIsTexture(n)) out.push_back("texture " + std::to_string(n));
    if (glIsFramebuffer(n)) out.push_back("framebuffer " + std::to_string(n));
    if (glIsRenderbuffer(n)) out.push_back("renderbuffer " + std::to_string(n));
    if (glIsBuffer(n)) out.push_back("buffer " + std::to_string(n));
    if (glIsProgram(n)) out.push_back("program " + std::to_string(n));
    if (glIsShader(n)) out.push_back("shader " + std::to_string(n));
    if (glIsVertexArray(n)) out.push_back("vertex array " + std::to_string(n));
  }
  return out;
}

// The names of the engine's context, looked at from this thread with that context current.
std::vector<std::string> namesIn(const Current& engine) {
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface read = eglGetCurrentSurface(EGL_READ);
  const EGLContext context = eglGetCurrentContext();
  EXPECT_TRUE(eglMakeCurrent(engine.display, engine.draw, engine.read, engine.context));
  std::vector<std::string> names = liveNames();
  if (context == EGL_NO_CONTEXT) {
    eglMakeCurrent(engine.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  } else {
    eglMakeCurrent(display, draw, read, context);
  }
  return names;
}

TEST_F(MasterPath, NoGlObjectOfARequestOutlivesIt) {
  gCurrent.clear();
  gRecordCurrent = true;
  Engine engine(initRecord(0, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1, /*sharpenEnable=*/1));
  gRecordCurrent = false;
  ASSERT_FALSE(gCurrent.empty()) << "init made the engine's context current";
  const Current own = gCurrent.front();
  const std::vector<std::string> afterInit = namesIn(own);
  EXPECT_FALSE(afterInit.empty()) << "the stages' own objects are seen";

  const int w = 70, h = 46;
  for (int request = 0; request < 4; ++request) {
    SCOPED_TRACE(request);
    HostImage in(w, h, HAL_PIXEL_FORMAT_YCBCR_P010, kLsbP010);
    writeP010(in, inputCodes(w, h), true);
    HostImage out(w, h, HAL_PIXEL_FORMAT_YCBCR_P010, kLsbP010);
    HostImage mask(w / 2, h / 2, kRgb888, kRgb888);
    Request r;
    shape(r, in, w, h);
    r.params.put<uint8_t>(rec::InputParams::lutEnable, 1);
    r.params.put<uint8_t>(rec::InputParams::sharpenOn, 1);
    r.params.put<int32_t>(rec::InputParams::sharpenKernelSize, 3);
    r.params.put<float>(rec::InputParams::sharpenSigma, 1.0f);
    r.params.put<int32_t>(rec::InputParams::scale, 2);
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    // Requests 0 and 1 succeed; 2 is refused before any pass, 3 by a pass after the first
    // (whose render still refers to the input texture then).
    if (request == 2) mask.record.put<void*>(rec::Image::hardwareBuffer, nullptr);
    if (request == 3) r.params.put<int32_t>(rec::InputParams::sharpenKernelSize, 4);
    const int expected[] = {0, 0, 1039, -1};
    EXPECT_EQ(engine.process(r.input.data(), out.record.data(), r.params.data(), r.oParams.data()),
              expected[request]);
    EXPECT_EQ(platform::nativeImageCount(), 0);
    EXPECT_EQ(namesIn(own), afterInit);
  }
}

TEST_F(MasterPath, DumpsTheInputBeforeItsShiftThenTheOutputAndTheGainMask) {
  const std::string dir = Deliverable::get().root() + kDumpDir;
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  qvtest::ScopedProperty on("persist.camera.odt.dump", "1");
  const int w = 70, h = 46;
  HostImage in(w, h, HAL_PIXEL_FORMAT_YCBCR_P010, kLsbP010);
  writeP010(in, inputCodes(w, h), true);
  HostImage out(w, h, HAL_PIXEL_FORMAT_YCRCB_420_SP, kNv21);
  HostImage mask(w / 2, h / 2, kRgb888, kRgb888);
  Request r;
  shape(r, in, w, h);
  r.params.put<int32_t>(rec::InputParams::scale, 2);
  char id[] = "m1";
  r.params.put<char*>(rec::InputParams::dumpDataId, id);
  r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
  const auto inBefore = in.contents();
  ASSERT_EQ(sMaster->process(r.input.data(), out.record.data(), r.params.data(), r.oParams.data()),
            0);

  const std::string input = qvtest::readFile(dir + "/m1_rawDump_70x46_odt_input_p010.raw");
  ASSERT_EQ(input.size(), static_cast<size_t>(in.stride()) * h * 3 / 2);
  EXPECT_EQ(std::memcmp(input.data(), inBefore.data(), input.size()), 0) << "low-bit samples";
  const std::string output = qvtest::readFile(dir + "/m1_rawDump_70x46_odt_output_nv21.raw");
  ASSERT_EQ(output.size(), static_cast<size_t>(out.stride()) * h * 3 / 2);
  EXPECT_EQ(std::memcmp(output.data(), out.data, output.size()), 0);
  const std::string gain = qvtest::readFile(dir + "/m1_rawDump_35x23_odt_gainMask_rgb888.raw");
  ASSERT_EQ(gain.size(), static_cast<size_t>(mask.stride()) * (h / 2));
  EXPECT_EQ(std::memcmp(gain.data(), mask.data, gain.size()), 0);
  // The dump facility's instance goes, as the host's process would let it at its end.
  auto release =
      reinterpret_cast<void (*)()>(Deliverable::get().lib().symbol("_ZN9DumpUtils7releaseEv"));
  ASSERT_NE(release, nullptr);
  release();
}

}  // namespace
