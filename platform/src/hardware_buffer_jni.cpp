// The Java side of the hardware-buffer stand-in: a Java android.hardware.HardwareBuffer keeps
// the address of its AHardwareBuffer in `long mNativeObject`.
#include <android/hardware_buffer_jni.h>

#include <cstdint>
#include <mutex>

#include "graphic_buffer_internal.h"
#include "platform/hardware_buffer_control.h"

extern "C" AHardwareBuffer* AHardwareBuffer_fromHardwareBuffer(JNIEnv* env,
                                                               jobject hardwareBufferObj) {
  if (env == nullptr || hardwareBufferObj == nullptr) return nullptr;
  jclass cls = env->GetObjectClass(hardwareBufferObj);
  if (cls == nullptr) return nullptr;
  jfieldID field = env->GetFieldID(cls, "mNativeObject", "J");
  env->DeleteLocalRef(cls);
  // A missing field leaves a pending exception, which is cleared so the caller sees a plain null.
  if (field == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  const jlong value = env->GetLongField(hardwareBufferObj, field);
  auto* buffer = reinterpret_cast<AHardwareBuffer*>(static_cast<intptr_t>(value));
  std::lock_guard<std::recursive_mutex> g(platform::gb::mutex());
  return platform::gb::isLive(buffer) ? buffer : nullptr;
}

// Returns -1 for any pointer that is not a live buffer; otherwise the count as read under the
// buffer lock.
extern "C" int platform_hardware_buffer_ref_count(const AHardwareBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> g(platform::gb::mutex());
  return platform::gb::isLive(buffer) ? buffer->refs : -1;
}
