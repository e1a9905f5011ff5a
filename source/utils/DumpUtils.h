// The process-wide dump facility: where dump files go (a root folder and a data id that prefixes
// every file name), whether dumping is on, and raw writers and readers of intermediate buffers.
// Every file is opened through the device-path mapping (platform/device_path.h); names are
// formatted into 256 bytes, so a name holds at most 255 characters.
//
// The data id is copied (at most 127 characters). An id holding "/" or ".." is refused: one line
// is logged and, until a valid id is set, no operation that names a file with the id touches a
// file. The root path and the pick-frame mask folder are held as given (not copied): pass
// strings that outlive the dumps.
#pragma once

#include <stddef.h>

#include <atomic>
#include <mutex>
#include <string>

#include "cpukernels/CpuNumeric.h"
#include "frameworks/core/SmartPointer.h"

class DumpUtils : public Object {
 public:
  // Size of every formatted name, terminating NUL included.
  static constexpr int kNameSize = 256;
  // Size of the data id copy, terminating NUL included.
  static constexpr int kDataIdSize = 128;

  DumpUtils() = default;
  ~DumpUtils() override = default;

  // The one instance, created (and registered with the accounting) on first use; thread-safe.
  static DumpUtils* getInstance();
  // Deletes the instance when one exists; the next getInstance creates a new one.
  static void release();

  // Stores the pointer, null included (null clears the root).
  void setDumpRootPath(const char* path);
  // Copies the id; null keeps the previous id. An id holding "/" or ".." is refused (see above).
  void setDumpDataId(const char* id);
  // Copies the data id into dst (at most len - 1 characters, then a NUL) when dst is non-null,
  // len is at least 1 and a valid id is set; otherwise leaves dst untouched.
  void getDumpDataId(char* dst, int len);
  void enableDump();
  void disableDump();
  // Assigns the flag; stores folder only when it is non-null.
  void setReadR2YMaskAfterPickFrame(bool on, const char* folder);

  // Raw dump writers: when enabled, write count elements to "<root>/<id>_<name>.raw".
  void dumpFile(char* name, unsigned char* data, int count);
  void dumpFile(char* name, unsigned short* data, int count);
  void dumpFile(char* name, unsigned int* data, int count);
  void dumpFile(char* name, float* data, int count);
  void dumpFile(char* name, half* data, int count);

  // Float images as 16-bit values (v x 65535 when normalized, else v; clamped; NaN gives 0).
  void dumpGrayFP32ToGrayU16(char* name, float* src, int width, int height, bool normalized);
  // RGBA float pixels as interleaved 16-bit R, G, B (alpha dropped).
  void dumpRgbaFP32ToRgbU16(char* name, float* src, int width, int height, bool normalized);
  // width x height bytes to "<prefix><id>_DumpMask.gray".
  void DumpMask(char* prefix, unsigned char* data, int width, int height);
  // Two ints to "<root>/<id>_<name>", whether or not dumping is enabled.
  void WriteSize(char* name, int* size);

  // Reads two ints from path.
  void ReadSize(char* path, int* size);
  // Reads up to width x height bytes from path.
  void ReadMask(char* path, unsigned char* buf, int width, int height);
  // When enabled, reads "<prefix><id>_mask.dat" (maskWidth x maskHeight bytes, zeros where the
  // file is missing or short) and centres it in the dstWidth x dstHeight image dst.
  void ReadMaskPad(char* prefix, unsigned char* dst, int dstWidth, int dstHeight, int maskWidth,
                   int maskHeight);
  void ReadR2YPortraitMaskAfterPickFrame(unsigned char* buf, int index, int width, int height);
  void ReadR2YHairMaskAfterPickFrame(unsigned char* buf, int index, int width, int height);
  // Reads count floats back from "<root>/<id>_<name>.raw"; true when all were read.
  bool loadFile(char* name, float* buf, int count);

  // root + "/" + data id + "_" + name + ".raw", without length limit ("" for a refused id).
  std::string buildFileName(const char* name);

  static std::atomic<DumpUtils*> sInstance;

 private:
  // Formats "<root>/<id>_<name><suffix>" into out (kNameSize bytes); false when the id was
  // refused.
  bool formatRootName(char* out, const char* name, const char* suffix);
  // Formats "<prefix><id><suffix>" into out; false when the id was refused.
  bool formatPrefixName(char* out, const char* prefix, const char* suffix);
  void dumpRaw(char* name, const void* data, int count, size_t elementSize);
  void dumpFloatToU16(char* name, const float* src, int width, int height, bool normalized,
                      int channelsIn);
  void readPickFrameMask(const char* kind, unsigned char* buf, int index, int width, int height);

  // Guards the root, the data id and the mask folder against a setter on another thread.
  std::mutex mLock;

  const char* mRootPath = nullptr;
  char mDataId[kDataIdSize] = {};
  bool mHasDataId = false;
  bool mDataIdRefused = false;
  std::atomic<bool> mEnabled{false};
  bool mReadMaskAfterPickFrame = false;
  const char* mMaskFolder = nullptr;
};
