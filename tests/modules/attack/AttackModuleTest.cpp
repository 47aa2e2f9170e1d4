/*
 * Checks the Attack module as the rack sees it: its description, its parameters, its latency and
 * its handling of editors. The module comes from the rack's factory and wraps the processor, and
 * both work on a parameter source owned by the test.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Member order matters. The module keeps using the source, so the source is built first and
// destroyed last, and the processor reference points into the module. The cast throws if the
// factory wrapped another processor type.
struct AttackModuleTest : ::testing::Test
{
    qb::test::LayoutParameterSource source{qb::attack::createParameterLayout()};
    std::unique_ptr<qb::rack::Module> module = qb::rack::makeAttackModule (&source);
    qb::attack::QuillbrookAttackAudioProcessor& processor =
        dynamic_cast<qb::attack::QuillbrookAttackAudioProcessor&> (*module->processor());
};
} // namespace

TEST_F (AttackModuleTest, describesItselfToTheRack)
{
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Attack);
    EXPECT_EQ (module->displayName(), "Attack");
    EXPECT_FALSE (module->hasSidechainBus());
    EXPECT_EQ (module->maxLatencyMs(), 1.0f);
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    EXPECT_EQ (module->linkedPartnerFor ("b0Attack"), nullptr);

    const auto ladder = module->contentSizeLadder();
    EXPECT_EQ (ladder[0], juce::Point<int> (764, 446));
    EXPECT_EQ (ladder[1], juce::Point<int> (980, 572));
    EXPECT_EQ (ladder[2], juce::Point<int> (1176, 686));
}

TEST_F (AttackModuleTest, handsOutTheSourcesParameterObjects)
{
    EXPECT_EQ (module->parameter ("b2Sustain"), source.findParameter ("b2Sustain"));
    EXPECT_EQ (module->parameter ("width"), nullptr);
}

TEST_F (AttackModuleTest, aBandSoloIsNoAuditionOfTheChain)
{
    processor.setSolo (1, true);
    EXPECT_FALSE (module->skipsLaterModules());
}

TEST_F (AttackModuleTest, addsNoLatencyAndNoTail)
{
    // In JUCE, prepareToPlay does not store the rate and block size itself, so they are set
    // beforehand, as a host wrapper does.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (module->latencyForAudio (48000.0, processor.getLatencySamples()), 0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST_F (AttackModuleTest, ignoresEditorsItDidNotMake)
{
    qb::test::expectForeignEditorIgnored (*module);
}

TEST (AttackModuleFactory, letsTheProcessorsRefusalPass)
{
    // Hides a single parameter. The processor's constructor then throws, and the factory has to
    // pass that on instead of returning an empty module.
    struct Missing final : qb::test::LayoutParameterSource
    {
        Missing()
            : LayoutParameterSource (qb::attack::createParameterLayout())
        {
        }
        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            return id == "b3On" ? nullptr : LayoutParameterSource::findParameter (id);
        }
    } missing;
    EXPECT_THROW (qb::rack::makeAttackModule (&missing), std::invalid_argument);
}
