// OpenCL memory objects of the engine on the driver stand-in: creation checks, the vendor
// import arguments (recorded in the engine's entry-point table), zero-copy imports under each
// device personality, transfers and fills.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "frameworks/core/MemoryTraceHelper.h"

using namespace ocltest;
using framework::ocl::CLMemDepth;

namespace {

// Shared-memory descriptor with file descriptor -1 and a null address; the tests pass it wherever
// they want ordinary device memory rather than an import of shared memory.
const CLEngineMem::SharedPtr kPlain = {-1, nullptr};

// Scans the helper's traces of kind MEMORY_TRACE_OCL_IMAGE, which the tests below query for
// buffers as well as images. It returns true at the first entry whose object is mem and, when size
// is given, copies that entry's size into it; with no match, size is left untouched.
bool traced(cl_mem mem, int* size = nullptr) {
  for (const auto& info :
       MemoryTraceHelper::createMemoryTraceHelper()->getTraces(MEMORY_TRACE_OCL_IMAGE)) {
    if (info.object == mem) {
      if (size != nullptr) *size = info.size;
      return true;
    }
  }
  return false;
}

// What the recording table entries saw.
struct Recorded {
  cl_mem_flags flags = 0;
  size_t size = 0;
  std::vector<unsigned char> hostRecord;  // the bytes at the host pointer (ion record)
  void* hostPtr = nullptr;
  cl_image_format format = {};
  cl_image_desc desc = {};
  std::vector<cl_import_properties_arm> properties;
  // Stays -1 until recordImport reads the first int at the memory argument.
  int memoryValue = -1;
  std::vector<cl_mem> released;
  // Counted by the create and import hooks only; recordRelease leaves it alone.
  int calls = 0;
};
// One global record shared by every hook, because the hooks have the runtime's signatures and no
// user data; the Recording constructor resets it and tests reset it again between cases.
Recorded gRec;
framework::ocl::CLApiWrapper_t gReal;  // the runtime's entry points, saved before recording

// Stands in for clCreateBuffer: it notes the arguments and then forwards to the saved runtime
// entry, so the buffer is really created and can be released normally.
cl_mem CL_API_CALL recordCreateBuffer(cl_context c, cl_mem_flags flags, size_t size, void* host,
                                      cl_int* err) {
  ++gRec.calls;
  gRec.flags = flags;
  gRec.size = size;
  gRec.hostPtr = host;
  // The descriptor bytes are copied before forwarding, so that expectIonRecord can compare them
  // after the call; without the vendor host-pointer flag, hostRecord stays empty.
  if (host != nullptr && (flags & CL_MEM_EXT_HOST_PTR_QCOM) != 0) {
    auto* p = static_cast<unsigned char*>(host);
    gRec.hostRecord.assign(p, p + sizeof(cl_mem_ion_host_ptr));
  }
  return gReal.clCreateBuffer(c, flags, size, host, err);
}

// Records an image request but never creates the image: it always reports CL_INVALID_VALUE (-30)
// and returns null. This is why every shared createImage2D under this hook yields null and logs a
// [-30] line. Format and desc are copied by value, so both must be non-null.
cl_mem CL_API_CALL recordCreateImage(cl_context, cl_mem_flags flags, const cl_image_format* format,
                                     const cl_image_desc* desc, void* host, cl_int* err) {
  ++gRec.calls;
  gRec.flags = flags;
  gRec.format = *format;
  gRec.desc = *desc;
  gRec.hostPtr = host;
  if (host != nullptr && (flags & CL_MEM_EXT_HOST_PTR_QCOM) != 0) {
    auto* p = static_cast<unsigned char*>(host);
    gRec.hostRecord.assign(p, p + sizeof(cl_mem_ion_host_ptr));
  }
  *err = CL_INVALID_VALUE;  // recorded only
  return nullptr;
}

// Stands in for clImportMemoryARM: it records the flags, the size, the property list and the int
// at memory, then forwards, so the import really happens.
cl_mem CL_API_CALL recordImport(cl_context c, cl_mem_flags flags,
                                const cl_import_properties_arm* props, void* memory, size_t size,
                                cl_int* err) {
  ++gRec.calls;
  gRec.flags = flags;
  gRec.size = size;
  gRec.properties.clear();
  // Walks the property list up to its 0 terminator and keeps that 0 as well, so every expected
  // list ends in 0. A list without a terminator would run past its end.
  for (const cl_import_properties_arm* p = props;; ++p) {
    gRec.properties.push_back(*p);
    if (*p == 0) break;
  }
  // The memory argument is read as an int; the Mali test expects it to hold the shared block's
  // file descriptor.
  gRec.memoryValue = *static_cast<int*>(memory);
  return gReal.clImportMemoryARM(c, flags, props, memory, size, err);
}

// Releases through the runtime; the second release answers with a code of its own, so the
// caller's result shows which release it passed on.
cl_int CL_API_CALL recordRelease(cl_mem mem) {
  gRec.released.push_back(mem);
  cl_int err = gReal.clReleaseMemObject(mem);
  // For example, releasing an image over an imported buffer records the image and then the buffer.
  // The buffer's CL_SUCCESS becomes CL_OUT_OF_RESOURCES, while a failing release passes its own
  // code through unchanged.
  return gRec.released.size() == 2 && err == CL_SUCCESS ? CL_OUT_OF_RESOURCES : err;
}

// Engine table entries replaced until restore() (before the engine goes).
struct Recording {
  // Copies the whole table into gReal before any slot is replaced, so the hooks forward to the
  // runtime's own entries. Because gReal and gRec are globals, only one Recording can be active at
  // a time.
  explicit Recording(CLEngine* engine) : table(engine->api()->m_Wrapper) {
    gReal = *table;
    gRec = Recorded();
  }
  // Copies every saved slot back, which also undoes slots the test set to nullptr.
  void restore() { *table = gReal; }
  framework::ocl::CLApiWrapper_t* table;
};

// memcpy reads the word without alignment or aliasing concerns. There is no bounds check, so
// offset + 4 must lie within bytes.
uint32_t u32At(const std::vector<unsigned char>& bytes, size_t offset) {
  uint32_t v;
  memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Same as u32At for a pointer-sized value; offset + sizeof(void*) must lie within bytes.
void* ptrAt(const std::vector<unsigned char>& bytes, size_t offset) {
  void* v;
  memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Checks the copied descriptor against the block: 24 bytes in all, with 32-bit words at offsets 0
// and 4, the file descriptor at 8 and the host address at 16. The size ASSERT returns from this
// helper before any offset read could run past a shorter copy.
void expectIonRecord(const SharedBlock& block) {
  ASSERT_EQ(24u, gRec.hostRecord.size());
  EXPECT_EQ(0x40A8u, u32At(gRec.hostRecord, 0));  // CL_MEM_ION_HOST_PTR_QCOM
  EXPECT_EQ(0x40A4u, u32At(gRec.hostRecord, 4));  // CL_MEM_HOST_UNCACHED_QCOM
  EXPECT_EQ(uint32_t(block.fd), u32At(gRec.hostRecord, 8));
  EXPECT_EQ(block.addr, ptrAt(gRec.hostRecord, 16));
}

}  // namespace

TEST_F(EngineTest, MemoryOperationsWithoutARuntime) {
  // createInstance(false) makes an engine that was never initialised, so there is no context yet.
  ASSERT_EQ(0, CLEngine::createInstance(false));
  // Creation without a context fails with -34, which is CL_INVALID_CONTEXT, and logs one line
  // naming the operation.
  EXPECT_EQ(nullptr, CLEngineMem::createBuffer(64, kPlain));
  EXPECT_EQ(
      1u,
      countLines("CLEngineMem::createBuffer()->Error: [-34], Should call CLEngine::init() first."));
  EXPECT_EQ(nullptr,
            CLEngineMem::createImage2D(4, 4, 1, framework::ocl::CLMEM_DEPTH_U8, false, kPlain));
  EXPECT_EQ(1u,
            countLines(
                "CLEngineMem::createImage2D()->Error: [-34], Should call CLEngine::init() first."));
  EXPECT_EQ(nullptr, CLEngineMem::createMemByTexture(1, 0x0DE1));
  EXPECT_EQ(
      1u,
      countLines(
          "CLEngineMem::createMemByTexture()->Error: [-34], Should call CLEngine::init() first."));
  cl_mem someMem = reinterpret_cast<cl_mem>(&gRec);  // never dereferenced without a context
  EXPECT_EQ(-34, CLEngineMem::releaseMemObject(someMem));
  EXPECT_EQ(
      1u,
      countLines(
          "CLEngineMem::releaseMemObject()->Error: [-34], Should call CLEngine::init() first."));
  // A null object is accepted as nothing to release and returns 0, unlike the non-null object
  // above.
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(nullptr));

  char host[64];
  // Each call runs while the array is initialised, in the listed order; the loop below only checks
  // the stored results and the log.
  struct Transfer {
    const char* name;
    int result;
  } transfers[] = {
      {"copyBufferToCpu", CLEngineMem::copyBufferToCpu(someMem, 4, host, 1)},
      {"copyCpuToBuffer", CLEngineMem::copyCpuToBuffer(host, 4, someMem, 1)},
      {"copyBuffer", CLEngineMem::copyBuffer(someMem, someMem, 4)},
      {"copyImageToCpu", CLEngineMem::copyImageToCpu(someMem, 1, 1, host, 1)},
      {"copyCpuToImage", CLEngineMem::copyCpuToImage(host, 1, 1, someMem, 1)},
      {"copyImage", CLEngineMem::copyImage(someMem, 1, 1, someMem)},
      {"copyImageToBuffer", CLEngineMem::copyImageToBuffer(someMem, 1, 1, someMem)},
      {"copyBufferToImage", CLEngineMem::copyBufferToImage(someMem, 1, 1, someMem)},
  };
  for (const Transfer& t : transfers) {
    // Transfers fail with -44 rather than the -34 that creation and release give, and each logs
    // one line under its own name.
    EXPECT_EQ(-44, t.result) << t.name;
    EXPECT_EQ(1u, countLines(std::string("CLEngineMem::") + t.name +
                             "()->Error: [-44], Should call CLEngine::init() first."))
        << t.name;
  }
  // This releases the only holder, so from here on there is no engine, and the static calls throw
  // instead of returning a code.
  CLEngine::releaseInstance();

  // No engine at all: the operations throw.
  auto expectThrows = [](const std::function<void()>& op) {
    // Only a thrown const char* is caught. Any other exception type escapes and fails the test,
    // and a call that returns normally adds a failure.
    try {
      op();
      ADD_FAILURE() << "no exception";
    } catch (const char* what) {
      EXPECT_STREQ("Invalid CLEngine instance", what);
    }
  };
  expectThrows([] { CLEngineMem::createBuffer(64, kPlain); });
  expectThrows([&] { CLEngineMem::releaseMemObject(someMem); });
  expectThrows([&] { CLEngineMem::copyBufferToCpu(someMem, 4, host, 1); });
  expectThrows([&] { CLEngineMem::fillBuffer(someMem, host, 4, 4); });
}

TEST_F(EngineTest, ImageShapesThatAreRefused) {
  startEngine();
  // Each refused shape returns null and logs -39 (CL_INVALID_IMAGE_FORMAT_DESCRIPTOR) with its own
  // message. A zero width or height, or 0 or 5 channels, is refused, and 3 channels are refused
  // unless the depth is float32 and the image is read-only.
  struct Case {
    size_t w, h;
    int channels;
    CLMemDepth depth;
    bool readOnly;
    std::string line;
  } cases[] = {
      {0, 4, 1, framework::ocl::CLMEM_DEPTH_F32, false, "Invalid size or channel {0, 4, 1}."},
      {4, 0, 1, framework::ocl::CLMEM_DEPTH_F32, false, "Invalid size or channel {4, 0, 1}."},
      {4, 4, 0, framework::ocl::CLMEM_DEPTH_F32, false, "Invalid size or channel {4, 4, 0}."},
      {4, 4, 5, framework::ocl::CLMEM_DEPTH_F32, false, "Invalid size or channel {4, 4, 5}."},
      {4, 4, 3, framework::ocl::CLMEM_DEPTH_F16, true,
       "Just float32 & readonly image be supported by 3 channels."},
      {4, 4, 3, framework::ocl::CLMEM_DEPTH_F32, false,
       "Just float32 & readonly image be supported by 3 channels."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The log is cleared per case, so countLines sees only this case's message.
    platform::logClear();
    EXPECT_EQ(nullptr,
              CLEngineMem::createImage2D(c.w, c.h, c.channels, c.depth, c.readOnly, kPlain));
    EXPECT_EQ(1u, countLines("CLEngineMem::createImage2D()->Error: [-39], " + c.line));
  }
  // A read-only float image of three channels passes the checks; this runtime has no RGB.
  platform::logClear();
  // This shape passes the engine's checks and then fails in the runtime, so the error line carries
  // a code other than -39.
  EXPECT_EQ(nullptr,
            CLEngineMem::createImage2D(4, 4, 3, framework::ocl::CLMEM_DEPTH_F32, true, kPlain));
  auto lines = linesWith("CLEngineMem::createImage2D()->Error: [");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(std::string::npos, lines[0].find("[-39],")) << lines[0];

  // No GL sharing in this context.
  EXPECT_EQ(nullptr, CLEngineMem::createMemByTexture(1, 0x0DE1));
  // Only the presence of one error line is checked, not its code.
  EXPECT_EQ(1u, countLines("CLEngineMem::createMemByTexture()->Error: ["));
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, ImageChannelTypeFollowsTheDepthAndPlainObjectsAreTraced) {
  startEngine();
  // The helper is obtained before any image is created, since the traced() checks below depend on
  // its records.
  MemoryTraceHelper::createMemoryTraceHelper();
  // code is the integer value cast to CLMemDepth; code >> 2 gives bytes per channel (4 -> 1, 8 ->
  // 2, 10 -> 2, 18 -> 4), and the unknown code 7 is expected to fall back to CL_SIGNED_INT8.
  struct Depth {
    int code;
    cl_channel_type type;
    size_t bytes;
  } depths[] = {
      {4, CL_UNSIGNED_INT8, 1}, {5, CL_SIGNED_INT8, 1}, {8, CL_UNSIGNED_INT16, 2},
      {9, CL_SIGNED_INT16, 2},  {10, CL_HALF_FLOAT, 2}, {16, CL_UNSIGNED_INT32, 4},
      {17, CL_SIGNED_INT32, 4}, {18, CL_FLOAT, 4},      {7, CL_SIGNED_INT8, 1},  // unknown code
  };
  for (const Depth& d : depths) {
    for (int channels : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "depth " << d.code << ", channels " << channels);
      cl_mem image = CLEngineMem::createImage2D(6, 3, channels, static_cast<CLMemDepth>(d.code),
                                                false, kPlain);
      ASSERT_NE(nullptr, image);
      cl_image_format format = {};
      EXPECT_EQ(0,
                CLEngineMem::getImageInfo(image, CL_IMAGE_FORMAT, sizeof format, &format, nullptr));
      // One channel maps to CL_R and four to CL_RGBA.
      EXPECT_EQ(cl_channel_order(channels == 1 ? CL_R : CL_RGBA), format.image_channel_order);
      EXPECT_EQ(d.type, format.image_channel_data_type);
      cl_mem_flags flags = 0;
      EXPECT_EQ(0, CLEngineMem::getMemBaseInfo(image, CL_MEM_FLAGS, sizeof flags, &flags, nullptr));
      // readOnly false gives CL_MEM_READ_WRITE; the read-only image checked after the loop gives
      // CL_MEM_READ_ONLY.
      EXPECT_EQ(cl_mem_flags(CL_MEM_READ_WRITE), flags);
      int size = 0;
      EXPECT_TRUE(traced(image, &size));
      // The traced size is width x height x channels x bytes per channel; for example, code 10
      // with 4 channels gives 6 x 3 x 4 x 2 = 144.
      EXPECT_EQ(int(6 * 3 * channels * ((d.code >> 2))), size);
      EXPECT_EQ(0, CLEngineMem::releaseMemObject(image));
      // Release removes the object's trace entry.
      EXPECT_FALSE(traced(image));
    }
  }
  cl_mem readOnly =
      CLEngineMem::createImage2D(2, 2, 1, framework::ocl::CLMEM_DEPTH_U8, true, kPlain);
  cl_mem_flags flags = 0;
  EXPECT_EQ(0, CLEngineMem::getMemBaseInfo(readOnly, CL_MEM_FLAGS, sizeof flags, &flags, nullptr));
  EXPECT_EQ(cl_mem_flags(CL_MEM_READ_ONLY), flags);
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(readOnly));
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, AdrenoImportArguments) {
  CLEngine* engine = startEngine();
  SharedBlock block(4096);
  const CLEngineMem::SharedPtr shared = {block.fd, block.addr};
  // Only the two creation slots are replaced; every other entry point stays the runtime's own.
  Recording recording(engine);
  recording.table->clCreateImage = recordCreateImage;
  recording.table->clCreateBuffer = recordCreateBuffer;

  struct Case {
    int channels;
    CLMemDepth depth;
    bool readOnly;
    cl_mem_flags flags;
    cl_image_format format;
  } cases[] = {
      {2, framework::ocl::CLMEM_DEPTH_U16, false, 0x20000009, {CL_RG, CL_UNSIGNED_INT16}},
      {2, framework::ocl::CLMEM_DEPTH_U16, true, 0x2000000C, {CL_RG, CL_UNSIGNED_INT16}},
      {3, framework::ocl::CLMEM_DEPTH_F32, true, 0x2000000C, {CL_RGB, CL_FLOAT}},
      {1, framework::ocl::CLMEM_DEPTH_U8, false, 0x20000009, {CL_R, CL_UNSIGNED_INT8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, depth " << c.depth);
    // The record is reset per case, so calls counts only this creation.
    gRec = Recorded();
    EXPECT_EQ(nullptr, CLEngineMem::createImage2D(10, 6, c.channels, c.depth, c.readOnly, shared));
    ASSERT_EQ(1, gRec.calls);
    EXPECT_EQ(c.flags, gRec.flags);
    EXPECT_EQ(c.format.image_channel_order, gRec.format.image_channel_order);
    EXPECT_EQ(c.format.image_channel_data_type, gRec.format.image_channel_data_type);
    EXPECT_EQ(cl_mem_object_type(CL_MEM_OBJECT_IMAGE2D), gRec.desc.image_type);
    EXPECT_EQ(10u, gRec.desc.image_width);
    EXPECT_EQ(6u, gRec.desc.image_height);
    EXPECT_EQ(0u, gRec.desc.image_depth);
    EXPECT_EQ(1u, gRec.desc.image_array_size);
    // With shared memory, the row pitch is width x channels x bytes per channel; for example, 2
    // channels of U16 give 10 x 2 x 2 = 40, and 3 of F32 give 10 x 3 x 4 = 120.
    EXPECT_EQ(10u * c.channels * (c.depth >> 2), gRec.desc.image_row_pitch);
    EXPECT_EQ(0u, gRec.desc.image_slice_pitch);
    EXPECT_EQ(0u, gRec.desc.num_mip_levels);
    EXPECT_EQ(0u, gRec.desc.num_samples);
    EXPECT_EQ(nullptr, gRec.desc.buffer);
    expectIonRecord(block);
  }
  // The log is not cleared inside the loop, so the four refusals by recordCreateImage add up to
  // four lines.
  EXPECT_EQ(4u, countLines("CLEngineMem::createImage2D()->Error: [-30]."));

  // Not shared (file descriptor 0 does not count): device memory, no row pitch, no pointer.
  gRec = Recorded();
  EXPECT_EQ(nullptr, CLEngineMem::createImage2D(10, 6, 1, framework::ocl::CLMEM_DEPTH_U8, false,
                                                {0, block.addr}));
  EXPECT_EQ(cl_mem_flags(CL_MEM_READ_WRITE), gRec.flags);
  EXPECT_EQ(0u, gRec.desc.image_row_pitch);
  EXPECT_EQ(nullptr, gRec.hostPtr);

  gRec = Recorded();
  // recordCreateBuffer forwards, so unlike the images this buffer really exists and must be
  // released.
  cl_mem buffer = CLEngineMem::createBuffer(1000, shared);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(cl_mem_flags(0x20000009), gRec.flags);
  EXPECT_EQ(1000u, gRec.size);
  expectIonRecord(block);
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(buffer));
  // The table goes back before releaseInstance, so teardown runs on the runtime's entries and not
  // on these hooks.
  recording.restore();
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, MaliImportArgumentsAndRelease) {
  // ScopedEnv sets the personality only for this test's scope, and startEngine reads it while the
  // engine starts.
  qvtest::ScopedEnv mali("QV_OCL_DEVICE", "mali");
  CLEngine* engine = startEngine();
  ASSERT_EQ(CLEngine::DEVICE_MALI, engine->getDeviceType());
  SharedBlock block(4096);
  const CLEngineMem::SharedPtr shared = {block.fd, block.addr};
  Recording recording(engine);
  recording.table->clImportMemoryARM = recordImport;
  // The property list the engine is expected to pass, compared verbatim, terminator included.
  const std::vector<cl_import_properties_arm> props = {0x40B2, 0x40B4, 0x41E3, 1, 0};

  cl_mem buffer = CLEngineMem::createBuffer(1000, shared);
  ASSERT_NE(nullptr, buffer);
  // A shared buffer is imported with CL_MEM_USE_HOST_PTR and CL_MEM_READ_WRITE.
  EXPECT_EQ(cl_mem_flags(CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE), gRec.flags);
  EXPECT_EQ(props, gRec.properties);
  EXPECT_EQ(block.fd, gRec.memoryValue);
  EXPECT_EQ(1000u, gRec.size);
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(buffer));

  // An image over an imported buffer of row pitch x height bytes; its release frees the
  // image, then the buffer, and answers with the buffer's result.
  gRec = Recorded();
  cl_mem image = CLEngineMem::createImage2D(4, 2, 4, framework::ocl::CLMEM_DEPTH_F32, true, shared);
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(cl_mem_flags(CL_MEM_READ_ONLY), gRec.flags);
  EXPECT_EQ(props, gRec.properties);
  // 4 pixels x 4 channels x 4 bytes gives a row pitch of 64, and 2 rows give 128 bytes imported.
  EXPECT_EQ(4u * 4 * 4 * 2, gRec.size);
  cl_mem behind = nullptr;
  // CL_IMAGE_BUFFER yields the imported buffer that the image sits on.
  ASSERT_EQ(0, CLEngineMem::getImageInfo(image, CL_IMAGE_BUFFER, sizeof behind, &behind, nullptr));
  ASSERT_NE(nullptr, behind);
  // The release hook is installed only now, with gRec freshly reset, so released holds just this
  // image's two releases and the second one is the buffer.
  recording.table->clReleaseMemObject = recordRelease;
  EXPECT_EQ(CL_OUT_OF_RESOURCES, CLEngineMem::releaseMemObject(image));
  EXPECT_EQ((std::vector<cl_mem>{image, behind}), gRec.released);

  // Without the import entry point nothing shared is made, and it says so.
  recording.table->clImportMemoryARM = nullptr;
  platform::logClear();
  EXPECT_EQ(nullptr, CLEngineMem::createBuffer(1000, shared));
  EXPECT_EQ(nullptr,
            CLEngineMem::createImage2D(4, 2, 4, framework::ocl::CLMEM_DEPTH_F32, false, shared));
  // Both the buffer and the image fail at the import step and each logs it, so there are two
  // lines.
  EXPECT_EQ(2u, countLines("CLEngineMem::importMemoryARM()->Error: [0]."));
  // The image path reports no negative-code error of its own when the import fails.
  EXPECT_EQ(0u, countLines("CLEngineMem::createImage2D()->Error: [-"));
  recording.restore();
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, ImportsShareTheGraphicBufferOnEachDevice) {
  MemoryTraceHelper::createMemoryTraceHelper();
  // Each personality gets its own engine and environment scope, and the engine is released at the
  // end of each pass.
  for (const char* personality : {"adreno", "mali", "pocl"}) {
    SCOPED_TRACE(personality);
    qvtest::ScopedEnv env("QV_OCL_DEVICE", personality);
    platform::logClear();
    CLEngine* engine = startEngine();
    SharedBlock block(4096);
    const CLEngineMem::SharedPtr shared = {block.fd, block.addr};

    // A shared buffer: the kernel's writes land in the graphic buffer; not traced.
    cl_mem buffer = CLEngineMem::createBuffer(64 * sizeof(float), shared);
    ASSERT_NE(nullptr, buffer);
    // An imported buffer is not entered in the trace records.
    EXPECT_FALSE(traced(buffer));
    // fillFloats writes 2 x i into each element, so the values are read straight from the mapped
    // block.
    ASSERT_EQ(0, fillFloats(engine, buffer, 64));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(2.0f * i, block.floats()[i]) << i;
    EXPECT_EQ(0, CLEngineMem::releaseMemObject(buffer));

    // A shared RGBA float image, rows of 4 pixels; refused on a device without an import.
    memset(block.addr, 0, block.size);
    cl_mem image =
        CLEngineMem::createImage2D(4, 3, 4, framework::ocl::CLMEM_DEPTH_F32, false, shared);
    if (strcmp(personality, "pocl") == 0) {
      // Under the pocl personality the shared image is refused with -37, which is
      // CL_INVALID_HOST_PTR, although the shared buffer above works there.
      EXPECT_EQ(nullptr, image);
      EXPECT_EQ(1u, countLines("CLEngineMem::createImage2D()->Error: [-37]."));
    } else {
      ASSERT_NE(nullptr, image);
      EXPECT_FALSE(traced(image));
      CLKernelArgsBuilder args;
      args.appendArg(image);
      ASSERT_EQ(0, engine->runKernel(kTag, "fill_image", args, 4, 3, true));
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
          // Rows are packed at 4 RGBA floats (64 bytes), so pixel (x, y) starts at float (y x 4 +
          // x) x 4; for example, (2, 1) starts at 24 and holds 12 in channel 0.
          const float* px = block.floats() + (y * 4 + x) * 4;
          EXPECT_EQ(x + 10.0f * y, px[0]) << x << "," << y;
          EXPECT_EQ(1.0f, px[1]);
          EXPECT_EQ(3.0f, px[3]);
        }
      EXPECT_EQ(0, CLEngineMem::releaseMemObject(image));
    }

    // {0, address} is not shared: device memory of its own, traced by its size.
    memset(block.addr, 0, block.size);
    // A zero file descriptor does not count as shared, so the address is ignored and the buffer
    // gets device memory of its own.
    cl_mem own = CLEngineMem::createBuffer(64 * sizeof(float), {0, block.addr});
    ASSERT_NE(nullptr, own);
    int size = 0;
    EXPECT_TRUE(traced(own, &size));
    EXPECT_EQ(int(64 * sizeof(float)), size);
    ASSERT_EQ(0, fillFloats(engine, own, 64));
    // The block stays zero while the buffer holds 2 x 5 = 10, which shows the kernel never wrote
    // into the block.
    EXPECT_EQ(0.0f, block.floats()[5]);
    EXPECT_EQ(10.0f, readBack<float>(own, 64)[5]);
    EXPECT_EQ(0, CLEngineMem::releaseMemObject(own));
    EXPECT_FALSE(traced(own));
    CLEngine::releaseInstance();
  }
}

TEST_F(EngineTest, TransfersAndFills) {
  startEngine();
  // Buffers.
  std::vector<float> data(8);
  for (int i = 0; i < 8; ++i) data[i] = 1.5f * i;
  cl_mem a = CLEngineMem::createBuffer(32, kPlain);
  cl_mem b = CLEngineMem::createBuffer(32, kPlain);
  ASSERT_EQ(0, CLEngineMem::copyCpuToBuffer(data.data(), 32, a, 1));
  ASSERT_EQ(0, CLEngineMem::copyBuffer(a, b, 32));
  EXPECT_EQ(data, readBack<float>(b, 8));
  const float pattern[2] = {1.5f, -2.0f};
  // fillBuffer repeats the 8-byte pattern over the 32 bytes, four times, so element i holds
  // pattern[i % 2].
  ASSERT_EQ(0, CLEngineMem::fillBuffer(b, pattern, sizeof pattern, 32));
  auto filled = readBack<float>(b, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pattern[i % 2], filled[i]) << i;

  // RGBA float images of 3 x 2, and copies between images and buffers (packed rows).
  std::vector<float> pixels(24), other(24), out(24);
  for (int i = 0; i < 24; ++i) {
    pixels[i] = 0.25f * i;
    other[i] = 100.0f - i;
  }
  cl_mem img = CLEngineMem::createImage2D(3, 2, 4, framework::ocl::CLMEM_DEPTH_F32, false, kPlain);
  cl_mem img2 = CLEngineMem::createImage2D(3, 2, 4, framework::ocl::CLMEM_DEPTH_F32, false, kPlain);
  cl_mem buf = CLEngineMem::createBuffer(96, kPlain);
  ASSERT_EQ(0, CLEngineMem::copyCpuToImage(pixels.data(), 3, 2, img, 1));
  ASSERT_EQ(0, CLEngineMem::copyImage(img, 3, 2, img2));
  ASSERT_EQ(0, CLEngineMem::copyImageToCpu(img2, 3, 2, out.data(), 1));
  EXPECT_EQ(pixels, out);
  // The image is copied into the buffer as packed rows, so the buffer reads back in the same order
  // as pixels.
  ASSERT_EQ(0, CLEngineMem::copyImageToBuffer(img2, 3, 2, buf));
  EXPECT_EQ(pixels, readBack<float>(buf, 24));
  ASSERT_EQ(0, CLEngineMem::copyCpuToBuffer(other.data(), 96, buf, 1));
  ASSERT_EQ(0, CLEngineMem::copyBufferToImage(buf, 3, 2, img));
  ASSERT_EQ(0, CLEngineMem::copyImageToCpu(img, 3, 2, out.data(), 1));
  EXPECT_EQ(other, out);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  ASSERT_EQ(0, CLEngineMem::fillImage(img, colour, 3, 2));
  ASSERT_EQ(0, CLEngineMem::copyImageToCpu(img, 3, 2, out.data(), 1));
  // Every pixel receives all four components of colour.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(colour[i % 4], out[i]) << i;

  // A one-channel 8-bit image takes its colour as four unsigned ints.
  cl_mem grey = CLEngineMem::createImage2D(5, 3, 1, framework::ocl::CLMEM_DEPTH_U8, false, kPlain);
  const cl_uint value[4] = {200, 0, 0, 0};
  ASSERT_EQ(0, CLEngineMem::fillImage(grey, value, 5, 3));
  std::vector<unsigned char> bytes(15);
  ASSERT_EQ(0, CLEngineMem::copyImageToCpu(grey, 5, 3, bytes.data(), 1));
  // 5 x 3 pixels at one byte each give 15 bytes, all 200.
  EXPECT_EQ(std::vector<unsigned char>(15, 200), bytes);

  for (cl_mem m : {a, b, img, img2, buf, grey}) EXPECT_EQ(0, CLEngineMem::releaseMemObject(m));
  CLEngine::releaseInstance();
}
