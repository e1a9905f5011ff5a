// Reader of the stabilisation configuration file ("/odm/etc/camera/eis_camera.vcfg"), a
// JSON document that may hold comments, into the engine configuration EIS_CFG, with the
// typed getters it is built on. The file is opened through the device-path mapping.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

#include "EISConfig.h"

#define EIS_CONFIG_FILE_PATH "/odm/etc/camera/eis_camera.vcfg"

// Sections of the file, chosen by index.
enum EISConfigSection {
  EIS_SECTION_SUPER_EIS = 0,        // "SuperEIS"
  EIS_SECTION_SAT_EIS = 1,          // "SAT_EIS"
  EIS_SECTION_SUPER_EIS_4K60 = 2,   // "SuperEIS_4K60"
  EIS_SECTION_SUPER_EIS_MOVIE = 3,  // "SuperEIS_Movie"
  EIS_SECTION_SAT_EIS_30FPS = 4,    // "SAT_EIS_30FPS"
  EIS_SECTION_SAT_EIS_60FPS = 5,    // "SAT_EIS_60FPS"
  EIS_SECTION_LIVE_PHOTO = 6,       // "LIVE_PHOTO"
};

class JsonUtils {
 public:
  // Reads one section of the file at path into cfg: the general part into the top of cfg
  // and camera entries into the first non-null camera record array of cfg (camCfg,
  // camCfgExt, camGeneralCfg). section picks the section, selector the output (element
  // group of sections 1, 4 and 5), camera and model the camera element where the section
  // is chosen per camera; secondGyro 1 prefers "lagCoeffsSecondGyro". Returns 1 on
  // success, 0 on failure (cfg then keeps what was read so far). LUTs are malloc'ed and
  // stay until freeConfiguration.
  static int loadConfiguration(const std::string& path, int section, EISOutput selector,
                               unsigned camera, const std::string& model, EIS_CFG* cfg,
                               int secondGyro);
  // Frees the projection LUTs of the camera entries (all EIS_MAX_CAMERA_ENTRIES of
  // camGeneralCfg), nulling each pointer and zeroing its length (entries and blocks stay);
  // frees the alternative record arrays with the LUTs of all their EIS_MAX_CAMERA_ENTRIES
  // records and nulls their pointers.
  static void freeConfiguration(EIS_CFG* cfg);
  // Copies the string "Ver" (at most 7 characters, no terminator added) into version.
  static bool loadConfigurationVersion(const std::string& path, char* version);
};

// Parses the file at path (device path, mapped) with comments allowed and numbers in full
// precision, iteratively (any nesting depth). Logs and returns false when the file cannot be
// opened or parsed.
bool json_parse_file(const char* path, rapidjson::Document& document);

// Typed getters: false when object is not an object, the member is missing or of another
// kind; otherwise the value is stored in out and the result is true. Kinds: int, unsigned
// int, long and unsigned long an integer within the type's range; double a number written
// with a fraction or exponent; float the same within +-3.4028234e38; const char* a string;
// bool true or false; const rapidjson::Value* any member; ConstMemberIterator only reports
// whether the member exists.
template <typename T>
bool JSONGet(const rapidjson::Value& object, const char* name, T& out);
template <>
bool JSONGet<const rapidjson::Value*>(const rapidjson::Value& object, const char* name,
                                      const rapidjson::Value*& out);
template <>
bool JSONGet<rapidjson::Value::ConstMemberIterator>(const rapidjson::Value& object,
                                                    const char* name,
                                                    rapidjson::Value::ConstMemberIterator& out);

// The member must be an array of exactly n elements; elements are stored in order while
// they have the right kind. True only when all n were stored (n = 0: an empty array).
// Defined for int, unsigned int, long, unsigned long, double, float, const char*, bool.
template <typename T>
bool JSONGetArray(const rapidjson::Value& object, const char* name, T* out, size_t n);
