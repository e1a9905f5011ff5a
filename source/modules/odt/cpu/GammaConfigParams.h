// The gamma tuning file: per camera, gamma tables for scenes without faces (selected by lux and
// zoom ratio) and with faces (selected by lux, face light ratio and zoom ratio), read from
// "/odm/etc/camera/gamma_photo_sdr_conf.json" through the device-path mapping with json-c.
//
// File layout: a top-level object with one member per camera ("MainGammaSet", "UWGammaSet",
// "TeleGammaSet", "UteleGammaSet", "FrontGammaSet"), each an object with the arrays
// "NofaceGammaSet" and "FaceGammaSet" whose elements carry the members of the records below,
// "gammaTable" being an array of exactly 257 integers.
//
// Messages go to the Android log at priority 4 under the tag "odt".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "frameworks/core/SmartPointer.h"

struct json_object;

struct NofaceGammaParams {
  int32_t luxLow;
  int32_t luxHigh;
  float zoomRatioLow;
  float zoomRatioHigh;
  int32_t gammaTable[257];
};
static_assert(sizeof(NofaceGammaParams) == 1044, "NofaceGammaParams layout");
static_assert(offsetof(NofaceGammaParams, zoomRatioLow) == 8, "NofaceGammaParams layout");
static_assert(offsetof(NofaceGammaParams, gammaTable) == 16, "NofaceGammaParams layout");

struct FaceGammaParams {
  int32_t luxLow;
  int32_t luxHigh;
  float faceLightRatioLow;
  float faceLightRatioHigh;
  float zoomRatioLow;
  float zoomRatioHigh;
  int32_t gammaTable[257];
};
static_assert(sizeof(FaceGammaParams) == 1052, "FaceGammaParams layout");
static_assert(offsetof(FaceGammaParams, faceLightRatioLow) == 8, "FaceGammaParams layout");
static_assert(offsetof(FaceGammaParams, zoomRatioLow) == 16, "FaceGammaParams layout");
static_assert(offsetof(FaceGammaParams, gammaTable) == 24, "FaceGammaParams layout");

// A lazily created process-wide object. getInstance and release take no lock: the one user
// (the preset gamma selector) calls them from a single thread.
class GammaConfigParams : public Object {
 public:
  ~GammaConfigParams() override = default;

  // Creates the instance on first use (registered with the memory accounting).
  static GammaConfigParams* getInstance();
  // Takes the instance out of the accounting and deletes it; nothing when there is none.
  static void release();

  // Reads the tuning file for cameraType (1 main, 2 ultra-wide, 4 tele, 8 ultra-tele,
  // 16 front) and appends its records to noface and face. The first argument is not used.
  // 0, or -1 when parseGammaParams fails.
  int parse(int unused, int cameraType, std::vector<NofaceGammaParams>& noface,
            std::vector<FaceGammaParams>& face);

  // Reads the file at the device path `path`. -1 when it cannot be read as JSON, for an
  // unknown camera type, or when a record list of the camera is missing or malformed (records
  // read before that stay appended); 0 with both vectors unchanged when the file has no member
  // for the camera. The parsed document is released on every path.
  int parseGammaParams(const char* path, int cameraType, std::vector<NofaceGammaParams>& noface,
                       std::vector<FaceGammaParams>& face);

  // Append one record per element of the camera object's "NofaceGammaSet" ("FaceGammaSet").
  // Missing scalar members read as 0; a "gammaTable" of the wrong length or with null entries
  // leaves the entries it could not read 0 and is logged, and the record is still appended.
  // -1 for a null camera object or a missing or non-array list.
  int parseNofaceGammaParams(json_object* cameraSet, std::vector<NofaceGammaParams>& noface);
  int parseFaceGammaParams(json_object* cameraSet, std::vector<FaceGammaParams>& face);

  // Typed getters: the member's value, or the default (logged) when the object or name is null
  // or the member is missing.
  bool getConfigParams(json_object* object, const char* name, bool defaultValue);
  int getConfigParams(json_object* object, const char* name, int defaultValue);
  float getConfigParams(json_object* object, const char* name, float defaultValue);
  // Fill values[0 .. count - 1] from an array member of exactly count elements: 0, or -1
  // (logged) for a null argument, a missing or non-array member, a wrong length, or a null
  // element (the elements before it are already written).
  int getConfigParams(json_object* object, const char* name, int* values, int count);
  int getConfigParams(json_object* object, const char* name, float* values, int count);

  static GammaConfigParams* sInstance;

 private:
  GammaConfigParams() = default;
};
