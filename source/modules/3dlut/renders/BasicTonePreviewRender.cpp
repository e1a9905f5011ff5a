/*
 * Builds the preview variant of the tone render: its own progress prefix, file name and preview
 * flag.
 */
#include "modules/3dlut/renders/BasicTonePreviewRender.h"

#include "algocore/utils/Utils.h"

BasicTonePreviewRender::BasicTonePreviewRender()
    : BasicToneRender(Variant{"BasicTonePreviewRender::", HR_SOURCE_BASE_NAME, true}) {}

BasicTonePreviewRender::~BasicTonePreviewRender() = default;
