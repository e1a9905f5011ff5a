/*
 * Writes an RgbImage to PNG with libpng, one row at a time. Each value is clamped to 0..1 and
 * scaled to 65535 when bits is 16, else to 255 as 8-bit. It returns an empty string on success or
 * a message. The File guard closes the file on every return, including the long-jump error path.
 */
#include "PngWriter.h"

#include <png.h>
#include <stdio.h>

#include <cmath>
#include <vector>

namespace qvdemo {

namespace {

struct File {
  FILE* f = nullptr;
  ~File() {
    if (f) fclose(f);
  }
};

}  // namespace

std::string writePng(const std::string& path, const RgbImage& img) {
  if (img.width < 1 || img.height < 1) return "empty picture for " + path;
  File file;
  file.f = fopen(path.c_str(), "wb");
  if (!file.f) return "cannot write " + path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "libpng: cannot start a writer";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    // Only the write struct exists yet, so no info struct is passed.
    png_destroy_write_struct(&png, nullptr);
    return "libpng: cannot start a writer";
  }
  const bool wide = img.bits == 16;
  const size_t rowBytes = size_t(img.width) * 3 * (wide ? 2 : 1);
  std::vector<unsigned char> row(rowBytes);
  // libpng reports errors by a long jump back here; nothing above holds a C++ object that
  // needs unwinding between here and the calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "libpng: writing " + path + " failed";
  }
  png_init_io(png, file.f);
  // Level 1, zlib's fastest, keeps writing quick at the cost of larger files.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, img.width, img.height, wide ? 16 : 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y) {
    const float* src = img.at(0, y);
    for (int i = 0; i < img.width * 3; ++i) {
      const float v = std::fmin(std::fmax(src[i], 0.0f), 1.0f);
      if (wide) {
        // For example, v = 0.5 gives lround(32767.5) = 32768, written as bytes 128 then 0.
        const unsigned c = static_cast<unsigned>(std::lround(v * 65535.0f));
        row[2 * i] = static_cast<unsigned char>(c >> 8);  // PNG samples are big-endian
        row[2 * i + 1] = static_cast<unsigned char>(c & 255);
      } else {
        row[i] = static_cast<unsigned char>(std::lround(v * 255.0f));
      }
    }
    png_write_row(png, row.data());
  }
  // Finishes the file; File's destructor closes it when the function returns.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

}  // namespace qvdemo
