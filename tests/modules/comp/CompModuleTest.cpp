/*
 * Drives the Comp processor through the rack's generic module interface and compares what the
 * module answers with what the wrapped processor holds. Parameters are written by plain value into
 * a source built from the Comp layout, and the module made on that source has to follow them. The
 * tests then run blocks on the wrapped processor and read latency, metering, the audition flag and
 * the editor back through the module. Order matters for latency: a parameter write shows in the
 * alignment after a block has run, and in the reported figure after a prepare or a refresh.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"
#include "modules/comp/ui/CompEditor.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The source is declared before the module because the module reads it through the pointer it was
// given. Members are destroyed in reverse order, so the module goes first.
struct CompModuleFixture : ::testing::Test
{
    qb::test::LayoutParameterSource source{qb::comp::createParameterLayout()};
    std::unique_ptr<qb::rack::Module> module = qb::rack::makeCompModule (&source);

    // The cast is to a reference, so a module wrapping another processor type throws std::bad_cast
    // here instead of handing a null pointer to the test.
    qb::comp::QuillbrookCompAudioProcessor& comp()
    {
        return dynamic_cast<qb::comp::QuillbrookCompAudioProcessor&> (*module->processor());
    }

    // Prepares again on each call, which clears the gain reduction meter and reports the current
    // latency at once. A test that wants to see a change arrive during playback must call
    // processBlock itself.
    void prepareAndRun (const std::vector<float>& signal)
    {
        auto* p = module->processor();
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        qb::test::fill (buffer, signal);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
    }
};

} // namespace

TEST_F (CompModuleFixture, AnswersTheRacksQuestionsAboutTheKind)
{
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Comp);
    EXPECT_EQ (module->displayName(), "Comp");
    EXPECT_TRUE (module->hasSidechainBus());
    EXPECT_EQ (module->maxLatencyMs(), 25.0f);
    EXPECT_EQ (module->parameter ("threshold_db"), source.findParameter ("threshold_db"));
    EXPECT_EQ (module->parameter ("nope"), nullptr);
    EXPECT_EQ (module->linkedPartnerFor ("threshold_db"), nullptr);
    const auto ladder = module->contentSizeLadder();
    EXPECT_EQ (ladder[0], juce::Point<int> (800, 480));
    EXPECT_EQ (ladder[2], juce::Point<int> (1300, 720));
}

// At 48 kHz, 5 ms of lookahead is 240 samples and 10 ms is 480. The second change is followed by a
// bare processBlock without a prepare, so the audio latency and the reported latency differ until
// the refresh.
TEST_F (CompModuleFixture, AlignsForTheLatencyOfTheLastBlockAndReportsItAtTheRefresh)
{
    prepareAndRun (std::vector<float> (512, 0.0f));
    source.setPlainValue ("lookahead_ms", 5.0f);
    prepareAndRun (std::vector<float> (512, 0.0f)); // prepared with it: reported at once
    EXPECT_EQ (comp().getLatencySamples(), 240);

    source.setPlainValue ("lookahead_ms", 10.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    comp().processBlock (buffer, midi);
    // The rack aligns for the latency the block played with, whatever was last reported; the
    // block itself reports nothing, since JUCE tells a processor's listeners under a lock.
    EXPECT_EQ (module->latencyForAudio (48000.0, 123), 480);
    EXPECT_EQ (comp().getLatencySamples(), 240);
    module->refreshExternalLatency();
    EXPECT_EQ (comp().getLatencySamples(), 480);
}

// Two independent conditions are joined by "or": the sc_listen parameter and the processor's
// auditioning flag. One is cleared before the other is set, so neither can hide a failure of the
// other.
TEST_F (CompModuleFixture, AuditionsWhileTheEditorHoldsItOrWhileListeningToTheKey)
{
    EXPECT_FALSE (module->skipsLaterModules());
    source.setPlainValue ("sc_listen", 1.0f); // no editor needed
    EXPECT_TRUE (module->skipsLaterModules());
    source.setPlainValue ("sc_listen", 0.0f);
    comp().auditioning = true;
    EXPECT_TRUE (module->skipsLaterModules());
    comp().auditioning = false;
    EXPECT_FALSE (module->skipsLaterModules());
}

// A constant 0.9 is about -0.9 dB, far above the default threshold of -20 dB, so one block is
// enough to reduce. The reduction is a positive number of decibels.
TEST_F (CompModuleFixture, GainReductionIsZeroUntilABlockReducesAndAfterPreparing)
{
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    prepareAndRun (std::vector<float> (512, 0.9f));
    EXPECT_GT (module->gainReductionDb(), 0.0f);
    module->processor()->prepareToPlay (48000.0, 512);
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
}

TEST_F (CompModuleFixture, CreatesItsEditorAndPassesTheDrawerThemeAndTooltipsThrough)
{
    qb::test::TemporaryHome home;
    qb::ui::EmbedContext context;
    context.embedded = true;
    // The editor is owned here and declared after the temporary home and the context, so it is
    // destroyed before them.
    std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEmbeddedEditor (context));
    auto* comp = dynamic_cast<qb::comp::ui::CompEditor*> (editor.get());
    // A fatal check, since the lines below dereference the cast pointer.
    ASSERT_NE (comp, nullptr);

    EXPECT_EQ (module->openGrowth (*editor), 0);
    comp->setDrawerOpen (true);
    EXPECT_EQ (module->openGrowth (*editor), 112);
    comp->setDrawerOpen (false);
    // Closing the drawer again shows that the growth follows its current state and is not a value
    // that sticks after the first opening.
    EXPECT_EQ (module->openGrowth (*editor), 0);

    module->pushEmbeddedTheme (*editor, qb::ui::ThemeId::violet, true);
    EXPECT_EQ (comp->theme(), qb::ui::Theme::forId (qb::ui::ThemeId::violet, true));
    module->pushEmbeddedTooltipsEnabled (*editor, false);
    // The largest int as a delay is how tooltips are switched off: the wait never ends in
    // practice.
    EXPECT_EQ (comp->tooltipDelayMs(), std::numeric_limits<int>::max());

    EXPECT_EQ (module->selectedBandForDock (*editor), -1);
    qb::test::expectForeignEditorIgnored (*module);
}

// The source hides one id, so the processor's constructor throws std::invalid_argument. The
// factory must let that exception through rather than catch it and return an empty pointer.
TEST (CompModuleFactory, LetsTheProcessorsRefusalPassAndCreatesNothing)
{
    struct MissingRatio : qb::test::LayoutParameterSource
    {
        MissingRatio()
            : LayoutParameterSource (qb::comp::createParameterLayout())
        {
        }
        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            return id == "ratio" ? nullptr : LayoutParameterSource::findParameter (id);
        }
    } source;
    EXPECT_THROW (qb::rack::makeCompModule (&source), std::invalid_argument);
}
