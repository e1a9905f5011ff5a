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
#include <vector>

#include "algocore/utils/Numeric.h"
#include "frameworks/core/SmartPointer.h"

class GLTexture2D;
class HwImageBuffer;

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

  // ---- Image buffer dumpers (DumpUtilsImage.cpp) ----
  // Callers pass buffers that hold what each operation reads. A "scaled byte" is the low 8 bits
  // of trunc(v x k) (saturating, NaN gives 0); a "clamped byte" is v x 255 (or v / max x 255)
  // clamped to [0, 255] and truncated (NaN gives 0). BGR order writes c2, c1, c0 of a pixel.
  // BMP files are "<root>/<id>_<name>" (the name carries any extension) and are written by
  // WriteBmpUtils with findMax false.

  // Raw previews of count pixels, 4 bytes per pixel, to "<root>/<name>.raw" (no data id), scaled
  // with k = 255 x gain; a mean is the sum of scaled ints shifted right arithmetically.
  // 1x4: scaled e2, mean(e0, e3), scaled e1, 255.
  void dumpRaw1x4Image(char* name, float* src, int count, float gain);
  // 1x16: mean(e8..e11), mean(e0..e3, e12..e15), mean(e4..e7), 255.
  void dumpRaw1x16Image(char* name, float* src, int count, float gain);
  // 3 floats per pixel: scaled e0, e1, e2, then 255.
  void dumpRgbImage(char* name, float* src, int count, float gain);
  // 4 floats per pixel, all scaled, to "<root>/<id>_<name>.raw".
  void dumpRgbaImage(char* name, float* src, int count, float gain);
  // 3 16-bit values per pixel: the high byte of each, then 255.
  void dumpModelImage(char* name, unsigned short* src, int count, float ignored);
  // bytes bytes to "<root>/<name>.yuv" and "<root>/<name>.p010".
  void dumpMotionMaskImage(char* name, unsigned char* data, int bytes);
  void dumpP010Image(char* name, unsigned short* data, int bytes);
  // The first three elements of each of count pixels as floats to "<root>/<id>_<name>.bin";
  // the pixel stride is 4 elements, or step.
  void dumpRgbImage_bin(char* name, half* src, int count, float unused);
  void dumpRgbImage_bin(char* name, float* src, int count, float unused);
  void dumpRgbImage_bin(char* name, half* src, int count, float unused, int step);
  void dumpRgbImage_bin(char* name, float* src, int count, float unused, int step);

  // Gray BMPs (need the enabled flag).
  void dumpFile_bmp(char* name, unsigned short* data, int width, int height);  // max 65535
  void dumpFile_bmp(char* name, unsigned char* data, int width, int height);   // max 255
  void dumpFile_bmp0_1(char* name, unsigned char* data, int width, int height);
  // Clamped bytes of v x 255; width x height 0 logs the allocation failure line.
  void dumpFile_bmp(char* name, float* data, int width, int height);
  void dumpFile_bmp(char* name, half* data, int width, int height);
  // Does nothing.
  void dumpFile_maskbmp(char* name, unsigned char* data, int width, int height);

  // RGB BMPs (need the enabled flag). Float: 6 floats per pixel, the triple at element
  // 3 x offset (offset 0 or 1; any other value dumps nothing) as BGR scaled bytes (k = 255).
  void dumpRgbImage_bmp(char* name, float* src, int width, int height, int offset);
  // 3 16-bit values per pixel, each the low 8 bits of v x 255, in BGR order.
  void dumpRgbImage_bmp(char* name, unsigned short* src, int width, int height);

  // RGB BMPs gated by `dump` alone. channels 3 or 4: BGR of each pixel (a fourth channel is
  // ignored); 1: gray; any other count writes nothing. The padded members hand the writer rows
  // of width rounded up to a multiple of 4 pixels, the pad pixels black.
  // v / max x 255, low 8 bits; padded.
  void dumpRgbImageU8_bmp(char* name, unsigned char* src, int width, int height, int channels,
                          float max, bool dump);
  // v / max x 255, low 8 bits; not padded.
  void dumpRgbImageU16_bmp(char* name, unsigned short* src, int width, int height, int channels,
                           float max, bool dump);
  // v / max x 255 rounded to half after each operation, clamped; padded; null src does nothing.
  void dumpRgbImageFP16_bmp(char* name, half* src, int width, int height, int channels, half max,
                            bool dump);
  // v / max x 255 clamped; padded.
  void dumpRgbImageFP32_bmp(char* name, float* src, int width, int height, int channels, float max,
                            bool dump);
  // The bytes themselves; not padded.
  void dumpRgbImage8U_bmp(char* name, unsigned char* src, int width, int height, int channels,
                          bool dump);

  // Colour previews of Bayer (one pixel per 2 x 2 cell) and quad-Bayer (one per 4 x 4 cell)
  // frames of 10-bit samples with black level 64, to "<root>/<id>_<name>" (need the enabled
  // flag). pattern 0..3 places A and B (TL/BR, BL/TR, TR/BL, BR/TL); any other value takes all
  // four from the top-left. Curve indices are clamped to [64, 1023], NaN giving 64.
  void dumpFile_Binningbmp(char* name, unsigned short* raw, int width, int height, float gainA,
                           float gainB, float gain, int pattern);
  void dumpFile_Quadbmp(char* name, unsigned short* raw, int width, int height, float gainA,
                        float gainB, float gain, int pattern);

  // The two planes of an interleaved (x, y) flow field to "<root>/<id>_<nameX>" and
  // "<root>/<id>_<nameY>": as they are when keepSize, else enlarged to 2 width x 2 height
  // bilinearly with every value doubled (need the enabled flag).
  void dumpFile_GlobalFlow(char* nameX, char* nameY, float* flow, int width, int height,
                           bool keepSize);

  // ---- GL texture and graphic-buffer dumpers (DumpUtilsGL.cpp) ----
  // Textures are read back through a temporary framebuffer on the thread whose context is
  // current, with tightly packed rows (the pack state is restored after). A read that GL refuses
  // skips the dump with a line. Members written by dumpFile read back whatever the enabled flag
  // says and write only when it is set; members written through the BMP dumpers always write.
  void dumpGLTextureRgba16U(char* name, GLTexture2D* tex);
  void dumpGLTextureGray32U(char* name, GLTexture2D* tex);
  // The from-id members take a GL_TEXTURE_2D name, log the first (up to) twelve values read in
  // three check lines, and log a GL error pending after the framebuffer set-up.
  void dumpGLTextureFromIdRgba32U(char* name, unsigned id, int width, int height);
  void dumpGLTextureFromIdGray32U(char* name, unsigned id, int width, int height);
  void dumpGLTextureRgba16F(char* name, GLTexture2D* tex);
  void dumpGLTextureRgba32F(char* name, GLTexture2D* tex);
  // Channel 0..3 of each pixel (another value dumps nothing).
  void dumpGLTextureRgba32FChannel(char* name, GLTexture2D* tex, int channel);
  void dumpGLTextureR8(char* name, GLTexture2D* tex);
  void dumpGLTextureGray8U(char* name, GLTexture2D* tex);
  void dumpGLTextureGray16F(char* name, GLTexture2D* tex);
  void dumpGLTextureGray32F(char* name, GLTexture2D* tex);
  void dumpGLTextureRgba8U(char* name, GLTexture2D* tex);
  void dumpGLTextureFromIdRgba8U(char* name, unsigned id, int width, int height);
  void dumpGLTextureRgba16F_RGB8U(char* name, GLTexture2D* tex);
  void dumpGLTextureRgba32F_RGB8U(char* name, GLTexture2D* tex);
  void dumpGLTextureFromIdRgba16F(char* name, unsigned id, int width, int height);
  // RGBA halves (8 bytes per pixel) or red floats (4 bytes per pixel) written as read to
  // "<root>/<id>_<name>", whatever the enabled flag says; the path is echoed on standard output.
  void dumpYUV444Image32F(const char* name, GLTexture2D* tex);
  void dumpGrayImage32F(const char* name, GLTexture2D* tex);

  // Channel-selecting dumpers: when dump is true, read channels elements per pixel (GL_RED,
  // GL_RG, GL_RGB, GL_RGBA for 1..4, GL_RED otherwise) and keep order[k] as output channel k.
  // The name is formatted from fmt. Entries of order must lie in 0..3 and below channels, and
  // order must not be empty; otherwise nothing is dumped (a line is logged).
  void dumpGLTextureRaw8U(GLTexture2D* tex, const bool& dump, const int& channels,
                          const std::vector<int>& order, const char* fmt, ...)
      __attribute__((format(printf, 6, 7)));
  void dumpGLTextureRaw16F(GLTexture2D* tex, const bool& dump, const int& channels,
                           const std::vector<int>& order, const char* fmt, ...)
      __attribute__((format(printf, 6, 7)));
  void dumpGLTextureRaw32F(GLTexture2D* tex, const bool& dump, const int& channels,
                           const std::vector<int>& order, const char* fmt, ...)
      __attribute__((format(printf, 6, 7)));
  void dumpGLTextureBmp8U(GLTexture2D* tex, const bool& dump, unsigned char max,
                          const int& channels, const std::vector<int>& order, const char* fmt, ...)
      __attribute__((format(printf, 7, 8)));
  void dumpGLTextureBmp16F(GLTexture2D* tex, const bool& dump, const float& max,
                           const int& channels, const std::vector<int>& order, const char* fmt, ...)
      __attribute__((format(printf, 7, 8)));
  void dumpGLTextureBmp32F(GLTexture2D* tex, const bool& dump, const float& max,
                           const int& channels, const std::vector<int>& order, const char* fmt, ...)
      __attribute__((format(printf, 7, 8)));

  // RGBA half-float graphic buffers (format 22), locked for the CPU; rows are read at the
  // buffer's stride. A buffer that cannot be locked, or of another format, is not dumped.
  void dumpHwImageBufferRgba16F(char* name, HwImageBuffer* buffer);
  // Channel 0..3 of each pixel (another value dumps nothing); flushes GL first.
  void dumpHwImageBufferRgba16FChannel(char* name, HwImageBuffer* buffer, int channel);

  static std::atomic<DumpUtils*> sInstance;

 private:
  // Formats "<root>/<id>_<name><suffix>" into out (kNameSize bytes); false when the id was
  // refused.
  bool formatRootName(char* out, const char* name, const char* suffix);
  // Formats "<prefix><id><suffix>" into out; false when the id was refused.
  bool formatPrefixName(char* out, const char* prefix, const char* suffix);
  // Formats "<root>/<name><suffix>" (no data id) into out.
  void formatRootOnlyName(char* out, const char* name, const char* suffix);
  bool enabled() const { return mEnabled.load(std::memory_order_relaxed); }
  // Writes bytes to "<root>/<id>_<name>" (whatever the enabled flag says), echoing the path on
  // standard output.
  void writeReadBack(const char* name, const void* data, size_t bytes);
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
