#pragma once

// What the Image editor tests share: a prepared Image processor on a layout source, a temporary
// HOME for the preference file, stereo signals, and feeding them through the processor in
// 1/30 s slices with one view update after each (what the editor's clock does).

#include "foundation/ui/Theme.h"
#include "tests/modules/image/ImageProcessorFixture.h"
#include "tests/modules/image/ui/GalleryMix.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace qb::image::test
{
using qb::test::GestureCounter;

struct ImageUiFixture : ImageProcessorFixture
{
    qb::test::TemporaryHome home;
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);

    juce::RangedAudioParameter& parameter (const char* id) { return *source.findParameter (id); }
    void set (const char* id, float plain) { source.setPlainValue (id, plain); }

    /** Runs `signal` through the processor in 1/30 s slices, calling `tick` after each. */
    void feed (const Stereo& signal, const std::function<void()>& tick)
    {
        const auto slice = (int) (sampleRate / 30.0);
        for (int start = 0; start < signal.size(); start += slice)
        {
            const auto n = std::min (slice, signal.size() - start);
            juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), n);
            buffer.copyFrom (0, 0, signal.left.data() + start, n);
            if (buffer.getNumChannels() > 1)
                buffer.copyFrom (1, 0, signal.right.data() + start, n);
            run (buffer);
            tick();
        }
    }
};

} // namespace qb::image::test
