// Threads and the worker pool.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RuntimeTestSupport.h"
#include "frameworks/core/Mutex.h"
#include "frameworks/core/Thread.h"
#include "frameworks/core/ThreadPool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Destructions of the tasks of one test.
std::atomic<int> gTasksDeleted{0};

class FunctionTask : public IRunnable {
 public:
  explicit FunctionTask(std::function<void()> fn) : mFn(std::move(fn)) {}
  ~FunctionTask() override { gTasksDeleted++; }
  void run() override { mFn(); }

 private:
  std::function<void()> mFn;
};

// Waits at most `limit` for `done`. A call still running then is a hang: the failure is
// reported and the process ends at once, since the hung thread can be neither joined nor left
// running with references into the test's stack.
void expectDoneWithin(std::future<void>& done, std::chrono::milliseconds limit, const char* what) {
  if (done.wait_for(limit) == std::future_status::ready) return;
  ADD_FAILURE() << what << " still running after " << limit.count() << " ms";
  std::fflush(stdout);
  std::fprintf(stderr, "%s hangs; ending the test program\n", what);
  std::_Exit(1);
}

// Runs fn on a thread of its own and expects it to return within `limit`.
void expectReturnsWithin(std::chrono::milliseconds limit, const char* what,
                         std::function<void()> fn) {
  std::packaged_task<void()> task(std::move(fn));
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  expectDoneWithin(done, limit, what);
  runner.join();
}

// A gate that opens once count parties have arrived; a wait gives up after five seconds.
class Barrier {
 public:
  explicit Barrier(int count) : mLeft(count) {}
  bool arriveAndWait() {
    std::unique_lock<std::mutex> lock(mLock);
    if (--mLeft == 0) mCond.notify_all();
    return mCond.wait_for(lock, std::chrono::seconds(5), [this] { return mLeft <= 0; });
  }

 private:
  std::mutex mLock;
  std::condition_variable mCond;
  int mLeft;
};

// A latch opened once.
class Latch {
 public:
  void open() {
    std::lock_guard<std::mutex> g(mLock);
    mOpen = true;
    mCond.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mLock);
    mCond.wait(lock, [this] { return mOpen; });
  }

 private:
  std::mutex mLock;
  std::condition_variable mCond;
  bool mOpen = false;
};

class ThreadTest : public runtimetest::AccountingFixture {
 protected:
  void SetUp() override {
    AccountingFixture::SetUp();
    gTasksDeleted = 0;
  }
};

TEST_F(ThreadTest, FourWorkersRunFourTasksAtOnceAndTheWaitCoversThemAll) {
  ThreadPool pool(4);
  pool.startup(0);
  Barrier barrier(4);
  std::atomic<int> metAll{0};
  std::atomic<int> finished{0};
  std::mutex namesLock;
  std::set<std::string> names;
  for (int i = 0; i < 4; ++i) {
    pool.sumbit(new FunctionTask([&] {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof(name));
      {
        std::lock_guard<std::mutex> g(namesLock);
        names.insert(name);
      }
      if (barrier.arriveAndWait()) metAll++;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished++;
    }));
  }
  pool.waitForAllTasks();
  EXPECT_EQ(finished.load(), 4) << "the wait returns only after every run()";
  EXPECT_EQ(metAll.load(), 4) << "all four ran at the same time";
  EXPECT_EQ(pool.getSubmittedCount(), 4);
  EXPECT_EQ(pool.getFinishedCount(), 4);
  EXPECT_EQ(names, (std::set<std::string>{"tp_0", "tp_1", "tp_2", "tp_3"}));
  pool.shutdown();
  EXPECT_EQ(gTasksDeleted.load(), 4);
}

TEST_F(ThreadTest, OneWorkerRunsTasksInSubmissionOrder) {
  ThreadPool pool(1);
  pool.startup(0);
  std::vector<int> order;  // written by the one worker only
  for (int i = 0; i < 20; ++i) pool.sumbit(new FunctionTask([&order, i] { order.push_back(i); }));
  pool.waitForAllTasks();
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  pool.shutdown();
}

TEST_F(ThreadTest, ShutdownDropsQueuedTasksAndStartupRestarts) {
  ThreadPool pool(1);
  EXPECT_EQ(pool.getStartedCount(), 0);
  pool.startup(0);
  EXPECT_EQ(pool.getStartedCount(), 1);
  Latch started, release;
  std::atomic<int> ran{0};
  pool.sumbit(new FunctionTask([&] {
    started.open();
    release.wait();
    ran++;
  }));
  for (int i = 0; i < 3; ++i) pool.sumbit(new FunctionTask([&] { ran += 10; }));
  started.wait();

  int deletedWhenDone = -1;
  std::packaged_task<void()> stop([&] {
    pool.shutdown();
    deletedWhenDone = gTasksDeleted.load();
  });
  std::future<void> shutdownDone = stop.get_future();
  std::thread stopper(std::move(stop));
  EXPECT_EQ(shutdownDone.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "shutdown waits for the running task";
  release.open();
  // Once the running task ends, shutdown drops the three queued tasks and returns promptly.
  expectDoneWithin(shutdownDone, std::chrono::seconds(5), "shutdown with queued tasks");
  stopper.join();
  EXPECT_EQ(pool.getStartedCount(), 0);
  EXPECT_EQ(ran.load(), 1) << "queued tasks never run";
  EXPECT_EQ(deletedWhenDone, 4) << "every task is gone when shutdown returns";
  // Dropped tasks count as finished, so the wait returns.
  expectReturnsWithin(std::chrono::seconds(5), "waitForAllTasks after shutdown",
                      [&] { pool.waitForAllTasks(); });

  // A stopped pool drops what it is given at once.
  pool.sumbit(new FunctionTask([&] { ran += 100; }));
  EXPECT_EQ(gTasksDeleted.load(), 5);
  pool.waitForAllTasks();

  pool.startup(0);
  EXPECT_EQ(pool.getStartedCount(), 1);
  EXPECT_EQ(pool.getSubmittedCount(), 0);
  EXPECT_EQ(pool.getFinishedCount(), 0);
  pool.sumbit(new FunctionTask([&] { ran += 1000; }));
  pool.sumbit(nullptr);
  pool.waitForAllTasks();
  EXPECT_EQ(ran.load(), 1001);
  EXPECT_EQ(pool.getSubmittedCount(), 1);
  pool.reset();
  EXPECT_EQ(pool.getFinishedCount(), 0);
}

// A pool without workers starts none, so its callers know that a wait on it would never end.
TEST_F(ThreadTest, APoolWithoutWorkersReportsNoneStarted) {
  ThreadPool pool(0);
  pool.startup(0);
  EXPECT_EQ(pool.getStartedCount(), 0);
  pool.shutdown();
}

TEST_F(ThreadTest, DestroyingAStartedPoolJoinsItsWorkers) {
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
  {
    ThreadPool pool(2);
    pool.startup(0);
    for (int i = 0; i < 2; ++i) {
      pool.sumbit(new FunctionTask([&] {
        started++;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ended++;
      }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(started.load(), ended.load()) << "no task still runs once the pool is gone";
  EXPECT_EQ(gTasksDeleted.load(), 2) << "run or dropped, every task is deleted";
}

TEST_F(ThreadTest, ThreadStateAndLimits) {
  std::atomic<int> runs{0};
  Thread thread(new FunctionTask([&] { runs++; }));
  EXPECT_EQ(thread.stop(), -1) << "never started";
  EXPECT_EQ(thread.startup(0), 0);
  EXPECT_EQ(thread.startup(0), -1) << "already started";
  EXPECT_EQ(thread.stop(), 0);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(thread.stop(), -1);

  int cpus[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  thread.setTargets(cpus, 12);
  const int* kept = nullptr;
  ASSERT_EQ(thread.getTargets(&kept), 8);
  EXPECT_EQ(kept[7], 7);
  thread.setTargets(cpus, -3);
  EXPECT_EQ(thread.getTargets(nullptr), 0);

  const std::string longName(200, 'n');
  thread.setName(longName.c_str());
  EXPECT_EQ(std::string(thread.getName()), longName.substr(0, 127));
}

TEST_F(ThreadTest, StartedThreadAppliesItsNiceDeltaAndRunsItsOwnBody) {
  class Body : public Thread {
   public:
    ~Body() override { stop(); }
    void run() override { nice = getpriority(PRIO_PROCESS, 0); }
    int nice = -100;
  };
  const int base = getpriority(PRIO_PROCESS, 0);
  Body body;
  ASSERT_EQ(body.startup(3), 0);
  body.stop();
  EXPECT_EQ(body.nice, std::min(base + 3, 19));
}

TEST_F(ThreadTest, DestroyingAStartedThreadJoinsIt) {
  std::atomic<bool> done{false};
  {
    Thread thread(new FunctionTask([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      done = true;
    }));
    ASSERT_EQ(thread.startup(0), 0);
  }
  EXPECT_TRUE(done.load());
  EXPECT_EQ(gTasksDeleted.load(), 1);
}

TEST_F(ThreadTest, PinnedPoolRunsOnCpusFourToSeven) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof(mine), &mine), 0);
  for (int c = 4; c <= 7; ++c) {
    if (!CPU_ISSET(c, &mine)) GTEST_SKIP() << "CPU " << c << " is not available here";
  }
  ThreadPool pool(2);
  pool.startup(0, true);  // the real-time policy may be refused here; the pinning is not
  std::atomic<bool> match{false};
  pool.sumbit(new FunctionTask([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    bool ok = CPU_COUNT(&set) == 4;
    for (int c = 4; c <= 7; ++c) ok = ok && CPU_ISSET(c, &set);
    match = ok;
  }));
  pool.waitForAllTasks();
  pool.shutdown();
  EXPECT_TRUE(match.load());
}

TEST_F(ThreadTest, ConditionTimeWaitTimesOutAfterItsMilliseconds) {
  Mutex mutex;
  Condition condition;
  for (long ms : {250L, 1100L}) {
    Mutex::AutoLock lock(mutex);
    const auto start = Clock::now();
    EXPECT_EQ(condition.timeWait(&mutex, ms), ETIMEDOUT);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The deadline is taken from the wall clock in whole microseconds, so the wait can end at
    // most a microsecond early, and the truncation to whole milliseconds loses one more. A
    // busy machine may wake the waiter late, but not by a second.
    EXPECT_GE(waited, ms - 1);
    EXPECT_LT(waited, ms + 1000);
  }
}

TEST_F(ThreadTest, ConditionWakesAWaiter) {
  Mutex mutex;
  Condition condition;
  bool ready = false;
  std::thread signaller([&] {
    Mutex::AutoLock lock(mutex);
    ready = true;
    condition.signal();
  });
  {
    Mutex::AutoLock lock(mutex);
    while (!ready) ASSERT_NE(condition.timeWait(&mutex, 5000L), ETIMEDOUT);
  }
  signaller.join();
}

}  // namespace
