// Sample camera algorithm host. It loads HDR transform deliverables by path, as the camera's
// algorithm host does, fetches each entry table with getAlgoAPI and sends one request of every
// kind the engine serves through that table, on a synthetic HLG scene made in code or on the
// user's own P010 picture. For each request it prints the status, the time of the first call
// and the steady time of the calls after it, and the megapixels per second, and writes the
// outputs as PNG files. Records are bytes at their documented offsets, never the library's
// headers. `sample_host --help` prints the options.
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "DemoRequests.h"
#include "DemoScene.h"
#include "HostLibrary.h"
#include "PngWriter.h"

namespace {

using qvdemo::RequestInfo;
using qvhost::HostLibrary;

struct Options {
  int sceneW = 1920, sceneH = 1080;
  std::string p010;
  std::string sdrP010;
  int fileW = 0, fileH = 0, stride = 0;
  std::vector<const RequestInfo*> requests;
  int repeat = 1;
  std::string out = "demo_out";
  bool png = true;
  std::vector<std::string> libraries;
};

const char kUsage[] =
    "usage: %s [options] <library.so> [<library.so> ...]\n"
    "Sends one request of every kind through each HDR transform library's entry table and\n"
    "writes the outputs as PNG files.\n"
    "  --scene WxH             size of the built-in synthetic HLG scene (default 1920x1080;\n"
    "                          even, at least 64x32)\n"
    "  --p010 FILE --size WxH  your own HLG P010 picture instead of the scene\n"
    "  --stride S              its row stride in samples (default: the width)\n"
    "  --sdr-p010 FILE         an SDR P010 picture of the same size and stride for the requests\n"
    "                          that take SDR input (default: the HDR picture through the host's\n"
    "                          tone curve)\n"
    "  --requests a,b,...      the request kinds to send, in this order (default: all)\n"
    "  --list                  list the request kinds\n"
    "  --repeat N              after the first call of a request, send it N more times; the\n"
    "                          best of those is its steady time (default 1)\n"
    "  --out DIR               folder of the PNG files (default: demo_out)\n"
    "  --no-png                write no files\n"
    "  --help, -h              this text\n";

// Reads a decimal number from 1 to INT_MAX at *p (digits only) and moves *p past it.
bool readSide(const char** p, int* v) {
  const char* s = *p;
  if (*s < '0' || *s > '9') return false;
  long long n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    n = n * 10 + (*s - '0');
    if (n > INT_MAX) return false;
  }
  if (n < 1) return false;
  *v = static_cast<int>(n);
  *p = s;
  return true;
}

// WxH (or WXH), each side from 1 to INT_MAX, nothing before or after.
bool parseSize(const char* text, int* w, int* h) {
  const char* p = text;
  if (!readSide(&p, w) || (*p != 'x' && *p != 'X')) return false;
  ++p;
  return readSide(&p, h) && *p == 0;
}

bool parseInt(const char* text, int* v) {
  char* end = nullptr;
  errno = 0;
  const long n = strtol(text, &end, 10);
  if (end == text || *end != 0 || errno != 0 || n < 1 || n > (1 << 20)) return false;
  *v = static_cast<int>(n);
  return true;
}

// The host's own memory at its peak, per pixel of the picture: the scene's signal, the HDR and
// SDR inputs, a request's buffers and the RGB pictures of its outputs (about 43 bytes measured
// at 4 MP), with room to spare.
constexpr double kHostBytesPerPixel = 64;

// Empty when a picture of w x h pixels (rows of `stride` samples) fits in this machine's
// memory, else why not.
std::string memoryRefusal(int w, int h, int stride) {
  const double pixels = double(std::max(w, stride)) * h;
  const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
  const double need = pixels * kHostBytesPerPixel;
  if (need <= memory) return "";
  char text[200];
  snprintf(text, sizeof text,
           "%dx%d (%.0f MP) needs about %.1f GB of memory, more than this machine's %.1f GB", w, h,
           pixels / 1e6, need / 1e9, memory / 1e9);
  return text;
}

// 0 on success, 2 after a usage error (printed once), 1 after --list or --help (printed).
int parseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The option's value, or null after saying that it is missing.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "%s needs %s\n", a.c_str(), what);
        return nullptr;
      }
      return argv[++i];
    };
    const char* v = nullptr;
    if (a == "--help" || a == "-h") {
      printf(kUsage, argv[0]);
      return 1;
    } else if (a == "--list") {
      for (const RequestInfo& r : qvdemo::allRequests()) printf("%-20s %s\n", r.name, r.label);
      return 1;
    } else if (a == "--scene" || a == "--size") {
      if (!(v = value("a size WxH, e.g. 1920x1080"))) return 2;
      int* w = a == "--scene" ? &o->sceneW : &o->fileW;
      int* h = a == "--scene" ? &o->sceneH : &o->fileH;
      if (!parseSize(v, w, h)) {
        fprintf(stderr, "%s: \"%s\" is not a size: give WxH, each side from 1 to %d\n", a.c_str(),
                v, INT_MAX);
        return 2;
      }
    } else if (a == "--p010") {
      if (!(v = value("a file"))) return 2;
      o->p010 = v;
    } else if (a == "--sdr-p010") {
      if (!(v = value("a file"))) return 2;
      o->sdrP010 = v;
    } else if (a == "--stride") {
      if (!(v = value("the row stride in 16-bit samples"))) return 2;
      if (!parseInt(v, &o->stride)) {
        fprintf(stderr, "--stride: \"%s\" is not a stride: give 1 to %d samples\n", v, 1 << 20);
        return 2;
      }
    } else if (a == "--repeat") {
      if (!(v = value("a count"))) return 2;
      if (!parseInt(v, &o->repeat)) {
        fprintf(stderr, "--repeat: \"%s\" is not a count: give 1 to %d\n", v, 1 << 20);
        return 2;
      }
    } else if (a == "--out") {
      if (!(v = value("a folder"))) return 2;
      o->out = v;
    } else if (a == "--no-png") {
      o->png = false;
    } else if (a == "--requests") {
      if (!(v = value("a list of request kinds (--list shows them)"))) return 2;
      const std::string list = v;
      o->requests.clear();
      size_t start = 0;
      while (true) {
        const size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const RequestInfo* r = qvdemo::findRequest(name);
        if (!r) {
          fprintf(stderr, "--requests: unknown request kind \"%s\" (--list shows them)\n",
                  name.c_str());
          return 2;
        }
        o->requests.push_back(r);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (!a.empty() && a[0] == '-') {
      fprintf(stderr, "unknown option %s (--help lists them)\n", a.c_str());
      return 2;
    } else {
      o->libraries.push_back(a);
    }
  }
  if (o->libraries.empty()) {
    fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  if (!o->p010.empty() && o->fileW == 0) {
    fprintf(stderr, "--p010 needs --size WxH\n");
    return 2;
  }
  if (o->p010.empty() && (o->fileW != 0 || o->stride != 0)) {
    fprintf(stderr, "--size and --stride describe a --p010 file\n");
    return 2;
  }
  if (o->p010.empty() && (o->sceneW < 64 || o->sceneH < 32 || (o->sceneW & 1) || (o->sceneH & 1))) {
    fprintf(stderr, "--scene: the size must be even and at least 64x32\n");
    return 2;
  }
  const std::string refusal = o->p010.empty() ? memoryRefusal(o->sceneW, o->sceneH, o->sceneW)
                                              : memoryRefusal(o->fileW, o->fileH, o->stride);
  if (!refusal.empty()) {
    fprintf(stderr, "%s: %s\n", o->p010.empty() ? "--scene" : "--size", refusal.c_str());
    return 2;
  }
  if (o->requests.empty())
    for (const RequestInfo& r : qvdemo::allRequests()) o->requests.push_back(&r);
  return 0;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.rfind("lib", 0) == 0) name = name.substr(3);
  const size_t dot = name.find(".so");
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool makeFolder(const std::string& path) {
  std::string sofar;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    sofar = path.substr(0, pos);
    if (!sofar.empty()) mkdir(sofar.c_str(), 0755);
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace {

int run(const Options& o) {
  // The picture: the user's P010 file or the built-in scene.
  qvdemo::P010Image hdr;
  std::string source;
  if (!o.p010.empty()) {
    const std::string err =
        qvdemo::readP010File(o.p010, o.fileW, o.fileH, o.stride ? o.stride : o.fileW, &hdr);
    if (!err.empty()) {
      fprintf(stderr, "--p010: %s\n", err.c_str());
      return 2;
    }
    source = o.p010;
  } else {
    hdr = qvdemo::Scene(o.sceneW, o.sceneH).hlgP010();
    source = "synthetic HLG scene";
  }
  qvdemo::Inputs inputs = qvdemo::inputsOf(std::move(hdr));
  if (!o.sdrP010.empty()) {
    const std::string err = qvdemo::readP010File(o.sdrP010, inputs.hdr.width, inputs.hdr.height,
                                                 inputs.hdr.stride, &inputs.sdr);
    if (!err.empty()) {
      fprintf(stderr, "--sdr-p010: %s\n", err.c_str());
      return 2;
    }
  }
  const int w = inputs.hdr.width, h = inputs.hdr.height;
  const double mp = double(w) * h / 1e6;

  std::string curveDir;
  if (qvdemo::writeAitmCurveFiles(&curveDir))
    printf("AITM curve files of the host's tone curve: %s\n", curveDir.c_str());
  else
    printf("no AITM curve files (%s): the algo AITM requests copy their input\n", curveDir.c_str());

  if (o.png && !makeFolder(o.out)) {
    fprintf(stderr, "--out: cannot make the folder %s\n", o.out.c_str());
    return 1;
  }
  if (o.png) {
    const std::string path = o.out + "/input_hlg.png";
    const std::string err = qvdemo::writePng(path, qvdemo::rgbOfP010(inputs.hdr));
    if (!err.empty()) {
      fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
  }
  // A new engine builds a request's OpenCL kernels and GL shaders at its first call (or loads
  // them from the caches): that call is timed apart from the steady ones after it.
  if (o.repeat == 1)
    printf(
        "first: a request's first call on a new engine, kernels and shaders built or loaded "
        "from the caches;\nsteady: the call after it; MP/s of the steady time\n");
  else
    printf(
        "first: a request's first call on a new engine, kernels and shaders built or loaded "
        "from the caches;\nsteady: the best of the %d calls after it; MP/s of the steady "
        "time\n",
        o.repeat);

  int failures = 0;
  for (const std::string& path : o.libraries) {
    HostLibrary lib(path);
    if (!lib.loaded()) {
      fprintf(stderr, "cannot use %s: %s\n", path.c_str(), lib.error().c_str());
      failures++;
      continue;
    }
    const std::string name = baseName(path);
    printf("== %s, version %s: %s, %dx%d (%.2f MP)\n", name.c_str(), lib.getVersion(),
           source.c_str(), w, h, mp);
    lib.setLogLevel(4);
    std::string folder = o.out + "/" + name;
    if (o.png && !makeFolder(folder)) {
      fprintf(stderr, "--out: cannot make the folder %s\n", folder.c_str());
      return 1;
    }
    printf("%-28s %6s %11s %11s %8s%s\n", "request", "status", "first", "steady", "MP/s",
           o.png ? "  files" : "");
    for (const RequestInfo* r : o.requests) {
      const qvdemo::Result res = qvdemo::runRequest(lib, r->kind, inputs, o.repeat + 1);
      std::string files;
      for (const qvdemo::Output& out : res.outputs) {
        if (!o.png) break;
        const std::string file = std::string(r->name) + "_" + out.name + ".png";
        const std::string err = qvdemo::writePng(folder + "/" + file, out.image);
        if (!err.empty()) {
          fprintf(stderr, "%s\n", err.c_str());
          failures++;
        }
        files += "  " + file;
      }
      if (!res.error.empty()) {
        printf("%-28s %6s %11s %11s %8s  %s\n", r->label, "-", "-", "-", "-", res.error.c_str());
        failures++;
      } else if (res.status != 0) {
        printf("%-28s %6d %11s %11s %8s  refused, no output\n", r->label, res.status, "-", "-",
               "-");
      } else {
        const double mps = res.steadyMilliseconds > 0 ? mp / (res.steadyMilliseconds / 1000.0) : 0;
        printf("%-28s %6d %8.1f ms %8.1f ms %8.1f%s\n", r->label, res.status, res.firstMilliseconds,
               res.steadyMilliseconds, mps, files.c_str());
      }
      fflush(stdout);
    }
  }
  if (o.png) printf("PNG files in %s\n", o.out.c_str());
  printf("%s\n", failures ? "FAILED" : "OK");
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int parsed = parseArgs(argc, argv, &o);
  if (parsed == 1) return 0;
  if (parsed != 0) return parsed;
  try {
    return run(o);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "out of memory for a picture of this size: try a smaller one\n");
    return 2;
  }
}
