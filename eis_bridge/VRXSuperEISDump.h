// Debug dumps of the stabilisation bridge: every gyro sample, OIS sample and frame record the
// node hands to the engine, as four text tables per node. Rows collect in memory while the
// stream runs and are written out when the node is torn down, so no file I/O happens per
// frame. The folder is a device path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "EISConfig.h"
#include "EISFrame.h"
#include "VRXSuperEISTypes.h"

namespace android {

#define EIS_DUMP_DIRECTORY "/sdcard/Android/data/com.tavon.camera/files/spdebug/supereis/"

// Capacities of the four row buffers in bytes.
struct DumpBufferSizes {
  size_t gyro;
  size_t frame;
  size_t ois;
  size_t ext;
};

class VRXSuperEISDump {
 public:
  // 20 MiB gyro, 2 MiB frame, 6 MiB OIS, 2 MiB extension.
  static const DumpBufferSizes kDefaultSizes;

  VRXSuperEISDump();
  // Another folder (a device path ending in "/") and buffer capacities.
  VRXSuperEISDump(const char* directory, const DumpBufferSizes& sizes);
  // Releases whatever closeDumpFiles did not (nothing is written).
  ~VRXSuperEISDump();
  VRXSuperEISDump(const VRXSuperEISDump&) = delete;
  VRXSuperEISDump& operator=(const VRXSuperEISDump&) = delete;

  // Creates the folder, the four buffers and the four files ("wb+") and writes the headers
  // into the buffers. 0, or -1 (the writer then stays inactive).
  int initDumpFiles(EIS_CFG* cfg);
  // Row writers: 0 while the file is open (rows that no longer fit are dropped), -1 when not.
  int dumpIMUSamples(unsigned count, float* xyz, unsigned long long* ts);
  int dumpOISSamples(unsigned count, float* x, float* y, unsigned long long* ts);
  int dumpFrameSample(EIS_IMAGE_FRAME* frame, unsigned frameId);
  int dumpExtSample(EIS_IMAGE_FRAME* frame);
  // Writes the four buffers to their files (gyro and frame with their terminating NUL), then
  // frees the buffers and closes the files.
  void closeDumpFiles();

  // Creates path (a device path) and its missing parent folders. 0 or -1.
  int createDumpDirectory(std::string path);
  // The local time as "YYYYMMDDhhmmss" (out holds at least 16 characters).
  void getFormatTime(char* out);
  // Writes the Y and chroma planes of the input ("input") or output ("output") buffer of an
  // 8-bit 4:2:0 frame to a file in the folder; the dumpYUV result, or -1.
  int previewFrameDump(ImageInfo* info, std::string which);
  // Writes length bytes to the file at the device path. 0 or -1.
  int dumpYUV(const char* path, const void* data, size_t length);

 private:
  struct Sink {
    FILE* file = nullptr;
    char* buffer = nullptr;
    size_t size = 0;
    size_t used = 0;  // bytes of rows; the byte after them is always a NUL inside the buffer
    bool active() const { return file != nullptr && buffer != nullptr; }
    // Appends a row of len characters when it fits with its NUL; false when dropped.
    bool append(const char* row, int len);
  };
  enum { kGyro = 0, kFrame, kOis, kExt, kSinks };

  void releaseAll();

  char mDirectory[256];
  Sink mSinks[kSinks];
  char mStartTime[32];
};

}  // namespace android
