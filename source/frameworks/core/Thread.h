// A POSIX thread with a name, a nice delta or real-time policy and a CPU list, running either a
// held task or its own run().
#pragma once

#include <pthread.h>

#include "frameworks/core/Mutex.h"
#include "frameworks/core/SmartPointer.h"

// A task: run() is called once on a worker or thread.
class IRunnable : public Object {
 public:
  ~IRunnable() override = default;
  virtual void run() = 0;
};

class Thread : public Object {
 public:
  Thread();
  explicit Thread(IRunnable* task);
  explicit Thread(smart_pointer<IRunnable>& task);
  // Stops (joins) a started thread. Subclasses whose run() uses their own members must call
  // stop() in their own destructor.
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Keeps at most 127 characters. The OS name takes at most 15 (longer ones are not applied).
  virtual void setName(const char* name);
  // Keeps the first count entries, at most 8.
  virtual void setTargets(int* cpus, int count);
  virtual void setRTEnable(bool enable);
  // Starts the thread with a nice delta: 0, -1 when already started, -2 when creation failed.
  virtual int startup(int priority);
  // Body of a thread without a task; empty here.
  virtual void run();
  // Joins: 0, or -1 when not started.
  virtual int stop();

  static void sleep(int microseconds);
  // Applied to the calling thread; each returns the POSIX result.
  static int setPriority(int delta);
  // SCHED_RR at the minimum priority, whatever the argument.
  static int setRTPriority(int priority);
  static int bindTargets(int* cpus, int count);

  const char* getName() const { return mName; }
  bool isStarted() const { return mStarted; }
  int getTargets(const int** cpus) const {
    if (cpus != nullptr) *cpus = mCpus;
    return mCpuCount;
  }

 private:
  static void* threadProc(void* arg);

  char mName[128];
  pthread_t mThread;
  pthread_attr_t mAttr;
  int mPriority;
  int mCpus[8];
  int mCpuCount;
  smart_pointer<IRunnable> mTask;
  bool mStarted;
  bool mRealTime;
};
