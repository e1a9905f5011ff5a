/*
 * Provides what both photo conversion stages share: a render built from a fragment source supplied
 * by a subclass, and runPhotoConversion. runPhotoConversion attaches the destination with its own
 * target, draws the source over the destination's size, and flushes.
 */
#include "modules/odt/gpu/GPUPhotoConversion.h"

#include "frameworks/gpu/gl/GLUtils.h"

GPUPhotoConversionRender::GPUPhotoConversionRender(const char* fragmentSource)
    : m_FragmentSource(fragmentSource) {}

GPUPhotoConversionRender::~GPUPhotoConversionRender() = default;

// Only the pointer to the shader text is stored, so that text must still exist when init runs.
int GPUPhotoConversionRender::init() { return initProgram(m_FragmentSource, {"srcTexture"}); }

int GPUPhotoConversionRender::setSrcTexture(GLTexture2D* src) {
  m_SrcTexture = src;
  return 0;
}

int GPUPhotoConversionRender::process(int x, int y, int /*srcWidth*/, int /*srcHeight*/,
                                      int dstWidth, int dstHeight) {
  if (beginPass(x, y, dstWidth, dstHeight) != 0) return -1;
  // Without a source texture nothing is bound at unit 0, but the draw still runs.
  if (m_SrcTexture != nullptr) {
    bindSampler(0, 0, m_SrcTexture->getTextureId(), m_SrcTexture->getTextureTarget());
  }
  return endPass();
}

int glstage::runPhotoConversion(GPUPhotoConversionRender* render, GLTexture2D* src,
                                GLTexture2D* dst) {
  if (src == nullptr || dst == nullptr) return -1;
  int result = 0;
  // The destination keeps its content outside what the pass draws: no clear.
  GLStagePass pass({dst->getTextureId()}, GLStagePass::kNoClear, dst->getTextureTarget());
  // A null render skips the draw, still reaches the flush, and returns 0.
  if (render != nullptr) {
    render->setPosVertices(kQuadPositions);
    render->setTexVertices(kQuadTexCoords);
    render->setSrcTexture(src);
    // The viewport takes the destination's size, so the whole of dst is covered from the whole of
    // src.
    result =
        render->process(0, 0, src->getWidth(), src->getHeight(), dst->getWidth(), dst->getHeight());
  }
  // The output is complete in its buffer when the pass returns.
  GLUtils::flush();
  return result;
}
