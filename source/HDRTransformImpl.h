// The engine object behind a host handle.
#pragma once

#include "HDRTransform.h"

class HDRTransformImpl : public HDRTransform {
 public:
  HDRTransformImpl();
  ~HDRTransformImpl() override;

  int init(void* pInitParam) override;
  int process(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams) override;
  int destroy(void* uninitParam) override;

 private:
  uint32_t m_APIType = 0;
  uint32_t m_RenderMode = 0;
  bool m_Initialized = false;
};
