/*
 * Implements the dump facility: a lazily created process-wide DumpUtils that writes raw buffers
 * and converted images under a root path and data id, and reads masks and sizes back. After
 * setDumpRootPath, setDumpDataId and enableDump, each dump call checks the atomic enabled flag,
 * builds its path under mLock through formatRootName or formatPrefixName, and writes the whole
 * buffer in one open-write-close. A data id holding '/' or '..' is refused; the path builders then
 * fail, and the calls that use them write and read nothing.
 */
#include "utils/DumpUtils.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <new>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "utils/DumpFileIO.h"

namespace {

using dumpio::imageBytes;
using dumpio::openDevicePath;

// One float as a 16-bit value: scaled when normalized, clamped to [0, 65535], truncated toward
// zero. NaN gives 0 (a clamp alone would let it through).
uint16_t floatToU16(float v, bool normalized) {
  // For example, normalized 0.5 gives 32767.5, which truncates to 32767; unnormalized 70000 clamps
  // to 65535 and -3 gives 0.
  float x = normalized ? v * 65535.0f : v;
  if (std::isnan(x) || x <= 0.0f) return 0;
  if (x >= 65535.0f) return 65535;
  return static_cast<uint16_t>(x);
}

bool idIsSafe(const char* id) { return strchr(id, '/') == nullptr && strstr(id, "..") == nullptr; }

}  // namespace

std::atomic<DumpUtils*> DumpUtils::sInstance{nullptr};

namespace {
std::mutex& instanceLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

DumpUtils* DumpUtils::getInstance() {
  // Double-checked creation: the acquire load lets callers skip the lock once the instance is
  // published, and the release store makes the constructed object visible before its pointer is.
  DumpUtils* instance = sInstance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  std::lock_guard<std::mutex> guard(instanceLock());
  instance = sInstance.load(std::memory_order_relaxed);
  if (instance == nullptr) {
    instance = new DumpUtils();
    hr_ixen::Native::create(instance, sizeof(DumpUtils), HR_FILE_LINE);
    sInstance.store(instance, std::memory_order_release);
  }
  return instance;
}

void DumpUtils::release() {
  std::lock_guard<std::mutex> guard(instanceLock());
  // Exchanging under the lock hands the pointer to one caller only, so a second release finds null
  // and returns; a later getInstance builds a new object.
  DumpUtils* instance = sInstance.exchange(nullptr, std::memory_order_acq_rel);
  if (instance == nullptr) return;
  hr_ixen::Native::release(instance, HR_FILE_LINE);
  delete instance;
}

void DumpUtils::setDumpRootPath(const char* path) {
  std::lock_guard<std::mutex> guard(mLock);
  mRootPath = path;
}

void DumpUtils::setDumpDataId(const char* id) {
  if (id == nullptr) return;
  std::lock_guard<std::mutex> guard(mLock);
  // Bounded copy: the host may free or reuse its string after the request.
  snprintf(mDataId, sizeof(mDataId), "%s", id);
  // The refusal is recomputed on every set, so a later acceptable id lifts it. The id is cut to
  // sizeof(mDataId) - 1 characters before the check.
  mHasDataId = true;
  mDataIdRefused = !idIsSafe(mDataId);
  if (mDataIdRefused) {
    ZV_LOGI("[DumpUtils] dump data id %s refused: it holds \"/\" or \"..\", nothing is dumped\n",
            mDataId);
  }
}

void DumpUtils::getDumpDataId(char* dst, int len) {
  if (dst == nullptr || len < 1) return;
  std::lock_guard<std::mutex> guard(mLock);
  // Leaves dst untouched when no id was set or the id was refused; parse relies on this by zeroing
  // its buffer and testing the first byte.
  if (!mHasDataId || mDataIdRefused) return;
  const size_t n = strnlen(mDataId, sizeof(mDataId) - 1);
  // copied is the id length capped at len - 1 so the terminator fits; for example, a 10-character
  // id with len 4 copies 3 characters and writes '\0' at dst[3].
  const size_t copied = n < static_cast<size_t>(len - 1) ? n : static_cast<size_t>(len - 1);
  if (copied > 0) {
    hr_ixen::Native::memcpy(dst, static_cast<const void*>(mDataId), static_cast<size_t>(len),
                            sizeof(mDataId), copied, HR_FILE_LINE);
  }
  dst[copied] = '\0';
}

void DumpUtils::enableDump() { mEnabled.store(true, std::memory_order_relaxed); }

void DumpUtils::disableDump() { mEnabled.store(false, std::memory_order_relaxed); }

void DumpUtils::setReadR2YMaskAfterPickFrame(bool on, const char* folder) {
  std::lock_guard<std::mutex> guard(mLock);
  mReadMaskAfterPickFrame = on;
  if (folder != nullptr) mMaskFolder = folder;
}

bool DumpUtils::formatRootName(char* out, const char* name, const char* suffix) {
  std::lock_guard<std::mutex> guard(mLock);
  if (mDataIdRefused) return false;
  // A name longer than the buffer is cut at kNameSize - 1 characters.
  snprintf(out, kNameSize, "%s/%s_%s%s", mRootPath != nullptr ? mRootPath : "",
           mHasDataId ? mDataId : "", name != nullptr ? name : "", suffix);
  return true;
}

bool DumpUtils::formatPrefixName(char* out, const char* prefix, const char* suffix) {
  std::lock_guard<std::mutex> guard(mLock);
  if (mDataIdRefused) return false;
  // There is no separator here: prefix and id are joined directly, so the prefix must carry any
  // folder and slash.
  snprintf(out, kNameSize, "%s%s%s", prefix != nullptr ? prefix : "", mHasDataId ? mDataId : "",
           suffix);
  return true;
}

namespace {
// Creates or truncates path and writes bytes in one fwrite; errors are not reported.
void writeWholeFile(const char* path, const void* data, size_t bytes) {
  FILE* file = openDevicePath(path, "wb");
  if (file == nullptr) return;
  if (bytes > 0) fwrite(data, 1, bytes, file);
  fflush(file);
  fclose(file);
}
}  // namespace

void DumpUtils::dumpRaw(char* name, const void* data, int count, size_t elementSize) {
  if (!mEnabled.load(std::memory_order_relaxed)) return;
  size_t bytes = 0;
  // count is an element count. imageBytes refuses a negative count or a size past SIZE_MAX, and a
  // count of 0 still creates an empty file.
  if (!imageBytes(count, 1, 1, elementSize, &bytes)) return;
  if (bytes > 0 && data == nullptr) return;
  char path[kNameSize];
  if (!formatRootName(path, name, ".raw")) return;
  writeWholeFile(path, data, bytes);
}

void DumpUtils::dumpFile(char* name, unsigned char* data, int count) {
  dumpRaw(name, data, count, sizeof(*data));
}
void DumpUtils::dumpFile(char* name, unsigned short* data, int count) {
  dumpRaw(name, data, count, sizeof(*data));
}
void DumpUtils::dumpFile(char* name, unsigned int* data, int count) {
  dumpRaw(name, data, count, sizeof(*data));
}
void DumpUtils::dumpFile(char* name, float* data, int count) {
  dumpRaw(name, data, count, sizeof(*data));
}
void DumpUtils::dumpFile(char* name, half* data, int count) {
  dumpRaw(name, data, count, sizeof(*data));
}

void DumpUtils::dumpFloatToU16(char* name, const float* src, int width, int height, bool normalized,
                               int channelsIn) {
  if (!mEnabled.load(std::memory_order_relaxed)) return;
  // Any channelsIn other than 1 writes three channels, taken from the first three of each
  // channelsIn-wide source pixel. The RGBA caller passes 4, so alpha is skipped.
  const size_t channelsOut = channelsIn == 1 ? 1 : 3;
  size_t bytes = 0;
  uint16_t* out = nullptr;
  if (imageBytes(width, height, channelsOut, sizeof(uint16_t), &bytes)) {
    out = static_cast<uint16_t*>(dumpio::scratch(bytes));
  }
  // A zero-sized image also arrives here, since scratch returns null for 0 bytes, and it is logged
  // as a failed allocation.
  if (out == nullptr) {
    ZV_LOGI("[DumpUtils] Failed to ALGO_MEM_MALLOC to dstImage!\n");
    return;
  }
  if (src != nullptr) {
    // For example, 4 x 2 RGBA gives bytes 4 x 2 x 3 x 2 = 48 and pixels 48 / 6 = 8, each read from
    // src[i x 4 + c]. A null src frees the buffer without writing a file.
    const size_t pixels = bytes / (channelsOut * sizeof(uint16_t));
    for (size_t i = 0; i < pixels; ++i) {
      for (size_t c = 0; c < channelsOut; ++c) {
        out[i * channelsOut + c] = floatToU16(src[i * channelsIn + c], normalized);
      }
    }
    char path[kNameSize];
    if (formatRootName(path, name, ".raw")) writeWholeFile(path, out, bytes);
  }
  dumpio::releaseScratch(out);
}

void DumpUtils::dumpGrayFP32ToGrayU16(char* name, float* src, int width, int height,
                                      bool normalized) {
  dumpFloatToU16(name, src, width, height, normalized, 1);
}

void DumpUtils::dumpRgbaFP32ToRgbU16(char* name, float* src, int width, int height,
                                     bool normalized) {
  dumpFloatToU16(name, src, width, height, normalized, 4);
}

void DumpUtils::DumpMask(char* prefix, unsigned char* data, int width, int height) {
  if (!mEnabled.load(std::memory_order_relaxed)) return;
  size_t bytes = 0;
  if (!imageBytes(width, height, 1, 1, &bytes)) return;
  if (bytes > 0 && data == nullptr) return;
  char path[kNameSize];
  if (!formatPrefixName(path, prefix, "_DumpMask.gray")) return;
  writeWholeFile(path, data, bytes);
}

// Writes whether or not dumping is enabled, and stores exactly two ints, so size must point at
// two.
void DumpUtils::WriteSize(char* name, int* size) {
  if (size == nullptr) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  writeWholeFile(path, size, 2 * sizeof(int));
}

namespace {
// Reads up to bytes bytes of path into dst, logging the outcome with the reader's label.
void readWithLog(const char* label, const char* path, void* dst, size_t bytes) {
  char name[DumpUtils::kNameSize];
  // The path is copied into a kNameSize buffer, so a longer path is cut before opening, while the
  // log lines show it in full.
  snprintf(name, sizeof(name), "%s", path != nullptr ? path : "");
  if (dst == nullptr) return;
  FILE* file = openDevicePath(name, "rb");
  if (file == nullptr) {
    ZV_LOGI("--------------------------%s Failed: %s -----------------\n", label,
            path != nullptr ? path : "");
    return;
  }
  // A short read is not reported: the success line needs only one byte read, and an empty file
  // logs nothing.
  const size_t got = bytes > 0 ? fread(dst, 1, bytes, file) : 0;
  if (got != 0) {
    ZV_LOGI("--------------------------%s Sucess: %s-----------------\n", label,
            path != nullptr ? path : "");
  }
  fclose(file);
}
}  // namespace

void DumpUtils::ReadSize(char* path, int* size) {
  readWithLog("ReadSize", path, size, 2 * sizeof(int));
}

void DumpUtils::ReadMask(char* path, unsigned char* buf, int width, int height) {
  size_t bytes = 0;
  // A size that does not fit becomes a zero-byte read, which opens the file but reads and logs
  // nothing.
  if (!imageBytes(width, height, 1, 1, &bytes)) bytes = 0;
  readWithLog("ReadMask", path, buf, bytes);
}

void DumpUtils::ReadMaskPad(char* prefix, unsigned char* dst, int dstWidth, int dstHeight,
                            int maskWidth, int maskHeight) {
  if (!mEnabled.load(std::memory_order_relaxed)) return;
  if (maskWidth < 1 || maskHeight < 1) return;
  // The mask is centred in dst: it must fit, or rows would land before or past dst.
  if (dst == nullptr || maskWidth > dstWidth || maskHeight > dstHeight) {
    ZV_LOGI("[DumpUtils] ReadMaskPad: mask %dx%d does not fit the %dx%d destination\n", maskWidth,
            maskHeight, dstWidth, dstHeight);
    return;
  }
  char path[kNameSize];
  if (!formatPrefixName(path, prefix, "_mask.dat")) return;
  size_t bytes = 0;
  if (!imageBytes(maskWidth, maskHeight, 1, 1, &bytes)) return;
  // Value-initialised, so a missing or short file leaves zeros in the unread part, and those zeros
  // are still copied into dst.
  unsigned char* mask = new (std::nothrow) unsigned char[bytes]();
  if (mask == nullptr) return;
  FILE* file = openDevicePath(path, "rb");
  if (file != nullptr) {
    fread(mask, 1, bytes, file);
    fclose(file);
  }
  // For example, a 100 x 81 dst and a 90 x 70 mask give top 5 and left 5; dst bytes outside the
  // centred rectangle keep their values.
  const int top = (dstHeight - maskHeight) / 2;
  const int left = (dstWidth - maskWidth) / 2;
  for (int y = 0; y < maskHeight; ++y) {
    memcpy(dst + static_cast<size_t>(top + y) * static_cast<size_t>(dstWidth) + left,
           mask + static_cast<size_t>(y) * static_cast<size_t>(maskWidth),
           static_cast<size_t>(maskWidth));
  }
  delete[] mask;
}

void DumpUtils::readPickFrameMask(const char* kind, unsigned char* buf, int index, int width,
                                  int height) {
  char path[kNameSize];
  {
    std::lock_guard<std::mutex> guard(mLock);
    // The path is built under the lock from a copy of the id, so ReadMask's file I/O runs after
    // the lock is released. The folder, id, kind and index are joined with fixed text and no
    // separator after the folder.
    if (!mReadMaskAfterPickFrame || mMaskFolder == nullptr || mDataIdRefused) return;
    char id[kDataIdSize] = {};
    if (mHasDataId) snprintf(id, sizeof(id), "%s", mDataId);
    snprintf(path, sizeof(path), "%s%s_rawdump_1024x768_in_%s_%d.gray", mMaskFolder, id, kind,
             index);
  }
  ReadMask(path, buf, width, height);
}

void DumpUtils::ReadR2YPortraitMaskAfterPickFrame(unsigned char* buf, int index, int width,
                                                  int height) {
  readPickFrameMask("portraitseg", buf, index, width, height);
}

void DumpUtils::ReadR2YHairMaskAfterPickFrame(unsigned char* buf, int index, int width,
                                              int height) {
  readPickFrameMask("hairmask", buf, index, width, height);
}

bool DumpUtils::loadFile(char* name, float* buf, int count) {
  char path[kNameSize];
  // Fails on a refused id before buf is checked. A count of 0 returns true without reading, and a
  // file shorter than count floats returns false after a partial fill.
  if (!formatRootName(path, name, ".raw")) return false;
  if (buf == nullptr || count < 0) return false;
  FILE* file = openDevicePath(path, "rb");
  if (file == nullptr) {
    ZV_LOGI("loadFile %s failed!", path);
    return false;
  }
  const size_t got = count > 0 ? fread(buf, sizeof(float), static_cast<size_t>(count), file) : 0;
  fclose(file);
  if (got < static_cast<size_t>(count)) return false;
  ZV_LOGI("loadFile %s success!", path);
  return true;
}

std::string DumpUtils::buildFileName(const char* name) {
  std::lock_guard<std::mutex> guard(mLock);
  // Returns an empty string for a refused id; otherwise it returns the same root/id_name.raw form
  // as formatRootName, without the kNameSize cut.
  if (mDataIdRefused) return std::string();
  std::string out(mRootPath != nullptr ? mRootPath : "");
  out += "/";
  out += mHasDataId ? mDataId : "";
  out += "_";
  out += name != nullptr ? name : "";
  out += ".raw";
  return out;
}
