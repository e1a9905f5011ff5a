// The image buffer dumpers: raw previews, float triples, gray and RGB BMPs, Bayer previews and
// flow planes, checked against file bytes and decoded BMP pixels.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "BmpTestSupport.h"
#include "utils/DumpUtils.h"

namespace {

using bmptest::Image;
using bmptest::Pixel;

class DumpImageTest : public bmptest::DumpFixture {};

template <typename T>
std::string bytesOf(const std::vector<T>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The Bayer preview curve, from its definition in double precision.
uint8_t curveRef(int v) {
  return static_cast<uint8_t>(std::floor(std::sqrt((v - 64) / 960.0) * 255.0));
}

Pixel gray(uint8_t v) { return {v, v, v}; }

TEST_F(DumpImageTest, RawPreviewsAndBlocksWriteExactBytesUnderTheirNames) {
  float rgb[] = {0.5f, 1.0f, 0.0f};
  float raw1x4[] = {0.2f, 0.4f, 0.6f, 0.8f};
  // Scaled with k = 255: e8..11 = 255, 255, 255, 510 (mean 318 -> 62); greens -255 and zeros
  // (sum -255 >> 3 = -32 -> 224, not -31); e4..7 = 0, 0, 0, 127 (mean 31).
  float raw1x16[16] = {-1, 0, 0, 0, 0, 0, 0, 0.5f, 1, 1, 1, 2, 0, 0, 0, 0};
  float rgba[] = {0.5f, 1.0f, 0.0f, 2.0f};
  unsigned short model[] = {0x1234, 0xABCD, 0x00FF};
  unsigned char mask[] = {9, 8, 7, 6, 5};
  unsigned short p010[] = {0x0102, 0x0304};
  float triples[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  half halves[] = {half(1.0f), half(-2.0f), half(0.5f), half(9.0f),
                   half(3.0f), half(4.0f),  half(5.0f), half(9.0f)};

  struct Case {
    const char* file;
    std::function<void()> run;
    std::string expected;
  } cases[] = {
      // The previews but the RGBA one leave the data id out of the name.
      {"a.raw", [&] { dump->dumpRgbImage(const_cast<char*>("a"), rgb, 1, 1.0f); },
       bytes({127, 255, 0, 255})},
      {"r4.raw", [&] { dump->dumpRaw1x4Image(const_cast<char*>("r4"), raw1x4, 1, 1.0f); },
       bytes({153, 127, 102, 255})},
      {"r16.raw", [&] { dump->dumpRaw1x16Image(const_cast<char*>("r16"), raw1x16, 1, 1.0f); },
       bytes({62, 224, 31, 255})},
      {"req7_rgba.raw", [&] { dump->dumpRgbaImage(const_cast<char*>("rgba"), rgba, 1, 1.0f); },
       bytes({127, 255, 0, 254})},
      {"model.raw", [&] { dump->dumpModelImage(const_cast<char*>("model"), model, 1, 9.0f); },
       bytes({0x12, 0xAB, 0x00, 0xFF})},
      {"m.yuv", [&] { dump->dumpMotionMaskImage(const_cast<char*>("m"), mask, 4); },
       bytes({9, 8, 7, 6})},
      {"p.p010", [&] { dump->dumpP010Image(const_cast<char*>("p"), p010, 3); },
       bytes({0x02, 0x01, 0x04})},
      // Step 6: elements 0, 1, 2 and 6, 7, 8 as 24 bytes.
      {"req7_t6.bin", [&] { dump->dumpRgbImage_bin(const_cast<char*>("t6"), triples, 2, 0, 6); },
       bytesOf(std::vector<float>{1, 2, 3, 7, 8, 9})},
      {"req7_t4.bin", [&] { dump->dumpRgbImage_bin(const_cast<char*>("t4"), triples, 2, 0); },
       bytesOf(std::vector<float>{1, 2, 3, 5, 6, 7})},
      {"req7_h4.bin", [&] { dump->dumpRgbImage_bin(const_cast<char*>("h4"), halves, 2, 0); },
       bytesOf(std::vector<float>{1, -2, 0.5f, 3, 4, 5})},
      {"req7_h3.bin", [&] { dump->dumpRgbImage_bin(const_cast<char*>("h3"), halves, 2, 0, 3); },
       bytesOf(std::vector<float>{1, -2, 0.5f, 9, 3, 4})},
  };
  // Disabled: no file at all.
  for (const Case& c : cases) c.run();
  EXPECT_TRUE(allFiles().empty());

  dump->enableDump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    c.run();
    EXPECT_EQ(qvtest::readFile(dumped(c.file)), c.expected);
  }
  EXPECT_EQ(allFiles().size(), std::size(cases));
  EXPECT_TRUE(takeLines().empty());
}

TEST_F(DumpImageTest, GrayBmpsScaleClampOrMaskTheirSamples) {
  dump->enableDump();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  unsigned short u16[] = {0, 32768, 65535};
  unsigned char u8[] = {0, 7, 255};
  float f32[] = {-0.5f, 0.5f, 2.0f, nan};
  half f16[] = {half(-0.5f), half(0.5f), half(2.0f), half(nan)};
  unsigned char mask[] = {0, 3, 255};
  auto gray = [](std::initializer_list<int> v) {
    std::vector<Pixel> out;
    for (int b : v) out.push_back({uint8_t(b), uint8_t(b), uint8_t(b)});
    return out;
  };
  struct Case {
    const char* name;
    std::function<void(char*)> run;
    std::vector<Pixel> expected;
  } cases[] = {
      {"u16.bmp", [&](char* n) { dump->dumpFile_bmp(n, u16, 3, 1); }, gray({0, 127, 255})},
      {"u8.bmp", [&](char* n) { dump->dumpFile_bmp(n, u8, 3, 1); }, gray({0, 7, 255})},
      // Clamped bytes of v x 255; NaN gives 0.
      {"f32.bmp", [&](char* n) { dump->dumpFile_bmp(n, f32, 2, 2); }, gray({0, 127, 255, 0})},
      {"f16.bmp", [&](char* n) { dump->dumpFile_bmp(n, f16, 2, 2); }, gray({0, 127, 255, 0})},
      {"mask.bmp", [&](char* n) { dump->dumpFile_bmp0_1(n, mask, 3, 1); }, gray({0, 255, 255})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    c.run(&name[0]);
    EXPECT_EQ(bmptest::decodeFile(dumped(std::string("req7_") + c.name)).pixels, c.expected);
  }
  EXPECT_TRUE(takeLines().empty());

  // An empty float image is an allocation failure; the mask dumper does nothing at all.
  char name[] = "empty.bmp";
  dump->dumpFile_bmp(name, f32, 0, 0);
  dump->dumpFile_bmp(name, f16, 0, 3);
  dump->dumpFile_maskbmp(name, mask, 3, 1);
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_empty.bmp")));
  EXPECT_EQ(takeLines(), std::vector<std::string>(2,
                                                  "[DumpUtils] Failed to ALGO_MEM_MALLOC to "
                                                  "rgbBuf!\n"));
}

TEST_F(DumpImageTest, RgbBmpsWriteBgrOfTheChosenTriple) {
  char name[] = "rgb.bmp";
  // Two pixels of two triples each.
  float six[] = {0.1f, 0.2f, 0.3f, 1.0f, 0.5f, 0.0f, 2.0f, -0.5f, 0.0f, 0.0f, 0.0f, 1.0f};
  unsigned short u16[] = {0, 1, 2, 3, 255, 256};
  dump->dumpRgbImage_bmp(name, six, 2, 1, 0);
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_rgb.bmp"))) << "needs the enabled flag";

  dump->enableDump();
  // Offset 0: the first triple; scaled bytes wrap (2 x 255 = 510 -> 254, -127 -> 129).
  dump->dumpRgbImage_bmp(name, six, 2, 1, 0);
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_rgb.bmp")).pixels,
            (std::vector<Pixel>{{76, 51, 25}, {0, 129, 254}}));
  dump->dumpRgbImage_bmp(name, six, 2, 1, 1);
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_rgb.bmp")).pixels,
            (std::vector<Pixel>{{0, 127, 255}, {255, 0, 0}}));
  // 16-bit: the low byte of v x 255, so 0, 1, 2 give 0, 255, 254.
  dump->dumpRgbImage_bmp(name, u16, 2, 1);
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_rgb.bmp")).pixels,
            (std::vector<Pixel>{{254, 255, 0}, {0, 1, 253}}));
  EXPECT_TRUE(takeLines().empty());

  // An offset past the pixel's two triples is refused.
  std::remove(dumped("req7_rgb.bmp").c_str());
  dump->dumpRgbImage_bmp(name, six, 2, 1, 2);
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_rgb.bmp")));
  EXPECT_EQ(takeLines().size(), 1u);
}

TEST_F(DumpImageTest, ChannelCountBmpsConvertPadAndGate) {
  // Not gated by the enabled flag: only by their own argument.
  char name[] = "cc.bmp";
  const std::string file = dumped("req7_cc.bmp");

  // FP32, 5 x 1, 3 channels, max 2: handed over as 8 x 1 with black pad pixels; above max 255,
  // negative 0.
  float f32[] = {1.0f, 3.0f, -1.0f, 0.5f, 0.25f, 0.0f, 2.0f, 2.0f,
                 2.0f, 0.0f, 0.0f,  0.0f, 1.0f,  1.0f, 1.0f};
  dump->dumpRgbImageFP32_bmp(name, f32, 5, 1, 3, 2.0f, false);
  EXPECT_TRUE(allFiles().empty());
  dump->dumpRgbImageFP32_bmp(name, f32, 5, 1, 3, 2.0f, true);
  Image image = bmptest::decodeFile(file);
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.pixels, (std::vector<Pixel>{{0, 255, 127},
                                              {0, 31, 63},
                                              {255, 255, 255},
                                              {0, 0, 0},
                                              {127, 127, 127},
                                              {0, 0, 0},
                                              {0, 0, 0},
                                              {0, 0, 0}}));

  // U8, 4 channels (the fourth ignored), max 2: v / 2 x 255 wraps above max; padded 2 -> 4.
  unsigned char u8[] = {1, 2, 3, 99, 0, 4, 0, 99};
  dump->dumpRgbImageU8_bmp(name, u8, 2, 1, 4, 2.0f, true);
  image = bmptest::decodeFile(file);
  EXPECT_EQ(image.pixels, (std::vector<Pixel>{{126, 255, 127}, {0, 254, 0}, {0, 0, 0}, {0, 0, 0}}));

  // U16 and 8U: not padded. Gray from one channel.
  unsigned short u16[] = {0, 1023, 512};
  dump->dumpRgbImageU16_bmp(name, u16, 3, 1, 1, 1023.0f, true);
  image = bmptest::decodeFile(file);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.pixels, (std::vector<Pixel>{{0, 0, 0}, {255, 255, 255}, {127, 127, 127}}));
  unsigned char bytes8[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  dump->dumpRgbImage8U_bmp(name, bytes8, 3, 1, 3, true);
  image = bmptest::decodeFile(file);
  EXPECT_EQ(image.pixels, (std::vector<Pixel>{{30, 20, 10}, {60, 50, 40}, {90, 80, 70}}));

  // FP16 rounds to half after each operation: 0.396 (half 0.39599609375) x 255 = 100.979 is
  // 101 in half precision, where float arithmetic would give 100.
  half f16[] = {half(0.396f), half(0.5f), half(-1.0f)};
  dump->dumpRgbImageFP16_bmp(name, f16, 1, 1, 3, half(1.0f), true);
  image = bmptest::decodeFile(file);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.at(0, 0), (Pixel{0, 127, 101}));
  EXPECT_EQ(image.at(3, 0), (Pixel{0, 0, 0}));

  // Channel counts other than 1, 3 and 4 write nothing; a null half source returns at once.
  std::remove(file.c_str());
  dump->dumpRgbImageU8_bmp(name, u8, 2, 1, 2, 255.0f, true);
  dump->dumpRgbImageFP32_bmp(name, f32, 1, 1, 5, 1.0f, true);
  dump->dumpRgbImageFP16_bmp(name, nullptr, 4, 4, 3, half(1.0f), true);
  EXPECT_TRUE(allFiles().empty());
  EXPECT_TRUE(takeLines().empty());
}

TEST_F(DumpImageTest, BinningPreviewOfAFourByFourFrame) {
  dump->enableDump();
  // Pattern 0 (A top-left, B bottom-right), gain 1, gainA 2, gainB 0.5. Hand values:
  //  cell (0,0): a = 136 x 2 + 64 = 336, g = 572 x 0.5 + 64 = 350, b = 36 x 0.5 + 64 = 82;
  //  cell (1,0): A 10 and G2 64 linearise to 64, G1 2000 to 1023: a = 64, g = b = 543.5;
  //  cell (0,1): everything 64 gives 64;
  //  cell (1,1): a = 936 x 2 + 64 is limited to 1023, g = 256, b = 112.
  unsigned short raw[] = {200, 300, 10,   2000,  //
                          400, 100, 64,   1023,  //
                          64,  64,  1000, 256,   //
                          64,  64,  256,  160};
  char name[] = "bayer.bmp";
  dump->dumpFile_Binningbmp(name, raw, 4, 4, 2.0f, 0.5f, 1.0f, 0);
  const Image image = bmptest::decodeFile(dumped("req7_bayer.bmp"));
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  // Pixels are (curve[b], curve[g], curve[a]): sqrt((v - 64) / 960) x 255 truncated.
  EXPECT_EQ(image.at(0, 0), (Pixel{34, 139, 135}));
  EXPECT_EQ(image.at(1, 0), (Pixel{180, 180, 0}));
  EXPECT_EQ(image.at(0, 1), (Pixel{0, 0, 0}));
  EXPECT_EQ(image.at(1, 1), (Pixel{57, 114, 254}));
}

TEST_F(DumpImageTest, BinningCurveCoversEveryLinearValue) {
  dump->enableDump();
  // Pattern 7 takes all four from the top-left sample: with unit gains a, g and b equal it, so
  // a 2 x 2 cell per value 64..1023 shows the whole curve.
  const int cells = 960;
  std::vector<unsigned short> raw(static_cast<size_t>(cells) * 2 * 2, 0);
  for (int c = 0; c < cells; ++c) raw[2 * c] = static_cast<unsigned short>(64 + c);
  char name[] = "bayer.bmp";
  dump->dumpFile_Binningbmp(name, raw.data(), 2 * cells, 2, 1.0f, 1.0f, 1.0f, 7);
  const Image image = bmptest::decodeFile(dumped("req7_bayer.bmp"));
  ASSERT_EQ(image.width, cells);
  EXPECT_EQ(image.at(0, 0), (Pixel{0, 0, 0}));          // 64
  EXPECT_EQ(image.at(959, 0), (Pixel{254, 254, 254}));  // 1023
  for (int c = 0; c < cells; ++c) {
    ASSERT_EQ(image.at(c, 0), gray(curveRef(64 + c))) << "linear value " << 64 + c;
  }
  // The writer hands the curve bytes through unchanged: trunc(v / 255 x 255) = v.
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(static_cast<int>(static_cast<float>(v) / 255.0f * 255.0f), v);
  }
}

TEST_F(DumpImageTest, PatternsPlaceAAndB) {
  dump->enableDump();
  // One cell with distinct corners; unit gains, so a = A, b = B and g = (G1 + G2) / 2.
  const int tl = 100, tr = 300, bl = 500, br = 900;
  unsigned short raw[] = {tl, tr, bl, br};
  struct Case {
    int pattern;
    int a, b, g;
  } cases[] = {{0, tl, br, (tr + bl) / 2}, {1, bl, tr, (tl + br) / 2}, {2, tr, bl, (tl + br) / 2},
               {3, br, tl, (tr + bl) / 2}, {-1, tl, tl, tl},           {4, tl, tl, tl}};
  char name[] = "bayer.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    dump->dumpFile_Binningbmp(name, raw, 2, 2, 1.0f, 1.0f, 1.0f, c.pattern);
    const Image image = bmptest::decodeFile(dumped("req7_bayer.bmp"));
    ASSERT_EQ(image.pixels.size(), 1u);
    EXPECT_EQ(image.at(0, 0), (Pixel{curveRef(c.b), curveRef(c.g), curveRef(c.a)}));
  }
}

TEST_F(DumpImageTest, PreviewIndicesStayInTheCurveForAnyGain) {
  dump->enableDump();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  unsigned short raw[] = {500, 600, 700, 800};
  char name[] = "bayer.bmp";
  struct Case {
    float gainA, gainB, gain;
    Pixel expected;
  } cases[] = {
      // Negative gains send a below 64: the lowest entry.
      {-5.0f, -1e30f, 1.0f, {0, curveRef(650), 0}},
      // NaN gives the lowest entry, infinities the highest.
      {nan, inf, 1.0f, {254, curveRef(650), 0}},
      // A NaN or infinite linearising gain: every sample above 64 becomes 1023.
      {1.0f, 1.0f, inf, {254, 254, 254}},
      {1.0f, 1.0f, nan, {0, 0, 0}},
      {1.0f, 1.0f, -3.0f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gainA << " " << c.gainB << " " << c.gain);
    dump->dumpFile_Binningbmp(name, raw, 2, 2, c.gainA, c.gainB, c.gain, 0);
    EXPECT_EQ(bmptest::decodeFile(dumped("req7_bayer.bmp")).at(0, 0), c.expected);
    dump->dumpFile_Quadbmp(name, raw, 2, 2, c.gainA, c.gainB, c.gain, 0);
  }
}

TEST_F(DumpImageTest, QuadPreviewSumsBlocks) {
  dump->enableDump();
  // 8 x 8, pattern 0: each 4 x 4 cell has 2 x 2 blocks A (top-left), G1, G2, B (bottom-right).
  std::vector<unsigned short> raw(64, 64);
  auto block = [&](int y, int x, std::initializer_list<int> v) {
    auto it = v.begin();
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx)
        raw[(y + dy) * 8 + x + dx] = static_cast<unsigned short>(*it++);
    }
  };
  // Cell (0,0): sums A 800, G 1200 + 1600, B 400: a = 136 + 64 = 200, g = 286 + 64 = 350,
  // b = 36 + 64 = 100.
  block(0, 0, {100, 200, 300, 200});
  block(0, 2, {300, 300, 300, 300});
  block(2, 0, {400, 400, 400, 400});
  block(2, 2, {100, 100, 100, 100});
  // Cell (1,1): A all 1023 gives a = 959 + 64; the rest 64.
  block(4, 4, {1023, 1023, 1023, 1023});
  char name[] = "bayer.bmp";
  dump->dumpFile_Quadbmp(name, raw.data(), 8, 8, 1.0f, 1.0f, 1.0f, 0);
  const Image image = bmptest::decodeFile(dumped("req7_bayer.bmp"));
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(image.at(0, 0), (Pixel{49, 139, 95}));
  EXPECT_EQ(image.at(1, 0), (Pixel{0, 0, 0}));
  EXPECT_EQ(image.at(0, 1), (Pixel{0, 0, 0}));
  EXPECT_EQ(image.at(1, 1), (Pixel{0, 0, 254}));
}

TEST_F(DumpImageTest, FramesSmallerThanACellGiveAnEmptyPicture) {
  unsigned short raw[24] = {};
  char name[] = "bayer.bmp";
  dump->dumpFile_Binningbmp(name, raw, 4, 4, 1, 1, 1, 0);
  EXPECT_TRUE(allFiles().empty()) << "needs the enabled flag";
  dump->enableDump();
  struct Case {
    bool quad;
    int width, height;
    int outWidth, outHeight;
  } cases[] = {{false, 1, 5, 0, 2},
               {false, 6, 1, 3, 0},
               {false, 0, 0, 0, 0},
               {true, 3, 8, 0, 2},
               {true, 6, 3, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quad << " " << c.width << "x" << c.height);
    if (c.quad) {
      dump->dumpFile_Quadbmp(name, raw, c.width, c.height, 1, 1, 1, 0);
    } else {
      dump->dumpFile_Binningbmp(name, raw, c.width, c.height, 1, 1, 1, 0);
    }
    const std::string file = qvtest::readFile(dumped("req7_bayer.bmp"));
    ASSERT_EQ(file.size(), 54u);
    EXPECT_EQ(bmptest::le32(file, 18), static_cast<uint32_t>(c.outWidth));
    EXPECT_EQ(bmptest::le32(file, 22), static_cast<uint32_t>(c.outHeight));
  }
}

TEST_F(DumpImageTest, GlobalFlowSplitsAndEnlargesThePlanes) {
  char nx[] = "fx";
  char ny[] = "fy";
  // 2 x 1: x values 1 and 3, y values 10 and 20.
  float flow[] = {1, 10, 3, 20};
  dump->dumpFile_GlobalFlow(nx, ny, flow, 2, 1, false);
  EXPECT_TRUE(allFiles().empty()) << "needs the enabled flag";

  dump->enableDump();
  dump->dumpFile_GlobalFlow(nx, ny, flow, 2, 1, true);
  EXPECT_EQ(qvtest::readFile(dumped("req7_fx")), bytesOf(std::vector<float>{1, 3}));
  EXPECT_EQ(qvtest::readFile(dumped("req7_fy")), bytesOf(std::vector<float>{10, 20}));

  // Enlarged to 4 x 2 and doubled: 2, 4, 6, 6 in both rows.
  dump->dumpFile_GlobalFlow(nx, ny, flow, 2, 1, false);
  EXPECT_EQ(qvtest::readFile(dumped("req7_fx")),
            bytesOf(std::vector<float>{2, 4, 6, 6, 2, 4, 6, 6}));
  EXPECT_EQ(qvtest::readFile(dumped("req7_fy")),
            bytesOf(std::vector<float>{20, 30, 40, 40, 20, 30, 40, 40}));

  // 2 x 2 (x values 1, 3 over 5, 7): rows blend vertically too.
  float square[] = {1, 0, 3, 0, 5, 0, 7, 0};
  dump->dumpFile_GlobalFlow(nx, ny, square, 2, 2, false);
  EXPECT_EQ(qvtest::readFile(dumped("req7_fx")),
            bytesOf(std::vector<float>{2, 4, 6, 6, 6, 8, 10, 10, 10, 12, 14, 14, 10, 12, 14, 14}));
  EXPECT_EQ(qvtest::readFile(dumped("req7_fy")), bytesOf(std::vector<float>(16, 0.0f)));
}

}  // namespace
