#pragma once

// What the Limit editor tests share: a prepared Limit processor on a layout source (the rack's
// shape), a temporary HOME, the editor's theme, a hand-driven clock and mouse helpers.

#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"
#include "modules/limit/ParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qb::test
{
struct LimitUiFixture : ::testing::Test
{
    using Processor = qb::limit::QuillbrookLimitAudioProcessor;

    TemporaryHome home;
    LayoutParameterSource source{qb::limit::createParameterLayout()};
    std::unique_ptr<Processor> proc = std::make_unique<Processor> (false, &source);
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    qb::ui::RefreshClock clock;
    double now = 50000.0;
    int channels = 2;

    void SetUp() override { prepare (2); }

    void prepare (int mainChannels)
    {
        channels = mainChannels;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        Processor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (proc->setBusesLayout (layout));
        proc->setRateAndBufferSizeDetails (48000.0, 512);
        proc->prepareToPlay (48000.0, 512);
    }

    void set (const char* id, float plain) { source.setPlainValue (id, plain); }
    float value (const char* id) { return source.plainValue (id); }
    juce::RangedAudioParameter& parameter (const char* id) { return *source.findParameter (id); }

    /** Hand-driven ticks of `refreshClock`, 1/30 s apart. */
    void tick (qb::ui::RefreshClock& refreshClock, int n = 1)
    {
        refreshClock.setTimeSource ([this] { return now; });
        for (int i = 0; i < n; ++i)
        {
            refreshClock.tick();
            now += 1000.0 / 30.0;
        }
    }

    /** Runs `signal` through every channel of the processor in 512-sample blocks. */
    void run (const std::vector<float>& signal) { processInBlocks (*proc, channels, signal); }

    static juce::MouseEvent press (juce::Component& c, juce::Point<float> at,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                   int clicks = 1)
    {
        return mouseEventOn (c, mods, clicks, false, at);
    }
};
} // namespace qb::test
