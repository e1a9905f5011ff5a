// Exclusive owners of one accounted heap buffer (native_buffer_ptr) or one accounted object
// (native_object_ptr), released through the accounted allocator when reset or destroyed.
#pragma once

#include <stddef.h>

#include <type_traits>

#include "algocore/memory/ALGONativeGalloc.h"

// Owns a buffer from hr_ixen::Native::malloc or calloc (the caller's file and line go there).
template <typename T>
class native_buffer_ptr {
 public:
  native_buffer_ptr() : mPtr(nullptr) {}
  explicit native_buffer_ptr(T* p) : mPtr(p) {}
  explicit native_buffer_ptr(void* p) : mPtr(static_cast<T*>(p)) {}
  explicit native_buffer_ptr(std::nullptr_t) : mPtr(nullptr) {}
  native_buffer_ptr(const native_buffer_ptr&) = delete;
  native_buffer_ptr& operator=(const native_buffer_ptr&) = delete;
  native_buffer_ptr(native_buffer_ptr&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
  native_buffer_ptr& operator=(native_buffer_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      mPtr = other.mPtr;
      other.mPtr = nullptr;
    }
    return *this;
  }
  ~native_buffer_ptr() { reset(); }

  // Takes the buffer out and releases it: trace detach, then the accounted free.
  void reset() {
    T* p = mPtr;
    mPtr = nullptr;
    if (p == nullptr) return;
    MemoryTraceHook_detachHeapBufferTrace(p);
    hr_ixen::Native::free(p, "ptr_helper", 15);
  }

  T* get() const { return mPtr; }
  T& operator[](size_t i) const { return mPtr[i]; }
  explicit operator bool() const { return mPtr != nullptr; }

 private:
  T* mPtr;
};

// Owns an object made by new and registered with hr_ixen::Native::create.
template <typename T>
class native_object_ptr {
 public:
  explicit native_object_ptr(T* p = nullptr) : mPtr(p) {}
  native_object_ptr(const native_object_ptr&) = delete;
  native_object_ptr& operator=(const native_object_ptr&) = delete;
  ~native_object_ptr() { release(mPtr); }

  // Stores q, then releases the object held before; resetting to the held object does nothing.
  void reset(T* q = nullptr) {
    if (q == mPtr) return;
    T* old = mPtr;
    mPtr = q;
    release(old);
  }

  T* get() const { return mPtr; }
  T* operator->() const { return mPtr; }
  T& operator*() const { return *mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }

 private:
  static void* wholeObject(T* p) {
    if constexpr (std::is_polymorphic<T>::value) {
      return dynamic_cast<void*>(p);
    } else {
      return static_cast<void*>(p);
    }
  }

  // Accounting map, usage counter, trace, then deletion.
  static void release(T* p) {
    if (p == nullptr) return;
    void* whole = wholeObject(p);
    hr_ixen::Native::release(whole, "ptr_helper", 25);
    delete p;
  }

  T* mPtr;
};
