#include "modules/stage2_postproc/sharpen/Sharpen_OGL.h"

#include "algocore/utils/Log.h"
#include "algocore/utils/Utils.h"

namespace {}  // namespace

Sharpen_OGL::Sharpen_OGL() = default;

Sharpen_OGL::~Sharpen_OGL() = default;

int Sharpen_OGL::init() { return 0; }

int Sharpen_OGL::loadContext() {
  m_Render = new RgbResizeAndCropSharpRender();
  return m_Render->init();
}

int Sharpen_OGL::process(unsigned srcTextureId, unsigned dstTextureId, int width, int height,
                         int kernelSize, float sigma) {
  HR_LOGI_SP("Sharpen_OGL::process");
  if (srcTextureId == glstage::kNoTextureId || dstTextureId == glstage::kNoTextureId) {
    ODT_LOGI("-1 == srcTextureId || -1 == dstTextureId\n");
    return -1;
  }
  // Without a render the pass would only clear the target: a black picture reported as done.
  if (m_Render == nullptr) {
    ODT_LOGI("Sharpen_OGL has no render!\n");
    return -1;
  }
  // The kernel comes from the host's request: a refused one leaves the target as it was.
  if (m_Render->setSigma(kernelSize, sigma) != 0) return -1;
  GLStagePass pass({dstTextureId});
  m_Render->setPosVertices(glstage::kQuadPositions);
  m_Render->setTexVertices(glstage::kQuadTexCoords);
  return m_Render->process(srcTextureId, 0, 0, width, height);
}

void Sharpen_OGL::unloadContext() { glstage::releaseRender(m_Render); }

int Sharpen_OGL::destroy() { return 0; }
