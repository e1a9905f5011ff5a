/*
 * Loads tone-mapping 3D LUTs and vignette and dither tables from files, then blends and composes
 * them on the CPU. read3DlutSet fills sizes, frame counts and level lists from an INI file.
 * mallocLutCPU then allocates and reads the buffers of each kind whose switch is on; for LMT it
 * first reads the trigger file that readLMTLut needs. readLMTLut blends LMT frames by lux and CCT
 * into the LMT base buffer, and fuseSCLut blends SC frames by saturation and contrast into the SC
 * base buffer. Every cube is planar: three planes of n^3 floats, with red varying fastest.
 * freeLutCPU, also run by the destructor, releases every buffer.
 */
#include "modules/3dlut/BasicTone.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/IniReader.h"
#include "algocore/utils/Log.h"
#include "algocore/utils/Utils.h"
#include "modules/3dlut/BasicTone_OGL.h"
#include "platform/device_path.h"

namespace {

// Detaches the trace, frees through the accounted allocator and nulls the caller's pointer, so a
// second call on the same member does nothing.
template <typename T>
void freeBuffer(T*& p) {
  if (p == nullptr) return;
  MemoryTraceHook_detachHeapBufferTrace(p);
  hr_ixen::Native::free(p, HR_FILE_LINE);
  p = nullptr;
}

// "<folder>/<name>" into a path buffer; false (logged) when it does not fit.
bool joinPath(char* out, const char* folder, const char* name) {
  // snprintf returns the length it wanted to write, so a result at or above kPathSize means the
  // path was cut short.
  const int n = std::snprintf(out, BasicTone::kPathSize, "%s/%s", folder, name);
  if (n < 0 || n >= BasicTone::kPathSize) {
    ODT_LOGI("path of %s is too long!\n", name);
    out[0] = '\0';
    return false;
  }
  return true;
}

FILE* openDevice(const char* path) { return std::fopen(platform::devicePath(path).c_str(), "rb"); }

// N^3 for a cube edge whose cube fits an int, else 0 (no overflow for any N read from a file).
int cubeOf(int n) {
  constexpr int kLargestEdge = 1290;  // 1290^3 <= INT_MAX < 1291^3
  // A negative edge also gives 0, so a bad lut_size from the INI leaves the matching *SizeAll at 0
  // rather than a wrapped product.
  if (n < 0 || n > kLargestEdge) return 0;
  return n * n * n;
}

bool lutSizeValid(int n) { return n >= BasicTone::kMinLutSize && n <= BasicTone::kMaxLutSize; }

// Computed in size_t, so it cannot overflow int: an edge of 33 gives 3 x 35937 = 107811 floats.
size_t cubeFloats(int n) { return 3 * static_cast<size_t>(n) * n * n; }

// Reads exactly `floats` floats of the file at path into buffer. false when the file cannot be
// opened (openError logged, when given) or holds fewer (logged with name).
bool readFloatFile(const char* path, const char* name, float* buffer, size_t floats,
                   const char* openError) {
  FILE* file = openDevice(path);
  if (file == nullptr) {
    if (openError != nullptr) ODT_LOGI("%s", openError);
    return false;
  }
  const size_t read = std::fread(buffer, sizeof(float), floats, file);
  // The file is closed before the count is checked, so the short-read path needs no close of its
  // own.
  std::fclose(file);
  if (read != floats) {
    ODT_LOGI("%s holds %zu of %zu floats!\n", name, read, floats);
    return false;
  }
  return true;
}

int readInt(const char* path, const char* section, const char* key, int* out) {
  // The INI reader takes non-const char pointers, hence the casts.
  return readIniKeyInt(const_cast<char*>(section), const_cast<char*>(key), const_cast<char*>(path),
                       out);
}

int readFloat(const char* path, const char* section, const char* key, float* out) {
  return readIniKeyFloat(const_cast<char*>(section), const_cast<char*>(key),
                         const_cast<char*>(path), out);
}

// A list of at most three values into values (untouched when the key is missing). A list that
// does not fit the array is refused alone: logged, its count 0 and values untouched. The level
// lists feed only the saturation/contrast and colour blends, so the rest of the LUT set still
// loads.
void readLevels(const char* path, const char* section, const char* key, int* values, int* count) {
  // A successful bounded read of the list sets the count itself.
  if (readIniKeyIntArrBounded(section, key, path, values, BasicTone::kLevelCount, count) == 0) {
    return;
  }
  *count = 0;
  char text[kIniLineSize];
  // The key is read again as text only to tell a list that is too long (the key exists) from a
  // missing key, which stays silent.
  if (readIniKeyStrBounded(section, key, path, text, sizeof(text)) == 0) {
    ODT_LOGI("[%s] %s does not fit %d levels!\n", section, key, BasicTone::kLevelCount);
  }
}

// Bracket of value among levels[0 .. count-1] (count 2 or 3): value clamped to
// [levels[0], levels[2]], bracket 1 + the levels after the first at or below it, limited to
// count - 1; weight of the upper level of the bracket (0 for equal levels).
struct Bracket {
  int index;
  float weight;
};

// Example with levels {-100, 0, 100}, count 3 and value 50: two levels after the first are
// compared, only 0 is at or below 50, so s = 2; span 100, offset 50, weight 0.5. Value 100 counts
// s = 3, is limited to 2 and gets weight 1; value -100 gives s = 1 with weight 0.
Bracket bracketOf(int value, const int* levels, int count) {
  const int lo = std::min(levels[0], levels[2]);
  const int hi = std::max(levels[0], levels[2]);
  value = std::min(std::max(value, lo), hi);
  int s = 1;
  for (int k = 1; k < count; ++k) {
    if (levels[k] <= value) ++s;
  }
  s = std::min(s, count - 1);
  if (s == 0) s = 1;
  // Differences in 64 bits: levels read from the INI may lie anywhere in the int range.
  const long long span = static_cast<long long>(levels[s]) - levels[s - 1];
  const long long offset = static_cast<long long>(value) - levels[s - 1];
  const float w = span == 0 ? 0.0f : static_cast<float>(offset) / static_cast<float>(span);
  return {s, w};
}

// out[i] = (1-u)(1-v) F[a] + (1-u) v F[b] + u (1-v) F[c] + u v F[d] for `floats` values, with
// F the frames of the 3 x 3 grid (frame = 3 x first index + second index).
int blendGrid(const Bracket& s, const Bracket& c, float** frames, int frameCount, float* out,
              size_t floats) {
  // Corners of the grid cell around (s, c). For s.index = 2 and c.index = 2 they are frames 4, 5,
  // 7 and 8. Each of the four indices is checked against frameCount and loading before any read.
  const int idx[4] = {3 * (s.index - 1) + c.index - 1, 3 * (s.index - 1) + c.index,
                      3 * s.index + c.index - 1, 3 * s.index + c.index};
  for (int k : idx) {
    if (k < 0 || k >= frameCount || frames[k] == nullptr) {
      ODT_LOGI("SC frame %d is not loaded!\n", k);
      return -1;
    }
  }
  HR_LOGI_SP("SC%d_%d_%d_%d", idx[0], idx[1], idx[2], idx[3]);
  HR_LOGI_SP("SC_coeff_%f_%f", s.weight, c.weight);
  const float u = s.weight;
  const float v = c.weight;
  // These bilinear weights add up to 1. With u = v = 0.5 each frame gets 0.25.
  const float w[4] = {(1 - u) * (1 - v), (1 - u) * v, u * (1 - v), u * v};
  const float* f[4] = {frames[idx[0]], frames[idx[1]], frames[idx[2]], frames[idx[3]]};
  // The fma chain adds the four weighted frames with fewer roundings than separate multiplies and
  // adds.
  for (size_t i = 0; i < floats; ++i) {
    float acc = w[0] * f[0][i];
    acc = std::fma(w[1], f[1][i], acc);
    acc = std::fma(w[2], f[2][i], acc);
    out[i] = std::fma(w[3], f[3][i], acc);
  }
  return 0;
}

// Tetrahedral interpolation of the planar n^3 cube at (r, g, b), each in [0, 1] (clamped; NaN
// reads as 0).
void tetrahedral(const float* cube, int n, const float rgb[3], float out[3]) {
  const size_t nodes = static_cast<size_t>(n) * n * n;
  int i0[3], i1[3];
  float f[3];
  for (int c = 0; c < 3; ++c) {
    float v = rgb[c];
    // The negated compare is true for NaN too, so NaN becomes 0.
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    const float x = v * static_cast<float>(n - 1);
    // At v = 1, x is n - 1, so both corners are the last node and the fraction is 0; the min keeps
    // i0 inside the cube.
    i0[c] = std::min(static_cast<int>(x), n - 1);
    i1[c] = std::min(i0[c] + 1, n - 1);
    f[c] = x - static_cast<float>(i0[c]);
  }
  auto at = [&](int dr, int dg, int db, int plane) {
    const size_t r = dr ? i1[0] : i0[0];
    const size_t g = dg ? i1[1] : i0[1];
    const size_t b = db ? i1[2] : i0[2];
    // Planar layout: plane offset, then r + n*g + n*n*b within the plane.
    return cube[plane * nodes + r + static_cast<size_t>(n) * g + static_cast<size_t>(n) * n * b];
  };
  const float fr = f[0], fg = f[1], fb = f[2];
  // The four corners of the tetrahedron that holds the point and their weights.
  int c1[3], c2[3];
  float w0, w1, w2, w3;
  // The order of the three fractions picks one of six tetrahedra that share the 000 and 111
  // corners. Example: fr 0.5, fg 0.2, fb 0.1 falls under r >= g >= b, with corners 000, 100, 110,
  // 111 and weights 0.5, 0.3, 0.1, 0.1, which add up to 1.
  if (fr >= fg) {
    if (fg >= fb) {  // r >= g >= b
      c1[0] = 1, c1[1] = 0, c1[2] = 0, c2[0] = 1, c2[1] = 1, c2[2] = 0;
      w0 = 1 - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
    } else if (fr >= fb) {  // r >= b > g
      c1[0] = 1, c1[1] = 0, c1[2] = 0, c2[0] = 1, c2[1] = 0, c2[2] = 1;
      w0 = 1 - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
    } else {  // b > r >= g
      c1[0] = 0, c1[1] = 0, c1[2] = 1, c2[0] = 1, c2[1] = 0, c2[2] = 1;
      w0 = 1 - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
    }
  } else {
    if (fb >= fg) {  // b >= g > r
      c1[0] = 0, c1[1] = 0, c1[2] = 1, c2[0] = 0, c2[1] = 1, c2[2] = 1;
      w0 = 1 - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
    } else if (fb >= fr) {  // g > b >= r
      c1[0] = 0, c1[1] = 1, c1[2] = 0, c2[0] = 0, c2[1] = 1, c2[2] = 1;
      w0 = 1 - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
    } else {  // g > r > b
      c1[0] = 0, c1[1] = 1, c1[2] = 0, c2[0] = 1, c2[1] = 1, c2[2] = 0;
      w0 = 1 - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
    }
  }
  for (int p = 0; p < 3; ++p) {
    out[p] = w0 * at(0, 0, 0, p) + w1 * at(c1[0], c1[1], c1[2], p) +
             w2 * at(c2[0], c2[1], c2[2], p) + w3 * at(1, 1, 1, p);
  }
}

// Mode 0 loads ODT_Photo and mode 5 loads ODT_Dolby. Every other mode, including those readCamMode
// rejects, loads ODT_Pre.
const char* odtFileName(CamMode mode) {
  if (mode == 0) return "ODT_Photo";
  if (mode == 5) return "ODT_Dolby";
  return "ODT_Pre";
}

}  // namespace

// Saturation and contrast levels start at {-100, 0, 100} with counts 0. ODT is the only kind
// switched on, and every buffer starts null.
BasicTone::BasicTone()
    : m_LMTPath{},
      m_ODTPath{},
      m_ODTName{},
      m_VigPath{},
      m_SetPath{},
      m_VigName{},
      m_CurrLutName{},
      m_NextLutName{},
      m_Sat{-100, 0, 100},
      m_Cont{-100, 0, 100},
      m_CoWa{},
      m_CyMa{},
      m_SatNum(0),
      m_ContNum(0),
      m_CoWaNum(0),
      m_CyMaNum(0),
      m_LMTLutSize(0),
      m_LMTLutSizeAll(0),
      m_ODTLutSize(0),
      m_ODTLutSizeAll(0),
      m_SCLutSize(0),
      m_SCLutSizeAll(0),
      m_CWCMLutSize(0),
      m_CWCMLutSizeAll(0),
      m_VigTableHeight(0),
      m_VigTableWidth(0),
      m_isPhoto(1),
      m_transFrame(0),
      m_LMTLutNum(0),
      m_ODTLutNum(0),
      m_SCLutNum(0),
      m_CMCWLutNum(0),
      m_LMTSwitch(0),
      m_SCSwitch(0),
      m_CWCMSwitch(0),
      m_ODTSwitch(1),
      m_VigSwitch(0),
      m_LutIndex{},
      m_VigMode(0),
      m_LuxNum(0),
      m_Dvig10bit(0),
      m_Dvig8bit(0),
      m_Dcvt(0),
      m_DitherHeight(0),
      m_DitherWidth(0),
      m_Str10bit(0.0f),
      m_Str8bit(0.0f),
      m_DitherTable(nullptr),
      m_LMTBaseLut(nullptr),
      m_ODTLut(nullptr),
      m_SCBaseLut(nullptr),
      m_CWCMBaseLut(nullptr),
      m_LMTLuts(nullptr),
      m_SCLuts(nullptr),
      m_CWCMLuts(nullptr),
      m_VigTables(nullptr),
      m_Trigger(nullptr),
      m_TriggerNum(0),
      m_CctNum{},
      m_LMTFrames(0),
      m_SCFrames(0),
      m_CWCMFrames(0),
      m_iMalloced(0),
      m_preCameMode(0) {}

BasicTone::~BasicTone() { freeLutCPU(); }

// These base-class entry points do no work and return 0.
int BasicTone::init(void*) { return 0; }

int BasicTone::process(Image*, Image*, void*) {
  HR_LOGI_SP("BasicTone::process");
  return 0;
}

int BasicTone::destroy() { return 0; }

int BasicTone::read3DlutSet(const char* iniName) {
  char path[kPathSize];
  // The INI path is m_SetPath joined with iniName. A null name or a path that is too long returns
  // -1 before any key is read.
  if (iniName == nullptr || !joinPath(path, m_SetPath, iniName)) return -1;
  HR_LOGI_SP("VedArir_Setting: %s\n", path);

  // Return codes of the INI reads are not checked, and sizes are not range-checked here. The
  // loaders check lut_size and counts before they allocate.
  readInt(path, "LMTLut", "lut_size", &m_LMTLutSize);
  // Each *SizeAll is computed right after its size is read. For example, 17 gives 4913 nodes, and
  // an out-of-range edge gives 0.
  m_LMTLutSizeAll = cubeOf(m_LMTLutSize);
  HR_LOGI_SP("LMTLutSize: %d\n", m_LMTLutSize);
  readInt(path, "LMTLut", "LMTLutNum", &m_LMTLutNum);
  HR_LOGI_SP("LMTLutNum: %d\n", m_LMTLutNum);

  readInt(path, "SCLut", "lut_size", &m_SCLutSize);
  m_SCLutSizeAll = cubeOf(m_SCLutSize);
  HR_LOGI_SP("SCLutSize: %d\n", m_SCLutSize);
  readInt(path, "SCLut", "SCLutNum", &m_SCLutNum);
  HR_LOGI_SP("SCLutNum: %d\n", m_SCLutNum);
  readLevels(path, "SCLut", "Sat", m_Sat, &m_SatNum);
  readLevels(path, "SCLut", "Cont", m_Cont, &m_ContNum);
  HR_LOGI_SP("SatContNum: %d_%d\n", m_SatNum, m_ContNum);

  readInt(path, "CMCWLut", "lut_size", &m_CWCMLutSize);
  m_CWCMLutSizeAll = cubeOf(m_CWCMLutSize);
  HR_LOGI_SP("CWCMLutSize: %d\n", m_CWCMLutSize);
  readInt(path, "CMCWLut", "CMCWLutNum", &m_CMCWLutNum);
  HR_LOGI_SP("CMCWLutNum: %d\n", m_CMCWLutNum);
  readLevels(path, "CMCWLut", "CoWa", m_CoWa, &m_CoWaNum);
  readLevels(path, "CMCWLut", "CyMa", m_CyMa, &m_CyMaNum);
  HR_LOGI_SP("CMCWNum: %d_%d\n", m_CoWaNum, m_CyMaNum);

  readInt(path, "ODTLut", "lut_size", &m_ODTLutSize);
  m_ODTLutSizeAll = cubeOf(m_ODTLutSize);
  HR_LOGI_SP("ODTLutSize: %d\n", m_ODTLutSize);
  readInt(path, "ODTLut", "ODTLutNum", &m_ODTLutNum);

  readInt(path, "VigTable", "VigTableHeight", &m_VigTableHeight);
  readInt(path, "VigTable", "VigTableWidth", &m_VigTableWidth);
  HR_LOGI_SP("VigTabSize: %d_%d\n", m_VigTableHeight, m_VigTableWidth);
  readFloat(path, "VigTable", "Str10bit", &m_Str10bit);
  readFloat(path, "VigTable", "Str8bit", &m_Str8bit);
  HR_LOGI_SP("VigTabStrength: %f_%f\n", m_Str10bit, m_Str8bit);

  readInt(path, "Frame", "transFrame", &m_transFrame);
  HR_LOGI_SP("transFrame: %d\n", m_transFrame);

  readInt(path, "Dither", "Dvig10bit", &m_Dvig10bit);
  readInt(path, "Dither", "Dvig8bit", &m_Dvig8bit);
  readInt(path, "Dither", "Dcvt", &m_Dcvt);
  HR_LOGI_SP("Dither: %d_%d_%d\n", m_Dvig10bit, m_Dvig8bit, m_Dcvt);
  readInt(path, "Dither", "DitherHeight", &m_DitherHeight);
  readInt(path, "Dither", "DitherWidth", &m_DitherWidth);
  // Returns 0 however many keys were found.
  return 0;
}

// Run after read3DlutSet, because every loader sizes its buffers from the values read there. mode
// only chooses the ODT file.
int BasicTone::mallocLutCPU(CamMode mode) {
  auto fail = []() {
    ODT_LOGI("[BasicTone_OGL]::null pointer error");
    return -1;
  };
  // Every step of an enabled kind runs; the kind's failure ends the load.
  if (m_LMTSwitch != 0) {
    const int a = readLMTXML();
    const int b = LMTLutMalloc();
    const int c = LMTLutFrameMalloc();
    // When a kind fails, the buffers it and earlier kinds loaded stay held until freeLutCPU or the
    // destructor.
    if (a != 0 || b != 0 || c != 0) return fail();
  }
  if (m_SCSwitch != 0) {
    const int a = SCLutMalloc();
    const int b = SCLutFrameMalloc();
    if (a != 0 || b != 0) return fail();
  }
  if (m_CWCMSwitch != 0) {
    const int a = CWCMLutMalloc();
    const int b = CWCMLutFrameMalloc();
    if (a != 0 || b != 0) return fail();
  }
  if (m_ODTSwitch != 0) {
    if (ODTLutMalloc(mode) != 0) return fail();
  }
  if (m_VigSwitch != 0) {
    const int a = VigTabFrameMalloc();
    const int b = DitherMalloc();
    if (a != 0 || b != 0) return fail();
  }
  return 0;
}

int BasicTone::readLMTXML() {
  char path[kPathSize];
  // TriggerBIN layout: a uint16 level count L of at most 50, then L uint16 CCT counts, then 2L lux
  // triggers followed by each level's 2 x count CCT triggers. All values are in host byte order.
  if (!joinPath(path, m_SetPath, "TriggerBIN")) return -1;
  FILE* file = openDevice(path);
  if (file == nullptr) {
    ODT_LOGI("Read_XML_Error!\n");
    return -1;
  }
  auto refuse = [&](const char* why) {
    ODT_LOGI("TriggerBIN %s!\n", why);
    std::fclose(file);
    return -1;
  };
  uint16_t levels = 0;
  if (std::fread(&levels, sizeof(levels), 1, file) != 1)
    return refuse("is shorter than its layout");
  HR_LOGI_SP("luxSize: %d\n", levels);
  if (levels > kMaxLuxLevels) return refuse("has more than 50 lux levels");
  uint16_t counts[kMaxLuxLevels] = {};
  if (std::fread(counts, sizeof(uint16_t), levels, file) != levels) {
    return refuse("is shorter than its layout");
  }
  // m_LuxNum and m_CctNum are set before the triggers are read. If the trigger read then fails,
  // m_Trigger is null and readLMTLut refuses.
  m_LuxNum = levels;
  // Example: L = 2 with counts {3, 2} gives 4 + 6 + 4 = 14 trigger values. An empty level list
  // gives 0 and is refused.
  int total = 2 * levels;
  for (int i = 0; i < levels; ++i) {
    m_CctNum[i] = counts[i];
    HR_LOGI_SP("%d\n", counts[i]);
    total += 2 * counts[i];
  }
  HR_LOGI_SP("Allnumber: %d\n", total);
  if (total <= 0) {
    ODT_LOGI("alloc too much memory!\n");
    std::fclose(file);
    return -1;
  }
  // Triggers from an earlier read are released first, so rereading the file does not leak.
  freeBuffer(m_Trigger);
  m_TriggerNum = 0;
  m_Trigger = static_cast<uint16_t*>(
      hr_ixen::Native::malloc(static_cast<size_t>(total) * sizeof(uint16_t), HR_FILE_LINE));
  if (m_Trigger == nullptr) {
    ODT_LOGI("null pointer error!\n");
    std::fclose(file);
    return -1;
  }
  if (std::fread(m_Trigger, sizeof(uint16_t), total, file) != static_cast<size_t>(total)) {
    // A short trigger list is dropped entirely, so m_Trigger never holds a partial set.
    freeBuffer(m_Trigger);
    return refuse("is shorter than its layout");
  }
  std::fclose(file);
  // The trigger values stay for readLMTLut.
  m_TriggerNum = total;
  return 0;
}

int BasicTone::loadCube(const char* folder, const char* name, int size, float** buffer,
                        const char* allocError, const char* openError) {
  // The edge is checked before allocation, so the size_t product in cubeFloats stays bounded by
  // kMaxLutSize.
  if (!lutSizeValid(size)) {
    ODT_LOGI("lut_size %d of %s is out of range [%d, %d]!\n", size, name, kMinLutSize, kMaxLutSize);
    return -1;
  }
  char path[kPathSize];
  if (!joinPath(path, folder, name)) return -1;
  const size_t floats = cubeFloats(size);
  // The buffer from any earlier load is released before the new allocation.
  freeBuffer(*buffer);
  *buffer = static_cast<float*>(hr_ixen::Native::malloc(floats * sizeof(float), HR_FILE_LINE));
  if (*buffer == nullptr) {
    ODT_LOGI("%s", allocError);
    return -1;
  }
  // After a short or missing file the buffer stays allocated with partial contents. Callers treat
  // the -1 as failure, and freeLutCPU releases the buffer.
  return readFloatFile(path, name, *buffer, floats, openError) ? 0 : -1;
}

void BasicTone::freeFrames(float*** frames, int* held) {
  if (*frames == nullptr) return;
  // Frame slots come from calloc, so slots never loaded are null and freeBuffer skips them.
  for (int i = 0; i < *held; ++i) freeBuffer((*frames)[i]);
  freeBuffer(*frames);
  *held = 0;
}

int BasicTone::loadFrames(const char* prefix, int size, int count, float*** frames, int* held,
                          const char* openError) {
  if (count < 1 || count > kMaxLutFrames) {
    ODT_LOGI("%s count %d is out of range [1, %d]!\n", prefix, count, kMaxLutFrames);
    return -1;
  }
  if (!lutSizeValid(size)) {
    ODT_LOGI("lut_size %d of %s is out of range [%d, %d]!\n", size, prefix, kMinLutSize,
             kMaxLutSize);
    return -1;
  }
  // Earlier frames are released first, then the pointer array is zero-filled by calloc.
  freeFrames(frames, held);
  *frames = static_cast<float**>(hr_ixen::Native::calloc(count, sizeof(float*), HR_FILE_LINE));
  if (*frames == nullptr) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  *held = count;
  for (int i = 0; i < count; ++i) {
    char name[64];
    // Frame files are named prefix plus index, for example SC32Lut0 to SC32Lut8. Every kind reads
    // its frames from m_LMTPath.
    std::snprintf(name, sizeof(name), "%s%d", prefix, i);
    if (loadCube(m_LMTPath, name, size, &(*frames)[i], "null pointer error", openError) != 0) {
      return -1;
    }
  }
  return 0;
}

int BasicTone::loadTable(const char* folder, const char* name, float** table, int height, int width,
                         const char* openError) {
  // Both sides are bounded before h x w floats are allocated.
  if (height < 1 || height > kMaxTableSide || width < 1 || width > kMaxTableSide) {
    ODT_LOGI("%s size %d_%d is out of range [1, %d]!\n", name, height, width, kMaxTableSide);
    return -1;
  }
  char path[kPathSize];
  if (!joinPath(path, folder, name)) return -1;
  const size_t floats = static_cast<size_t>(height) * width;
  freeBuffer(*table);
  *table = static_cast<float*>(hr_ixen::Native::malloc(floats * sizeof(float), HR_FILE_LINE));
  if (*table == nullptr) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  return readFloatFile(path, name, *table, floats, openError) ? 0 : -1;
}

int BasicTone::LMTLutMalloc() {
  // LMTLut0 fills the base buffer that readLMTLut later overwrites with its blend.
  return loadCube(m_LMTPath, "LMTLut0", m_LMTLutSize, &m_LMTBaseLut, "null pointer error!\n",
                  "can't open LMTLut0 file!\n");
}

int BasicTone::LMTLutFrameMalloc() {
  return loadFrames("LMTLut", m_LMTLutSize, m_LMTLutNum, &m_LMTLuts, &m_LMTFrames,
                    "can't open LMT file!\n");
}

int BasicTone::SCLutMalloc() {
  // SC32Lut4 fills the base buffer that fuseSCLut later overwrites with its blend.
  return loadCube(m_LMTPath, "SC32Lut4", m_SCLutSize, &m_SCBaseLut, "null pointer error",
                  "can't open SC4 file!\n");
}

int BasicTone::SCLutFrameMalloc() {
  return loadFrames("SC32Lut", m_SCLutSize, m_SCLutNum, &m_SCLuts, &m_SCFrames,
                    "can't open SC file!\n");
}

int BasicTone::CWCMLutMalloc() {
  // A null openError means a missing CWCM base file fails without the open message. A short file
  // is still logged.
  return loadCube(m_LMTPath, "CWCM32Lut4", m_CWCMLutSize, &m_CWCMBaseLut, "null pointer error",
                  nullptr);
}

int BasicTone::CWCMLutFrameMalloc() {
  return loadFrames("CWCM32Lut", m_CWCMLutSize, m_CMCWLutNum, &m_CWCMLuts, &m_CWCMFrames,
                    "can't open CWCMLut file!\n");
}

int BasicTone::ODTLutMalloc(CamMode mode) {
  return loadCube(m_ODTPath, odtFileName(mode), m_ODTLutSize, &m_ODTLut, "null pointer error",
                  "can't open ODT file!\n");
}

int BasicTone::VigTabFrameMalloc() {
  if (m_VigTables == nullptr) {
    // The holder is zero-filled so that its four table pointers start null. It is reused on later
    // calls, where loadTable frees each old table before reading it again.
    m_VigTables =
        static_cast<VigTables*>(hr_ixen::Native::calloc(1, sizeof(VigTables), HR_FILE_LINE));
    if (m_VigTables == nullptr) {
      ODT_LOGI("null pointer error");
      return -1;
    }
  }
  float** tables[4] = {&m_VigTables->Main, &m_VigTables->Wide, &m_VigTables->Tele,
                       &m_VigTables->UTele};
  const char* names[4] = {"VigTab_Main", "VigTab_Wide", "VigTab_Tele", "VigTab_UTele"};
  for (int i = 0; i < 4; ++i) {
    if (loadTable(m_VigPath, names[i], tables[i], m_VigTableHeight, m_VigTableWidth,
                  "can't open Vig file!\n") != 0) {
      return -1;
    }
  }
  return 0;
}

int BasicTone::DitherMalloc() {
  return loadTable(m_SetPath, "Ditherout", &m_DitherTable, m_DitherHeight, m_DitherWidth,
                   "can't open Ditherout file!\n");
}

int BasicTone::freeLutCPU() {
  // Every held buffer goes, whatever the switches: a loader called directly leaves nothing
  // behind.
  freeBuffer(m_LMTBaseLut);
  freeFrames(&m_LMTLuts, &m_LMTFrames);
  freeBuffer(m_Trigger);
  m_TriggerNum = 0;
  freeBuffer(m_SCBaseLut);
  freeFrames(&m_SCLuts, &m_SCFrames);
  freeBuffer(m_CWCMBaseLut);
  freeFrames(&m_CWCMLuts, &m_CWCMFrames);
  freeBuffer(m_ODTLut);
  if (m_VigTables != nullptr) {
    freeBuffer(m_VigTables->Main);
    freeBuffer(m_VigTables->Wide);
    freeBuffer(m_VigTables->Tele);
    freeBuffer(m_VigTables->UTele);
    // The four tables are released before their holder, which nulls m_VigTables.
    freeBuffer(m_VigTables);
  }
  freeBuffer(m_DitherTable);
  return 0;
}

int BasicTone::readCamMode(CamMode mode) {
  const char* name = nullptr;
  // Modes 0 and 2 are photo, 1 and 3 are non-photo and share ODT_Pre, and 4 and 5 have their own
  // files. An unknown mode leaves m_isPhoto and m_ODTName as they were.
  switch (mode) {
    case 0:
    case 2:
      m_isPhoto = 1;
      name = "ODT_Pre";
      break;
    case 1:
    case 3:
      m_isPhoto = 0;
      name = "ODT_Pre";
      break;
    case 4:
      m_isPhoto = 0;
      name = "ODT_Video";
      break;
    case 5:
      m_isPhoto = 0;
      name = "ODT_Dolby";
      break;
    default:
      ODT_LOGI("Not support mode!\n");
      return -1;
  }
  std::snprintf(m_ODTName, sizeof(m_ODTName), "%s", name);
  return 0;
}

int BasicTone::readODTLut() {
  // The file is read into the buffer ODTLutMalloc allocated, which must have been sized with the
  // current m_ODTLutSize.
  if (m_ODTLut == nullptr) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  if (!lutSizeValid(m_ODTLutSize)) {
    ODT_LOGI("lut_size %d of ODT is out of range [%d, %d]!\n", m_ODTLutSize, kMinLutSize,
             kMaxLutSize);
    return -1;
  }
  char path[kPathSize];
  if (!joinPath(path, m_ODTPath, m_ODTName)) return -1;
  const size_t floats = cubeFloats(m_ODTLutSize);
  return readFloatFile(path, m_ODTName, m_ODTLut, floats, "can't open ODT file!\n") ? 0 : -1;
}

int BasicTone::readVigMode(VigMode mode) {
  static const char* const kNames[4] = {"VigTab_Main", "VigTab_Wide", "VigTab_Tele",
                                        "VigTab_UTele"};
  // An out-of-range mode still sets the Main table name and mode 0, but returns -1.
  if (mode < 0 || mode > 3) {
    ODT_LOGI("Not support Vigmode!\n");
    std::snprintf(m_VigName, sizeof(m_VigName), "%s", kNames[0]);
    m_VigMode = 0;
    return -1;
  }
  std::snprintf(m_VigName, sizeof(m_VigName), "%s", kNames[mode]);
  m_VigMode = mode;
  HR_LOGI_SP("Vigmode: %s\n", m_VigName);
  return 0;
}

int BasicTone::fuseSCLut(int sat, int cont) {
  if (m_SCBaseLut == nullptr || m_SCLuts == nullptr || !lutSizeValid(m_SCLutSize)) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  // count is the number of nodes, and the blend replaces the SC base buffer in place.
  return fuseUtilLut(sat, cont, m_Sat, m_Cont, m_SCLutSizeAll, m_SCBaseLut, m_SCLuts);
}

int BasicTone::fuseUtilLut(int a, int b, int* levelsA, int* levelsB, int count, float* out,
                           float** luts) {
  if (levelsA == nullptr || levelsB == nullptr || out == nullptr || luts == nullptr || count <= 0) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  // A bracket needs two levels at least; the level arrays hold three.
  if (m_SatNum < 2 || m_SatNum > kLevelCount || m_ContNum < 2 || m_ContNum > kLevelCount) {
    ODT_LOGI("SatContNum %d_%d: 2 or 3 levels each are needed!\n", m_SatNum, m_ContNum);
    return -1;
  }
  const Bracket s = bracketOf(a, levelsA, m_SatNum);
  const Bracket c = bracketOf(b, levelsB, m_ContNum);
  // For the SC frames, the bound is the number actually loaded. For any other frame array, a full
  // 3 x 3 grid of 9 is assumed.
  const int frames = luts == m_SCLuts ? m_SCFrames : kLevelCount * kLevelCount;
  return blendGrid(s, c, luts, frames, out, 3 * static_cast<size_t>(count));
}

int BasicTone::readLMTLut(int lux, int cct) {
  if (m_Trigger == nullptr || m_LuxNum < 1 || m_LMTBaseLut == nullptr || m_LMTLuts == nullptr ||
      !lutSizeValid(m_LMTLutSize)) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  const int levels = m_LuxNum;
  const uint16_t* t = m_Trigger;

  // Bracket of a value among 2 * plateaus triggers: odd inside a plateau, even between two.
  // Values below the first or above the last trigger take the nearest plateau. The weight is
  // that of the lower plateau's frame.
  struct Pick {
    int bracket;
    float weight;
  };
  // Example with triggers {100, 200, 400, 500}. Value 150 counts k = 1 (odd), which is inside
  // plateau 0 with weight 1. Value 300 counts k = 2 (even), which lies between plateaus 0 and 1;
  // span 200 gives weight 1 - 100/200 = 0.5. Values below 100 clamp to k = 1, and values above 500
  // clamp to k = 3.
  auto pick = [](const uint16_t* triggers, int plateaus, int value) {
    int k = 0;
    for (int q = 0; q < 2 * plateaus; ++q) {
      if (triggers[q] <= value) ++k;
    }
    const int raw = k;
    k = std::min(std::max(k, 1), 2 * plateaus - 1);
    float w = 1.0f;
    if (k % 2 == 0) {
      const int span = triggers[k] - triggers[k - 1];
      if (span > 0) w = 1.0f - static_cast<float>(value - triggers[k - 1]) / span;
    }
    // The raw count is returned as well, only for logging.
    return std::pair<int, Pick>(raw, Pick{k, w});
  };

  const auto luxPick = pick(t, levels, lux);
  HR_LOGI_SP("Lux_%d\n", luxPick.first);
  const int i = luxPick.second.bracket;
  const float V = luxPick.second.weight;
  if (i % 2 == 1) {
    HR_LOGI_SP("LuxNoNeedInter_%f\n", V);
  } else {
    HR_LOGI_SP("LuxNeedInter_%f\n", V);
  }

  // The first and second frames of each level and the weight of the first.
  int first[kMaxLuxLevels], second[kMaxLuxLevels];
  float weight[kMaxLuxLevels];
  int offset = 0;
  for (int j = 0; j < levels; ++j) {
    const int count = m_CctNum[j];
    first[j] = second[j] = -1;
    weight[j] = 1.0f;
    if (count > 0) {
      // CCT triggers of level j begin after the 2L lux triggers, skipping 2 x count for each
      // earlier level. Frame indices are offset + plateau.
      const auto p = pick(t + 2 * levels + 2 * offset, count, cct);
      HR_LOGI_SP("CCT%d_%d_%d\n", j, p.first, cct);
      const int k = p.second.bracket;
      weight[j] = p.second.weight;
      if (k % 2 == 1) {
        HR_LOGI_SP("NoNeedInter_%f\n", weight[j]);
        first[j] = second[j] = offset + k / 2;
      } else {
        HR_LOGI_SP("NeedInter_%f\n", weight[j]);
        first[j] = offset + k / 2 - 1;
        second[j] = offset + k / 2;
      }
    }
    // A level with no CCT frames keeps -1 indices, which the frame check below refuses if that
    // level is picked.
    offset += count;
  }

  // An odd bracket i lies inside lux plateau (i-1)/2; an even one lies between that plateau and
  // the next.
  const int m = (i - 1) / 2;
  int idx[4];
  float wLow = weight[m], wHigh = 1.0f;
  idx[0] = first[m];
  idx[1] = second[m];
  if (i % 2 == 1) {
    // Inside a lux plateau V is 1, so the repeated indices get weight 0 in the blend.
    idx[2] = idx[3] = idx[0];
  } else {
    idx[2] = first[m + 1];
    idx[3] = second[m + 1];
    wHigh = weight[m + 1];
  }
  for (int k : idx) {
    if (k < 0 || k >= m_LMTFrames || m_LMTLuts[k] == nullptr) {
      ODT_LOGI("LMT frame %d is not loaded!\n", k);
      return -1;
    }
    HR_LOGI_SP("ReadLut:%d", k);
  }
  HR_LOGI_SP("Coeff_%f_%f ", V, wLow);
  // These four weights add up to 1. When a CCT lies inside a plateau, first equals second and its
  // weight of 1 puts everything on one frame.
  const float w[4] = {V * wLow, V * (1 - wLow), (1 - V) * wHigh, (1 - V) * (1 - wHigh)};
  const float* f[4] = {m_LMTLuts[idx[0]], m_LMTLuts[idx[1]], m_LMTLuts[idx[2]], m_LMTLuts[idx[3]]};
  const size_t floats = cubeFloats(m_LMTLutSize);
  for (size_t x = 0; x < floats; ++x) {
    float acc = w[0] * f[0][x];
    acc = std::fma(w[1], f[1][x], acc);
    acc = std::fma(w[2], f[2][x], acc);
    m_LMTBaseLut[x] = std::fma(w[3], f[3][x], acc);
  }
  for (int k = 0; k < 4; ++k) m_LutIndex[k] = idx[k];
  std::snprintf(m_NextLutName, sizeof(m_NextLutName), "LMTLut%d_%d_%d_%d", idx[0], idx[1], idx[2],
                idx[3]);
  HR_LOGI_SP("NextLutname_%s", m_NextLutName);
  HR_LOGI_SP("CurrLutname_%s", m_CurrLutName);
  // The name of the previous blend is logged before it is replaced by the new one.
  std::memcpy(m_CurrLutName, m_NextLutName, sizeof(m_CurrLutName));
  return 0;
}

// Composes the two LUTs in place. Each node of lut is used as a colour to look up in lut2, which
// has the same edge n. A node is read in full before it is written, and only that node is written.
int BasicTone::MergeLutTet(float* lut, float* lut2, int n) {
  if (lut == nullptr || lut2 == nullptr || !lutSizeValid(n)) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  const size_t nodes = static_cast<size_t>(n) * n * n;
  for (size_t i = 0; i < nodes; ++i) {
    const float rgb[3] = {lut[i], lut[nodes + i], lut[2 * nodes + i]};
    float out[3];
    tetrahedral(lut2, n, rgb, out);
    for (int c = 0; c < 3; ++c) lut[c * nodes + i] = out[c];
  }
  return 0;
}

// Same composition, but the m-edge lut goes through the n-edge lut2 into out, which must hold 3 x
// m^3 floats.
int BasicTone::MergeLutTet_resize(float* lut, float* lut2, float* out, int m, int n) {
  if (lut == nullptr || lut2 == nullptr || out == nullptr || !lutSizeValid(m) || !lutSizeValid(n)) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  const size_t nodes = static_cast<size_t>(m) * m * m;
  for (size_t i = 0; i < nodes; ++i) {
    const float rgb[3] = {lut[i], lut[nodes + i], lut[2 * nodes + i]};
    float v[3];
    tetrahedral(lut2, n, rgb, v);
    for (int c = 0; c < 3; ++c) out[c * nodes + i] = v[c];
  }
  return 0;
}

BasicTone* BasicToneFactory::getBasicTone(void* initParam) {
  BasicTone_OGL* tone = new BasicTone_OGL();
  // The object is registered with the accounted allocator, matching how native_object_ptr releases
  // it. init's result is not checked, and the caller owns the returned object.
  hr_ixen::Native::create(tone, sizeof(BasicTone_OGL), HR_FILE_LINE);
  tone->init(initParam);
  return tone;
}
