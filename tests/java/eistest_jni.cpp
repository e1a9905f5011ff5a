// Natives of com.tavon.camera.supereis.test.EisTestNative: the Java tests' access to the
// platform stand-ins (camera metadata, hardware buffers, properties, the vendor loader and
// the log capture) and to the engine double. Test code only.
#include <android/hardware_buffer.h>
#include <camera/CameraMetadata.h>
#include <jni.h>
#include <sys/system_properties.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EISLiveDouble.h"
#include "platform/camera_metadata_control.h"
#include "platform/graphic_buffer.h"
#include "platform/hardware_buffer_control.h"
#include "platform/log_capture.h"
#include "platform/properties.h"
#include "platform/sphal_loader.h"

// Pastes the JNI-exported symbol prefix for EisTestNative onto each native, so the JVM finds it by
// name; each use supplies the return type and the Java method name, and the parameter list follows
// the macro.
#define EIS_TEST_NATIVE(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_com_tavon_camera_supereis_test_EisTestNative_##name

namespace {

// Native objects cross to Java as plain addresses held in a jlong; the round trip goes through
// intptr_t, so a value from toLong comes back as the same pointer.
template <typename T>
T* fromLong(jlong v) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(v));
}

template <typename T>
jlong toLong(T* p) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(p));
}

// A null jstring gives an empty string, which setProperty treats as a request to erase; the
// characters are copied out before the JNI buffer is released.
std::string text(JNIEnv* env, jstring s) {
  if (s == nullptr) return std::string();
  const char* chars = env->GetStringUTFChars(s, nullptr);
  std::string out(chars ? chars : "");
  if (chars) env->ReleaseStringUTFChars(s, chars);
  return out;
}

// An empty vector yields a zero-length Java array, which the call getters below return when an
// index has no recorded call.
jlongArray longArray(JNIEnv* env, const std::vector<jlong>& v) {
  jlongArray a = env->NewLongArray(static_cast<jsize>(v.size()));
  env->SetLongArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
  return a;
}

jfloatArray floatArray(JNIEnv* env, const std::vector<jfloat>& v) {
  jfloatArray a = env->NewFloatArray(static_cast<jsize>(v.size()));
  env->SetFloatArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
  return a;
}

// Reads the first eight bytes of extValue[i] through memcpy rather than a pointer cast, so the
// slot needs no particular alignment; the value is in host byte order.
int64_t extValue(const EisDoubleFrame& f, int i) {
  int64_t v = 0;
  std::memcpy(&v, f.extValue[i], sizeof(v));
  return v;
}

}  // namespace

// Java receives the address of a heap cell holding the metadata pointer, not the metadata itself;
// metaSet dereferences that cell, and freeMetadata deletes both the metadata and the cell.
EIS_TEST_NATIVE(jlong, newMetadata)(JNIEnv*, jclass) {
  auto** word = new android::CameraMetadata*(new android::CameraMetadata());
  return toLong(word);
}

EIS_TEST_NATIVE(void, metaSet)
(JNIEnv* env, jclass, jlong word, jint tag, jint type, jbyteArray data) {
  android::CameraMetadata* meta = *fromLong<android::CameraMetadata*>(word);
  // A null array is treated as zero bytes, which makes an update with no elements.
  const jsize length = data ? env->GetArrayLength(data) : 0;
  std::vector<jbyte> bytes(static_cast<size_t>(length));
  if (length > 0) env->GetByteArrayRegion(data, 0, length, bytes.data());
  // The element count is the byte count divided by the element size of a known type, so 12 bytes
  // of a 4-byte type make 3 elements and any leftover bytes are dropped; a type outside the table
  // counts every byte as one element.
  const size_t element = type >= 0 && type < NUM_TYPES ? camera_metadata_type_size[type] : 1;
  meta->updateTyped(static_cast<uint32_t>(tag), type, bytes.data(), bytes.size() / element);
}

EIS_TEST_NATIVE(void, freeMetadata)(JNIEnv*, jclass, jlong word) {
  auto** w = fromLong<android::CameraMetadata*>(word);
  delete *w;
  delete w;
}

// Makes a cell that holds a null metadata pointer; release it with freeWord, which deletes only
// the cell.
EIS_TEST_NATIVE(jlong, newNullWord)(JNIEnv*, jclass) {
  return toLong(new android::CameraMetadata*(nullptr));
}

// Deletes only the cell, never the metadata it may point to.
EIS_TEST_NATIVE(void, freeWord)(JNIEnv*, jclass, jlong word) {
  delete fromLong<android::CameraMetadata*>(word);
}

EIS_TEST_NATIVE(jint, metadataLockedObjects)(JNIEnv*, jclass) {
  return platform_camera_metadata_locked_objects();
}

// Allocates one layer with CPU-read-rarely usage; a failed allocation returns 0, so Java sees 0 as
// no buffer.
EIS_TEST_NATIVE(jlong, allocBuffer)(JNIEnv*, jclass, jint width, jint height, jint format) {
  AHardwareBuffer_Desc desc{};
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  desc.layers = 1;
  desc.format = static_cast<uint32_t>(format);
  desc.usage = AHARDWAREBUFFER_USAGE_CPU_READ_RARELY;
  AHardwareBuffer* buffer = nullptr;
  return AHardwareBuffer_allocate(&desc, &buffer) == 0 ? toLong(buffer) : 0;
}

EIS_TEST_NATIVE(void, releaseBuffer)(JNIEnv*, jclass, jlong buffer) {
  AHardwareBuffer_release(fromLong<AHardwareBuffer>(buffer));
}

EIS_TEST_NATIVE(jint, bufferRefCount)(JNIEnv*, jclass, jlong buffer) {
  return platform_hardware_buffer_ref_count(fromLong<AHardwareBuffer>(buffer));
}

EIS_TEST_NATIVE(jint, bufferLockCount)(JNIEnv*, jclass, jlong buffer) {
  return platform::graphicBufferLockCount(fromLong<AHardwareBuffer>(buffer));
}

EIS_TEST_NATIVE(jlong, nativeHandle)(JNIEnv*, jclass, jlong buffer) {
  return toLong(AHardwareBuffer_getNativeHandle(fromLong<AHardwareBuffer>(buffer)));
}

// An empty or null value erases the property instead of setting it to an empty string.
EIS_TEST_NATIVE(void, setProperty)(JNIEnv* env, jclass, jstring name, jstring value) {
  const std::string v = text(env, value);
  if (v.empty()) {
    platform::propertyErase(text(env, name));
  } else {
    __system_property_set(text(env, name).c_str(), v.c_str());
  }
}

EIS_TEST_NATIVE(void, sphalRedirect)(JNIEnv* env, jclass, jstring name, jstring file) {
  // The temporary string from text() lives until the end of this full expression, so its c_str()
  // stays valid for the whole call; a null file passes nullptr.
  platform_sphal_redirect(text(env, name).c_str(), file ? text(env, file).c_str() : nullptr);
}

EIS_TEST_NATIVE(void, logClear)(JNIEnv*, jclass) { platform::logClear(); }

// A substring match against a snapshot of the captured log; an empty needle matches as soon as the
// log holds any entry.
EIS_TEST_NATIVE(jboolean, logContains)(JNIEnv* env, jclass, jstring needle) {
  const std::string t = text(env, needle);
  for (const auto& e : platform::logSnapshot()) {
    if (e.text.find(t) != std::string::npos) return JNI_TRUE;
  }
  return JNI_FALSE;
}

EIS_TEST_NATIVE(void, doubleReset)(JNIEnv*, jclass) { eisdouble_reset(); }

EIS_TEST_NATIVE(void, doubleSetLibVersion)(JNIEnv*, jclass, jint version) {
  // Only the fourth value comes from Java; the others are fixed at 1, 2, 3 and the double's
  // default build date.
  eisdouble_set_lib_info(1, 2, 3, static_cast<uint32_t>(version), EISDOUBLE_DEFAULT_BUILD_DATE);
}

EIS_TEST_NATIVE(void, doubleSetCreateResult)(JNIEnv*, jclass, jint result) {
  eisdouble_set_create_result(result);
}

// The Java ints are copied into a plain int vector before pointer and count go to the double; an
// empty array passes a count of 0.
EIS_TEST_NATIVE(void, doubleSetProcessResults)(JNIEnv* env, jclass, jintArray results) {
  const jsize n = env->GetArrayLength(results);
  std::vector<jint> v(static_cast<size_t>(n));
  env->GetIntArrayRegion(results, 0, n, v.data());
  std::vector<int> r(v.begin(), v.end());
  eisdouble_set_process_results(r.data(), r.size());
}

EIS_TEST_NATIVE(jint, doubleCallCount)(JNIEnv*, jclass, jint call) {
  return static_cast<jint>(eisdouble_call_count(call));
}

EIS_TEST_NATIVE(jint, doubleLiveEngines)(JNIEnv*, jclass) { return eisdouble_live_engines(); }

EIS_TEST_NATIVE(jint, doubleConfigInt)(JNIEnv*, jclass, jint offset) {
  const EisDoubleConfig* cfg = eisdouble_config();
  // Reads a 32-bit value at a byte offset in the captured configuration; -1 means no configuration
  // or an offset outside 0 to EISDOUBLE_CFG_SIZE - 4, and it cannot be told apart from a stored
  // -1.
  if (cfg == nullptr || offset < 0 || offset + 4 > EISDOUBLE_CFG_SIZE) return -1;
  int32_t v;
  std::memcpy(&v, cfg->top + offset, sizeof(v));
  return v;
}

EIS_TEST_NATIVE(jint, doubleProcessCalls)(JNIEnv*, jclass) {
  return static_cast<jint>(eisdouble_process_calls());
}

EIS_TEST_NATIVE(jlongArray, doubleProcessCall)(JNIEnv* env, jclass, jint i) {
  const EisDoubleProcessCall* c = eisdouble_process_call(static_cast<size_t>(i));
  if (c == nullptr) return longArray(env, {});
  const EisDoubleFrame& in = c->in;
  // Twelve values in a fixed order that the Java side reads by position: presence, timestamp,
  // handle, grid count, output timestamp, result, the name-present flag and value of extension
  // slot 2, row stride, plane 0, row count, plane 1.
  return longArray(
      env,
      {in.present, static_cast<jlong>(in.timestamp), static_cast<jlong>(in.handle), c->gridCount,
       static_cast<jlong>(c->outputTimestamp), c->result, in.extNamePresent[2], extValue(in, 2),
       in.rowStride, static_cast<jlong>(in.plane0), in.rowCount, static_cast<jlong>(in.plane1)});
}

EIS_TEST_NATIVE(jint, doubleGyroCalls)(JNIEnv*, jclass) {
  return static_cast<jint>(eisdouble_gyro_calls());
}

EIS_TEST_NATIVE(jfloatArray, doubleGyroSamples)(JNIEnv* env, jclass, jint i) {
  const EisDoubleGyroCall* g = eisdouble_gyro_call(static_cast<size_t>(i));
  if (g == nullptr) return floatArray(env, {});
  // The first float is the sample count and the xyz triples follow, so a call with 2 samples gives
  // 7 floats.
  std::vector<jfloat> v{static_cast<jfloat>(g->count)};
  v.insert(v.end(), g->xyz, g->xyz + 3 * g->count);
  return floatArray(env, v);
}

EIS_TEST_NATIVE(jlongArray, doubleGyroTimestamps)(JNIEnv* env, jclass, jint i) {
  const EisDoubleGyroCall* g = eisdouble_gyro_call(static_cast<size_t>(i));
  if (g == nullptr) return longArray(env, {});
  return longArray(env, std::vector<jlong>(g->timestamps, g->timestamps + g->count));
}

EIS_TEST_NATIVE(jint, doubleOisCalls)(JNIEnv*, jclass) {
  return static_cast<jint>(eisdouble_ois_calls());
}

EIS_TEST_NATIVE(jfloatArray, doubleOisShifts)(JNIEnv* env, jclass, jint i) {
  const EisDoubleOisCall* o = eisdouble_ois_call(static_cast<size_t>(i));
  if (o == nullptr) return floatArray(env, {});
  // All x shifts come first and then all y shifts: a count of 3 gives x0 x1 x2 y0 y1 y2.
  std::vector<jfloat> v(o->x, o->x + o->count);
  v.insert(v.end(), o->y, o->y + o->count);
  return floatArray(env, v);
}

EIS_TEST_NATIVE(jlongArray, doubleHomographyTimestamps)(JNIEnv* env, jclass) {
  // The first call with no buffer only reports how many timestamps there are; the second fills a
  // vector of that size.
  std::vector<uint64_t> ts(eisdouble_homography_timestamps(nullptr, 0));
  eisdouble_homography_timestamps(ts.data(), ts.size());
  return longArray(env, std::vector<jlong>(ts.begin(), ts.end()));
}

EIS_TEST_NATIVE(jfloat, gridX)(JNIEnv*, jclass, jint call, jint node) {
  return eisdouble_grid_x(static_cast<uint32_t>(call), static_cast<uint32_t>(node));
}

EIS_TEST_NATIVE(jfloat, gridY)(JNIEnv*, jclass, jint call, jint node) {
  return eisdouble_grid_y(static_cast<uint32_t>(call), static_cast<uint32_t>(node));
}

EIS_TEST_NATIVE(jint, homIndex)(JNIEnv*, jclass, jlong ts) {
  // The jlong is reinterpreted as unsigned, so a negative Java value becomes a very large
  // timestamp.
  return eisdouble_hom_index(static_cast<uint64_t>(ts));
}

EIS_TEST_NATIVE(jlong, homTimestamp)(JNIEnv*, jclass, jlong ts, jint i) {
  return eisdouble_hom_timestamp(static_cast<uint64_t>(ts), static_cast<unsigned>(i));
}

EIS_TEST_NATIVE(jfloat, homValue)(JNIEnv*, jclass, jint matrix, jint k) {
  return eisdouble_hom_value(static_cast<unsigned>(matrix), static_cast<unsigned>(k));
}

EIS_TEST_NATIVE(jint, homSuccess)(JNIEnv*, jclass, jint i) {
  return eisdouble_hom_success(static_cast<unsigned>(i));
}
