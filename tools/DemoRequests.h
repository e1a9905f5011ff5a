// The sample host's requests: one builder per request kind the engine serves, each sending its
// request through the entry table of a loaded deliverable on graphic buffers of the platform's
// graphic-buffer library, host memory or the host's own GL textures, and bringing the outputs
// back as RGB pictures. Records are bytes at their documented offsets.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "DemoScene.h"
#include "HostLibrary.h"

namespace qvdemo {

enum class RequestKind {
  PhotoCvtm,         // photo, CVTM, HDR P010 to SDR NV21 with a gain mask
  PhotoAitm,         // photo, AITM mode 1, HDR P010 to SDR NV21 with a gain mask
  PhotoLightUp,      // photo, light-up with a linear image, HDR P010 to SDR P010
  PhotoSourceFinal,  // photo, source final, SDR P010 to NV21 with a gain mask
  PhotoUpTransform,  // photo, up-transform, SDR P010 to HDR P010
  Gallery,           // gallery in bitmap mode, RGB10_A2 to RGBA8 with a gain mask
  Preview,           // preview on textures of the host's own GL context
  AlgoCvtmHdr2Sdr,   // algo, CVTM, HDR P010 to SDR P010
  AlgoCvtmSdr2Hdr,   // algo, CVTM, SDR P010 to HDR P010
  AlgoAitmHdr2Sdr,   // algo, AITM, HDR P010 to SDR P010
  AlgoAitmSdr2Hdr,   // algo, AITM, SDR P010 to HDR P010
  Yuv2Rgb,           // format convert, P010 to RGBA half float
  Rgb2Yuv,           // format convert, RGBA half float (from Yuv2Rgb) back to P010
  GlPhoto,           // photo on a master engine (GL path), HDR P010 to NV21 with a gain mask
};

struct RequestInfo {
  RequestKind kind;
  const char* name;   // used on the command line and in file names
  const char* label;  // printed
};
const std::vector<RequestInfo>& allRequests();
const RequestInfo* findRequest(const std::string& name);

// The request's inputs: an HDR picture and its SDR counterpart (same size and stride).
struct Inputs {
  P010Image hdr;
  P010Image sdr;
};
Inputs inputsOf(P010Image hdr);

struct Output {
  std::string name;  // file name part, e.g. "sdr" or "gainmask"
  RgbImage image;
  bool mask = false;
};

// A request sent `repeat` times on one engine. The first call is timed on its own: on a new
// engine it also builds the request's OpenCL kernels and GL shaders (or loads them from the
// caches). The calls after it are the steady ones.
struct Result {
  int status = -1;                // processImage's result of the last call
  double firstMilliseconds = 0;   // wall time of the first call
  double steadyMilliseconds = 0;  // best wall time of the later calls (0 when sent once)
  std::string error;              // a host-side failure (buffer or context), empty when none
  std::vector<Output> outputs;
};

// How an engine for a request kind is initialised.
struct EngineSetup {
  uint32_t apiType;     // 0 photo, 1 preview, 2 gallery, 3 algo, 4 format convert
  uint32_t renderMode;  // 0: the engine's own GL context; 1: the host's current one
  bool master;          // the GL photo path
};
EngineSetup setupOf(RequestKind kind);

// One engine made through algoInitHandle and released through releaseHandle.
class Engine {
 public:
  Engine(qvhost::HostLibrary& lib, const EngineSetup& setup);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  bool ok() const { return mStatus == 0 && mHandle != nullptr; }
  int process(void* in, void* out, void* params, void* oParams);

 private:
  qvhost::HostLibrary& mLib;
  uint32_t mApiType;
  void* mHandle = nullptr;
  int mStatus = -1;
};

// The host's own off-screen ES 3 context, made current on the calling thread; destroyed (and
// its display's initialisation ended) with the object.
class HostGlContext {
 public:
  HostGlContext();
  ~HostGlContext();
  HostGlContext(const HostGlContext&) = delete;
  HostGlContext& operator=(const HostGlContext&) = delete;
  bool ok() const { return mCurrent; }
  bool makeCurrent();

 private:
  void* mDisplay = nullptr;
  void* mSurface = nullptr;
  void* mContext = nullptr;
  bool mInitialized = false;
  bool mCurrent = false;
};

// Sends one request of the kind on an engine made with setupOf(kind) (a preview engine with
// the host's context current on this thread), `repeat` times (fewer when a call fails); the
// outputs are those of the last call. All buffers and textures of the request are released
// before it returns.
Result sendRequest(Engine& engine, RequestKind kind, const Inputs& in, int repeat = 1);

// Makes an engine of the kind (and the host's context for a preview), sends the request and
// releases the engine.
Result runRequest(qvhost::HostLibrary& lib, RequestKind kind, const Inputs& in, int repeat = 1);

// Writes the AITM curve files the algo AITM paths read, under the device root named by
// HOST_DEVICE_ROOT, from the host's tone curve (unless they exist). False when no root is set
// or a file cannot be written.
bool writeAitmCurveFiles(std::string* message);

}  // namespace qvdemo
