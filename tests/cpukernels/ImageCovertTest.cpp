// CPU image conversions: the stated formulas on a table of colours, the 2 x 2 chroma rule
// and chroma order, packed-word round trips (vector body and scalar tail), and refusals.
#include <gtest/gtest.h>
#include <stdint.h>

#include <cmath>
#include <vector>

#include "KernelTestUtil.h"
#include "modules/odt/cpu/ImageCovert.h"

namespace {

struct Rgb {
  float r, g, b;
};

// Black, white, the primaries, mid-grey and a few mixed values on the 10-bit grid.
const Rgb kColours[] = {{0, 0, 0}, {1, 1, 1},          {1, 0, 0},         {0, 1, 0},
                        {0, 0, 1}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.75f, 0}, {0.125f, 0.5f, 1}};

// A 2 x 2 image of one colour.
std::vector<float> flat(const Rgb& c, int pixels = 4) {
  std::vector<float> v;
  for (int i = 0; i < pixels; ++i) v.insert(v.end(), {c.r, c.g, c.b});
  return v;
}

int trunc10(float v) { return static_cast<int>(v * 1023.0f); }
int clamp10(int v) { return v < 0 ? 0 : (v > 1023 ? 1023 : v); }

TEST(ImageCovert, RgbToP010Formula) {
  for (const Rgb& c : kColours) {
    std::vector<float> src = flat(c);
    std::vector<uint16_t> dst(6);
    ASSERT_EQ(0, ImageCovert::Rgb2P010ProFP32(src.data(), dst.data(), 2, 2));
    const int R = trunc10(c.r), G = trunc10(c.g), B = trunc10(c.b);
    const int Y = (306 * R + 601 * G + 117 * B + 512) / 1024;
    const int U = (-173 * R - 339 * G + 512 * B + 512) / 1024 + 512;
    const int V = (512 * R - 429 * G - 83 * B + 512) / 1024 + 512;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(clamp10(Y), dst[i]);
    EXPECT_EQ(clamp10(U), dst[4]);
    EXPECT_EQ(clamp10(V), dst[5]);
  }
  // Hand values: white is 1023 luma with neutral chroma.
  std::vector<float> white = flat({1, 1, 1});
  std::vector<uint16_t> dst(6);
  ImageCovert::Rgb2P010ProFP32(white.data(), dst.data(), 2, 2);
  EXPECT_EQ((std::vector<uint16_t>{1023, 1023, 1023, 1023, 512, 512}), dst);
}

TEST(ImageCovert, NegativeResultsClampToZero) {
  // A channel slightly below 0 (a rounding leftover) must give black luma, not white.
  std::vector<float> src = flat({-0.01f, -0.01f, -0.01f});
  std::vector<uint16_t> dst(6);
  ASSERT_EQ(0, ImageCovert::Rgb2P010ProFP32(src.data(), dst.data(), 2, 2));
  EXPECT_EQ(0, dst[0]);
  std::vector<float> below = flat({0, 0, -2.0f});  // U = -510 before the limit
  ImageCovert::Rgb2P010ProFP32(below.data(), dst.data(), 2, 2);
  EXPECT_EQ(0, dst[4]);
}

TEST(ImageCovert, RgbToNV21Formula) {
  const auto byte = [](float v) {
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    return static_cast<int>(v);
  };
  for (const Rgb& c : kColours) {
    std::vector<float> src = flat(c);
    std::vector<uint8_t> dst(6);
    ASSERT_EQ(0, ImageCovert::Rgb2NV21ProFP32(src.data(), dst.data(), 2, 2));
    const float Y = (0.29928f * c.r + 0.586914f * c.g + 0.114258f * c.b) * 255.0f + 0.5f;
    const float U = (-0.168736f * c.r - 0.331264f * c.g + 0.5f * c.b) * 255.0f + 128.0f + 0.5f;
    const float V = (0.5f * c.r - 0.418688f * c.g - 0.081312f * c.b) * 255.0f + 128.0f + 0.5f;
    EXPECT_EQ(byte(Y), dst[0]);
    EXPECT_EQ(byte(V), dst[4]);  // V first
    EXPECT_EQ(byte(U), dst[5]);
  }
  std::vector<float> white = flat({1, 1, 1});
  std::vector<uint8_t> dst(6);
  ImageCovert::Rgb2NV21ProFP32(white.data(), dst.data(), 2, 2);
  EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255, 128, 128}), dst);
  // One code of red gives V = 128.5 exactly, one of blue U = 128.5: adding a half and truncating
  // takes halves up to 129 (ties to even would give 128); luma 0.8 rounds to 0.
  std::vector<float> red = flat({1.0f / 255.0f, 0, 0});
  ImageCovert::Rgb2NV21ProFP32(red.data(), dst.data(), 2, 2);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 129, 128}), dst);
  std::vector<float> blue = flat({0, 0, 1.0f / 255.0f});
  ImageCovert::Rgb2NV21ProFP32(blue.data(), dst.data(), 2, 2);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 128, 129}), dst);
}

TEST(ImageCovert, ChromaComesFromTheBottomRightPixelOfEachBlock) {
  // 4 x 2: two blocks; each block's four pixels differ, the bottom-right one is blue-ish.
  const Rgb px[8] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0},
                     {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0}};
  std::vector<float> src;
  for (const Rgb& c : px) src.insert(src.end(), {c.r, c.g, c.b});
  std::vector<uint16_t> p010(12);
  std::vector<uint8_t> nv21(12);
  ASSERT_EQ(0, ImageCovert::Rgb2P010ProFP32(src.data(), p010.data(), 4, 2));
  ASSERT_EQ(0, ImageCovert::Rgb2NV21ProFP32(src.data(), nv21.data(), 4, 2));
  for (int block = 0; block < 2; ++block) {
    const Rgb& br = px[4 + 2 * block + 1];
    std::vector<float> one = flat(br);
    std::vector<uint16_t> p(6);
    std::vector<uint8_t> n(6);
    ImageCovert::Rgb2P010ProFP32(one.data(), p.data(), 2, 2);
    ImageCovert::Rgb2NV21ProFP32(one.data(), n.data(), 2, 2);
    EXPECT_EQ(p[4], p010[8 + 2 * block]);
    EXPECT_EQ(p[5], p010[8 + 2 * block + 1]);
    EXPECT_EQ(n[4], nv21[8 + 2 * block]);
    EXPECT_EQ(n[5], nv21[8 + 2 * block + 1]);
  }
}

TEST(ImageCovert, P010ToRgb) {
  // Full U and zero V: blue pushed up, red pulled down, both clamped at the extremes.
  std::vector<uint16_t> src = {0, 1023, 512, 300, 1023, 0};
  std::vector<float> dst(12);
  ASSERT_EQ(0, ImageCovert::P0102RgbProFP32(src.data(), dst.data(), 2, 2));
  const float U = 1023.0f / 1023.0f - 0.5f;
  const float V = 0.0f / 1023.0f - 0.5f;
  const uint16_t luma[4] = {0, 1023, 512, 300};
  for (int i = 0; i < 4; ++i) {
    const float Y = luma[i] / 1023.0f;
    const float R = Y + 1.402f * V;
    const float B = Y + 1.772f * U;
    const float G = (Y - 0.299f * R - 0.114f * B) / 0.587f;
    const auto unit = [](float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); };
    // The stated formula in float, in its own order, unfused: equal to the last bit.
    EXPECT_EQ(unit(R), dst[3 * i]);
    EXPECT_EQ(unit(G), dst[3 * i + 1]);
    EXPECT_EQ(unit(B), dst[3 * i + 2]);
  }
}

TEST(ImageCovert, PackedWordsRoundTrip) {
  // 3 x 3 = 9 pixels: two vector steps of four and a scalar tail of one.
  const int w = 3, h = 3;
  std::vector<float> rgb(27);
  for (int i = 0; i < 27; ++i) rgb[i] = static_cast<float>((i * 97) % 1024) / 1023.0f;
  std::vector<uint32_t> words(9);
  std::vector<float> back(27);
  ASSERT_EQ(0, ImageCovert::RgbFP32toRgb10a2(rgb.data(), words.data(), w, h));
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(3u, words[i] >> 30);
    EXPECT_EQ(static_cast<uint32_t>(std::round(rgb[3 * i + 1] * 1023.0f)), (words[i] >> 10) & 1023);
  }
  ASSERT_EQ(0, ImageCovert::Rgb10a2ToRgbFP32(words.data(), back.data(), w, h));
  for (int i = 0; i < 27; ++i) EXPECT_EQ(rgb[i], back[i]) << i;

  for (int i = 0; i < 27; ++i) rgb[i] = static_cast<float>((i * 37) % 256) / 255.0f;
  ASSERT_EQ(0, ImageCovert::RgbFP32toRgba8888(rgb.data(), words.data(), w, h));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(0xFFu, words[i] >> 24);
  ASSERT_EQ(0, ImageCovert::Rgba8888ToRgbFP32(words.data(), back.data(), w, h));
  for (int i = 0; i < 27; ++i) EXPECT_EQ(rgb[i], back[i]) << i;
}

TEST(ImageCovert, PackedWordFields) {
  // Every field lands in its bits; the vector body (first four pixels) and the scalar
  // tail (fifth) agree.
  std::vector<float> src = flat({3.0f / 1023.0f, 1.0f, 0.0f}, 5);
  std::vector<uint32_t> dst(5);
  ImageCovert::RgbFP32toRgb10a2(src.data(), dst.data(), 5, 1);
  for (uint32_t word : dst) EXPECT_EQ(3u | (1023u << 10) | 0xC0000000u, word);
  std::vector<float> rgb8 = flat({1.0f, 3.0f / 255.0f, 0.0f}, 5);
  ImageCovert::RgbFP32toRgba8888(rgb8.data(), dst.data(), 5, 1);
  for (uint32_t word : dst) EXPECT_EQ(0xFF0003FFu, word);
  // Fields round to nearest with halves away from zero: codes 2.4 and 2.6 lie on either side of a
  // half; the halves 2.5, 0.5, 4.5 and 6.5 go up (ties to even would give 2, 0, 4 and 6). The
  // quotients k / 1023 and k / 255 times the scale give k exactly.
  struct Rounding {
    bool tenBit;
    float codes[3];
    uint32_t word;
  };
  const Rounding rounding[] = {
      {true, {2.4f, 2.6f, 2.5f}, 2u | (3u << 10) | (3u << 20) | 0xC0000000u},
      {true, {0.5f, 4.5f, 6.5f}, 1u | (5u << 10) | (7u << 20) | 0xC0000000u},
      {false, {2.4f, 2.6f, 2.5f}, 2u | (3u << 8) | (3u << 16) | 0xFF000000u},
      {false, {0.5f, 4.5f, 6.5f}, 1u | (5u << 8) | (7u << 16) | 0xFF000000u},
  };
  for (const Rounding& c : rounding) {
    const float scale = c.tenBit ? 1023.0f : 255.0f;
    std::vector<float> in = flat({c.codes[0] / scale, c.codes[1] / scale, c.codes[2] / scale}, 5);
    if (c.tenBit) {
      ImageCovert::RgbFP32toRgb10a2(in.data(), dst.data(), 5, 1);
    } else {
      ImageCovert::RgbFP32toRgba8888(in.data(), dst.data(), 5, 1);
    }
    for (uint32_t word : dst)
      EXPECT_EQ(c.word, word) << (c.tenBit ? "10-bit " : "8-bit ") << c.codes[0];
  }
  std::vector<uint32_t> words = {0x3FF003FFu, 0xC00FFC00u, 0x12345678u, 0, 0xFFFFFFFFu};
  std::vector<float> out(15);
  ImageCovert::Rgba8888ToRgbFP32(words.data(), out.data(), 5, 1);
  EXPECT_EQ(0x78 / 255.0f, out[6]);
  EXPECT_EQ(0x56 / 255.0f, out[7]);
  EXPECT_EQ(0x34 / 255.0f, out[8]);
  EXPECT_EQ(1.0f, out[12]);
  ImageCovert::Rgb10a2ToRgbFP32(words.data(), out.data(), 5, 1);
  EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 1.0f}),
            std::vector<float>(out.begin(), out.begin() + 3));
  EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.0f}),
            std::vector<float>(out.begin() + 3, out.begin() + 6));
  EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f}),
            std::vector<float>(out.begin() + 12, out.end()));
}

TEST(ImageCovert, NothingWrittenForEmptyOrOddSizes) {
  std::vector<float> rgb(64, 0.5f);
  std::vector<uint16_t> p010 = kt::sentinelBuffer<uint16_t>(64);
  std::vector<uint8_t> nv21 = kt::sentinelBuffer<uint8_t>(64);
  std::vector<uint32_t> words = kt::sentinelBuffer<uint32_t>(64);
  std::vector<float> out = kt::sentinelBuffer<float>(64);
  for (int w : {0, -1}) {
    EXPECT_EQ(0, ImageCovert::Rgb2P010ProFP32(rgb.data(), p010.data(), w, 2));
    EXPECT_EQ(0, ImageCovert::Rgb2NV21ProFP32(rgb.data(), nv21.data(), w, 2));
    EXPECT_EQ(0, ImageCovert::P0102RgbProFP32(p010.data(), out.data(), w, 2));
    EXPECT_EQ(0, ImageCovert::RgbFP32toRgb10a2(rgb.data(), words.data(), w, 2));
    EXPECT_EQ(0, ImageCovert::RgbFP32toRgba8888(rgb.data(), words.data(), w, 2));
    EXPECT_EQ(0, ImageCovert::Rgb10a2ToRgbFP32(words.data(), out.data(), w, 2));
    EXPECT_EQ(0, ImageCovert::Rgba8888ToRgbFP32(words.data(), out.data(), w, 2));
  }
  // Odd YUV sizes would put chroma past the buffer: refused.
  EXPECT_EQ(-1, ImageCovert::Rgb2P010ProFP32(rgb.data(), p010.data(), 3, 2));
  EXPECT_EQ(-1, ImageCovert::Rgb2NV21ProFP32(rgb.data(), nv21.data(), 2, 3));
  EXPECT_EQ(-1, ImageCovert::P0102RgbProFP32(p010.data(), out.data(), 3, 3));
  EXPECT_EQ(-1, ImageCovert::RgbFP32toRgb10a2(nullptr, words.data(), 2, 2));
  EXPECT_TRUE(kt::untouched(p010));
  EXPECT_TRUE(kt::untouched(nv21));
  EXPECT_TRUE(kt::untouched(words));
  EXPECT_TRUE(kt::untouched(out));
}

}  // namespace
