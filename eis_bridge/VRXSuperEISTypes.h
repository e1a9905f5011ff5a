// Records the Java layer hands to the stabilisation node and gets back from it.
#pragma once

#include <android/hardware_buffer.h>
#include <system/camera_metadata.h>

#include <cstdint>
#include <string>
#include <vector>

namespace android {

// A string key and a string value: vendor tag name and decimal id at create, reply pairs out.
struct params_key_value_t {
  std::string key;
  std::string value;
};

typedef std::vector<params_key_value_t> KeyValueList;

// Process-wide set-up given once before the first node is created.
struct PreCreateParam {
  int32_t projectionType;
};

// One processImage call.
struct ImageInfo {
  int64_t frameIdx;
  int64_t timestamp;  // logged only
  int32_t logicCameraId;
  int32_t role;
  AHardwareBuffer* inputBuffer;     // or null
  AHardwareBuffer* outputBuffer;    // always null from the Java layer
  camera_metadata_t* staticMeta;    // or null; not read
  camera_metadata_t* logicalMeta;   // or null: every tag is absent
  bool finish;                      // flush call draining deferred frames
  int64_t coverFrameGyroTimeStamp;  // 0 when absent
};

// Which reply doGetReplyData builds.
enum ReplyInfoType {
  REPLY_INFO_INIT = 0,     // after create
  REPLY_INFO_PROCESS = 1,  // after processImage
};

}  // namespace android
