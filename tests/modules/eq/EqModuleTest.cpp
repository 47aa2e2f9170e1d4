/*
 * Checks the equaliser as a module of the rack, built by the factory on an external parameter
 * source. The tests go through the module's general interface and reach behind it, by casting to
 * the concrete processor and editor, to set or confirm what it reports. Parameters stay the
 * source's own objects, and stored UI state passes from the source to the processor when an editor
 * opens. The last test covers a source that the processor refuses.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/support/ForeignEditor.h"

#include "tests/foundation/ui/MouseEvents.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
struct EqModuleFixture : ::testing::Test
{
    EqModuleFixture()
        : source (qb::plugin::createParameterLayout())
        , module (qb::rack::makeEqModule (&source))
    {
    }

    // Relies on the cast succeeding; AnswersTheRacksQuestions checks that separately.
    qb::plugin::QuillbrookEqAudioProcessor& eq()
    {
        return *dynamic_cast<qb::plugin::QuillbrookEqAudioProcessor*> (module->processor());
    }

    // Declared before the module, which is built on its address: the source is constructed first
    // and destroyed last.
    qb::test::LayoutParameterSource source;
    std::unique_ptr<qb::rack::Module> module;
};
} // namespace

TEST_F (EqModuleFixture, AnswersTheRacksQuestions)
{
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Eq);
    EXPECT_EQ (module->displayName(), "EQ");
    EXPECT_NE (dynamic_cast<qb::plugin::QuillbrookEqAudioProcessor*> (module->processor()), nullptr);
    EXPECT_FALSE (module->hasSidechainBus());
    EXPECT_EQ (module->maxLatencyMs(), 1.0f);
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    EXPECT_EQ (module->latencyForAudio (48000.0, 0), 0);
    const auto ladder = module->contentSizeLadder();
    EXPECT_EQ (ladder[0], juce::Point<int> (800, 480));
    EXPECT_EQ (ladder[1], juce::Point<int> (1100, 600));
    EXPECT_EQ (ladder[2], juce::Point<int> (1300, 720));
    EXPECT_EQ (module->linkedPartnerFor ("b00_gain"), nullptr);
}

TEST_F (EqModuleFixture, ParametersAreTheSourcesObjects)
{
    // Compares pointers, not values: the module has to hand out the source's own object, so that a
    // change made on either side is the same change.
    EXPECT_EQ (module->parameter ("b00_freq"), source.findParameter ("b00_freq"));
    EXPECT_EQ (module->parameter ("out_gain"), source.findParameter ("out_gain"));
    EXPECT_EQ (module->parameter ("no_such_parameter"), nullptr);
}

TEST_F (EqModuleFixture, OnlyGlobalDeltaAndBandSoloCountAsAuditioning)
{
    EXPECT_FALSE (module->skipsLaterModules());
    eq().setAuditionBand (4);
    EXPECT_FALSE (module->skipsLaterModules());
    eq().setGlobalDelta (true);
    EXPECT_TRUE (module->skipsLaterModules());
    eq().setGlobalDelta (false);
    eq().setBandSoloSlot (5);
    EXPECT_TRUE (module->skipsLaterModules());
    // −1 clears the solo. The audition band is still 4 at this point, which shows again that it
    // doesn't count.
    eq().setBandSoloSlot (-1);
    EXPECT_FALSE (module->skipsLaterModules());
}

TEST_F (EqModuleFixture, ForeignEditorsSelectNoBand)
{
    qb::test::expectForeignEditorIgnored (*module);
}

TEST_F (EqModuleFixture, OpeningAnEditorTakesOverTheStoredUiState)
{
    // Declared first, so it outlives the editor opened further down.
    qb::test::TemporaryHome home;
    juce::ValueTree ui ("UI");
    ui.setProperty ("analyzerSource", 3, nullptr);
    // The module already exists, so its constructor can't have seen this state. The processor
    // still reports 2 until createEmbeddedEditor brings in the 3.
    source.storeUiState (ui);
    EXPECT_EQ (eq().uiState().analyzer.source, 2);
    std::unique_ptr<juce::AudioProcessorEditor> editor (
        module->createEmbeddedEditor (qb::ui::EmbedContext{}));
    EXPECT_NE (dynamic_cast<qb::ui::QuillbrookEqEditor*> (editor.get()), nullptr);
    EXPECT_EQ (eq().uiState().analyzer.source, 3);
}

TEST_F (EqModuleFixture, TheEditorIsTheEqEditorAndTheCardFollowsItsSelectedBand)
{
    qb::test::TemporaryHome home;
    juce::Value docked (juce::var (false));
    qb::ui::EmbedContext context;
    context.embedded = true;
    // referTo makes the context share the value behind `docked`, so the later assignment reaches
    // the open editor without another call to the module.
    context.eqBandControlsDocked.referTo (docked);
    std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEmbeddedEditor (context));
    // Casting to a reference throws on a wrong type, so the test stops here instead of going on
    // with null.
    auto& eqEditor = dynamic_cast<qb::ui::QuillbrookEqEditor&> (*editor);
    editor->setSize (800, 480);

    EXPECT_EQ (module->openGrowth (*editor), 0);
    docked = true;
    // Value listeners are called asynchronously, so messages have to run before the editor can
    // react to the new docking state.
    qb::test::pumpMessages (30);
    EXPECT_EQ (module->openGrowth (*editor), 64);

    EXPECT_EQ (module->selectedBandForDock (*editor), -1);
    source.setPlainValue ("b02_active", 1.0f);
    // The curve view has to take in the newly active band before the selection can move to it.
    // Band 2 is the only one switched on here, so one step from no selection (−1) lands on it.
    eqEditor.getCurveView().tick();
    eqEditor.getCurveView().cycleSelectedBand (1);
    EXPECT_EQ (module->selectedBandForDock (*editor), 2);

    module->pushEmbeddedTheme (*editor, qb::ui::ThemeId::neutral, false);
    EXPECT_EQ (eqEditor.getTheme(), qb::ui::Theme::forId (qb::ui::ThemeId::neutral, false));
    module->pushEmbeddedTooltipsEnabled (*editor, false);
    // The largest int, nearly 25 days in milliseconds: in practice the tooltips never appear.
    EXPECT_EQ (eqEditor.getTooltipDelayMs(), 2147483647);
}

TEST (EqModuleFactory, PassesTheProcessorsRefusalOn)
{
    // A complete source except for one id, so the refusal can only come from the missing
    // gain_scale.
    struct Broken : qb::test::LayoutParameterSource
    {
        Broken()
            : LayoutParameterSource (qb::plugin::createParameterLayout())
        {
        }
        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            return id == "gain_scale" ? nullptr : LayoutParameterSource::findParameter (id);
        }
    } broken;
    try
    {
        auto m = qb::rack::makeEqModule (&broken);
        // Reached only if the factory returns normally. The exception has to pass through
        // makeEqModule with its type and text unchanged.
        FAIL() << "accepted";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Incompatible external EQ parameter source");
    }
}
