#pragma once

#include "modules/image/ParameterLayout.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "tests/support/ModuleProcessorFixture.h"

namespace qb::image::test
{
/** An Image processor on a layout-backed source, prepared stereo at 48 kHz with 512-sample
    blocks unless a test prepares it again. */
class ImageProcessorFixture
    : public qb::test::ModuleProcessorFixture<QuillbrookImageAudioProcessor, createParameterLayout>
{
protected:
    /** Tells the processor a view asked for display data just now. */
    void stamp() { processor->editorAliveStamp.store (juce::Time::getMillisecondCounter()); }
};

} // namespace qb::image::test
