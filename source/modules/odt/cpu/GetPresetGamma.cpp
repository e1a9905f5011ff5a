// Preset gamma selection from the built-in presets or the gamma tuning file.
#include "modules/odt/cpu/GetPresetGamma.h"

#include <string.h>

#include <algorithm>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/utils/ptr_helper.h"
#include "modules/odt/cpu/PresetGammaTables.h"

using cpukernels::saturateRoundToInt;

namespace {

// Tag passed with the source line to the accounted allocator for each scratch table.
constexpr const char* kSource = "GetPresetGamma";
constexpr int kN = GetPresetGammaFP32::kTableSize;
constexpr size_t kTableBytes = sizeof(int) * kN;

// Band edges for getSensorGam: below 180 is band 0, 180..199 blends bands 0 and 1, 200..299 is
// band 1, 300..319 blends 1 and 2, 320..379 is band 2, 380..399 blends 2 and 3, and 400 and up is
// band 3.
const int kLuxThresholds[6] = {180, 200, 300, 320, 380, 400};
// Ratio thresholds p[0..7]: a low and a high threshold per lux band.
const float kMainRatioThresholds[8] = {0.1f, 0.35f, 0.1f, 0.4f, 0.15f, 0.35f, 0.5f, 1.0f};
// Same low/high pair layout as the main-camera thresholds, used by every other camera type; pair k
// applies to band k, so band 3 uses 0.5 and 1.0.
const float kOtherRatioThresholds[8] = {0.2f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.5f, 1.0f};

// An accounted scratch table of kN zeroed ints, released at scope exit.
native_buffer_ptr<int> scratchTable(int line) {
  // calloc can return null; both callers test the pointer before writing, so a failed allocation
  // ends with -1 and the output untouched.
  return native_buffer_ptr<int>(hr_ixen::Native::calloc(kN, sizeof(int), kSource, line));
}

// (v - a) / (b - a) for lux values: the differences are taken in 64 bits, so bounds anywhere in
// the int range cannot overflow.
float fraction(int v, int a, int b) {
  // Example: v = 190, a = 180, b = 200 gives 10 / 20 = 0.5.
  return static_cast<float>(static_cast<int64_t>(v) - a) /
         static_cast<float>(static_cast<int64_t>(b) - a);
}
// The overload is picked by the argument types of the caller's bounds.
float fraction(float v, float a, float b) { return (v - a) / (b - a); }

// Where a value falls among consecutive ranges [low(i), high(i)): inside range `first`
// (second < 0), or in the gap between ranges first and second with weight w on first.
struct Pick {
  // Index of the matched entry; -1 means no match.
  int first = -1;
  int second = -1;
  // Weight on first for a gap blend; stays 1 for an inside match.
  float w = 1.0f;
};

// Walks consecutive entries i, i + 1 of [begin, end): inside entry i, in the gap up to entry
// i + 1, or inside entry i + 1, the first match wins. first < 0: no match.
template <typename T, typename Low, typename High>
Pick walk(int begin, int end, T v, Low low, High high) {
  Pick pick;
  // Needs at least two entries: with end - begin below 2 the loop never runs and no match comes
  // back, so callers handle a single entry before calling. Entry i + 1 is tested again as entry i
  // on the next pass.
  for (int i = begin; i + 1 < end; ++i) {
    if (v >= low(i) && v < high(i)) {
      pick.first = i;
      return pick;
    }
    if (v >= high(i) && v < low(i + 1)) {
      pick.first = i;
      pick.second = i + 1;
      // Example: ranges [100, 200) and [250, 300) with v = 225 match the gap, w = 1 - 25 / 50 =
      // 0.5 on entry 0.
      pick.w = 1.0f - fraction(v, high(i), low(i + 1));
      return pick;
    }
    if (v >= low(i + 1) && v < high(i + 1)) {
      pick.first = i + 1;
      return pick;
    }
  }
  return pick;
}

// Pointers into the preset tables of one set: a to four tables, one per lux band; b to eight, a
// low and a high face table per band; p to eight ratio thresholds. runPreset copies exactly these
// counts.
struct PresetSet {
  const int (*a)[kN];
  const int (*b)[kN];
  const float* p;
};

// Camera type 1 gets its own face tables and thresholds; 2, 4 and 8 share one HDR face set; any
// other value, 16 included, falls back to the default tables.
PresetSet hdrSet(int cameraType) {
  using namespace preset_gamma;
  switch (cameraType) {
    case 1:
      return {kHdrA, kHdrB1, kMainRatioThresholds};
    case 2:
    case 4:
    case 8:
      return {kHdrA, kHdrB2, kOtherRatioThresholds};
    default:
      return {kDefaultA, kHdrBDefault, kOtherRatioThresholds};
  }
}

PresetSet sdrSet(int cameraType) {
  using namespace preset_gamma;
  // Unlike hdrSet, type 8 has its own SDR face tables.
  switch (cameraType) {
    case 1:
      return {kSdrA, kSdrB1, kMainRatioThresholds};
    case 2:
    case 4:
      return {kSdrA, kSdrB2, kOtherRatioThresholds};
    case 8:
      return {kSdrA, kSdrB3, kOtherRatioThresholds};
    default:
      return {kDefaultA, kSdrBDefault, kOtherRatioThresholds};
  }
}

// Runs getSensorGam on working copies of a preset set.
int runPreset(GetPresetGammaFP32& self, const PresetSet& set, int* out, void* params) {
  // getSensorGam takes non-const arrays, so the const presets are copied onto the stack: 4 plus 8
  // tables of 257 ints, about 12 KB.
  int a[4][kN];
  int b[8][kN];
  float p[8];
  memcpy(a, set.a, sizeof(a));
  memcpy(b, set.b, sizeof(b));
  memcpy(p, set.p, sizeof(p));
  int lux[6];
  memcpy(lux, kLuxThresholds, sizeof(lux));
  return self.getSensorGam(a, b, out, lux, p, params);
}

}  // namespace

int GetPresetGammaFP32::processHDR(void* io, void* params) {
  auto* tables = static_cast<PresetGammaIO*>(io);
  auto* p = static_cast<PresetGammaParams*>(params);
  // A null io, params or target table gives -1 before any preset is read.
  if (tables == nullptr || p == nullptr || tables->hdrTable == nullptr) return -1;
  return runPreset(*this, hdrSet(p->cameraType), tables->hdrTable, params);
}

int GetPresetGammaFP32::processSDR(void* io, void* params) {
  auto* tables = static_cast<PresetGammaIO*>(io);
  auto* p = static_cast<PresetGammaParams*>(params);
  if (tables == nullptr || p == nullptr || tables->sdrTable == nullptr) return -1;
  return runPreset(*this, sdrSet(p->cameraType), tables->sdrTable, params);
}

int GetPresetGammaFP32::getSensorGam(int A[][kTableSize], int B[][kTableSize], int* out,
                                     int* luxThresholds, float* ratioThresholds, void* params) {
  const auto* p = static_cast<const PresetGammaParams*>(params);
  const int lux = p->lux;
  const int* t = luxThresholds;
  const bool face = p->faceFlag != 0;

  // The band (first) or the zone between bands first and first + 1 (zone true).
  int band = 3;
  bool zone = false;
  if (lux < t[0]) {
    band = 0;
  } else if (lux < t[1]) {
    band = 0, zone = true;
  } else if (lux < t[2]) {
    band = 1;
  } else if (lux < t[3]) {
    band = 1, zone = true;
  } else if (lux < t[4]) {
    band = 2;
  } else if (lux < t[5]) {
    band = 2, zone = true;
  }

  // With a face, band k blends B[2k] and B[2k + 1] by the face light ratio; main camera band 0
  // with ratio 0.2 between 0.1 and 0.35 gives weight 1 - 0.1 / 0.25 = 0.6 on B[0].
  auto bandTable = [&](int k, int* dst) {
    if (face) {
      interGam_L1(B[2 * k], B[2 * k + 1], dst, kN, p->ratio, ratioThresholds[2 * k],
                  ratioThresholds[2 * k + 1]);
    } else {
      memcpy(dst, A[k], kTableBytes);
    }
  };

  // Inside a band the table goes straight to out and nothing is allocated.
  if (!zone) {
    bandTable(band, out);
    return 0;
  }
  // The zone of band k runs from t[2k] to t[2k + 1]; lux 310 in band 1 gives 1 - 10 / 20 = 0.5.
  // Reaching a zone means t[2k] <= lux < t[2k + 1], so the two bounds differ and the division is
  // never by zero.
  const float w = 1.0f - fraction(lux, t[2 * band], t[2 * band + 1]);
  if (!face) {
    calWeightedGam(A[band], A[band + 1], out, kN, w);
    return 0;
  }
  // With a face both band tables are blends themselves and need scratch space; a failed allocation
  // returns before out is written.
  const auto low = scratchTable(__LINE__);
  const auto high = scratchTable(__LINE__);
  if (low.get() == nullptr || high.get() == nullptr) return -1;
  bandTable(band, low.get());
  bandTable(band + 1, high.get());
  calWeightedGam(low.get(), high.get(), out, kN, w);
  return 0;
}

void GetPresetGammaFP32::interGam_L1(int* g1, int* g2, int* out, int n, float x, float lo,
                                     float hi) {
  // A non-positive n writes nothing.
  if (n <= 0) return;
  // When lo equals hi every x takes one of the copy branches, so the division below never sees a
  // zero range.
  if (x < lo) {
    memcpy(out, g1, sizeof(int) * static_cast<size_t>(n));
  } else if (x >= hi) {
    memcpy(out, g2, sizeof(int) * static_cast<size_t>(n));
  } else {
    calWeightedGam(g1, g2, out, n, 1.0f - (x - lo) / (hi - lo));
  }
}

void GetPresetGammaFP32::calWeightedGam(int* p, int* q, int* out, int n, float x) {
  const float y = 1.0f - x;
  // Weight x goes to p and 1 - x to q; x = 1 reproduces p and x = 0 reproduces q, apart from
  // rounding.
  for (int i = 0; i < n; ++i) {
    out[i] = saturateRoundToInt(x * static_cast<float>(p[i]) + y * static_cast<float>(q[i]));
  }
}

int GetPresetGammaFP32::getInterGamL1(std::vector<FaceGammaParams>& face, int* out, int start,
                                      int end, int count, int n, int bytes, float ratio) {
  const int size = static_cast<int>(face.size());
  // Rejects an empty or out-of-bounds record span and a non-positive n before any record is read.
  if (start < 0 || end > size || start >= end || n <= 0) return -1;
  // Entries moved by a copy: `bytes` bytes, never more than n entries or one table.
  const int entries = std::min({n, kN, std::max(bytes, 0) / static_cast<int>(sizeof(int))});
  // Blends take their length from n and the table size only, not from bytes.
  const int blendEntries = std::min(n, kN);
  // A single record is copied whatever the ratio.
  if (count == 1) {
    memcpy(out, face[start].gammaTable, sizeof(int) * entries);
    return 0;
  }
  const Pick pick = walk(
      start, end, ratio, [&](int i) { return face[i].faceLightRatioLow; },
      [&](int i) { return face[i].faceLightRatioHigh; });
  if (pick.first < 0) return -1;
  if (pick.second < 0) {
    memcpy(out, face[pick.first].gammaTable, sizeof(int) * entries);
  } else {
    calWeightedGam(face[pick.first].gammaTable, face[pick.second].gammaTable, out, blendEntries,
                   pick.w);
  }
  return 0;
}

int GetPresetGammaFP32::process(void* io, void* params) {
  auto* tables = static_cast<PresetGammaIO*>(io);
  auto* p = static_cast<PresetGammaParams*>(params);
  if (tables == nullptr || p == nullptr || tables->tuningTable == nullptr) return -1;
  int* out = tables->tuningTable;

  std::vector<NofaceGammaParams> noface;
  std::vector<FaceGammaParams> face;
  // Parses the tuning file, given the camera type, into records without a face and records with
  // one.
  GammaConfigParams::getInstance()->parse(p->extra, p->cameraType, noface, face);
  GammaConfigParams::release();
  ODT_LOGI("[GetPresetGammaFP32] numNofaceGams=%d, numFaceGams=%d", static_cast<int>(noface.size()),
           static_cast<int>(face.size()));

  // Without a face only the no-face records count and the choice rests on lux alone.
  if (p->faceFlag == 0) {
    const int count = static_cast<int>(noface.size());
    if (count == 0) {
      ODT_LOGI("[GetPresetGammaFP32] No gamma exist in gamma.json!!!");
      return -1;
    }
    // A single record is copied whatever the lux.
    if (count == 1) {
      memcpy(out, noface[0].gammaTable, kTableBytes);
      return 0;
    }
    // Lux walk over the no-face records; a gap is found only between records whose ranges ascend.
    const Pick pick = walk(
        0, count, p->lux, [&](int i) { return noface[i].luxLow; },
        [&](int i) { return noface[i].luxHigh; });
    // A lux outside every range and gap: the table stays as it is.
    if (pick.first < 0) return -1;
    if (pick.second < 0) {
      memcpy(out, noface[pick.first].gammaTable, kTableBytes);
    } else {
      calWeightedGam(noface[pick.first].gammaTable, noface[pick.second].gammaTable, out, kN,
                     pick.w);
    }
    return 0;
  }

  const int count = static_cast<int>(face.size());
  if (count == 0) {
    ODT_LOGI("[GetPresetGammaFP32] No gamma exist in gamma.json!!!");
    return -1;
  }
  if (count == 1) {
    memcpy(out, face[0].gammaTable, kTableBytes);
    return 0;
  }
  // Groups of consecutive records with equal lux bounds: [groupStart[g], groupStart[g + 1]).
  std::vector<int> groupStart;
  // Consecutive records with the same lux bounds form one group and are told apart by light ratio;
  // equal bounds separated by other bounds form separate groups.
  for (int i = 0; i < count; ++i) {
    if (i == 0 || face[i].luxLow != face[i - 1].luxLow || face[i].luxHigh != face[i - 1].luxHigh) {
      groupStart.push_back(i);
    }
  }
  const int groups = static_cast<int>(groupStart.size());
  groupStart.push_back(count);
  int grouped = 0;
  for (int g = 0; g < groups; ++g) grouped += groupStart[g + 1] - groupStart[g];
  if (grouped != count) {
    ODT_LOGI("[GetPresetGammaFP32] Invalid format in gamma.json!!!");
    return -1;
  }
  // A single group has no lux walk: nothing is selected.
  if (groups < 2) return -1;

  // Lux walk over the groups, each represented by the bounds of its first record.
  const Pick pick = walk(
      0, groups, p->lux, [&](int g) { return face[groupStart[g]].luxLow; },
      [&](int g) { return face[groupStart[g]].luxHigh; });
  if (pick.first < 0) return -1;
  // Resolves a group to one table by the face light ratio through getInterGamL1.
  auto groupTable = [&](int g, int* dst) {
    const int begin = groupStart[g];
    const int end = groupStart[g + 1];
    return getInterGamL1(face, dst, begin, end, end - begin, kN, static_cast<int>(kTableBytes),
                         p->ratio);
  };
  // Lux inside one group's range: its ratio table goes straight to out.
  if (pick.second < 0) return groupTable(pick.first, out);

  // In a lux gap both neighbouring groups are resolved into scratch tables first; out is written
  // only by the final blend, so any earlier failure leaves it untouched.
  const auto first = scratchTable(__LINE__);
  const auto second = scratchTable(__LINE__);
  if (first.get() == nullptr || second.get() == nullptr) return -1;
  if (groupTable(pick.first, first.get()) != 0 || groupTable(pick.second, second.get()) != 0) {
    return -1;
  }
  calWeightedGam(first.get(), second.get(), out, kN, pick.w);
  return 0;
}
