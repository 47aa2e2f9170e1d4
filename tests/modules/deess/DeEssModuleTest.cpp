/*
 * Checks the de-esser as the rack sees it: the module made by the factory, its processor and its
 * embedded editor. The fixture builds the module on a parameter source with the de-esser's own
 * layout, and tests change a parameter or the processor's audition band and read the effect back
 * through the module. The last test leaves the fixture aside, because there building the module
 * has to fail.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The member order matters: the module is built from a pointer to `source`, and `processor` refers
// into the module. Destruction runs in reverse, so the source outlives the module. The cast throws
// if the factory made another kind of processor.
struct DeEssModuleTest : ::testing::Test
{
    qb::test::LayoutParameterSource source{deess::createParameterLayout()};
    std::unique_ptr<qb::rack::Module> module = qb::rack::makeDeEssModule (&source);
    deess::DeEssProcessor& processor = dynamic_cast<deess::DeEssProcessor&> (*module->processor());
};

} // namespace

TEST_F (DeEssModuleTest, describesItselfToTheRack)
{
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::DeEss);
    EXPECT_EQ (module->displayName(), "De-Ess");
    EXPECT_FALSE (module->hasSidechainBus());
    EXPECT_EQ (module->maxLatencyMs(), 20.0f);
    // The pointers must be equal: the module hands out the source's own parameter object, and null
    // for an unknown id.
    EXPECT_EQ (module->parameter ("threshold_db"), source.findParameter ("threshold_db"));
    EXPECT_EQ (module->parameter ("nope"), nullptr);
    EXPECT_EQ (module->linkedPartnerFor ("threshold_db"), nullptr);
    const auto ladder = module->contentSizeLadder();
    EXPECT_EQ (ladder[0], juce::Point<int> (760, 480));
    EXPECT_EQ (ladder[1], juce::Point<int> (900, 588));
    EXPECT_EQ (ladder[2], juce::Point<int> (1100, 680));
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
}

TEST_F (DeEssModuleTest, alignsForTheLookaheadParameterWhateverLatencyWasReported)
{
    struct Row
    {
        float lookaheadMs;
        double rate;
        int reported, expected;
    };
    // The second argument is ignored: 12 ms at 48 kHz gives 576 for a reported 0 and for 999. A
    // lookahead of 0 gives 0 despite a reported 576, and so does a rate of 0.
    for (const auto& row :
         {Row{12.0f, 48000.0, 0, 576}, Row{12.0f, 48000.0, 999, 576}, Row{12.0f, 44100.0, 576, 529},
          Row{0.0f, 48000.0, 576, 0}, Row{12.0f, 0.0, 576, 0}})
    {
        source.setPlainValue ("lookahead_ms", row.lookaheadMs);
        EXPECT_EQ (module->latencyForAudio (row.rate, row.reported), row.expected)
            << row.lookaheadMs << " ms at " << row.rate << " Hz";
    }
}

TEST_F (DeEssModuleTest, refreshingLatencyReachesTheProcessor)
{
    processor.prepareToPlay (48000.0, 512);
    // Changed after prepareToPlay has set the rate, so the new latency of 5 x 48 = 240 samples is
    // expected once the module is refreshed.
    source.setPlainValue ("lookahead_ms", 5.0f);
    module->refreshExternalLatency();
    EXPECT_EQ (processor.getLatencySamples(), 240);
}

TEST_F (DeEssModuleTest, auditionsWhileTheAuditionBandIsSet)
{
    EXPECT_FALSE (module->skipsLaterModules());
    processor.setAuditionBand (0);
    EXPECT_TRUE (module->skipsLaterModules());
    processor.setAuditionBand (1);
    EXPECT_TRUE (module->skipsLaterModules());
    processor.setAuditionBand (-1);
    EXPECT_FALSE (module->skipsLaterModules());
}

TEST_F (DeEssModuleTest, createsItsEditorAndPassesTheDrawerThemeAndTooltipsThrough)
{
    // Declared before the editor, so the temporary home is in place when the editor is created and
    // is removed only after it is destroyed.
    qb::test::TemporaryHome home;
    qb::ui::EmbedContext context;
    context.embedded = true;
    std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEmbeddedEditor (context));
    auto* deEss = dynamic_cast<deess::ui::DeEssEditor*> (editor.get());
    ASSERT_NE (deEss, nullptr);
    // The editor opens at the first size of the module's ladder.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 760, 480));

    EXPECT_EQ (module->openGrowth (*editor), 0);
    deEss->setDrawerOpen (true);
    EXPECT_EQ (module->openGrowth (*editor), 96);
    deEss->setDrawerOpen (false);
    EXPECT_EQ (module->openGrowth (*editor), 0);

    module->pushEmbeddedTheme (*editor, qb::ui::ThemeId::violet, true);
    EXPECT_EQ (deEss->theme(), qb::ui::Theme::forId (qb::ui::ThemeId::violet, true));
    module->pushEmbeddedTooltipsEnabled (*editor, false);
    // The largest int as a delay means that a tooltip in practice never appears.
    EXPECT_EQ (deEss->tooltipDelayMs(), std::numeric_limits<int>::max());

    // The Listen pill reaches the rack through skipsLaterModules.
    deEss->listenButton().onClick();
    EXPECT_TRUE (module->skipsLaterModules());

    EXPECT_EQ (module->selectedBandForDock (*editor), -1);
    qb::test::expectForeignEditorIgnored (*module);
}

TEST (DeEssModuleFactory, letsTheProcessorsRefusalPass)
{
    struct Missing final : qb::test::LayoutParameterSource
    {
        Missing()
            : LayoutParameterSource (deess::createParameterLayout())
        {
        }
        // Hides only output_db and passes other ids on to the base class, so the refusal can come
        // from nothing but that one missing parameter.
        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            return id == "output_db" ? nullptr : LayoutParameterSource::findParameter (id);
        }
    } missing;
    EXPECT_THROW (qb::rack::makeDeEssModule (&missing), std::invalid_argument);
}
