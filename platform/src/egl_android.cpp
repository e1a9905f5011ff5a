// The phone's EGL additions over Mesa, wired in at link time (GNU ld --wrap, see
// cmake/components/gl.cmake), so that the product's EGL and GL calls stay as on the phone:
// - the default display is Mesa's surfaceless platform (no EGL_PLATFORM needed);
// - eglInitialize / eglTerminate are counted per display as Android's loader counts them, so one
//   owner's terminate leaves the other contexts on the display alone;
// - eglGetNativeClientBufferANDROID and native-buffer EGL images (EGL_NATIVE_BUFFER_ANDROID) of
//   the graphic-buffer stand-in for the RGB and YUV formats. Such an image is an image of a GL
//   texture that mirrors the buffer's memory both ways: CPU content newer than the texture is
//   uploaded before a draw, and texture content that a draw rendered is copied back into the
//   memory at glFinish, at eglMakeCurrent, before a CPU lock of the buffer and when the image is
//   destroyed (each by the context that rendered it, when that one is current: another thread's
//   context would read texels whose draws it cannot see finished); a rendered YUV image also
//   before that context's next draw;
// - GL_EXT_YUV_target: shaders rewritten at glShaderSource, YUV images as colour attachments
//   through their external target, and ordinary external samplers over YUV images given RGB.
// What the YUV images give is stated in platform/egl_stand_in.h.
// Calls this file makes by their plain names reach Mesa: this library is not linked with --wrap.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "egl_yuv.h"
#include "graphic_buffer_internal.h"
#include "platform/egl_stand_in.h"

namespace {

using platform::EglCall;
using Guard = std::lock_guard<std::recursive_mutex>;

std::recursive_mutex& lock() { return platform::gb::mutex(); }

// ---------------------------------------------------------------------------------------------
// Failure injection and captured attribute lists

constexpr int kCalls = static_cast<int>(EglCall::MakeCurrent) + 1;

struct Control {
  int failures[kCalls] = {};
  std::vector<EGLint> attribs[kCalls];
  std::map<EGLDisplay, std::pair<int, std::pair<EGLint, EGLint>>> displays;  // count, version
};

Control& control() {
  static Control* c = new Control();
  return *c;
}

bool takeFailure(EglCall call) {
  Guard g(lock());
  int& n = control().failures[static_cast<int>(call)];
  if (n <= 0) return false;
  --n;
  return true;
}

void record(EglCall call, const EGLint* list) {
  Guard g(lock());
  std::vector<EGLint>& v = control().attribs[static_cast<int>(call)];
  v.clear();
  for (const EGLint* p = list; p != nullptr && *p != EGL_NONE; p += 2) {
    v.push_back(p[0]);
    v.push_back(p[1]);
  }
}

// Keeps the GL driver modules that Mesa loaded at initialise time loaded for the life of the
// process, as Android's loader does: Mesa unloads them at the last terminate, which also leaves
// their allocations unattributable to leak checkers.
void pinDriverModules() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const char* name = info->dlpi_name;
        if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr ||
                                std::strstr(name, "libgallium") != nullptr)) {
          static_cast<std::vector<std::string>*>(out)->push_back(name);
        }
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// ---------------------------------------------------------------------------------------------
// Native-buffer images

struct Extensions {
  PFNEGLCREATEIMAGEKHRPROC createImage;
  PFNEGLDESTROYIMAGEKHRPROC destroyImage;
  PFNGLEGLIMAGETARGETTEXTURE2DOESPROC targetTexture;
};

const Extensions& ext() {
  static const Extensions e = {
      reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR")),
      reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR")),
      reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
          eglGetProcAddress("glEGLImageTargetTexture2DOES")),
  };
  return e;
}

// How memory rows and texture rows convert (Yuv: planes to and from (Y, Cb, Cr, 1) floats).
enum class Convert { None, SwapRedBlue, DropAlpha, Yuv };

struct GlFormat {
  int32_t bufferFormat;
  GLenum internalFormat;
  GLenum format;
  GLenum type;
  int bytes;         // per pixel in memory
  Convert upload;    // memory -> texture
  Convert readback;  // texture -> memory (through RGBA 8-bit unless None)
};

const GlFormat kGlFormats[] = {
    {1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, Convert::None, Convert::None},
    {2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, Convert::None, Convert::None},
    {3, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, Convert::None, Convert::DropAlpha},
    {4, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, Convert::None, Convert::None},
    {5, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, Convert::SwapRedBlue, Convert::SwapRedBlue},
    {22, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, Convert::None, Convert::None},
    {56, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, Convert::None, Convert::None},
};

// Every YUV layout: full-resolution float texels of raw (Y, Cb, Cr, 1).
const GlFormat kYuvFormat = {0, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, Convert::Yuv, Convert::Yuv};

const GlFormat* glFormatOf(int32_t bufferFormat) {
  for (const GlFormat& f : kGlFormats) {
    if (f.bufferFormat == bufferFormat) return &f;
  }
  return platform::yuv::isYuvFormat(bufferFormat) ? &kYuvFormat : nullptr;
}

bool isYuv(const GlFormat& f) { return f.upload == Convert::Yuv; }

struct NativeImage {
  EGLDisplay display;
  AHardwareBuffer* buffer;  // one reference held
  const GlFormat* format;
  uint64_t syncedGeneration;  // the memory generation the texture holds
  bool glNewer;               // a draw rendered into it since the last copy back
  EGLContext renderedBy;      // the context of that draw
};

using ContextName = std::pair<EGLContext, GLuint>;

struct Images {
  std::unordered_map<EGLImageKHR, NativeImage> live;
  std::map<ContextName, EGLImageKHR> textures;  // texture -> its image
  // External texture of a YUV image -> the 2-D texture over the same image that is attached to
  // framebuffers in its place.
  std::map<ContextName, GLuint> attachments;
  // Names declared with the Y2Y sampler type, per shader and per linked program.
  std::map<ContextName, std::vector<std::string>> y2yShaders;
  std::map<ContextName, std::vector<std::string>> y2yPrograms;
  std::vector<platform::NativeImageEvent> events;
};

Images& images() {
  static Images* i = new Images();
  return *i;
}

std::atomic<int> gImageCount{0};
std::atomic<int> gYuvImageCount{0};

GLint getInt(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

uint8_t* memoryOf(const NativeImage& im) { return im.buffer->memory->base; }

// Saves and restores the GL state the copies below change.
class SavedState {
 public:
  SavedState() {
    for (size_t i = 0; i < kNames.size(); ++i) mValues[i] = getInt(kNames[i]);
  }
  ~SavedState() {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mValues[0]));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mValues[1]));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(mValues[2]));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(mValues[3]));
    for (size_t i = 4; i < kNames.size(); ++i) glPixelStorei(kNames[i], mValues[i]);
  }

 private:
  static constexpr std::array<GLenum, 12> kNames = {
      GL_TEXTURE_BINDING_2D,        GL_READ_FRAMEBUFFER_BINDING,
      GL_PIXEL_PACK_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER_BINDING,
      GL_PACK_ROW_LENGTH,           GL_PACK_ALIGNMENT,
      GL_PACK_SKIP_PIXELS,          GL_PACK_SKIP_ROWS,
      GL_UNPACK_ROW_LENGTH,         GL_UNPACK_ALIGNMENT,
      GL_UNPACK_SKIP_PIXELS,        GL_UNPACK_SKIP_ROWS};
  std::array<GLint, 12> mValues{};
};

void neutralPixelStore() {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  for (GLenum n : {GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                   GL_UNPACK_SKIP_ROWS, GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH}) {
    glPixelStorei(n, 0);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Uploads the memory into the texture bound to GL_TEXTURE_2D.
void uploadBound(const NativeImage& im) {
  const GlFormat& f = *im.format;
  const AHardwareBuffer& b = *im.buffer;
  const uint8_t* src = memoryOf(im);
  neutralPixelStore();
  if (f.upload == Convert::Yuv) {
    std::vector<float> texels;
    platform::yuv::unpack(b, &texels);  // the planes were checked to fit at creation
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.width, b.height, GL_RGBA, GL_FLOAT, texels.data());
    return;
  }
  if (f.upload == Convert::None) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(b.stride));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.width, b.height, f.format, f.type, src);
    return;
  }
  std::vector<uint8_t> rows(size_t{b.width} * b.height * 4);
  for (uint32_t y = 0; y < b.height; ++y) {
    const uint8_t* s = src + size_t{y} * b.stride * 4;
    uint8_t* d = rows.data() + size_t{y} * b.width * 4;
    for (uint32_t x = 0; x < b.width; ++x, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.width, b.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  rows.data());
}

// A texture of the current context that shares the image's storage, bound to GL_TEXTURE_2D.
GLuint bindSibling(EGLImageKHR image) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  ext().targetTexture(GL_TEXTURE_2D, image);
  return tex;
}

void upload(EGLImageKHR image, NativeImage& im) {
  SavedState saved;
  GLuint tex = bindSibling(image);
  uploadBound(im);
  glDeleteTextures(1, &tex);
  im.syncedGeneration = im.buffer->memory->generation;
}

// Copies the texture content back into the memory.
void readback(EGLImageKHR image, NativeImage& im) {
  const GlFormat& f = *im.format;
  const AHardwareBuffer& b = *im.buffer;
  {
    SavedState saved;
    GLuint tex = bindSibling(image);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    neutralPixelStore();
    uint8_t* dst = memoryOf(im);
    if (f.readback == Convert::Yuv) {
      std::vector<float> texels(size_t{b.width} * b.height * 4);
      glReadPixels(0, 0, b.width, b.height, GL_RGBA, GL_FLOAT, texels.data());
      platform::yuv::pack(texels, *im.buffer);
      // The texture takes the planes back, as the phone's buffer holds them: chroma per block
      // and every sample rounded to its code.
      uploadBound(im);
    } else if (f.readback == Convert::None) {
      glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(b.stride));
      glReadPixels(0, 0, b.width, b.height, f.format, f.type, dst);
    } else {
      std::vector<uint8_t> rows(size_t{b.width} * b.height * 4);
      glReadPixels(0, 0, b.width, b.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
      for (uint32_t y = 0; y < b.height; ++y) {
        const uint8_t* s = rows.data() + size_t{y} * b.width * 4;
        uint8_t* d = dst + size_t{y} * b.stride * f.bytes;
        for (uint32_t x = 0; x < b.width; ++x, s += 4, d += f.bytes) {
          bool swap = f.readback == Convert::SwapRedBlue;
          d[0] = swap ? s[2] : s[0];
          d[1] = s[1];
          d[2] = swap ? s[0] : s[2];
          if (f.bytes == 4) d[3] = s[3];
        }
      }
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
  }
  platform::gb::Memory* m = im.buffer->memory;
  ++m->generation;
  im.syncedGeneration = m->generation;
  im.glNewer = false;
}

bool haveContext() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

bool cpuChanged(const NativeImage& im) {
  const platform::gb::Memory* m = im.buffer->memory;
  return m->writeLocks > 0 || m->generation != im.syncedGeneration;
}

// Copies back every image that a draw rendered into (all, or those over one memory).
void readbackRendered(const platform::gb::Memory* only) {
  if (gImageCount.load() == 0 || !haveContext()) return;
  Guard g(lock());
  for (auto& [image, im] : images().live) {
    if (im.glNewer && im.renderedBy == eglGetCurrentContext() &&
        (only == nullptr || im.buffer->memory == only)) {
      readback(image, im);
    }
  }
}

// Before a draw: GL content that the CPU may have changed meanwhile wins and is copied back,
// and so is every rendered YUV image (its texels become what its planes hold); then textures
// whose memory changed are uploaded.
void syncBeforeDraw() {
  if (gImageCount.load() == 0 || !haveContext()) return;
  Guard g(lock());
  for (auto& [image, im] : images().live) {
    if (im.glNewer && im.renderedBy == eglGetCurrentContext() &&
        (cpuChanged(im) || isYuv(*im.format))) {
      readback(image, im);
    }
  }
  for (auto& [image, im] : images().live) {
    if (!im.glNewer && cpuChanged(im)) upload(image, im);
  }
}

// After a draw: the images attached to the draw framebuffer hold newer content.
void markRendered() {
  if (gImageCount.load() == 0 || !haveContext()) return;
  GLint fbo = getInt(GL_DRAW_FRAMEBUFFER_BINDING);
  if (fbo == 0) return;
  Guard g(lock());
  Images& all = images();
  EGLContext ctx = eglGetCurrentContext();
  GLint attachments = getInt(GL_MAX_COLOR_ATTACHMENTS);
  for (GLint i = 0; i < attachments; ++i) {
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_TEXTURE) continue;
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    auto t = all.textures.find({ctx, static_cast<GLuint>(name)});
    if (t == all.textures.end()) continue;
    auto im = all.live.find(t->second);
    if (im != all.live.end()) {
      im->second.glNewer = true;
      im->second.renderedBy = ctx;
    }
  }
}

// Deletes the attachment texture of an external YUV texture (its name when its context is
// current; otherwise the name goes with that context).
void dropAttachment(std::map<ContextName, GLuint>::iterator it) {
  Images& all = images();
  if (eglGetCurrentContext() == it->first.first) glDeleteTextures(1, &it->second);
  all.textures.erase({it->first.first, it->second});
  all.attachments.erase(it);
}

// Forgets an image (Mesa's image is destroyed by the caller or went with its display).
void forget(EGLImageKHR image) {
  Images& all = images();
  auto it = all.live.find(image);
  if (it == all.live.end()) return;
  all.events.push_back({false, it->second.buffer});
  if (isYuv(*it->second.format)) --gYuvImageCount;
  platform::gb::release(it->second.buffer);
  all.live.erase(it);
  --gImageCount;
  for (auto a = all.attachments.begin(); a != all.attachments.end();) {
    auto t = all.textures.find(a->first);
    auto next = std::next(a);
    if (t != all.textures.end() && t->second == image) dropAttachment(a);
    a = next;
  }
  for (auto t = all.textures.begin(); t != all.textures.end();) {
    t = t->second == image ? all.textures.erase(t) : std::next(t);
  }
}

// ---------------------------------------------------------------------------------------------
// Ordinary external samplers over YUV images: for the length of a draw such a sampler's unit
// holds an external texture of the image's RGB conversion in place of the image's own texture.

struct RgbSubstitute {
  GLint unit;
  GLuint original;  // the image's texture, bound back after the draw
  GLuint external;
  GLuint converted;
  EGLImageKHR image;
};

// The texture units of the current program's external samplers that are not Y2Y samplers.
std::vector<GLint> ordinaryExternalUnits(GLuint program) {
  std::vector<GLint> units;
  GLint count = 0;
  GLint maxLength = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  std::vector<char> name(static_cast<size_t>(std::max(maxLength, 1)) + 1);
  const Images& all = images();
  auto y2y = all.y2yPrograms.find({eglGetCurrentContext(), program});
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length,
                       &size, &type, name.data());
    if (type != GL_SAMPLER_EXTERNAL_OES) continue;
    std::string base(name.data(), static_cast<size_t>(length));
    base = base.substr(0, base.find('['));
    if (y2y != all.y2yPrograms.end() &&
        std::find(y2y->second.begin(), y2y->second.end(), base) != y2y->second.end()) {
      continue;
    }
    for (GLint k = 0; k < size; ++k) {
      std::string element = size > 1 ? base + "[" + std::to_string(k) + "]" : base;
      GLint location = glGetUniformLocation(program, element.c_str());
      GLint unit = 0;
      if (location < 0) continue;
      glGetUniformiv(program, location, &unit);
      if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    }
  }
  return units;
}

std::vector<RgbSubstitute> substituteRgbForYuv() {
  if (gYuvImageCount.load() == 0 || !haveContext()) return {};
  Guard g(lock());
  GLuint program = static_cast<GLuint>(getInt(GL_CURRENT_PROGRAM));
  if (program == 0) return {};
  std::vector<GLint> units = ordinaryExternalUnits(program);
  if (units.empty()) return {};
  Images& all = images();
  EGLContext ctx = eglGetCurrentContext();
  EGLDisplay dpy = eglGetCurrentDisplay();
  GLint active = getInt(GL_ACTIVE_TEXTURE);
  std::vector<RgbSubstitute> out;
  for (GLint unit : units) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLuint bound = static_cast<GLuint>(getInt(GL_TEXTURE_BINDING_EXTERNAL_OES));
    auto t = all.textures.find({ctx, bound});
    if (t == all.textures.end()) continue;
    auto im = all.live.find(t->second);
    std::vector<float> rgb;
    if (im == all.live.end() || !isYuv(*im->second.format) ||
        !platform::yuv::toRgb(*im->second.buffer, &rgb)) {
      continue;
    }
    const AHardwareBuffer& b = *im->second.buffer;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    glGetTexParameteriv(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, &magFilter);
    RgbSubstitute s{unit, bound, 0, 0, EGL_NO_IMAGE_KHR};
    {
      SavedState saved;
      glGenTextures(1, &s.converted);
      glBindTexture(GL_TEXTURE_2D, s.converted);
      glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, b.width, b.height);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      neutralPixelStore();
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.width, b.height, GL_RGBA, GL_FLOAT, rgb.data());
    }
    const EGLint attribs[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
    s.image = ext().createImage(
        dpy, ctx, EGL_GL_TEXTURE_2D_KHR,
        reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(s.converted)), attribs);
    glGenTextures(1, &s.external);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, s.external);
    ext().targetTexture(GL_TEXTURE_EXTERNAL_OES, s.image);
    glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, magFilter);
    out.push_back(s);
  }
  glActiveTexture(static_cast<GLenum>(active));
  return out;
}

void restoreYuv(const std::vector<RgbSubstitute>& substitutes) {
  if (substitutes.empty()) return;
  GLint active = getInt(GL_ACTIVE_TEXTURE);
  for (const RgbSubstitute& s : substitutes) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s.unit));
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, s.original);
    glDeleteTextures(1, &s.external);
    if (s.image != EGL_NO_IMAGE_KHR) ext().destroyImage(eglGetCurrentDisplay(), s.image);
    glDeleteTextures(1, &s.converted);
  }
  glActiveTexture(static_cast<GLenum>(active));
}

EGLImageKHR createNativeImage(EGLDisplay dpy, AHardwareBuffer* b) {
  const GlFormat* f = glFormatOf(b->format);
  EGLContext ctx = eglGetCurrentContext();
  if (f == nullptr || ctx == EGL_NO_CONTEXT) return EGL_NO_IMAGE_KHR;
  const uint64_t bytes = isYuv(*f) ? platform::gb::layoutBytes(*platform::gb::formatInfo(b->format),
                                                               b->height, b->stride)
                                   : uint64_t{b->stride} * f->bytes * b->height;
  if (bytes > b->memory->size) return EGL_NO_IMAGE_KHR;
  NativeImage im{dpy, b, f, b->memory->generation, false, EGL_NO_CONTEXT};
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
  {
    SavedState saved;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexStorage2D(GL_TEXTURE_2D, 1, f->internalFormat, b->width, b->height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    uploadBound(im);
    const EGLint attribs[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
    image =
        ext().createImage(dpy, ctx, EGL_GL_TEXTURE_2D_KHR,
                          reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(tex)), attribs);
    // The image keeps the texture's storage; the texture name itself is not needed.
    glDeleteTextures(1, &tex);
  }
  if (image == EGL_NO_IMAGE_KHR) return image;
  platform::gb::acquire(b);
  images().live.emplace(image, im);
  images().events.push_back({true, b});
  ++gImageCount;
  if (isYuv(*f)) ++gYuvImageCount;
  return image;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Display, counted initialise and terminate

extern "C" EGLDisplay __wrap_eglGetDisplay(EGLNativeDisplayType id) {
  if (takeFailure(EglCall::GetDisplay)) return EGL_NO_DISPLAY;
  if (id == EGL_DEFAULT_DISPLAY) {
    return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  return eglGetDisplay(id);
}

extern "C" EGLBoolean __wrap_eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor) {
  if (takeFailure(EglCall::Initialize)) return EGL_FALSE;
  Guard g(lock());
  auto& displays = control().displays;
  auto it = displays.find(dpy);
  if (it == displays.end()) {
    EGLint ma = 0;
    EGLint mi = 0;
    if (!eglInitialize(dpy, &ma, &mi)) return EGL_FALSE;
    pinDriverModules();
    it = displays.emplace(dpy, std::make_pair(0, std::make_pair(ma, mi))).first;
  }
  ++it->second.first;
  if (major) *major = it->second.second.first;
  if (minor) *minor = it->second.second.second;
  return EGL_TRUE;
}

extern "C" EGLBoolean __wrap_eglTerminate(EGLDisplay dpy) {
  Guard g(lock());
  auto& displays = control().displays;
  auto it = displays.find(dpy);
  if (it != displays.end() && --it->second.first > 0) return EGL_TRUE;
  if (it != displays.end()) displays.erase(it);
  // The display really goes: its images go with it.
  std::vector<EGLImageKHR> gone;
  for (auto& [image, im] : images().live) {
    if (im.display == dpy) gone.push_back(image);
  }
  for (EGLImageKHR image : gone) forget(image);
  return eglTerminate(dpy);
}

// ---------------------------------------------------------------------------------------------
// Configuration, surface and context (recorded for tests, failures injectable)

extern "C" EGLBoolean __wrap_eglChooseConfig(EGLDisplay dpy, const EGLint* attribs,
                                             EGLConfig* configs, EGLint size, EGLint* count) {
  record(EglCall::ChooseConfig, attribs);
  if (takeFailure(EglCall::ChooseConfig)) return EGL_FALSE;
  if (takeFailure(EglCall::ChooseConfigNoMatch)) {
    if (count) *count = 0;
    return EGL_TRUE;
  }
  return eglChooseConfig(dpy, attribs, configs, size, count);
}

extern "C" EGLSurface __wrap_eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config,
                                                     const EGLint* attribs) {
  record(EglCall::CreatePbufferSurface, attribs);
  if (takeFailure(EglCall::CreatePbufferSurface)) return EGL_NO_SURFACE;
  return eglCreatePbufferSurface(dpy, config, attribs);
}

extern "C" EGLContext __wrap_eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share,
                                              const EGLint* attribs) {
  record(EglCall::CreateContext, attribs);
  if (takeFailure(EglCall::CreateContext)) return EGL_NO_CONTEXT;
  return eglCreateContext(dpy, config, share, attribs);
}

extern "C" EGLBoolean __wrap_eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read,
                                            EGLContext ctx) {
  if (takeFailure(EglCall::MakeCurrent)) return EGL_FALSE;
  readbackRendered(nullptr);
  return eglMakeCurrent(dpy, draw, read, ctx);
}

// ---------------------------------------------------------------------------------------------
// Native-buffer images

extern "C" EGLClientBuffer __wrap_eglGetNativeClientBufferANDROID(const AHardwareBuffer* buffer) {
  Guard g(lock());
  return platform::gb::isLive(buffer) ? const_cast<AHardwareBuffer*>(buffer) : nullptr;
}

extern "C" EGLImageKHR __wrap_eglCreateImageKHR(EGLDisplay dpy, EGLContext ctx, EGLenum target,
                                                EGLClientBuffer buffer, const EGLint* attribs) {
  if (target == EGL_NATIVE_BUFFER_ANDROID && ctx == EGL_NO_CONTEXT) {
    Guard g(lock());
    if (platform::gb::isLive(buffer)) {
      EGLImageKHR image = createNativeImage(dpy, static_cast<AHardwareBuffer*>(buffer));
      if (image != EGL_NO_IMAGE_KHR) return image;
    }
  }
  // Everything else is Mesa's; a native buffer it cannot take fails there with
  // EGL_BAD_PARAMETER, as a refused buffer does on the phone.
  return ext().createImage(dpy, ctx, target, buffer, attribs);
}

extern "C" EGLBoolean __wrap_eglDestroyImageKHR(EGLDisplay dpy, EGLImageKHR image) {
  {
    Guard g(lock());
    auto it = images().live.find(image);
    if (it != images().live.end()) {
      if (it->second.glNewer && it->second.renderedBy == eglGetCurrentContext()) {
        readback(image, it->second);
      }
      forget(image);
    }
  }
  return ext().destroyImage(dpy, image);
}

extern "C" void __wrap_glEGLImageTargetTexture2DOES(GLenum target, GLeglImageOES image) {
  ext().targetTexture(target, image);
  if (gImageCount.load() == 0 || !haveContext()) return;
  Guard g(lock());
  GLenum binding =
      target == GL_TEXTURE_EXTERNAL_OES ? GL_TEXTURE_BINDING_EXTERNAL_OES : GL_TEXTURE_BINDING_2D;
  GLuint name = static_cast<GLuint>(getInt(binding));
  if (name == 0) return;
  Images& all = images();
  const ContextName key{eglGetCurrentContext(), name};
  // The texture leaves the image it had: an attachment made for that one goes.
  auto a = all.attachments.find(key);
  if (a != all.attachments.end()) dropAttachment(a);
  if (all.live.count(image) != 0) {
    all.textures[key] = image;
  } else {
    all.textures.erase(key);
  }
}

// A YUV image attached through its external target (GL_EXT_YUV_target) is attached as a 2-D
// texture over the same image, which Mesa renders into.
extern "C" void __wrap_glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget,
                                              GLuint texture, GLint level) {
  if (textarget == GL_TEXTURE_EXTERNAL_OES && texture != 0 && gYuvImageCount.load() > 0 &&
      haveContext()) {
    Guard g(lock());
    Images& all = images();
    const ContextName key{eglGetCurrentContext(), texture};
    auto t = all.textures.find(key);
    auto im = t == all.textures.end() ? all.live.end() : all.live.find(t->second);
    if (im != all.live.end() && isYuv(*im->second.format)) {
      auto a = all.attachments.find(key);
      if (a == all.attachments.end()) {
        GLuint previous = static_cast<GLuint>(getInt(GL_TEXTURE_BINDING_2D));
        GLuint sibling = bindSibling(im->first);
        glBindTexture(GL_TEXTURE_2D, previous);
        all.textures[{key.first, sibling}] = im->first;
        a = all.attachments.emplace(key, sibling).first;
      }
      glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, a->second, level);
      return;
    }
  }
  glFramebufferTexture2D(target, attachment, textarget, texture, level);
}

// Deleted names leave the maps (with the attachment textures made for them), so that a name
// made again later is not taken for an image's texture.
extern "C" void __wrap_glDeleteTextures(GLsizei n, const GLuint* textures) {
  if (gImageCount.load() > 0 && haveContext() && textures != nullptr) {
    Guard g(lock());
    Images& all = images();
    EGLContext ctx = eglGetCurrentContext();
    for (GLsizei i = 0; i < n; ++i) {
      const ContextName key{ctx, textures[i]};
      auto a = all.attachments.find(key);
      if (a != all.attachments.end()) dropAttachment(a);
      all.textures.erase(key);
    }
  }
  glDeleteTextures(n, textures);
}

// ---------------------------------------------------------------------------------------------
// GL_EXT_YUV_target shaders: rewritten to plain GLSL ES when their source is set

extern "C" void __wrap_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                      const GLint* lengths) {
  std::string source;
  for (GLsizei i = 0; strings != nullptr && i < count; ++i) {
    if (strings[i] == nullptr) continue;
    if (lengths != nullptr && lengths[i] >= 0) {
      source.append(strings[i], static_cast<size_t>(lengths[i]));
    } else {
      source.append(strings[i]);
    }
  }
  std::vector<std::string> y2y;
  const std::string rewritten = platform::yuv::rewriteShader(source, &y2y);
  if (rewritten == source) {
    glShaderSource(shader, count, strings, lengths);
  } else {
    const GLchar* text = rewritten.c_str();
    glShaderSource(shader, 1, &text, nullptr);
  }
  if (!haveContext()) return;
  Guard g(lock());
  const ContextName key{eglGetCurrentContext(), shader};
  if (y2y.empty()) {
    images().y2yShaders.erase(key);
  } else {
    images().y2yShaders[key] = y2y;
  }
}

extern "C" void __wrap_glLinkProgram(GLuint program) {
  glLinkProgram(program);
  if (!haveContext()) return;
  GLint attached = 0;
  glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
  std::vector<GLuint> shaders(static_cast<size_t>(std::max(attached, 0)));
  GLsizei n = 0;
  if (attached > 0) glGetAttachedShaders(program, attached, &n, shaders.data());
  Guard g(lock());
  Images& all = images();
  EGLContext ctx = eglGetCurrentContext();
  std::vector<std::string> y2y;
  for (GLsizei i = 0; i < n; ++i) {
    auto it = all.y2yShaders.find({ctx, shaders[i]});
    if (it != all.y2yShaders.end()) y2y.insert(y2y.end(), it->second.begin(), it->second.end());
  }
  if (y2y.empty()) {
    all.y2yPrograms.erase({ctx, program});
  } else {
    all.y2yPrograms[{ctx, program}] = y2y;
  }
}

// ---------------------------------------------------------------------------------------------
// Draws and finish: the points where the buffer memory and the textures meet

extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  syncBeforeDraw();
  std::vector<RgbSubstitute> rgb = substituteRgbForYuv();
  glDrawArrays(mode, first, count);
  restoreYuv(rgb);
  markRendered();
}

extern "C" void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type,
                                      const void* indices) {
  syncBeforeDraw();
  std::vector<RgbSubstitute> rgb = substituteRgbForYuv();
  glDrawElements(mode, count, type, indices);
  restoreYuv(rgb);
  markRendered();
}

extern "C" void __wrap_glClear(GLbitfield mask) {
  syncBeforeDraw();
  glClear(mask);
  markRendered();
}

extern "C" void __wrap_glBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1,
                                         GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,
                                         GLbitfield mask, GLenum filter) {
  syncBeforeDraw();
  glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
  markRendered();
}

extern "C" void __wrap_glFinish() {
  glFinish();
  readbackRendered(nullptr);
}

// ---------------------------------------------------------------------------------------------

void platform::gb::syncImagesForCpu(Memory* memory) { readbackRendered(memory); }

namespace platform {

void eglFailNext(EglCall call, int count) {
  Guard g(lock());
  control().failures[static_cast<int>(call)] = count;
}

void eglClearFailures() {
  Guard g(lock());
  for (int& n : control().failures) n = 0;
}

std::vector<EGLint> eglLastAttribs(EglCall call) {
  Guard g(lock());
  return control().attribs[static_cast<int>(call)];
}

int eglInitializeCount(EGLDisplay display) {
  Guard g(lock());
  auto it = control().displays.find(display);
  return it == control().displays.end() ? 0 : it->second.first;
}

std::vector<NativeImageEvent> nativeImageEvents() {
  Guard g(lock());
  return images().events;
}

void nativeImageEventsClear() {
  Guard g(lock());
  images().events.clear();
}

int nativeImageCount() { return gImageCount.load(); }

}  // namespace platform
