// The AI HDR recovery model wrapper driven against the model runner double: the calls it makes
// with the static parameter record, the runner's statuses passed back, the no-op cases, and the
// runner's life (released and deleted exactly once).
#include <android/log.h>
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <vector>

#include "MFModelDouble.h"
#include "QuorvelHDRTransform.h"
#include "modules/odt/cpu/AIHdrRecoveryModel.h"
#include "platform/log_capture.h"

namespace {

constexpr size_t kPixels = 272 * 272;
constexpr float kSentinel = -7.5f;

std::vector<MFModelDoubleLogEntry> runnerCalls() {
  std::vector<MFModelDoubleLogEntry> calls;
  MFModelDoubleLogEntry e;
  for (int i = 0; mfmodeldouble_log_entry(i, &e); ++i) calls.push_back(e);
  return calls;
}

class AIHdrRecoveryModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfmodeldouble_reset();
    platform::logClear();
    input.resize(kPixels * 9);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 9) + i * 1e-3f;
    output.assign(kPixels * 6, kSentinel);
  }
  void TearDown() override { mfmodeldouble_reset(); }

  bool outputUntouched() const {
    for (float v : output)
      if (v != kSentinel) return false;
    return true;
  }

  AIHdrRecoveryModelParams* record = GetAIHdrRecoveryParams();
  std::vector<float> input;
  std::vector<float> output;
};

TEST_F(AIHdrRecoveryModelTest, RunsTheNetworkWithTheStaticRecord) {
  AIHdrRecoveryModel model;
  ASSERT_EQ(model.init(record), 0);
  ASSERT_EQ(model.process(input.data(), output.data(), record), 0);

  const std::vector<MFModelDoubleLogEntry> calls = runnerCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].call, MFMODELDOUBLE_INIT);
  EXPECT_EQ(calls[0].data, record) << "the whole record is handed over";
  struct Expect {
    int call;
    const void* data;
    size_t bytes;
  };
  const Expect sets[] = {{MFMODELDOUBLE_SET_INPUT, input.data(), 2663424},
                         {MFMODELDOUBLE_SET_OUTPUT, output.data(), 1775616}};
  for (int i = 0; i < 2; ++i) {
    const MFModelDoubleLogEntry& c = calls[1 + i];
    EXPECT_EQ(c.call, sets[i].call);
    EXPECT_EQ(c.data, sets[i].data);
    EXPECT_EQ(c.bytes, sets[i].bytes);
    EXPECT_EQ(c.a, 2);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.c, -1);
  }
  EXPECT_EQ(calls[3].call, MFMODELDOUBLE_RUN);
  EXPECT_EQ(calls[3].result, 0);

  // The double's network: the first six of the nine channels of each pixel.
  for (size_t p = 0; p < kPixels; ++p)
    for (size_t c = 0; c < 6; ++c)
      ASSERT_EQ(output[p * 6 + c], input[p * 9 + c]) << "pixel " << p << " channel " << c;

  const std::vector<platform::LogEntry> lines = platform::logSnapshot();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ANDROID_LOG_INFO);
  EXPECT_EQ(lines[0].tag, "zuveravoz");
  EXPECT_EQ(lines[0].text, "AIHdrRecoveryModel_USEFP16");

  EXPECT_EQ(model.destroy(), 0);
  const MFModelDoubleCounters n = mfmodeldouble_counters();
  EXPECT_EQ(n.constructed, 1);
  EXPECT_EQ(n.released, 1);
  EXPECT_EQ(n.deleted, 1);
}

// Null arguments, and calls before init or after destroy, call nothing and return 0.
TEST_F(AIHdrRecoveryModelTest, ProcessWithoutRunnerOrWithNullArgumentsDoesNothing) {
  {
    AIHdrRecoveryModel model;
    EXPECT_EQ(model.process(input.data(), output.data(), record), 0) << "before init";
    EXPECT_EQ(mfmodeldouble_counters().calls, 0);
    EXPECT_EQ(mfmodeldouble_counters().constructed, 0);
  }
  AIHdrRecoveryModel model;
  ASSERT_EQ(model.init(record), 0);
  struct Case {
    const char* what;
    float* in;
    float* out;
    AIHdrRecoveryModelParams* params;
  };
  const Case cases[] = {{"null input", nullptr, output.data(), record},
                        {"null output", input.data(), nullptr, record},
                        {"null params", input.data(), output.data(), nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(model.process(c.in, c.out, c.params), 0) << c.what;
    EXPECT_EQ(mfmodeldouble_counters().calls, 1) << c.what << ": only init reached the runner";
  }
  model.destroy();
  const int callsAfterDestroy = mfmodeldouble_counters().calls;
  EXPECT_EQ(model.process(input.data(), output.data(), record), 0) << "after destroy";
  EXPECT_EQ(mfmodeldouble_counters().calls, callsAfterDestroy);
  EXPECT_TRUE(outputUntouched());
  // Each call logs its line first, also when it then does nothing.
  EXPECT_EQ(platform::logSnapshot().size(), 5u);
}

TEST_F(AIHdrRecoveryModelTest, DestroyTwiceReleasesAndDeletesTheRunnerOnce) {
  AIHdrRecoveryModel model;
  ASSERT_EQ(model.init(record), 0);
  EXPECT_EQ(model.destroy(), 0);
  EXPECT_EQ(model.destroy(), 0);
  MFModelDoubleCounters n = mfmodeldouble_counters();
  EXPECT_EQ(n.released, 1);
  EXPECT_EQ(n.deleted, 1);

  // A second init releases the runner of the first before replacing it.
  ASSERT_EQ(model.init(record), 0);
  ASSERT_EQ(model.init(record), 0);
  n = mfmodeldouble_counters();
  EXPECT_EQ(n.constructed, 3);
  EXPECT_EQ(n.released, 2);
  EXPECT_EQ(n.deleted, 2);
}

// A wrapper dropped without destroy deletes its runner through the runner's own destructor.
TEST_F(AIHdrRecoveryModelTest, DroppingTheWrapperDeletesTheRunner) {
  {
    smart_pointer<AIHdrRecoveryModel> holder(new AIHdrRecoveryModel());
    ASSERT_EQ(holder->init(record), 0);
    smart_pointer<AIHdrRecoveryModel> second = holder;
    holder.clear();
    EXPECT_EQ(mfmodeldouble_counters().deleted, 0) << "still held";
  }
  const MFModelDoubleCounters n = mfmodeldouble_counters();
  EXPECT_EQ(n.constructed, 1);
  EXPECT_EQ(n.deleted, 1);
}

// The runner's failures come back as statuses; a failed run leaves the output as it was.
TEST_F(AIHdrRecoveryModelTest, RunnerFailuresAreReturned) {
  {
    mfmodeldouble_fail_init(17);
    AIHdrRecoveryModel model;
    EXPECT_EQ(model.init(record), 17);
    mfmodeldouble_fail_init(0);
    model.destroy();
  }
  {
    mfmodeldouble_fail_run(23);
    AIHdrRecoveryModel model;
    ASSERT_EQ(model.init(record), 0);
    EXPECT_EQ(model.process(input.data(), output.data(), record), 23);
    EXPECT_TRUE(outputUntouched());
    model.destroy();
  }
  {
    // A runner whose init failed refuses the later calls; process reports that status.
    mfmodeldouble_reset();
    mfmodeldouble_fail_init(5);
    AIHdrRecoveryModel model;
    ASSERT_EQ(model.init(record), 5);
    mfmodeldouble_fail_init(0);
    EXPECT_EQ(model.process(input.data(), output.data(), record), MFMODELDOUBLE_ERR_STATE);
    const std::vector<MFModelDoubleLogEntry> calls = runnerCalls();
    ASSERT_EQ(calls.size(), 2u) << "set output and run are not reached";
    EXPECT_EQ(calls[1].call, MFMODELDOUBLE_SET_INPUT);
    EXPECT_TRUE(outputUntouched());
  }
}

// Shapes with no usable byte size are refused before the runner sees them.
TEST_F(AIHdrRecoveryModelTest, UnusableShapesAreRefused) {
  struct Case {
    const char* what;
    int32_t in[4];
    int32_t out[4];
  };
  const Case cases[] = {
      {"zero input dimension", {1, 0, 272, 9}, {1, 272, 272, 6}},
      {"negative output dimension", {1, 272, 272, 9}, {1, 272, -272, 6}},
      {"size past size_t", {INT32_MAX, INT32_MAX, INT32_MAX, 9}, {1, 272, 272, 6}},
  };
  AIHdrRecoveryModel model;
  ASSERT_EQ(model.init(record), 0);
  for (const Case& c : cases) {
    AIHdrRecoveryModelParams params;
    std::memcpy(&params, record, sizeof(params));
    std::memcpy(params.inShape, c.in, sizeof(c.in));
    std::memcpy(params.outShape, c.out, sizeof(c.out));
    EXPECT_EQ(model.process(input.data(), output.data(), &params), 770) << c.what;
    EXPECT_EQ(mfmodeldouble_counters().calls, 1) << c.what;
  }
  model.destroy();
}

}  // namespace
