/*
 * Reads a line-based text dump of a burst's metadata into per-frame records, or into lighter
 * per-frame summaries, and can fill a caller's params record as well. Each public entry point
 * builds one Reader in a mode; readFile feeds every line to readLine, which sends it by prefix
 * either to the open positional block (PNC, face, LSC or BPS rows) or to table-driven handlers
 * that store values at field offsets. Values that describe the whole burst collect in one aside
 * record, and finish copies them into every frame after the last line. In the two full modes, a
 * frame header whose index is below the count of records read so far ends reading. getInfos takes
 * a size from the file name.
 */
#include "utils/MetadataUtils.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "algocore/utils/Log.h"
#include "algocore/utils/Numeric.h"
#include "platform/device_path.h"
#include "utils/StringUtils.h"

namespace {

using Record = MetadataFrameRecord;
using Summary = MetadataFrameSummary;
using Params = ZuveraVozProcess_InputParams;

// kPlain and kParams fill full records, and kParams also writes into the caller's params and keeps
// the LSC size per frame; kSummary fills only summaries, from the face count and from keys that
// carry a summary offset.
enum class Mode { kPlain, kParams, kSummary };

// How a value is converted and stored.
enum class Conv : uint8_t {
  kInt,         // stoi, i32
  kFloat,       // stof, float
  kViaFloat,    // stof, stored truncated in an i32 (saturating)
  kIntAsFloat,  // stoi, stored as a float
  kLong,        // stoll, i64
  kFlag,        // stoi, one byte: 1 for non-zero
};

// Where a scalar value goes.
enum class Dest : uint8_t {
  kFrame,   // the current frame
  kBurst,   // held aside, copied into every frame at the end
  kParams,  // the caller's params record
  kHeld,    // read and kept by the reader only
};

// Which of the full readers know a key.
enum : uint8_t { kPlainOnly = 1, kParamsOnly = 2, kBoth = 3 };

// Marks a scalar key that kSummary mode passes over; any other value is a byte offset into
// MetadataFrameSummary.
constexpr int kNoSummary = -1;

// One row of the scalar table: readLine matches key as a line prefix, and readScalar converts the
// value by conv and writes it at offset in the record chosen by dest, or at summaryOffset in
// summary mode.
struct ScalarKey {
  const char* key;
  Conv conv;
  Dest dest;
  size_t offset;  // in the record (kFrame, kBurst) or in params (kParams)
  // Bit mask tested by knows(); kSummary mode ignores it and goes by summaryOffset alone.
  uint8_t readers;
  int summaryOffset;  // in the summary record, or kNoSummary
};

// Byte offsets feed storeAt and floatsAt, so the width written must match the field: kInt and
// kViaFloat write 4-byte ints, kFloat and kIntAsFloat floats, kLong 8 bytes, and kFlag one byte.
#define REC(field) offsetof(Record, field)
#define PAR(field) offsetof(Params, field)
#define SUM(field) static_cast<int>(offsetof(Summary, field))

// Plain "key:value" lines. Keys with a count or a state of their own are handled apart.
const ScalarKey kScalarKeys[] = {
    {"EV[", Conv::kViaFloat, Dest::kFrame, REC(EV), kBoth, kNoSummary},
    {"MetaEV[", Conv::kViaFloat, Dest::kFrame, REC(MetaEV), kBoth, kNoSummary},
    {"bFlashUsed:", Conv::kViaFloat, Dest::kFrame, REC(bFlashUsed), kBoth, kNoSummary},
    {"luxIndex:", Conv::kInt, Dest::kFrame, REC(luxIndex), kBoth, SUM(luxIndex)},
    {"expIndex:", Conv::kInt, Dest::kFrame, REC(expIndex), kBoth, SUM(expIndex)},
    {"inputMode:", Conv::kInt, Dest::kFrame, REC(inputMode), kBoth, kNoSummary},
    {"data_zoom_mode:", Conv::kInt, Dest::kFrame, REC(data_zoom_mode), kBoth, kNoSummary},
    {"camera_state:", Conv::kInt, Dest::kFrame, REC(camera_state), kBoth, kNoSummary},
    {"modelID:", Conv::kInt, Dest::kFrame, REC(modelID), kBoth, kNoSummary},
    {"captureMode:", Conv::kViaFloat, Dest::kFrame, REC(captureMode), kBoth, kNoSummary},
    {"sensorID:", Conv::kInt, Dest::kFrame, REC(sensorID), kBoth, kNoSummary},
    {"camera_mode:", Conv::kInt, Dest::kFrame, REC(camera_mode), kBoth, SUM(camera_mode)},
    {"scene_mode:", Conv::kInt, Dest::kFrame, REC(scene_mode), kBoth, SUM(scene_mode)},
    {"isIZoomMode:", Conv::kInt, Dest::kFrame, REC(isIZoomMode), kBoth, SUM(isIZoomMode)},
    {"raw_format:", Conv::kInt, Dest::kFrame, REC(raw_format), kBoth, kNoSummary},
    {"pattern_type:", Conv::kInt, Dest::kFrame, REC(pattern_type), kBoth, kNoSummary},
    {"imageBitDepth:", Conv::kInt, Dest::kFrame, REC(imageBitDepth), kBoth, kNoSummary},
    {"device_orientation:", Conv::kInt, Dest::kFrame, REC(device_orientation), kBoth, kNoSummary},
    {"bEnableBackgroundEV:", Conv::kInt, Dest::kBurst, REC(bEnableBackgroundEV), kBoth, kNoSummary},
    {"bEnableBodyEV:", Conv::kInt, Dest::kBurst, REC(bEnableBodyEV), kBoth, kNoSummary},
    {"bEnableSkyEV:", Conv::kInt, Dest::kBurst, REC(bEnableSkyEV), kBoth, kNoSummary},
    {"bTurnONTCM:", Conv::kInt, Dest::kBurst, REC(bTurnONTCM), kBoth, kNoSummary},
    {"bEnableFaceCurve:", Conv::kInt, Dest::kBurst, REC(bEnableFaceCurve), kBoth, kNoSummary},
    {"nFaceCurveLength:", Conv::kInt, Dest::kBurst, REC(nFaceCurveLength), kBoth, kNoSummary},
    {"gamma_table_len:", Conv::kInt, Dest::kBurst, REC(gamma_table_len), kBoth, kNoSummary},
    {"redGain:", Conv::kFloat, Dest::kFrame, REC(redGain), kBoth, kNoSummary},
    {"blueGain:", Conv::kFloat, Dest::kFrame, REC(blueGain), kBoth, kNoSummary},
    {"totalGain:", Conv::kFloat, Dest::kFrame, REC(totalGain), kBoth, SUM(totalGain)},
    {"sensorGain:", Conv::kFloat, Dest::kFrame, REC(sensorGain), kBoth, SUM(sensorGain)},
    {"ispGain:", Conv::kFloat, Dest::kFrame, REC(ispGain), kBoth, SUM(ispGain)},
    {"ISO:", Conv::kFloat, Dest::kFrame, REC(ISO), kBoth, SUM(ISO)},
    {"shutter:", Conv::kFloat, Dest::kFrame, REC(shutter), kBoth, SUM(shutter)},
    {"adrc_gain:", Conv::kFloat, Dest::kFrame, REC(adrc_gain), kBoth, SUM(adrc_gain)},
    {"darkBoostGain:", Conv::kFloat, Dest::kFrame, REC(darkBoostGain), kBoth, SUM(darkBoostGain)},
    {"zoomFactor:", Conv::kFloat, Dest::kFrame, REC(zoomFactor), kBoth, SUM(zoomFactor)},
    {"faceLightRatio:", Conv::kFloat, Dest::kFrame, REC(faceLightRatio), kBoth,
     SUM(faceLightRatio)},
    {"hdrScope:", Conv::kIntAsFloat, Dest::kFrame, REC(hdrScope), kBoth, kNoSummary},
    {"IRRatio:", Conv::kFloat, Dest::kFrame, REC(IRRatio), kBoth, SUM(IRRatio)},
    {"fBackgroundFixAE:", Conv::kFloat, Dest::kBurst, REC(fBackgroundFixAE), kBoth, kNoSummary},
    {"fBodyFixAE:", Conv::kFloat, Dest::kBurst, REC(fBodyFixAE), kBoth, kNoSummary},
    {"fSkyFixAE:", Conv::kFloat, Dest::kBurst, REC(fSkyFixAE), kBoth, kNoSummary},
    {"EVFixAE:", Conv::kFloat, Dest::kBurst, REC(EVFixAE), kBoth, kNoSummary},
    {"nFaceHighlightThres:", Conv::kFloat, Dest::kFrame, REC(nFaceHighlightThres), kBoth,
     kNoSummary},
    {"CCT:", Conv::kIntAsFloat, Dest::kBurst, REC(CCT), kBoth, SUM(CCT)},
    {"blackLevel[0]:", Conv::kFloat, Dest::kFrame, REC(blackLevel[0]), kBoth, kNoSummary},
    {"blackLevel[1]:", Conv::kFloat, Dest::kFrame, REC(blackLevel[1]), kBoth, kNoSummary},
    {"blackLevel[2]:", Conv::kFloat, Dest::kFrame, REC(blackLevel[2]), kBoth, kNoSummary},
    {"blackLevel[3]:", Conv::kFloat, Dest::kFrame, REC(blackLevel[3]), kBoth, kNoSummary},
    {"frame_sof:", Conv::kLong, Dest::kFrame, REC(frame_sof), kBoth, kNoSummary},
    {"ImageTimestamp:", Conv::kLong, Dest::kFrame, REC(ImageTimestamp), kBoth, kNoSummary},
    {"shutterLag:", Conv::kViaFloat, Dest::kFrame, REC(shutterLag), kBoth, kNoSummary},
    {"uiZoomFactor:", Conv::kFloat, Dest::kFrame, REC(uiZoomFactor), kBoth, kNoSummary},
    {"HDRDetected:", Conv::kInt, Dest::kFrame, REC(HDRDetected), kPlainOnly, kNoSummary},
    {"hdrDetected:", Conv::kInt, Dest::kFrame, REC(HDRDetected), kParamsOnly, kNoSummary},
    {"requestId:", Conv::kLong, Dest::kFrame, REC(requestId), kBoth, kNoSummary},
    {"bEnableFaceEV:", Conv::kInt, Dest::kBurst, REC(bEnableFaceEV), kPlainOnly, kNoSummary},
    {"bEnableBackGroundCurve:", Conv::kInt, Dest::kBurst, REC(bEnableBackGroundCurve), kPlainOnly,
     kNoSummary},
    {"nBackGroundCurveLength:", Conv::kInt, Dest::kBurst, REC(nBackGroundCurveLength), kPlainOnly,
     kNoSummary},
    {"fFaceFixAE:", Conv::kFloat, Dest::kBurst, REC(fFaceFixAE), kPlainOnly, kNoSummary},
    {"hdrEVMinus:", Conv::kIntAsFloat, Dest::kFrame, REC(hdrEVMinus), kPlainOnly, kNoSummary},
    {"colorSensorLux:", Conv::kIntAsFloat, Dest::kFrame, REC(colorSensorLux), kBoth, kNoSummary},
    {"motionType:", Conv::kInt, Dest::kFrame, REC(motionType), kBoth, kNoSummary},
    {"flickermode:", Conv::kInt, Dest::kFrame, REC(flickermode), kBoth, kNoSummary},
    {"burstCaptureType:", Conv::kInt, Dest::kFrame, REC(burstCaptureType), kParamsOnly, kNoSummary},
    {"flickerMagMax:", Conv::kInt, Dest::kFrame, REC(flickerMagMax), kParamsOnly, kNoSummary},
    {"LivephotoMode:", Conv::kInt, Dest::kFrame, REC(LivephotoMode), kPlainOnly, kNoSummary},
    {"livephotoMode:", Conv::kInt, Dest::kFrame, REC(LivephotoMode), kParamsOnly, kNoSummary},
    {"startx:", Conv::kFloat, Dest::kParams, PAR(oisStartX), kParamsOnly, kNoSummary},
    {"startY:", Conv::kFloat, Dest::kParams, PAR(oisStartY), kParamsOnly, kNoSummary},
    {"fullWidth:", Conv::kFloat, Dest::kParams, PAR(oisFullWidth), kParamsOnly, kNoSummary},
    {"fullHeight:", Conv::kFloat, Dest::kParams, PAR(oisFullHeight), kParamsOnly, kNoSummary},
    {"baseFrameIndex:", Conv::kInt, Dest::kParams, PAR(baseFrameIndex), kParamsOnly, kNoSummary},
    {"shutterTimestamp:", Conv::kLong, Dest::kParams, PAR(shutterTimestamp), kParamsOnly,
     kNoSummary},
    {"presetAiScene:", Conv::kInt, Dest::kParams, PAR(presetAiScene), kParamsOnly, kNoSummary},
    {"sceneType:", Conv::kInt, Dest::kParams, PAR(sceneType), kParamsOnly, kNoSummary},
    {"featureType:", Conv::kInt, Dest::kParams, PAR(featureType), kParamsOnly, kNoSummary},
    {"PNCCalibData_enable:", Conv::kFlag, Dest::kParams, PAR(pncCalibDataEnable), kParamsOnly,
     kNoSummary},
    {"captureFeatureRemaped:", Conv::kInt, Dest::kParams, PAR(captureFeatureRemaped), kParamsOnly,
     kNoSummary},
    {"fallbackEnable:", Conv::kFlag, Dest::kHeld, 0, kParamsOnly, kNoSummary},
    {"macroCloseUpEnable:", Conv::kFlag, Dest::kHeld, 0, kParamsOnly, kNoSummary},
    {"evMinusGamma:", Conv::kFlag, Dest::kHeld, 0, kParamsOnly, kNoSummary},
};

// "name=" lines of floats separated by blanks and commas.
struct ArrayKey {
  // Matched as a line prefix; the values start right after it.
  const char* key;
  size_t offset;
  bool burst;  // false: the current frame
  // Tested with knows(); a line whose key the mode does not know is still consumed and dropped.
  uint8_t readers;
  bool ipe;  // always 257 entries, zeros past the values given
};

// Every row here sets burst, so these tables land in the aside record and finish copies them into
// each frame.
const ArrayKey kArrayKeys[] = {
    {"face_curve_x=", REC(face_curve_x), true, kBoth, false},
    {"face_curve_y=", REC(face_curve_y), true, kBoth, false},
    {"background_curve_x=", REC(background_curve_x), true, kPlainOnly, false},
    {"background_curve_y=", REC(background_curve_y), true, kPlainOnly, false},
    {"gamma_table_x=", REC(gamma_table_x), true, kBoth, false},
    {"gamma_table_y=", REC(gamma_table_y), true, kBoth, false},
    {"ipe_gamma_table_x=", REC(ipe_gamma_table_x), true, kBoth, true},
    {"ipe_gamma_table_y=", REC(ipe_gamma_table_y), true, kBoth, true},
};

// "name:" lines of comma-separated floats (at most 9 kept).
struct MatrixKey {
  const char* key;
  size_t offset;
  // True for the matrices kept burst-wide in the aside record; CCM alone goes to the current
  // frame.
  bool burst;
};

const MatrixKey kMatrixKeys[] = {
    {"CCM:", REC(CCM), false},
    {"faceCCM:", REC(faceCCM), true},
    {"skyCCM:", REC(skyCCM), true},
};

// Banners that open the four LSC channel tables. The index in this array is the channel slot in
// lscTable, and the leading blank is part of the matched prefix.
const char* const kLscBanners[4] = {
    " =======LSC Table R=======",
    " =======LSC Table Gr=======",
    " =======LSC Table Gb=======",
    " =======LSC Table B=======",
};

#undef REC
#undef PAR
#undef SUM

// Case-sensitive prefix test; a line shorter than the key compares unequal and fails.
bool startsWith(const std::string& line, const char* key) {
  return line.compare(0, strlen(key), key) == 0;
}

// Conversions in the manner of std::sto*: leading blanks skipped, trailing text ignored. False
// when the text holds no number or the number is out of range.
bool toInt(const std::string& text, int32_t& out) {
  try {
    out = std::stoi(text);
    return true;
  } catch (const std::logic_error&) {
    return false;
  }
}

bool toLong(const std::string& text, int64_t& out) {
  try {
    out = std::stoll(text);
    return true;
  } catch (const std::logic_error&) {
    return false;
  }
}

bool toFloat(const std::string& text, float& out) {
  try {
    out = std::stof(text);
    return true;
  } catch (const std::logic_error&) {
    return false;
  }
}

// Every piece converted as a float; false (out unchanged in meaning) at the first bad one.
bool toFloats(const std::vector<std::string>& pieces, size_t first, std::vector<float>& out) {
  // Cleared first, so after a failure only the values before the bad piece remain; every caller
  // then drops the whole line.
  out.clear();
  for (size_t i = first; i < pieces.size(); ++i) {
    float v;
    if (!toFloat(pieces[i], v)) return false;
    out.push_back(v);
  }
  return true;
}

// Whether a line of table rows continues: its first non-blank character starts a number.
bool startsNumeric(const std::string& line) {
  const size_t p = line.find_first_not_of(" \t");
  if (p == std::string::npos) return false;
  const char c = line[p];
  // A row such as "  -0.5, 1.2" continues a table, while a blank line or a key such as
  // "lsc_width:" ends it.
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Example: clampCount(-3, 8) is 0 and clampCount(12, 8) is 8, so a bad count never indexes past a
// fixed array.
int32_t clampCount(int32_t value, int32_t room) { return std::min(std::max(value, 0), room); }

// Crop corners such as width - 1 or width / 2 + 1024 are computed in 64 bits first and then
// narrowed here; width 0 gives -1.
int32_t clampToInt(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

template <typename T>
void storeAt(void* base, size_t offset, T value) {
  // The typed value is written at a raw byte offset through memcpy, so no aligned typed pointer is
  // formed; the offset must belong to the struct that base points to.
  memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}

float* floatsAt(Record* r, size_t offset) {
  return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(r) + offset);
}

// Copies count floats at the same offset from src to dst; finish uses it to spread the burst
// arrays from the aside record.
void copyFloats(Record& dst, const Record& src, size_t offset, size_t count) {
  memcpy(reinterpret_cast<uint8_t*>(&dst) + offset, reinterpret_cast<const uint8_t*>(&src) + offset,
         count * sizeof(float));
}

// Holds all parse state for one file: the output vectors, the aside record for burst-wide values,
// and counters for the positional blocks. Each block opener calls endBlocks first, so only one
// block is open at a time.
class Reader {
 public:
  // The aside record is zeroed, so a burst field absent from the file reaches every frame as zero.
  Reader(Mode mode, Params* params) : mMode(mode), mParams(params), mAside(new Record()) {
    memset(mAside.get(), 0, sizeof(Record));
  }

  // Filled in the full modes only.
  std::vector<Record> records;
  // Filled in kSummary mode only.
  std::vector<Summary> summaries;

  void readFile(const char* dir, const char* name, int width, int height);

 private:
  // One flag per kind in mClipLogged, so each kind of overflow is logged once per file.
  enum Clip { kClipFaces, kClipFocus, kClipGyro, kClipLsc, kClipPnc, kClipKinds };

  // One line; false when the full readers must stop reading.
  bool readLine(const std::string& line);
  // Returns false only for a frame index below the record count in the full modes; readLine passes
  // that on to stop the file.
  bool readHeader(const std::string& line);
  bool readScalar(const ScalarKey& k, const std::string& line);
  void readCount(const std::string& key, const std::string& line);
  void readCrop(const std::string& line);
  void readMatrix(const MatrixKey& k, const std::string& line);
  void readArray(const ArrayKey& k, const std::string& line);
  void readCls(int which, const std::string& line);
  void readGyroRow(const std::string& key, const std::string& line);
  bool readFaceLine(const std::string& line);
  bool readFocusLine(const std::string& line);
  bool readTableRow(const std::string& line);
  void readPncLine(const std::string& line);
  void finish(int width, int height);

  // The value piece of a "key:value" line, or false (logged) when there is none.
  bool valuePiece(const std::string& line, std::string& value);
  void skip(const std::string& line, const char* why);
  void clipped(Clip kind, const char* what, long long count, int room);
  void endBlocks();

  // kSummary shares the plain bit here, although readScalar never asks in that mode.
  bool knows(uint8_t readers) const {
    return (mMode == Mode::kParams ? (readers & kParamsOnly) : (readers & kPlainOnly)) != 0;
  }
  // Values for the current frame go to the last record. Before the first header there is none, and
  // the handlers then drop the value.
  Record* frame() { return records.empty() ? nullptr : &records.back(); }
  // The lsc size in force: burst-wide for parse, the current frame's for the params reader.
  void lscSize(int32_t& w, int32_t& h) {
    const Record* src = mMode == Mode::kParams ? frame() : mAside.get();
    w = src ? src->lsc_width : 0;
    h = src ? src->lsc_height : 0;
  }

  Mode mMode;
  Params* mParams;
  // Collects burst-wide values until finish: kBurst scalars, burst arrays and matrices, cls, BPS
  // gamma, and the LSC size outside kParams.
  std::unique_ptr<Record> mAside;
  // Counts the lines read; used only in the skip log.
  long long mLineNo = 0;
  // Set by any well-formed cropRegion line while a frame is open. finish then keeps every frame's
  // crop as read, zero where a frame had none.
  bool mCropSeen = false;
  // kSummary only: the last CCT read anywhere, even before the first header, which finish writes
  // into every summary.
  bool mCctSeen = false;
  float mLastCct = 0.0f;
  bool mClipLogged[kClipKinds] = {};

  // Face groups: lines left of the open groups, and the group line index.
  long long mFaceLinesLeft = 0;
  long long mFaceLine = 0;
  // Focus entries: the entry being filled (-1 before the first "id:"), or no list open.
  bool mFocusOpen = false;
  long long mFocusEntry = -1;
  // LSC rows or BPS gamma values following a banner.
  int mLscTable = -1;  // 0..3 while rows are read
  // Rows still expected, taken from the LSC height when the banner was seen.
  long long mLscRowsLeft = 0;
  // Row index within the open LSC table, used for the row-major position.
  long long mLscRow = 0;
  int mBpsTaken = -1;  // >= 0 while BPS gamma rows are read
  // PNC entries: the count as read, and the lines left of the open entries.
  long long mPncLen = 0;
  long long mPncLinesLeft = 0;
  long long mPncLine = 0;
};

// %.40s prints at most 40 characters of the input line, which keeps the log line short.
void Reader::skip(const std::string& line, const char* why) {
  ZV_LOGI("[MetadataUtils] line %lld skipped (%s): %.40s\n", mLineNo, why, line.c_str());
}

// Only the first overflow of each kind is logged; the caller still clamps and drops the excess on
// its own.
void Reader::clipped(Clip kind, const char* what, long long count, int room) {
  if (mClipLogged[kind]) return;
  mClipLogged[kind] = true;
  ZV_LOGI("[MetadataUtils] %s %lld exceeds the room for %d, the rest is dropped\n", what, count,
          room);
}

// The second piece of the split on ':' is taken, so if the value itself holds a colon, only the
// part before that colon is read.
bool Reader::valuePiece(const std::string& line, std::string& value) {
  std::string text = line;
  std::vector<std::string> pieces = StringUtils::split(text, ":");
  if (pieces.size() < 2) {
    skip(line, "no value");
    return false;
  }
  value = pieces[1];
  return true;
}

// Closes every positional block so that a new opener or header inherits no rows from an earlier
// one. mPncLen, mLscRow and the face and PNC line indexes stay as they are, because each opener
// resets its own.
void Reader::endBlocks() {
  mFaceLinesLeft = 0;
  mFocusOpen = false;
  mFocusEntry = -1;
  mLscTable = -1;
  mLscRowsLeft = 0;
  mBpsTaken = -1;
  mPncLinesLeft = 0;
}

bool Reader::readHeader(const std::string& line) {
  std::string text = line;
  // The index is expected in the second piece of the split on '[', ':' and ']'.
  std::vector<std::string> pieces = StringUtils::split(text, "[:]");
  int32_t index;
  if (pieces.size() < 2 || !toInt(pieces[1], index)) {
    skip(line, "frame header without an index");
    // A malformed header opens no frame and closes no block, so the lines after it still go to the
    // previous frame.
    return true;
  }
  endBlocks();
  // Summaries never stop reading, whatever the index.
  if (mMode == Mode::kSummary) {
    Summary s;
    memset(&s, 0, sizeof(s));
    s.frameIndex = index;
    s.zoomFactor = 1.0f;
    summaries.push_back(s);
    return true;
  }
  // Example: after frames 0, 1 and 2, records holds 3, so a header with index 2 ends reading,
  // while index 3 or 7 opens a new frame. The test is on the count, not on the indexes seen.
  if (static_cast<long long>(index) < static_cast<long long>(records.size())) return false;
  records.emplace_back();
  Record& r = records.back();
  memset(&r, 0, sizeof(r));
  r.frameIndex = index;
  // Defaults for keys a frame may lack: a bit depth of 10 and a zoom of 1; everything else starts
  // at zero.
  r.imageBitDepth = 10;
  r.zoomFactor = 1.0f;
  return true;
}

bool Reader::readScalar(const ScalarKey& k, const std::string& line) {
  // In summary mode, keys without a summary offset count as handled. In the full modes, a key the
  // mode does not know returns false, and readLine tries later rows with the same prefix.
  if (mMode == Mode::kSummary) {
    if (k.summaryOffset == kNoSummary) return true;
  } else if (!knows(k.readers)) {
    return false;
  }
  std::string value;
  if (!valuePiece(line, value)) return true;

  // Parsing comes before any destination check, so a bad number is logged even when nothing could
  // hold it.
  int32_t i = 0;
  int64_t l = 0;
  float f = 0.0f;
  bool ok = false;
  switch (k.conv) {
    case Conv::kInt:
    case Conv::kFlag:
    case Conv::kIntAsFloat:
      ok = toInt(value, i);
      break;
    case Conv::kFloat:
    case Conv::kViaFloat:
      ok = toFloat(value, f);
      break;
    case Conv::kLong:
      ok = toLong(value, l);
      break;
  }
  if (!ok) {
    skip(line, "bad number");
    return true;
  }

  void* base = nullptr;
  size_t offset = k.offset;
  if (mMode == Mode::kSummary) {
    // CCT is noted before the empty check, so a CCT line ahead of the first header still reaches
    // finish.
    if (k.conv == Conv::kIntAsFloat && strcmp(k.key, "CCT:") == 0) {
      mCctSeen = true;
      mLastCct = static_cast<float>(i);
    }
    if (summaries.empty()) return true;
    base = &summaries.back();
    offset = static_cast<size_t>(k.summaryOffset);
  } else {
    switch (k.dest) {
      case Dest::kFrame:
        base = frame();
        break;
      case Dest::kBurst:
        base = mAside.get();
        break;
      case Dest::kParams:
        base = mParams;
        break;
      // No base is chosen here, so after the number check the value is written nowhere.
      case Dest::kHeld:
        break;
    }
    // Frame keys before the first header, and params keys when the caller passed no params, end
    // here without a write.
    if (base == nullptr) return true;
  }

  switch (k.conv) {
    case Conv::kInt:
      storeAt<int32_t>(base, offset, i);
      break;
    case Conv::kFlag:
      storeAt<uint8_t>(base, offset, i != 0 ? 1 : 0);
      break;
    case Conv::kIntAsFloat:
      storeAt<float>(base, offset, static_cast<float>(i));
      break;
    case Conv::kFloat:
      storeAt<float>(base, offset, f);
      break;
    case Conv::kViaFloat:
      storeAt<int32_t>(base, offset, numeric::saturateToInt(f));
      break;
    case Conv::kLong:
      storeAt<int64_t>(base, offset, l);
      break;
  }
  return true;
}

// Keys whose value is a count or a size that later lines depend on.
void Reader::readCount(const std::string& key, const std::string& line) {
  std::string value;
  if (!valuePiece(line, value)) return;
  int32_t n;
  if (!toInt(value, n)) {
    skip(line, "bad number");
    return;
  }
  Record* r = frame();
  if (key == "face_cnt:") {
    // The groups follow whether or not there is a frame to hold them.
    endBlocks();
    // Each face group spans five lines, so face_cnt:3 opens 15 lines. A count above kMaxFaces
    // still consumes every group's lines, but faces past the room are not stored; a negative count
    // opens none.
    const long long groups = std::max<int32_t>(n, 0);
    mFaceLinesLeft = groups * 5;
    mFaceLine = 0;
    if (n > MetadataFrameRecord::kMaxFaces) {
      clipped(kClipFaces, "face_cnt", n, MetadataFrameRecord::kMaxFaces);
    }
    if (mMode == Mode::kSummary) {
      if (!summaries.empty()) {
        summaries.back().face_cnt = clampCount(n, MetadataFrameRecord::kMaxFaces);
      }
    } else if (r) {
      r->face_cnt = clampCount(n, MetadataFrameRecord::kMaxFaces);
    }
  } else if (key == "activeNum:") {
    if (n > MetadataFrameRecord::kMaxGyroSamples) {
      clipped(kClipGyro, "activeNum", n, MetadataFrameRecord::kMaxGyroSamples);
    }
    if (r) r->activeNum = clampCount(n, MetadataFrameRecord::kMaxGyroSamples);
  } else if (key == "count:") {
    if (n > MetadataFrameRecord::kMaxFocusEntries) {
      clipped(kClipFocus, "focus count", n, MetadataFrameRecord::kMaxFocusEntries);
    }
    // The clamp bounds the value by kMaxFocusEntries before it is narrowed to uint8_t.
    if (r)
      r->focusCount = static_cast<uint8_t>(clampCount(n, MetadataFrameRecord::kMaxFocusEntries));
  } else if (key == "lsc_width:" || key == "lsc_height:") {
    // kParams keeps the size per frame and drops it before the first header. The other modes keep
    // one burst-wide size in the aside record, which finish copies into every frame in kPlain.
    Record* dst = mMode == Mode::kParams ? r : mAside.get();
    if (dst == nullptr) return;
    (key == "lsc_width:" ? dst->lsc_width : dst->lsc_height) = n;
  } else if (key == "PNCCalibData_len:") {
    // The raw count, floored at 0, sets how many lines the next PNCCalibData: block consumes, so
    // this line must come first. Only the copy kept in params is clamped.
    mPncLen = std::max<int32_t>(n, 0);
    if (n > Params::kPncEntries) clipped(kClipPnc, "PNCCalibData_len", n, Params::kPncEntries);
    if (mParams) mParams->pncCalibDataLen = clampCount(n, Params::kPncEntries);
  }
}

void Reader::readCrop(const std::string& line) {
  std::string text = line;
  std::vector<std::string> pieces = StringUtils::split(text, ", :");
  int32_t v[4];
  if (pieces.size() < 9) {
    skip(line, "missing values");
    return;
  }
  // The four values come from pieces 2, 4, 6 and 8 of the split, skipping the piece before each.
  // All four must parse, or nothing is stored.
  for (int i = 0; i < 4; ++i) {
    if (!toInt(pieces[2 + 2 * i], v[i])) {
      skip(line, "bad number");
      return;
    }
  }
  Record* r = frame();
  // A crop line before the first header is dropped and does not set mCropSeen.
  if (r == nullptr) return;
  mCropSeen = true;
  memcpy(r->cropRegion, v, sizeof(v));
}

void Reader::readMatrix(const MatrixKey& k, const std::string& line) {
  // The key is cut off first, so only the values are split on commas.
  std::string rest = line.substr(strlen(k.key));
  std::vector<float> values;
  if (!toFloats(StringUtils::split(rest, ","), 0, values)) {
    skip(line, "bad number");
    return;
  }
  Record* dst = k.burst ? mAside.get() : frame();
  if (dst == nullptr) return;
  // At most nine values are copied; a shorter line leaves the remaining entries as they were.
  const size_t n = std::min<size_t>(values.size(), 9);
  if (n > 0) memcpy(floatsAt(dst, k.offset), values.data(), n * sizeof(float));
}

void Reader::readArray(const ArrayKey& k, const std::string& line) {
  std::string rest = line.substr(strlen(k.key));
  std::vector<float> values;
  // Values may be separated by blanks, commas or both.
  if (!toFloats(StringUtils::split(rest, " ,"), 0, values)) {
    skip(line, "bad number");
    return;
  }
  Record* dst = k.burst ? mAside.get() : frame();
  if (dst == nullptr) return;
  // IPE tables hold kGammaSize entries and are zero-filled past the values given; a line of 100
  // values leaves entry 100 onward at 0. Other tables hold kTableSize and keep their earlier
  // entries past a short line.
  const size_t room = k.ipe ? MetadataFrameRecord::kGammaSize : MetadataFrameRecord::kTableSize;
  const size_t n = std::min(values.size(), room);
  float* table = floatsAt(dst, k.offset);
  if (n > 0) memcpy(table, values.data(), n * sizeof(float));
  if (k.ipe) std::fill(table + n, table + room, 0.0f);
}

void Reader::readCls(int which, const std::string& line) {
  const size_t colon = line.find(':');
  // Everything after the first colon is read as an index and then a value; "cls[1]:4,0.75" stores
  // index 4 and value 0.75 in slot 1.
  std::string rest = line.substr(colon + 1);
  std::vector<std::string> pieces = StringUtils::split(rest, ", ");
  if (pieces.size() < 2) {
    skip(line, "missing values");
    return;
  }
  int32_t index;
  float value;
  if (!toInt(pieces[0], index) || !toFloat(pieces[1], value)) {
    skip(line, "bad number");
    return;
  }
  // Stored burst-wide whatever the current frame; the last line for each slot wins.
  mAside->clsIndex[which] = index;
  mAside->clsValue[which] = value;
}

void Reader::readGyroRow(const std::string& key, const std::string& line) {
  const size_t colon = line.find(':');
  std::string rest = line.substr(colon + 1);
  std::vector<std::string> pieces = StringUtils::split(rest, ",");
  Record* r = frame();
  const size_t room = MetadataFrameRecord::kMaxGyroSamples;
  // Each row carries one field for all samples, and sample i takes the i-th value, so the x:, y:,
  // z: and timestamp: rows fill the same gyro entries column by column.
  if (key == "timestamp:") {
    std::vector<int64_t> values;
    for (const std::string& p : pieces) {
      int64_t v;
      // One bad piece drops the whole row, so a row never updates only part of the samples.
      if (!toLong(p, v)) {
        skip(line, "bad number");
        return;
      }
      values.push_back(v);
    }
    // Samples past kMaxGyroSamples are logged once and dropped; with no frame open the row is
    // parsed but not stored.
    if (values.size() > room) clipped(kClipGyro, "gyro samples", values.size(), room);
    if (r == nullptr) return;
    for (size_t i = 0; i < std::min(values.size(), room); ++i) r->gyro[i].timestamp = values[i];
    return;
  }
  std::vector<float> values;
  if (!toFloats(pieces, 0, values)) {
    skip(line, "bad number");
    return;
  }
  if (values.size() > room) clipped(kClipGyro, "gyro samples", values.size(), room);
  if (r == nullptr) return;
  for (size_t i = 0; i < std::min(values.size(), room); ++i) {
    MetadataGyroSample& s = r->gyro[i];
    (key == "x:" ? s.x : key == "y:" ? s.y : s.z) = values[i];
  }
}

// A line inside the open face groups (taken by position). True when it was consumed.
bool Reader::readFaceLine(const std::string& line) {
  // Lines are taken by position only. With face_cnt:2 the next ten lines are consumed, and the
  // seventh (mFaceLine 6) belongs to face 1 whatever its key.
  if (mFaceLinesLeft <= 0) return false;
  const long long face = mFaceLine / 5;
  --mFaceLinesLeft;
  ++mFaceLine;
  static const char* const kSides[4] = {"left:", "top:", "right:", "bottom:"};
  for (int side = 0; side < 4; ++side) {
    // The side index follows kSides, so "right:" writes faces[face][2]. A line that matches no
    // side still uses up its place in the group.
    if (!startsWith(line, kSides[side])) continue;
    if (mMode == Mode::kSummary) return true;
    std::string value;
    int32_t v;
    if (!valuePiece(line, value)) return true;
    if (!toInt(value, v)) {
      skip(line, "bad number");
      return true;
    }
    Record* r = frame();
    // Faces past kMaxFaces are parsed and dropped.
    if (r != nullptr && face < MetadataFrameRecord::kMaxFaces) r->faces[face][side] = v;
    return true;
  }
  return true;
}

// A line of the focus entries. True when it was consumed.
bool Reader::readFocusLine(const std::string& line) {
  static const char* const kFields[8] = {
      "id:", "type:", "confidence:", "evaluationScore:", "left:", "top:", "width:", "height:"};
  int field = -1;
  for (int i = 0; i < 8; ++i) {
    if (startsWith(line, kFields[i])) {
      field = i;
      break;
    }
  }
  if (field < 0) return false;
  if (!mFocusOpen) return field >= 4;  // "left:" and the like outside any block: ignored
  // In summary mode, lines of an open focus list are consumed and not stored.
  if (mMode == Mode::kSummary) return true;
  std::string value;
  int32_t v;
  if (!valuePiece(line, value)) return true;
  if (!toInt(value, v)) {
    skip(line, "bad number");
    return true;
  }
  // Each "id:" starts the next entry, so fields before the first id are dropped. Entries past
  // kMaxFocusEntries are counted, logged once and dropped.
  if (field == 0) {
    ++mFocusEntry;
    if (mFocusEntry >= MetadataFrameRecord::kMaxFocusEntries) {
      clipped(kClipFocus, "focus entry", mFocusEntry + 1, MetadataFrameRecord::kMaxFocusEntries);
    }
  }
  Record* r = frame();
  if (r == nullptr || mFocusEntry < 0 || mFocusEntry >= MetadataFrameRecord::kMaxFocusEntries) {
    return true;
  }
  // Fields are written by position from id on, so the focus entry must hold these eight int32
  // values in the order of kFields.
  int32_t* entry = &r->focus[mFocusEntry].id;
  entry[field] = v;
  return true;
}

// A row following an LSC or BPS gamma banner. True when it was consumed.
bool Reader::readTableRow(const std::string& line) {
  // A non-numeric line ends the LSC rows early. It then falls through, and because the LSC banner
  // closed any BPS rows, it is handed back to readLine unconsumed.
  if (mLscTable >= 0 && mLscRowsLeft > 0 && !startsNumeric(line)) mLscRowsLeft = 0;
  if (mLscTable >= 0 && mLscRowsLeft > 0) {
    --mLscRowsLeft;
    const long long row = mLscRow++;
    if (mMode == Mode::kSummary) return true;
    std::string text = line;
    std::vector<float> values;
    if (!toFloats(StringUtils::split(text, ", "), 0, values)) {
      skip(line, "bad number");
      return true;
    }
    int32_t w, h;
    lscSize(w, h);
    Record* r = frame();
    // With no frame or no width, the rows are still consumed but not stored.
    if (r == nullptr || w <= 0) return true;
    const long long cols = std::min<long long>(values.size(), w);
    for (long long c = 0; c < cols; ++c) {
      // Rows are laid out row-major with w columns: with w = 17, row 2 column 3 lands at 2*17+3 =
      // 37. Values past w in a row, and cells past kTableSize, are dropped.
      const long long at = row * w + c;
      if (at >= MetadataFrameRecord::kTableSize) break;
      r->lscTable[mLscTable][at] = values[c];
    }
    return true;
  }
  // Reached once the LSC rows are used up, which closes that table.
  mLscTable = -1;
  if (mBpsTaken >= 0) {
    // Any non-numeric line closes the BPS rows and is handed back to readLine.
    if (!startsNumeric(line)) {
      mBpsTaken = -1;
      return false;
    }
    if (mMode == Mode::kSummary) return true;
    std::string text = line;
    std::vector<float> values;
    if (!toFloats(StringUtils::split(text, ", "), 0, values)) {
      skip(line, "bad number");
      return true;
    }
    // Values fill bpsGamma in order across rows. Once kGammaSize are taken the block closes, and
    // later numeric lines are routed normally.
    for (float v : values) {
      if (mBpsTaken >= MetadataFrameRecord::kGammaSize) break;
      mAside->bpsGamma[mBpsTaken++] = v;
    }
    if (mBpsTaken >= MetadataFrameRecord::kGammaSize) mBpsTaken = -1;
    return true;
  }
  return false;
}

// A line of the open PNC entries: the entry's integer, then its values.
void Reader::readPncLine(const std::string& line) {
  // Lines pair up per entry: PNCCalibData_len:3 makes six lines follow, and mPncLine 4 is entry
  // 2's integer while mPncLine 5 holds its values.
  const long long entry = mPncLine / 2;
  const bool first = mPncLine % 2 == 0;
  --mPncLinesLeft;
  ++mPncLine;
  int16_t* slots = nullptr;
  // Entries past kPncEntries, or any entry when there are no params, are parsed and checked but
  // not stored.
  if (mParams != nullptr && entry < Params::kPncEntries) slots = mParams->pncCalibData[entry];
  if (first) {
    int32_t v;
    // The whole line is read as the integer for slot 0.
    if (!toInt(line, v)) {
      skip(line, "bad number");
      return;
    }
    if (slots) slots[0] = static_cast<int16_t>(v);
    return;
  }
  std::string text = line;
  std::vector<float> values;
  if (!toFloats(StringUtils::split(text, ","), 0, values)) {
    skip(line, "bad number");
    return;
  }
  if (slots == nullptr) return;
  // Up to kPncWords - 1 values fill slots 1 onward. Each goes through saturateToInt before it is
  // narrowed to int16_t.
  const size_t n = std::min<size_t>(values.size(), Params::kPncWords - 1);
  for (size_t i = 0; i < n; ++i) {
    slots[1 + i] = static_cast<int16_t>(numeric::saturateToInt(values[i]));
  }
}

bool Reader::readLine(const std::string& line) {
  // The frame header is checked before any open block, so a well-formed header always closes rows
  // left from the last frame.
  if (startsWith(line, "[InputFrameIndex:")) return readHeader(line);
  // Open PNC entries take each line whole, whatever its prefix, so they come before every other
  // check except the header.
  if (mMode == Mode::kParams && mPncLinesLeft > 0) {
    readPncLine(line);
    return true;
  }
  // Face and table rows are positional and come before keyed handling, since their lines can look
  // like keys; face sides share names with focus fields.
  if (readFaceLine(line)) return true;
  if (readTableRow(line)) return true;

  for (int t = 0; t < 4; ++t) {
    if (startsWith(line, kLscBanners[t])) {
      endBlocks();
      int32_t w, h;
      lscSize(w, h);
      mLscTable = t;
      mLscRow = 0;
      // The rows expected come from the LSC height in force. With a height of 0 or less, the table
      // closes at the next line.
      mLscRowsLeft = std::max<int32_t>(h, 0);
      // Only logged here; readTableRow itself drops cells past kTableSize.
      if (w > 0 && h > 0 && static_cast<long long>(w) * h > MetadataFrameRecord::kTableSize) {
        clipped(kClipLsc, "lsc_width x lsc_height", static_cast<long long>(w) * h,
                MetadataFrameRecord::kTableSize);
      }
      return true;
    }
  }
  if (startsWith(line, " =======bps gamma=======")) {
    endBlocks();
    mBpsTaken = 0;
    return true;
  }
  // In kParams these banners are consumed; the rows below them are still routed by their own keys.
  if (mMode == Mode::kParams && (startsWith(line, " =======ois data=======") ||
                                 startsWith(line, " =======gyro data======="))) {
    return true;
  }
  if (startsWith(line, "PNCCalibData:")) {
    // Outside kParams the PNC block is never opened, so the lines under it go through normal
    // routing.
    if (mMode != Mode::kParams) return true;
    endBlocks();
    // Uses the length from an earlier PNCCalibData_len: line; without one, no lines are taken.
    mPncLinesLeft = mPncLen * 2;
    mPncLine = 0;
    return true;
  }
  if (startsWith(line, "focusIndexArray:")) {
    endBlocks();
    mFocusOpen = true;
    mFocusEntry = -1;
    return true;
  }
  // Focus fields are matched before count and scalar keys. left:, top:, width: and height: are
  // consumed here even when no focus list is open.
  if (readFocusLine(line)) return true;

  // Count keys change how later lines are read, so they are handled before the generic tables.
  // PNCCalibData_len: is consumed and ignored outside kParams.
  static const char* const kCountKeys[] = {
      "face_cnt:", "activeNum:", "count:", "lsc_width:", "lsc_height:", "PNCCalibData_len:"};
  for (const char* key : kCountKeys) {
    if (!startsWith(line, key)) continue;
    if (strcmp(key, "PNCCalibData_len:") == 0 && mMode != Mode::kParams) return true;
    readCount(key, line);
    return true;
  }
  if (startsWith(line, "cropRegion:")) {
    if (mMode != Mode::kSummary) readCrop(line);
    return true;
  }
  // Summary mode reads none of cls, matrices, arrays or gyro rows.
  if (mMode != Mode::kSummary) {
    if (startsWith(line, "cls[0]:") || startsWith(line, "cls[1]:")) {
      // line[4] is the digit inside "cls[0]:" or "cls[1]:", which gives slot 0 or 1.
      readCls(line[4] - '0', line);
      return true;
    }
    for (const MatrixKey& k : kMatrixKeys) {
      if (startsWith(line, k.key)) {
        readMatrix(k, line);
        return true;
      }
    }
    for (const ArrayKey& k : kArrayKeys) {
      if (startsWith(line, k.key)) {
        if (knows(k.readers)) readArray(k, line);
        return true;
      }
    }
    static const char* const kGyroKeys[] = {"x:", "y:", "z:", "timestamp:"};
    for (const char* key : kGyroKeys) {
      if (startsWith(line, key)) {
        readGyroRow(key, line);
        return true;
      }
    }
  }
  // A key the mode does not know makes readScalar return false, and the search goes on. A line
  // that matches nothing is dropped, and readLine still returns true.
  for (const ScalarKey& k : kScalarKeys) {
    if (startsWith(line, k.key) && readScalar(k, line)) return true;
  }
  return true;
}

void Reader::finish(int width, int height) {
  if (mMode == Mode::kSummary) {
    // The last CCT read replaces every summary's CCT, including the values stored per summary
    // while reading.
    if (mCctSeen) {
      for (Summary& s : summaries) s.CCT = mLastCct;
    }
    return;
  }
  if (records.empty()) return;
  // The default crop spans the image: for 4000 x 3000 it is {0, 0, 3999, 2999}.
  int32_t crop[4] = {0, 0, clampToInt(static_cast<int64_t>(width) - 1),
                     clampToInt(static_cast<int64_t>(height) - 1)};
  // Only the last frame's data_zoom_mode chooses the default. With mode 1 and 4000 x 3000, the
  // crop is {1024, 768, 3024, 2268}.
  if (records.back().data_zoom_mode == 1) {
    crop[0] = 1024;
    crop[1] = 768;
    crop[2] = clampToInt(static_cast<int64_t>(width / 2) + 1024);
    crop[3] = clampToInt(static_cast<int64_t>(height / 2) + 768);
  }
  const Record& a = *mAside;
  for (Record& r : records) {
    // The default crop is written only when no crop line was read; otherwise frames keep their own
    // crop, zero where they had none.
    if (!mCropSeen) memcpy(r.cropRegion, crop, sizeof(crop));
    for (float& level : r.blackLevel) {
      // Black levels above 1000 are scaled by 1/16, so 4096 becomes 256; lower values are kept.
      if (level > 1000.0f) level *= 0.0625f;
    }
    // Burst-wide values from the aside record overwrite each frame's copy, so the last value read
    // anywhere in the file applies to all frames.
    r.bEnableBackgroundEV = a.bEnableBackgroundEV;
    r.bEnableBodyEV = a.bEnableBodyEV;
    r.bEnableSkyEV = a.bEnableSkyEV;
    r.bTurnONTCM = a.bTurnONTCM;
    r.bEnableFaceCurve = a.bEnableFaceCurve;
    r.bEnableFaceEV = a.bEnableFaceEV;
    r.bEnableBackGroundCurve = a.bEnableBackGroundCurve;
    r.fBackgroundFixAE = a.fBackgroundFixAE;
    r.fBodyFixAE = a.fBodyFixAE;
    r.fSkyFixAE = a.fSkyFixAE;
    r.EVFixAE = a.EVFixAE;
    r.fFaceFixAE = a.fFaceFixAE;
    r.nFaceCurveLength = a.nFaceCurveLength;
    r.gamma_table_len = a.gamma_table_len;
    r.nBackGroundCurveLength = a.nBackGroundCurveLength;
    r.CCT = a.CCT;
    memcpy(r.clsIndex, a.clsIndex, sizeof(a.clsIndex));
    memcpy(r.clsValue, a.clsValue, sizeof(a.clsValue));
    memcpy(r.bpsGamma, a.bpsGamma, sizeof(a.bpsGamma));
    memcpy(r.faceCCM, a.faceCCM, sizeof(a.faceCCM));
    memcpy(r.skyCCM, a.skyCCM, sizeof(a.skyCCM));
    // Each array key's table is copied, kTableSize floats at a time, from the aside record.
    for (const ArrayKey& k : kArrayKeys) copyFloats(r, a, k.offset, Record::kTableSize);
    // In kParams, each frame keeps the LSC size it read for itself.
    if (mMode == Mode::kPlain) {
      r.lsc_width = a.lsc_width;
      r.lsc_height = a.lsc_height;
    }
    // lscValid is 1 when the size product is positive; the product is taken in 64 bits.
    r.lscValid = static_cast<long long>(r.lsc_width) * r.lsc_height > 0 ? 1 : 0;
  }
}

void Reader::readFile(const char* dir, const char* name, int width, int height) {
  // A null dir or name returns with no records or summaries.
  if (dir == nullptr || name == nullptr) return;
  char path[1024];
  snprintf(path, sizeof(path), "%s/%s", dir, name);
  // The joined path goes through platform::devicePath before opening. A failure to open is logged
  // and leaves the result empty.
  std::ifstream in(platform::devicePath(path));
  if (!in.is_open()) {
    ZV_LOGI("[MetadataUtils] cannot open %s\n", path);
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    ++mLineNo;
    // Reading stops only when readLine returns false, and finish runs either way.
    if (!readLine(line)) break;
  }
  finish(width, height);
}

}  // namespace

// Splits a name such as "scene_night_4000x3000.txt" into a = "scene", b = "night", width 4000 and
// height 3000. Five pieces are needed, the last four being the groups, and a, b, width and height
// change only on success.
bool MetadataUtils::getInfos(std::string& fileName, std::string& a, std::string& b, int& width,
                             int& height) {
  std::vector<std::string> groups = StringUtils::splitRegex(fileName, "(.*)_(.*)_(.*)x(.*).txt");
  int32_t w, h;
  if (groups.size() != 5 || !toInt(groups[3], w) || !toInt(groups[4], h)) {
    ZV_LOGI("[MetadataUtils] file name %.64s does not give a size\n", fileName.c_str());
    return false;
  }
  a = groups[1];
  b = groups[2];
  width = w;
  height = h;
  return true;
}

// Full frame records with no params; the LSC size is kept burst-wide.
std::vector<MetadataFrameRecord> MetadataUtils::parse(const char* dir, const char* name, int width,
                                                      int height) {
  Reader reader(Mode::kPlain, nullptr);
  reader.readFile(dir, name, width, height);
  return std::move(reader.records);
}

// The same records, plus params-only keys written into params. With a null params, those values
// are parsed and dropped.
std::vector<MetadataFrameRecord> MetadataUtils::parse(const char* dir, const char* name, int width,
                                                      int height,
                                                      ZuveraVozProcess_InputParams* params) {
  Reader reader(Mode::kParams, params);
  reader.readFile(dir, name, width, height);
  return std::move(reader.records);
}

// One summary per well-formed frame header, holding only the summary keys, the face count and the
// last CCT; reading never stops early on an index.
std::vector<MetadataFrameSummary> MetadataUtils::parse1(const char* dir, const char* name,
                                                        int width, int height) {
  Reader reader(Mode::kSummary, nullptr);
  reader.readFile(dir, name, width, height);
  return std::move(reader.summaries);
}
