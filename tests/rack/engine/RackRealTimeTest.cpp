// The real-time proof over every parameter: each module kind is put in a rack, powered, and every
// host parameter it owns is written to each of its steps (a switch or a choice) or to its ends
// and middle (a continuous value), then back to its default, with blocks processed after each
// write. A write can start work in the next block (a latency that follows a setting, a path
// switched over); none of it may take a lock or allocate on the audio thread. The writes run
// outside the counters, as a host's would on its own thread; the rack's own power and bypass
// switches are walked too.

#include "rack/engine/RackV3Processor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

constexpr int kWalkBlock = 128;

/** The normalised values a walk writes to one parameter, its default last. */
std::vector<float> valuesToWalk (const juce::RangedAudioParameter& p)
{
    std::vector<float> values;
    const int steps = p.getNumSteps();
    if ((p.isDiscrete() || p.isBoolean()) && steps >= 2 && steps <= 16)
        for (int k = 0; k < steps; ++k)
            values.push_back ((float) k / (float) (steps - 1));
    else
        values = {0.0f, 1.0f, 0.5f};
    values.push_back (p.getDefaultValue());
    return values;
}

/** Plays one walk over every parameter of the live modules of `rack` and the rack's own, and
    returns what the audio thread took, one line per write that took anything. */
std::vector<std::string> walkEveryParameter (RackV3Processor& rack)
{
    const auto live = rack.liveOrder();
    auto belongsToLive = [&live] (const juce::String& id)
    {
        if (id.startsWith ("rack."))
            return true;
        return std::any_of (live.begin(), live.end(),
                            [&id] (Identity identity)
                            { return qb::rack::schema::hostIdBelongsTo (identity, id); });
    };

    for (auto identity : live)
        rack.parameter (qb::rack::schema::hostPowerId (identity))->setValueNotifyingHost (1.0f);
    rack.prepareToPlay (48000.0, kWalkBlock);

    juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), kWalkBlock);
    const auto noise = qb::test::noise (kWalkBlock, 7, 0.25f);
    juce::MidiBuffer midi;
    auto play = [&]
    {
        qb::test::fill (buffer, noise);
        rack.processBlock (buffer, midi);
    };
    for (int i = 0; i < 16; ++i) // each module's first blocks may set up lazily
        play();

    std::vector<std::string> taken;
    int walked = 0;
    for (auto* p : rack.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || !belongsToLive (ranged->getParameterID()))
            continue;
        ++walked;
        for (const float value : valuesToWalk (*ranged))
        {
            ranged->setValue (value);
            qb::test::AllocationCounter allocations;
            qb::test::LockCounter locks;
            play();
            play();
            if (allocations.count() > 0 || locks.count() > 0)
                taken.push_back ((ranged->getParameterID() + " = " + juce::String (value, 3) + ": " +
                                  juce::String ((int) locks.count()) + " locks, " +
                                  juce::String ((int) allocations.count()) + " allocations")
                                     .toStdString());
        }
    }
    EXPECT_GT (walked, (int) live.size()) << "the walk found the live modules' parameters";
    return taken;
}

TEST (RackRealTime, EveryParameterOfEveryKindWrittenBetweenBlocksLeavesTheAudioThreadLockAndAllocationFree)
{
    // Eight kinds fill one rack (Color, EQ, Comp and Limit are there from the start); the ninth
    // plays in a second.
    RackV3Processor eight;
    for (auto type : {ModuleType::DeEss, ModuleType::Gate, ModuleType::Attack, ModuleType::Delay})
        ASSERT_TRUE (eight.addModule (type));
    RackV3Processor withImage;
    ASSERT_TRUE (withImage.addModule (ModuleType::Image));

    for (auto* rack : {&eight, &withImage})
    {
        std::vector<ModuleType> kinds;
        for (auto identity : rack->liveOrder())
            kinds.push_back (identity.type);
        SCOPED_TRACE ("a rack of " + std::to_string (kinds.size()) + " modules");

        const auto taken = walkEveryParameter (*rack);
        std::string lines;
        for (const auto& line : taken)
            lines += "\n  " + line;
        EXPECT_TRUE (taken.empty()) << "writes after which the audio thread locked or allocated:" << lines;
    }
}

} // namespace
