// The gamma tuning file reader (json-c).
#include "modules/odt/cpu/GammaConfigParams.h"

#include <float.h>
#include <json-c/json.h>
#include <stdio.h>

#include <cmath>
#include <string>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "platform/device_path.h"

namespace {

// The source name passed to the memory accounting in getInstance and release, so the instance's
// creation and release are recorded under one name.
constexpr const char* kSource = "GammaConfigParams";
constexpr const char* kTuningFolder = "/odm/etc/camera";
constexpr const char* kTuningName = "gamma_photo_sdr_conf";
// Entries in each record's gammaTable. parseRecords asks for exactly this many elements in the
// file's "gammaTable" array, which matches the 257-entry arrays of both record types.
constexpr int kGammaTableSize = 257;

// A JSON number narrowed to float: values beyond the float range become infinities (the
// conversion itself would be undefined for them), NaN stays NaN.
float narrowToFloat(double value) {
  // Comparisons with NaN are false, so NaN passes both tests and reaches the cast. For example,
  // 1e39 becomes +infinity, -1e39 becomes -infinity, and 3.5 stays 3.5.
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

// The member holding the records for a camera type, or null for an unknown type.
const char* cameraMember(int cameraType) {
  // Only these exact values match. A combined value such as 3 falls to default and gives null,
  // which parseGammaParams reports as an unsupported mode.
  switch (cameraType) {
    case 1:
      return "MainGammaSet";
    case 2:
      return "UWGammaSet";
    case 4:
      return "TeleGammaSet";
    case 8:
      return "UteleGammaSet";
    case 16:
      return "FrontGammaSet";
    default:
      return nullptr;
  }
}

// The array member `name` of object, or null after the log line when it is missing or not an
// array (a null object or name is logged by the caller).
json_object* arrayMember(json_object* object, const char* name) {
  // A null result covers a missing member, and the caller cannot tell that apart from other
  // lookups that give null. Both log the same line.
  json_object* array = json_object_object_get(object, name);
  if (array == nullptr) {
    ODT_LOGI("[GammaConfigParams] json_array_object is null");
    return nullptr;
  }
  if (!json_object_is_type(array, json_type_array)) {
    ODT_LOGI("[GammaConfigParams] Json object is not array object!!!");
    return nullptr;
  }
  return array;
}

// Fills values from the array member: T is int or float.
template <typename T, typename Read>
int readArray(json_object* object, const char* name, T* values, int count, Read read) {
  if (object == nullptr || name == nullptr || values == nullptr) {
    ODT_LOGI("[GammaConfigParams] jsonObjectPtr or tag or defaultValuePtr is NULL: %p, %p, %p",
             static_cast<void*>(object), static_cast<const void*>(name),
             static_cast<void*>(values));
    return -1;
  }
  json_object* array = arrayMember(object, name);
  if (array == nullptr) return -1;
  // A negative count is rejected before the cast to size_t. A count of 0 accepts only an empty
  // array and writes nothing.
  if (count < 0 || json_object_array_length(array) != static_cast<size_t>(count)) {
    ODT_LOGI("[GammaConfigParams] Error Length of Json Array object!!!");
    return -1;
  }
  // Elements are written in order, so a null element at index i leaves values[0 .. i - 1] written
  // and the rest as they were. A wrong length returns before any write.
  for (int i = 0; i < count; ++i) {
    json_object* element = json_object_array_get_idx(array, static_cast<size_t>(i));
    if (element == nullptr) {
      ODT_LOGI("[GammaConfigParams] json_array_object '%s' is null", name);
      return -1;
    }
    values[i] = read(element);
  }
  return 0;
}

// Appends one record per element of the list `listName` of cameraSet. `kind` names the record
// in the log lines ("Noface" or "Face").
template <typename Record, typename ReadScalars>
int parseRecords(GammaConfigParams& config, json_object* cameraSet, const char* listName,
                 const char* kind, std::vector<Record>& records, ReadScalars readScalars) {
  if (cameraSet == nullptr) {
    ODT_LOGI("[GammaConfigParams] json object is NULL in %sGamma params parser!!!", kind);
    return -1;
  }
  json_object* list = json_object_object_get(cameraSet, listName);
  if (list == nullptr || !json_object_is_type(list, json_type_array)) {
    ODT_LOGI("[GammaConfigParams] Json object is NULL or not array object!!!");
    return -1;
  }
  const size_t length = json_object_array_length(list);
  for (size_t i = 0; i < length; ++i) {
    json_object* element = json_object_array_get_idx(list, i);
    // Value-initialising the record sets every field to 0. Members and table entries the file does
    // not supply therefore stay 0 in the appended record.
    Record record{};
    readScalars(element, record);
    // A failed table read is logged but does not fail the list, and the record is still appended.
    // A wrong-length table leaves all 257 entries 0, because readArray rejects it before writing.
    if (config.getConfigParams(element, "gammaTable", record.gammaTable, kGammaTableSize) != 0) {
      // Kept as the file gives it: the entries that could not be read stay 0.
      ODT_LOGI("[GammaConfigParams] %s[%zu] gammaTable is incomplete, missing entries are 0",
               listName, i);
    }
    // The record is copied onto the end of the caller's vector after whatever it already held.
    // Nothing here clears the vectors.
    records.push_back(record);
  }
  return 0;
}

}  // namespace

// The instance shared by getInstance and release. It is null before the first getInstance and
// after each release.
GammaConfigParams* GammaConfigParams::sInstance = nullptr;

GammaConfigParams* GammaConfigParams::getInstance() {
  // Creation and the accounting registration happen only when no instance exists. Later calls
  // return the same pointer.
  if (sInstance == nullptr) {
    sInstance = new GammaConfigParams();
    hr_ixen::Native::create(sInstance, sizeof(GammaConfigParams), kSource, __LINE__);
  }
  return sInstance;
}

void GammaConfigParams::release() {
  if (sInstance == nullptr) return;
  // The instance is taken out of the accounting before it is deleted. The pointer is then reset,
  // so a later getInstance creates a fresh instance.
  hr_ixen::Native::release(sInstance, kSource, __LINE__);
  delete sInstance;
  sInstance = nullptr;
}

int GammaConfigParams::parse(int, int cameraType, std::vector<NofaceGammaParams>& noface,
                             std::vector<FaceGammaParams>& face) {
  char path[512];
  // The two constants give a path far shorter than the 512-byte buffer, so snprintf does not
  // truncate it.
  snprintf(path, sizeof(path), "%s/%s.json", kTuningFolder, kTuningName);
  // Any result other than -1 maps to 0.
  return parseGammaParams(path, cameraType, noface, face) == -1 ? -1 : 0;
}

int GammaConfigParams::parseGammaParams(const char* path, int cameraType,
                                        std::vector<NofaceGammaParams>& noface,
                                        std::vector<FaceGammaParams>& face) {
  const std::string mapped = platform::devicePath(path);
  // An empty mapped path skips the file read. It and a file that cannot be read as JSON both give
  // -1 with the same log line.
  json_object* root = mapped.empty() ? nullptr : json_object_from_file(mapped.c_str());
  if (root == nullptr) {
    ODT_LOGI("[GammaConfigParams] Failed to open and parse tuning json file!!!");
    return -1;
  }
  int result = 0;
  const char* member = cameraMember(cameraType);
  json_object* cameraSet = nullptr;
  // For an unknown camera type the result is set rather than returned, so the parsed tree is still
  // released below.
  if (member == nullptr) {
    ODT_LOGI("[GammaConfigParams] Unsupport CameraMode!!!");
    result = -1;
  } else if (!json_object_object_get_ex(root, member, &cameraSet)) {
    // A file without the camera's member is not an error: the result stays 0 and neither vector is
    // touched.
    ODT_LOGI("[ConfigParams] Has no %s!!!", member);
  } else if (parseNofaceGammaParams(cameraSet, noface) == -1 ||
             parseFaceGammaParams(cameraSet, face) == -1) {
    // The face list is parsed only when the noface list succeeded (the || short-circuits). A bad
    // noface list therefore leaves face unchanged.
    result = -1;
  }
  // This drops the reference that json_object_from_file returned, so every object borrowed from
  // the tree above is invalid after this line. The records hold their own copies of the values.
  json_object_put(root);
  return result;
}

int GammaConfigParams::parseNofaceGammaParams(json_object* cameraSet,
                                              std::vector<NofaceGammaParams>& noface) {
  // The literal 0 selects the int getter and 0.0f the float getter. A missing member therefore
  // reads as 0 of the field's type.
  return parseRecords(*this, cameraSet, "NofaceGammaSet", "Noface", noface,
                      [this](json_object* element, NofaceGammaParams& record) {
                        record.luxLow = getConfigParams(element, "luxLow", 0);
                        record.luxHigh = getConfigParams(element, "luxHigh", 0);
                        record.zoomRatioLow = getConfigParams(element, "zoomRatioLow", 0.0f);
                        record.zoomRatioHigh = getConfigParams(element, "zoomRatioHigh", 0.0f);
                      });
}

int GammaConfigParams::parseFaceGammaParams(json_object* cameraSet,
                                            std::vector<FaceGammaParams>& face) {
  return parseRecords(
      *this, cameraSet, "FaceGammaSet", "Face", face,
      [this](json_object* element, FaceGammaParams& record) {
        // The same pattern as the noface form, with two more float ranges for the face light
        // ratio.
        record.luxLow = getConfigParams(element, "luxLow", 0);
        record.luxHigh = getConfigParams(element, "luxHigh", 0);
        record.faceLightRatioLow = getConfigParams(element, "faceLightRatioLow", 0.0f);
        record.faceLightRatioHigh = getConfigParams(element, "faceLightRatioHigh", 0.0f);
        record.zoomRatioLow = getConfigParams(element, "zoomRatioLow", 0.0f);
        record.zoomRatioHigh = getConfigParams(element, "zoomRatioHigh", 0.0f);
      });
}

namespace {

// The member `name` of object, or null after the log line (null argument or missing member).
json_object* scalarMember(json_object* object, const char* name) {
  // Both pointers are logged so a null object can be told from a null name.
  if (object == nullptr || name == nullptr) {
    ODT_LOGI("[GammaConfigParams] jsonObjectPtr or tag is NULL: %p, %p", static_cast<void*>(object),
             static_cast<const void*>(name));
    return nullptr;
  }
  json_object* member = json_object_object_get(object, name);
  // A missing member is logged by name but is not an error. The typed getters turn the null into
  // their default.
  if (member == nullptr) ODT_LOGI("[GammaConfigParams] json_object '%s' is null", name);
  return member;
}

}  // namespace

bool GammaConfigParams::getConfigParams(json_object* object, const char* name, bool defaultValue) {
  json_object* member = scalarMember(object, name);
  // Only a present member is converted, and its result is compared with 0, so any nonzero value
  // reads as true.
  return member == nullptr ? defaultValue : json_object_get_boolean(member) != 0;
}

int GammaConfigParams::getConfigParams(json_object* object, const char* name, int defaultValue) {
  json_object* member = scalarMember(object, name);
  return member == nullptr ? defaultValue : json_object_get_int(member);
}

float GammaConfigParams::getConfigParams(json_object* object, const char* name,
                                         float defaultValue) {
  json_object* member = scalarMember(object, name);
  // The double is narrowed through narrowToFloat, so out-of-range numbers become infinities rather
  // than an undefined conversion.
  return member == nullptr ? defaultValue : narrowToFloat(json_object_get_double(member));
}

int GammaConfigParams::getConfigParams(json_object* object, const char* name, int* values,
                                       int count) {
  // parseRecords uses this form for gammaTable with a count of 257. Each element's
  // json_object_get_int result is stored as it is.
  return readArray(object, name, values, count,
                   [](json_object* element) { return json_object_get_int(element); });
}

int GammaConfigParams::getConfigParams(json_object* object, const char* name, float* values,
                                       int count) {
  // Each element is read as a double and narrowed element by element, with the same range handling
  // as the scalar float getter.
  return readArray(object, name, values, count, [](json_object* element) {
    return narrowToFloat(json_object_get_double(element));
  });
}
