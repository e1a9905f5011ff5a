// A fixed pool of worker threads running queued tasks in submission order.
#pragma once

#include <vector>

#include "frameworks/core/Mutex.h"
#include "frameworks/core/SmartPointer.h"
#include "frameworks/core/Thread.h"

class ThreadPool;

class ThreadWorker : public Thread {
 public:
  explicit ThreadWorker(ThreadPool* pool);
  ~ThreadWorker() override;

  // The pool loop: takes tasks from the front of the queue until the pool stops.
  void run() override;
  virtual int startWork(int priority);
  virtual int stopWork();

 private:
  ThreadPool* mPool;
};

class ThreadPool : public Object {
 public:
  // count workers, built stopped.
  explicit ThreadPool(int count);
  // Shuts a started pool down (joins its workers) and drops the queued tasks.
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Starts the workers named "tp_0", "tp_1", ... with a nice delta; the counters restart at 0.
  virtual void startup(int priority);
  // The same, pinned to CPUs 4 to 7, with the real-time policy when realTime is true.
  virtual void startup(int priority, bool realTime);
  // Zeroes the counters; call it only while the workers are idle.
  virtual void reset();
  // Queues a task; the pool holds it and deletes it after its run (unless the caller also holds
  // it). A null task is ignored; a task given to a pool that is not running is dropped at once.
  virtual void sumbit(IRunnable* task);
  // Waits until every task submitted so far by this thread has finished or was dropped.
  virtual void waitForAllTasks();
  // Stops and joins the workers; tasks still queued never run and are dropped.
  virtual void shutdown();

  int getSubmittedCount();
  int getFinishedCount();
  // Workers the last startup started; 0 before any startup and after shutdown. Tasks submitted
  // to a pool none of whose workers started would never run.
  int getStartedCount();

 private:
  friend class ThreadWorker;

  int mWorkerCount;
  std::vector<smart_pointer<ThreadWorker>> mWorkers;
  std::vector<smart_pointer<IRunnable>> mQueue;  // front = oldest
  Mutex mQueueLock;
  Condition mQueueCond;
  Mutex mDoneLock;
  Condition mDoneCond;
  bool mRunning;
  int mSubmitted;
  int mFinished;
  int mStarted = 0;
};
