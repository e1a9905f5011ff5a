#include "frameworks/core/ThreadPool.h"

#include <stdio.h>

ThreadWorker::ThreadWorker(ThreadPool* pool) : mPool(pool) {}

ThreadWorker::~ThreadWorker() {
  // run() reads the pool through this object: join before the members go.
  if (isStarted()) stop();
}

int ThreadWorker::startWork(int priority) { return mPool != nullptr ? startup(priority) : -1; }

int ThreadWorker::stopWork() { return mPool != nullptr ? stop() : -1; }

void ThreadWorker::run() {
  ThreadPool* pool = mPool;
  if (pool == nullptr) return;
  // The finished task stays held until the next one is taken or the loop ends; it is dropped
  // outside the queue lock so that its destructor may use the pool.
  smart_pointer<IRunnable> current;
  for (;;) {
    smart_pointer<IRunnable> next;
    {
      Mutex::AutoLock lock(pool->mQueueLock);
      while (pool->mQueue.empty() && pool->mRunning) pool->mQueueCond.wait(&pool->mQueueLock);
      if (!pool->mRunning) break;
      next = pool->mQueue.front();
      pool->mQueue.erase(pool->mQueue.begin());
    }
    current = next;  // drops the previous task
    next.clear();
    current->run();
    Mutex::AutoLock lock(pool->mDoneLock);
    pool->mFinished++;
    pool->mDoneCond.broadcast();
  }
}

ThreadPool::ThreadPool(int count)
    : mWorkerCount(count > 0 ? count : 0), mRunning(false), mSubmitted(0), mFinished(0) {
  for (int i = 0; i < mWorkerCount; ++i) mWorkers.emplace_back(new ThreadWorker(this));
}

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::startup(int priority) {
  {
    Mutex::AutoLock lock(mQueueLock);
    mRunning = true;
    mSubmitted = 0;
  }
  {
    Mutex::AutoLock lock(mDoneLock);
    mFinished = 0;
  }
  char name[128];
  int started = 0;
  for (int i = 0; i < mWorkerCount; ++i) {
    snprintf(name, sizeof(name), "tp_%d", i);
    mWorkers[i]->setName(name);
    if (mWorkers[i]->startWork(priority) == 0) started++;
  }
  Mutex::AutoLock lock(mQueueLock);
  mStarted = started;
}

void ThreadPool::startup(int priority, bool realTime) {
  int cpus[4] = {4, 5, 6, 7};
  for (int i = 0; i < mWorkerCount; ++i) {
    mWorkers[i]->setTargets(cpus, 4);
    mWorkers[i]->setRTEnable(realTime);
  }
  startup(priority);
}

void ThreadPool::reset() {
  mSubmitted = 0;
  mFinished = 0;
}

void ThreadPool::sumbit(IRunnable* task) {
  if (task == nullptr) return;
  smart_pointer<IRunnable> held(task);
  Mutex::AutoLock lock(mQueueLock);
  // A stopped pool would never run the task, and a wait for it would never end.
  if (!mRunning) return;
  mQueue.push_back(held);
  mSubmitted++;
  mQueueCond.signal();
}

void ThreadPool::waitForAllTasks() {
  int submitted;
  {
    Mutex::AutoLock lock(mQueueLock);
    submitted = mSubmitted;
  }
  Mutex::AutoLock lock(mDoneLock);
  while (mFinished < submitted) mDoneCond.wait(&mDoneLock);
}

void ThreadPool::shutdown() {
  {
    Mutex::AutoLock lock(mQueueLock);
    mRunning = false;
    mStarted = 0;
    mQueueCond.broadcast();
  }
  for (auto& worker : mWorkers) worker->stopWork();
  // Tasks that never ran count as finished, so that no wait hangs on them.
  std::vector<smart_pointer<IRunnable>> dropped;
  {
    Mutex::AutoLock lock(mQueueLock);
    dropped.swap(mQueue);
  }
  if (!dropped.empty()) {
    Mutex::AutoLock lock(mDoneLock);
    mFinished += static_cast<int>(dropped.size());
    mDoneCond.broadcast();
  }
}

int ThreadPool::getSubmittedCount() {
  Mutex::AutoLock lock(mQueueLock);
  return mSubmitted;
}

int ThreadPool::getFinishedCount() {
  Mutex::AutoLock lock(mDoneLock);
  return mFinished;
}

int ThreadPool::getStartedCount() {
  Mutex::AutoLock lock(mQueueLock);
  return mStarted;
}
