// The play head the rack's modules read: the host's position, with the last tempo the host gave
// held through blocks that bring none (an LV2 host sends its position only when the transport
// changes), and nothing else held.

#include "rack/engine/HostTempoHold.h"
#include "modules/delay/DelayProcessor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace host_tempo_hold_test
{
using Position = juce::AudioPlayHead::PositionInfo;

/** A host's play head that gives whatever the test sets for the next block. */
struct ScriptedHost final : juce::AudioPlayHead
{
    juce::Optional<Position> next;
    juce::Optional<Position> getPosition() const override { return next; }
};

static Position withTempo (double bpm)
{
    Position p;
    p.setBpm (bpm);
    return p;
}

TEST (HostTempoHold, FillsInTheLastUsableTempoAndTimeSignatureOnlyWhereTheHostGivesNone)
{
    Position rolling = withTempo (100.0);
    rolling.setIsPlaying (true);
    rolling.setTimeInSamples (4800);
    rolling.setTimeSignature (juce::AudioPlayHead::TimeSignature{3, 4});

    struct Step
    {
        const char* label;
        juce::Optional<Position> given;
        juce::Optional<double> expectedBpm; // none: no position at all
        bool expectedPlaying;
    };
    const Step steps[] = {
        {"nothing before any tempo", {}, {}, false},
        {"a position without a tempo before any", Position(), {}, false},
        {"the host rolling at 100", rolling, 100.0, true},
        {"nothing (stopped): the tempo held, no playing state", {}, 100.0, false},
        {"a position without a tempo", Position(), 100.0, false},
        {"an unusable tempo passes through", withTempo (0.0), 0.0, false},
        {"nothing after it: the last usable one", {}, 100.0, false},
        {"a new tempo", withTempo (90.0), 90.0, false},
    };

    ScriptedHost host;
    qb::rack::HostTempoHold hold;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        host.next = step.given;
        hold.update (&host);
        const auto position = hold.getPosition();
        ASSERT_EQ (position.hasValue(), step.given.hasValue() || step.expectedBpm.hasValue());
        if (!position.hasValue())
            continue;
        EXPECT_EQ (position->getBpm(), step.expectedBpm);
        EXPECT_EQ (position->getIsPlaying(), step.expectedPlaying);
        if (!step.given.hasValue())
        {
            EXPECT_FALSE (position->getTimeInSamples().hasValue());
            EXPECT_EQ (position->getTimeSignature(),
                       juce::makeOptional (juce::AudioPlayHead::TimeSignature{3, 4}));
        }
    }
}

TEST (HostTempoHold, ADelayAddedWhileTheHostSendsNoPositionReadsTheTempoTheHostGaveLast)
{
    ScriptedHost host;
    qb::rack::RackV3Processor rack;
    rack.setPlayHead (&host);
    rack.prepareToPlay (qb::test::kRate, 256);
    juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), 256);
    juce::MidiBuffer midi;
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            rack.processBlock (buffer, midi);
        }
    };

    // The host gives its tempo once (the transport stopped), then no position.
    host.next = withTempo (100.0);
    play (1);
    host.next = {};
    play (20);

    ASSERT_TRUE (rack.addModule (qb::rack::schema::ModuleType::Delay));
    play (200); // the chain switch to the plan with the Delay, and some blocks of it
    const auto order = rack.liveOrder();
    ASSERT_FALSE (order.empty());
    const auto lease = rack.acquireEditorModule (order.back());
    ASSERT_TRUE (lease);
    const auto* delay = dynamic_cast<qbdelay_m3::DelayProcessor*> (lease.get()->processor());
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->lastBpm(), 100.0);
    EXPECT_TRUE (delay->hostTempoValid());
}

} // namespace host_tempo_hold_test
