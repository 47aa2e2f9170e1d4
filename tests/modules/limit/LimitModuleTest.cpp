/*
 * Checks the limiter as a rack module: its answers about latency, linked parameters, auditioning,
 * gain reduction and its editor. Parameter changes enter through the fixture's source and audio
 * enters through the module's processor, while the answers are read back from the module. The
 * limit() cast reaches the concrete processor, so a test can compare the module's answer with the
 * field behind it. Tests that need audio call prepareAndRun first, because a processor must be
 * prepared before it is given blocks.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/limit/ParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "modules/limit/ui/LimitEditor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
struct LimitModuleFixture : ::testing::Test
{
    // Declared before the module, which is built on a pointer to it: members are destroyed in
    // reverse order, so the source outlives its user.
    qb::test::LayoutParameterSource source{qb::limit::createParameterLayout()};
    std::unique_ptr<qb::rack::Module> module = qb::rack::makeLimitModule (&source);

    // The reference cast throws std::bad_cast if the module holds another processor type, so a
    // wrong factory fails the test at once.
    qb::limit::QuillbrookLimitAudioProcessor& limit()
    {
        return dynamic_cast<qb::limit::QuillbrookLimitAudioProcessor&> (*module->processor());
    }

    // Runs eight blocks of 512 samples, 4096 in all, each starting from the same signal. The
    // ASSERT leaves only this helper on failure; the calling test carries on.
    void prepareAndRun (int channels, const std::vector<float>& signal)
    {
        auto* p = module->processor();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p->setBusesLayout (layout));
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
        {
            // processBlock overwrites the buffer in place, so it is filled again before each
            // block; otherwise the limiter would be fed its own output.
            qb::test::fill (buffer, signal);
            if (channels == 2)
                buffer.applyGain (1, 0, 512, 0.1f); // the right channel is quieter
            p->processBlock (buffer, midi);
        }
    }
};
} // namespace

TEST_F (LimitModuleFixture, AnswersTheRacksQuestionsAboutTheKind)
{
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Limit);
    EXPECT_EQ (module->displayName(), "Limit");
    EXPECT_FALSE (module->hasSidechainBus());
    EXPECT_EQ (module->maxLatencyMs(), 10.0f);
    EXPECT_EQ (module->parameter ("release"), source.findParameter ("release"));
    EXPECT_EQ (module->contentSizeLadder()[1], juce::Point<int> (560, 466));
}

TEST_F (LimitModuleFixture, AlignsForTheLatencyOfTheLastBlockAndReportsItAtTheRefresh)
{
    prepareAndRun (2, std::vector<float> (512, 0.0f));
    // 1.5 ms at 48000 Hz is 72 samples.
    EXPECT_EQ (limit().getLatencySamples(), 72); // the default style's 1.5 ms

    source.setPlainValue ("style", 2.0f); // 2.5 ms
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    limit().processBlock (buffer, midi);
    // The rack aligns for the latency the block played with, whatever was last reported; the
    // block itself reports nothing, since JUCE tells a processor's listeners under a lock.
    EXPECT_EQ (module->latencyForAudio (48000.0, 72), 120);
    EXPECT_EQ (limit().getLatencySamples(), 72);
    // The refresh moves the reported figure from 72 to 120 samples (2.5 ms at 48 kHz), the latency
    // the last block already used.
    module->refreshExternalLatency();
    EXPECT_EQ (limit().getLatencySamples(), 120);
}

TEST_F (LimitModuleFixture, ThresholdAndCeilingArePartnersWhileLinkIsOn)
{
    auto* threshold = source.findParameter ("threshold");
    auto* ceiling = source.findParameter ("out_ceiling");
    EXPECT_EQ (module->linkedPartnerFor ("threshold"), ceiling); // link defaults to on
    EXPECT_EQ (module->linkedPartnerFor ("out_ceiling"), threshold);
    EXPECT_EQ (module->linkedPartnerFor ("release"), nullptr);
    // The partner is looked up on each call, so switching the link off takes effect without a
    // block or a refresh.
    source.setPlainValue ("link", 0.0f);
    EXPECT_EQ (module->linkedPartnerFor ("threshold"), nullptr);
    EXPECT_EQ (module->linkedPartnerFor ("release"), nullptr);
}

TEST_F (LimitModuleFixture, AuditionsExactlyWhileDeltaListeningIsHeld)
{
    EXPECT_FALSE (module->skipsLaterModules());
    limit().deltaSolo = true;
    EXPECT_TRUE (module->skipsLaterModules());
    limit().deltaSolo = false;
    EXPECT_FALSE (module->skipsLaterModules());
}

TEST_F (LimitModuleFixture, GainReductionIsTheLargerChannelsAndFollowsAMonoBus)
{
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    source.setPlainValue ("threshold", -12.0f);
    // With no stereo link each channel is reduced for itself. The left peaks at 0 dB and needs
    // about 12 dB; the right, at a tenth of that, peaks at −20 dB and stays under the −12 dB
    // threshold.
    source.setPlainValue ("stereo_link", 0.0f);
    const auto loud = qb::test::sine (1000.0, 48000.0, 512, 1.0f);
    prepareAndRun (2, loud);
    EXPECT_EQ (module->gainReductionDb(), limit().grDbL.load());
    EXPECT_GT (limit().grDbL.load(), limit().grDbR.load());

    // Prepares the same processor again with one channel; the module's answer must then come from
    // the left field. About 12 dB is expected, so 6 leaves ample margin.
    prepareAndRun (1, loud);
    EXPECT_GT (module->gainReductionDb(), 6.0f);
    EXPECT_EQ (module->gainReductionDb(), limit().grDbL.load());
}

TEST_F (LimitModuleFixture, CreatesItsEditorAndPassesTheThemeAndTooltipsThrough)
{
    qb::test::TemporaryHome home;
    qb::ui::EmbedContext context;
    context.embedded = true;
    std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEmbeddedEditor (context));
    auto* own = dynamic_cast<qb::limit::ui::LimitEditor*> (editor.get());
    // Stops the test here on a wrong editor type, since the lines below dereference the pointer.
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (module->openGrowth (*editor), 0);

    module->pushEmbeddedTheme (*editor, qb::ui::ThemeId::violet, true);
    EXPECT_EQ (own->theme(), qb::ui::Theme::forId (qb::ui::ThemeId::violet, true));
    module->pushEmbeddedTooltipsEnabled (*editor, false);
    EXPECT_FALSE (own->tooltipsShown());
    // Hidden tooltips are expressed as the longest possible delay as well as by the flag.
    EXPECT_EQ (own->tooltipDelayMs(), std::numeric_limits<int>::max());

    // The editor's delta solo is what the rack sees as auditioning.
    own->mouseDown (qb::test::mouseEventOn (*own, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (module->skipsLaterModules());
    // The editor goes while the right button is still down. No mouseUp follows, so its destruction
    // has to end the delta solo, or the rack would go on skipping the later modules.
    editor.reset();
    EXPECT_FALSE (module->skipsLaterModules());

    qb::test::expectForeignEditorIgnored (*module);
}
