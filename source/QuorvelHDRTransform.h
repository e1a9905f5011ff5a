// The library's exported entry points.
#pragma once

#include "HDRTransform.h"

extern "C" {
// Fills the host's table of entry points: getVersion @0, setLogLevel @8, algoInitHandle @24,
// processImage @48, releaseHandle @56. Other bytes are left alone. 65535 for a null table.
int getAlgoAPI(void* table);
// A new engine object, or null when it cannot be made.
HDRTransform* createHDRTransform();
}

const char* getVersion();
void setLogLevel(int level);
int algoInitHandle(void** handle, void* pInitParam);
int processImage(void* handle, InputImage* inputImage, Image* outImage, void* inputParams,
                 void* oParams);
int releaseHandle(void* handle, void* uninitParam);
AIHdrRecoveryModelParams* GetAIHdrRecoveryParams();
