// Tuning folders of the 3D LUT tone stage under a temporary device root, with writers for the
// INI, cube, table and trigger files, and the log lines the stage writes.
#pragma once

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "algocore/utils/Utils.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/gpu/gl/GLTexture3D.h"
#include "support/TestSupport.h"

namespace tonetest {

using Rgb = std::array<double, 3>;
using Look = std::function<Rgb(const Rgb&)>;

// The planar file layout of an n^3 cube: planes red, green, blue, red fastest within a plane.
inline std::vector<float> cubePlanes(int n, const Look& look) {
  const size_t nodes = static_cast<size_t>(n) * n * n;
  std::vector<float> planes(3 * nodes);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const Rgb v = look({r / (n - 1.0), g / (n - 1.0), b / (n - 1.0)});
        const size_t i = r + static_cast<size_t>(n) * g + static_cast<size_t>(n) * n * b;
        for (int c = 0; c < 3; ++c) planes[c * nodes + i] = static_cast<float>(v[c]);
      }
  return planes;
}

// A 3D texture of the framework holding the cube as RGB16F (the tests' node values are exact
// in half precision); needs a current context.
inline GLTexture3D* cubeTexture(int n, const Look& look) {
  std::vector<float> planes = cubePlanes(n, look);
  const size_t nodes = static_cast<size_t>(n) * n * n;
  std::vector<float> texels(3 * nodes);
  for (size_t i = 0; i < nodes; ++i)
    for (size_t c = 0; c < 3; ++c) texels[3 * i + c] = planes[c * nodes + i];
  return new GLTexture3D(n, n, n, GL_RGB16F, GL_RGB, GL_FLOAT, GL_LINEAR, texels.data());
}

// Trilinear interpolation of the cube's half-precision nodes at a colour clamped to [0, 1] (the
// texel-centre mapping puts value v at node position v (n - 1)).
inline Rgb trilinear(int n, const Look& look, const Rgb& c) {
  auto node = [&](int r, int g, int b) {
    const Rgb v = look({r / (n - 1.0), g / (n - 1.0), b / (n - 1.0)});
    Rgb h;
    for (int k = 0; k < 3; ++k) {
      h[k] = cpukernels::halfBitsToFloat(cpukernels::floatToHalfBits(static_cast<float>(v[k])));
    }
    return h;
  };
  int i0[3], i1[3];
  double f[3];
  for (int k = 0; k < 3; ++k) {
    const double p = std::clamp(c[k], 0.0, 1.0) * (n - 1);
    i0[k] = std::min(static_cast<int>(p), n - 1);
    i1[k] = std::min(i0[k] + 1, n - 1);
    f[k] = p - i0[k];
  }
  Rgb out{0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const Rgb v =
        node(corner & 1 ? i1[0] : i0[0], corner & 2 ? i1[1] : i0[1], corner & 4 ? i1[2] : i0[2]);
    const double w = (corner & 1 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1]) *
                     (corner & 4 ? f[2] : 1 - f[2]);
    for (int k = 0; k < 3; ++k) out[k] += w * v[k];
  }
  return out;
}

inline Look constantLook(double v) {
  return [v](const Rgb&) { return Rgb{v, v, v}; };
}

// Progress lines (LogPrintf) and plain lines ("odt") of the stage.
inline std::vector<std::string> lines(const std::string& tag) {
  std::vector<std::string> out;
  for (const auto& e : qvtest::logLines(tag)) out.push_back(e.text);
  return out;
}

// Whether a captured line under tag ends with text (progress lines carry a prefix).
inline bool logged(const std::string& tag, const std::string& text) {
  for (const std::string& l : lines(tag)) {
    if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) {
      return true;
    }
  }
  return false;
}

// The suffixes of the progress lines that contain `marker`, in order.
inline std::vector<std::string> progress(const std::string& marker) {
  std::vector<std::string> out;
  for (const std::string& l : lines("zuveravoz")) {
    const size_t at = l.find(marker);
    if (at != std::string::npos) out.push_back(l.substr(at));
  }
  return out;
}

class ToneFolders {
 public:
  ToneFolders() {
    const std::string base = mRoot.path() + "/odm/etc/camera/basictone";
    for (const char* f : {"lmt", "odt", "vig", "setting"}) {
      EXPECT_EQ(std::system(("mkdir -p " + base + "/" + f).c_str()), 0);
    }
    mBase = base;
    hr_ixen::LogPrintf::setLogStatus(1 | 4);
    platform::logClear();
  }
  ~ToneFolders() { hr_ixen::LogPrintf::setLogStatus(1); }

  std::string path(const std::string& folder, const std::string& name) const {
    return mBase + "/" + folder + "/" + name;
  }
  void writeText(const std::string& folder, const std::string& name, const std::string& text) {
    std::ofstream(path(folder, name), std::ios::binary) << text;
  }
  template <typename T>
  void writeBinary(const std::string& folder, const std::string& name, const std::vector<T>& data,
                   size_t drop = 0) {
    std::ofstream out(path(folder, name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>((data.size() - drop) * sizeof(T)));
  }
  void writeIni(const std::string& text, const std::string& name = "VedArir_Master.ini") {
    writeText("setting", name, text);
  }
  void writeCube(const std::string& folder, const std::string& name, int n, const Look& look,
                 size_t drop = 0) {
    writeBinary(folder, name, cubePlanes(n, look), drop);
  }
  // "BaseLut": three 64^3 planes (zeros).
  void writeBaseLut(size_t drop = 0) {
    writeBinary("lmt", "BaseLut", std::vector<float>(3u * 64 * 64 * 64, 0.0f), drop);
  }
  void remove(const std::string& folder, const std::string& name) {
    std::remove(path(folder, name).c_str());
  }

 private:
  qvtest::TempDir mRoot;
  qvtest::ScopedEnv mEnv{"HOST_DEVICE_ROOT", mRoot.path()};
  std::string mBase;
};

}  // namespace tonetest
