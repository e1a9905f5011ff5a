// Reader of the text files in which a camera pipeline dumps, frame by frame, the capture
// metadata of a multi-frame raw burst, so that the multi-frame algorithm can run offline on
// dumped data. The file "<dir>/<name>" is opened through the device-path mapping
// (platform/device_path.h) and read line by line.
//
// The text format, as this reader takes it:
//  - Every key stands at the very start of its line; lines that start with no known key are
//    skipped. A frame header "[InputFrameIndex:<n>]" starts a frame. The full readers stop at a
//    header whose index is lower than the number of frames read so far; parse1 keeps every one.
//  - "key:value" lines: the value is the second non-empty piece between colons, converted as the
//    field needs (leading blanks skipped, trailing text ignored). Keys marked "via float" are
//    read as floats and stored truncated with the saturating conversion (NaN gives 0,
//    out-of-range values saturate); keys whose integer text is stored as a float ("hdrScope:",
//    "CCT:", "hdrEVMinus:", "colorSensorLux:") are read as integers.
//  - "cropRegion:" lines, split on ",", " " and ":", carry the four integers at pieces 2, 4, 6
//    and 8 (a name before each value).
//  - "CCM:", "faceCCM:" and "skyCCM:" carry comma-separated floats (at most 9 are kept).
//  - "face_curve_x=" ... "ipe_gamma_table_y=" carry floats separated by blanks and commas
//    (at most 1,024 kept; the two IPE gamma tables always take 257 entries, zeros past the
//    values given).
//  - " =======LSC Table R/Gr/Gb/B=======" banners are followed by lsc_height rows of lsc_width
//    values separated by ", ", stored row after row; values whose place falls outside the
//    1,024 entries of a table, or past lsc_width in a row, are dropped. A line that does not
//    start with a number ends the rows early and is read as usual.
//  - " =======bps gamma=======" is followed by rows of ", "-separated values until 257 values
//    were taken or a line not starting with a number comes.
//  - Faces: "face_cnt:<n>" is followed by n groups of five lines. The five lines of a group are
//    taken by position: among them, "left:", "top:", "right:" and "bottom:" fill face j; the
//    fifth line (a label of the face, whatever it holds) is read and ignored. Faces past the
//    fifth are consumed and dropped; the stored count (record and summary) is clipped to 0..5.
//  - Focus: "count:" gives the entry count (stored clipped to 0..10 in one byte);
//    "focusIndexArray:" opens the entries, and each "id:" line starts the next one, whose
//    "type:", "confidence:", "evaluationScore:", "left:", "top:", "width:" and "height:"
//    lines follow. Entries past the tenth are dropped. Outside a face group and outside the
//    focus entries, "left:", "top:", "width:" and "height:" lines are ignored.
//  - Gyro: "activeNum:" (stored clipped to 0..30), "frame_sof:", then "x:", "y:", "z:" and
//    "timestamp:" rows with one comma-separated value per sample. A row fills at most the 30
//    samples the record has room for, whatever activeNum says.
//  - "cls[0]:" and "cls[1]:" carry an integer and a float ("cls[0]:3, 0.25").
//  - The reader with params: after "PNCCalibData:", each of the entries counted by the
//    "PNCCalibData_len:" line read before it takes two lines: an integer, kept as the entry's
//    first 16-bit slot, then up to 129 comma-separated values (read as floats, truncated with the
//    saturating conversion) in slots 1 to 129; each slot keeps the low 16 bits. Entries past the
//    20 that fit are consumed and dropped, and the stored PNCCalibData_len is clipped to 0..20.
//    The flags of "fallbackEnable:", "macroCloseUpEnable:" and "evMinusGamma:" are read and kept
//    by the reader only.
//  - Values that describe the whole burst are held aside and copied into every frame at the end:
//    the EV switches ("bEnableBackgroundEV:", "bEnableBodyEV:", "bEnableSkyEV:", "bTurnONTCM:",
//    "bEnableFaceCurve:", "bEnableFaceEV:", "bEnableBackGroundCurve:"), the fixed EV values
//    ("fBackgroundFixAE:", "fBodyFixAE:", "fSkyFixAE:", "EVFixAE:", "fFaceFixAE:"), the curve
//    lengths ("nFaceCurveLength:", "gamma_table_len:", "nBackGroundCurveLength:"), the curve and
//    gamma tables, the lsc size (parse only), "CCT:", "cls[0]:", "cls[1]:", the BPS gamma table
//    and the face and sky CCMs. Burst-wide lines and lines that write into params are taken
//    wherever they stand; lines for the current frame that come before the first frame header
//    have no frame to go to and are ignored.
//  - A frame header ends any face group, focus list, table rows or PNC entry still open.
//  - A line with missing pieces or a number that does not convert (a fault of the file) is
//    skipped with a log line; a count beyond the room it fills is clipped, logged once per file.
//
// After reading, the full readers set every frame's crop region when the file had none
// ({0, 0, width - 1, height - 1}, or {1024, 768, width / 2 + 1024, height / 2 + 768} when the last
// frame's data_zoom_mode is 1), scale black levels above 1000 by 0.0625, copy the burst-wide
// values and set the LSC valid flag from the lsc size.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// One frame of the burst (53,504 bytes).
struct MetadataGyroSample {
  float x;
  float y;
  float z;
  uint8_t reserved[4];
  int64_t timestamp;
};
static_assert(sizeof(MetadataGyroSample) == 24, "gyro sample layout");

struct MetadataFocusEntry {
  int32_t id;
  int32_t type;
  int32_t confidence;
  int32_t evaluationScore;
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};
static_assert(sizeof(MetadataFocusEntry) == 32, "focus entry layout");

struct MetadataFrameRecord {
  static constexpr int kMaxFaces = 5;
  static constexpr int kMaxGyroSamples = 30;
  static constexpr int kMaxFocusEntries = 10;
  static constexpr int kTableSize = 1024;
  static constexpr int kGammaSize = 257;

  // Group 1
  int32_t frameIndex;
  int32_t EV;          // via float
  int32_t MetaEV;      // via float
  int32_t bFlashUsed;  // via float
  int32_t luxIndex;
  int32_t expIndex;
  int32_t inputMode;
  int32_t data_zoom_mode;
  int32_t camera_state;
  int32_t modelID;
  int32_t captureMode;  // via float
  int32_t sensorID;
  int32_t camera_mode;
  int32_t scene_mode;
  int32_t isIZoomMode;
  int32_t raw_format;
  int32_t pattern_type;
  int32_t imageBitDepth;
  int32_t device_orientation;
  // Group 2
  int32_t lscValid;
  int32_t lsc_width;
  int32_t lsc_height;
  int32_t bEnableBackgroundEV;
  int32_t bEnableBodyEV;
  int32_t bEnableSkyEV;
  int32_t bTurnONTCM;
  int32_t bEnableFaceCurve;
  int32_t nFaceCurveLength;
  int32_t gamma_table_len;
  // Group 3
  float redGain;
  float blueGain;
  float totalGain;
  float sensorGain;
  float ispGain;
  float ISO;
  float shutter;
  float adrc_gain;
  float darkBoostGain;
  float zoomFactor;
  float faceLightRatio;
  float hdrScope;
  float IRRatio;
  float fBackgroundFixAE;
  float fBodyFixAE;
  float fSkyFixAE;
  float reserved0;
  float EVFixAE;
  float nFaceHighlightThres;
  float CCT;
  // Group 4
  int32_t faces[kMaxFaces][4];  // left, top, right, bottom
  int32_t face_cnt;
  int32_t cropRegion[4];  // x, y, right, bottom
  float blackLevel[4];
  float CCM[9];
  // Group 5
  float lscTable[4][kTableSize];  // R, Gr, Gb, B
  float face_curve_x[kTableSize];
  float face_curve_y[kTableSize];
  float gamma_table_x[kTableSize];
  float gamma_table_y[kTableSize];
  float ipe_gamma_table_x[kTableSize];
  float ipe_gamma_table_y[kTableSize];
  int32_t clsIndex[2];
  float clsValue[2];
  float bpsGamma[kGammaSize];
  float faceCCM[9];
  // Group 6
  int32_t activeNum;
  int64_t frame_sof;
  MetadataGyroSample gyro[kMaxGyroSamples];
  // Group 7
  int64_t ImageTimestamp;
  int32_t shutterLag;  // via float
  float uiZoomFactor;
  int32_t HDRDetected;
  int64_t requestId;
  uint8_t focusCount;
  MetadataFocusEntry focus[kMaxFocusEntries];
  float skyCCM[9];
  int32_t bEnableFaceEV;
  int32_t bEnableBackGroundCurve;
  int32_t nBackGroundCurveLength;
  float fFaceFixAE;
  float background_curve_x[kTableSize];
  float background_curve_y[kTableSize];
  float hdrEVMinus;
  float colorSensorLux;
  int32_t motionType;
  uint8_t reserved1[1024];
  int32_t flickermode;
  int32_t burstCaptureType;
  int32_t flickerMagMax;
  int32_t LivephotoMode;
  uint8_t reserved2[732];
};
static_assert(sizeof(MetadataFrameRecord) == 53504, "frame record size");
static_assert(offsetof(MetadataFrameRecord, lscValid) == 76, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, redGain) == 116, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, faces) == 196, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, CCM) == 312, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, lscTable) == 348, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, clsIndex) == 41308, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, activeNum) == 42388, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, frame_sof) == 42392, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, ImageTimestamp) == 43120, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, requestId) == 43144, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, focusCount) == 43152, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, focus) == 43156, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, background_curve_x) == 43528, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, motionType) == 51728, "frame record layout");
static_assert(offsetof(MetadataFrameRecord, flickermode) == 52756, "frame record layout");

// The short record of parse1 (76 bytes).
struct MetadataFrameSummary {
  int32_t frameIndex;
  int32_t reserved0;
  int32_t luxIndex;
  int32_t expIndex;
  int32_t camera_mode;
  int32_t scene_mode;
  int32_t isIZoomMode;
  float totalGain;
  float sensorGain;
  float ispGain;
  float ISO;
  float shutter;
  float adrc_gain;
  float darkBoostGain;
  float zoomFactor;
  float faceLightRatio;
  float IRRatio;
  float CCT;  // the last "CCT:" of the file, in every record
  int32_t face_cnt;
};
static_assert(sizeof(MetadataFrameSummary) == 76, "summary record size");

// The input record of the outside multi-frame algorithm, as far as this reader writes into it;
// the rest of its bytes belong to that algorithm and are left as they are.
struct ZuveraVozProcess_InputParams {
  static constexpr int kPncEntries = 20;
  static constexpr int kPncWords = 130;

  uint8_t reserved0[16];
  int32_t baseFrameIndex;
  uint8_t reserved1[288];
  float oisStartX;
  float oisStartY;
  float oisFullWidth;
  float oisFullHeight;
  uint8_t reserved2[188];
  int64_t shutterTimestamp;
  int32_t presetAiScene;
  int32_t sceneType;
  uint8_t reserved3[4];
  int32_t featureType;
  uint8_t reserved4[1816];
  uint8_t pncCalibDataEnable;
  uint8_t reserved5[3];
  int32_t pncCalibDataLen;
  int16_t pncCalibData[kPncEntries][kPncWords];
  uint8_t reserved6[8];
  int32_t captureFeatureRemaped;
  uint8_t reserved7[4];
};
static_assert(offsetof(ZuveraVozProcess_InputParams, baseFrameIndex) == 16, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, oisStartX) == 308, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, oisFullHeight) == 320, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, shutterTimestamp) == 512, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, presetAiScene) == 520, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, sceneType) == 524, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, featureType) == 532, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, pncCalibDataEnable) == 2352, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, pncCalibDataLen) == 2356, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, pncCalibData) == 2360, "params layout");
static_assert(offsetof(ZuveraVozProcess_InputParams, captureFeatureRemaped) == 7568,
              "params layout");

class MetadataUtils {
 public:
  MetadataUtils() = default;
  virtual ~MetadataUtils() = default;

  // Decodes "<a>_<b>_<width>x<height>.txt" (the groups of "(.*)_(.*)_(.*)x(.*).txt", greedy).
  // Returns false, leaving every output untouched, when the name does not match or a size is
  // not a number.
  bool getInfos(std::string& fileName, std::string& a, std::string& b, int& width, int& height);

  // Full records of every frame; empty when the file cannot be opened (or dir or name is null).
  std::vector<MetadataFrameRecord> parse(const char* dir, const char* name, int width, int height);
  // The same records for the key set of the multi-frame algorithm's input; some keys are written
  // into params (which may be null: they are then dropped).
  std::vector<MetadataFrameRecord> parse(const char* dir, const char* name, int width, int height,
                                         ZuveraVozProcess_InputParams* params);
  // One summary per frame header.
  std::vector<MetadataFrameSummary> parse1(const char* dir, const char* name, int width,
                                           int height);
};
