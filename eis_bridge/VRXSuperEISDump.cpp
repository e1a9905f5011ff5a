// Debug dump writer of the stabilisation bridge.
#include "VRXSuperEISDump.h"

#include <platform/device_path.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "CameraLog.h"
#include "VRXBuffer.h"
#include "VRXSuperEISNode.h"

namespace android {

// Byte capacities of the four in-memory tables: 20 MiB, 2 MiB, 6 MiB and 2 MiB. Rows are held in
// memory until closeDumpFiles, so rows past a table's capacity are dropped.
const DumpBufferSizes VRXSuperEISDump::kDefaultSizes = {20971520, 2097152, 6291456, 2097152};

namespace {

const char kGyroHeader[] =
    "TimeStamp , RotateX , RotateY , RotateZ , AccelX , AccelY , AccelZ , MagnetX , MagnetY , "
    "MagnetZ , FSYNC \n";
const char kFrameHeader[] =
    "FrameID , TimeStamp , Exposure Time , Readout Time , Zoom Factor , ISPCropX , ISPCropY , "
    "ISPCropW , ISPCropH \n";
const char kOisHeader[] = "TimeStamp , ShiftX , ShiftY \n";
const char kExtHeader[] = "TimeStamp , Zoom Ratio , extend params... \n";

// Longest row any writer formats.
constexpr size_t kRowMax = 512;

double toMs(unsigned long long ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

// Rejects lengths of kRowMax or more, which is how a row truncated by snprintf shows up. With size
// 100 and used 90, a 9-byte row fits but a 10-byte row does not. used excludes the NUL, so the
// next row overwrites it.
bool VRXSuperEISDump::Sink::append(const char* row, int len) {
  if (len < 0 || static_cast<size_t>(len) >= kRowMax) return false;
  // The row and its NUL must fit, so the byte after the rows always lies inside the buffer.
  if (used + static_cast<size_t>(len) + 1 > size) return false;
  std::memcpy(buffer + used, row, static_cast<size_t>(len) + 1);
  used += static_cast<size_t>(len);
  return true;
}

VRXSuperEISDump::VRXSuperEISDump() : VRXSuperEISDump(EIS_DUMP_DIRECTORY, kDefaultSizes) {}

VRXSuperEISDump::VRXSuperEISDump(const char* directory, const DumpBufferSizes& sizes) {
  // A directory longer than mDirectory is cut to fit; a null one falls back to the default.
  snprintf(mDirectory, sizeof(mDirectory), "%s", directory ? directory : EIS_DUMP_DIRECTORY);
  mSinks[kGyro].size = sizes.gyro;
  mSinks[kFrame].size = sizes.frame;
  mSinks[kOis].size = sizes.ois;
  mSinks[kExt].size = sizes.ext;
  std::memset(mStartTime, 0, sizeof(mStartTime));
  gDumpLogLevel = InitItfLogInfoFunc();
}

VRXSuperEISDump::~VRXSuperEISDump() { releaseAll(); }

void VRXSuperEISDump::releaseAll() {
  for (Sink& s : mSinks) {
    free(s.buffer);
    s.buffer = nullptr;
    if (s.file) fclose(s.file);
    s.file = nullptr;
    s.used = 0;
  }
}

// Writes 14 digits, year through seconds, into the first 16 bytes of out, so out must hold 16
// bytes. On a localtime failure out is left as it was.
void VRXSuperEISDump::getFormatTime(char* out) {
  if (out == nullptr) return;
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return;
  char text[64];
  snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  text[15] = '\0';
  std::memcpy(out, text, 16);
}

int VRXSuperEISDump::createDumpDirectory(std::string path) {
  const std::string mapped = platform::devicePath(path.c_str());
  if (mapped.empty()) return -1;
  if (access(mapped.c_str(), F_OK) == 0) return 0;
  // Walks each '/' after the leading one and creates each missing prefix with mode 0775. For
  // /a/b/c/ it makes /a, /a/b and /a/b/c; a last component with no trailing '/' is not created.
  for (size_t pos = mapped.find('/', 1); pos != std::string::npos;
       pos = mapped.find('/', pos + 1)) {
    const std::string prefix = mapped.substr(0, pos);
    if (access(prefix.c_str(), F_OK) == 0) continue;
    if (mkdir(prefix.c_str(), 0775) != 0) {
      EISLOGI(gDumpLogLevel, "the filepath = %s is not exist", prefix.c_str());
      return -1;
    }
  }
  return 0;
}

int VRXSuperEISDump::initDumpFiles(EIS_CFG* cfg) {
  getFormatTime(mStartTime);
  if (createDumpDirectory(mDirectory) == -1) {
    EISLOGI(gDumpLogLevel, "failed to create dump directory");
    return -1;
  }
  const unsigned flags = cfg ? cfg->flags : 0;
  char names[kSinks][256];
  snprintf(names[kGyro], sizeof(names[kGyro]), "%s/VID%s_gyro.txt", mDirectory, mStartTime);
  snprintf(names[kFrame], sizeof(names[kFrame]), "%s/VID%s_frame.txt", mDirectory, mStartTime);
  snprintf(names[kOis], sizeof(names[kOis]), "%s/VID%s_ois.txt", mDirectory, mStartTime);
  snprintf(names[kExt], sizeof(names[kExt]), "%s/VID%s_ext.txt", mDirectory, mStartTime);
  EISLOGI(gDumpLogLevel, "%X filenameGyro: %s", flags, names[kGyro]);
  EISLOGI(gDumpLogLevel, "%X filenameFrame: %s", flags, names[kFrame]);
  EISLOGI(gDumpLogLevel, "%X filenameOIS: %s", flags, names[kOis]);
  EISLOGI(gDumpLogLevel, "%X filenameExt: %s", flags, names[kExt]);

  // Frees any earlier session first, so calling init again does not leak buffers or file handles.
  releaseAll();
  for (Sink& s : mSinks) {
    // At least one byte, so a zero capacity still yields a buffer and a later append simply fails.
    s.buffer = static_cast<char*>(calloc(s.size > 0 ? s.size : 1, 1));
    if (s.buffer == nullptr) {
      releaseAll();
      EISLOGE(gDumpLogLevel, "Error malloc");
      return -1;
    }
  }
  for (int i = 0; i < kSinks; ++i) {
    mSinks[i].file = fopen(platform::devicePath(names[i]).c_str(), "wb+");
    if (mSinks[i].file == nullptr) {
      // Close what opened and give the buffers back: the writer stays inactive.
      releaseAll();
      EISLOGE(gDumpLogLevel, "Error fopen");
      return -1;
    }
  }
  EISLOGI(gDumpLogLevel, "start dump ...");
  const char* headers[kSinks] = {kGyroHeader, kFrameHeader, kOisHeader, kExtHeader};
  for (int i = 0; i < kSinks; ++i) {
    // Header append results are ignored; a table too small for its header simply stays empty.
    mSinks[i].append(headers[i], static_cast<int>(std::strlen(headers[i])));
  }
  return 0;
}

int VRXSuperEISDump::dumpIMUSamples(unsigned count, float* xyz, unsigned long long* ts) {
  Sink& s = mSinks[kGyro];
  if (!s.active()) {
    EISLOGD(gDumpLogLevel, "Error writing to gyro file");
    return -1;
  }
  // Zero samples with null arrays is accepted and writes nothing.
  if (count > 0 && (xyz == nullptr || ts == nullptr)) return -1;
  char row[kRowMax];
  // xyz holds three floats per sample. Timestamps go from nanoseconds to milliseconds, and the
  // accel, magnet and FSYNC columns are written as zeros.
  for (unsigned i = 0; i < count; ++i) {
    const int len =
        snprintf(row, sizeof(row), "%f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %d\n", toMs(ts[i]),
                 xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0);
    // A full table stops the batch but still returns 0; later samples are lost silently apart from
    // the log.
    if (!s.append(row, len)) {
      EISLOGD(gDumpLogLevel, "gyro buffer overflow ***************************");
      break;
    }
  }
  return 0;
}

int VRXSuperEISDump::dumpOISSamples(unsigned count, float* x, float* y, unsigned long long* ts) {
  Sink& s = mSinks[kOis];
  if (!s.active()) {
    EISLOGD(gDumpLogLevel, "Error writing to ois file");
    return -1;
  }
  if (count > 0 && (x == nullptr || y == nullptr || ts == nullptr)) return -1;
  char row[kRowMax];
  for (unsigned i = 0; i < count; ++i) {
    const int len = snprintf(row, sizeof(row), "%f, %e, %e \n", toMs(ts[i]), x[i], y[i]);
    if (!s.append(row, len)) {
      EISLOGD(gDumpLogLevel, "OIS buffer overflow ***************************");
      break;
    }
  }
  return 0;
}

int VRXSuperEISDump::dumpFrameSample(EIS_IMAGE_FRAME* frame, unsigned frameId) {
  Sink& s = mSinks[kFrame];
  if (!s.active()) {
    EISLOGD(gDumpLogLevel, "Error writing to frame file");
    return -1;
  }
  if (frame == nullptr) return -1;
  char row[kRowMax];
  // The readout-time column is always 0.0, and exposure is divided by 1e6 in the same way as the
  // timestamp.
  const int len = snprintf(row, sizeof(row), "%u, %f, %f, %f, %f, %d, %d, %d, %d\n", frameId,
                           toMs(frame->timestamp), static_cast<double>(frame->exposureTime) / 1e6,
                           0.0, static_cast<double>(frame->zoomFactor), frame->ispCrop.x,
                           frame->ispCrop.y, frame->ispCrop.width, frame->ispCrop.height);
  if (!s.append(row, len)) {
    EISLOGD(gDumpLogLevel, "frame buffer overflow ***************************");
  }
  return 0;
}

int VRXSuperEISDump::dumpExtSample(EIS_IMAGE_FRAME* frame) {
  Sink& s = mSinks[kExt];
  if (!s.active()) {
    EISLOGD(gDumpLogLevel, "Error writing to extend file");
    return -1;
  }
  if (frame == nullptr) return -1;
  float zoom = 0.0f;
  // The zoom is copied bytewise from the first extension value, and stays 0 when that value is
  // absent.
  if (frame->extValues[0] != nullptr) std::memcpy(&zoom, frame->extValues[0], sizeof(zoom));
  char row[kRowMax];
  const int len =
      snprintf(row, sizeof(row), "%f, %f \n", toMs(frame->timestamp), static_cast<double>(zoom));
  if (!s.append(row, len)) {
    EISLOGD(gDumpLogLevel, "extend buffer overflow ***************************");
  }
  return 0;
}

void VRXSuperEISDump::closeDumpFiles() {
  bool complete = true;
  // A session is saved only when all four sinks are active; otherwise every table is discarded.
  for (const Sink& s : mSinks) complete = complete && s.active();
  if (!complete) {
    EISLOGE(gDumpLogLevel, "DUMP file save failed in EngDestroy!");
    releaseAll();
    return;
  }
  // The gyro and frame tables end with the NUL after their last row.
  fwrite(mSinks[kGyro].buffer, 1, mSinks[kGyro].used + 1, mSinks[kGyro].file);
  fwrite(mSinks[kFrame].buffer, 1, mSinks[kFrame].used + 1, mSinks[kFrame].file);
  EISLOGI(gDumpLogLevel, "gyro.txt & frame.txt saved");
  fwrite(mSinks[kOis].buffer, 1, mSinks[kOis].used, mSinks[kOis].file);
  EISLOGI(gDumpLogLevel, "ois.txt saved");
  fwrite(mSinks[kExt].buffer, 1, mSinks[kExt].used, mSinks[kExt].file);
  EISLOGI(gDumpLogLevel, "ext.txt saved");
  // Closing the files and freeing the buffers here leaves every sink inactive until initDumpFiles
  // runs again.
  releaseAll();
}

int VRXSuperEISDump::dumpYUV(const char* path, const void* data, size_t length) {
  EISLOGD(gDumpLogLevel, "dumpYUV E, %p", data);
  // Null data is accepted only with zero length, which creates an empty file.
  if (path == nullptr || (data == nullptr && length > 0)) return -1;
  FILE* fp = fopen(platform::devicePath(path).c_str(), "w");
  if (fp == nullptr) {
    EISLOGE(gDumpLogLevel, "fopen %s failed", path);
    return -1;
  }
  fwrite(data, 1, length, fp);
  fflush(fp);
  fclose(fp);
  return 0;
}

int VRXSuperEISDump::previewFrameDump(ImageInfo* info, std::string which) {
  if (info == nullptr) {
    EISLOGD(gDumpLogLevel, "imagePtr is nullptr");
    return -1;
  }
  AHardwareBuffer* buffer = nullptr;
  // Any other value of which leaves buffer null, and it is passed to lock unchanged.
  if (which == "input") {
    buffer = info->inputBuffer;
  } else if (which == "output") {
    buffer = info->outputBuffer;
  }
  VrxBufferPlanes planes;
  const KeyValueList list(1);
  PlanesLock lock;
  if (!lock.lock(buffer, planes, AHARDWAREBUFFER_USAGE_CPU_READ_RARELY, list)) return -1;
  // Only the 8-bit 4:2:0 layouts hold the frame as rows x 3 / 2 rows from plane 0 on.
  if (planes.format != 17 && planes.format != 35) {
    EISLOGD(gDumpLogLevel, "format 0x%x is not dumped", static_cast<unsigned>(planes.format));
    return -1;
  }
  const VrxPlane& y = planes.planes[0];
  EISLOGD(gDumpLogLevel, "inputRowStride:%d, inputColStride:%d", static_cast<int>(y.rowStride),
          static_cast<int>(y.rowCount));
  char name[512];
  // mDirectory is joined to the name with no separator, so the file lands in that directory only
  // when mDirectory ends with '/'.
  snprintf(name, sizeof(name), "%sIMG%s_%dx%d_idx_%04lld_ts_%lld_%s.yuv", mDirectory, mStartTime,
           static_cast<int>(y.rowStride), static_cast<int>(y.rowCount),
           static_cast<long long>(info->frameIdx), static_cast<long long>(info->timestamp),
           which.c_str());
  EISLOGD(gDumpLogLevel, "dump file name: %s", name);
  // Plane 0's stride times its rows, times 3/2: stride 1920 with 1080 rows gives 3,110,400 bytes
  // read from plane 0's address.
  const size_t length = static_cast<size_t>(y.rowStride) * y.rowCount * 3 / 2;
  return dumpYUV(name, reinterpret_cast<const void*>(static_cast<uintptr_t>(y.address)), length);
}

}  // namespace android
