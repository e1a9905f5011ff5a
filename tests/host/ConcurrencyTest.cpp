// Many handles at once: four threads, each with its own engines (one of every set-up the
// request kinds need) and its own picture size, send mixed requests of every kind through the
// entry table of the camera deliverable. Every result equals the single-threaded result of the
// same request; after all handles are released nothing is left: no accounted memory, no
// OpenCL engine, no worker thread, no EGL display initialisation, EGL image or graphic buffer.
#include <EGL/egl.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "DemoRequests.h"
#include "DemoScene.h"
#include "EngineHostSupport.h"
#include "platform/egl_stand_in.h"
#include "platform/graphic_buffer.h"

using namespace enginetest;
using qvdemo::RequestKind;

namespace {

constexpr int kThreads = 4;
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 1;  // every kind once per thread: 56 requests
#else
constexpr int kRounds = 5;  // 280 requests
#endif

// Picture sizes per thread, none a multiple of 64 in both directions, so a request that
// took another thread's sizes or buffers shows in its output.
const int kSizes[kThreads][2] = {{136, 72}, {104, 56}, {200, 40}, {72, 96}};

class Barrier {
 public:
  explicit Barrier(int count) : mCount(count) {}
  void wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    const int generation = mGeneration;
    if (--mCount == 0) {
      mGeneration++;
      mCount = kThreads;
      mCv.notify_all();
      return;
    }
    mCv.wait(lock, [&] { return generation != mGeneration; });
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCv;
  int mCount;
  int mGeneration = 0;
};

// What a request gave: its status and its outputs' values.
struct Outcome {
  int status = -1;
  std::string error;
  std::vector<std::vector<float>> outputs;
  bool operator==(const Outcome& o) const {
    return status == o.status && error == o.error && outputs == o.outputs;
  }
};

Outcome outcomeOf(const qvdemo::Result& r) {
  Outcome o;
  o.status = r.status;
  o.error = r.error;
  for (const auto& out : r.outputs) o.outputs.push_back(out.image.rgb);
  return o;
}

// The engine set-ups of every kind, as a key for one engine per set-up.
int setupKey(RequestKind kind) {
  const qvdemo::EngineSetup s = qvdemo::setupOf(kind);
  return static_cast<int>(s.apiType * 4 + s.renderMode * 2 + (s.master ? 1 : 0));
}

std::string nameOf(RequestKind kind) {
  for (const auto& r : qvdemo::allRequests())
    if (r.kind == kind) return r.name;
  return "?";
}

TEST(ManyHandles, FourThreadsGetTheSingleThreadedResults) {
  ASSERT_TRUE(Deliverable::get().lib().loaded()) << Deliverable::get().lib().error();
  qvhost::HostLibrary& lib = Deliverable::get().lib();
  lib.setLogLevel(0);
  std::string message;
  ASSERT_TRUE(qvdemo::writeAitmCurveFiles(&message)) << message;
  const EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  const int eglInits = platform::eglInitializeCount(display);
  const int liveBuffers = platform::graphicBufferLiveCount();

  // Single-threaded results, one fresh engine per request.
  std::vector<qvdemo::Inputs> inputs;
  std::map<std::pair<int, RequestKind>, Outcome> expected;
  for (int t = 0; t < kThreads; ++t) {
    inputs.push_back(qvdemo::inputsOf(qvdemo::Scene(kSizes[t][0], kSizes[t][1]).hlgP010()));
    for (const auto& r : qvdemo::allRequests())
      expected[{t, r.kind}] = outcomeOf(qvdemo::runRequest(lib, r.kind, inputs[t]));
  }
  ASSERT_EQ(Deliverable::get().clInstance(), nullptr);

  Barrier barrier(kThreads);
  std::vector<std::vector<std::string>> mismatches(kThreads);
  std::vector<int> sent(kThreads, 0);
  auto worker = [&](int t) {
    // The host's context for the preview engine, then one engine per set-up; all threads
    // have made theirs before any sends a request, and all have finished sending before any
    // releases one.
    qvdemo::HostGlContext context;
    std::map<int, std::unique_ptr<qvdemo::Engine>> engines;
    for (const auto& r : qvdemo::allRequests()) {
      auto& e = engines[setupKey(r.kind)];
      if (!e) e = std::make_unique<qvdemo::Engine>(lib, qvdemo::setupOf(r.kind));
    }
    std::vector<RequestKind> order;
    for (int round = 0; round < kRounds; ++round)
      for (const auto& r : qvdemo::allRequests()) order.push_back(r.kind);
    std::mt19937 rng(1234u + t);
    std::shuffle(order.begin(), order.end(), rng);
    barrier.wait();
    for (RequestKind kind : order) {
      context.makeCurrent();  // engines with a context of their own leave none current
      const Outcome got = outcomeOf(qvdemo::sendRequest(*engines[setupKey(kind)], kind, inputs[t]));
      sent[t]++;
      const Outcome& want = expected[{t, kind}];
      if (got.status != want.status || got.error != want.error)
        mismatches[t].push_back(nameOf(kind) + ": status " + std::to_string(got.status) +
                                " against " + std::to_string(want.status) + " " + got.error);
      else if (!(got == want))
        mismatches[t].push_back(nameOf(kind) +
                                ": the outputs differ from the single-threaded ones");
    }
    barrier.wait();
    context.makeCurrent();
    engines.clear();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(sent[t], kRounds * static_cast<int>(qvdemo::allRequests().size()));
    for (const std::string& m : mismatches[t]) ADD_FAILURE() << "thread " << t << ": " << m;
  }
  EXPECT_EQ(Deliverable::get().clInstance(), nullptr) << "an OpenCL engine was left behind";
  EXPECT_TRUE(poolThreads().empty());
  EXPECT_EQ(platform::eglInitializeCount(display), eglInits) << "an EGL display was left open";
  EXPECT_EQ(platform::nativeImageCount(), 0) << "an EGL image was left behind";
  EXPECT_EQ(platform::graphicBufferLiveCount(), liveBuffers) << "a graphic buffer was left";
  EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
}

}  // namespace
