// The steps the engine's request paths share: gamma and colour-matrix checks, the curve, the
// table copy-back, host buffer shapes, the dump switch and dump writer, the elapsed line.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "HDRTransformImpl.h"
#include "algocore/utils/ElapsedTime.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "support/AccountedTest.h"
#include "support/OclTestSupport.h"
#include "support/TestSupport.h"
#include "utils/DumpUtils.h"

using framework::ocl::CLBuffer;

namespace {

// The shortest gamma table the check accepts; GammaCheckShortTables expects any length below it to
// be refused with a message naming 257.
constexpr int kLen = 257;

// Valid tables: 0, then strictly rising codes up to 1023.
struct Tables {
  // Builds valid tables: hlg[i] is i*1023/(len-1) and srgb is the mean of that and i, so with len
  // 257 hlg[1] = 3, srgb[1] = (3+1)/2 = 2, and hlg[256] = 1023. Both rise by at least 2 per step,
  // so they stay strictly rising.
  explicit Tables(int len = kLen) : hlg(len), srgb(len) {
    for (int i = 0; i < len; ++i) {
      hlg[i] = i * 1023 / (len - 1);
      srgb[i] = (i * 1023 / (len - 1) + i) / 2;
    }
    params.hlgGammaLen = params.srgbGammaLen = len;
    params.hlgGammaTab = hlg.data();
    params.srgbGammaTab = srgb.data();
  }
  std::vector<int32_t> hlg;
  std::vector<int32_t> srgb;
  // params points into this object's own vectors, so a Tables must be used where it was built; a
  // copy would still point at the original's data.
  HDRTransformInputParams params = {};
};

// Collects the text of every line logged under the "odt" tag since the last logClear. Tests
// compare these lines exactly, trailing newline included.
std::vector<std::string> odtLines() {
  std::vector<std::string> out;
  for (const auto& e : qvtest::logLines("odt")) out.push_back(e.text);
  return out;
}

class EngineSteps : public qvtest::AccountedTest {};

}  // namespace

TEST_F(EngineSteps, GammaCheckRefusals) {
  // index -1: the line is given; otherwise the error line of that index.
  const struct {
    const char* what;
    std::function<void(Tables&)> change;
    int status;
    int index;
    const char* line;
  } cases[] = {
      {"lengths differ", [](Tables& t) { t.params.srgbGammaLen = kLen - 1; }, 769, -1,
       "inputGammaCheck: hlgGammaLen != srgbGammaLen\n"},
      {"null HLG table", [](Tables& t) { t.params.hlgGammaTab = nullptr; }, 1025, -1,
       "NULL == hlgGammaTab || NULL == srgbGammaTab\n"},
      {"null sRGB table", [](Tables& t) { t.params.srgbGammaTab = nullptr; }, 1025, -1,
       "NULL == hlgGammaTab || NULL == srgbGammaTab\n"},
      {"HLG entry 1 of 1024", [](Tables& t) { t.hlg[1] = 1024; }, 769, -1,
       "inputGammaCheck return error, hlgGammaTab[1] = 1024, srgbGammaTab[1] = 2\n"},
      {"first entry not 0", [](Tables& t) { t.hlg[0] = 5; }, 769, 0, nullptr},
      {"sRGB entry 100 of 0", [](Tables& t) { t.srgb[100] = 0; }, 769, 100, nullptr},
      {"HLG falls back at 200", [](Tables& t) { t.hlg[200] = t.hlg[199] - 1; }, 769, 200, nullptr},
      {"sRGB falls back at 3", [](Tables& t) { t.srgb[3] = t.srgb[2] - 1; }, 769, 3, nullptr},
      {"last entry above 1023", [](Tables& t) { t.srgb[kLen - 1] = 1100; }, 769, 256, nullptr},
  };
  // Each case starts from fresh valid tables and clears the log, so the one expected line comes
  // only from this call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tables t;
    c.change(t);
    platform::logClear();
    EXPECT_EQ(HDRTransformImpl::inputGammaCheck(&t.params), c.status);
    // A case gives either a fixed line or an index; with an index, the expected line is printed
    // from the changed tables. For "last entry above 1023" that is index 256 with hlg 1023 and
    // srgb 1100.
    std::string line = c.line ? c.line : "";
    if (c.index >= 0) {
      char buf[120];
      snprintf(buf, sizeof(buf),
               "inputGammaCheck return error, hlgGammaTab[%d] = %d, srgbGammaTab[%d] = %d\n",
               c.index, t.hlg[c.index], c.index, t.srgb[c.index]);
      line = buf;
    }
    EXPECT_EQ(odtLines(), std::vector<std::string>{line});
  }
  platform::logClear();
  // A null record is refused with the same status as a null table, before anything else is read.
  EXPECT_EQ(HDRTransformImpl::inputGammaCheck(nullptr), 1025);
  EXPECT_EQ(odtLines(), std::vector<std::string>{"NULL == inputParams\n"});
}

// Tables shorter than the five sampled entries are refused without reading past their end
// (the vectors are exactly as long as the record says, so ASan sees any such read).
TEST_F(EngineSteps, GammaCheckShortTables) {
  for (int len : {256, 2, 1, 0, -1}) {
    SCOPED_TRACE(len);
    // The vectors hold at least 2 entries, because the constructor divides by len - 1 and a length
    // of 0 or below cannot size a vector. The record then claims the length under test.
    Tables t(len > 1 ? len : 2);
    t.params.hlgGammaLen = t.params.srgbGammaLen = len;
    platform::logClear();
    EXPECT_EQ(HDRTransformImpl::inputGammaCheck(&t.params), 769);
    EXPECT_EQ(odtLines(), std::vector<std::string>{"inputGammaCheck: gamma table length " +
                                                   std::to_string(len) + " is below 257\n"});
  }
}

TEST_F(EngineSteps, GammaCheckPassesAndLogsTheSamples) {
  Tables t;
  // Setting hlg[256] to hlg[255] gives 1019 twice (255*1023/256 truncates to 1019), and the check
  // must still pass.
  t.hlg[256] = t.hlg[255];  // equal neighbours are not a fall
  ASSERT_EQ(HDRTransformImpl::inputGammaCheck(&t.params), 0);
  // On success the check logs entries 1, 50, 100, 255 and 256 of each table, with no trailing
  // newline. The literal below pins the hlg values: 3, 199, 399, 1019, 1019.
  char hlg[160], srgb[160];
  snprintf(hlg, sizeof(hlg),
           "GammaCheck_hlg: hlg[1]=%d, hlg[50]=%d, hlg[100]=%d, hlg[255]=%d, hlg[256]=%d", t.hlg[1],
           t.hlg[50], t.hlg[100], t.hlg[255], t.hlg[256]);
  snprintf(srgb, sizeof(srgb),
           "GammaCheck_srgb: srgb[1]=%d, srgb[50]=%d, srgb[100]=%d, srgb[255]=%d, srgb[256]=%d",
           t.srgb[1], t.srgb[50], t.srgb[100], t.srgb[255], t.srgb[256]);
  EXPECT_EQ(odtLines(), (std::vector<std::string>{hlg, srgb}));
  EXPECT_EQ(std::string(hlg),
            "GammaCheck_hlg: hlg[1]=3, hlg[50]=199, hlg[100]=399, "
            "hlg[255]=1019, hlg[256]=1019");
}

TEST_F(EngineSteps, ColourMatrixCheck) {
  // Builds the line logged for a row that passes, printed with %f like the check's own output.
  auto pass = [](int i, float a, float b, float c) {
    char line[200];
    snprintf(line, sizeof(line),
             "inputCCMCheck: ccmData[%d] = %f, ccmData[%d] = %f, ccmData[%d] = %f", i, a, i + 1, b,
             i + 2, c);
    return std::string(line);
  };
  HDRTransformInputParams params = {};
  // Each row sums to 1.0009 (for example 1.2 - 0.1 - 0.0991), just inside the 0.001 band around 1,
  // so all three rows pass and are logged.
  float ccm[9] = {1.2f, -0.1f, -0.0991f, 0.5f, 0.5f, 0.0009f, 0, 0, 1.0009f};
  params.ccmData = ccm;
  EXPECT_EQ(HDRTransformImpl::inputCCMCheck(&params), 0);
  EXPECT_EQ(odtLines(), (std::vector<std::string>{pass(0, ccm[0], ccm[1], ccm[2]),
                                                  pass(3, ccm[3], ccm[4], ccm[5]),
                                                  pass(6, ccm[6], ccm[7], ccm[8])}));

  // Second row 1.002: the first row was logged as passing, then the failure with 3, 4, 5.
  float bad[9] = {1, 0, 0, 0.502f, 0.5f, 0, 0, 0, 1};
  // This row sums to 1.002, outside the band. Rows are checked in order, so row one's pass line
  // comes first and the check stops at row two.
  params.ccmData = bad;
  platform::logClear();
  EXPECT_EQ(HDRTransformImpl::inputCCMCheck(&params), 769);
  char fail[200];
  snprintf(fail, sizeof(fail),
           "inputCCMCheck return error, ccmData invalid! ccmData[3] = %f, ccmData[4] = %f, "
           "ccmData[5] = %f",
           bad[3], bad[4], bad[5]);
  EXPECT_EQ(odtLines(), (std::vector<std::string>{pass(0, 1, 0, 0), fail}));

  // A third row just below 1 - 0.001 fails too.
  float low[9] = {1, 0, 0, 0, 1, 0, 0.3f, 0.3f, 0.398f};
  params.ccmData = low;
  EXPECT_EQ(HDRTransformImpl::inputCCMCheck(&params), 769);

  platform::logClear();
  params.ccmData = nullptr;
  EXPECT_EQ(HDRTransformImpl::inputCCMCheck(&params), 1025);
  // The null ccmData line comes before the null record line because the two calls run in that
  // order with no logClear between them.
  EXPECT_EQ(HDRTransformImpl::inputCCMCheck(nullptr), 1025);
  EXPECT_EQ(odtLines(), (std::vector<std::string>{"NULL == ccmData\n", "NULL == inputParams\n"}));
}

TEST_F(EngineSteps, TableCopyBack) {
  const struct {
    const char* what;
    int len;
    bool hlgOut;
    bool srgbOut;
    bool crosswise;
    bool written;
  } cases[] = {
      {"straight", kLen, true, true, false, true},
      {"crosswise", kLen, true, true, true, true},
      {"one entry", 1, true, true, false, true},
      {"no HLG output table", kLen, false, true, false, false},
      {"no sRGB output table", kLen, true, false, false, false},
      {"length 0", 0, true, true, false, false},
  };
  // The output tables are filled with this mark; source entries stay within 0..1023, so they can
  // never equal it, and any untouched slot still shows it.
  constexpr int32_t kMark = 0x5A5A5A5A;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tables t;
    // Only hlgGammaLen is changed, and the expected copy length below follows it, so the copy
    // length is taken from the HLG length.
    t.params.hlgGammaLen = c.len;
    // One entry longer than kLen, so a write past the copy length would show up at index kLen.
    std::vector<int32_t> outHlg(kLen + 1, kMark), outSrgb(kLen + 1, kMark);
    HDRTransformOutputParams out = {};
    out.hlgGammaTab = c.hlgOut ? outHlg.data() : nullptr;
    out.srgbGammaTab = c.srgbOut ? outSrgb.data() : nullptr;
    HDRTransformImpl::copyBackGammaTables(&t.params, &out, c.crosswise);
    // With crosswise set, the HLG output receives the sRGB source and the other way round.
    const auto& hlgSource = c.crosswise ? t.srgb : t.hlg;
    const auto& srgbSource = c.crosswise ? t.hlg : t.srgb;
    for (int i = 0; i <= kLen; ++i) {
      // Nothing is copied into either output when one output table is null or the length is 0.
      // Otherwise exactly the first len entries of both are copied, so "one entry" copies index 0
      // only.
      const bool copied = c.written && i < c.len;
      ASSERT_EQ(outHlg[i], copied ? hlgSource[i] : kMark) << i;
      ASSERT_EQ(outSrgb[i], copied ? srgbSource[i] : kMark) << i;
    }
  }
}

TEST_F(EngineSteps, CurveFromIdentityTables) {
  Tables t;
  // The same table is passed as both sides, so the curve should be the identity: entry i close to
  // i/1023, within about one code step (1/1023 is about 0.00098).
  float* curve = HDRTransformImpl::newCurveTable(t.hlg.data(), t.hlg.data(), kLen, __LINE__);
  ASSERT_NE(curve, nullptr);
  for (int i = 0; i < HDRTransformImpl::kCurveEntries; ++i) {
    ASSERT_NEAR(curve[i], i / 1023.0f, 1e-3f) << i;
  }
  HDRTransformImpl::freeCurveTable(curve);
}

TEST_F(EngineSteps, HostBufferShapesRefused) {
  using K = HDRTransformImpl::HostBufferKind;
  const struct {
    K kind;
    // Each case breaks one rule: a zero or negative dimension, a height of 5 over a scanline of 4,
    // or a row wider than its stride, for example 9 P010 samples of 16 bits needing 18 bytes
    // against a stride of 16.
    int width, height, stride, scanline;
  } cases[] = {
      {K::kP010, 0, 4, 16, 4},  {K::kP010, 8, -1, 16, 4},  {K::kP010, 8, 4, 0, 4},
      {K::kP010, 8, 4, 16, 0},  {K::kP010, 8, 5, 16, 4},   {K::kP010, 9, 4, 16, 4},
      {K::kNV21, 9, 4, 8, 4},   {K::kRGB888, 6, 4, 15, 4}, {K::kRgbaF16, 4, 4, 24, 4},
      {K::kNV21, -8, 4, -8, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << ": " << c.width << "x" << c.height << " s "
                                      << c.stride << " sl " << c.scanline);
    platform::logClear();
    // A 1x1 buffer, so the width check below can show that a refused import leaves it unchanged.
    CLBuffer out(CLBuffer::CLMEM_CPU_MEM, 1, 1, framework::ocl::CLMEM_U8C1, 3);
    int handle = 0;
    EXPECT_EQ(HDRTransformImpl::importHostBuffer(&out, c.kind, &handle, c.width, c.height, c.stride,
                                                 c.scanline, CLBuffer::CLMEM_GPU_BUF),
              770);
    EXPECT_EQ(out.width(), 1u) << "the buffer is left as it was";
    char line[100];
    snprintf(line, sizeof(line), "invalid image size (w=%d, h=%d, s=%d, sl=%d)\n", c.width,
             c.height, c.stride, c.scanline);
    EXPECT_EQ(odtLines(), std::vector<std::string>{line});
  }
}

TEST_F(EngineSteps, FormatDumpNameStaysInItsHundredBytes) {
  char buffer[130];
  // 0x7E is a sentinel; every byte from 100 on must still hold it after formatting.
  memset(buffer, 0x7E, sizeof(buffer));
  // The full name would be "rawDump_4000x3000_" plus 150 characters. It must be cut to 99
  // characters plus the terminator, within the first 100 bytes.
  HDRTransformImpl::formatDumpName(buffer, "rawDump_%dx%d_%s", 4000, 3000,
                                   std::string(150, 'n').c_str());
  EXPECT_EQ(strlen(buffer), 99u);
  for (size_t i = 100; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], 0x7E) << i;
}

// The steps' elapsed lines: one per log or lap, each lap timed from the one before.
TEST_F(EngineSteps, ElapsedLines) {
  hr_ixen::ElapsedTime clock;
  // The lap must report at least the 50 ms slept, and below 10 s, which rules out a value far off
  // from the sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  clock.lap("HDRTransformImpl_test_STEP");
  clock.log("HDRTransformImpl_test_ALL");
  auto lines = qvtest::logLines("zuveravoz");
  ASSERT_EQ(lines.size(), 2u);
  const char* labels[] = {"HDRTransformImpl_test_STEP", "HDRTransformImpl_test_ALL"};
  double ms[2] = {};
  for (int i = 0; i < 2; ++i) {
    std::smatch m;
    // Each line must be the label, " elapsed time: ", a number with exactly three decimals, then "
    // ms" and a newline.
    ASSERT_TRUE(std::regex_match(
        lines[i].text, m,
        std::regex(std::string(labels[i]) + R"( elapsed time: (\d+\.\d{3}) ms\n)")))
        << lines[i].text;
    ms[i] = std::stod(m[1]);
  }
  EXPECT_GE(ms[0], 50.0);
  EXPECT_LT(ms[0], 10000.0);
  // log comes right after lap, so its time must be shorter than the lap's; it would not be if the
  // lap had left the start point where it was.
  EXPECT_LT(ms[1], ms[0]);  // the lap restarted the clock
}

// The dump switch and the dump writer, under a temporary device root.
class EngineDumps : public EngineSteps {
 protected:
  // Created under the temporary root, which HOST_DEVICE_ROOT points the code at.
  static constexpr const char* kDumpDir =
      "/sdcard/Android/data/com.tavon.camera/files/spdebug/odtdump";

  void SetUp() override {
    EngineSteps::SetUp();
    std::string path = mRoot.path();
    std::string rest = kDumpDir;
    // Walks the path one slash at a time: the first pass creates "/sdcard" under the root. When
    // find returns npos, substr takes the whole path, so the last pass creates the final
    // directory. mkdir must succeed each time, which only holds in a fresh root.
    size_t at = 1;
    while (at != std::string::npos) {
      at = rest.find('/', at + 1);
      ASSERT_EQ(mkdir((path + rest.substr(0, at)).c_str(), 0755), 0);
    }
  }
  void TearDown() override {
    DumpUtils::release();
    EngineSteps::TearDown();
  }
  std::string dumpPath(const std::string& name) const {
    return mRoot.path() + kDumpDir + "/" + name;
  }
  std::vector<std::string> dumpFiles() const {
    std::vector<std::string> out;
    if (DIR* d = opendir((mRoot.path() + kDumpDir).c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }
  HDRTransformInputParams withId(const char* id) {
    HDRTransformInputParams p = {};
    // The field is a non-const char*; the const_cast lets string literals serve as ids.
    p.dumpDataId = const_cast<char*>(id);
    return p;
  }

  qvtest::TempDir mRoot;
  // Declared after mRoot so the root exists before the variable is set. Members are destroyed in
  // reverse order, so the variable is restored before the directory goes.
  qvtest::ScopedEnv mEnv{"HOST_DEVICE_ROOT", mRoot.path()};
};

TEST_F(EngineDumps, SwitchOnWritesEachDepthWithExactBytes) {
  qvtest::ScopedProperty on("persist.camera.odt.dump", "1");
  char id[8] = "t1";
  HDRTransformInputParams params = withId(id);
  ASSERT_TRUE(HDRTransformImpl::dumpSwitch(&params));
  // The files below are still named "t1_", so the switch must have kept its own copy of the id.
  strcpy(id, "xx");  // the id was copied

  // A P010 frame of stride 16 bytes and scanline 4: 8 x 6 samples of 16 bits.
  CLBuffer p010(CLBuffer::CLMEM_CPU_MEM, 8, 6, framework::ocl::CLMEM_U16C1, 3);
  CLBuffer nv21(CLBuffer::CLMEM_CPU_MEM, 8, 6, framework::ocl::CLMEM_U8C1, 3);
  CLBuffer rgbaF16(CLBuffer::CLMEM_CPU_MEM, 2, 2, framework::ocl::CLMEM_F16C4, 3);
  CLBuffer curve(CLBuffer::CLMEM_CPU_MEM, 3, 1, framework::ocl::CLMEM_F32C1, 3);
  for (CLBuffer* b : {&p010, &nv21, &rgbaF16, &curve}) {
    // Each byte is filled with i*7+1, so a shifted or truncated write would not match the buffer
    // byte for byte.
    auto* bytes = static_cast<uint8_t*>(b->hostPtr());
    for (size_t i = 0; i < b->total(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  HDRTransformImpl::dumpFile(p010, "rawDump_%dx%d_odt_input_p010", 8, 4);
  HDRTransformImpl::dumpFile(nv21, "rawDump_%dx%d_odt_output_nv21", 8, 4);
  HDRTransformImpl::dumpFile(rgbaF16, "rawDump_%dx%d_rgbaf16", 2, 2);
  HDRTransformImpl::dumpFile(curve, "curve");

  const struct {
    const char* file;
    CLBuffer* buffer;
    size_t bytes;
  } expected[] = {{"t1_rawDump_8x4_odt_input_p010.raw", &p010, 96},
                  {"t1_rawDump_8x4_odt_output_nv21.raw", &nv21, 48},
                  {"t1_rawDump_2x2_rgbaf16.raw", &rgbaF16, 32},
                  {"t1_curve.raw", &curve, 12}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.file);
    const std::string data = qvtest::readFile(dumpPath(e.file));
    ASSERT_EQ(data.size(), e.bytes);
    EXPECT_EQ(memcmp(data.data(), e.buffer->hostPtr(), e.bytes), 0);
  }
  // Exactly these four files and no others.
  EXPECT_EQ(dumpFiles().size(), 4u);
}

TEST_F(EngineDumps, SwitchOffOrRefusedIdWritesNothing) {
  CLBuffer samples(CLBuffer::CLMEM_CPU_MEM, 4, 1, framework::ocl::CLMEM_U16C1, 3);
  HDRTransformInputParams params = withId("t1");
  // Of the values tried, "1" is the only one that turns dumps on: empty, "0", "2" and "11" all
  // leave the switch off.
  for (const char* value : {"", "0", "2", "11"}) {
    SCOPED_TRACE(value);
    qvtest::ScopedProperty prop("persist.camera.odt.dump", value);
    EXPECT_FALSE(HDRTransformImpl::dumpSwitch(&params));
  }
  {
    // A path component from the host is refused: no file under the root or beside it.
    qvtest::ScopedProperty on("persist.camera.odt.dump", "1");
    for (const char* id : {"../t1", "a/b", ".."}) {
      SCOPED_TRACE(id);
      HDRTransformInputParams bad = withId(id);
      // The switch still reports on for such an id, yet dumpFile writes nothing.
      EXPECT_TRUE(HDRTransformImpl::dumpSwitch(&bad));
      HDRTransformImpl::dumpFile(samples, "rawDump_%dx%d_x", 4, 1);
      EXPECT_TRUE(dumpFiles().empty());
    }
  }
  // The dump directory's parent, checked so that an id of "../t1" could not have placed a file
  // beside it.
  std::string parent = dumpPath("..");
  EXPECT_FALSE(qvtest::fileExists(parent + "/t1_rawDump_4x1_x.raw"));
}

// A GPU buffer is finished and copied to the CPU before it is written.
TEST_F(EngineDumps, GpuBufferIsCopiedBack) {
  // The OpenCL engine needs a kernel cache folder under the root before init.
  ASSERT_NO_FATAL_FAILURE(ocltest::makeCacheFolder(mRoot.path()));
  ASSERT_EQ(framework::ocl::CLEngine::createInstance(false), 0);
  ASSERT_EQ(
      framework::ocl::CLEngine::getInstance()->init(
          "transform", ocltest::kCachePath, framework::ocl::CLEngine::KERNEL_COM_BINARY_FIRST),
      0);
  {
    qvtest::ScopedProperty on("persist.camera.odt.dump", "1");
    HDRTransformInputParams params = withId("g1");
    ASSERT_TRUE(HDRTransformImpl::dumpSwitch(&params));
    float values[5] = {0.f, 0.25f, 0.5f, 1.f, -2.f};
    float source[5];
    memcpy(source, values, sizeof(values));
    CLBuffer gpu = HDRTransformImpl::uploadFloats(source, 5);
    // The caller may reuse or free its table as soon as the upload returns.
    memset(source, 0xA5, sizeof(source));
    ASSERT_NE(gpu.ptr(), nullptr);
    // The buffer has no host memory, so dumpFile has to bring the data back from the device
    // itself.
    ASSERT_EQ(gpu.hostPtr(), nullptr);
    HDRTransformImpl::dumpFile(gpu, "curve_gpu");
    const std::string data = qvtest::readFile(dumpPath("g1_curve_gpu.raw"));
    ASSERT_EQ(data.size(), sizeof(values));
    EXPECT_EQ(memcmp(data.data(), values, sizeof(values)), 0);
  }
  // The engine instance is created by this test, so it is released here.
  framework::ocl::CLEngine::releaseInstance();
}

// A handle deleted without destroy still stops its workers and drops its OpenCL reference.
TEST_F(EngineSteps, DestructorReleasesWhatInitSetUp) {
  qvtest::TempDir root;
  qvtest::ScopedEnv env("HOST_DEVICE_ROOT", root.path());
  ASSERT_NO_FATAL_FAILURE(ocltest::makeCacheFolder(root.path()));
  // Counts this process's threads whose name starts with "tp_"; rfind with position 0 only matches
  // a prefix.
  auto poolThreads = [] {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
      while (dirent* e = readdir(d)) {
        std::string comm = qvtest::readFile(std::string("/proc/self/task/") + e->d_name + "/comm");
        n += comm.rfind("tp_", 0) == 0 ? 1 : 0;
      }
      closedir(d);
    }
    return n;
  };
  HDRTransformInitParams init = {};
  init.APIType = HDR_API_PHOTO;
  init.odtOnly = 1;  // with gpuPhotoDisable 0: the GL photo engine
  auto* engine = new HDRTransformImpl();
  // A successful init starts four such pool threads and creates the OpenCL engine instance.
  EXPECT_EQ(engine->init(&init), 0);
  EXPECT_EQ(poolThreads(), 4);
  EXPECT_NE(framework::ocl::CLEngine::getInstanceSync(), nullptr);
  // Deleting without destroy must bring the pool count to 0 and clear the OpenCL instance.
  delete engine;
  EXPECT_EQ(poolThreads(), 0);
  EXPECT_EQ(framework::ocl::CLEngine::getInstanceSync(), nullptr);
}
