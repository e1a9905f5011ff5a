// Sample camera algorithm host. It loads HDR transform deliverables by path, as the camera's
// algorithm host does, fetches each entry table with getAlgoAPI and sends one request of every
// kind the engine serves through that table, on a synthetic HLG scene made in code or on the
// user's own P010 picture. For each request it prints the status, the time and the megapixels
// per second, and writes the outputs as PNG files. Records are bytes at their documented
// offsets, never the library's headers.
//
//   sample_host [options] <library.so> [<library.so> ...]
//     --scene WxH             size of the built-in scene (default 1920x1080)
//     --p010 FILE --size WxH  the user's HLG P010 picture instead of the scene
//     --stride S              its row stride in samples (default: the width)
//     --sdr-p010 FILE         an SDR P010 picture of the same size and stride for the requests
//                             that take SDR input (default: the HDR picture through the host's
//                             tone curve)
//     --requests a,b,...      the request kinds to send (default: all; --list shows them)
//     --repeat N              send each request N times and report the best time (default 1)
//     --out DIR               folder of the PNG files (default: demo_out)
//     --no-png                write no files
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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

void usage(const char* argv0) {
  fprintf(stderr,
          "usage: %s [--scene WxH | --p010 FILE --size WxH [--stride S]] [--sdr-p010 FILE]\n"
          "          [--requests a,b,...] [--repeat N] [--out DIR] [--no-png] [--list]\n"
          "          <library.so> ...\n",
          argv0);
}

bool parseSize(const char* text, int* w, int* h) {
  char x = 0;
  char rest = 0;
  return sscanf(text, "%d%c%d%c", w, &x, h, &rest) == 3 && (x == 'x' || x == 'X') && *w > 0 &&
         *h > 0;
}

bool parseInt(const char* text, int* v) {
  char* end = nullptr;
  const long n = strtol(text, &end, 10);
  if (end == text || *end != 0 || n < 1 || n > (1 << 20)) return false;
  *v = static_cast<int>(n);
  return true;
}

// 0 on success, 2 after a usage error (printed), 1 after --list.
int parseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "%s needs %s\n", a.c_str(), what);
        return nullptr;
      }
      return argv[++i];
    };
    const char* v = nullptr;
    if (a == "--list") {
      for (const RequestInfo& r : qvdemo::allRequests()) printf("%-20s %s\n", r.name, r.label);
      return 1;
    } else if (a == "--scene") {
      if (!(v = value("WxH")) || !parseSize(v, &o->sceneW, &o->sceneH)) {
        fprintf(stderr, "--scene: give the size as WxH, e.g. 1920x1080\n");
        return 2;
      }
    } else if (a == "--p010") {
      if (!(v = value("a file"))) return 2;
      o->p010 = v;
    } else if (a == "--sdr-p010") {
      if (!(v = value("a file"))) return 2;
      o->sdrP010 = v;
    } else if (a == "--size") {
      if (!(v = value("WxH")) || !parseSize(v, &o->fileW, &o->fileH)) {
        fprintf(stderr, "--size: give the picture's size as WxH, e.g. 4000x3000\n");
        return 2;
      }
    } else if (a == "--stride") {
      if (!(v = value("a number of samples")) || !parseInt(v, &o->stride)) {
        fprintf(stderr, "--stride: give the row stride in 16-bit samples\n");
        return 2;
      }
    } else if (a == "--repeat") {
      if (!(v = value("a count")) || !parseInt(v, &o->repeat)) {
        fprintf(stderr, "--repeat: give a count of at least 1\n");
        return 2;
      }
    } else if (a == "--out") {
      if (!(v = value("a folder"))) return 2;
      o->out = v;
    } else if (a == "--no-png") {
      o->png = false;
    } else if (a == "--requests") {
      if (!(v = value("a list"))) return 2;
      std::string list = v;
      size_t start = 0;
      while (start <= list.size()) {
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
      fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      o->libraries.push_back(a);
    }
  }
  if (o->libraries.empty()) {
    usage(argv[0]);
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

int main(int argc, char** argv) {
  Options o;
  const int parsed = parseArgs(argc, argv, &o);
  if (parsed == 1) return 0;
  if (parsed != 0) return parsed;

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
    printf("%-28s %7s %11s %8s  %s\n", "request", "status", "time", "MP/s", "outputs");
    for (const RequestInfo* r : o.requests) {
      qvdemo::Result res = qvdemo::runRequest(lib, r->kind, inputs, o.repeat);
      std::string files;
      for (const qvdemo::Output& out : res.outputs) {
        const std::string file = std::string(r->name) + "_" + out.name + ".png";
        if (o.png) {
          const std::string err = qvdemo::writePng(folder + "/" + file, out.image);
          if (!err.empty()) {
            fprintf(stderr, "%s\n", err.c_str());
            failures++;
          }
        }
        files += (files.empty() ? "" : " ") + file;
      }
      if (!res.error.empty()) {
        printf("%-28s %7s %11s %8s  %s\n", r->label, "-", "-", "-", res.error.c_str());
        failures++;
        continue;
      }
      if (res.status != 0) {
        printf("%-28s %7d %11s %8s  refused, no output\n", r->label, res.status, "-", "-");
        continue;
      }
      const double mps = res.milliseconds > 0 ? mp / (res.milliseconds / 1000.0) : 0;
      printf("%-28s %7d %8.1f ms %8.1f  %s\n", r->label, res.status, res.milliseconds, mps,
             files.c_str());
      fflush(stdout);
    }
  }
  if (o.png) printf("PNG files in %s\n", o.out.c_str());
  printf("%s\n", failures ? "FAILED" : "OK");
  return failures ? 1 : 0;
}
