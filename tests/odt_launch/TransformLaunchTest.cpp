// The launch layer's buffer checks: each part of a need (depth, memory type, channels, memory
// object, element count, CPU mapping) refuses a buffer that lacks it, and firstUnmet names the
// first refused buffer in list order.
#include <string>

#include "LaunchFixture.h"
#include "modules/odt/ocl/TransformLaunch.h"

namespace launchtest {
namespace {

using framework::ocl::CLMEM_DEPTH_F32;
using odtcl::BufferNeed;

constexpr unsigned kShared = 7;  // read, write, shared: the buffer has a CPU mapping

TEST_F(LaunchTest, BufferNeedsRefuseWhatABufferLacks) {
  // 8 x 4 pixels of three floats: 96 elements.
  CLBuffer plain = makeBuffer(kBuf, 8, 4, F32C3);
  CLBuffer shared(kBuf, 8, 4, F32C3, kShared);
  CLBuffer image = makeBuffer(kImg, 8, 4, F32C1);
  CLBuffer halves = makeBuffer(kBuf, 8, 4, F16C4);
  CLBuffer noMemory(kBuf, 0, 0, F32C3, 3);
  ASSERT_NE(nullptr, plain.ptr());
  ASSERT_EQ(nullptr, plain.hostPtr());
  ASSERT_NE(nullptr, shared.hostPtr());
  const struct {
    const char* what;
    const CLBuffer& buffer;
    BufferNeed need;
    bool meets;
  } cases[] = {
      {"kind and channels", plain, {CLMEM_DEPTH_F32, kBuf, 3}, true},
      {"any channels", plain, {CLMEM_DEPTH_F32, kBuf}, true},
      {"every element", plain, {CLMEM_DEPTH_F32, kBuf, 3, 96}, true},
      {"mapped", shared, {CLMEM_DEPTH_F32, kBuf, 3, 96, true}, true},
      {"depth", halves, {CLMEM_DEPTH_F32, kBuf}, false},
      {"memory type", image, {CLMEM_DEPTH_F32, kBuf}, false},
      {"channels", plain, {CLMEM_DEPTH_F32, kBuf, 1}, false},
      {"no memory object", noMemory, {CLMEM_DEPTH_F32, kBuf}, false},
      {"one element more", plain, {CLMEM_DEPTH_F32, kBuf, 3, 97}, false},
      {"no CPU mapping", plain, {CLMEM_DEPTH_F32, kBuf, 3, 0, true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.meets, odtcl::meets(c.buffer, c.need)) << c.what;
  }
}

TEST_F(LaunchTest, FirstUnmetNamesTheFirstRefusedBuffer) {
  CLBuffer a = makeBuffer(kBuf, 8, 4, F32C1);
  CLBuffer image = makeBuffer(kImg, 8, 4, F32C1);
  const BufferNeed floats = {CLMEM_DEPTH_F32, kBuf, 1};
  EXPECT_EQ(nullptr, odtcl::firstUnmet({{a, "a", floats}, {a, "again", floats}}));
  const char* refused =
      odtcl::firstUnmet({{a, "a", floats}, {image, "b", floats}, {image, "c", floats}});
  EXPECT_EQ(std::string("b"), refused != nullptr ? refused : "(none)");
}

}  // namespace
}  // namespace launchtest
