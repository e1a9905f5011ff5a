// The stabilisation debug dump writer: the four tables it writes at close, what happens when
// a buffer fills up, and its failures.
#include <android/hardware_buffer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "EisNodeFixture.h"
#include "VRXSuperEISDump.h"
#include "platform/log_capture.h"
#include "support/TestSupport.h"

namespace {

using android::DumpBufferSizes;
using android::VRXSuperEISDump;

using eistest::kTag;
// Header row the writer puts at the top of the gyro table; columns are joined by " , " and the
// line ends in a space before the newline, so expected file contents are built by plain
// concatenation of these strings.
const std::string kGyroHeader =
    "TimeStamp , RotateX , RotateY , RotateZ , AccelX , AccelY , AccelZ , MagnetX , MagnetY , "
    "MagnetZ , FSYNC \n";
const std::string kFrameHeader =
    "FrameID , TimeStamp , Exposure Time , Readout Time , Zoom Factor , ISPCropX , ISPCropY , "
    "ISPCropW , ISPCropH \n";
const std::string kOisHeader = "TimeStamp , ShiftX , ShiftY \n";
const std::string kExtHeader = "TimeStamp , Zoom Ratio , extend params... \n";

const std::string kGyroRow1 =
    "1.500000, 0.250000, -0.500000, 1.000000, 0.000000, 0.000000, 0.000000, 0.000000, "
    "0.000000, 0.000000, 0\n";
// Second sample of the same call: timestamp 1501000 gives 1.501000 and the next three floats 2, 3
// and 4.
const std::string kGyroRow2 =
    "1.501000, 2.000000, 3.000000, 4.000000, 0.000000, 0.000000, 0.000000, 0.000000, "
    "0.000000, 0.000000, 0\n";
// Written by a separate dumpIMUSamples call, so the table shows that rows of successive calls are
// appended in call order.
const std::string kGyroRow3 =
    "2.000000, -1.000000, 0.000000, 1.000000, 0.000000, 0.000000, 0.000000, 0.000000, "
    "0.000000, 0.000000, 0\n";

// Each test gets a fresh temporary folder as the device root, so writer paths such as
// "/dumps/eis/" are read back under root.path().
class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears captured log lines so logContains only sees what this test produced.
    platform::logClear();
    // Level 3 lets the "start dump" and "saved" lines through; it is held behind a pointer so a
    // test can swap it for another level.
    level.reset(new qvtest::ScopedProperty("persist.supereis.loglevel", "3"));
  }

  // The files of a folder under the device root, by their suffix after "VID<time>".
  std::map<std::string, std::string> files(const std::string& dir) {
    std::map<std::string, std::string> out;
    // Names are VID plus a 14-digit time and a suffix such as "_gyro.txt"; keying the map on the
    // suffix keeps the tests independent of the clock.
    const std::regex name("VID[0-9]{14}(_[a-z]+\\.txt)");
    for (const auto& e : std::filesystem::directory_iterator(root.path() + dir)) {
      std::smatch m;
      const std::string base = e.path().filename().string();
      // Files that do not match the pattern are ignored.
      if (std::regex_match(base, m, name)) out[m[1]] = qvtest::readFile(e.path().string());
    }
    return out;
  }

  // Feeds every table: three gyro samples over two calls, two OIS samples, one frame row and two
  // extension rows, whose exact text WritesTheFourTablesAtClose checks.
  void writeRows(VRXSuperEISDump& dump) {
    // Three floats per sample, so a count of 2 reads six values.
    float xyz1[] = {0.25f, -0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    unsigned long long ts1[] = {1500000, 1501000};
    float xyz2[] = {-1.0f, 0.0f, 1.0f};
    unsigned long long ts2[] = {2000000};
    EXPECT_EQ(dump.dumpIMUSamples(2, xyz1, ts1), 0);
    EXPECT_EQ(dump.dumpIMUSamples(1, xyz2, ts2), 0);
    float x[] = {1.5f, 0.001f};
    // 3e-7 shows that OIS shifts are printed in exponent form ("3.000000e-07") rather than with
    // six fixed decimals.
    float y[] = {-2.0f, 3e-7f};
    unsigned long long ts[] = {2000000, 2500000};
    EXPECT_EQ(dump.dumpOISSamples(2, x, y, ts), 0);
    EIS_IMAGE_FRAME frame;
    // Zeroing leaves every unset field at zero, which is why the readout column reads 0.000000.
    std::memset(&frame, 0, sizeof(frame));
    frame.timestamp = 3000000;
    // Printed as 0.015000: like the timestamp 3000000 becoming 3.000000, it is divided by one
    // million.
    frame.exposureTime = 15000;
    frame.zoomFactor = 1.0f;
    frame.ispCrop = {10, 20, 30, 40};
    float zoom = 2.5f;
    // The first extension value points at a zoom ratio; the extension row prints it after the
    // timestamp.
    frame.extValues[0] = &zoom;
    EXPECT_EQ(dump.dumpFrameSample(&frame, 5), 0);
    EXPECT_EQ(dump.dumpExtSample(&frame), 0);
    // With no value pointer the second extension row prints 0.000000 in the zoom column.
    frame.extValues[0] = nullptr;
    frame.timestamp = 4000000;
    EXPECT_EQ(dump.dumpExtSample(&frame), 0);
  }

  qvtest::TempDir root;
  // Declared after root on purpose: members are built in declaration order, so root.path() already
  // exists when this environment variable is set.
  qvtest::ScopedEnv deviceRoot{"HOST_DEVICE_ROOT", root.path()};
  std::unique_ptr<qvtest::ScopedProperty> level;
};

TEST_F(DumpTest, WritesTheFourTablesAtClose) {
  VRXSuperEISDump dump("/dumps/eis/", VRXSuperEISDump::kDefaultSizes);
  EIS_CFG cfg;
  std::memset(&cfg, 0, sizeof(cfg));
  // The flags come back in the log as the hex digits "540052".
  cfg.flags = 0x540052;
  ASSERT_EQ(dump.initDumpFiles(&cfg), 0);
  // The prefix already ends in "/" and the writer adds another before the file name, hence the
  // doubled slash.
  EXPECT_TRUE(qvtest::logContains(kTag, "]: 540052 filenameGyro: /dumps/eis//VID"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: 540052 filenameExt: /dumps/eis//VID"));
  writeRows(dump);
  // Nothing reaches the files before close.
  for (const auto& f : files("/dumps/eis")) EXPECT_TRUE(f.second.empty()) << f.first;
  // Close is what moves the buffered rows into the files.
  dump.closeDumpFiles();

  auto out = files("/dumps/eis");
  ASSERT_EQ(out.size(), 4u);
  // The gyro and frame tables end with one NUL byte, the others do not.
  EXPECT_EQ(out["_gyro.txt"], kGyroHeader + kGyroRow1 + kGyroRow2 + kGyroRow3 + '\0');
  EXPECT_EQ(out["_frame.txt"],
            kFrameHeader + "5, 3.000000, 0.015000, 0.000000, 1.000000, 10, 20, 30, 40\n" + '\0');
  EXPECT_EQ(out["_ois.txt"], kOisHeader + "2.000000, 1.500000e+00, -2.000000e+00 \n" +
                                 "2.500000, 1.000000e-03, 3.000000e-07 \n");
  EXPECT_EQ(out["_ext.txt"], kExtHeader + "3.000000, 2.500000 \n" + "4.000000, 0.000000 \n");
  EXPECT_TRUE(qvtest::logContains(kTag, "]: gyro.txt & frame.txt saved"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: ext.txt saved"));
  // Closed: the writer is inactive.
  float xyz[3] = {};
  unsigned long long ts[1] = {};
  EXPECT_EQ(dump.dumpIMUSamples(1, xyz, ts), -1);
}

TEST_F(DumpTest, DropsRowsThatNoLongerFit) {
  // Room for the header and exactly two gyro rows (with the final NUL); a few bytes more than
  // the headers for the others.
  const DumpBufferSizes sizes = {kGyroHeader.size() + kGyroRow1.size() + kGyroRow2.size() + 1,
                                 kFrameHeader.size() + 5, kOisHeader.size() + 5,
                                 kExtHeader.size() + 5};
  // The gyro buffer fits the header, two rows and the NUL, so the third row is dropped; five spare
  // bytes hold no frame, OIS or extension row.
  VRXSuperEISDump dump("/small/", sizes);
  ASSERT_EQ(dump.initDumpFiles(nullptr), 0);
  writeRows(dump);
  // Each of the four buffers reports its overflow in the log.
  EXPECT_TRUE(qvtest::logContains(kTag, "]: gyro buffer overflow ***************************"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: OIS buffer overflow ***************************"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: frame buffer overflow ***************************"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: extend buffer overflow ***************************"));
  dump.closeDumpFiles();
  auto out = files("/small");
  EXPECT_EQ(out["_gyro.txt"], kGyroHeader + kGyroRow1 + kGyroRow2 + '\0');
  EXPECT_EQ(out["_frame.txt"], kFrameHeader + '\0');
  // The OIS and extension tables get no trailing NUL, so a header-only table is just the header.
  EXPECT_EQ(out["_ois.txt"], kOisHeader);
  EXPECT_EQ(out["_ext.txt"], kExtHeader);

  // Without room for the NUL after it, the second row does not fit either: the byte written
  // after the last row always lies inside the buffer.
  DumpBufferSizes tight = sizes;
  // One byte short: row 2 plus its NUL no longer fits, so only row 1 is kept.
  tight.gyro -= 1;
  VRXSuperEISDump exact("/tight/", tight);
  ASSERT_EQ(exact.initDumpFiles(nullptr), 0);
  writeRows(exact);
  exact.closeDumpFiles();
  EXPECT_EQ(files("/tight")["_gyro.txt"], kGyroHeader + kGyroRow1 + '\0');
}

TEST_F(DumpTest, AFolderThatCannotBeMadeLeavesTheWriterInactive) {
  // A regular file stands where a folder is needed, so no directory can be made beneath it.
  std::ofstream(root.path() + "/blocker") << "a file";
  VRXSuperEISDump dump("/blocker/sub/", VRXSuperEISDump::kDefaultSizes);
  EXPECT_EQ(dump.createDumpDirectory("/blocker/sub/"), -1);
  // Set-up fails the same way and logs the path it tried.
  EXPECT_EQ(dump.initDumpFiles(nullptr), -1);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: failed to create dump directory"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: the filepath = "));
  float xyz[3] = {};
  unsigned long long ts[1] = {};
  EXPECT_EQ(dump.dumpIMUSamples(1, xyz, ts), -1);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: Error writing to gyro file"));
  // Closing a writer that never opened saves nothing and logs the failure instead.
  dump.closeDumpFiles();
  EXPECT_TRUE(qvtest::logContains(kTag, "]: DUMP file save failed in EngDestroy!"));
}

TEST_F(DumpTest, FilesThatCannotBeOpenedGiveEverythingBack) {
  // The folder "exists" but is a file, so no table can be opened in it.
  std::ofstream(root.path() + "/dumpfile") << "a file";
  VRXSuperEISDump dump("/dumpfile/", VRXSuperEISDump::kDefaultSizes);
  // Every table open fails; afterwards each of the four sample calls below returns -1 and closing
  // logs a failed save.
  EXPECT_EQ(dump.initDumpFiles(nullptr), -1);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: Error fopen"));
  float v[3] = {};
  unsigned long long ts[1] = {};
  EIS_IMAGE_FRAME frame;
  std::memset(&frame, 0, sizeof(frame));
  EXPECT_EQ(dump.dumpIMUSamples(1, v, ts), -1);
  EXPECT_EQ(dump.dumpOISSamples(1, v, v, ts), -1);
  EXPECT_EQ(dump.dumpFrameSample(&frame, 1), -1);
  EXPECT_EQ(dump.dumpExtSample(&frame), -1);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: Error writing to ois file"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: Error writing to frame file"));
  EXPECT_TRUE(qvtest::logContains(kTag, "]: Error writing to extend file"));
  dump.closeDumpFiles();
  EXPECT_TRUE(qvtest::logContains(kTag, "]: DUMP file save failed in EngDestroy!"));
}

TEST_F(DumpTest, CreatesEveryMissingFolderAndAcceptsAnExistingOne) {
  // Default-constructed writer: only its directory and time helpers are used here.
  VRXSuperEISDump dump;
  // Every missing level of the three-folder path is created, not only the last.
  EXPECT_EQ(dump.createDumpDirectory("/a/b/c/"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/a/b/c"));
  const auto perms = std::filesystem::status(root.path() + "/a/b").permissions();
  // Intermediate folders are made without write permission for others.
  EXPECT_EQ(perms & std::filesystem::perms::others_write, std::filesystem::perms::none);
  // An existing folder counts as success.
  EXPECT_EQ(dump.createDumpDirectory("/a/b/c/"), 0);
  char time[32] = {};
  dump.getFormatTime(time);
  // Fourteen digits, matching the VID<time> names that files() expects.
  EXPECT_TRUE(std::regex_match(std::string(time), std::regex("[0-9]{14}")));
  // A null buffer is accepted; the call only has to return.
  dump.getFormatTime(nullptr);
}

TEST_F(DumpTest, WriterLinesFollowTheLogLevelProperty) {
  // Dropping the old property first matters: reset(new ...) builds the new object before
  // destroying the old one, whose restore on destruction would then undo the new value.
  level.reset();
  level.reset(new qvtest::ScopedProperty("persist.supereis.loglevel", ""));
  {
    VRXSuperEISDump dump("/quiet/", VRXSuperEISDump::kDefaultSizes);
    ASSERT_EQ(dump.initDumpFiles(nullptr), 0);
    dump.closeDumpFiles();
  }
  // With an empty level neither the start line nor the saved lines appear.
  EXPECT_FALSE(qvtest::logContains(kTag, "start dump ..."));
  EXPECT_FALSE(qvtest::logContains(kTag, "saved"));
  level.reset();
  level.reset(new qvtest::ScopedProperty("persist.supereis.loglevel", "2"));
  {
    VRXSuperEISDump dump("/loud/", VRXSuperEISDump::kDefaultSizes);
    ASSERT_EQ(dump.initDumpFiles(nullptr), 0);
    float v[3] = {};
    unsigned long long ts[1] = {};
    dump.closeDumpFiles();
    // Refused after close, but its error line is at debug level and stays hidden at level 2.
    EXPECT_EQ(dump.dumpIMUSamples(1, v, ts), -1);
  }
  EXPECT_TRUE(qvtest::logContains(kTag, "]: start dump ..."));
  EXPECT_FALSE(qvtest::logContains(kTag, "Error writing to gyro file"));  // debug level
}

TEST_F(DumpTest, PreviewFrameDumpWritesEightBitFramesOnly) {
  VRXSuperEISDump dump("/frames/", VRXSuperEISDump::kDefaultSizes);
  std::filesystem::create_directories(root.path() + "/frames");
  // A null frame info is refused with -1 and logged.
  EXPECT_EQ(dump.previewFrameDump(nullptr, "input"), -1);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: imagePtr is nullptr"));

  AHardwareBuffer* yuv = eistest::allocateBuffer(64, 32, AHARDWAREBUFFER_FORMAT_Y8Cb8Cr8_420);
  AHardwareBuffer* p010 = eistest::allocateBuffer(64, 32, AHARDWAREBUFFER_FORMAT_YCbCr_P010);
  ASSERT_TRUE(yuv && p010);

  android::ImageInfo info{};
  info.frameIdx = 7;
  info.timestamp = 99;
  info.inputBuffer = yuv;
  EXPECT_EQ(dump.previewFrameDump(&info, "input"), 0);
  // The info carries no output buffer, so the "output" dump fails.
  EXPECT_EQ(dump.previewFrameDump(&info, "output"), -1);  // no output buffer
  info.inputBuffer = p010;
  // A ten-bit P010 buffer is not written.
  EXPECT_EQ(dump.previewFrameDump(&info, "input"), -1);
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(root.path() + "/frames")) {
    written.push_back(e.path().filename().string());
    // Only the eight-bit frame is on disk: 64 x 32 = 2048 luma bytes plus half as many chroma
    // bytes, 3072 in all.
    EXPECT_EQ(std::filesystem::file_size(e.path()), 64u * 32u * 3u / 2u);
  }
  ASSERT_EQ(written.size(), 1u);
  // The name carries width x height, the frame index padded to four digits, the timestamp and the
  // tag.
  EXPECT_TRUE(std::regex_match(written[0], std::regex("IMG_64x32_idx_0007_ts_99_input\\.yuv")))
      << written[0];
  AHardwareBuffer_release(yuv);
  AHardwareBuffer_release(p010);
}

}  // namespace
