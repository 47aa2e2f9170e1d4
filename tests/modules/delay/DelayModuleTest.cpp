/*
 * Checks the delay as the rack sees it, through the Module interface that makeDelayModule returns.
 * The fixture owns a parameter source with the delay's layout and a module built on it; tests
 * change parameters or the stored UI tree in the source, then ask the module what it made of them.
 * Conversions between synced and free times depend on call order, and each recall begin needs its
 * own end.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterLayout.h"

#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
class DelayModuleTest : public ::testing::Test
{
protected:
    qb::test::LayoutParameterSource source{qbdelay_m3::createParameterLayout()};
    // Declared after source, whose address it takes, so it is destroyed first.
    std::unique_ptr<qb::rack::Module> module = qb::rack::makeDelayModule (&source);

    // Takes a plain value and normalises it, since a JUCE parameter is set in the range 0 to 1;
    // the notifying call reaches listeners as a host's automation would. The id must name a
    // parameter of the layout.
    void automate (const char* id, float value)
    {
        auto* p = source.findParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

TEST_F (DelayModuleTest, DescribesTheDelayToTheRack)
{
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Delay);
    EXPECT_EQ (module->displayName(), "Delay");
    ASSERT_NE (module->processor(), nullptr);
    EXPECT_EQ (module->latencyForAudio (48000.0, 128), 0);
    EXPECT_FALSE (module->hasSidechainBus());
    EXPECT_FALSE (module->skipsLaterModules());
    EXPECT_EQ (module->maxLatencyMs(), 0.0f);
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    EXPECT_EQ (module->parameter ("feedback_pct"), source.findParameter ("feedback_pct"));
    EXPECT_EQ (module->parameter ("nope"), nullptr);
    EXPECT_EQ (module->linkedPartnerFor ("mix_pct"), nullptr);
    const auto ladder = module->contentSizeLadder();
    EXPECT_EQ (ladder[0], juce::Point<int> (800, 450));
    EXPECT_EQ (ladder[1], juce::Point<int> (1045, 570));
    EXPECT_EQ (ladder[2], juce::Point<int> (1265, 690));
    EXPECT_TRUE (std::isinf (module->processor()->getTailLengthSeconds()));
}

TEST_F (DelayModuleTest, ASourceWithoutTheDelayParametersFailsTheFactory)
{
    qb::test::LayoutParameterSource other (juce::AudioProcessorValueTreeState::ParameterLayout{});
    EXPECT_THROW (qb::rack::makeDelayModule (&other), std::invalid_argument);
}

TEST_F (DelayModuleTest, NestedRecallsSuspendConversionsUntilTheLastEnds)
{
    source.setPlainValue ("sync", 0);
    source.setPlainValue ("time_ms", 500);
    source.setPlainValue ("time_note", 2);
    // Rebuilt so that the new module starts from sync off, 500 ms and note 2 instead of seeing
    // them arrive as changes.
    module = qb::rack::makeDelayModule (&source);

    module->beginExternalRecall();
    module->beginExternalRecall();
    module->endExternalRecall();
    // Two begins and one end leave a recall open, so this switch must not convert: note 2 stays in
    // the captured tree.
    automate ("sync", 1);
    juce::ValueTree captured = source.copyState();
    module->applyPendingConversions (captured);
    EXPECT_EQ ((double) captured.getChildWithProperty ("id", "time_note").getProperty ("value"), 2.0);
    module->endExternalRecall();

    // After the last end the recalled sync is the baseline: switching it again converts.
    automate ("sync", 0);
    automate ("time_ms", 500); // withdraws the posted conversion to milliseconds
    automate ("sync", 1);
    captured = source.copyState();
    module->applyPendingConversions (captured);
    EXPECT_EQ ((double) captured.getChildWithProperty ("id", "time_note").getProperty ("value"), 8.0);
}

TEST_F (DelayModuleTest, SyncUiFromSourcePullsTheStoredTree)
{
    juce::ValueTree ui ("UI");
    ui.setProperty ("preset_index", 3, nullptr).setProperty ("advanced_open", true, nullptr);
    source.storeUiState (ui);
    module->syncUiFromSource();
    auto* processor = dynamic_cast<qbdelay_m3::DelayProcessor*> (module->processor());
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->presetIndex(), 3);
    EXPECT_TRUE (processor->advancedOpen());
}
} // namespace
