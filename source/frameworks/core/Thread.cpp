/*
 * Wraps one POSIX thread. Name, CPU list, nice delta and real-time flag are first stored on the
 * object. startup() then creates the thread on threadProc, which applies the scheduling and CPU
 * settings from inside the new thread and runs either the held task or the object's own run().
 * stop() joins the thread and clears the started flag, and the destructor calls it so that
 * threadProc does not run on a freed object.
 */
#include "frameworks/core/Thread.h"

#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A CPU set of 1,024 bits (128 bytes); values outside 0..1023 are skipped.
int applyTargets(const int* cpus, int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < count; ++i) {
    if (cpus[i] >= 0 && cpus[i] < 1024) CPU_SET(cpus[i], &set);
  }
  // Pid 0 makes sched_setaffinity bind the calling thread, which is why threadProc calls this from
  // inside the new thread rather than from startup().
  return sched_setaffinity(0, sizeof(set), &set);
}

}  // namespace

Thread::Thread()
    : mThread(), mAttr(), mPriority(0), mCpus(), mCpuCount(0), mStarted(false), mRealTime(false) {
  memset(mName, 0, sizeof(mName));
}

Thread::Thread(IRunnable* task) : Thread() { mTask = task; }

Thread::Thread(smart_pointer<IRunnable>& task) : Thread() { mTask = task; }

Thread::~Thread() {
  // A started thread still runs over this object: join it before the memory goes.
  if (mStarted) stop();
}

void Thread::setName(const char* name) {
  if (name == nullptr) name = "";
  strncpy(mName, name, sizeof(mName) - 1);
  mName[sizeof(mName) - 1] = '\0';
}

void Thread::setTargets(int* cpus, int count) {
  if (count < 0) count = 0;
  if (count > 8) count = 8;
  if (cpus == nullptr) count = 0;
  for (int i = 0; i < count; ++i) mCpus[i] = cpus[i];
  mCpuCount = count;
}

void Thread::setRTEnable(bool enable) { mRealTime = enable; }

int Thread::startup(int priority) {
  if (mStarted) return -1;
  mPriority = priority;
  pthread_attr_init(&mAttr);
  // The object itself is the thread argument, so it must stay alive until stop() joins.
  if (pthread_create(&mThread, &mAttr, threadProc, this) != 0) {
    pthread_attr_destroy(&mAttr);
    return -2;
  }
  pthread_setname_np(mThread, mName);
  mStarted = true;
  return 0;
}

void Thread::run() {}

int Thread::stop() {
  if (!mStarted) return -1;
  pthread_join(mThread, nullptr);
  pthread_attr_destroy(&mAttr);
  mStarted = false;
  return 0;
}

void Thread::sleep(int microseconds) { usleep(static_cast<useconds_t>(microseconds)); }

int Thread::setPriority(int delta) {
  return setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + delta);
}

int Thread::setRTPriority(int /*priority*/) {
  struct sched_param param;
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  return pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

int Thread::bindTargets(int* cpus, int count) {
  if (cpus == nullptr || count < 0) count = 0;
  return applyTargets(cpus, count);
}

void* Thread::threadProc(void* arg) {
  Thread* thread = static_cast<Thread*>(arg);
  // Both branches act on the new thread itself, so settings changed after startup() do not reach a
  // running thread.
  if (thread->mRealTime) {
    setRTPriority(0);
  } else {
    setPriority(thread->mPriority);
  }
  if (thread->mCpuCount > 0) applyTargets(thread->mCpus, thread->mCpuCount);
  if (thread->mTask.get() != nullptr) {
    thread->mTask->run();
  } else {
    thread->run();
  }
  pthread_exit(nullptr);
}
