// The De-Ess module built on the engine's own bank source, as the rack builds it: the source
// passes the processor's checks bit for bit, and host values reach processing.

#include "foundation/module/ModuleFactories.h"
#include "modules/gate/GateProcessor.h"
#include "tests/rack/engine/RackSourceFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace qb::test;

struct GateOnRackSource : RackSourceFixture
{
};
} // namespace

TEST_F (GateOnRackSource, everyInstanceAcceptsItsBankSourceAndReadsTheHostValues)
{
    for (int ordinal : {1, 8})
    {
        SCOPED_TRACE (ordinal);
        auto source = sourceOf (identityOf (ModuleType::Gate, ordinal));
        ASSERT_NE (source, nullptr);
        std::unique_ptr<qb::rack::Module> module;
        ASSERT_NO_THROW (module = qb::rack::makeGateModule (source.get()));
        EXPECT_EQ (module->latencyForAudio (48000.0, 0), 144) << "the default lookahead of 3 ms";

        auto& processor = dynamic_cast<gate::GateProcessor&> (*module->processor());
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (processor.getLatencySamples(), 144);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        EXPECT_GT (processor.grDb.load(), 0.0f) << "silence starts closing the gate";
    }
}

TEST_F (GateOnRackSource, aSourceOfAnotherKindIsRefused)
{
    auto deEssSource = sourceOf (identityOf (ModuleType::DeEss, 1));
    EXPECT_THROW (qb::rack::makeGateModule (deEssSource.get()), std::invalid_argument);
}
