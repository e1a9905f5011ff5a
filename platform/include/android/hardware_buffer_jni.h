// Host stand-in for the NDK's bridge between the Java class android.hardware.HardwareBuffer
// and the native AHardwareBuffer.
#pragma once

#include <android/hardware_buffer.h>
#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

// The AHardwareBuffer behind a Java HardwareBuffer: the object's `long mNativeObject` field.
// The reference count is not changed (acquire it to keep it). Null for a null object, an
// object without the field, or a field that does not hold a live buffer.
AHardwareBuffer* AHardwareBuffer_fromHardwareBuffer(JNIEnv* env, jobject hardwareBufferObj);

#ifdef __cplusplus
}
#endif
