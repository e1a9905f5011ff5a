// Vendor library loader stand-in: dlopen with immediate binding, with a redirect table for
// tests (platform/sphal_loader.h).
#include <dlfcn.h>
#include <vndksupport/linker.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/sphal_loader.h"

namespace {

struct Redirects {
  std::mutex lock;
  std::map<std::string, std::string> files;
};

// Leaked on purpose: usable during static initialisation and after static destructors.
Redirects& redirects() {
  static Redirects* r = new Redirects();
  return *r;
}

}  // namespace

extern "C" void* android_load_sphal_library(const char* name, int flag) {
  const int mode = (flag & ~(RTLD_LAZY | RTLD_NOW)) | RTLD_NOW;
  // A null name behaves as in dlopen (the main program).
  if (!name) return dlopen(nullptr, mode);
  std::string target(name);
  {
    Redirects& r = redirects();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.files.find(name);
    if (it != r.files.end()) target = it->second;
  }
  return dlopen(target.c_str(), mode);
}

extern "C" int platform_sphal_redirect(const char* name, const char* file) {
  if (!name || !*name) return -1;
  Redirects& r = redirects();
  std::lock_guard<std::mutex> g(r.lock);
  if (!file || !*file)
    r.files.erase(name);
  else
    r.files[name] = file;
  return 0;
}

extern "C" void platform_sphal_redirect_clear(void) {
  Redirects& r = redirects();
  std::lock_guard<std::mutex> g(r.lock);
  r.files.clear();
}
