// GL texture and graphic-buffer dumpers of the dump facility. Textures are read back through a
// temporary framebuffer on the thread whose context is current; graphic buffers are locked for
// the CPU.
#include <GLES3/gl32.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLStateScopes.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLUtils.h"
#include "frameworks/gpu/gl/HwImageBuffer.h"
#include "utils/DumpFileIO.h"
#include "utils/DumpUtils.h"

namespace {

// CPU read and write usage of a graphic-buffer lock.
constexpr unsigned long kLockUsage = 0x33;
// Android's RGBA half-float graphic-buffer format.
constexpr int kFormatRgbaFp16 = 22;

using dumpio::releaseScratch;
using dumpio::scratch;

// Selects how readTexture detects a failed read. kPlain is used by the texture-object dumpers,
// kFromId by those given a raw texture name, and kLabel by dumpYUV444Image32F and
// dumpGrayImage32F.
enum class ReadCheck {
  kPlain,   // glGetError after the read
  kFromId,  // also logs a GL error pending after the framebuffer set-up
  kLabel,   // GLUtils::checkGLError("glReadPixels") after the read
};

// Substitutes an empty string for a null name, so a %s in a log line never receives null.
const char* textOf(const char* name) { return name != nullptr ? name : ""; }

// Reads width x height pixels of comps elements of T from the texture into a new buffer; null
// (nothing to dump) for an empty or oversized image, a failed allocation or a refused read (the
// last logged).
template <typename T>
T* readTexture(const char* name, GLuint id, GLenum target, int width, int height, int comps,
               GLenum format, GLenum type, ReadCheck check) {
  // The element count check that follows bounds the element total, not the byte total. For
  // example, 1920 x 1080 RGBA halves is 16,588,800 bytes, or 8,294,400 elements, which is far
  // below INT_MAX.
  size_t bytes = 0;
  // A component count below 1, or a size dumpio::imageBytes rejects, returns null before any
  // allocation or GL call.
  if (comps < 1 ||
      !dumpio::imageBytes(width, height, static_cast<size_t>(comps), sizeof(T), &bytes)) {
    return nullptr;
  }
  // The writers take an int element count.
  if (bytes / sizeof(T) > static_cast<size_t>(INT_MAX)) return nullptr;
  // The buffer comes from the dumpio scratch allocator, and ownership passes to the caller. Every
  // caller hands it back through releaseScratch on each path.
  T* buf = static_cast<T*>(scratch(bytes));
  if (buf == nullptr) return nullptr;
  // Elements a read does not fill (GL_RED for more than four channels) stay zero.
  memset(buf, 0, bytes);

  // Stays GL_NO_ERROR unless the read itself reports an error; set-up errors are drained or only
  // logged.
  GLenum error = GL_NO_ERROR;
  {
    // The temporary framebuffer exists only inside this block. Its smart pointer is dropped when
    // the block closes, before the error is tested.
    smart_pointer<GLFramebuffer> framebuffer = new GLFramebuffer();
    framebuffer->bind(GL_FRAMEBUFFER);
    // Attaches the texture at colour attachment 0 with the caller's target, so glReadPixels reads
    // from that texture.
    framebuffer->attachTexture(0, id, target);
    framebuffer->setDrawBuffers(1);
    // The set-up error must be read before the drain loop below, or it would be discarded unseen.
    if (check == ReadCheck::kFromId) {
      const GLenum setup = glGetError();
      if (setup != GL_NO_ERROR) ZV_LOGI("glGetError is : %d", static_cast<int>(setup));
    }
    // Errors raised before the read are not the read's.
    while (glGetError() != GL_NO_ERROR) {
    }
    {
      // Rows of exactly width x bytes per pixel, into client memory.
      GLPixelStoreScope packing(1, 4);
      // Reads the whole image from origin (0, 0). A format or type the texture does not accept
      // raises a GL error, and the dump is then skipped.
      glReadPixels(0, 0, width, height, format, type, buf);
      // With kLabel, error detection goes through GLUtils::checkGLError, and its return is taken
      // as the error code; the drain loop is not run here.
      if (check == ReadCheck::kLabel) {
        error = static_cast<GLenum>(GLUtils::checkGLError("glReadPixels"));
      } else {
        // Keeps the first error and drains the rest, so later GL calls do not see errors left by
        // this read.
        error = glGetError();
        while (glGetError() != GL_NO_ERROR) {
        }
      }
    }
  }
  // On error the buffer goes back to the allocator and null is returned, so callers simply return
  // without dumping.
  if (error != GL_NO_ERROR) {
    ZV_LOGI("[DumpUtils] glReadPixels error %d, %s not dumped", static_cast<int>(error),
            textOf(name));
    releaseScratch(buf);
    return nullptr;
  }
  return buf;
}

// The texture-object form: a null texture gives null; otherwise the id, target and size are taken
// from the texture and kPlain checking is used.
template <typename T>
T* readTexture(const char* name, GLTexture2D* tex, int comps, GLenum format, GLenum type) {
  if (tex == nullptr) return nullptr;
  return readTexture<T>(name, tex->getTextureId(), tex->getTextureTarget(), tex->getWidth(),
                        tex->getHeight(), comps, format, type, ReadCheck::kPlain);
}

// The check lines of the from-id dumpers: up to three lines of four consecutive values of the
// read buffer, only values that exist (a short last line, no line without values).
template <typename T, typename Format>
void checkLines(unsigned id, const T* values, size_t count, const char* separator, Format format) {
  // For example, count 6 gives one line with values 0..3 and one with values 4 and 5, then stops
  // at start 8. A count of 0 logs nothing. For RGBA bytes, twelve values cover the first three
  // pixels.
  for (size_t start = 0; start < 12 && start < count; start += 4) {
    std::string line =
        "------------------check id: " + std::to_string(static_cast<int>(id)) + ", dstBuffer:";
    for (size_t i = start; i < start + 4 && i < count; ++i) {
      // The separator goes before every value except the first of a line.
      if (i > start) line += separator;
      line += format(values[i]);
    }
    ZV_LOGI("%s", line.c_str());
  }
}

// Formats one value with a printf-style fmt into 64 bytes, truncating longer text. The half check
// lines call it with "%f".
std::string formatValue(const char* fmt, double v) {
  char text[64];
  snprintf(text, sizeof(text), fmt, v);
  return text;
}

// Multiplies in size_t, so a product above INT_MAX does not overflow int arithmetic.
size_t pixelsOf(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Returns a scratch copy of count elements, or null when allocation fails. The caller releases it.
template <typename T>
T* copyOf(const T* src, size_t count) {
  T* out = static_cast<T*>(scratch(count * sizeof(T)));
  if (out != nullptr) memcpy(out, src, count * sizeof(T));
  return out;
}

// Copies or widens channels 0..2 of each 4-element pixel into a zeroed 4-element pixel.
template <typename Out, typename In>
Out* rgbInto4(const In* src, size_t pixels) {
  // The output is zeroed, so channel 3 of each pixel ends as 0. For example, bytes (10, 20, 30,
  // 255) become (10, 20, 30, 0). With float output, half input is widened.
  Out* out = static_cast<Out*>(scratch(pixels * 4 * sizeof(Out)));
  if (out == nullptr) return nullptr;
  memset(out, 0, pixels * 4 * sizeof(Out));
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = static_cast<Out>(src[i * 4 + c]);
  }
  return out;
}

// Maps 2, 3 and 4 channels to GL_RG, GL_RGB and GL_RGBA. The value 1, and any other count, reads
// GL_RED.
GLenum readFormatOf(int channels) {
  switch (channels) {
    case 2:
      return GL_RG;
    case 3:
      return GL_RGB;
    case 4:
      return GL_RGBA;
    default:
      return GL_RED;
  }
}

// Whether every entry of order lies in 0..3 and below channels (and order is not empty);
// otherwise logs why nothing is dumped.
bool orderIsValid(const char* name, int channels, const std::vector<int>& order) {
  // For example, channels 3 with order {2, 1, 0} passes. Order {3} fails because 3 is not below 3.
  // Channels 6 with order {4} fails on the limit of 3. An empty order always fails.
  bool ok = channels >= 1 && !order.empty();
  for (int k : order) ok = ok && k >= 0 && k <= 3 && k < channels;
  if (!ok) {
    ZV_LOGI("[DumpUtils] %s: channel order invalid for %d channels, nothing dumped", name,
            channels);
  }
  return ok;
}

// Reads channels elements of T per pixel and keeps order[k] as output channel k; null when
// nothing is to be dumped. count receives the number of output elements.
template <typename T>
T* selectChannels(const char* name, GLTexture2D* tex, int channels, const std::vector<int>& order,
                  GLenum type, int* count) {
  // Validation comes before the flush and the read, so an invalid request costs no GL work.
  if (tex == nullptr || !orderIsValid(name, channels, order)) return nullptr;
  GLUtils::flush();
  T* in = readTexture<T>(name, tex, channels, readFormatOf(channels), type);
  if (in == nullptr) return nullptr;
  const size_t pixels = pixelsOf(tex->getWidth(), tex->getHeight());
  const size_t n = order.size();
  T* out = nullptr;
  // The guard keeps pixels x order.size() within INT_MAX, because count is an int. A zero pixel
  // count uses divisor 1 only to avoid dividing by zero.
  if (n <= static_cast<size_t>(INT_MAX) / (pixels == 0 ? 1 : pixels)) {
    out = static_cast<T*>(scratch(pixels * n * sizeof(T)));
  }
  if (out != nullptr) {
    for (size_t i = 0; i < pixels; ++i) {
      // For example, channels 4 and order {2, 1, 0} give pixel i the values in[4i+2], in[4i+1],
      // in[4i], so the output holds three elements per pixel and count is pixels x 3.
      for (size_t k = 0; k < n; ++k) out[i * n + k] = in[i * channels + order[k]];
    }
    *count = static_cast<int>(pixels * n);
  }
  // The read buffer is released on every path. A null out, from a failed allocation or the size
  // guard, makes the caller skip the dump.
  releaseScratch(in);
  return out;
}

}  // namespace

// ---- Fixed-format texture dumpers ----

void DumpUtils::dumpGLTextureRgba16U(char* name, GLTexture2D* tex) {
  // Reads unsigned 16-bit integer RGBA. The texture is known to be non-null once the read
  // succeeds, so the size calls below are reached only with a texture.
  uint16_t* read = readTexture<uint16_t>(name, tex, 4, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT);
  if (read == nullptr) return;
  const size_t count = pixelsOf(tex->getWidth(), tex->getHeight()) * 4;
  uint16_t* out = copyOf(read, count);
  if (out != nullptr) dumpFile(name, out, static_cast<int>(count));
  releaseScratch(out);
  releaseScratch(read);
}

void DumpUtils::dumpGLTextureGray32U(char* name, GLTexture2D* tex) {
  // Reads one unsigned 32-bit integer per pixel; the 32-bit dumpFile overload writes them only
  // when dumping is enabled.
  uint32_t* read = readTexture<uint32_t>(name, tex, 1, GL_RED_INTEGER, GL_UNSIGNED_INT);
  if (read == nullptr) return;
  const size_t count = pixelsOf(tex->getWidth(), tex->getHeight());
  uint32_t* out = copyOf(read, count);
  if (out != nullptr) dumpFile(name, out, static_cast<int>(count));
  releaseScratch(out);
  releaseScratch(read);
}

namespace {
// The two 32-bit from-id dumpers: one word per pixel, copied, with %u check lines.
uint32_t* readFromIdWords(const char* name, unsigned id, int width, int height, GLenum format,
                          GLenum type, size_t* count) {
  // Raw texture name with kFromId checking; count is set only when the read succeeds.
  uint32_t* read = readTexture<uint32_t>(name, id, GL_TEXTURE_2D, width, height, 1, format, type,
                                         ReadCheck::kFromId);
  if (read == nullptr) return nullptr;
  *count = pixelsOf(width, height);
  // The values are logged as unsigned decimal, separated by "," with no space.
  checkLines(id, read, *count, ",", [](uint32_t v) { return std::to_string(v); });
  uint32_t* out = copyOf(read, *count);
  releaseScratch(read);
  return out;
}
}  // namespace

// Because of the packed 2_10_10_10_REV type, each RGBA pixel arrives as one 32-bit word, so the
// read uses one component and the count equals the pixel count.
void DumpUtils::dumpGLTextureFromIdRgba32U(char* name, unsigned id, int width, int height) {
  size_t count = 0;
  uint32_t* out =
      readFromIdWords(name, id, width, height, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, &count);
  if (out == nullptr) return;
  dumpFile(name, out, static_cast<int>(count));
  releaseScratch(out);
}

void DumpUtils::dumpGLTextureFromIdGray32U(char* name, unsigned id, int width, int height) {
  size_t count = 0;
  // Reads one unsigned integer per pixel from the red channel.
  uint32_t* out = readFromIdWords(name, id, width, height, GL_RED_INTEGER, GL_UNSIGNED_INT, &count);
  if (out == nullptr) return;
  dumpFile(name, out, static_cast<int>(count));
  releaseScratch(out);
}

// Halves are widened to floats, so the float overload writes 16 bytes per pixel; compare
// dumpGLTextureGray16F, which writes halves as read.
void DumpUtils::dumpGLTextureRgba16F(char* name, GLTexture2D* tex) {
  half* read = readTexture<half>(name, tex, 4, GL_RGBA, GL_HALF_FLOAT);
  if (read == nullptr) return;
  const size_t count = pixelsOf(tex->getWidth(), tex->getHeight()) * 4;
  float* out = static_cast<float*>(scratch(count * sizeof(float)));
  if (out != nullptr) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(read[i]);
    dumpFile(name, out, static_cast<int>(count));
  }
  releaseScratch(out);
  releaseScratch(read);
}

// Floats are copied unchanged and written four per pixel.
void DumpUtils::dumpGLTextureRgba32F(char* name, GLTexture2D* tex) {
  float* read = readTexture<float>(name, tex, 4, GL_RGBA, GL_FLOAT);
  if (read == nullptr) return;
  const size_t count = pixelsOf(tex->getWidth(), tex->getHeight()) * 4;
  float* out = copyOf(read, count);
  if (out != nullptr) dumpFile(name, out, static_cast<int>(count));
  releaseScratch(out);
  releaseScratch(read);
}

// The channel is checked before any read, so an out-of-range value costs no GL read.
void DumpUtils::dumpGLTextureRgba32FChannel(char* name, GLTexture2D* tex, int channel) {
  if (channel < 0 || channel > 3) {
    ZV_LOGI("[DumpUtils] %s: channel %d is not 0..3, nothing dumped", textOf(name), channel);
    return;
  }
  float* read = readTexture<float>(name, tex, 4, GL_RGBA, GL_FLOAT);
  if (read == nullptr) return;
  const size_t count = pixelsOf(tex->getWidth(), tex->getHeight());
  float* out = static_cast<float*>(scratch(count * sizeof(float)));
  if (out != nullptr) {
    // Picks the chosen element of each RGBA float pixel; for example, channel 2 of pixel 5 is
    // read[22].
    for (size_t i = 0; i < count; ++i) out[i] = read[i * 4 + channel];
    dumpFile(name, out, static_cast<int>(count));
  }
  releaseScratch(out);
  releaseScratch(read);
}

void DumpUtils::dumpGLTextureR8(char* name, GLTexture2D* tex) {
  // Reads one byte per pixel from the red channel and hands it to the byte overload.
  unsigned char* read = readTexture<unsigned char>(name, tex, 1, GL_RED, GL_UNSIGNED_BYTE);
  if (read == nullptr) return;
  dumpFile(name, read, static_cast<int>(pixelsOf(tex->getWidth(), tex->getHeight())));
  releaseScratch(read);
}

// Produces the same output as dumpGLTextureR8.
void DumpUtils::dumpGLTextureGray8U(char* name, GLTexture2D* tex) { dumpGLTextureR8(name, tex); }

void DumpUtils::dumpGLTextureGray16F(char* name, GLTexture2D* tex) {
  // Halves are written as read, two bytes per pixel, through the half overload.
  half* read = readTexture<half>(name, tex, 1, GL_RED, GL_HALF_FLOAT);
  if (read == nullptr) return;
  dumpFile(name, read, static_cast<int>(pixelsOf(tex->getWidth(), tex->getHeight())));
  releaseScratch(read);
}

void DumpUtils::dumpGLTextureGray32F(char* name, GLTexture2D* tex) {
  float* read = readTexture<float>(name, tex, 1, GL_RED, GL_FLOAT);
  if (read == nullptr) return;
  dumpFile(name, read, static_cast<int>(pixelsOf(tex->getWidth(), tex->getHeight())));
  releaseScratch(read);
}

// The BMP is written with dump true, so it does not depend on the enabled flag. rgbInto4 zeroes
// alpha first.
void DumpUtils::dumpGLTextureRgba8U(char* name, GLTexture2D* tex) {
  unsigned char* read = readTexture<unsigned char>(name, tex, 4, GL_RGBA, GL_UNSIGNED_BYTE);
  if (read == nullptr) return;
  unsigned char* out = rgbInto4<unsigned char>(read, pixelsOf(tex->getWidth(), tex->getHeight()));
  if (out != nullptr) {
    dumpRgbImage8U_bmp(name, out, tex->getWidth(), tex->getHeight(), 4, true);
  }
  releaseScratch(out);
  releaseScratch(read);
}

void DumpUtils::dumpGLTextureFromIdRgba8U(char* name, unsigned id, int width, int height) {
  // The check lines show the first twelve bytes, the RGBA of three pixels, separated by ", ".
  unsigned char* read = readTexture<unsigned char>(name, id, GL_TEXTURE_2D, width, height, 4,
                                                   GL_RGBA, GL_UNSIGNED_BYTE, ReadCheck::kFromId);
  if (read == nullptr) return;
  const size_t count = pixelsOf(width, height) * 4;
  checkLines(id, read, count, ", ", [](unsigned char v) { return std::to_string(v); });
  unsigned char* out = copyOf(read, count);
  if (out != nullptr) dumpRgbImage8U_bmp(name, out, width, height, 4, true);
  releaseScratch(out);
  releaseScratch(read);
}

void DumpUtils::dumpGLTextureRgba16F_RGB8U(char* name, GLTexture2D* tex) {
  half* read = readTexture<half>(name, tex, 4, GL_RGBA, GL_HALF_FLOAT);
  if (read == nullptr) return;
  float* out = rgbInto4<float>(read, pixelsOf(tex->getWidth(), tex->getHeight()));
  if (out != nullptr) {
    dumpRgbImageFP32_bmp(name, out, tex->getWidth(), tex->getHeight(), 4, 1.0f, true);
  }
  releaseScratch(out);
  releaseScratch(read);
}

// Same path as the half form, but the floats are copied without widening.
void DumpUtils::dumpGLTextureRgba32F_RGB8U(char* name, GLTexture2D* tex) {
  float* read = readTexture<float>(name, tex, 4, GL_RGBA, GL_FLOAT);
  if (read == nullptr) return;
  float* out = rgbInto4<float>(read, pixelsOf(tex->getWidth(), tex->getHeight()));
  if (out != nullptr) {
    dumpRgbImageFP32_bmp(name, out, tex->getWidth(), tex->getHeight(), 4, 1.0f, true);
  }
  releaseScratch(out);
  releaseScratch(read);
}

// Logs check lines with %f, then widens all four channels, alpha included, before the FP32 BMP
// with max 1.0.
void DumpUtils::dumpGLTextureFromIdRgba16F(char* name, unsigned id, int width, int height) {
  half* read = readTexture<half>(name, id, GL_TEXTURE_2D, width, height, 4, GL_RGBA, GL_HALF_FLOAT,
                                 ReadCheck::kFromId);
  if (read == nullptr) return;
  const size_t count = pixelsOf(width, height) * 4;
  checkLines(id, read, count, ", ",
             [](half v) { return formatValue("%f", static_cast<float>(v)); });
  float* out = static_cast<float*>(scratch(count * sizeof(float)));
  if (out != nullptr) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(read[i]);
    dumpRgbImageFP32_bmp(name, out, width, height, 4, 1.0f, true);
  }
  releaseScratch(out);
  releaseScratch(read);
}

// The texture is checked here because this method calls the id form of readTexture directly. Reads
// RGBA halves with kLabel checking and writes 8 bytes per pixel.
void DumpUtils::dumpYUV444Image32F(const char* name, GLTexture2D* tex) {
  if (tex == nullptr) return;
  half* read =
      readTexture<half>(name, tex->getTextureId(), tex->getTextureTarget(), tex->getWidth(),
                        tex->getHeight(), 4, GL_RGBA, GL_HALF_FLOAT, ReadCheck::kLabel);
  if (read == nullptr) return;
  writeReadBack(name, read, pixelsOf(tex->getWidth(), tex->getHeight()) * 4 * sizeof(half));
  releaseScratch(read);
}

// Reads the red channel as floats with kLabel checking and writes 4 bytes per pixel.
void DumpUtils::dumpGrayImage32F(const char* name, GLTexture2D* tex) {
  if (tex == nullptr) return;
  float* read =
      readTexture<float>(name, tex->getTextureId(), tex->getTextureTarget(), tex->getWidth(),
                         tex->getHeight(), 1, GL_RED, GL_FLOAT, ReadCheck::kLabel);
  if (read == nullptr) return;
  writeReadBack(name, read, pixelsOf(tex->getWidth(), tex->getHeight()) * sizeof(float));
  releaseScratch(read);
}

// Root and id are copied into strings under the lock, so formatting and file I/O run without
// holding it and a setter cannot change them mid-write.
void DumpUtils::writeReadBack(const char* name, const void* data, size_t bytes) {
  std::string root;
  std::string id;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // A refused id writes nothing.
    if (mDataIdRefused) return;
    // A null root becomes an empty string. For example, root "r", id "7" and name "n" give
    // "r/7_n".
    root = mRootPath != nullptr ? mRootPath : "";
    id = mHasDataId ? mDataId : "";
  }
  const char* base = name != nullptr ? name : "";
  char path[kNameSize];
  // snprintf truncates the path to 255 characters; the echoed line below prints the untruncated
  // parts.
  snprintf(path, sizeof(path), "%s/%s_%s", root.c_str(), id.c_str(), base);
  // Both lines are flushed to standard output before the file is opened.
  printf("------1111------\n");
  printf("-----------%s/%s_%s\n", root.c_str(), id.c_str(), base);
  fflush(stdout);
  // Opens through the device-path mapping; if the open fails, the method returns silently.
  FILE* file = dumpio::openDevicePath(path, "wb");
  if (file == nullptr) return;
  // Writes the bytes as read, then flushes and closes the file.
  fwrite(data, 1, bytes, file);
  fflush(file);
  fclose(file);
}

// ---- Channel-selecting texture dumpers ----

#define DUMP_FORMAT_NAME(buffer, fmt)             \
  char buffer[kNameSize];                         \
  do {                                            \
    va_list args;                                 \
    va_start(args, fmt);                          \
    vsnprintf(buffer, sizeof(buffer), fmt, args); \
    va_end(args);                                 \
  } while (0)

// dump is tested first, so a false flag skips formatting and every GL call. dumpFile still writes
// only when the enabled flag is set, so both must hold.
void DumpUtils::dumpGLTextureRaw8U(GLTexture2D* tex, const bool& dump, const int& channels,
                                   const std::vector<int>& order, const char* fmt, ...) {
  if (!dump) return;
  DUMP_FORMAT_NAME(name, fmt);
  int count = 0;
  unsigned char* out =
      selectChannels<unsigned char>(name, tex, channels, order, GL_UNSIGNED_BYTE, &count);
  if (out == nullptr) return;
  // count is pixels x order.size() bytes, laid out in the requested channel order.
  dumpFile(name, out, count);
  releaseScratch(out);
}

void DumpUtils::dumpGLTextureRaw16F(GLTexture2D* tex, const bool& dump, const int& channels,
                                    const std::vector<int>& order, const char* fmt, ...) {
  if (!dump) return;
  DUMP_FORMAT_NAME(name, fmt);
  int count = 0;
  half* out = selectChannels<half>(name, tex, channels, order, GL_HALF_FLOAT, &count);
  if (out == nullptr) return;
  dumpFile(name, out, count);
  releaseScratch(out);
}

void DumpUtils::dumpGLTextureRaw32F(GLTexture2D* tex, const bool& dump, const int& channels,
                                    const std::vector<int>& order, const char* fmt, ...) {
  if (!dump) return;
  DUMP_FORMAT_NAME(name, fmt);
  int count = 0;
  float* out = selectChannels<float>(name, tex, channels, order, GL_FLOAT, &count);
  if (out == nullptr) return;
  dumpFile(name, out, count);
  releaseScratch(out);
}

// The BMP writer gets order.size() as its channel count, so an order of size 3 gives BGR, size 1
// gives gray, and size 2 writes nothing. With max 255 each byte is kept; with max 1 each value is
// multiplied by 255 and cut to its low 8 bits.
void DumpUtils::dumpGLTextureBmp8U(GLTexture2D* tex, const bool& dump, unsigned char max,
                                   const int& channels, const std::vector<int>& order,
                                   const char* fmt, ...) {
  if (!dump) return;
  DUMP_FORMAT_NAME(name, fmt);
  int count = 0;
  unsigned char* out =
      selectChannels<unsigned char>(name, tex, channels, order, GL_UNSIGNED_BYTE, &count);
  if (out == nullptr) return;
  dumpRgbImageU8_bmp(name, out, tex->getWidth(), tex->getHeight(), static_cast<int>(order.size()),
                     static_cast<float>(max), true);
  releaseScratch(out);
}

void DumpUtils::dumpGLTextureBmp16F(GLTexture2D* tex, const bool& dump, const float& max,
                                    const int& channels, const std::vector<int>& order,
                                    const char* fmt, ...) {
  if (!dump) return;
  DUMP_FORMAT_NAME(name, fmt);
  int count = 0;
  // max is narrowed to half for the half BMP writer, which rounds after each operation.
  half* out = selectChannels<half>(name, tex, channels, order, GL_HALF_FLOAT, &count);
  if (out == nullptr) return;
  dumpRgbImageFP16_bmp(name, out, tex->getWidth(), tex->getHeight(), static_cast<int>(order.size()),
                       half(max), true);
  releaseScratch(out);
}

void DumpUtils::dumpGLTextureBmp32F(GLTexture2D* tex, const bool& dump, const float& max,
                                    const int& channels, const std::vector<int>& order,
                                    const char* fmt, ...) {
  if (!dump) return;
  DUMP_FORMAT_NAME(name, fmt);
  int count = 0;
  float* out = selectChannels<float>(name, tex, channels, order, GL_FLOAT, &count);
  if (out == nullptr) return;
  // Floats go to the FP32 BMP writer with max unchanged; values are clamped to [0, 255].
  dumpRgbImageFP32_bmp(name, out, tex->getWidth(), tex->getHeight(), static_cast<int>(order.size()),
                       max, true);
  releaseScratch(out);
}

// ---- Graphic-buffer dumpers ----

namespace {
// Locks an RGBA half-float buffer and converts channel (or all four when channel < 0) of each
// pixel to floats; null when nothing is to be dumped (logged), with the buffer unlocked.
float* readHwBuffer(const char* name, HwImageBuffer* buffer, int channel, size_t* count) {
  // The format is checked before locking, so a buffer of the wrong format is never locked.
  if (buffer == nullptr) return nullptr;
  if (buffer->getFormat() != kFormatRgbaFp16) {
    ZV_LOGI("[DumpUtils] %s: graphic buffer format %d is not RGBA half float, nothing dumped",
            textOf(name), buffer->getFormat());
    return nullptr;
  }
  BufferPlanes planes;
  // A nonzero return means the lock failed; nothing is locked, so no unlock is needed.
  if (buffer->lock(kLockUsage, &planes) != 0) {
    ZV_LOGI("[DumpUtils] %s: graphic buffer lock failed, nothing dumped", textOf(name));
    return nullptr;
  }
  const unsigned width = buffer->getWidth();
  const unsigned height = buffer->getHeight();
  // The offset below treats stride as pixels of four halves each. For example, width 1080 and
  // stride 1088 start row y at y x 1088 x 4 halves.
  const int stride = planes.stride[0];
  const half* src = static_cast<const half*>(planes.address[0]);
  const size_t perPixel = channel < 0 ? 4 : 1;
  const size_t pixels = static_cast<size_t>(width) * height;
  float* out = nullptr;
  // An unusable mapping leaves out null but still falls through to the unlock below.
  if (src == nullptr || stride < 0 || static_cast<unsigned>(stride) < width) {
    ZV_LOGI("[DumpUtils] %s: graphic buffer mapping unusable, nothing dumped", textOf(name));
  } else if (pixels > 0 && pixels <= static_cast<size_t>(INT_MAX) / perPixel) {
    out = static_cast<float*>(scratch(pixels * perPixel * sizeof(float)));
  }
  if (out != nullptr) {
    for (size_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < width; ++x) {
        const half* p = src + (y * static_cast<size_t>(stride) + x) * 4;
        float* o = out + (y * width + x) * perPixel;
        // With channel below 0, all four halves of the pixel are widened in order.
        if (channel < 0) {
          for (int c = 0; c < 4; ++c) o[c] = static_cast<float>(p[c]);
        } else {
          o[0] = static_cast<float>(p[channel]);
        }
      }
    }
    *count = pixels * perPixel;
  }
  // Reached on every path after a successful lock, so the buffer is never left locked.
  buffer->unlock();
  return out;
}
}  // namespace

// Channel -1 selects all four channels, so count is pixels x 4 floats.
void DumpUtils::dumpHwImageBufferRgba16F(char* name, HwImageBuffer* buffer) {
  size_t count = 0;
  float* out = readHwBuffer(name, buffer, -1, &count);
  if (out == nullptr) return;
  dumpFile(name, out, static_cast<int>(count));
  releaseScratch(out);
}

void DumpUtils::dumpHwImageBufferRgba16FChannel(char* name, HwImageBuffer* buffer, int channel) {
  if (channel < 0 || channel > 3) {
    ZV_LOGI("[DumpUtils] %s: channel %d is not 0..3, nothing dumped", textOf(name), channel);
    return;
  }
  // The flush happens after the channel check and before the buffer is locked.
  GLUtils::flush();
  size_t count = 0;
  float* out = readHwBuffer(name, buffer, channel, &count);
  if (out == nullptr) return;
  dumpFile(name, out, static_cast<int>(count));
  releaseScratch(out);
}
