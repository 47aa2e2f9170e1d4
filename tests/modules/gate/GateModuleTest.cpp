/*
 * Checks the gate as the rack sees it, through the generic module interface. The fixture builds
 * the module on a parameter source, so a value set in the source reaches the module without
 * further calls, while the processor's reported latency changes only on a refresh. Processor and
 * editor are reached by casting what the module hands out.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/gate/ui/GateEditor.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace
{
// The order of the members matters: the module is built on the source and the reference points
// into the module. Members are destroyed in reverse, so the source outlives the module that reads
// it.
struct GateModuleTest : ::testing::Test
{
    qb::test::LayoutParameterSource source{gate::createParameterLayout()};
    std::unique_ptr<qb::rack::Module> module = qb::rack::makeGateModule (&source);
    gate::GateProcessor& processor = dynamic_cast<gate::GateProcessor&> (*module->processor());
};
} // namespace

TEST_F (GateModuleTest, describesItselfToTheRack)
{
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Gate);
    EXPECT_EQ (module->displayName(), "Gate");
    EXPECT_TRUE (module->hasSidechainBus());
    EXPECT_FALSE (module->skipsLaterModules());
    EXPECT_EQ (module->maxLatencyMs(), 15.0f);
    EXPECT_EQ (module->parameter ("ratio"), source.findParameter ("ratio"));
    EXPECT_EQ (module->linkedPartnerFor ("ratio"), nullptr);
    EXPECT_EQ (module->contentSizeLadder()[2], juce::Point<int> (1100, 680));
    EXPECT_EQ (module->gainReductionDb(), 0.0f) << "before the first block";
}

TEST_F (GateModuleTest, alignsForTheLookaheadParameterWhateverLatencyWasReported)
{
    struct Row
    {
        float lookaheadMs;
        double rate;
        int reported, expected;
    };
    // The result is lookahead times rate, 3 ms at 48000 Hz giving 144, and the reported value has
    // no influence. A rate of 0 gives 0.
    for (const auto& row : {Row{3.0f, 48000.0, 0, 144}, Row{3.0f, 48000.0, 77, 144},
                            Row{10.0f, 48000.0, 0, 480}, Row{0.0f, 48000.0, 144, 0}, Row{3.0f, 0.0, 144, 0}})
    {
        source.setPlainValue ("lookahead_ms", row.lookaheadMs);
        EXPECT_EQ (module->latencyForAudio (row.rate, row.reported), row.expected)
            << row.lookaheadMs << " ms at " << row.rate << " Hz";
    }
}

TEST_F (GateModuleTest, reportsTheLastBlocksReductionAndRefreshesLatency)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer midi;
    // 200 blocks of 512 samples are about 2.1 s of silence, long enough for the 150 ms release to
    // settle at the range.
    for (int i = 0; i < 200; ++i)
    {
        silence.clear();
        processor.processBlock (silence, midi);
    }
    EXPECT_NEAR (module->gainReductionDb(), 40.0f, 0.1f);

    source.setPlainValue ("lookahead_ms", 0.0f);
    module->refreshExternalLatency();
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (GateModuleFactory, letsTheProcessorsRefusalPass)
{
    struct Missing final : qb::test::LayoutParameterSource
    {
        Missing()
            : LayoutParameterSource (gate::createParameterLayout())
        {
        }
        // Only the hold time is withheld, with an empty read. One incomplete parameter must be
        // enough for the refusal, and the factory must let the exception through instead of
        // returning a module.
        qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
        {
            return id == "hold_ms" ? qb::parameters::RawParameterRead()
                                   : LayoutParameterSource::findRawParameter (id);
        }
    } missing;
    EXPECT_THROW (qb::rack::makeGateModule (&missing), std::invalid_argument);
}

TEST_F (GateModuleTest, createsItsEditorAndPassesTheThemeAndTooltipsThrough)
{
    qb::test::TemporaryHome home;
    qb::ui::EmbedContext context;
    context.embedded = true;
    std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEmbeddedEditor (context));
    auto* own = dynamic_cast<gate::ui::GateEditor*> (editor.get());
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (module->openGrowth (*editor), 0);

    module->pushEmbeddedTheme (*editor, qb::ui::ThemeId::violet, true);
    EXPECT_EQ (own->theme(), qb::ui::Theme::forId (qb::ui::ThemeId::violet, true));
    module->pushEmbeddedTooltipsEnabled (*editor, false);
    // Disabling tooltips is done through the delay: the largest int stands for off, and switching
    // them on again restores 700 ms.
    EXPECT_EQ (own->tooltipDelayMs(), std::numeric_limits<int>::max());
    module->pushEmbeddedTooltipsEnabled (*editor, true);
    EXPECT_EQ (own->tooltipDelayMs(), 700);

    qb::test::expectForeignEditorIgnored (*module);
}
