// Engine init and destroy per request kind, through the entry table of the camera deliverable.
#include <GLES3/gl32.h>

#include <regex>

#include "EngineHostSupport.h"
#include "platform/egl_stand_in.h"

using namespace enginetest;

namespace {

class EngineLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Deliverable::get().lib().loaded()) << Deliverable::get().lib().error();
    Deliverable::get().lib().setLogLevel(0);
    platform::logClear();
  }
  void TearDown() override {
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr) << "an OpenCL reference was left behind";
    EXPECT_TRUE(poolThreads().empty());
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }
  void* cl() { return Deliverable::get().clInstance(); }
};

// GL programs that exist in the current context (names are small integers).
int liveProgramCount() {
  int n = 0;
  for (GLuint id = 1; id < 512; ++id) n += glIsProgram(id) ? 1 : 0;
  return n;
}

}  // namespace

TEST_F(EngineLifecycle, PhotoAlgoAndConvertEnginesShareOneOpenCLEngine) {
  ASSERT_EQ(cl(), nullptr);
  auto photo = std::make_unique<Engine>(initRecord(0));
  void* shared = cl();
  ASSERT_NE(shared, nullptr);
  auto algo = std::make_unique<Engine>(initRecord(3));
  auto convert = std::make_unique<Engine>(initRecord(4));
  EXPECT_EQ(cl(), shared);
  EXPECT_EQ(ocltest::countLines("CLEngine::createInstance()->Info: finished"), 1u)
      << "later engines only add a reference";

  platform::logClear();
  EXPECT_EQ(photo->release(0), 0);
  EXPECT_EQ(cl(), shared);
  EXPECT_EQ(algo->release(3), 0);
  EXPECT_EQ(cl(), shared);
  EXPECT_EQ(convert->release(4), 0);
  EXPECT_EQ(cl(), nullptr) << "the last engine deletes the OpenCL engine";
  auto odt = texts(platform::logSnapshot(), "odt");
  EXPECT_EQ(countOf(odt, "[HDRTransformImpl] release CLEngine\n"), 3u);

  // A later engine starts from scratch.
  platform::logClear();
  Engine again(initRecord(3));
  EXPECT_NE(cl(), nullptr);
  EXPECT_EQ(ocltest::countLines("CLEngine::createInstance()->Info: finished"), 1u);
}

TEST_F(EngineLifecycle, InitLineAndUnknownKinds) {
  {
    Engine gallery(initRecord(2, 1));
    auto odt = texts(platform::logTake(), "odt");
    ASSERT_FALSE(odt.empty());
    std::regex line(
        R"(\[HDRTransformImpl\] init renderMode: 1, apiType: 2  \.{14}  this: 0x[0-9a-f]+)");
    EXPECT_TRUE(std::regex_match(odt[0], line)) << odt[0];
  }
  // APIType 5 and one far above (the test is unsigned): refused by init and by destroy.
  for (uint32_t kind : {5u, 0x80000000u}) {
    SCOPED_TRACE(kind);
    platform::logClear();
    Engine engine(initRecord(kind));
    auto odt = texts(platform::logTake(), "odt");
    const std::string refusal = "Unknown APIType " + std::to_string(static_cast<int>(kind));
    EXPECT_EQ(countOf(odt, refusal), 1u);
    EXPECT_EQ(cl(), nullptr);
    EXPECT_EQ(engine.release(kind), 770);
    odt = texts(platform::logTake(), "odt");
    ASSERT_EQ(odt.size(), 2u);
    EXPECT_EQ(odt[0], "[HDRTransformImpl] destroy begin\n");
    EXPECT_EQ(odt[1], refusal);
  }
}

// Destroy undoes what init set up, whatever kind the un-init record names.
TEST_F(EngineLifecycle, DestroyTearsDownByTheInitKind) {
  const struct {
    uint32_t initKind;
    uint32_t uninitKind;
    int status;
  } cases[] = {{0, 1, 0}, {3, 2, 0}, {4, 5, 770}, {1, 0, 0}, {2, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.initKind) + " destroyed as " + std::to_string(c.uninitKind));
    // A photo engine beside it holds the OpenCL engine: a wrong release would drop its reference.
    Engine bystander(initRecord(0));
    void* shared = cl();
    ASSERT_NE(shared, nullptr);
    Engine engine(initRecord(c.initKind));
    platform::logClear();
    EXPECT_EQ(engine.release(c.uninitKind), c.status);
    auto odt = texts(platform::logTake(), "odt");
    EXPECT_EQ(countOf(odt, "[HDRTransformImpl] destroy APIType " + std::to_string(c.uninitKind) +
                               " differs from init APIType " + std::to_string(c.initKind) + "\n"),
              1u);
    const bool heldCL = c.initKind == 0 || c.initKind == 3 || c.initKind == 4;
    EXPECT_EQ(countOf(odt, "[HDRTransformImpl] release CLEngine\n"), heldCL ? 1u : 0u);
    EXPECT_EQ(cl(), shared) << "the bystander's reference is intact";
    EXPECT_EQ(bystander.release(0), 0);
    EXPECT_EQ(cl(), nullptr);
  }
}

TEST_F(EngineLifecycle, MasterEngineHasItsOwnContextAndFourWorkers) {
  HostContext host;
  ASSERT_TRUE(host.current());
  const int hostInits = platform::eglInitializeCount(host.display);
  {
    Engine master(initRecord(0, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1));
    EXPECT_EQ(poolThreads(), (std::multiset<std::string>{"tp_0", "tp_1", "tp_2", "tp_3"}));
    EXPECT_EQ(platform::eglInitializeCount(host.display), hostInits + 1) << "own context";
    EXPECT_TRUE(host.current()) << "init gives the host its context back";
    // No tuning files under the device root: the 3D LUT stage fails, init still succeeds.
    EXPECT_EQ(countOf(texts(platform::logSnapshot(), "odt"),
                      "[HDRTransformImpl] BasicTone_OGL failed to load: -1\n"),
              1u);
    // Destroyed as a preview engine: the workers still stop and the context still goes.
    EXPECT_EQ(master.release(1), 0);
    EXPECT_TRUE(poolThreads().empty());
    EXPECT_EQ(platform::eglInitializeCount(host.display), hostInits);
    EXPECT_TRUE(host.current()) << "destroy gives the host its context back";
  }
  {
    Engine plain(initRecord(0, 0, /*gpuPhotoDisable=*/1, /*odtOnly=*/1));
    EXPECT_TRUE(poolThreads().empty());
    EXPECT_EQ(platform::eglInitializeCount(host.display), hostInits) << "no context";
  }
  EXPECT_TRUE(host.current());
}

TEST_F(EngineLifecycle, GalleryEngineInTheHostContextLoadsItsProgramsThere) {
  HostContext host;
  const int hostInits = platform::eglInitializeCount(host.display);
  const int before = liveProgramCount();
  {
    Engine gallery(initRecord(2, /*renderMode=*/2));
    EXPECT_TRUE(host.current());
    EXPECT_EQ(platform::eglInitializeCount(host.display), hostInits) << "no context of its own";
    EXPECT_GT(liveProgramCount(), before) << "the stage programs live in the host's context";
    EXPECT_EQ(gallery.release(2), 0);
    EXPECT_EQ(liveProgramCount(), before) << "destroy unloads them in the host's context";
    EXPECT_TRUE(host.current());
  }
  {
    // renderMode 0: the engine's own context, current only inside init, destroy and requests.
    Engine gallery(initRecord(2, /*renderMode=*/0));
    EXPECT_EQ(platform::eglInitializeCount(host.display), hostInits + 1);
    EXPECT_TRUE(host.current());
    EXPECT_EQ(liveProgramCount(), before) << "nothing was loaded into the host's context";
    Record params(rec::InputParams::kBytes);
    params.put<uint32_t>(rec::InputParams::APIType, 2);
    params.put<uint32_t>(rec::InputParams::tmcModeFlag,
                         9);  // refused tone mode: the request still runs in its context
    Record oParams(rec::OutputParams::kBytes);
    EXPECT_EQ(gallery.process(nullptr, nullptr, params.data(), oParams.data()), 770);
    EXPECT_TRUE(host.current()) << "a gallery request gives the host its context back";
  }
  EXPECT_EQ(platform::eglInitializeCount(host.display), hostInits);
}
