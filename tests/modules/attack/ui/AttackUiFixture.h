#pragma once

// What the Attack editor tests share: a prepared Attack processor on a layout source, a temporary
// HOME for the preference file, a drum-like test signal, and feeding it through the processor in
// 1/30 s slices while an injected meter clock advances 33 ms per slice, with one editor tick after
// each (what the editor's clock does).

#include "foundation/ui/Theme.h"
#include "tests/modules/attack/AttackProcessorFixture.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/TemporaryHome.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace qb::attack::test
{
using qb::test::GestureCounter;

struct AttackUiFixture : AttackProcessorFixture
{
    qb::test::TemporaryHome home;
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    std::uint32_t nowMs = 1000;

    juce::RangedAudioParameter& parameter (const char* id) { return *source.findParameter (id); }
    void set (const char* id, float plain) { source.setPlainValue (id, plain); }
    float plain (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    /** A 120 bpm drum-like loop: a decaying 55 Hz kick on each beat, a noise snare with a 200 Hz
        body on the off-beats and short hats at eighths; `gain` scales it all (a hot passage > 1). */
    juce::AudioBuffer<float> drums (double seconds, float gain = 1.0f) const
    {
        const auto n = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> b (2, n);
        juce::Random random (7);
        const auto beat = (int) (sampleRate * 0.5);
        for (int i = 0; i < n; ++i)
        {
            const auto inBeat = i % beat;
            const auto t = (float) inBeat / (float) sampleRate;
            const auto kick =
                0.9f * std::exp (-t * 18.0f) * std::sin (2.0f * juce::MathConstants<float>::pi * 55.0f * t);
            const auto beatIndex = i / beat;
            const auto snare =
                (beatIndex % 2 == 1)
                    ? std::exp (-t * 30.0f) *
                          (0.5f * (random.nextFloat() * 2.0f - 1.0f) +
                           0.4f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * t))
                    : 0.0f;
            const auto eighth = i % (beat / 2);
            const auto hat = std::exp (-(float) eighth / (float) sampleRate * 120.0f) * 0.25f *
                             (random.nextFloat() * 2.0f - 1.0f);
            const auto x = gain * (kick + snare + hat);
            b.setSample (0, i, x);
            b.setSample (1, i, x);
        }
        return b;
    }

    /** Runs `signal` through the processor in 1/30 s slices, advancing the meter clock by 33 ms and
        calling `tick` after each. */
    void feed (const juce::AudioBuffer<float>& signal, const std::function<void()>& tick)
    {
        const auto slice = (int) (sampleRate / 30.0);
        for (int start = 0; start < signal.getNumSamples(); start += slice)
        {
            const auto n = std::min (slice, signal.getNumSamples() - start);
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal, c, start, n);
            run (buffer);
            nowMs += 33;
            tick();
        }
    }
};

} // namespace qb::attack::test
