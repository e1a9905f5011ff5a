// P010 shift tasks against a scalar reference: counts that take no vector step, only vector
// steps, and both; samples with bits above the 10-bit code; guard samples on both sides of the
// block and a block start that is not 16-byte aligned.
#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "P010ConvertTasks.h"

namespace {

constexpr uint16_t kGuard = 0xA5C3;
constexpr int kGuardCount = 3;

uint16_t shiftUp(uint16_t v) { return static_cast<uint16_t>((uint32_t{v} << 6) & 0xFFFFu); }
uint16_t shiftDown(uint16_t v) { return static_cast<uint16_t>(uint32_t{v} >> 6); }

// count samples with the edge values spread over vector lanes and the tail, the rest random.
std::vector<uint16_t> samples(int count) {
  const uint16_t edge[] = {0xFFC0, 0x8001, 0x03FF, 0xFFFF, 0x0000, 0x0001, 0x8000, 0x7FFF};
  std::mt19937 rng(count);
  std::vector<uint16_t> v(count);
  for (int i = 0; i < count; ++i)
    v[i] = (i % 3 == 0) ? edge[(i / 3) % 8] : static_cast<uint16_t>(rng() & 0xFFFF);
  return v;
}

template <typename Task>
std::vector<uint16_t> runTask(const std::vector<uint16_t>& in) {
  const int count = static_cast<int>(in.size());
  std::vector<uint16_t> buf(count + 2 * kGuardCount, kGuard);
  std::copy(in.begin(), in.end(), buf.begin() + kGuardCount);
  Task task;
  task.data = buf.data() + kGuardCount;  // 6 bytes in: not vector aligned
  task.count = count;
  task.run();
  for (int i = 0; i < kGuardCount; ++i) {
    EXPECT_EQ(buf[i], kGuard) << "guard before the block, " << i;
    EXPECT_EQ(buf[kGuardCount + count + i], kGuard) << "guard after the block, " << i;
  }
  return std::vector<uint16_t>(buf.begin() + kGuardCount, buf.begin() + kGuardCount + count);
}

class P010ShiftCounts : public ::testing::TestWithParam<int> {};

TEST_P(P010ShiftCounts, MatchScalarShifts) {
  const std::vector<uint16_t> in = samples(GetParam());
  const std::vector<uint16_t> up = runTask<P010ConvertLSBToMSBTask>(in);
  const std::vector<uint16_t> down = runTask<P010ConvertMSBToLSBTask>(in);
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(up[i], shiftUp(in[i])) << "LSB to MSB, sample " << i << " = " << in[i];
    EXPECT_EQ(down[i], shiftDown(in[i])) << "MSB to LSB, sample " << i << " = " << in[i];
  }
}

// 13: one vector step and five single samples; 1031: 128 steps and seven singles.
INSTANTIATE_TEST_SUITE_P(Counts, P010ShiftCounts, ::testing::Values(0, 7, 8, 13, 16, 1031));

// Hand values, placed once in the vector step and once in the tail of a 13-sample block.
TEST(P010Shift, HandValues) {
  struct Case {
    uint16_t in, up, down;
  };
  const Case cases[] = {{0xFFC0, 0xF000, 0x03FF},
                        {0x8001, 0x0040, 0x0200},
                        {0x03FF, 0xFFC0, 0x000F},
                        {0xFFFF, 0xFFC0, 0x03FF}};
  for (const Case& c : cases) {
    for (int at : {2, 10}) {
      std::vector<uint16_t> in(13, 0);
      in[at] = c.in;
      EXPECT_EQ(runTask<P010ConvertLSBToMSBTask>(in)[at], c.up) << std::hex << c.in << " at " << at;
      EXPECT_EQ(runTask<P010ConvertMSBToLSBTask>(in)[at], c.down)
          << std::hex << c.in << " at " << at;
    }
  }
}

// The two directions undo each other on MSB-aligned 10-bit codes.
TEST(P010Shift, RoundTripOfAlignedCodes) {
  std::vector<uint16_t> in(1024);
  for (int i = 0; i < 1024; ++i) in[i] = static_cast<uint16_t>(i << 6);
  EXPECT_EQ(runTask<P010ConvertLSBToMSBTask>(runTask<P010ConvertMSBToLSBTask>(in)), in);
}

}  // namespace

// The four ranges of a frame's shift: contiguous from 0, each sample in exactly one, a quarter
// each with the remainder on the last; counts that an int cannot hold are refused.
TEST(P010Split, FourContiguousRangesCoverEverySampleOnce) {
  // 7 and 13 leave remainders of 3 and 1; 12 = 3 x 4 x 2 / 2 is a frame whose s x sl (8) is a
  // multiple of 8, 15 one whose s x sl (10) is not.
  for (size_t samples :
       {size_t{0}, size_t{3}, size_t{7}, size_t{12}, size_t{13}, size_t{15}, size_t{18000000}}) {
    SCOPED_TRACE(samples);
    P010SampleRange ranges[kP010TaskCount];
    ASSERT_TRUE(splitP010Samples(samples, ranges));
    size_t next = 0;
    for (int i = 0; i < kP010TaskCount; ++i) {
      EXPECT_EQ(ranges[i].offset, next) << "range " << i;
      EXPECT_GE(ranges[i].count, 0);
      EXPECT_EQ(static_cast<size_t>(ranges[i].count),
                i < kP010TaskCount - 1 ? samples / 4 : samples - 3 * (samples / 4));
      next += static_cast<size_t>(ranges[i].count);
    }
    EXPECT_EQ(next, samples);
  }
  // Running the four tasks over their ranges shifts each sample once: a sample shifted twice
  // or missed would not come out as code << 6.
  std::vector<uint16_t> frame(15);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i + 1);
  P010SampleRange ranges[kP010TaskCount];
  ASSERT_TRUE(splitP010Samples(frame.size(), ranges));
  for (const P010SampleRange& r : ranges) {
    P010ConvertLSBToMSBTask task;
    task.data = frame.data() + r.offset;
    task.count = r.count;
    task.run();
  }
  for (size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(frame[i], (i + 1) << 6) << "sample " << i;

  P010SampleRange untouched[kP010TaskCount] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  const size_t tooMany = size_t{4} * 0x7FFFFFFF + 4;
  EXPECT_FALSE(splitP010Samples(tooMany, untouched));
  EXPECT_EQ(untouched[3].offset, 7u);
  EXPECT_EQ(untouched[3].count, 8);
  EXPECT_TRUE(splitP010Samples(size_t{4} * 0x7FFFFFFF, untouched));
}
