// Refusals of the launchers: every buffer of every launcher with a wrong depth, a wrong memory
// type, a wrong channel count and without memory object, each refused with its exact line under
// "odt", -1 and nothing launched; sizes that do not agree; the local guided filter's refusals.
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "LaunchFixture.h"
#include "algocore/memory/ALGOGalloc.h"
#include "platform/log_capture.h"

namespace launchtest {
namespace {

using framework::ocl::makeDataType;
using D = framework::ocl::CLMemDepth;

// One buffer parameter: its well-formed shape and the line refusing it.
struct Slot {
  // The exact, whole log line expected under "odt" when this buffer is refused; the tests compare
  // it to the complete line.
  std::string line;
  // The memory type of the well-formed buffer; the MemType fault swaps it between kBuf and kImg.
  CLBuffer::CLMemType type;
  // Depth and channel count packed together: wrongBuffer reads the depth from the bits above the
  // lowest two, and the channel count from those two bits plus one.
  CLMemDataType dataType;
  // Size in pixels of the well-formed buffer. A wrong buffer keeps this size, so only the injected
  // fault can cause a refusal.
  size_t w, h;
  // False for the tensor and network buffers; EveryWrongBufferIsRefusedBeforeTheLaunch then skips
  // the Channels fault for this slot.
  bool channelsChecked = true;
};

// A launcher over well-formed 64 x 64 pictures; output is the slot the kernel writes.
struct Launcher {
  // Used for traces, and as the key SizesThatDoNotAgreeAreRefused uses to find a launcher by
  // string.
  const char* name;
  std::vector<Slot> slots;
  // Index into slots and into the buffer vector. That buffer is sentinel-filled and read back to
  // tell whether a kernel ran; calSdrPlusNewAndMask uses 2, all others 0.
  size_t output;
  const char* timeLabel;  // the elapsed-time label; null: no time line
  // Receives the buffers in slot order and passes them to the launcher with fixed sizes. It
  // returns the launcher's result: 0 accepted, -1 refused.
  std::function<int(std::vector<CLBuffer>&)> call;
};

// Builds "DownTransform::<label>()->Invalid input buffers " for the buffer name to be appended.
// The label is the one the launcher logs and can differ from its name, as "hdr2sdrP010" does for
// aitmHdr2SdrP010.
std::string ds(const char* label) {
  return std::string("DownTransform::") + label + "()->Invalid input buffers ";
}
// Spells the class as "DownTransfrom", as the launchers using it log it. One launcher can mix ds
// and df lines per buffer, as hdrP010Buf and hdrBuf show.
std::string df(const char* label) {
  return std::string("DownTransfrom::") + label + "()->Invalid input buffers ";
}

// Picture 64 x 64: P010 and NV21 planes are 96 rows, masks 32 x 32.
const size_t W = 64, H = 64, R = 96;

// Builds the table afresh on each call. Slot order is parameter order, which matters because a
// launcher stops at its first failing buffer. Every entry is well formed, so each call returns 0.
std::vector<Launcher> launchers() {
  using DT = DownTransform;
  return {
      {"cvtmHdr2SdrP010",
       {{ds("cvtmHdr2SdrP010") + "dstBuf", kImg, U16C1, W, R},
        {ds("cvtmHdr2SdrP010") + "srcBuf", kImg, U16C1, W, R},
        {ds("cvtmHdr2SdrP010") + "h2sGammaTableBuf", kBuf, F32C1, 1024, 1}},
       0,
       "DownTransform_cvtmHdr2SdrP010_kernel",
       [](auto& b) { return DT::cvtmHdr2SdrP010(b[0], b[1], b[2], W, H, true); }},
      {"cvtmSdr2HdrP010",
       {{ds("cvtmSdr2HdrP010") + "dstBuf", kImg, U16C1, W, R},
        {ds("cvtmSdr2HdrP010") + "srcBuf", kImg, U16C1, W, R},
        {ds("cvtmSdr2HdrP010") + "s2hGammaTableBuf", kBuf, F32C1, 1024, 1}},
       0,
       "DownTransform_cvtmSdr2HdrP010_kernel",
       [](auto& b) { return DT::cvtmSdr2HdrP010(b[0], b[1], b[2], W, H, true); }},
      {"cvtmSdr2HdrRgbaF16",
       {{ds("cvtmSdr2HdrRgbaF16") + "dstBuf", kImg, U16C1, W, R},
        {ds("cvtmSdr2HdrRgbaF16") + "srcBuf", kImg, F16C4, W, H},
        {ds("cvtmSdr2HdrRgbaF16") + "s2hGammaTableBuf", kBuf, F32C1, 1024, 1}},
       0,
       "DownTransform_cvtmSdr2HdrRgbaF16_kernel",
       [](auto& b) { return DT::cvtmSdr2HdrRgbaF16(b[0], b[1], b[2], W, H, true); }},
      {"aitmHdr2SdrP010",
       {{ds("hdr2sdrP010") + "dstBuf", kBuf, U16C1, W, R},
        {ds("hdr2sdrP010") + "srcBuf", kBuf, U16C1, W, R},
        {ds("hdr2sdrP010") + "hlg2SrgbGammaTableBuf", kBuf, F32C1, 65536, 1}},
       0,
       nullptr,
       [](auto& b) { return DT::aitmHdr2SdrP010(b[0], b[1], b[2], W, H, true); }},
      {"aitmSdr2HdrP010",
       {{ds("aitmSdr2HdrP010") + "dstBuf", kBuf, U16C1, W, R},
        {ds("aitmSdr2HdrP010") + "srcBuf", kBuf, U16C1, W, R},
        {ds("aitmSdr2HdrP010") + "srgb2hlgGammaTableBuf", kBuf, F32C1, 65536, 1}},
       0,
       "DownTransform_aitmSdr2HdrP010_kernel",
       [](auto& b) { return DT::aitmSdr2HdrP010(b[0], b[1], b[2], 0, 0, true); }},
      {"aitmSdr2HdrRgbaF16",
       {{ds("aitmSdr2HdrRgbaF16") + "dstBuf", kBuf, U16C1, W, R},
        {ds("aitmSdr2HdrRgbaF16") + "srcBuf", kBuf, F16C4, W, H},
        {ds("aitmSdr2HdrRgbaF16") + "srgb2hlgGammaTableBuf", kBuf, F32C1, 65536, 1}},
       0,
       nullptr,
       [](auto& b) { return DT::aitmSdr2HdrRgbaF16(b[0], b[1], b[2], 0, 0, true); }},
      {"p010ToRgbaF16",
       {{ds("p010ToRgba16") + "dstBuf", kImg, F16C4, W, H},
        {ds("p010ToRgba16") + "srcBuf", kImg, U16C1, W, R}},
       0,
       "DownTransform_p010ToRgbaF16_kernel",
       [](auto& b) { return DT::p010ToRgbaF16(b[0], b[1], W, H, true); }},
      {"rgbaF16ToP010",
       {{df("rgbaF16ToP010") + "dstBuf", kImg, U16C1, W, R},
        {df("rgbaF16ToP010") + "srcBuf", kImg, F16C4, W, H}},
       0,
       "DownTransform_rgbaF16ToP010_kernel",
       [](auto& b) { return DT::rgbaF16ToP010(b[0], b[1], W, H, true); }},
      {"resizeBilinearU16",
       {{ds("resizeBilinearU16") + "dstBuf", kBuf, U16C1, 32, 32},
        {ds("resizeBilinearU16") + "srcBuf", kBuf, U16C1, W, H}},
       0,
       "DownTransform_resizeBilinearU16_kernel",
       [](auto& b) { return DT::resizeBilinearU16(b[0], b[1], W, H, 32, 32, 2.0f, 2.0f, true); }},
      {"resizeBilinearRgbaF16ToRgb888",
       {{ds("resizeBilinearRgbaF16ToRgb888") + "dstBuf", kBuf, U8C3, 32, 32},
        {ds("resizeBilinearRgbaF16ToRgb888") + "srcBuf", kImg, F16C4, W, H}},
       0,
       nullptr,
       [](auto& b) { return DT::resizeBilinearRgbaF16ToRgb888(b[0], b[1], 2.0f, 2.0f, true); }},
      {"resizeBilinearP010",
       {{ds("resizeBilinearP010") + "dstBuf", kBuf, U16C1, 32, 48},
        {ds("resizeBilinearP010") + "srcBuf", kImg, U16C1, W, R}},
       0,
       nullptr,
       [](auto& b) { return DT::resizeBilinearP010(b[0], b[1], W, H, 2.0f, 2.0f, true); }},
      {"calcSdrPlus",
       {{"DownTransform::calcSdrPlus()->Invalid input dstBuf", kBuf, U16C1, W, R},
        {"DownTransform::calcSdrPlus()->Invalid input srcBuf", kBuf, U16C1, W, R},
        {"DownTransform::calcSdrPlus()->Invalid input linearBuf", kBuf, U16C1, W, H},
        {"DownTransform::calcSdrPlus()->Invalid input h2sGammaTableBuf", kBuf, F32C1, 1024, 1}},
       0,
       "DownTransform_calcSdrPlus_kernel",
       [](auto& b) {
         return DT::calcSdrPlus(b[0], b[1], b[2], b[3], W, H, 8192.0f, 2.3f, 0.2f, 1, 1.0f, 2.0f,
                                true);
       }},
      {"hdr2SdrCalcGainMaskPhoto",
       {{ds("hdr2SdrCalcGainMaskPhoto") + "gainMaskBuf", kBuf, U8C3, 32, 32},
        {ds("hdr2SdrCalcGainMaskPhoto") + "dstBuf", kImg, U8C1, W, R},
        {ds("hdr2SdrCalcGainMaskPhoto") + "srcBuf", kImg, U16C1, W, R},
        {ds("hdr2SdrCalcGainMaskPhoto") + "h2sGammaTableBuf", kBuf, F32C1, 1024, 1},
        {ds("hdr2SdrCalcGainMaskPhoto") + "ccmBuf", kBuf, F32C1, 9, 1}},
       0,
       "DownTransform_hdr2SdrCalcGainMaskPhoto_kernel",
       [](auto& b) {
         return DT::hdr2SdrCalcGainMaskPhoto(b[0], b[1], b[2], b[3], b[4], W, H, 1.6f, 4.9f, true);
       }},
      {"hdr2SdrPhoto",
       {{ds("hdr2SdrPhoto") + "dstBuf", kImg, U8C1, W, R},
        {ds("hdr2SdrPhoto") + "srcBuf", kImg, U16C1, W, R},
        {ds("hdr2SdrPhoto") + "h2sGammaTableBuf", kBuf, F32C1, 1024, 1}},
       0,
       "DownTransform_hdr2SdrPhoto_kernel",
       [](auto& b) { return DT::hdr2SdrPhoto(b[0], b[1], b[2], W, H, 1.6f, 4.9f, true); }},
      {"calSdrPlusNewAndMask",
       {{ds("calSdrPlusNewAndMask") + "hdrRgbBuf", kBuf, F16C4, 16, 8},
        {ds("calSdrPlusNewAndMask") + "hdrLinearBuf", kBuf, F16C4, 16, 8},
        {ds("calSdrPlusNewAndMask") + "sdrRgbBuf", kBuf, F16C4, 16, 8},
        {ds("calSdrPlusNewAndMask") + "gainMaskBuf", kBuf, F16C4, 16, 8},
        {ds("calSdrPlusNewAndMask") + "hlg2SrgbGammaTableBuf", kBuf, U16C1, 1024, 1}},
       2,
       "DownTransform_calSdrPlusNewAndMask_kernel",
       [](auto& b) {
         return DT::calSdrPlusNewAndMask(b[0], b[1], b[2], b[3], b[4], 0.5f, 0.2f, 0.8f, 1.6f, 1.6f,
                                         4.9f, true);
       }},
      {"hdr2SdrSdrPlusAndCalcMask",
       {{df("hdr2SdrSdrPlusAndCalcMask") + "sdrBuf", kBuf, F32C3, 32, 32},
        {df("hdr2SdrSdrPlusAndCalcMask") + "sdrPlusBuf", kBuf, F32C3, 32, 32},
        {df("hdr2SdrSdrPlusAndCalcMask") + "gainMaskBuf", kBuf, F32C3, 32, 32},
        {ds("hdr2SdrSdrPlusAndCalcMask") + "hdrP010Buf", kBuf, U16C1, 32, 48},
        {df("hdr2SdrSdrPlusAndCalcMask") + "h2sGammaBuf", kBuf, F32C1, 1024, 1},
        {df("hdr2SdrSdrPlusAndCalcMask") + "ccmTableBuf", kBuf, F32C1, 9, 1}},
       0,
       "DownTransform_hdr2SdrSdrPlusAndCalMask_kernel",
       [](auto& b) {
         return DT::hdr2SdrSdrPlusAndCalcMask(b[0], b[1], b[2], b[3], b[4], b[5], 0.5f, 0.2f, 0.8f,
                                              1.6f, 1.6f, 4.9f, true);
       }},
      {"catSdrSdrPlusMaskToTensor",
       {{ds("calNewGainMask") + "tensorBuf", kBuf, F32C1, 9 * 40, 40, false},
        {df("calNewGainMask") + "sdrBuf", kBuf, F32C3, 32, 32},
        {df("calNewGainMask") + "sdrPlusBuf", kBuf, F32C3, 32, 32},
        {df("calNewGainMask") + "gainMaskBuf", kBuf, F32C3, 32, 32}},
       0,
       "DownTransform_catSdrSdrPlusMaskToTensor_kernel",
       [](auto& b) { return DT::catSdrSdrPlusMaskToTensor(b[0], b[1], b[2], b[3], 4, 9, true); }},
      {"sdrP010ToNV21CalcGainMask",
       {{ds("sdrP010ToNV21CalcGainMask") + "sdrNV21Buf", kBuf, U8C1, W, R},
        {ds("sdrP010ToNV21CalcGainMask") + "gainMaskBuf", kBuf, U8C3, 32, 32},
        {ds("sdrP010ToNV21CalcGainMask") + "sdrP010Buf", kBuf, U16C1, W, R},
        {ds("sdrP010ToNV21CalcGainMask") + "s2hGammaBuf", kBuf, F32C1, 1024, 1},
        {ds("sdrP010ToNV21CalcGainMask") + "h2sGammaBuf", kBuf, F32C1, 1024, 1},
        {ds("sdrP010ToNV21CalcGainMask") + "ccmMatrixBuf", kBuf, F32C1, 9, 1}},
       0,
       "DownTransform_sdrP010ToNV21CalcGainMask_kernel",
       [](auto& b) {
         return DT::sdrP010ToNV21CalcGainMask(b[0], b[1], b[2], b[3], b[4], b[5], W, H, 1.6f, 4.9f,
                                              true);
       }},
      // Network grid 16 x 12 padded by 4: 24 x 20 pixels of 6 output and 9 input floats.
      {"refineSdrAndCalcMask",
       {{df("refineSdrAndCalcMask") + "sdrBuf", kBuf, U8C1, W, R},
        {df("refineSdrAndCalcMask") + "gainMaskBuf", kBuf, U8C3, 32, 32},
        {ds("refineSdrAndCalcMask") + "hdrBuf", kImg, U16C1, W, R},
        {df("refineSdrAndCalcMask") + "h2sGammaTableBuf", kBuf, F32C1, 1024, 1},
        {df("refineSdrAndCalcMask") + "ccmTableBuf", kBuf, F32C1, 9, 1},
        {df("refineSdrAndCalcMask") + "netOutGBuf", kBuf, F32C1, 6 * 24, 20, false},
        {df("refineSdrAndCalcMask") + "netInGBuf", kBuf, F32C1, 9 * 24, 20, false}},
       0,
       "DownTransform_refineSdrAndCalcMask_kernel",
       [](auto& b) {
         // The arguments 6, 9, 4, 16, 12 are output floats, input floats, padding and the 16 x 12
         // grid. Padding both sides gives 16 + 2*4 = 24 columns and 12 + 2*4 = 20 rows, which
         // matches netOutGBuf (6 * 24 x 20) and netInGBuf (9 * 24 x 20).
         return DT::refineSdrAndCalcMask(b[0], b[1], b[2], b[3], b[4], 0.5f, 0.2f, 0.8f, 1.6f, 1.6f,
                                         4.9f, b[5], b[6], 6, 9, 4, 16, 12, 32, 32, 0.5f, false,
                                         true);
       }},
  };
}

// Keeps the channel count and rebuilds the type with a new depth. For example, a C3 type has low
// bits 2, so (2) + 1 keeps 3 channels.
CLMemDataType withDepth(CLMemDataType dt, D depth) { return makeDataType(depth, (dt & 3) + 1); }

// The ways a slot's buffer can be wrong.
enum class Fault { Depth, MemType, Channels, NoMemory };
// Used only for trace text. The empty string after the switch covers values outside the enum's
// four members.
const char* faultName(Fault f) {
  switch (f) {
    case Fault::Depth:
      return "depth";
    case Fault::MemType:
      return "memory type";
    case Fault::Channels:
      return "channels";
    case Fault::NoMemory:
      return "no memory object";
  }
  return "";
}

// Returns a buffer that differs from the slot's well-formed shape in exactly one respect, so the
// refusal can only come from that check.
CLBuffer wrongBuffer(const Slot& s, Fault f) {
  // Reverses the packing that withDepth relies on: six depth bits sit above the two channel bits.
  const int depth = (s.dataType >> 2) & 0x3F;
  switch (f) {
    case Fault::Depth: {
      // Picks a depth that always differs from the slot's: U8 and U16 swap, F16 becomes F32, and
      // any other depth (here F32) becomes F16.
      D other = depth == framework::ocl::CLMEM_DEPTH_U8    ? framework::ocl::CLMEM_DEPTH_U16
                : depth == framework::ocl::CLMEM_DEPTH_U16 ? framework::ocl::CLMEM_DEPTH_U8
                : depth == framework::ocl::CLMEM_DEPTH_F16 ? framework::ocl::CLMEM_DEPTH_F32
                                                           : framework::ocl::CLMEM_DEPTH_F16;
      return makeBuffer(s.type, s.w, s.h, withDepth(s.dataType, other));
    }
    case Fault::MemType:
      // Every slot in the table is kBuf or kImg, so the swap always changes the memory type.
      return makeBuffer(s.type == kBuf ? kImg : kBuf, s.w, s.h, s.dataType);
    case Fault::Channels: {
      // One channel becomes two, and any other count becomes one. For example, U16C1 becomes U16C2
      // and F16C4 becomes F16C1.
      int channels = (s.dataType & 3) + 1 == 1 ? 2 : 1;
      return makeBuffer(s.type, s.w, s.h, makeDataType(static_cast<D>(depth), channels));
    }
    case Fault::NoMemory:
      // A 0 x 0 buffer, which the launchers are expected to refuse as having no memory object.
      return CLBuffer(s.type, 0, 0, s.dataType, 3);
  }
  // Reached only for values outside the enum; returns the same empty buffer as NoMemory.
  return CLBuffer(s.type, 0, 0, s.dataType, 3);
}

// Zeroed: fresh device memory may still hold an earlier buffer's sentinel, and inputs made of it
// would let a launch write the sentinel back and look as if it wrote nothing.
std::vector<CLBuffer> goodBuffers(const Launcher& l) {
  std::vector<CLBuffer> b;
  // One buffer per slot in slot order, so b[k] is parameter k of the launcher's call.
  for (const Slot& s : l.slots) {
    b.push_back(makeBuffer(s.type, s.w, s.h, s.dataType));
    fillBytes(b.back(), 0);
  }
  return b;
}

// Adds nothing to LaunchTest, which requires the engine and checks accounted memory against a
// per-test baseline.
class BufferChecks : public LaunchTest {};

// For every launcher, well-formed buffers must launch: result 0, no "odt" line, the output
// changed, and one time line exactly when timeLabel is set.
TEST_F(BufferChecks, WellFormedBuffersLaunch) {
  for (const Launcher& l : launchers()) {
    SCOPED_TRACE(l.name);
    std::vector<CLBuffer> b = goodBuffers(l);
    // The sentinel goes on the zeroed output only, so any change read back afterwards shows that
    // the kernel wrote it.
    fillSentinel(b[l.output]);
    std::vector<uint8_t> before = readBytes(b[l.output]);
    platform::logClear();
    ASSERT_EQ(0, l.call(b));
    // The message after << is built only when the expectation fails, so [0] is read only when at
    // least one line exists.
    EXPECT_TRUE(lines("odt").empty()) << lines("odt")[0];
    EXPECT_NE(before, readBytes(b[l.output])) << "the kernel wrote nothing";
    // Kernel timings are logged under the tag "zuveravoz"; only lines containing "elapsed time"
    // are counted.
    std::vector<std::string> times = linesWith("zuveravoz", "elapsed time");
    if (l.timeLabel == nullptr) {
      EXPECT_TRUE(times.empty());
    } else {
      ASSERT_EQ(1u, times.size());
      // Requires the label, digits, exactly three decimals, " ms" and a trailing newline. For
      // example, "DownTransform_hdr2SdrPhoto_kernel elapsed time: 12.345 ms\n" matches, and "12.3
      // ms" would not.
      EXPECT_TRUE(std::regex_match(
          times[0], std::regex(std::string(l.timeLabel) + " elapsed time: [0-9]+\\.[0-9]{3} ms\n")))
          << times[0];
    }
  }
}

// One row per launcher, buffer and fault. A later buffer is wrong too: checking stops at the
// first failing buffer in parameter order.
TEST_F(BufferChecks, EveryWrongBufferIsRefusedBeforeTheLaunch) {
  // Runs launcher x slot x fault, which for the 19 launchers here is several hundred cases, each
  // on freshly made buffers.
  for (const Launcher& l : launchers()) {
    for (size_t k = 0; k < l.slots.size(); ++k) {
      for (Fault f : {Fault::Depth, Fault::MemType, Fault::Channels, Fault::NoMemory}) {
        // Slots marked channelsChecked = false get no Channels case.
        if (f == Fault::Channels && !l.slots[k].channelsChecked) continue;
        SCOPED_TRACE(std::string(l.name) + ", " + l.slots[k].line + ", " + faultName(f));
        std::vector<CLBuffer> b = goodBuffers(l);
        // Only slot k gets the fault under test; every other buffer stays well formed, apart from
        // the last one below.
        b[k] = wrongBuffer(l.slots[k], f);
        const size_t last = l.slots.size() - 1;
        // The last buffer also lacks memory. If slot k's check were skipped, the launcher would
        // still refuse, but with the last slot's line, so the line comparison proves it was k's
        // check that fired. When k is the last slot, nothing extra is injected.
        if (k < last) b[last] = wrongBuffer(l.slots[last], Fault::NoMemory);
        std::vector<uint8_t> before;
        // When the faulty slot is the output itself, its shape no longer matches, so no sentinel
        // comparison is made.
        if (k != l.output) {
          fillSentinel(b[l.output]);
          before = readBytes(b[l.output]);
        }
        platform::logClear();
        EXPECT_EQ(-1, l.call(b));
        // Exactly one "odt" line, equal to the slot's own line: the launcher refuses once and logs
        // nothing else.
        EXPECT_EQ(std::vector<std::string>{l.slots[k].line}, lines("odt"));
        // No time line means no kernel was timed.
        EXPECT_TRUE(linesWith("zuveravoz", "elapsed time").empty());
        if (k != l.output) {
          // Unchanged output bytes show that nothing was launched.
          EXPECT_EQ(before, readBytes(b[l.output])) << "launched";
        }
      }
    }
  }
}

// Sizes that do not agree: -1, one line, the destination untouched.
TEST_F(BufferChecks, SizesThatDoNotAgreeAreRefused) {
  using DT = DownTransform;
  // Either some slots are replaced by wrong shapes, or a call passes wrong sizes, or both; each
  // row expects -1, its one line and an untouched output.
  struct Row {
    const char* launcher;
    std::vector<size_t> replace;  // slot index replaced by the next shape
    std::vector<Slot> shapes;
    std::function<int(std::vector<CLBuffer>&)> call;  // nullptr: the launcher's own call
    std::string line;
  };
  // One float short of the 1024-entry gamma tables.
  const Slot shortTable{"", kBuf, F32C1, 1023, 1};
  // Two pixels narrower than the 64-wide picture.
  const Slot smallP010Img{"", kImg, U16C1, 62, R};
  // Three rows short of the 96 rows a 64-row P010 picture needs.
  const Slot shortP010Img{"", kImg, U16C1, W, 93};
  // A 63-wide P010 buffer: for the well-formed 64 x 64 call it is one column short.
  const Slot oddP010Buf{"", kBuf, U16C1, 63, R};
  // Wide enough for a 63-wide picture, with 96 rows plus three guard rows (99), and still refused
  // according to the comment below.
  const Slot oddP010BufWithGuard{"", kBuf, U16C1, 63, R + 3};
  // One column short of the 32 x 32 gain mask.
  const Slot smallMask{"", kBuf, U8C3, 31, 32};
  // One column wider than the 32 x 32 sdr buffer it must match.
  const Slot wideSdrPlus{"", kBuf, F32C3, 33, 32};
  // One row short of the padded grid's 20 rows.
  const Slot shortNetOut{"", kBuf, F32C1, 6 * 24, 19, false};
  // The lines are compared whole, including the "DownTransfrom" spelling where those launchers log
  // it.
  const Row rows[] = {
      {"cvtmHdr2SdrP010",
       {1},
       {smallP010Img},
       nullptr,
       "DownTransform::cvtmHdr2SdrP010()->Invalid input buffer size srcBuf"},
      {"cvtmHdr2SdrP010",
       {0},
       {shortP010Img},
       nullptr,
       "DownTransform::cvtmHdr2SdrP010()->Invalid input buffer size dstBuf"},
      {"cvtmHdr2SdrP010",
       {2},
       {shortTable},
       nullptr,
       "DownTransform::cvtmHdr2SdrP010()->Invalid input buffer size h2sGammaTableBuf"},
      {"cvtmHdr2SdrP010",
       {},
       {},
       [](auto& b) { return DT::cvtmHdr2SdrP010(b[0], b[1], b[2], -2, H, true); },
       "DownTransform::cvtmHdr2SdrP010()->Invalid input size w = -2, h = 64"},
      // The chroma pair of the last even column of an odd width lies past the row.
      {"aitmSdr2HdrP010",
       {0},
       {oddP010Buf},
       nullptr,
       "DownTransform::aitmSdr2HdrP010()->Invalid input buffer size dstBuf"},
      {"aitmHdr2SdrP010",
       {},
       {},
       [](auto& b) { return DT::aitmHdr2SdrP010(b[0], b[1], b[2], W, H + 1, true); },
       "DownTransform::hdr2sdrP010()->Invalid input buffer size dstBuf"},
      // A picture as wide as an odd row: the pair of its last even column would end one sample
      // past the row, and the last chroma row's into the three guard rows below the picture.
      {"aitmHdr2SdrP010",
       {0},
       {oddP010BufWithGuard},
       [](auto& b) { return DT::aitmHdr2SdrP010(b[0], b[1], b[2], W - 1, H, true); },
       "DownTransform::hdr2sdrP010()->Invalid input buffer size dstBuf"},
      // A source picture wider than its buffer.
      {"resizeBilinearU16",
       {},
       {},
       [](auto& b) {
         // W + 1 = 65 columns read from a 64-wide srcBuf.
         return DT::resizeBilinearU16(b[0], b[1], W + 1, H, 32, 32, 2.0f, 2.0f, true);
       },
       "DownTransform::resizeBilinearU16()->Invalid input buffer size srcBuf"},
      {"hdr2SdrCalcGainMaskPhoto",
       {0},
       {smallMask},
       nullptr,
       "DownTransform::hdr2SdrCalcGainMaskPhoto()->Invalid input buffer size gainMaskBuf"},
      {"hdr2SdrSdrPlusAndCalcMask",
       {1},
       {wideSdrPlus},
       nullptr,
       "DownTransfrom::hdr2SdrSdrPlusAndCalcMask()->Invalid input buffer size sdrPlusBuf"},
      // Nine floats a pixel do not fit in rows of 360 / 8 pixels of eight floats.
      {"catSdrSdrPlusMaskToTensor",
       {},
       {},
       [](auto& b) { return DT::catSdrSdrPlusMaskToTensor(b[0], b[1], b[2], b[3], 4, 8, true); },
       "DownTransform::calNewGainMask()->Invalid input buffer size tensorBuf"},
      {"catSdrSdrPlusMaskToTensor",
       {},
       {},
       [](auto& b) { return DT::catSdrSdrPlusMaskToTensor(b[0], b[1], b[2], b[3], 4, 0, true); },
       "DownTransform::calNewGainMask()->Invalid input tensorChannels 0"},
      {"refineSdrAndCalcMask",
       {5},
       {shortNetOut},
       nullptr,
       "DownTransfrom::refineSdrAndCalcMask()->Invalid input buffer size netOutGBuf"},
      // A padded width above the 320 columns of the offset planes.
      {"refineSdrAndCalcMask",
       {},
       {},
       [](auto& b) {
         // Grid width 313 pads to 313 + 2*4 = 321, one above 320, and the line reports that padded
         // width.
         return DT::refineSdrAndCalcMask(b[0], b[1], b[2], b[3], b[4], 0.5f, 0.2f, 0.8f, 1.6f, 1.6f,
                                         4.9f, b[5], b[6], 6, 9, 4, 313, 12, 32, 32, 0.5f, false,
                                         true);
       },
       "DownTransfrom::refineSdrAndCalcMask()->Invalid input padded width 321"},
      {"refineSdrAndCalcMask",
       {},
       {},
       [](auto& b) {
         // 5 output floats where the buffers hold 6 per pixel; the line reports the value passed.
         return DT::refineSdrAndCalcMask(b[0], b[1], b[2], b[3], b[4], 0.5f, 0.2f, 0.8f, 1.6f, 1.6f,
                                         4.9f, b[5], b[6], 5, 9, 4, 16, 12, 32, 32, 0.5f, false,
                                         true);
       },
       "DownTransfrom::refineSdrAndCalcMask()->Invalid input netOutCh 5"},
  };
  // Kept alive for the loop, because l points into it.
  std::vector<Launcher> all = launchers();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const Launcher* l = nullptr;
    // Finds the launcher by name. ASSERT_NE below ends the test if no name matches.
    for (const Launcher& c : all)
      if (std::string(c.name) == r.launcher) l = &c;
    ASSERT_NE(nullptr, l);
    std::vector<CLBuffer> b = goodBuffers(*l);
    for (size_t i = 0; i < r.replace.size(); ++i) {
      const Slot& s = r.shapes[i];
      // Replacement buffers are not zeroed; only the output is checked, and it is sentinel-filled
      // afterwards.
      b[r.replace[i]] = makeBuffer(s.type, s.w, s.h, s.dataType);
    }
    // Filled after the replacements, so a replaced output (index 0) is checked too.
    fillSentinel(b[l->output]);
    std::vector<uint8_t> before = readBytes(b[l->output]);
    platform::logClear();
    // A row's own call replaces the launcher's usual call, for rows whose fault lies in the size
    // or count arguments.
    EXPECT_EQ(-1, r.call ? r.call(b) : l->call(b));
    EXPECT_EQ(std::vector<std::string>{r.line}, lines("odt"));
    EXPECT_EQ(before, readBytes(b[l->output])) << "launched";
  }
}

// The local guided filter's refusals, each before any allocation or launch.
TEST_F(BufferChecks, GuideLocalRefusals) {
  // Guided-filter lines are logged under "zuveravoz" with this prefix; each row expects exactly
  // one such line.
  const std::string prefix = "GuideFilter::guideLocal()->";
  struct Row {
    const char* what;
    CLBuffer::CLMemType srcType, guideType;
    CLMemDataType srcDt, guideDt, dstDt;
    // The guide's width. 31 against the 32-wide source and destination gives the size mismatch;
    // every other row uses 32.
    size_t guideW;
    bool wait;
    std::string line;
  };
  const Row rows[] = {
      {"size mismatch", kBuf, kBuf, F32C1, F32C1, F32C1, 31, true, "Invalid input buffer size"},
      {"two-channel guide", kBuf, kBuf, F32C1, framework::ocl::CLMEM_F32C2, F32C1, 32, true,
       "Support 1 channel for input image & 1 channel for guide image only"},
      {"half buffers", kBuf, kBuf, framework::ocl::CLMEM_F16C1, framework::ocl::CLMEM_F16C1,
       framework::ocl::CLMEM_F16C1, 32, true, "Support fp32 or fp16 only"},
      {"u8 buffers", kBuf, kBuf, U8C1, U8C1, U8C1, 32, true, "Support fp32 or fp16 only"},
      {"wait false", kBuf, kBuf, F32C1, F32C1, F32C1, 32, false, "Required abImg for wait=false"},
      {"image guide", kBuf, kImg, F32C1, F32C1, F32C1, 32, true, "Support gpu buffer type only"},
      {"cpu source", kCpu, kBuf, F32C1, F32C1, F32C1, 32, true, "Support gpu buffer type only"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Source and destination are 32 x 20 in every row; the rows vary only the types, the guide
    // width and wait.
    CLBuffer src = makeBuffer(r.srcType, 32, 20, r.srcDt);
    CLBuffer guide = makeBuffer(r.guideType, r.guideW, 20, r.guideDt);
    CLBuffer dst = makeBuffer(kBuf, 32, 20, r.dstDt);
    // Taken after the three buffers are made, so any accounted allocation inside guideLocal would
    // change the total.
    const size_t before = hr_ixen::AlgorithmMemory::getTotalMemSize();
    platform::logClear();
    const bool wait = r.wait;
    EXPECT_EQ(-1, GuideFilter::guideLocal(src, guide, dst, wait));
    // Exactly one line: the prefix followed by the row's text.
    EXPECT_EQ(std::vector<std::string>{prefix + r.line}, lines("zuveravoz"));
    EXPECT_EQ(before, hr_ixen::AlgorithmMemory::getTotalMemSize()) << "allocated";
  }
}

}  // namespace
}  // namespace launchtest
