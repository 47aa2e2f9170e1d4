// The rack tells an LV2 host that its session changed after each edit made in its window (a
// parameter change on the message thread, a size or panel chosen again, a rename, a module
// added, a chain preset mark): once per drag, at its end; never for the values the host itself
// writes on its audio thread, nor for what the host's own calls (a restore, a preparation) make
// the rack tell it. A VST3 host learns parameter edits from their gestures and is told the
// others alone; the Standalone, nothing. Telling the host's write on its audio thread apart
// takes no lock there.

#include "rack/engine/RackV3Processor.h"
#include "tests/support/LockCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace session_edit_notice_test
{
using qb::rack::RackV3Processor;

/** Counts what the host would send as state:StateChanged. */
struct StateChanges final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged ? 1 : 0;
    }
    int count = 0;
};

static std::unique_ptr<RackV3Processor> rackLoadedAs (juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper); // as the format wrappers do
    auto rack = std::make_unique<RackV3Processor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    qb::test::pumpMessages();
    return rack;
}

static juce::AudioProcessorParameter& hostParameter (RackV3Processor& rack, const juce::String& id)
{
    auto* p = rack.parameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

TEST (SessionEditNotice, UnderLv2ADragTellsTheHostOnceAtItsEnd)
{
    auto rack = rackLoadedAs (juce::AudioProcessor::wrapperType_LV2);
    StateChanges changes;
    rack->addListener (&changes);

    auto& knee = hostParameter (*rack, "comp.knee_db");
    knee.beginChangeGesture();
    for (int step = 1; step <= 20; ++step)
    {
        knee.setValueNotifyingHost ((float) step / 20.0f);
        qb::test::pumpMessages();
    }
    EXPECT_EQ (changes.count, 0) << "during the drag";
    knee.endChangeGesture();
    qb::test::pumpMessages();
    EXPECT_EQ (changes.count, 1) << "at the drag's end";
    rack->removeListener (&changes);
}

TEST (SessionEditNotice, TellsTheHostOfEachEditFromTheWindowAndNothingOfItsOwnCalls)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    using Action = std::function<void (RackV3Processor&)>;
    const Action toggle = [] (RackV3Processor& r)
    { hostParameter (r, "rack.power.eq").setValueNotifyingHost (0.0f); };
    const Action twoToggles = [] (RackV3Processor& r)
    {
        hostParameter (r, "rack.power.eq").setValueNotifyingHost (0.0f);
        hostParameter (r, "rack.power.limit").setValueNotifyingHost (1.0f);
    };
    const Action click = [] (RackV3Processor& r)
    {
        auto& p = hostParameter (r, "comp.knee_db");
        p.beginChangeGesture();
        p.setValueNotifyingHost (0.75f);
        p.endChangeGesture();
    };
    const Action hostWrites = [] (RackV3Processor& r)
    {
        std::thread audio ([&] { hostParameter (r, "comp.knee_db").setValueNotifyingHost (0.25f); });
        audio.join();
    };
    const Action announce = [] (RackV3Processor& r) { r.prepareToPlay (qb::test::kRate, 256); };
    const Action nothing = [] (RackV3Processor&) {};
    // A window's first choice is what it opened with; a later one is the user's.
    const Action firstWindow = [] (RackV3Processor& r) { r.setWindowChoice ({820, 748, false}); };
    const Action windowChosen = [] (RackV3Processor& r)
    {
        r.setWindowChoice ({820, 748, false});
        qb::test::pumpMessages();
        r.setWindowChoice ({1320, 988, false});
    };
    const Action panelChosen = [] (RackV3Processor& r)
    {
        r.setWindowChoice ({820, 748, false});
        qb::test::pumpMessages();
        r.setWindowChoice ({820, 748, true});
    };
    const Action sameWindow = [] (RackV3Processor& r)
    {
        r.setWindowChoice ({820, 748, false});
        qb::test::pumpMessages();
        r.setWindowChoice ({820, 748, false});
    };
    const Action renamed = [] (RackV3Processor& r) { r.tellHostOfEdit(); };
    const Action moduleAdded = [] (RackV3Processor& r) { r.addModule (qb::rack::schema::ModuleType::Delay); };
    const Action presetMarked = [] (RackV3Processor& r) { r.markChainPreset ({"Mine", false, "user:mine"}); };
    // A session saved by another instance, with names, a chain preset mark and a window; the
    // host restores it, then prepares the rack, as a host reopening its session does.
    const Action hostRestores = [] (RackV3Processor& r)
    {
        RackV3Processor saver;
        hostParameter (saver, "comp.knee_db").setValueNotifyingHost (0.75f);
        saver.addModule (qb::rack::schema::ModuleType::Delay);
        saver.markChainPreset ({"Mine", false, "user:mine"});
        saver.setWindowChoice ({820, 748, false});
        saver.setWindowChoice ({1120, 868, true});
        juce::MemoryBlock saved;
        saver.getStateInformation (saved);
        r.setStateInformation (saved.getData(), (int) saved.getSize());
        r.prepareToPlay (qb::test::kRate, 256);
        qb::test::pumpMessages();
        r.setStateInformation (saved.getData(), (int) saved.getSize());
    };

    struct Row
    {
        const char* label;
        Wrapper wrapper;
        Action action;
        int expected;
    };
    const Row rows[] = {
        {"LV2: a toggle, set without a gesture", Wrapper::wrapperType_LV2, toggle, 1},
        {"LV2: two toggles in one message", Wrapper::wrapperType_LV2, twoToggles, 1},
        {"LV2: a click, one gesture", Wrapper::wrapperType_LV2, click, 1},
        {"LV2: the host's write on its audio thread", Wrapper::wrapperType_LV2, hostWrites, 0},
        // The host's own calls, and what the rack tells it in them, are no edits.
        {"LV2: preparing, with the values it announces", Wrapper::wrapperType_LV2, announce, 0},
        {"LV2: the host restores a session and prepares", Wrapper::wrapperType_LV2, hostRestores, 0},
        {"LV2: idle", Wrapper::wrapperType_LV2, nothing, 0},
        {"LV2: the size a window first opened with", Wrapper::wrapperType_LV2, firstWindow, 0},
        {"LV2: another size chosen", Wrapper::wrapperType_LV2, windowChosen, 1},
        {"LV2: the panel opened", Wrapper::wrapperType_LV2, panelChosen, 1},
        {"LV2: the same size chosen again", Wrapper::wrapperType_LV2, sameWindow, 0},
        {"LV2: a rename", Wrapper::wrapperType_LV2, renamed, 1},
        {"LV2: a module added", Wrapper::wrapperType_LV2, moduleAdded, 1},
        {"LV2: a chain preset marked", Wrapper::wrapperType_LV2, presetMarked, 1},
        // A VST3 host hears parameter edits from their gestures; the rest is told alone.
        {"VST3: a toggle", Wrapper::wrapperType_VST3, toggle, 0},
        {"VST3: a click", Wrapper::wrapperType_VST3, click, 0},
        {"VST3: another size chosen", Wrapper::wrapperType_VST3, windowChosen, 1},
        {"VST3: the panel opened", Wrapper::wrapperType_VST3, panelChosen, 1},
        {"VST3: the same size chosen again", Wrapper::wrapperType_VST3, sameWindow, 0},
        {"VST3: a rename", Wrapper::wrapperType_VST3, renamed, 1},
        {"VST3: a module added", Wrapper::wrapperType_VST3, moduleAdded, 1},
        {"VST3: a chain preset marked", Wrapper::wrapperType_VST3, presetMarked, 1},
        {"VST3: preparing", Wrapper::wrapperType_VST3, announce, 0},
        {"VST3: the host restores a session and prepares", Wrapper::wrapperType_VST3, hostRestores, 0},
        {"Standalone: a click", Wrapper::wrapperType_Standalone, click, 0},
        {"Standalone: another size chosen", Wrapper::wrapperType_Standalone, windowChosen, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto rack = rackLoadedAs (row.wrapper);
        StateChanges changes;
        rack->addListener (&changes);
        row.action (*rack);
        qb::test::pumpMessages();
        EXPECT_EQ (changes.count, row.expected);
        rack->removeListener (&changes);
    }
}

/** Locks taken on a thread of its own, standing for the host's audio thread, while it writes
    one value the way an LV2 host's run call does. */
static std::size_t locksOfAHostWrite (RackV3Processor& rack)
{
    std::size_t locks = 0;
    std::thread audio (
        [&]
        {
            qb::test::LockCounter counter;
            hostParameter (rack, "comp.knee_db").setValueNotifyingHost (0.25f);
            locks = counter.count();
        });
    audio.join();
    return locks;
}

TEST (SessionEditNotice, TakesNoLockOnTheHostsAudioThread)
{
    if (!qb::test::LockCounter::available())
        GTEST_SKIP() << "this build does not count locks";
    // JUCE's own notification takes its listener locks under every format; under LV2 the notice
    // listens as well, and may add none.
    auto vst3 = rackLoadedAs (juce::AudioProcessor::wrapperType_VST3);
    auto lv2 = rackLoadedAs (juce::AudioProcessor::wrapperType_LV2);
    const auto withoutNotice = locksOfAHostWrite (*vst3);
    const auto withNotice = locksOfAHostWrite (*lv2);
    EXPECT_GT (withoutNotice, 0u) << "the counter sees JUCE's listener locks";
    EXPECT_EQ (withNotice, withoutNotice);
}

} // namespace session_edit_notice_test
