// POSIX mutex and condition-variable wrappers.
#pragma once

#include <pthread.h>
#include <time.h>

#include "frameworks/core/SmartPointer.h"

class Condition;

class Mutex : public Object {
 public:
  Mutex();
  ~Mutex() override;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // The POSIX results.
  int lock();
  int unlock();

  // Locks a non-null mutex for its scope.
  class AutoLock {
   public:
    explicit AutoLock(Mutex* mutex) : mLock(mutex) {
      if (mLock != nullptr) mLock->lock();
    }
    explicit AutoLock(Mutex& mutex) : AutoLock(&mutex) {}
    virtual ~AutoLock() {
      if (mLock != nullptr) mLock->unlock();
    }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

   private:
    Mutex* mLock;
  };

 private:
  friend class Condition;
  pthread_mutex_t mMutex;
};

// Condition variable on the real-time clock. Every operation returns the POSIX result.
class Condition : public Object {
 public:
  Condition();
  ~Condition() override;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  int wait(Mutex* mutex);
  // Waits until the absolute wall-clock deadline.
  int timeWait(Mutex* mutex, const struct timespec* deadline);
  // Waits at most milliseconds from now (wall clock); ETIMEDOUT when the time ran out.
  int timeWait(Mutex* mutex, long milliseconds);
  int signal();
  int broadcast();

 private:
  pthread_cond_t mCond;
};
