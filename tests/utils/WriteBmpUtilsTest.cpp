// The BMP writer: exact header and row bytes, the sample conversion, failures and sizes below
// one, and its files read back by the decoder of BmpTestSupport.h.
#include "utils/WriteBmpUtils.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BmpTestSupport.h"
#include "algocore/memory/ALGOGalloc.h"

namespace {

using bmptest::Pixel;

class WriteBmpUtilsTest : public bmptest::DumpFixture {
 protected:
  // A device path of the dump folder and its host file.
  std::string path(const std::string& name) const { return std::string(kRoot) + "/" + name; }
  std::string file(const std::string& name) const { return dumped(name); }
};

// Appends v as 2 or 4 little-endian bytes.
void put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string header(int32_t width, int32_t height, uint32_t imageSize) {
  std::string h = "BM";
  put(h, 54 + imageSize, 4);
  put(h, 0, 4);   // reserved
  put(h, 54, 4);  // pixel offset
  put(h, 40, 4);  // information header size
  put(h, static_cast<uint32_t>(width), 4);
  put(h, static_cast<uint32_t>(height), 4);
  put(h, 1, 2);   // planes
  put(h, 24, 2);  // bits per pixel
  put(h, 0, 4);   // compression
  put(h, imageSize, 4);
  for (int i = 0; i < 4; ++i) put(h, 0, 4);  // resolutions, colours
  return h;
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST_F(WriteBmpUtilsTest, GrayFloatFileMatchesHandBuiltBytes) {
  // Row 0: 0, 0.5, 1 (0.5 x 255 = 127.5 truncates); row 1: 1, 0.25, 0.
  float data[] = {0.0f, 0.5f, 1.0f, 1.0f, 0.25f, 0.0f};
  ASSERT_EQ(WriteBmpUtils::writeGray<float>(path("g.bmp").c_str(), data, 3, 2, 1.0f, false), 0);
  std::string expected = header(3, 2, 24);
  // File row 0 is image row 1, each row 9 bytes plus 3 zero bytes.
  expected += bytes({255, 255, 255, 63, 63, 63, 0, 0, 0, 0, 0, 0});
  expected += bytes({0, 0, 0, 127, 127, 127, 255, 255, 255, 0, 0, 0});
  const std::string got = qvtest::readFile(file("g.bmp"));
  EXPECT_EQ(got.size(), 78u);
  EXPECT_EQ(got, expected);
}

TEST_F(WriteBmpUtilsTest, RgbKeepsInputChannelOrderAndWidthFourHasNoPadding) {
  // Input channel 0 is the first byte of a pixel, which a reader takes as blue.
  unsigned char data[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  ASSERT_EQ(WriteBmpUtils::writeRGB<unsigned char>(path("c.bmp").c_str(), data, 4, 2, 255, false),
            0);
  std::string expected = header(4, 2, 24);
  expected += bytes({13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  expected += bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(qvtest::readFile(file("c.bmp")), expected);
}

// One gray row through the writer; the byte of each sample.
template <typename T>
std::vector<int> grayBytes(const std::string& devicePath, const std::string& hostPath,
                           std::vector<T> samples, T max, bool findMax) {
  EXPECT_EQ(WriteBmpUtils::writeGray<T>(devicePath.c_str(), samples.data(),
                                        static_cast<int>(samples.size()), 1, max, findMax),
            0);
  const bmptest::Image image = bmptest::decodeFile(hostPath);
  std::vector<int> out;
  for (const Pixel& p : image.pixels) {
    EXPECT_TRUE(p.b == p.g && p.g == p.r) << "gray repeats its byte";
    out.push_back(p.b);
  }
  return out;
}

TEST_F(WriteBmpUtilsTest, SampleConversionTable) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> samples;
    float max;
    bool findMax;
    std::vector<int> expected;
  } cases[] = {
      // Above the maximum the byte wraps: 1.5 m -> 382 -> 126, 2 m -> 510 -> 254.
      {"wraps above max", {1.5f, 2.0f, 1.0f}, 1.0f, false, {126, 254, 255}},
      // Negative samples wrap too: -127 -> 0x81.
      {"negative wraps", {-0.5f}, 1.0f, false, {129}},
      // max 0: +inf saturates to INT_MAX (low byte 255), -inf to INT_MIN (0), 0/0 is NaN (0).
      {"max zero", {3.0f, -3.0f, 0.0f}, 0.0f, false, {255, 0, 0}},
      {"saturating", {1e30f, -1e30f, inf, -inf, nan}, 1.0f, false, {255, 0, 255, 0, 0}},
      // findMax: the given max is a floor; all samples below it leave m at 10.
      {"max is a floor", {5.0f, 2.5f}, 10.0f, true, {127, 63}},
      {"max raised", {2.0f, 4.0f}, 1.0f, true, {127, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grayBytes<float>(path("t.bmp"), file("t.bmp"), c.samples, c.max, c.findMax),
              c.expected);
  }
  // 16-bit samples reaching 4095 with findMax: 4095 gives 255.
  EXPECT_EQ(grayBytes<unsigned short>(path("u.bmp"), file("u.bmp"), {4095, 2048, 0}, 1000, true),
            (std::vector<int>{255, 127, 0}));
  // 8-bit with max 255 is the identity.
  EXPECT_EQ(grayBytes<unsigned char>(path("b.bmp"), file("b.bmp"), {0, 1, 128, 255}, 255, false),
            (std::vector<int>{0, 1, 128, 255}));
}

TEST_F(WriteBmpUtilsTest, MaskWriterGivesFullWhiteForEveryPositiveSample) {
  unsigned char data[] = {0, 1, 200};
  ASSERT_EQ(WriteBmpUtils::writeGray0_1(path("m.bmp").c_str(), data, 3, 1, 0, false), 0);
  const bmptest::Image image = bmptest::decodeFile(file("m.bmp"));
  EXPECT_EQ(image.pixels, (std::vector<Pixel>{{0, 0, 0}, {255, 255, 255}, {255, 255, 255}}));
  ASSERT_EQ(WriteBmpUtils::writeGray0_1(path("m.bmp").c_str(), data, 3, 1, 255, true), 0);
  EXPECT_EQ(bmptest::decodeFile(file("m.bmp")).pixels,
            (std::vector<Pixel>{{0, 0, 0}, {255, 255, 255}, {255, 255, 255}}));
}

TEST_F(WriteBmpUtilsTest, RgbFilesDecodePixelByPixel) {
  // 5 x 3 float RGB against max 2: byte = trunc(v / 2 x 255), channel 0 read as blue.
  const int w = 5, h = 3;
  std::vector<float> data(w * h * 3);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>((i * 37) % 41) / 20.5f;
  ASSERT_EQ(WriteBmpUtils::writeRGB<float>(path("rgb.bmp").c_str(), data.data(), w, h, 2.0f, false),
            0);
  const bmptest::Image image = bmptest::decodeFile(file("rgb.bmp"));
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* p = &data[(y * w + x) * 3];
      auto byte = [](float v) { return static_cast<uint8_t>(static_cast<int>(v / 2.0f * 255.0f)); };
      EXPECT_EQ(image.at(x, y), (Pixel{byte(p[0]), byte(p[1]), byte(p[2])})) << x << "," << y;
    }
  }

  // 16-bit gray against max 1023, 7 x 2 (21 row bytes padded to 24).
  std::vector<unsigned short> gray(14);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<unsigned short>(i * 73);
  ASSERT_EQ(WriteBmpUtils::writeGray<unsigned short>(path("g16.bmp").c_str(), gray.data(), 7, 2,
                                                     1023, false),
            0);
  const bmptest::Image g = bmptest::decodeFile(file("g16.bmp"));
  ASSERT_EQ(g.pixels.size(), 14u);
  for (size_t i = 0; i < gray.size(); ++i) {
    const uint8_t v = static_cast<uint8_t>(static_cast<int>(gray[i] / 1023.0f * 255.0f));
    EXPECT_EQ(g.pixels[i], (Pixel{v, v, v})) << i;
  }
}

TEST_F(WriteBmpUtilsTest, UnwritablePathPrintsItsLineAndLeavesNothing) {
  const std::string missing = std::string(kRoot) + "/no/such/dir/x.bmp";
  float f[1] = {0.5f};
  unsigned char b[1] = {1};
  int result = 0;
  struct Case {
    const char* what;
    std::function<int()> write;
    std::string line;
  } cases[] = {
      {"gray",
       [&] { return WriteBmpUtils::writeGray<float>(missing.c_str(), f, 1, 1, 1.0f, false); },
       "fail to initialize file\xEF\xBC\x9A" + missing + "\n"},
      {"rgb",
       [&] { return WriteBmpUtils::writeRGB<unsigned char>(missing.c_str(), b, 1, 1, 255, false); },
       "fail to initialize file\xEF\xBC\x9A" + missing + "\n"},
      {"mask", [&] { return WriteBmpUtils::writeGray0_1(missing.c_str(), b, 1, 1, 255, false); },
       "fail to initialize file: " + missing + "\n"},
  };
  const size_t accounted = hr_ixen::AlgorithmMemory::getTotalMemSize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = qvtest::captureStdout([&] { result = c.write(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(hr_ixen::AlgorithmMemory::getTotalMemSize(), accounted);
  }
  EXPECT_TRUE(allFiles().empty());
  EXPECT_TRUE(takeLines().empty()) << "the failure goes to standard output only";
}

TEST_F(WriteBmpUtilsTest, SizesBelowOneWriteAHeaderOnlyFile) {
  struct Case {
    int width, height;
    int32_t headerWidth, headerHeight;
  } cases[] = {{0, 0, 0, 0}, {0, 3, 0, 3}, {5, 0, 5, 0}, {-2, 4, 0, 4}, {3, -1, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // No sample is read: a null buffer is fine.
    ASSERT_EQ(WriteBmpUtils::writeRGB<float>(path("e.bmp").c_str(), nullptr, c.width, c.height,
                                             1.0f, true),
              0);
    EXPECT_EQ(qvtest::readFile(file("e.bmp")), header(c.headerWidth, c.headerHeight, 0));
    ASSERT_EQ(
        WriteBmpUtils::writeGray0_1(path("e.bmp").c_str(), nullptr, c.width, c.height, 0, true), 0);
    EXPECT_EQ(qvtest::readFile(file("e.bmp")).size(), 54u);
  }
}

TEST_F(WriteBmpUtilsTest, FailedWritesAndOversizedImagesReturnMinusOne) {
  // A full device: the rows do not fit, and the close reports it.
  {
    qvtest::ScopedEnv noRoot("HOST_DEVICE_ROOT", "");
    unsigned char data[3 * 64] = {};
    EXPECT_EQ(WriteBmpUtils::writeRGB<unsigned char>("/dev/full", data, 8, 8, 255, false), -1);
  }
  // Rows whose size cannot be told in the header: refused before any file exists.
  unsigned char one = 0;
  EXPECT_EQ(WriteBmpUtils::writeGray<unsigned char>(path("big.bmp").c_str(), &one, 1 << 20, 1 << 12,
                                                    255, false),
            -1);
  EXPECT_FALSE(qvtest::fileExists(file("big.bmp")));
}

}  // namespace
