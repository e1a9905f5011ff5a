// Bayer and raw repacking kernels on unique-valued images (sample value = its index), so
// every permutation, stride and walk error shows; the shifted walks against their colour
// phase; conversions, status codes and log lines.
#include <android/log.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KernelTestUtil.h"
#include "cpukernels/BayerRepack.h"
#include "platform/log_capture.h"

namespace {

// Output order of the quad samples p00, p01, p10, p11 per pattern code.
enum { P00 = 0, P01 = 1, P10 = 2, P11 = 3 };
const int kTableA[4][4] = {
    {P11, P10, P01, P00}, {P01, P00, P11, P10}, {P10, P00, P11, P01}, {P00, P01, P10, P11}};
const int kTableB[4][4] = {
    {P01, P11, P00, P10}, {P00, P01, P10, P11}, {P00, P10, P01, P11}, {P01, P00, P11, P10}};
const int kRowOrder[4] = {P00, P01, P10, P11};

struct Size {
  int w, h;
};

// Row lengths that take the vector path fully, partly and not at all.
const Size kBayerSizes[] = {{2, 2}, {4, 4}, {8, 2}, {10, 4}, {18, 6}, {34, 2}};
const Size kQuadSizes[] = {{4, 4}, {8, 8}, {12, 4}, {20, 8}, {36, 4}};

BayerRepackParams paramsFor(Size s, int srcStride, int dstStride, int pattern, int dstPattern = 0) {
  return BayerRepackParams{s.w, s.h, srcStride, dstStride, pattern, dstPattern};
}

std::vector<uint16_t> indexImage16(int pitch, int h) {
  std::vector<uint16_t> v(static_cast<size_t>(pitch) * h);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i);
  return v;
}

std::vector<uint32_t> indexImage32(int pitch, int h) {
  std::vector<uint32_t> v(static_cast<size_t>(pitch) * h);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint32_t>(0x10000u + i * 77u);
  return v;
}

template <class Out, class Kernel, class In>
std::vector<Out> runKernel(const std::vector<In>& src, size_t outSize, BayerRepackParams p,
                           int expected = 0) {
  std::vector<Out> dst = kt::sentinelBuffer<Out>(outSize);
  FeatureIO io{const_cast<In*>(src.data()), dst.data()};
  Kernel kernel;
  EXPECT_EQ(expected, kernel.process(&io, &p));
  return dst;
}

uint16_t toHalf(uint16_t v) { return kt::nativeFloatToHalf(static_cast<float>(v)); }
float to10Bit(uint16_t v) { return static_cast<float>(v) / 1023.0f; }

// Expected output of a 4-value-group kernel: group (k, m) of output row k at
// k * outPitch + 4m; its samples lie in rows rowOf(k) + rowStep * (t >> 1), columns
// G * m + colStep * (t & 1).
template <class In, class Out, class Conv>
std::vector<Out> expectGroups4(const std::vector<In>& src, int srcPitch, size_t outSize,
                               int outPitch, Size s, int G, int rowStep, int colStep,
                               const int order[4], Conv conv) {
  std::vector<Out> out = kt::sentinelBuffer<Out>(outSize);
  for (int k = 0; k < s.h / G; ++k) {
    for (int m = 0; m < s.w / G; ++m) {
      for (int i = 0; i < 4; ++i) {
        const int t = order[i];
        const int r = G * k + rowStep * (t >> 1);
        const int c = G * m + colStep * (t & 1);
        out[static_cast<size_t>(k) * outPitch + 4 * m + i] =
            conv(src[static_cast<size_t>(r) * srcPitch + c]);
      }
    }
  }
  return out;
}

TEST(BayerRepack, PackedQuadKernelsFollowTheirTables) {
  for (const Size& s : kBayerSizes) {
    const size_t n = static_cast<size_t>(s.w) * s.h;
    const auto src16 = indexImage16(s.w, s.h);
    const auto src32 = indexImage32(s.w, s.h);
    for (int code = 0; code < 4; ++code) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " code " +
                   std::to_string(code));
      const BayerRepackParams p = paramsFor(s, 0, 0, code);
      const auto copy16 = [](uint16_t v) { return v; };
      EXPECT_EQ((expectGroups4<uint16_t, uint16_t>(src16, s.w, n, 2 * s.w, s, 2, 1, 1,
                                                   kTableA[code], copy16)),
                (runKernel<uint16_t, Bayer2BggrFP16>(src16, n, p)));
      const auto viaHalf = expectGroups4<uint16_t, uint16_t>(src16, s.w, n, 2 * s.w, s, 2, 1, 1,
                                                             kTableA[code], toHalf);
      const auto gotHalf = runKernel<half, Bayer2BggrU16FP16>(src16, n, p);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(viaHalf[i], gotHalf[i].bits) << i;
      EXPECT_EQ((expectGroups4<uint16_t, float>(src16, s.w, n, 2 * s.w, s, 2, 1, 1, kTableB[code],
                                                to10Bit)),
                (runKernel<float, Bayer2BggrU16FP32>(src16, n, p)));
      // The pattern is not read: always row order.
      const auto copy32 = [](uint32_t v) { return v; };
      EXPECT_EQ((expectGroups4<uint32_t, uint32_t>(src32, s.w, n, 2 * s.w, s, 2, 1, 1, kRowOrder,
                                                   copy32)),
                (runKernel<uint32_t, Bayer2BggrFP32>(src32, n, p)));
    }
  }
}

TEST(BayerRepack, QuadCornerKernels) {
  for (const Size& s : kQuadSizes) {
    const auto src16 = indexImage16(s.w, s.h);
    const size_t packed = static_cast<size_t>(s.w) * s.h / 4;
    const auto copy16 = [](uint16_t v) { return v; };
    for (int code = 0; code < 4; ++code) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " code " +
                   std::to_string(code));
      EXPECT_EQ((expectGroups4<uint16_t, uint16_t>(src16, s.w, packed, s.w, s, 4, 2, 2,
                                                   kTableA[code], copy16)),
                (runKernel<uint16_t, QuadBayer2BggrFP16>(src16, packed, paramsFor(s, 0, 0, code))));
    }
    // Strided: band k from element 4 * k * dstStride.
    const int srcStride = s.w + 3;
    const int dstStride = s.w / 4 + 2;
    const auto src32 = indexImage32(srcStride, s.h);
    const size_t outSize = static_cast<size_t>(4) * dstStride * (s.h / 4);
    const auto copy32 = [](uint32_t v) { return v; };
    EXPECT_EQ((expectGroups4<uint32_t, uint32_t>(src32, srcStride, outSize, 4 * dstStride, s, 4, 2,
                                                 2, kRowOrder, copy32)),
              (runKernel<uint32_t, QuadBayer2BggrFP32>(src32, outSize,
                                                       paramsFor(s, srcStride, dstStride, 2))));
  }
  // With dstStride w / 4, band k starts at element k * w.
  const Size s{8, 8};
  const auto src32 = indexImage32(8, 8);
  const auto out = runKernel<uint32_t, QuadBayer2BggrFP32>(src32, 16, paramsFor(s, 8, 2, 0));
  EXPECT_EQ(src32[4 * 8], out[8]);
  EXPECT_EQ(src32[4 * 8 + 4 + 2], out[8 + 4 + 1]);
}

TEST(BayerRepack, StridedQuadKernels) {
  for (const Size& s : kBayerSizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    const int srcStride = s.w + 5;
    const int dstStride = 2 * s.w + 3;
    const auto src = indexImage16(srcStride, s.h);
    const size_t outSize = static_cast<size_t>(dstStride) * (s.h / 2);
    EXPECT_EQ(
        (expectGroups4<uint16_t, float>(src, srcStride, outSize, dstStride, s, 2, 1, 1, kRowOrder,
                                        to10Bit)),
        (runKernel<float, Bayer2Raw1x4FP32>(src, outSize, paramsFor(s, srcStride, dstStride, 2))));
    const auto copy16 = [](uint16_t v) { return v; };
    for (int code : {0, 3, 7}) {  // equal codes: no shift
      EXPECT_EQ((expectGroups4<uint16_t, uint16_t>(src, srcStride, outSize, dstStride, s, 2, 1, 1,
                                                   kRowOrder, copy16)),
                (runKernel<uint16_t, Bayer2Raw1x4U16>(
                    src, outSize, paramsFor(s, srcStride, dstStride, code, code))));
    }
  }
}

TEST(BayerRepack, PixelGroupsOfFourFloats) {
  for (const Size& s : {Size{2, 2}, Size{6, 4}}) {
    const int srcStride = 4 * s.w + 4;
    const int dstStride = 8 * s.w + 2;
    std::vector<float> src(static_cast<size_t>(srcStride) * s.h);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i);
    for (int code = 0; code < 4; ++code) {
      SCOPED_TRACE(std::to_string(s.w) + " code " + std::to_string(code));
      std::vector<float> want =
          kt::sentinelBuffer<float>(static_cast<size_t>(dstStride) * (s.h / 2));
      for (int k = 0; k < s.h / 2; ++k) {
        for (int m = 0; m < s.w / 2; ++m) {
          for (int i = 0; i < 4; ++i) {
            const int t = kTableB[code][i];
            for (int e = 0; e < 4; ++e) {
              want[k * dstStride + 16 * m + 4 * i + e] =
                  src[(2 * k + (t >> 1)) * srcStride + 4 * (2 * m + (t & 1)) + e];
            }
          }
        }
      }
      EXPECT_EQ(want, (runKernel<float, Bggr2Raw1x16FP32>(
                          src, want.size(), paramsFor(s, srcStride, dstStride, code))));
    }
  }
}

// Expected 16-value tiles from (startX, startY): rows r, r + 1, r2, r2 + 1 and columns x,
// x + 1, x2, x2 + 1, where the second pair is two blocks on or, past the edge, four
// samples back (the nearest pair of the same colours).
template <class Out, class Conv>
std::vector<Out> expectTiles16(const std::vector<uint16_t>& src, int srcStride, size_t outSize,
                               int dstStride, Size s, int startX, int startY, Conv conv) {
  std::vector<Out> out = kt::sentinelBuffer<Out>(outSize);
  for (int r = startY; r < s.h; r += 4) {
    const int r2 = r + 2 < s.h ? r + 2 : s.h - 4;
    const int rows[4] = {r, r + 1, r2, r2 + 1};
    for (int x = startX; x < s.w; x += 4) {
      const int x2 = x + 2 < s.w ? x + 2 : s.w - 4;
      const int cols[4] = {x, x + 1, x2, x2 + 1};
      Out* o = &out[static_cast<size_t>((r - startY) / 4) * dstStride + 16 * ((x - startX) / 4)];
      int n = 0;
      for (int bi = 0; bi < 2; ++bi)
        for (int bj = 0; bj < 2; ++bj)
          for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
              o[n++] = conv(src[rows[2 * bi + i] * srcStride + cols[2 * bj + j]]);
    }
  }
  return out;
}

TEST(BayerRepack, TileKernels) {
  const auto copy16 = [](uint16_t v) { return v; };
  for (const Size& s : kQuadSizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    const int srcStride = s.w + 6;
    const int dstStride = 4 * s.w + 5;
    const auto src = indexImage16(srcStride, s.h);
    const size_t outSize = static_cast<size_t>(dstStride) * (s.h / 4);
    EXPECT_EQ((expectTiles16<float>(src, srcStride, outSize, dstStride, s, 0, 0, to10Bit)),
              (runKernel<float, QuadBayer2Raw1x16FP32>(src, outSize,
                                                       paramsFor(s, srcStride, dstStride, 1))));
    for (int code = 0; code < 4; ++code) {
      for (int dstCode = 0; dstCode < 4; ++dstCode) {
        SCOPED_TRACE("codes " + std::to_string(code) + " -> " + std::to_string(dstCode));
        int sx = 0, sy = 0;
        QuadBayer2Raw1x16U16().calculStartXAndY(sx, sy, code, dstCode);
        EXPECT_EQ((expectTiles16<uint16_t>(src, srcStride, outSize, dstStride, s, sx, sy, copy16)),
                  (runKernel<uint16_t, QuadBayer2Raw1x16U16>(
                      src, outSize, paramsFor(s, srcStride, dstStride, code, dstCode))));
      }
    }
  }
}

TEST(BayerRepack, StartOffsetsOfEveryCodePair) {
  // (startX, startY) by destination code (rows) and source code (columns).
  const int expected[4][4][2] = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                                 {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
                                 {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
                                 {{1, 1}, {1, 0}, {0, 1}, {0, 0}}};
  Bayer2Raw1x4U16 bayer;
  QuadBayer2Raw1x16U16 quad;
  for (int dst = 0; dst < 4; ++dst) {
    for (int src = 0; src < 4; ++src) {
      int x = -1, y = -1;
      EXPECT_EQ(0, bayer.calculStartXAndY(x, y, src, dst));
      EXPECT_EQ(expected[dst][src][0], x) << src << " -> " << dst;
      EXPECT_EQ(expected[dst][src][1], y) << src << " -> " << dst;
      EXPECT_EQ(0, quad.calculStartXAndY(x, y, src, dst));
      EXPECT_EQ(2 * expected[dst][src][0], x);
      EXPECT_EQ(2 * expected[dst][src][1], y);
    }
  }
  // Codes outside 1..3 count as 0.
  int x = -1, y = -1;
  bayer.calculStartXAndY(x, y, 4, 3);
  EXPECT_EQ(1, x);
  EXPECT_EQ(1, y);
  bayer.calculStartXAndY(x, y, -1, 0);
  EXPECT_EQ(0, x);
  EXPECT_EQ(0, y);
}

TEST(BayerRepack, ShiftedWalkOnFourByFour) {
  // Codes 0 -> 3: starts (1, 1); rows 1 and 3 (row 3 pairs with row 2), columns 1 and 3
  // (column 3 pairs with column 2).
  const auto src = indexImage16(4, 4);
  const std::vector<uint16_t> want = {5, 6, 9, 10, 7, 6, 11, 10, 13, 14, 9, 10, 15, 14, 11, 10};
  EXPECT_EQ(want, (runKernel<uint16_t, Bayer2Raw1x4U16>(src, 16, paramsFor({4, 4}, 4, 8, 0, 3))));
}

// A mosaic whose samples carry their colour (value % 4): after a shifted walk every output
// group must start on the destination code's colour phase, the edge groups included.
TEST(BayerRepack, ShiftedWalksKeepTheColourPhaseAtTheEdges) {
  // Colours of code-0 positions: 0 R, 1 G (on R rows), 2 G (on B rows), 3 B.
  const auto colourAt = [](int r, int c, int period) {
    const int i = (r / period) % 2;
    const int j = (c / period) % 2;
    return 2 * i + j;
  };
  // The colour of output position i for a destination code: the code-0 mosaic read from
  // its own shift.
  for (int period : {1, 2}) {
    const Size s = period == 1 ? Size{6, 6} : Size{12, 8};
    std::vector<uint16_t> src(static_cast<size_t>(s.w) * s.h);
    for (int r = 0; r < s.h; ++r)
      for (int c = 0; c < s.w; ++c)
        src[r * s.w + c] = static_cast<uint16_t>(4 * (r * s.w + c) + colourAt(r, c, period));
    for (int dstCode = 0; dstCode < 4; ++dstCode) {
      SCOPED_TRACE("period " + std::to_string(period) + " code " + std::to_string(dstCode));
      // Code bit 0 shifts a row, bit 1 a column: the top-left colour of code d.
      const int dy = dstCode & 1;
      const int dx = (dstCode >> 1) & 1;
      const int groupSize = period == 1 ? 4 : 16;
      const size_t outSize = static_cast<size_t>(s.w) * s.h;
      std::vector<uint16_t> out = period == 1
                                      ? runKernel<uint16_t, Bayer2Raw1x4U16>(
                                            src, outSize, paramsFor(s, s.w, 2 * s.w, 0, dstCode))
                                      : runKernel<uint16_t, QuadBayer2Raw1x16U16>(
                                            src, outSize, paramsFor(s, s.w, 4 * s.w, 0, dstCode));
      const int rowsOut = s.h / (2 * period);
      const int groupsPerRow = s.w / (2 * period);
      const int pitch = period == 1 ? 2 * s.w : 4 * s.w;
      for (int k = 0; k < rowsOut; ++k) {
        for (int m = 0; m < groupsPerRow; ++m) {
          for (int i = 0; i < groupSize; ++i) {
            // Block (i / 4) of a tile, or sample i of a quad: its colour in code d.
            const int block = period == 1 ? i : i / 4;
            const int want = 2 * (((block >> 1) + dy) & 1) + (((block & 1) + dx) & 1);
            EXPECT_EQ(want, out[k * pitch + groupSize * m + i] % 4)
                << "row " << k << " group " << m << " value " << i;
          }
        }
      }
    }
  }
}

TEST(BayerRepack, SixteenBitToHalfRoundsToNearestEven) {
  const std::vector<uint16_t> src = {2049, 2051, 65519, 65520};
  const auto out = runKernel<half, Bayer2BggrU16FP16>(src, 4, paramsFor({2, 2}, 0, 0, 3));
  EXPECT_EQ(0x6800, out[0].bits);  // 2048
  EXPECT_EQ(0x6802, out[1].bits);  // 2052
  EXPECT_EQ(0x7bff, out[2].bits);  // 65504
  EXPECT_EQ(0x7c00, out[3].bits);  // infinity
  const std::vector<uint16_t> full = {1023, 0, 1023, 1023};
  const auto unit = runKernel<float, Bayer2BggrU16FP32>(full, 4, paramsFor({2, 2}, 0, 0, 1));
  EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 1.0f, 1.0f}), unit);
}

// Every kernel behind one signature, for the status tables.
struct KernelCase {
  const char* name;
  std::function<Feature*()> make;
  const char* nullLog;  // text logged for a null src or dst, or null
  bool switchesOnPattern;
  int unit;  // group size the sizes must be multiples of
};

const KernelCase kKernels[] = {
    {"Bayer2BggrFP16", [] { return static_cast<Feature*>(new Bayer2BggrFP16); }, nullptr, true, 2},
    {"Bayer2BggrU16FP16", [] { return static_cast<Feature*>(new Bayer2BggrU16FP16); }, nullptr,
     true, 2},
    {"Bayer2BggrU16FP32", [] { return static_cast<Feature*>(new Bayer2BggrU16FP32); }, nullptr,
     true, 2},
    {"Bayer2BggrFP32", [] { return static_cast<Feature*>(new Bayer2BggrFP32); }, nullptr, false, 2},
    {"QuadBayer2BggrFP16", [] { return static_cast<Feature*>(new QuadBayer2BggrFP16); }, nullptr,
     true, 4},
    {"QuadBayer2BggrFP32", [] { return static_cast<Feature*>(new QuadBayer2BggrFP32); }, nullptr,
     false, 4},
    {"Bggr2Raw1x16FP32", [] { return static_cast<Feature*>(new Bggr2Raw1x16FP32); }, nullptr, true,
     2},
    {"Bayer2Raw1x4FP32", [] { return static_cast<Feature*>(new Bayer2Raw1x4FP32); },
     "[Bayer2Raw1x4FP32] NULL pointer, src: %p, dst: %p\n", false, 2},
    {"Bayer2Raw1x4U16", [] { return static_cast<Feature*>(new Bayer2Raw1x4U16); },
     "[Bayer2Raw1x4U16] NULL pointer, src: %p, dst: %p\n", false, 2},
    {"QuadBayer2Raw1x16FP32", [] { return static_cast<Feature*>(new QuadBayer2Raw1x16FP32); },
     "[Bayer2Raw1x4FP32] NULL pointer, src: %p, dst: %p\n", false, 4},
    {"QuadBayer2Raw1x16U16", [] { return static_cast<Feature*>(new QuadBayer2Raw1x16U16); },
     "[QuadBayer2Raw1x16U16] NULL pointer, src: %p, dst: %p\n", false, 4},
};

std::vector<platform::LogEntry> takeLinesExceptPattern() {
  std::vector<platform::LogEntry> lines;
  for (auto& e : platform::logTake()) {
    if (e.text.rfind("Bayer2Raw1x4FP32   patternType:", 0) != 0) lines.push_back(e);
  }
  return lines;
}

TEST(BayerRepack, StatusCodesAndLogLines) {
  std::vector<float> src(512, 1.0f);
  std::vector<float> dst = kt::sentinelBuffer<float>(512);
  for (const KernelCase& k : kKernels) {
    SCOPED_TRACE(k.name);
    Feature* kernel = k.make();
    EXPECT_EQ(0, kernel->init());
    const BayerRepackParams good{8, 8, 16, 32, 0, 0};
    FeatureIO io{src.data(), dst.data()};
    platform::logClear();

    // io or params missing: -1, nothing logged.
    BayerRepackParams p = good;
    EXPECT_EQ(-1, kernel->process(nullptr, &p));
    EXPECT_EQ(-1, kernel->process(&io, nullptr));
    EXPECT_TRUE(platform::logTake().empty());

    // src or dst missing: -1, logged by the four kernels that report it.
    for (bool srcMissing : {true, false}) {
      FeatureIO partial{srcMissing ? nullptr : src.data(), srcMissing ? dst.data() : nullptr};
      EXPECT_EQ(-1, kernel->process(&partial, &p));
      const auto lines = takeLinesExceptPattern();
      if (k.nullLog == nullptr) {
        EXPECT_TRUE(lines.empty());
      } else {
        char text[160];
        std::snprintf(text, sizeof(text), k.nullLog, partial.src, partial.dst);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(ANDROID_LOG_INFO, lines[0].priority);
        EXPECT_EQ("zuveravoz", lines[0].tag);
        EXPECT_EQ(text, lines[0].text);
      }
    }

    // Unknown pattern codes: 0 with nothing written for the kernels that switch on them,
    // the others go on (they read no pattern or treat it as code 0).
    for (int code : {4, -1}) {
      p = good;
      p.patternType = code;
      EXPECT_EQ(0, kernel->process(&io, &p));
      EXPECT_EQ(k.switchesOnPattern, kt::untouched(dst)) << code;
      std::memset(dst.data(), 0xA5, dst.size() * sizeof(float));  // in place: io points here
    }

    // Empty images: 0, nothing written. Sizes that are not multiples of the group: -1.
    const std::pair<Size, int> sizes[] = {{{0, 8}, 0},
                                          {{8, 0}, 0},
                                          {{-4, 8}, 0},
                                          {{8 + k.unit / 2, 8}, -1},
                                          {{8, 8 + k.unit / 2}, -1},
                                          {{1, 1}, -1}};
    for (const auto& c : sizes) {
      p = good;
      p.width = c.first.w;
      p.height = c.first.h;
      EXPECT_EQ(c.second, kernel->process(&io, &p)) << c.first.w << "x" << c.first.h;
    }
    EXPECT_TRUE(kt::untouched(dst));
    EXPECT_EQ(0, kernel->destroy());
    delete kernel;
  }
}

TEST(BayerRepack, PatternLineIsLoggedOnEveryCall) {
  std::vector<uint16_t> src(16);
  std::vector<float> dst(16);
  FeatureIO io{src.data(), dst.data()};
  BayerRepackParams p{0, 4, 4, 8, 2, 0};
  platform::logClear();
  EXPECT_EQ(0, Bayer2Raw1x4FP32().process(&io, &p));  // width 0: nothing to do, still logged
  const auto lines = platform::logTake();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("Bayer2Raw1x4FP32   patternType: 2", lines[0].text);
  EXPECT_EQ("zuveravoz", lines[0].tag);
}

}  // namespace
