/*
 * Exercises the singleton dump facility through the fixture's dump pointer. It covers raw writes
 * of typed buffers named "<id>_<name>.raw" under the root path, the enable flag that gates most
 * writers, the id and root setters, and refusal of ids holding a slash or "..". It also covers
 * float-to-u16 conversion, the mask and size readers and writers, pick-frame mask reads, float
 * loading and concurrent first creation. Files are read back through the fixture's host() and
 * dumped() paths and compared byte for byte. bmptest::takeDumpInfoLines() is used as the info
 * lines logged since its previous call.
 */
#include "utils/DumpUtils.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BmpTestSupport.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Device root the fixture sets; expected device paths and the prefixes passed to the mask readers
// are built from it.
constexpr char kRoot[] = "/data/local/odtdump";

// Raw bytes as a std::string, so contents with zero bytes compare exactly and the length counts
// every byte.
std::string bytesOf(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Places a file at a host path before a read test; parent folders are created first because the
// stream cannot open a file in a missing folder.
void writeHostFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the next line reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file under folder, as paths relative to it.
std::vector<std::string> filesUnder(const std::string& folder) {
  std::vector<std::string> out;
  // Recursive, so a write that lands in any subfolder of the temporary tree, including one outside
  // the dump root, is counted.
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    // Directories are skipped, so folders the test creates itself leave the result empty.
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
  }
  return out;
}

// The dump facility under a temporary device root, with root "/data/local/odtdump" and id "req7".
class DumpUtilsTest : public bmptest::DumpFixture {};

// Dumps values under the name "buf" and checks that the file holds exactly their in-memory bytes.
// The count passed is in elements, so the expected length is values.size() × sizeof(T); three
// floats, for example, give 12 bytes. Each call rewrites the same file, so only the latest values
// are checked.
template <typename T>
void expectRawDump(DumpUtils* dump, const std::string& file, std::vector<T> values) {
  SCOPED_TRACE(file);
  char name[] = "buf";
  dump->dumpFile(name, values.data(), static_cast<int>(values.size()));
  EXPECT_EQ(qvtest::readFile(file), bytesOf(values.data(), values.size() * sizeof(T)));
}

TEST_F(DumpUtilsTest, DumpFileWritesExactBytesPerElementTypeOnlyWhenEnabled) {
  char name[] = "x";
  std::vector<unsigned short> tenU16(10);
  // Multiples of 0x0102 give each element distinct high and low bytes (0x0102, then 0x0204, and so
  // on), so a swapped byte order or a wrong stride changes the file.
  for (int i = 0; i < 10; ++i) tenU16[i] = static_cast<unsigned short>(0x0102 * (i + 1));

  // Off: no file although the folder exists.
  dump->dumpFile(name, tenU16.data(), 10);
  EXPECT_TRUE(filesUnder(dir.path()).empty());

  dump->enableDump();
  dump->dumpFile(name, tenU16.data(), 10);
  // With id "req7" and name "x" the file is "<root>/req7_x.raw".
  const std::string file = qvtest::readFile(dumped("req7_x.raw"));
  // 10 elements of 2 bytes give 20 bytes.
  EXPECT_EQ(file.size(), 20u);
  EXPECT_EQ(file, bytesOf(tenU16.data(), 20));

  const std::string buf = dumped("req7_buf.raw");
  expectRawDump<unsigned char>(dump, buf, {1, 2, 255});
  expectRawDump<unsigned int>(dump, buf, {0xdeadbeefu, 7u});
  expectRawDump<float>(dump, buf, {1.5f, -0.25f, 3e8f});
  expectRawDump<half>(dump, buf, {half(1.0f), half(-2.0f), half::fromBits(0x7bff)});

  // Count 0 truncates to an empty file.
  dump->dumpFile(name, tenU16.data(), 0);
  // A zero count still opens the file, which truncates the earlier 20 bytes.
  EXPECT_TRUE(qvtest::fileExists(dumped("req7_x.raw")));
  EXPECT_EQ(qvtest::readFile(dumped("req7_x.raw")).size(), 0u);

  // Turning dumps off again stops writing.
  dump->disableDump();
  dump->dumpFile(name, tenU16.data(), 10);
  // The file keeps the zero length from the previous write, which shows that the disabled call did
  // not open it.
  EXPECT_EQ(qvtest::readFile(dumped("req7_x.raw")).size(), 0u);
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());
}

TEST_F(DumpUtilsTest, LongNameIsCutAt255Characters) {
  dump->enableDump();
  std::string longName(300, 'n');
  // The data pointer is the name's own storage and the count is 4, so the file should hold "nnnn".
  dump->dumpFile(&longName[0], reinterpret_cast<unsigned char*>(&longName[0]), 4);
  // The full path is 19 root characters + "/req7_" (6) + 300 + ".raw" (4) = 329 characters. The
  // first 255 keep the root, the id and 230 'n's, and they drop the extension.
  const std::string full = std::string(kRoot) + "/req7_" + longName + ".raw";
  const std::string cut = full.substr(0, 255);
  EXPECT_EQ(qvtest::readFile(host(cut)), longName.substr(0, 4));
  EXPECT_EQ(filesUnder(dir.path()).size(), 1u);
  // The name builder is not bounded.
  EXPECT_EQ(dump->buildFileName(longName.c_str()), full);
}

TEST_F(DumpUtilsTest, SettersCopyTheIdAndKeepOrClearAsSpecified) {
  dump->enableDump();
  char name[] = "x";
  unsigned char data[3] = {9, 8, 7};

  // The id survives the caller reusing its buffer.
  char hostId[16] = "frame42";
  dump->setDumpDataId(hostId);
  // The caller's buffer is overwritten after the call, yet the file still carries "frame42": the
  // setter copied the text and did not keep the pointer.
  memset(hostId, 'Z', sizeof(hostId) - 1);
  dump->dumpFile(name, data, 3);
  EXPECT_EQ(qvtest::readFile(dumped("frame42_x.raw")), bytesOf(data, 3));

  // A null id keeps the previous one.
  dump->setDumpDataId(nullptr);
  EXPECT_EQ(dump->buildFileName("y"), std::string(kRoot) + "/frame42_y.raw");

  // An id is bounded at 127 characters.
  const std::string longId(200, 'i');
  dump->setDumpDataId(longId.c_str());
  // 200 'i's keep only the first 127.
  EXPECT_EQ(dump->buildFileName("y"), std::string(kRoot) + "/" + longId.substr(0, 127) + "_y.raw");

  // A null root clears the root: the name starts at "/".
  dump->setDumpDataId("r");
  dump->setDumpRootPath(nullptr);
  dump->dumpFile(name, data, 3);
  // With no root, the file lands at the top of the device tree.
  EXPECT_EQ(qvtest::readFile(host("/r_x.raw")), bytesOf(data, 3));
  EXPECT_EQ(dump->buildFileName("x"), "/r_x.raw");
}

TEST_F(DumpUtilsTest, UnsetDataIdFormatsAsEmpty) {
  // Destroys the instance the fixture configured. The next getInstance() builds a fresh one with
  // no id, so the root is set again and the fixture's pointer is replaced.
  DumpUtils::release();
  dump = DumpUtils::getInstance();
  dump->setDumpRootPath(kRoot);
  dump->enableDump();
  char name[] = "x";
  unsigned char data[1] = {5};
  dump->dumpFile(name, data, 1);
  // With no id, the name keeps its leading underscore: "_x.raw".
  EXPECT_EQ(qvtest::readFile(dumped("_x.raw")), "\x05");
  char dst[8] = "keep";
  dump->getDumpDataId(dst, sizeof(dst));
  EXPECT_STREQ(dst, "keep");
}

TEST_F(DumpUtilsTest, GetDumpDataIdCopiesAtMostLenMinusOneAndTerminates) {
  // The id is "req7" (4 characters). len 5 just fits it with its terminator, len 4 cuts it to
  // "req", and len 1 leaves only the terminator.
  struct Case {
    int len;
    const char* expected;
  } cases[] = {{8, "req7"}, {5, "req7"}, {4, "req"}, {2, "r"}, {1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    char dst[8];
    // The '#' fill makes any byte written at or past len visible.
    memset(dst, '#', sizeof(dst));
    dump->getDumpDataId(dst, c.len);
    EXPECT_STREQ(dst, c.expected);
    // Nothing past len is touched.
    for (int i = c.len; i < 8; ++i) EXPECT_EQ(dst[i], '#');
  }
  char dst[4] = "abc";
  // A zero length writes nothing, not even a terminator.
  dump->getDumpDataId(dst, 0);
  EXPECT_STREQ(dst, "abc");
  // A null destination returns without writing.
  dump->getDumpDataId(nullptr, 8);
}

TEST_F(DumpUtilsTest, IdWithSlashOrDotDotIsRefusedAndNothingIsWritten) {
  // Each id holds a slash or "..". "x..y" shows that ".." inside a name is refused too, not only
  // as a whole path part.
  const char* bad[] = {"a/b", "..", "x..y", "../../etc/x", "/abs"};
  dump->enableDump();
  // This sibling folder sits next to the root. Because filesUnder() scans the whole temporary
  // tree, a write that escaped into it would be counted.
  fs::create_directories(host("/data/local/other"));
  for (const char* id : bad) {
    SCOPED_TRACE(id);
    platform::logClear();
    dump->setDumpDataId(id);
    // The refusal logs exactly one info line, and that line names the rejected id.
    const auto lines = bmptest::takeDumpInfoLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(id), std::string::npos) << lines[0];

    char name[] = "x";
    char prefix[] = "/data/local/odtdump/";
    unsigned char bytes[4] = {1, 2, 3, 4};
    float floats[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    int size[2] = {3, 4};
    // Every writer is called while dumps are enabled, and none may create a file anywhere in the
    // tree.
    dump->dumpFile(name, bytes, 4);
    dump->dumpGrayFP32ToGrayU16(name, floats, 2, 2, true);
    dump->dumpRgbaFP32ToRgbU16(name, floats, 1, 1, true);
    dump->DumpMask(prefix, bytes, 2, 2);
    dump->WriteSize(name, size);
    EXPECT_TRUE(filesUnder(dir.path()).empty());
    // After a refused id, loading fails, the name builder gives an empty string and the id reads
    // as unset.
    EXPECT_FALSE(dump->loadFile(name, floats, 1));
    EXPECT_EQ(dump->buildFileName("x"), "");
    char dst[8] = "keep";
    dump->getDumpDataId(dst, sizeof(dst));
    EXPECT_STREQ(dst, "keep");
    EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());
  }
  // A valid id makes dumps work again.
  dump->setDumpDataId("ok");
  char name[] = "x";
  unsigned char one = 1;
  dump->dumpFile(name, &one, 1);
  EXPECT_TRUE(qvtest::fileExists(dumped("ok_x.raw")));
}

TEST_F(DumpUtilsTest, FloatToU16ConversionTable) {
  dump->enableDump();
  // Normalized inputs are clamped to [0, 1] and scaled by 65535 with the fraction dropped: 0.5
  // gives 32767.5, stored as 32767. Raw inputs are clamped to [0, 65535] and truncated: 300.7
  // gives 300 and 70000 gives 65535. NaN gives 0 in both modes.
  struct Case {
    float in;
    bool normalized;
    uint16_t out;
  } cases[] = {
      {0.5f, true, 32767}, {1.5f, true, 65535}, {-0.2f, true, 0},         {NAN, true, 0},
      {1.0f, true, 65535}, {0.0f, true, 0},     {300.7f, false, 300},     {70000.f, false, 65535},
      {-1.0f, false, 0},   {NAN, false, 0},     {65534.9f, false, 65534}, {INFINITY, false, 65535},
  };
  char name[] = "g";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in << (c.normalized ? " normalized" : ""));
    // The second pixel checks that width 2 reaches past the first value. Normalized, 0.25 × 65535
    // = 16383.75 is stored as 16383; raw, 0.25 truncates to 0.
    float src[2] = {c.in, 0.25f};
    dump->dumpGrayFP32ToGrayU16(name, src, 2, 1, c.normalized);
    const uint16_t expected[2] = {c.out, static_cast<uint16_t>(c.normalized ? 16383 : 0)};
    EXPECT_EQ(qvtest::readFile(dumped("req7_g.raw")), bytesOf(expected, 4));
  }
}

TEST_F(DumpUtilsTest, RgbaToRgbDropsAlphaAndKeepsOrder) {
  dump->enableDump();
  char name[] = "rgb";
  // Two pixels of four channels, (0, 0.5, 1, 0.9) and (0.25, 2, −1, 0.1). The alphas 0.9 and 0.1
  // are dropped, and 2 and −1 clamp to 65535 and 0.
  float src[8] = {0.0f, 0.5f, 1.0f, 0.9f, 0.25f, 2.0f, -1.0f, 0.1f};
  dump->dumpRgbaFP32ToRgbU16(name, src, 2, 1, true);
  const uint16_t expected[6] = {0, 32767, 65535, 16383, 65535, 0};
  const std::string file = qvtest::readFile(dumped("req7_rgb.raw"));
  // 2 pixels × 3 channels × 2 bytes = 12.
  EXPECT_EQ(file.size(), 12u);
  EXPECT_EQ(file, bytesOf(expected, 12));

  float raw[4] = {1000.9f, 2.0f, 3.0f, 4.0f};
  // In raw mode 1000.9 truncates to 1000 and the alpha 4 is dropped, leaving 6 bytes.
  dump->dumpRgbaFP32ToRgbU16(name, raw, 1, 1, false);
  const uint16_t expectedRaw[3] = {1000, 2, 3};
  EXPECT_EQ(qvtest::readFile(dumped("req7_rgb.raw")), bytesOf(expectedRaw, 6));
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());
}

TEST_F(DumpUtilsTest, MaskAndSizeWritersUseTheirOwnNames) {
  // The mask prefix is a full device path; the mask file is named prefix + id + "_DumpMask.gray".
  char prefix[] = "/data/local/odtdump/pre_";
  char sizeName[] = "size";
  unsigned char mask[6] = {1, 2, 3, 4, 5, 6};
  int size[2] = {640, -3};

  // Off: the mask is not written, the size is.
  dump->DumpMask(prefix, mask, 3, 2);
  // WriteSize ignores the enable flag. It writes both ints, the negative one included, to
  // "<root>/<id>_<name>" with no extension.
  dump->WriteSize(sizeName, size);
  EXPECT_FALSE(qvtest::fileExists(dumped("pre_req7_DumpMask.gray")));
  EXPECT_EQ(qvtest::readFile(dumped("req7_size")), bytesOf(size, 8));

  dump->enableDump();
  // Width 3 × height 2 gives 6 bytes.
  dump->DumpMask(prefix, mask, 3, 2);
  EXPECT_EQ(qvtest::readFile(dumped("pre_req7_DumpMask.gray")), bytesOf(mask, 6));
}

TEST_F(DumpUtilsTest, ReadSizeAndReadMaskLogExactLines) {
  const std::string sizeFile = std::string(kRoot) + "/s.bin";
  const std::string emptyFile = std::string(kRoot) + "/empty.bin";
  const std::string missing = std::string(kRoot) + "/missing.bin";
  const int stored[2] = {1920, 1080};
  writeHostFile(host(sizeFile), bytesOf(stored, 8));
  writeHostFile(host(emptyFile), "");

  int size[2] = {-1, -2};
  std::string path = emptyFile;
  // An empty file is too short for two ints. The size stays as it was and no line is logged,
  // neither success nor failure.
  dump->ReadSize(&path[0], size);
  EXPECT_EQ(size[0], -1);
  EXPECT_EQ(size[1], -2);
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());

  path = sizeFile;
  dump->ReadSize(&path[0], size);
  EXPECT_EQ(size[0], 1920);
  EXPECT_EQ(size[1], 1080);
  // Lines are compared verbatim, including the spacing before the dashes, which differs between
  // the success and failure forms.
  EXPECT_EQ(bmptest::takeDumpInfoLines(),
            std::vector<std::string>{"--------------------------ReadSize Sucess: " + sizeFile +
                                     "-----------------\n"});

  path = missing;
  dump->ReadSize(&path[0], size);
  EXPECT_EQ(bmptest::takeDumpInfoLines(),
            std::vector<std::string>{"--------------------------ReadSize Failed: " + missing +
                                     " -----------------\n"});

  // ReadMask reads at most width x height bytes; a short file leaves the rest.
  writeHostFile(host(sizeFile), "abc");
  unsigned char buf[6];
  memset(buf, '.', sizeof(buf));
  path = sizeFile;
  dump->ReadMask(&path[0], buf, 2, 2);
  EXPECT_EQ(bytesOf(buf, 6), "abc...");
  EXPECT_EQ(bmptest::takeDumpInfoLines(),
            std::vector<std::string>{"--------------------------ReadMask Sucess: " + sizeFile +
                                     "-----------------\n"});
  path = missing;
  dump->ReadMask(&path[0], buf, 2, 2);
  EXPECT_EQ(bmptest::takeDumpInfoLines(),
            std::vector<std::string>{"--------------------------ReadMask Failed: " + missing +
                                     " -----------------\n"});

  // A null destination returns before opening; a path longer than the name buffer is cut.
  dump->ReadMask(&path[0], nullptr, 2, 2);
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());
  std::string longPath(400, 'p');
  // The 400-character path is cut to the name buffer. The cut path does not exist, so exactly one
  // failure line is logged.
  dump->ReadMask(&longPath[0], buf, 2, 2);
  const auto lines = bmptest::takeDumpInfoLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ReadMask Failed: "), std::string::npos);
}

TEST_F(DumpUtilsTest, ReadMaskPadCentresTheMask) {
  // The mask file name is prefix + id + "_mask.dat".
  const std::string maskDevice = std::string(kRoot) + "/m_req7_mask.dat";
  writeHostFile(host(maskDevice), "ABCDEFGH");
  char prefix[] = "/data/local/odtdump/m_";
  unsigned char dst[6 * 8];

  // Off: dst untouched.
  memset(dst, '.', sizeof(dst));
  // Arguments: destination, width 8, height 6, mask width 4, mask height 2. With dumps off,
  // nothing is read or written.
  dump->ReadMaskPad(prefix, dst, 8, 6, 4, 2);
  EXPECT_EQ(bytesOf(dst, sizeof(dst)), std::string(48, '.'));

  dump->enableDump();
  dump->ReadMaskPad(prefix, dst, 8, 6, 4, 2);
  // The 4 × 2 mask is centred at (8 − 4) / 2 = 2 columns and (6 − 2) / 2 = 2 rows, so rows 2 and 3
  // carry it in columns 2 to 5.
  const std::string expected =
      "........"
      "........"
      "..ABCD.."
      "..EFGH.."
      "........"
      "........";
  EXPECT_EQ(bytesOf(dst, sizeof(dst)), expected);

  // A missing file gives zeros in the mask area.
  memset(dst, '.', sizeof(dst));
  char otherPrefix[] = "/data/local/odtdump/none_";
  // With no file under this prefix, only the 4 × 2 area is cleared to zero; the border keeps its
  // dots.
  dump->ReadMaskPad(otherPrefix, dst, 8, 6, 4, 2);
  std::string zeros = std::string(48, '.');
  for (int y = 2; y < 4; ++y) zeros.replace(y * 8 + 2, 4, std::string(4, '\0'));
  EXPECT_EQ(bytesOf(dst, sizeof(dst)), zeros);
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());

  // A mask larger than the destination is refused: nothing lands outside (or inside) dst.
  struct Fit {
    int dstW, dstH, maskW, maskH;
  } refused[] = {{4, 6, 8, 2}, {8, 1, 4, 2}, {2, 2, 3, 3}};
  for (const auto& f : refused) {
    SCOPED_TRACE(::testing::Message() << f.maskW << "x" << f.maskH);
    // Sized exactly dstW × dstH, so every byte the destination owns is checked.
    std::vector<unsigned char> small(static_cast<size_t>(f.dstW * f.dstH), '.');
    dump->ReadMaskPad(prefix, small.data(), f.dstW, f.dstH, f.maskW, f.maskH);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(small.size(), '.'));
    EXPECT_EQ(bmptest::takeDumpInfoLines().size(), 1u);
  }
}

TEST_F(DumpUtilsTest, PickFrameReadersFollowTheirFlagAndFolder) {
  const std::string folder = std::string(kRoot) + "/masks/";
  // Names follow "<folder><id>_rawdump_1024x768_in_<kind>_<index>.gray", with the frame index
  // passed to the reader as the suffix (3 here, 5 for the hair mask).
  writeHostFile(host(folder + "req7_rawdump_1024x768_in_portraitseg_3.gray"), "PP");
  writeHostFile(host(folder + "req7_rawdump_1024x768_in_hairmask_5.gray"), "HH");
  unsigned char buf[2] = {0, 0};

  // Arguments: buffer, frame index, width 2, height 1. The flag is off by default, so this read
  // does nothing.
  dump->ReadR2YPortraitMaskAfterPickFrame(buf, 3, 2, 1);
  // With the flag on but no folder, nothing is read either: buf stays zero and no line is logged.
  dump->setReadR2YMaskAfterPickFrame(true, nullptr);
  dump->ReadR2YPortraitMaskAfterPickFrame(buf, 3, 2, 1);
  EXPECT_EQ(bytesOf(buf, 2), std::string(2, '\0'));
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());

  dump->setReadR2YMaskAfterPickFrame(true, folder.c_str());
  dump->ReadR2YPortraitMaskAfterPickFrame(buf, 3, 2, 1);
  EXPECT_EQ(bytesOf(buf, 2), "PP");
  dump->ReadR2YHairMaskAfterPickFrame(buf, 5, 2, 1);
  EXPECT_EQ(bytesOf(buf, 2), "HH");
  // Each successful read logs one info line.
  EXPECT_EQ(bmptest::takeDumpInfoLines().size(), 2u);

  // Off again (the folder stays): nothing read.
  dump->setReadR2YMaskAfterPickFrame(false, nullptr);
  // The read is skipped, so buf still holds "HH" from the hair mask.
  dump->ReadR2YPortraitMaskAfterPickFrame(buf, 3, 2, 1);
  EXPECT_EQ(bytesOf(buf, 2), "HH");
}

TEST_F(DumpUtilsTest, LoadFileNeedsAllFloats) {
  const std::string name = std::string(kRoot) + "/req7_w.raw";
  const float stored[3] = {1.0f, 2.5f, -3.0f};
  writeHostFile(host(name), bytesOf(stored, 12));
  char w[] = "w";
  float buf[4] = {};

  // 3 floats match the 12 stored bytes, so the call succeeds and logs the full built path.
  EXPECT_TRUE(dump->loadFile(w, buf, 3));
  EXPECT_EQ(bytesOf(buf, 12), bytesOf(stored, 12));
  EXPECT_EQ(bmptest::takeDumpInfoLines(),
            std::vector<std::string>{"loadFile " + name + " success!"});

  // Asking for 4 floats from a 12-byte file fails, and this short read logs nothing.
  EXPECT_FALSE(dump->loadFile(w, buf, 4));
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());

  char missing[] = "nope";
  EXPECT_FALSE(dump->loadFile(missing, buf, 1));
  EXPECT_EQ(bmptest::takeDumpInfoLines(),
            std::vector<std::string>{"loadFile " + std::string(kRoot) + "/req7_nope.raw failed!"});
}

TEST_F(DumpUtilsTest, ConcurrentFirstUseCreatesOneInstance) {
  // Released first, so the eight threads race to create the instance instead of finding one ready.
  DumpUtils::release();
  std::vector<DumpUtils*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = DumpUtils::getInstance(); });
  }
  for (auto& t : threads) t.join();
  for (DumpUtils* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(DumpUtils::getInstance(), seen[0]);
}

}  // namespace
