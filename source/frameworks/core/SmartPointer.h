// Root of the reference-counted classes, and smart_pointer, the holder that counts them.
#pragma once

#include <stddef.h>

#include <type_traits>

#include "algocore/memory/ALGONativeGalloc.h"

class Object {
 public:
  Object() = default;
  // A copy is a new object: it starts with no holders, and assignment keeps the target's count.
  Object(const Object&) : mCount(0) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  // Holder count: 0 after construction; changed only by smart_pointer, atomically.
  int mCount = 0;
};

// Holder of one Object-derived pointer. Taking an object adds one count; dropping the last count
// takes the object out of the memory accounting and the allocation trace, then deletes it.
// Holders of one object may be made and dropped on different threads; a single holder is not
// itself safe for concurrent use. An object handed to a holder must come from new.
template <typename T>
class smart_pointer {
 public:
  smart_pointer() : mPtr(nullptr) {}
  smart_pointer(T* p) : mPtr(p) { acquire(p); }  // NOLINT: implicit by design
  smart_pointer(const smart_pointer& other) : mPtr(other.mPtr) { acquire(mPtr); }
  template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  smart_pointer(const smart_pointer<U>& other) : mPtr(other.get()) {  // NOLINT
    acquire(mPtr);
  }
  // Moves transfer the count.
  smart_pointer(smart_pointer&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }

  virtual ~smart_pointer() { clear(); }

  // Counts p first, then drops the previous object; assigning the held object changes nothing.
  smart_pointer& operator=(T* p) {
    acquire(p);
    T* old = mPtr;
    mPtr = p;
    release(old, 41);
    return *this;
  }
  smart_pointer& operator=(const smart_pointer& other) { return *this = other.mPtr; }
  smart_pointer& operator=(smart_pointer&& other) noexcept {
    if (this != &other) {
      T* old = mPtr;
      mPtr = other.mPtr;
      other.mPtr = nullptr;
      release(old, 41);
    }
    return *this;
  }

  // Drops the held object (deleting it with its last holder); the holder then holds null.
  void clear() {
    T* old = mPtr;
    mPtr = nullptr;
    release(old, 80);
  }

  T* get() const { return mPtr; }
  T* operator->() const { return mPtr; }
  T& operator*() const { return *mPtr; }
  operator T*() const { return mPtr; }  // NOLINT: a null holder yields null

 private:
  static void acquire(T* p) {
    if (p != nullptr) __atomic_fetch_add(&p->mCount, 1, __ATOMIC_SEQ_CST);
  }

  // Release order at the last holder: accounting map, usage counter, trace, deletion.
  static void release(T* p, int line) {
    if (p == nullptr) return;
    if (__atomic_fetch_sub(&p->mCount, 1, __ATOMIC_SEQ_CST) != 1) return;
    void* whole = dynamic_cast<void*>(p);  // the address the object was registered under
    hr_ixen::Native::release(whole, "SmartPointer", line);
    delete p;
  }

  T* mPtr;
};
