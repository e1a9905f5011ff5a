// A small BMP decoder written from the file format (not from the writer), and a fixture for
// the image dumpers: a temporary device root, a dump folder, a data id, the accounting and the
// dump tag's log lines.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/log_capture.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"
#include "utils/DumpUtils.h"

namespace bmptest {

struct Pixel {
  uint8_t b, g, r;
  bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r; }
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "{b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << "}";
}

// A decoded picture: pixels in image order (top row first), as a reader presents them.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  Pixel at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t le32(const std::string& f, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(f[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(f[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(f[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(f[at + 3])) << 24;
}

inline uint16_t le16(const std::string& f, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8);
}

// Decodes an uncompressed 24-bit BMP as a general reader does: the pixel offset and the row
// direction come from the header (a positive height means bottom-up rows), rows are padded to
// 4 bytes. Fails the test (and returns false) on anything else.
inline bool decode(const std::string& file, Image* out) {
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
    ADD_FAILURE() << "not a BMP (" << file.size() << " bytes)";
    return false;
  }
  const uint32_t offset = le32(file, 10);
  const int32_t width = static_cast<int32_t>(le32(file, 18));
  const int32_t rawHeight = static_cast<int32_t>(le32(file, 22));
  if (le32(file, 14) != 40 || le16(file, 26) != 1 || le16(file, 28) != 24 || le32(file, 30) != 0 ||
      width < 0) {
    ADD_FAILURE() << "unsupported BMP header";
    return false;
  }
  const bool bottomUp = rawHeight > 0;
  const int height = bottomUp ? rawHeight : -rawHeight;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  if (file.size() < offset + stride * height) {
    ADD_FAILURE() << "BMP shorter than its rows";
    return false;
  }
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * height, Pixel{});
  for (int y = 0; y < height; ++y) {
    const size_t fileRow = bottomUp ? static_cast<size_t>(height - 1 - y) : y;
    const size_t base = offset + fileRow * stride;
    for (int x = 0; x < width; ++x) {
      const size_t p = base + static_cast<size_t>(x) * 3;
      out->pixels[static_cast<size_t>(y) * width + x] = {static_cast<uint8_t>(file[p]),
                                                         static_cast<uint8_t>(file[p + 1]),
                                                         static_cast<uint8_t>(file[p + 2])};
    }
  }
  return true;
}

inline Image decodeFile(const std::string& path) {
  Image image;
  const std::string file = qvtest::readFile(path);
  EXPECT_TRUE(decode(file, &image)) << path;
  return image;
}

// Texts of the lines captured since the last take, each checked to be an info line under the
// dump tag.
inline std::vector<std::string> takeDumpInfoLines() {
  std::vector<std::string> texts;
  for (const auto& line : platform::logTake()) {
    EXPECT_EQ(line.tag, "zuveravoz");
    EXPECT_EQ(line.priority, 4);
    texts.push_back(line.text);
  }
  return texts;
}

// The dump facility with its root at "/data/local/odtdump" under a temporary device root, data
// id "req7", and the accounting checked at the end.
class DumpFixture : public ::testing::Test {
 protected:
  static constexpr const char* kRoot = "/data/local/odtdump";

  void SetUp() override {
    qvtest::startMemoryAccounting();
    DumpUtils::release();
    std::filesystem::create_directories(host(kRoot));
    dump = DumpUtils::getInstance();
    dump->setDumpRootPath(kRoot);
    dump->setDumpDataId("req7");
    platform::logClear();
  }
  void TearDown() override {
    DumpUtils::release();
    EXPECT_NO_OUTSTANDING_MEMORY();
  }

  // Where a device path lands on this machine.
  std::string host(const std::string& devicePath) const { return dir.path() + devicePath; }
  // A file of the dump folder.
  std::string dumped(const std::string& fileName) const {
    return host(std::string(kRoot) + "/" + fileName);
  }
  // Every regular file under the device root.
  std::vector<std::string> allFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    }
    return out;
  }
  // Texts of the lines captured under the dump tag since the last call.
  static std::vector<std::string> takeLines() {
    std::vector<std::string> out;
    for (const auto& l : platform::logTake()) {
      if (l.tag == "zuveravoz") out.push_back(l.text);
    }
    return out;
  }

  qvtest::TempDir dir;
  qvtest::ScopedEnv env{"HOST_DEVICE_ROOT", dir.path()};
  DumpUtils* dump = nullptr;
};

}  // namespace bmptest
