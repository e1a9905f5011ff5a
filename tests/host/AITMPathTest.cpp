// The photo AITM path through the entry table of the camera deliverable: HLG P010 graphic
// buffers in, NV21 and an RGB 888 gain mask out, checked against a CPU pipeline composed from
// the kernel formulas (P010 to RGB, the tone operator's reference in its OpenCL geometry, RGB to
// NV21 and the gain-mask formula); the refusals, each with its status and line and nothing the
// host owns written; and the read-back of the host texture in render mode 1.
#include <GLES3/gl32.h>
#include <sharebuffer/ShareBuffer.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AITMReference.h"
#include "EngineHostSupport.h"
#include "OdtReference.h"
#include "OdtTestUtil.h"
#include "RequestRecords.h"

using namespace enginetest;

namespace {

constexpr int32_t kP010 = 0x7FA30C0A;
constexpr int32_t kNV21 = 17;
constexpr int32_t kRGB888 = 3;
constexpr uint32_t kUsage = 0x33;
constexpr uint8_t kFill = 0x5C;  // what the output buffers hold before a request

// The library's curve tables and their expansion, for the reference.
const aitmref::Luts& libraryLuts() {
  static const aitmref::Luts* luts = [] {
    HostLibrary& lib = Deliverable::get().lib();
    auto* tables = static_cast<const half*>(lib.symbol("kAITMCurves"));
    auto expand = reinterpret_cast<void (*)(const half*, float*)>(
        lib.symbol("_Z18expandHalfCurveLutPK4halfPf"));
    EXPECT_NE(tables, nullptr);
    EXPECT_NE(expand, nullptr);
    return new aitmref::Luts(tables, expand);
  }();
  return *luts;
}

std::vector<uint8_t> contents(ShareBuffer* b) {
  void* addr = nullptr;
  EXPECT_EQ(ShareBuffer_Lock(b, 3, &addr), 0);
  const auto* p = static_cast<const uint8_t*>(addr);
  std::vector<uint8_t> out(p, p + ShareBuffer_GetSize(b));
  EXPECT_EQ(ShareBuffer_Unlock(b), 0);
  return out;
}

void fill(ShareBuffer* b, const std::vector<uint8_t>& bytes) {
  void* addr = nullptr;
  ASSERT_EQ(ShareBuffer_Lock(b, kUsage, &addr), 0);
  memcpy(addr, bytes.data(), std::min<size_t>(bytes.size(), ShareBuffer_GetSize(b)));
  ASSERT_EQ(ShareBuffer_Unlock(b), 0);
}

// One photo AITM request: a width x height P010 input whose rows (the whole stride, padding
// included) hold random codes, an NV21 output of the same geometry, an optional mask. A row
// length (rowPixels, in pixels) shorter than the graphic buffers' describes both images with
// that stride instead, their rows packed at it.
struct AitmRequest {
  AitmRequest(int width_, int height_, int maskWidth_ = 0, int maskHeight_ = 0, int rowPixels = 0)
      : width(width_), height(height_), maskWidth(maskWidth_), maskHeight(maskHeight_) {
    p010 = ShareBuffer_Create(width, height, kP010, kUsage);
    nv21 = ShareBuffer_Create(width, height, kNV21, kUsage);
    EXPECT_NE(p010, nullptr);
    EXPECT_NE(nv21, nullptr);
    w = rowPixels > 0 ? rowPixels : static_cast<int>(ShareBuffer_GetStride(p010));
    codes.resize(static_cast<size_t>(w) * height * 3 / 2);
    std::mt19937 rng(static_cast<unsigned>(width * 131 + height));
    std::uniform_int_distribution<int> luma(40, 980), chroma(380, 640);
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] =
          static_cast<uint16_t>(i < static_cast<size_t>(w) * height ? luma(rng) : chroma(rng));
    std::vector<uint8_t> bytes(codes.size() * 2);
    memcpy(bytes.data(), codes.data(), bytes.size());
    fill(p010, bytes);
    fill(nv21, std::vector<uint8_t>(ShareBuffer_GetSize(nv21), kFill));

    r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1);
    r.params.put<const void*>(rec::InputParams::inputNativeHandle,
                              ShareBuffer_GetNativeHandle(p010));
    r.oParams.put<const void*>(rec::OutputParams::outputNativeHandle,
                               ShareBuffer_GetNativeHandle(nv21));
    r.image.put<uint32_t>(rec::Image::format, 9);
    r.image.put<int32_t>(rec::Image::width, width);
    r.image.put<int32_t>(rec::Image::height, height);
    r.image.put<int32_t>(rec::Image::stride, 2 * w);
    r.image.put<int32_t>(rec::Image::scanline, height);
    r.output.put<int32_t>(rec::Image::width, width);
    r.output.put<int32_t>(rec::Image::height, height);
    r.output.put<int32_t>(
        rec::Image::stride,
        rowPixels > 0 ? rowPixels : static_cast<int32_t>(ShareBuffer_GetStride(nv21)));
    r.output.put<int32_t>(rec::Image::scanline, height);
    if (maskWidth > 0) {
      mask = ShareBuffer_Create(maskWidth, maskHeight, kRGB888, kUsage);
      EXPECT_NE(mask, nullptr);
      fill(mask, std::vector<uint8_t>(ShareBuffer_GetSize(mask), kFill));
      r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle,
                                 ShareBuffer_GetNativeHandle(mask));
      r.gainMask.put<int32_t>(rec::Image::width, maskWidth);
      r.gainMask.put<int32_t>(rec::Image::height, maskHeight);
      r.gainMask.put<int32_t>(rec::Image::stride,
                              static_cast<int32_t>(ShareBuffer_GetStride(mask)) * 3);
      r.gainMask.put<int32_t>(rec::Image::scanline, maskHeight);
    } else {
      r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr);
    }
  }
  ~AitmRequest() {
    ShareBuffer_Destroy(p010);
    ShareBuffer_Destroy(nv21);
    if (mask) ShareBuffer_Destroy(mask);
  }
  AitmRequest(const AitmRequest&) = delete;
  AitmRequest& operator=(const AitmRequest&) = delete;

  int run(Engine& engine) {
    return engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
  }

  // The float RGB the path makes of the input: w x height pixels.
  std::vector<float> hdrRgb() const {
    std::vector<float> rgb(static_cast<size_t>(w) * height * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t c =
            static_cast<size_t>(w) * height + static_cast<size_t>(y / 2) * w + x / 2 * 2;
        const float Y = codes[static_cast<size_t>(y) * w + x] / 1023.0f;
        const float U = codes[c] / 1023.0f - 0.5f;
        const float V = codes[c + 1] / 1023.0f - 0.5f;
        const float B = Y + 1.772f * U;
        const float R = Y + 1.402f * V;
        const float G = (Y - 0.299f * R - 0.114f * B) / 0.587f;
        float* px = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        px[0] = odtref::clampF(R, 0, 1);
        px[1] = odtref::clampF(G, 0, 1);
        px[2] = odtref::clampF(B, 0, 1);
      }
    return rgb;
  }

  int width, height, maskWidth, maskHeight;
  int w = 0;  // the working width: the input's stride in pixels
  ShareBuffer* p010 = nullptr;
  ShareBuffer* nv21 = nullptr;
  ShareBuffer* mask = nullptr;
  std::vector<uint16_t> codes;
  Request r;
};

odtref::Rgb pixel(const std::vector<float>& rgb, int w, int x, int y) {
  const float* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
  return {p[0], p[1], p[2]};
}

uint8_t code8(float v) { return static_cast<uint8_t>(odtref::clampF(v, 0.0f, 255.0f)); }

// The NV21 bytes of the tone-mapped image (w x h, chroma from the top-left pixel of each block).
std::vector<uint8_t> nv21Of(const std::vector<float>& sdr, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const odtref::Rgb c = pixel(sdr, w, x, y);
      out[static_cast<size_t>(y) * w + x] = code8(odtref::lumaY8(c) + 0.5f);
      if (x % 2 == 0 && y % 2 == 0) {
        const size_t ci = static_cast<size_t>(w) * h + static_cast<size_t>(y / 2) * w + x;
        out[ci] = code8(odtref::chromaV8(c) + 0.5f);
        out[ci + 1] = code8(odtref::chromaU8(c) + 0.5f);
      }
    }
  return out;
}

// Largest difference of two byte ranges, and where.
struct ByteDiff {
  int max = 0;
  size_t at = 0;
};
ByteDiff byteDiff(const uint8_t* got, const uint8_t* want, size_t n) {
  ByteDiff d;
  for (size_t i = 0; i < n; ++i) {
    const int e = std::abs(static_cast<int>(got[i]) - static_cast<int>(want[i]));
    if (e > d.max) d = {e, i};
  }
  return d;
}

class AITMPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded());
    Deliverable::get().lib().setLogLevel(0);
    sHost = new HostContext();
    sPhoto = new Engine(initRecord(0));
    sMaster = new Engine(initRecord(0, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1));
  }
  static void TearDownTestSuite() {
    delete sPhoto;
    delete sMaster;
    delete sHost;
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr);
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }
  void SetUp() override { platform::logClear(); }

  static HostContext* sHost;
  static Engine* sPhoto;
  static Engine* sMaster;
};

HostContext* AITMPath::sHost = nullptr;
Engine* AITMPath::sPhoto = nullptr;
Engine* AITMPath::sMaster = nullptr;

}  // namespace

TEST_F(AITMPath, OutputAndGainMaskMatchTheCpuPipeline) {
  const struct {
    int width, height, maskWidth, maskHeight, mode;
    int rowPixels;  // 0: the graphic buffers' stride
  } cases[] = {{100, 90, 40, 30, 1, 0},
               {100, 90, 50, 45, 2, 0},
               {70, 46, 0, 0, 3, 0},
               {130, 62, 33, 31, 2, 0},
               // rows of 100 pixels: the working RGB rows are not a multiple of 64 pixels
               {100, 90, 40, 30, 1, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " +
                 std::to_string(c.mode) + " mask " + std::to_string(c.maskWidth) + " rows " +
                 std::to_string(c.rowPixels));
    AitmRequest q(c.width, c.height, c.maskWidth, c.maskHeight, c.rowPixels);
    q.r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, static_cast<uint32_t>(c.mode));
    const auto paramsBefore = bytesOf(q.r.params.data(), 344);
    const auto oParamsBefore = bytesOf(q.r.oParams.data(), 72);
    const auto outTablesBefore = bytesOf(q.r.outHlg, sizeof(q.r.outHlg) * 2);
    const auto inputBefore = contents(q.p010);
    platform::logClear();
    ASSERT_EQ(0, q.run(*sPhoto));
    const auto lines = platform::logTake();
    EXPECT_EQ(1u, countOf(texts(lines, "odt"), "HDRTransformImpl::process return 0\n"));
    bool calMask = false;
    for (const auto& l : texts(lines, "zuveravoz"))
      calMask = calMask || l.rfind("AITM_CALMASK elapsed time:", 0) == 0;
    EXPECT_TRUE(calMask);

    // The operator sees the picture alone: its reference runs on the width x height pixels,
    // which then stand in the working image; only the picture's NV21 bytes are compared.
    const int w = q.w, h = c.height;
    const std::vector<float> hdr = q.hdrRgb();
    std::vector<float> picture;
    for (int y = 0; y < h; ++y)
      picture.insert(picture.end(), hdr.begin() + static_cast<ptrdiff_t>(y) * w * 3,
                     hdr.begin() + (static_cast<ptrdiff_t>(y) * w + c.width) * 3);
    const std::vector<float> toned =
        aitmref::toneMap(libraryLuts(), picture, c.mode, c.width, h, aitmref::kOpenclForm);
    std::vector<float> sdr = hdr;
    for (int y = 0; y < h; ++y)
      std::copy(toned.begin() + static_cast<ptrdiff_t>(y) * c.width * 3,
                toned.begin() + static_cast<ptrdiff_t>(y + 1) * c.width * 3,
                sdr.begin() + static_cast<ptrdiff_t>(y) * w * 3);
    const std::vector<uint8_t> want = nv21Of(sdr, w, h);
    const std::vector<uint8_t> got = contents(q.nv21);
    ByteDiff d;
    int worstRow = 0;
    for (int y = 0; y < h + h / 2; ++y) {
      const size_t row = static_cast<size_t>(y) * w;
      const ByteDiff r = byteDiff(got.data() + row, want.data() + row, c.width);
      if (r.max > d.max) d = r, worstRow = y;
    }
    EXPECT_LE(d.max, 1) << "NV21 row " << worstRow << " byte " << d.at;

    if (c.maskWidth > 0) {
      const std::vector<uint8_t> mask = contents(q.mask);
      const size_t maskStride = ShareBuffer_GetStride(q.mask) * 3;
      int worst = 0;
      for (int j = 0; j < c.maskHeight; ++j)
        for (int i = 0; i < c.maskWidth; ++i) {
          const auto avg = [&](const std::vector<float>& p) {
            return odtref::mean4(pixel(p, w, 2 * i, 2 * j), pixel(p, w, 2 * i + 1, 2 * j),
                                 pixel(p, w, 2 * i, 2 * j + 1), pixel(p, w, 2 * i + 1, 2 * j + 1));
          };
          const odtref::Rgb g =
              odtref::gainMask(odtref::hlgToLinear(avg(hdr)), odtref::srgbToLinear(avg(sdr)),
                               1.6094379f, 4.9261084f);
          for (int k = 0; k < 3; ++k) {
            const int e = std::abs(mask[j * maskStride + 3 * i + k] - odttest::maskByte(g[k]));
            worst = std::max(worst, e);
          }
        }
      EXPECT_LE(worst, 1);
    }
    // The path reports nothing and leaves the host's records and input as they were.
    EXPECT_EQ(bytesOf(q.r.params.data(), 344), paramsBefore);
    EXPECT_EQ(bytesOf(q.r.oParams.data(), 72), oParamsBefore);
    EXPECT_EQ(bytesOf(q.r.outHlg, sizeof(q.r.outHlg) * 2), outTablesBefore);
    EXPECT_EQ(contents(q.p010), inputBefore);
  }
}

TEST_F(AITMPath, RefusalsWriteNothing) {
  // In the photo request as the numeric test makes it: which field to spoil, on which engine.
  const struct {
    const char* what;
    std::function<void(AitmRequest&)> spoil;
    bool master;
    int status;
    const char* line;
  } cases[] = {
      {"no input image",
       [](AitmRequest& q) { q.r.input.put<void*>(rec::InputImage::image, nullptr); }, false, 1025,
       "input pointer is NULL!!!"},
      {"tone mode 5, refused by the dispatch",
       [](AitmRequest& q) { q.r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 5); }, false,
       770, "Error: unsupported tmcModeFlag"},
      {"render mode 2",
       [](AitmRequest& q) { q.r.params.put<uint32_t>(rec::InputParams::renderMode, 2); }, false,
       770, "Unsupported renderMode\n"},
      {"render mode 1, source texture -1",
       [](AitmRequest& q) {
         q.r.params.put<uint32_t>(rec::InputParams::renderMode, 1);
         q.r.params.put<uint32_t>(rec::InputParams::srcTextureId, 0xFFFFFFFFu);
         q.r.params.put<uint32_t>(rec::InputParams::dstTextureId, 5);
       },
       false, 770, "-1 == srcTextureId || -1 == dstTextureId\n"},
      {"render mode 1, destination texture -1",
       [](AitmRequest& q) {
         q.r.params.put<uint32_t>(rec::InputParams::renderMode, 1);
         q.r.params.put<uint32_t>(rec::InputParams::srcTextureId, 5);
         q.r.params.put<uint32_t>(rec::InputParams::dstTextureId, 0xFFFFFFFFu);
       },
       false, 770, "-1 == srcTextureId || -1 == dstTextureId\n"},
      {"render mode 1, source texture 0",
       [](AitmRequest& q) {
         q.r.params.put<uint32_t>(rec::InputParams::renderMode, 1);
         q.r.params.put<uint32_t>(rec::InputParams::dstTextureId, 5);
       },
       false, 770, "processAITM: srcTextureId 0 is not a texture\n"},
      {"render mode 1 on a master engine",
       [](AitmRequest& q) {
         q.r.params.put<uint32_t>(rec::InputParams::renderMode, 1);
         q.r.params.put<uint32_t>(rec::InputParams::srcTextureId, 5);
         q.r.params.put<uint32_t>(rec::InputParams::dstTextureId, 6);
       },
       true, 770, "processAITM: renderMode 1 is unsupported on a master engine\n"},
      {"render mode 1, not a texture",
       [](AitmRequest& q) {
         q.r.params.put<uint32_t>(rec::InputParams::renderMode, 1);
         q.r.params.put<uint32_t>(rec::InputParams::srcTextureId, 4242);
         q.r.params.put<uint32_t>(rec::InputParams::dstTextureId, 4243);
       },
       false, 770, "processAITM: source texture 4242 has no size\n"},
      {"no input handle",
       [](AitmRequest& q) { q.r.params.put<void*>(rec::InputParams::inputNativeHandle, nullptr); },
       false, 1025, "NULL == inputNativeHandle\n"},
      {"no output handle",
       [](AitmRequest& q) {
         q.r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, nullptr);
       },
       false, 1025, "NULL == outputNativeHandle\n"},
      {"output stride differs",
       [](AitmRequest& q) { q.r.output.put<int32_t>(rec::Image::stride, 2 * q.w); }, false, 770,
       "processAITM: output NV21 geometry (s=256, sl=90) differs from the input (s=128, sl=90)\n"},
      {"output scanline differs",
       [](AitmRequest& q) { q.r.output.put<int32_t>(rec::Image::scanline, 88); }, false, 770,
       "processAITM: output NV21 geometry (s=128, sl=88) differs from the input (s=128, sl=90)\n"},
      {"gain mask without a handle",
       [](AitmRequest& q) {
         q.r.oParams.put<void*>(rec::OutputParams::gainMaskNativeHandle, nullptr);
       },
       false, 1025, "NULL == gainMaskNativeHandle\n"},
      {"gain mask larger than half the image",
       [](AitmRequest& q) { q.r.gainMask.put<int32_t>(rec::Image::height, 46); }, false, 770,
       "processAITM: gain mask 40x46 does not fit the picture 100x90\n"},
      {"gain mask within half the row, wider than half the picture",
       [](AitmRequest& q) { q.r.gainMask.put<int32_t>(rec::Image::width, 51); }, false, 770,
       "processAITM: gain mask 51x30 does not fit the picture 100x90\n"},
      {"gain mask stride below its width",
       [](AitmRequest& q) { q.r.gainMask.put<int32_t>(rec::Image::stride, 117); }, false, 770,
       "invalid image size (w=40, h=30, s=117, sl=30)\n"},
      {"input width 0", [](AitmRequest& q) { q.r.image.put<int32_t>(rec::Image::width, 0); }, false,
       770, "invalid image size (w=0, h=90, s=256, sl=90)\n"},
      {"input height above its scanline",
       [](AitmRequest& q) { q.r.image.put<int32_t>(rec::Image::height, 91); }, false, 770,
       "invalid image size (w=100, h=91, s=256, sl=90)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AitmRequest q(100, 90, 40, 30);
    ASSERT_EQ(q.w, 128);
    c.spoil(q);
    const auto paramsBefore = bytesOf(q.r.params.data(), 344);
    const auto oParamsBefore = bytesOf(q.r.oParams.data(), 72);
    const auto inputBefore = contents(q.p010);
    const auto outputBefore = contents(q.nv21);
    const auto maskBefore = contents(q.mask);
    platform::logClear();
    EXPECT_EQ(c.status, q.run(c.master ? *sMaster : *sPhoto));
    const auto odt = texts(platform::logTake(), "odt");
    EXPECT_EQ(1u, countOf(odt, c.line)) << c.line;
    EXPECT_EQ(bytesOf(q.r.params.data(), 344), paramsBefore);
    EXPECT_EQ(bytesOf(q.r.oParams.data(), 72), oParamsBefore);
    EXPECT_EQ(contents(q.p010), inputBefore);
    EXPECT_EQ(contents(q.nv21), outputBefore);
    EXPECT_EQ(contents(q.mask), maskBefore);
    EXPECT_TRUE(sHost->current());
    // A name that is not one of the host's textures does not become one.
    EXPECT_FALSE(glIsTexture(4242));
  }
}

// Render mode 1 reads the host's source texture back through the host's context, into memory of
// the engine's own: the first plane of the input image record (here a few sentinel bytes, far
// smaller than a read-back) is never written, and the output is that of render mode 0.
TEST_F(AITMPath, RenderModeOneReadsTheTextureBackPrivately) {
  AitmRequest plain(100, 90, 40, 30);
  plain.r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 2);
  ASSERT_EQ(0, plain.run(*sPhoto));

  GLuint textures[2] = {0, 0};
  glGenTextures(2, textures);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 100, 90);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // A framebuffer of the host's own stays bound across the request.
  GLuint hostFramebuffer = 0;
  glGenFramebuffers(1, &hostFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
  uint8_t plane[16];
  memset(plane, kFill, sizeof(plane));
  AitmRequest q(100, 90, 40, 30);
  q.r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 2);
  q.r.params.put<uint32_t>(rec::InputParams::renderMode, 1);
  q.r.params.put<uint32_t>(rec::InputParams::srcTextureId, textures[0]);
  q.r.params.put<uint32_t>(rec::InputParams::dstTextureId, textures[1]);
  q.r.image.put<void*>(rec::Image::planes, plane);
  platform::logClear();
  EXPECT_EQ(0, q.run(*sPhoto));
  EXPECT_EQ(std::vector<uint8_t>(sizeof(plane), kFill), bytesOf(plane, sizeof(plane)));
  EXPECT_EQ(contents(plain.nv21), contents(q.nv21));
  EXPECT_EQ(contents(plain.mask), contents(q.mask));
  EXPECT_TRUE(sHost->current());
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLint>(hostFramebuffer), bound);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLint>(hostFramebuffer), bound);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &hostFramebuffer);
  glDeleteTextures(2, textures);
}

// With the dump switch on, the input, the output and the gain mask are written under the dump
// root, named by the working geometry (the input's stride in pixels and scanline) and, for the
// mask, by its width and scanline, each holding the bytes of its graphic buffer.
TEST_F(AITMPath, DumpsTheBuffersItWorkedOn) {
  const std::string dir =
      Deliverable::get().root() + "/sdcard/Android/data/com.tavon.camera/files/spdebug/odtdump";
  for (size_t at = dir.find('/', Deliverable::get().root().size() + 1);;
       at = dir.find('/', at + 1)) {
    mkdir(dir.substr(0, at).c_str(), 0755);
    if (at == std::string::npos) break;
  }
  qvtest::ScopedProperty on("persist.camera.odt.dump", "1");
  char id[] = "aitm1";
  AitmRequest q(100, 90, 40, 30);
  q.r.params.put<char*>(rec::InputParams::dumpDataId, id);
  ASSERT_EQ(0, q.run(*sPhoto));
  const struct {
    const char* file;
    ShareBuffer* buffer;
    size_t bytes;
  } expected[] = {{"aitm1_rawDump_128x90_odt_input_p010.raw", q.p010, 128 * 135 * 2},
                  {"aitm1_rawDump_128x90_odt_output_nv21.raw", q.nv21, 128 * 135},
                  {"aitm1_rawDump_40x30_odt_gainMask_rgb888.raw", q.mask, 64 * 3 * 30}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.file);
    const std::string data = qvtest::readFile(dir + "/" + e.file);
    ASSERT_EQ(data.size(), e.bytes);
    const std::vector<uint8_t> buffer = contents(e.buffer);
    EXPECT_EQ(0, memcmp(data.data(), buffer.data(), e.bytes));
  }
  // The dump facility stays for the rest of the process; the suite's memory check wants it gone.
  auto release =
      reinterpret_cast<void (*)()>(Deliverable::get().lib().symbol("_ZN9DumpUtils7releaseEv"));
  ASSERT_NE(release, nullptr);
  release();
}

namespace {

// A picture of width x height P010 codes: a gentle ramp (flat to the operator's filters) with a
// field of one-pixel detail towards the right edge and a chroma tilt. Luma packed, then chroma
// pairs (U, V) of the 2 x 2 blocks.
struct Picture {
  Picture(int width_, int height_) : width(width_), height(height_) {
    luma.resize(static_cast<size_t>(width) * height);
    chroma.resize(static_cast<size_t>(width / 2) * (height / 2) * 2);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool detail = x >= width * 2 / 3 && y >= height / 4 && y < height * 3 / 4;
        const int ramp = 300 + 300 * x / width + 100 * y / height;
        luma[static_cast<size_t>(y) * width + x] =
            static_cast<uint16_t>(detail ? ramp + ((x + y) % 2 ? 150 : -150) : ramp);
      }
    for (int j = 0; j < height / 2; ++j)
      for (int i = 0; i < width / 2; ++i) {
        uint16_t* uv = &chroma[(static_cast<size_t>(j) * (width / 2) + i) * 2];
        uv[0] = static_cast<uint16_t>(470 + 80 * i / (width / 2));
        uv[1] = static_cast<uint16_t>(560 - 60 * j / (height / 2));
      }
  }
  int width, height;
  std::vector<uint16_t> luma, chroma;
};

// The picture in host buffers of one geometry: P010 input and NV21 output with rows of `pitch`
// pixels and the chroma plane from row `scanline`, and (maskWidth > 0) an RGB 888 gain mask
// with rows of maskPitch pixels over maskScanline rows. Every input sample outside the picture
// holds noise.
struct BufferGeometry {
  int pitch, scanline, maskPitch, maskScanline;
};

struct PictureRequest {
  PictureRequest(const Picture& p, const BufferGeometry& g, int mode, int maskWidth_,
                 int maskHeight_)
      : pic(p), geo(g), maskWidth(maskWidth_), maskHeight(maskHeight_) {
    p010 = ShareBuffer_Create(p.width, g.scanline, kP010, kUsage);
    nv21 = ShareBuffer_Create(p.width, g.scanline, kNV21, kUsage);
    EXPECT_NE(p010, nullptr);
    EXPECT_NE(nv21, nullptr);
    EXPECT_LE(g.pitch, static_cast<int>(ShareBuffer_GetStride(p010)));
    std::vector<uint16_t> codes(ShareBuffer_GetSize(p010) / 2);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(0, 1023);
    for (auto& c : codes) c = static_cast<uint16_t>(noise(rng));
    for (int y = 0; y < p.height; ++y)
      memcpy(&codes[static_cast<size_t>(y) * g.pitch], &p.luma[static_cast<size_t>(y) * p.width],
             2 * static_cast<size_t>(p.width));
    for (int j = 0; j < p.height / 2; ++j)
      memcpy(&codes[static_cast<size_t>(g.scanline + j) * g.pitch],
             &p.chroma[static_cast<size_t>(j) * (p.width / 2) * 2],
             2 * static_cast<size_t>(p.width / 2) * 2);
    std::vector<uint8_t> bytes(codes.size() * 2);
    memcpy(bytes.data(), codes.data(), bytes.size());
    fill(p010, bytes);
    fill(nv21, std::vector<uint8_t>(ShareBuffer_GetSize(nv21), kFill));

    r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, static_cast<uint32_t>(mode));
    r.params.put<const void*>(rec::InputParams::inputNativeHandle,
                              ShareBuffer_GetNativeHandle(p010));
    r.oParams.put<const void*>(rec::OutputParams::outputNativeHandle,
                               ShareBuffer_GetNativeHandle(nv21));
    r.image.put<uint32_t>(rec::Image::format, 9);
    r.image.put<int32_t>(rec::Image::width, p.width);
    r.image.put<int32_t>(rec::Image::height, p.height);
    r.image.put<int32_t>(rec::Image::stride, 2 * g.pitch);
    r.image.put<int32_t>(rec::Image::scanline, g.scanline);
    r.output.put<int32_t>(rec::Image::width, p.width);
    r.output.put<int32_t>(rec::Image::height, p.height);
    r.output.put<int32_t>(rec::Image::stride, g.pitch);
    r.output.put<int32_t>(rec::Image::scanline, g.scanline);
    if (maskWidth > 0) {
      mask = ShareBuffer_Create(maskWidth, g.maskScanline, kRGB888, kUsage);
      EXPECT_NE(mask, nullptr);
      EXPECT_LE(g.maskPitch, static_cast<int>(ShareBuffer_GetStride(mask)));
      fill(mask, std::vector<uint8_t>(ShareBuffer_GetSize(mask), kFill));
      r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle,
                                 ShareBuffer_GetNativeHandle(mask));
      r.gainMask.put<int32_t>(rec::Image::width, maskWidth);
      r.gainMask.put<int32_t>(rec::Image::height, maskHeight);
      r.gainMask.put<int32_t>(rec::Image::stride, 3 * g.maskPitch);
      r.gainMask.put<int32_t>(rec::Image::scanline, g.maskScanline);
    } else {
      r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr);
    }
  }
  ~PictureRequest() {
    ShareBuffer_Destroy(p010);
    ShareBuffer_Destroy(nv21);
    if (mask) ShareBuffer_Destroy(mask);
  }
  PictureRequest(const PictureRequest&) = delete;
  PictureRequest& operator=(const PictureRequest&) = delete;

  int run(Engine& engine) {
    return engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
  }
  // The NV21 picture packed: width x height luma, then the (V, U) pairs of its blocks.
  std::vector<uint8_t> nv21Picture() const {
    const std::vector<uint8_t> all = contents(nv21);
    std::vector<uint8_t> out;
    for (int y = 0; y < pic.height; ++y) {
      const auto row = all.begin() + static_cast<ptrdiff_t>(y) * geo.pitch;
      out.insert(out.end(), row, row + pic.width);
    }
    for (int j = 0; j < pic.height / 2; ++j) {
      const auto row = all.begin() + static_cast<ptrdiff_t>(geo.scanline + j) * geo.pitch;
      out.insert(out.end(), row, row + pic.width / 2 * 2);
    }
    return out;
  }
  // The gain mask packed: maskWidth x maskHeight RGB.
  std::vector<uint8_t> maskPicture() const {
    const std::vector<uint8_t> all = contents(mask);
    std::vector<uint8_t> out;
    for (int y = 0; y < maskHeight; ++y) {
      const auto row = all.begin() + static_cast<ptrdiff_t>(y) * 3 * geo.maskPitch;
      out.insert(out.end(), row, row + 3 * maskWidth);
    }
    return out;
  }

  const Picture& pic;
  BufferGeometry geo;
  int maskWidth, maskHeight;
  ShareBuffer* p010 = nullptr;
  ShareBuffer* nv21 = nullptr;
  ShareBuffer* mask = nullptr;
  Request r;
};

}  // namespace

// The same picture in tight buffers and in padded ones (rows aligned to 64 pixels, scanlines
// taller than the picture with the chroma planes starting there, noise in every padding sample)
// gives the same NV21 picture and gain mask within one code: neither padding columns nor padding
// rows reach the operator's reduction, filters or mask. Sizes that are not multiples of 4 leave
// the reduction a partial block at the right and bottom edges.
TEST_F(AITMPath, PaddingNeverReachesThePicture) {
  const struct {
    int width, height, mode, maskWidth, maskHeight;
    BufferGeometry padded;
  } cases[] = {{94, 66, 1, 47, 33, {128, 80, 64, 40}},
               {94, 66, 3, 0, 0, {128, 71, 0, 0}},
               {200, 120, 2, 100, 60, {256, 136, 128, 64}},
               {200, 120, 1, 0, 0, {256, 122, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " +
                 std::to_string(c.mode) + " mask " + std::to_string(c.maskWidth));
    const Picture pic(c.width, c.height);
    const BufferGeometry tight = {c.width, c.height, c.maskWidth, c.maskHeight};
    PictureRequest a(pic, tight, c.mode, c.maskWidth, c.maskHeight);
    PictureRequest b(pic, c.padded, c.mode, c.maskWidth, c.maskHeight);
    ASSERT_EQ(0, a.run(*sPhoto));
    ASSERT_EQ(0, b.run(*sPhoto));
    const std::vector<uint8_t> want = a.nv21Picture(), got = b.nv21Picture();
    const ByteDiff d = byteDiff(got.data(), want.data(), want.size());
    EXPECT_LE(d.max, 1) << "NV21 picture byte " << d.at << " of " << want.size();
    if (c.maskWidth > 0) {
      const std::vector<uint8_t> wantMask = a.maskPicture(), gotMask = b.maskPicture();
      const ByteDiff m = byteDiff(gotMask.data(), wantMask.data(), wantMask.size());
      EXPECT_LE(m.max, 1) << "gain mask byte " << m.at;
    }
  }
}

// Grey pictures of neutral 10-bit codes (chroma 512) through the whole request in every mode:
// flat, one-pixel lines both ways and a checkerboard, whose 4x reduction is flat. The NV21
// chroma stays within 3 codes of 128 and the gain mask's channels within 8 codes of each other.
TEST_F(AITMPath, NeutralPicturesStayNeutral) {
  const char* names[] = {"flat", "horizontal lines", "vertical lines", "checkerboard"};
  for (int pattern = 0; pattern < 4; ++pattern) {
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(std::string(names[pattern]) + " mode " + std::to_string(mode));
      AitmRequest q(100, 90, 40, 30);
      q.r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, static_cast<uint32_t>(mode));
      // Every row of the input, its padding included, holds the picture.
      const size_t lumaCodes = static_cast<size_t>(q.w) * q.height;
      for (int y = 0; y < q.height; ++y)
        for (int x = 0; x < q.w; ++x)
          q.codes[static_cast<size_t>(y) * q.w + x] = gfref::patternOn(pattern, x, y) ? 716 : 307;
      std::fill(q.codes.begin() + static_cast<std::ptrdiff_t>(lumaCodes), q.codes.end(), 512);
      std::vector<uint8_t> bytes(q.codes.size() * 2);
      memcpy(bytes.data(), q.codes.data(), bytes.size());
      fill(q.p010, bytes);
      ASSERT_EQ(0, q.run(*sPhoto));

      const std::vector<uint8_t> nv21 = contents(q.nv21);
      const size_t stride = ShareBuffer_GetStride(q.nv21);
      int chroma = 0;
      for (int y = 0; y < q.height / 2; ++y)
        for (int x = 0; x < q.width; ++x)
          chroma = std::max(chroma, std::abs(nv21[stride * q.height + y * stride + x] - 128));
      EXPECT_LE(chroma, 3);

      const std::vector<uint8_t> mask = contents(q.mask);
      const size_t maskStride = ShareBuffer_GetStride(q.mask) * 3;
      int spread = 0;
      for (int j = 0; j < q.maskHeight; ++j)
        for (int i = 0; i < q.maskWidth; ++i) {
          const uint8_t* px = &mask[j * maskStride + 3 * i];
          spread =
              std::max(spread, std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}));
        }
      EXPECT_LE(spread, 8);
    }
  }
}
