/*
 * Mirrors the library's block registrations into maps, locks and a usage counter owned by a host.
 * setVRXMemInfo checks the host's six pointers, copies them under the library's map lock and
 * switches sVRXMemEnable. The native insert, delete, add and subtract calls do nothing while the
 * mirror is off. Entries are keyed by getHashCode of the block address. Native entries carry a
 * size; hardware-buffer entries carry a holder count that grows on repeat inserts and removes the
 * entry when it reaches zero.
 */
#include "algocore/memory/VRXAlgoMemTrace.h"

#include "algocore/memory/ALGOGalloc.h"
#include "algocore/utils/SdkStatus.h"
#include "algocore/utils/Utils.h"

namespace hr_ixen {

// 0 means off and 1 means on. The flag is stored with release and read with acquire in mirrorOn,
// so a reader that sees 1 also sees the copied record.
std::atomic<int> VRXAlgoMemTrace::sVRXMemEnable{0};
VRXMemMapInfo VRXAlgoMemTrace::sVRXMemInfo;

namespace {

// A host map entry with one holder.
VRXAlgoMemInfo newEntry(uint64_t hash, const char* file, int line, size_t size, unsigned a,
                        unsigned b, unsigned c) {
  VRXAlgoMemInfo entry;
  entry.hash = hash;
  // A null file becomes an empty string.
  entry.file = file != nullptr ? file : "";
  entry.line = line;
  entry.size = size;
  entry.refs = 1;
  entry.a = a;
  entry.b = b;
  entry.c = c;
  return entry;
}

bool mirrorOn() { return VRXAlgoMemTrace::sVRXMemEnable.load(std::memory_order_acquire) != 0; }

}  // namespace

// The six pointers of a host record, as an error or an info line.
#define LOG_RECORD(LOG, info)                                                                   \
  LOG("input sVRXNativeMemLock:%p, sVRXNativeUsingSize:%p, sVRXMapLock:%p, "                    \
      "sVRXHardBuffLock:%p,sVRXMemMap:%p, sVRXRefNum:%p",                                       \
      static_cast<void*>((info)->sVRXNativeMemLock),                                            \
      static_cast<void*>((info)->sVRXNativeUsingSize), static_cast<void*>((info)->sVRXMapLock), \
      static_cast<void*>((info)->sVRXHardBuffLock), static_cast<void*>((info)->sVRXMemMap),     \
      static_cast<void*>((info)->sVRXRefNum))

int VRXAlgoMemTrace::setVRXMemInfo(VRXMemMapInfo* info) {
  // Every mirror use happens under the library's map lock: switching and copying under it
  // keeps a concurrent allocation from seeing half a record.
  std::lock_guard<std::mutex> g(AlgorithmMemory::mapLock());
  // The mirror is switched off first, so a rejected record leaves it off instead of still using
  // the previous one.
  sVRXMemEnable.store(0, std::memory_order_release);
  if (info == nullptr) {
    HR_LOGE("VRXMemInfo is nullptr");
    return SDK_INPUT_BUFFER_NULL_ERR;
  }
  if (info->sVRXNativeMemLock == nullptr || info->sVRXNativeUsingSize == nullptr ||
      info->sVRXMapLock == nullptr || info->sVRXHardBuffLock == nullptr ||
      info->sVRXMemMap == nullptr || info->sVRXRefNum == nullptr) {
    LOG_RECORD(HR_LOGE, info);
    return SDK_INPUT_BUFFER_NULL_ERR;
  }
  LOG_RECORD(HR_LOGI, info);
  // Only the pointers are copied; the maps, locks and counter stay the host's.
  sVRXMemInfo = *info;
  sVRXMemEnable.store(1, std::memory_order_release);
  return 0;
}

uint64_t VRXAlgoMemTrace::getHashCode(void* p) {
  // The complement is one-to-one, so distinct addresses always give distinct keys.
  return ~static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

size_t VRXAlgoMemTrace::mapVRXNativeMapInsert(void* p, size_t size, const char* file, int line) {
  // Returning 0 tells the caller nothing was added, so the caller adds nothing to the host
  // counter.
  if (p == nullptr || size == 0 || !mirrorOn() || sVRXMemInfo.sVRXMemMap == nullptr) return 0;
  const uint64_t hash = getHashCode(p);
  std::lock_guard<std::mutex> g(*sVRXMemInfo.sVRXMapLock);
  VRXMemMap& map = *sVRXMemInfo.sVRXMemMap;
  // A second insert of the same address is refused and logged, and the first entry and its size
  // stay.
  if (map.count(hash) != 0) {
    HR_LOGE("addr: [%p] had insert into vrx map, ignore it!, Source File: %s, Line Num:%d", p, file,
            line);
    return 0;
  }
  map.emplace(hash, newEntry(hash, file, line, size, 0, 0, 0));
  return size;
}

size_t VRXAlgoMemTrace::mapVRXNativeMapDelete(void* p, const char* file, int line) {
  if (p == nullptr || !mirrorOn() || sVRXMemInfo.sVRXMemMap == nullptr) return 0;
  std::lock_guard<std::mutex> g(*sVRXMemInfo.sVRXMapLock);
  VRXMemMap& map = *sVRXMemInfo.sVRXMemMap;
  auto it = map.find(getHashCode(p));
  if (it == map.end()) {
    HR_LOGI("addr: [%p] not in vrx map!, Source File: %s, Line Num:%d", p, file, line);
    return 0;
  }
  // The size stored at insert is returned, so the host counter can be lowered by exactly what was
  // added.
  const size_t size = it->second.size;
  map.erase(it);
  return size;
}

void VRXAlgoMemTrace::mapVRXNativeMemAdd(size_t n) {
  if (!mirrorOn()) return;
  // The counter has its own host lock, separate from the map locks.
  std::lock_guard<std::mutex> g(*sVRXMemInfo.sVRXNativeMemLock);
  *sVRXMemInfo.sVRXNativeUsingSize += n;
}

void VRXAlgoMemTrace::mapVRXNativeMemDec(size_t n) {
  if (!mirrorOn()) return;
  std::lock_guard<std::mutex> g(*sVRXMemInfo.sVRXNativeMemLock);
  *sVRXMemInfo.sVRXNativeUsingSize -= n;
}

void VRXAlgoMemTrace::mapVRXHardwareBuffInsert(void* p, size_t size, const char* file, int line,
                                               unsigned a, unsigned b, unsigned c) {
  if (p == nullptr) return;
  // These calls take the library's map lock themselves, so the record cannot change while it is in
  // use; the host lock is taken inside it.
  std::lock_guard<std::mutex> mg(AlgorithmMemory::mapLock());
  if (!mirrorOn() || sVRXMemInfo.sVRXRefNum == nullptr) return;
  const uint64_t hash = getHashCode(p);
  std::lock_guard<std::mutex> g(*sVRXMemInfo.sVRXHardBuffLock);
  VRXMemMap& map = *sVRXMemInfo.sVRXRefNum;
  auto it = map.find(hash);
  // A repeat insert only adds a holder; the first insert's size, a, b and c stay.
  if (it != map.end()) {
    it->second.refs++;
    HR_LOGI("addr: [%p] had insert into vrx map,refs add 1", p);
    return;
  }
  map.emplace(hash, newEntry(hash, file, line, size, a, b, c));
}

void VRXAlgoMemTrace::mapVRXHardwareBuffDelete(void* p, const char* file, int line) {
  if (p == nullptr) return;
  std::lock_guard<std::mutex> mg(AlgorithmMemory::mapLock());
  if (!mirrorOn() || sVRXMemInfo.sVRXRefNum == nullptr) return;
  std::lock_guard<std::mutex> g(*sVRXMemInfo.sVRXHardBuffLock);
  VRXMemMap& map = *sVRXMemInfo.sVRXRefNum;
  auto it = map.find(getHashCode(p));
  if (it == map.end()) {
    HR_LOGE("Hardware buff release :%p error! Source File: %s, Line Num: %d", p, file, line);
    return;
  }
  // The entry leaves when its last holder lets go: two inserts and then one delete leave refs at
  // 1.
  if (--it->second.refs <= 0) map.erase(it);
}

}  // namespace hr_ixen
