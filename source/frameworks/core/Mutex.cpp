/*
 * Thin forwards to pthread calls with default attributes; a Condition waits on the raw pthread
 * mutex of the Mutex it is given, which is why Mutex befriends Condition.
 */
#include "frameworks/core/Mutex.h"

#include <sys/time.h>

Mutex::Mutex() { pthread_mutex_init(&mMutex, nullptr); }

Mutex::~Mutex() { pthread_mutex_destroy(&mMutex); }

int Mutex::lock() { return pthread_mutex_lock(&mMutex); }

int Mutex::unlock() { return pthread_mutex_unlock(&mMutex); }

Condition::Condition() { pthread_cond_init(&mCond, nullptr); }

Condition::~Condition() { pthread_cond_destroy(&mCond); }

int Condition::wait(Mutex* mutex) { return pthread_cond_wait(&mCond, &mutex->mMutex); }

int Condition::timeWait(Mutex* mutex, const struct timespec* deadline) {
  return pthread_cond_timedwait(&mCond, &mutex->mMutex, deadline);
}

// nsec can reach nearly 2 s, so its whole seconds carry into tv_sec; e.g. 1500 ms at 0.7 s past a
// second gives nsec 1,200,000,000, a deadline 2 s on and 200,000,000 ns.
int Condition::timeWait(Mutex* mutex, long milliseconds) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  long nsec = (milliseconds % 1000) * 1000000L + static_cast<long>(now.tv_usec) * 1000L;
  struct timespec deadline;
  deadline.tv_sec = now.tv_sec + milliseconds / 1000 + nsec / 1000000000L;
  deadline.tv_nsec = nsec % 1000000000L;
  return timeWait(mutex, &deadline);
}

int Condition::signal() { return pthread_cond_signal(&mCond); }

int Condition::broadcast() { return pthread_cond_broadcast(&mCond); }
