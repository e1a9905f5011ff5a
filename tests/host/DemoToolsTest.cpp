// The sample host's own pieces that the demo's pictures depend on: the PNG writer, read back
// with libpng, and the synthetic scene's P010 codes of its neutral regions.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "PngWriter.h"

namespace {

// A PNG file as libpng reads it without transforms: the header and every sample, decoded as
// the file format defines them (16-bit samples most significant byte first).
struct ReadPng {
  std::string error;
  int width = 0, height = 0, depth = 0, colorType = -1;
  std::vector<unsigned> samples;
};

ReadPng readPng(const std::string& path) {
  ReadPng r;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    r.error = "cannot open " + path;
    return r;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    r.error = "libpng cannot read " + path;
    return r;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  r.width = static_cast<int>(png_get_image_width(png, info));
  r.height = static_cast<int>(png_get_image_height(png, info));
  r.depth = png_get_bit_depth(png, info);
  r.colorType = png_get_color_type(png, info);
  png_bytepp rows = png_get_rows(png, info);
  const int channels = png_get_channels(png, info);
  for (int y = 0; y < r.height; ++y)
    for (int i = 0; i < r.width * channels; ++i)
      r.samples.push_back(r.depth == 16 ? unsigned(rows[y][2 * i]) << 8 | rows[y][2 * i + 1]
                                        : rows[y][i]);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return r;
}

// Every sample of a small picture at either depth comes back as the code it was written as.
// The codes differ in their two bytes, so a 16-bit file written in the wrong byte order reads
// back as other numbers.
TEST(DemoPng, SamplesReadBackWithLibpng) {
  for (const int depth : {8, 16}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    const int w = 5, h = 3;
    const unsigned maxCode = depth == 16 ? 65535 : 255;
    qvdemo::RgbImage img(w, h, depth);
    std::vector<unsigned> want;
    for (size_t i = 0; i < img.rgb.size(); ++i) {
      // 0x0102, 0x1B2F, ... for 16 bits; 0, 17, 34, ... for 8 bits; the last sample is full.
      const unsigned code = i + 1 == img.rgb.size()
                                ? maxCode
                                : (depth == 16 ? 0x0102 + 0x192D * i : 17 * i) % maxCode;
      img.rgb[i] = static_cast<float>(code) / static_cast<float>(maxCode);
      want.push_back(code);
    }
    char path[] = "/tmp/demo_png_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(qvdemo::writePng(path, img), "");
    const ReadPng got = readPng(path);
    unlink(path);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.width, w);
    EXPECT_EQ(got.height, h);
    EXPECT_EQ(got.depth, depth);
    EXPECT_EQ(got.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(got.samples, want);
  }
}

// Where the scene is grey (R = G = B over the pixel, or over the 2x2 block of a chroma sample),
// its P010 codes are those of a grey in full-range 10-bit YUV: luma is the signal in 1023ths
// (the luma weights sum to one) and both chroma samples are the neutral code 512.
TEST(DemoScene, NeutralRegionsHaveNeutralCodes) {
  const int w = 64, h = 32;
  const qvdemo::Scene scene(w, h);
  const qvdemo::P010Image p = scene.hlgP010();
  const std::vector<float>& s = scene.signal();
  auto grey = [&](int x, int y) {
    const float* c = &s[(static_cast<size_t>(y) * w + x) * 3];
    return c[0] == c[1] && c[1] == c[2];
  };
  int lumaChecked = 0, chromaChecked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (grey(x, y)) {
        const long want = std::lround(s[(static_cast<size_t>(y) * w + x) * 3] * 1023.0);
        ASSERT_EQ(p.y(x, y), want) << "luma at " << x << "," << y;
        lumaChecked++;
      }
  for (int by = 0; by < h / 2; ++by)
    for (int bx = 0; bx < w / 2; ++bx) {
      const int x = 2 * bx, y = 2 * by;
      if (!grey(x, y) || !grey(x + 1, y) || !grey(x, y + 1) || !grey(x + 1, y + 1)) continue;
      ASSERT_EQ(p.u(bx, by), 512) << "U of the block at " << x << "," << y;
      ASSERT_EQ(p.v(bx, by), 512) << "V of the block at " << x << "," << y;
      chromaChecked++;
    }
  // The ramp, the grey patches, the highlights and the detail band are all grey.
  EXPECT_GT(lumaChecked, w * h / 2);
  EXPECT_GT(chromaChecked, w * h / 8);
}

}  // namespace
