// Shared pieces of the end-to-end engine tests: the deliverable under test, engines made and
// released through its entry table, the host's own EGL context, the pool threads of the process
// and the engine's log lines. Records are bytes at their documented offsets.
#pragma once

#include <EGL/egl.h>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HostLibrary.h"
#include "RecordOffsets.h"
#include "support/MemoryCheck.h"
#include "support/OclTestSupport.h"
#include "support/TestSupport.h"

namespace enginetest {

using qvhost::HostLibrary;
using qvhost::Record;

inline std::string deliverable(const std::string& name) {
  const char* dir = getenv("QV_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/lib/lib" + name + ".so";
}

// The camera deliverable, loaded once per process, with its program cache under a temporary
// device root and the memory accounting on.
class Deliverable {
 public:
  static Deliverable& get() {
    static Deliverable* d = new Deliverable();
    return *d;
  }
  HostLibrary& lib() { return *mLib; }
  // The dlopen handle of the loaded library (for the accounting check).
  void* handle() const { return mHandle; }
  const std::string& root() const { return mRoot->path(); }

  // The OpenCL engine instance of the library (null when none exists).
  void* clInstance() {
    auto fn = reinterpret_cast<void* (*)()>(
        mLib->symbol("_ZN9framework3ocl8CLEngine15getInstanceSyncEv"));
    return fn ? fn() : reinterpret_cast<void*>(-1);
  }

 private:
  Deliverable() {
    mRoot.reset(new qvtest::TempDir());
    setenv("HOST_DEVICE_ROOT", mRoot->path().c_str(), 1);
    ocltest::makeCacheFolder(mRoot->path());
    const std::string path = deliverable("QuorvelHDRTransformCamera");
    mLib.reset(new HostLibrary(path));
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (mHandle) dlclose(mHandle);  // the HostLibrary keeps it loaded
    qvtest::startMemoryAccounting(mHandle);
  }
  std::unique_ptr<qvtest::TempDir> mRoot;
  std::unique_ptr<HostLibrary> mLib;
  void* mHandle = nullptr;
};

// The init record: renderMode, APIType and the three flag bytes.
inline Record initRecord(uint32_t kind, uint32_t renderMode = 0, uint8_t gpuPhotoDisable = 1,
                         uint8_t odtOnly = 0, uint8_t sharpenEnable = 0) {
  Record r(rec::InitParams::kBytes);
  r.put<uint32_t>(rec::InitParams::renderMode, renderMode);
  r.put<uint32_t>(rec::InitParams::APIType, kind);
  r.put<uint8_t>(rec::InitParams::gpuPhotoDisable, gpuPhotoDisable);
  r.put<uint8_t>(rec::InitParams::odtOnly, odtOnly);
  r.put<uint8_t>(rec::InitParams::sharpenEnable, sharpenEnable);
  return r;
}

// One engine handle made through algoInitHandle; released (with its own kind unless told
// otherwise) at scope exit unless released already.
class Engine {
 public:
  explicit Engine(Record init) : mKind(init.get<uint32_t>(rec::InitParams::APIType)) {
    EXPECT_EQ(lib().algoInitHandle(&mHandle, init.data()), 0);
    EXPECT_NE(mHandle, nullptr);
  }
  ~Engine() {
    if (mHandle) release(mKind);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  int release(uint32_t kind) {
    Record uninit(rec::UninitParams::kBytes);
    uninit.put<uint32_t>(rec::UninitParams::APIType, kind);
    const int ret = lib().releaseHandle(mHandle, uninit.data());
    mHandle = nullptr;
    return ret;
  }
  int process(void* in, void* out, void* params, void* oParams) {
    return lib().processImage(mHandle, in, out, params, oParams);
  }
  void* handle() const { return mHandle; }

 private:
  static HostLibrary& lib() { return Deliverable::get().lib(); }
  uint32_t mKind;
  void* mHandle = nullptr;
};

// An off-screen ES 3 context of the test's own, current on this thread while it lives.
class HostContext {
 public:
  HostContext() {
    display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EXPECT_TRUE(eglInitialize(display, nullptr, nullptr));
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    EXPECT_TRUE(eglChooseConfig(display, configAttribs, &config, 1, &count));
    const EGLint surfaceAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    EXPECT_NE(surface, EGL_NO_SURFACE);
    EXPECT_NE(context, EGL_NO_CONTEXT);
    EXPECT_TRUE(eglMakeCurrent(display, surface, surface, context));
  }
  ~HostContext() {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
  }
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  // This context, with its surface for drawing and reading, is current on the calling thread.
  bool current() const {
    return eglGetCurrentContext() == context && eglGetCurrentSurface(EGL_DRAW) == surface &&
           eglGetCurrentSurface(EGL_READ) == surface && eglGetCurrentDisplay() == display;
  }

  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
};

// Names of the threads of this process that start with "tp_", sorted.
inline std::multiset<std::string> poolThreads() {
  std::multiset<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("tp_", 0) == 0) names.insert(name);
  }
  closedir(dir);
  return names;
}

// Texts of the captured lines under tag, oldest first.
inline std::vector<std::string> texts(const std::vector<platform::LogEntry>& lines,
                                      const std::string& tag) {
  std::vector<std::string> out;
  for (const auto& e : lines)
    if (e.tag == tag) out.push_back(e.text);
  return out;
}

inline size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
  size_t n = 0;
  for (const auto& l : lines) n += l == text ? 1 : 0;
  return n;
}

}  // namespace enginetest
