// The native methods of com.tavon.camera.supereis.TavonSuperEISPreview. Each turns the Java
// arguments into the node's records, calls one node operation and writes the node's answers
// into the arrays, buffers and objects the caller passes. Arrays and objects are checked
// before anything is written into them: a null or short one gives -1024.
#include <android/hardware_buffer_jni.h>
#include <camera/CameraMetadata.h>
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CameraLog.h"
#include "VRXSuperEISNode.h"

using android::ImageInfo;
using android::params_key_value_t;
using android::VRXSuperEISNode;

namespace {

// Returned for every null, short or unusable argument before any node operation runs; node results
// pass through unchanged.
constexpr jint kStatusBadArgument = -1024;
// JNI binary name of the nested class: the '$' separates the inner class name, as FindClass
// expects.
constexpr char kParamsClassName[] =
    "com/tavon/camera/supereis/TavonSuperEISPreview$ImageProcessParam";
// Reply elements after create and after processImage (two and four key/value pairs).
constexpr jsize kInitReplyLength = 4;
// Only a lower bound, because arrayHolds accepts longer arrays. If the node answers with more
// pairs, the write past the end raises an exception, which convertToStringArray clears before
// stopping.
constexpr jsize kProcessReplyLength = 8;

// Field IDs of ImageProcessParam, looked up by every create and shared by all nodes.
struct ParamFieldIds {
  // Atomic because create publishes these IDs while processImage or getEisFrameHom may be reading
  // them on another thread.
  std::atomic<jfieldID> frameIdx{nullptr};
  std::atomic<jfieldID> timestamp{nullptr};
  std::atomic<jfieldID> logicCameraId{nullptr};
  std::atomic<jfieldID> role{nullptr};
  std::atomic<jfieldID> staticMeta{nullptr};
  std::atomic<jfieldID> logicMeta{nullptr};
  std::atomic<jfieldID> finish{nullptr};
  std::atomic<jfieldID> coverFrameGyroTimeStamp{nullptr};  // absent in older classes
};
// One instance per process, so the IDs from the latest successful create are what every node's
// calls read.
ParamFieldIds gParamFields;

// Serialises the class lookup in LoadClassToGlobalRef while a slot is still empty.
std::mutex gClassLoadMutex;

// One lookup row: the field name, its JNI type signature, whether create fails without it, and the
// slot its ID is published to.
struct ParamField {
  const char* name;
  const char* signature;
  bool required;
  std::atomic<jfieldID>* slot;
};

// A missing required row stops the lookup, so rows after it are not tried.
const ParamField kParamFields[] = {
    {"frameIdx", "J", true, &gParamFields.frameIdx},
    {"timestamp", "J", true, &gParamFields.timestamp},
    {"logicCameraId", "I", true, &gParamFields.logicCameraId},
    {"role", "I", true, &gParamFields.role},
    {"staticMeta", "J", true, &gParamFields.staticMeta},
    {"logicMeta", "J", true, &gParamFields.logicMeta},
    {"finish", "Z", true, &gParamFields.finish},
    {"coverFrameGyroTimeStamp", "J", false, &gParamFields.coverFrameGyroTimeStamp},
};
constexpr size_t kParamFieldCount = sizeof(kParamFields) / sizeof(kParamFields[0]);

// Double-checked: a filled slot returns at once without the lock, and the second check under the
// lock keeps two threads from both filling the same slot. The caller owns the global reference
// left in the slot.
bool LoadClassToGlobalRef(JNIEnv* env, jclass volatile* slot, const char* name) {
  if (env == nullptr || slot == nullptr) return false;
  if (*slot != nullptr) return true;
  std::lock_guard<std::mutex> g(gClassLoadMutex);
  if (*slot != nullptr) return true;
  jclass cls = env->FindClass(name);
  // A failed FindClass leaves an exception pending; it is cleared so the native method can return
  // its status normally.
  if (cls == nullptr) {
    EISLOGE(gLogLevel, "LoadClassToGlobalRef() - Cannot find class %s", name);
    env->ExceptionClear();
    return false;
  }
  *slot = static_cast<jclass>(env->NewGlobalRef(cls));
  env->DeleteLocalRef(cls);
  return *slot != nullptr;
}

// Looks the field IDs of cls up and publishes them when every required one exists. A
// missing field's error is cleared at once, and the lookup stops at a missing required one.
bool loadParamFieldIds(JNIEnv* env, jclass cls) {
  // IDs are gathered here first, so a missing required field publishes nothing and the slots keep
  // their earlier values.
  jfieldID found[kParamFieldCount] = {};
  for (size_t i = 0; i < kParamFieldCount; ++i) {
    const ParamField& field = kParamFields[i];
    found[i] = env->GetFieldID(cls, field.name, field.signature);
    if (found[i] == nullptr) {
      // The pending NoSuchFieldError must be cleared before the next JNI call. An optional field
      // simply stays null.
      env->ExceptionClear();
      if (field.required) return false;
    }
  }
  // The optional ID may be stored as null; processImage and getEisFrameHom then read its value as
  // 0.
  for (size_t i = 0; i < kParamFieldCount; ++i) kParamFields[i].slot->store(found[i]);
  return true;
}

// True once a create has published every required ID; the optional field is not checked.
bool paramFieldsLoaded() {
  for (const ParamField& field : kParamFields) {
    if (field.required && field.slot->load() == nullptr) return false;
  }
  return true;
}

// Writes pair i as key at 2i and value at 2i + 1; the caller checked the array's length.
bool convertToStringArray(JNIEnv* env, const std::vector<params_key_value_t>& pairs,
                          jobjectArray array) {
  EISLOGD(gLogLevel, "resultVector size : %zu", pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Pointers avoid copying the strings. For example, pair 1 writes its key to element 2 and its
    // value to element 3.
    const std::string* texts[2] = {&pairs[i].key, &pairs[i].value};
    for (int k = 0; k < 2; ++k) {
      jstring s = env->NewStringUTF(texts[k]->c_str());
      // A null string means an allocation error is pending; it is cleared and the remaining
      // elements keep their old contents.
      if (s == nullptr) {
        env->ExceptionClear();
        return false;
      }
      env->SetObjectArrayElement(array, static_cast<jsize>(2 * i + k), s);
      // Each local reference is deleted at once so a long reply cannot fill the local reference
      // table.
      env->DeleteLocalRef(s);
      // Writing past the array's end raises ArrayIndexOutOfBoundsException; conversion stops at
      // that element.
      if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
      }
    }
  }
  return true;
}

// A minimum length only; a null array always fails.
bool arrayHolds(JNIEnv* env, jarray array, jsize length) {
  return array != nullptr && env->GetArrayLength(array) >= length;
}

// Name/id pairs from the String array: names at even indexes, ids at the following odd ones.
// A pair whose name or id is null is dropped, and so is a trailing name.
std::vector<params_key_value_t> readVendorTags(JNIEnv* env, jobjectArray tags) {
  std::vector<params_key_value_t> pairs;
  if (tags == nullptr) return pairs;
  const jsize n = env->GetArrayLength(tags);
  std::string key;
  bool haveKey = false;
  for (jsize i = 0; i < n; ++i) {
    // Example: ["a","1",null,"2","b"] yields only a→1. The null at index 2 clears the pending
    // name, so "2" has no name, and "b" has no id after it.
    const bool isKey = i % 2 == 0;
    auto element = static_cast<jstring>(env->GetObjectArrayElement(tags, i));
    // A null element and a failed GetStringUTFChars are treated alike: both drop the pending name.
    const char* chars = element ? env->GetStringUTFChars(element, nullptr) : nullptr;
    if (chars == nullptr) {
      env->ExceptionClear();
      haveKey = false;
    } else if (isKey) {
      key = chars;
      haveKey = true;
    } else if (haveKey) {
      // An id is paired only with the readable name directly before it.
      pairs.push_back({key, chars});
      haveKey = false;
    }
    // Both the characters and the local reference are released on every pass, so large arrays do
    // not exhaust local references.
    if (chars != nullptr) env->ReleaseStringUTFChars(element, chars);
    if (element != nullptr) env->DeleteLocalRef(element);
  }
  return pairs;
}

// The handle is the node address that create wrote into the caller's long array. It stays valid
// until destroy deletes the node.
VRXSuperEISNode* nodeOf(jlong handle) {
  return reinterpret_cast<VRXSuperEISNode*>(static_cast<intptr_t>(handle));
}

// The metadata object behind a Java metadata field: the address of a word that points to it.
const android::CameraMetadata* metadataObject(jlong address) {
  if (address == 0) return nullptr;
  return *reinterpret_cast<android::CameraMetadata* const*>(static_cast<intptr_t>(address));
}

// One metadata buffer taken for the duration of a call: given back by unlock(), or when the
// holder goes.
struct LockedMetadata {
  const android::CameraMetadata* object = nullptr;
  const camera_metadata_t* buffer = nullptr;

  LockedMetadata() = default;
  ~LockedMetadata() { unlock(); }
  LockedMetadata(const LockedMetadata&) = delete;
  LockedMetadata& operator=(const LockedMetadata&) = delete;

  // getAndLock gives null when the buffer is already locked. object stays set but buffer is null,
  // so unlock then does nothing.
  void lock(jlong address) {
    object = metadataObject(address);
    buffer = object ? object->getAndLock() : nullptr;
    if (object != nullptr && buffer == nullptr) {
      EISLOGE(gLogLevel, "camera metadata %p is locked already", static_cast<const void*>(object));
    }
  }
  void unlock() {
    if (buffer != nullptr) object->unlock(buffer);
    // Clearing buffer makes the destructor's unlock a no-op after an explicit unlock.
    buffer = nullptr;
  }
};

// A reference to the frame's hardware buffer (if any) held for the duration of a call.
class HeldBuffer {
 public:
  // The extra reference keeps the buffer alive for the whole call even if Java releases it
  // meanwhile; the destructor drops it.
  explicit HeldBuffer(AHardwareBuffer* buffer) : mBuffer(buffer) {
    if (mBuffer != nullptr) AHardwareBuffer_acquire(mBuffer);
  }
  ~HeldBuffer() {
    if (mBuffer != nullptr) AHardwareBuffer_release(mBuffer);
  }
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;
  AHardwareBuffer* get() const { return mBuffer; }

 private:
  AHardwareBuffer* mBuffer;
};

}  // namespace

extern "C" {

// Reads only the int field projectionType, by name, from whatever class param has, and passes it
// to the node's static preCreate before any node exists.
JNIEXPORT jint JNICALL
Java_com_tavon_camera_supereis_TavonSuperEISPreview_preCreate(JNIEnv* env, jobject, jobject param) {
  if (env == nullptr || param == nullptr) return kStatusBadArgument;
  jclass cls = env->GetObjectClass(param);
  jfieldID field = cls ? env->GetFieldID(cls, "projectionType", "I") : nullptr;
  // The class reference is deleted before the field check, so both paths release it.
  if (cls != nullptr) env->DeleteLocalRef(cls);
  if (field == nullptr) {
    env->ExceptionClear();
    EISLOGE(gLogLevel, "preCreate, fail to load field projectionType");
    return kStatusBadArgument;
  }
  android::PreCreateParam pre{env->GetIntField(param, field)};
  return VRXSuperEISNode::preCreate(pre);
}

// Checks the output arrays, loads the parameter field IDs, builds and initialises a node, then
// writes its init reply and its address.
JNIEXPORT jint JNICALL Java_com_tavon_camera_supereis_TavonSuperEISPreview_create(
    JNIEnv* env, jobject, jint width, jint height, jobjectArray vendorTagKV, jobjectArray reply,
    jlongArray handle) {
  if (env == nullptr) return kStatusBadArgument;
  // The node's address and its reply must have somewhere to go before it is created.
  if (!arrayHolds(env, reply, kInitReplyLength) || !arrayHolds(env, handle, 1)) {
    EISLOGE(gLogLevel, "reply or handle array is null or too short");
    return kStatusBadArgument;
  }
  // The slot is local, so every create looks the class up again. The global reference is deleted
  // once the IDs are read; field IDs stay valid while the class is loaded.
  jclass volatile paramsClass = nullptr;
  if (!LoadClassToGlobalRef(env, &paramsClass, kParamsClassName)) {
    EISLOGE(gLogLevel, "loadImageProcessParamsClass, fail to load Params class");
    return kStatusBadArgument;
  }
  const bool fieldsLoaded = loadParamFieldIds(env, paramsClass);
  env->DeleteGlobalRef(paramsClass);
  if (!fieldsLoaded) {
    EISLOGE(gLogLevel, "loadImageProcessParamsClass, fail to load field of Params class");
    return kStatusBadArgument;
  }

  // The node's address is written into handle even when doInit fails, so the caller still owns it
  // and must call destroy.
  auto* node = new VRXSuperEISNode();
  const int ret = node->doInit(width, height, readVendorTags(env, vendorTagKV));
  // The reply is written whatever doInit returned, and the conversion's result is not used.
  convertToStringArray(env, node->doGetReplyData(android::REPLY_INFO_INIT), reply);
  // Pointer to intptr_t to jlong; nodeOf reverses the same steps.
  const jlong address = static_cast<jlong>(reinterpret_cast<intptr_t>(node));
  env->SetLongArrayRegion(handle, 0, 1, &address);
  return ret;
}

JNIEXPORT jint JNICALL Java_com_tavon_camera_supereis_TavonSuperEISPreview_processImage(
    JNIEnv* env, jobject, jobject param, jobject buffer, jobjectArray reply, jobject grid,
    jlong handle) {
  if (handle == 0) {
    EISLOGE(gLogLevel, "nativePtr is NULL");
    return kStatusBadArgument;
  }
  // Until some create has published the required IDs, the GetField calls below would receive null
  // IDs, so the call is refused.
  if (env == nullptr || param == nullptr || !arrayHolds(env, reply, kProcessReplyLength) ||
      !paramFieldsLoaded()) {
    EISLOGE(gLogLevel, "param or reply array is null or too short");
    return kStatusBadArgument;
  }
  VRXSuperEISNode* node = nodeOf(handle);

  // Both holders also unlock when they go out of scope, not only through the explicit unlocks
  // after doProcess.
  LockedMetadata staticMeta;
  LockedMetadata logicMeta;
  // A zero field leaves that buffer null, and the node receives a null metadata pointer.
  staticMeta.lock(env->GetLongField(param, gParamFields.staticMeta.load()));
  logicMeta.lock(env->GetLongField(param, gParamFields.logicMeta.load()));

  ImageInfo info{};
  info.frameIdx = env->GetLongField(param, gParamFields.frameIdx.load());
  info.timestamp = env->GetLongField(param, gParamFields.timestamp.load());
  info.logicCameraId = env->GetIntField(param, gParamFields.logicCameraId.load());
  info.role = env->GetIntField(param, gParamFields.role.load());
  info.finish = env->GetBooleanField(param, gParamFields.finish.load()) != JNI_FALSE;
  const jfieldID cover = gParamFields.coverFrameGyroTimeStamp.load();
  // Without the optional field, the cover frame timestamp is 0.
  info.coverFrameGyroTimeStamp = cover ? env->GetLongField(param, cover) : 0;
  // ImageInfo takes non-const pointers; the buffers are only locked for the duration of the call.
  info.staticMeta = const_cast<camera_metadata_t*>(staticMeta.buffer);
  info.logicalMeta = const_cast<camera_metadata_t*>(logicMeta.buffer);
  info.outputBuffer = nullptr;
  // frame keeps its reference until the function returns. A null buffer object gives a null input
  // buffer.
  const HeldBuffer frame(buffer ? AHardwareBuffer_fromHardwareBuffer(env, buffer) : nullptr);
  info.inputBuffer = frame.get();

  jint ret = node->doProcess(info);

  // Unlocked once doProcess has finished with the metadata, before the reply is converted.
  staticMeta.unlock();
  logicMeta.unlock();
  convertToStringArray(env, node->doGetReplyData(android::REPLY_INFO_PROCESS), reply);

  // grid must be a direct buffer. Its JNI capacity (-1 when it is not direct) is passed unchanged
  // when positive, otherwise 0.
  void* address = grid ? env->GetDirectBufferAddress(grid) : nullptr;
  if (address != nullptr) {
    const jlong capacity = env->GetDirectBufferCapacity(grid);
    node->doGetGridNodes(capacity > 0 ? static_cast<unsigned>(capacity) : 0u,
                         static_cast<float*>(address));
  } else {
    EISLOGE(gLogLevel, "GetDirectBufferAddress failed");
    // A missing grid makes the result -1 even when doProcess succeeded; the reply has already been
    // written.
    ret = -1;
  }
  return ret;
}

// Needs no JNIEnv. Returns 0 whatever doReset does.
JNIEXPORT jint JNICALL Java_com_tavon_camera_supereis_TavonSuperEISPreview_reset(JNIEnv*, jobject,
                                                                                 jlong handle) {
  if (handle == 0) {
    EISLOGE(gLogLevel, "nativePtr is NULL");
    return kStatusBadArgument;
  }
  nodeOf(handle)->doReset();
  return 0;
}

// doUninit runs before delete. Afterwards the handle points to freed memory and must not be passed
// again.
JNIEXPORT jint JNICALL Java_com_tavon_camera_supereis_TavonSuperEISPreview_destroy(JNIEnv*, jobject,
                                                                                   jlong handle) {
  if (handle == 0) {
    EISLOGE(gLogLevel, "nativePtr is NULL");
    return kStatusBadArgument;
  }
  VRXSuperEISNode* node = nodeOf(handle);
  node->doUninit();
  delete node;
  return 0;
}

// Fills four arrays of the result object, found by field name, with the node's homographies for
// the cover frame's gyro timestamp.
JNIEXPORT jint JNICALL Java_com_tavon_camera_supereis_TavonSuperEISPreview_getEisFrameHom(
    JNIEnv* env, jobject, jobject param, jobject result, jlong handle) {
  if (handle == 0) {
    EISLOGE(gLogLevel, "nativePtr is NULL");
    return kStatusBadArgument;
  }
  if (env == nullptr || param == nullptr || result == nullptr) {
    EISLOGE(gLogLevel, "param or result is null");
    return kStatusBadArgument;
  }
  // Uses the ID from the latest create. Before any create it is null, and the timestamp is then 0.
  const jfieldID cover = gParamFields.coverFrameGyroTimeStamp.load();
  const jlong gyroTimestamp = cover ? env->GetLongField(param, cover) : 0;

  struct ResultArray {
    const char* name;
    const char* signature;
    jsize length;
    jarray array;
  };
  // Minimum lengths: one index, EIS_HOMOGRAPHY_COUNT timestamps and flags, and nine floats (a 3×3
  // matrix) per homography.
  ResultArray arrays[4] = {{"crtSampleIdx", "[I", 1, nullptr},
                           {"timeStampList", "[J", EIS_HOMOGRAPHY_COUNT, nullptr},
                           {"transHomList", "[F", 9 * EIS_HOMOGRAPHY_COUNT, nullptr},
                           {"isSuccessList", "[I", EIS_HOMOGRAPHY_COUNT, nullptr}};
  jclass cls = env->GetObjectClass(result);
  bool usable = cls != nullptr;
  for (ResultArray& a : arrays) {
    // Stops at the first missing field or short array; the arrays after it stay null.
    if (!usable) break;
    jfieldID field = env->GetFieldID(cls, a.name, a.signature);
    if (field == nullptr) {
      env->ExceptionClear();
      usable = false;
      break;
    }
    a.array = static_cast<jarray>(env->GetObjectField(result, field));
    // The array that fails the length check is still stored so its local reference is deleted
    // below.
    usable = arrayHolds(env, a.array, a.length);
  }
  if (cls != nullptr) env->DeleteLocalRef(cls);

  jint* index = nullptr;
  jlong* timestamps = nullptr;
  jfloat* homographies = nullptr;
  jint* success = nullptr;
  if (usable) {
    // Any of the four may come back null after an allocation failure; one null makes the whole
    // call unusable.
    index = env->GetIntArrayElements(static_cast<jintArray>(arrays[0].array), nullptr);
    timestamps = env->GetLongArrayElements(static_cast<jlongArray>(arrays[1].array), nullptr);
    homographies = env->GetFloatArrayElements(static_cast<jfloatArray>(arrays[2].array), nullptr);
    success = env->GetIntArrayElements(static_cast<jintArray>(arrays[3].array), nullptr);
    usable = index && timestamps && homographies && success;
    if (!usable) env->ExceptionClear();
  }

  jint ret = kStatusBadArgument;
  if (usable) {
    // jlong and long long are both 64-bit, so the timestamp buffer is reinterpreted rather than
    // copied.
    ret = nodeOf(handle)->doGetEISFrameHom(static_cast<unsigned long long>(gyroTimestamp), index,
                                           reinterpret_cast<long long*>(timestamps), homographies,
                                           success);
  } else {
    EISLOGE(gLogLevel, "result arrays are missing or too short");
  }
  // Written back (mode 0) only after a call; arrays obtained before a failure are dropped.
  const jint mode = usable ? 0 : JNI_ABORT;
  if (index) env->ReleaseIntArrayElements(static_cast<jintArray>(arrays[0].array), index, mode);
  if (timestamps) {
    env->ReleaseLongArrayElements(static_cast<jlongArray>(arrays[1].array), timestamps, mode);
  }
  if (homographies) {
    env->ReleaseFloatArrayElements(static_cast<jfloatArray>(arrays[2].array), homographies, mode);
  }
  if (success) env->ReleaseIntArrayElements(static_cast<jintArray>(arrays[3].array), success, mode);
  // Deletes the local reference of every array fetched, including one that failed its length
  // check.
  for (ResultArray& a : arrays) {
    if (a.array != nullptr) env->DeleteLocalRef(a.array);
  }
  return ret;
}

}  // extern "C"
