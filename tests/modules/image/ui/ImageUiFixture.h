#pragma once

// What the Image editor tests share: a prepared Image processor on a layout source, a temporary
// HOME for the preference file, stereo signals, and feeding them through the processor in
// 1/30 s slices with one view update after each (what the editor's clock does).

#include "foundation/ui/Theme.h"
#include "tests/modules/image/ImageProcessorFixture.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace qb::image::test
{
/** Counts the change gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter* p)
        : parameter (p)
    {
        parameter->addListener (this);
    }
    ~GestureCounter() override { parameter->removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter* parameter;
    int begins = 0, ends = 0;
};

/** A stereo signal as two channels. */
struct Stereo
{
    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

/** The gallery's programme: a mono 60 Hz bass, independent noise above 2 kHz on each side and a
    500 Hz tone panned left. */
inline Stereo galleryMix (double rate, double seconds)
{
    const auto n = (int) (rate * seconds);
    Stereo s{qb::test::sine (60.0, rate, n, 0.35f), qb::test::sine (60.0, rate, n, 0.35f)};
    const auto tone = qb::test::sine (500.0, rate, n, 0.2f);
    auto noiseLeft = qb::test::noise (n, 11, 0.25f);
    auto noiseRight = qb::test::noise (n, 23, 0.25f);
    for (auto* noise : {&noiseLeft, &noiseRight})
    {
        // Two second-order high-passes at 2 kHz: the highs only.
        for (int stage = 0; stage < 2; ++stage)
        {
            juce::IIRFilter filter;
            filter.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 2000.0));
            filter.processSamples (noise->data(), n);
        }
    }
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] += noiseLeft[(size_t) i] + 0.8f * tone[(size_t) i];
        s.right[(size_t) i] += noiseRight[(size_t) i] + 0.25f * tone[(size_t) i];
    }
    return s;
}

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
