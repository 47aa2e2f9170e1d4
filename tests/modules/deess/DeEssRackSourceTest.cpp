// The De-Ess module built on the engine's own bank source, as the rack builds it: the source
// passes the processor's checks bit for bit, and host values reach processing.

#include "foundation/module/ModuleFactories.h"
#include "modules/deess/DeEssProcessor.h"
#include "tests/rack/engine/RackSourceFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace qb::test;

struct DeEssOnRackSource : RackSourceFixture
{
};
} // namespace

TEST_F (DeEssOnRackSource, everyInstanceAcceptsItsBankSourceAndReadsTheHostValues)
{
    for (int ordinal : {1, 8})
    {
        SCOPED_TRACE (ordinal);
        auto source = sourceOf (identityOf (ModuleType::DeEss, ordinal));
        ASSERT_NE (source, nullptr);
        std::unique_ptr<qb::rack::Module> module;
        ASSERT_NO_THROW (module = qb::rack::makeDeEssModule (source.get()));
        EXPECT_EQ (module->latencyForAudio (48000.0, 0), 576) << "the default lookahead of 12 ms";

        auto& processor = dynamic_cast<deess::DeEssProcessor&> (*module->processor());
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (processor.getLatencySamples(), 576);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        EXPECT_EQ (processor.grDb.load(), 0.0f);
    }
}

TEST_F (DeEssOnRackSource, aSourceOfAnotherKindIsRefused)
{
    auto gateSource = sourceOf (identityOf (ModuleType::Gate, 1));
    EXPECT_THROW (qb::rack::makeDeEssModule (gateSource.get()), std::invalid_argument);
}
