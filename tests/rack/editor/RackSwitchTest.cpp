// A rack window showing another rack of the process: two racks of stand-in modules
// (FakeModules.h), a window on the first, the instance panel's rows, selection and renaming,
// the footer while another rack is shown, and the racks coming and going. HOME points at a
// temporary folder; ticks are called directly.

#include "foundation/directory/InstanceDirectory.h"
#include "foundation/ui/Theme.h"
#include "rack/editor/FooterStatus.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/rack/editor/FakeModules.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::ui::RackV3Editor;
using qb::test::fakeEditorLog;
using Directory = qb::directory::InstanceDirectory<RackV3Processor>;

// Turns the readable " . " of an expected text into the footer's real separator, so the tests
// below spell out no separator of their own. Each occurrence is replaced, a leading or trailing
// one too: " . EQ on . 3 off . no added latency" gets three. A text without " . " comes back
// unchanged.
juce::String line (const char* text)
{
    return juce::String (text).replace (" . ", qb::rack::ui::kStatusSeparator);
}

// Each test starts with two live racks and one open window on `own`, its instance panel open. The
// tests drive the window through the panel's callbacks or selectRack(), then read the result from
// rows(), the target getters and the fake editors' counts.
class RackSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        own = std::make_unique<RackV3Processor>();
        other = std::make_unique<RackV3Processor>();
        window = std::make_unique<RackV3Editor> (*own);
        window->setVisible (true);
        window->setInstancesOpen (true);
    }

    // Windows go before racks, because an editor refers to the processor it was made with.
    // Resetting a pointer that a test has already emptied is harmless.
    void TearDown() override
    {
        otherWindow.reset();
        window.reset();
        other.reset();
        own.reset();
    }

    RackV3Editor::Impl& body() { return window->body(); }

    /** The panel's row names, the current one marked "*", the own one "(own)". */
    juce::String rows (RackV3Editor& w)
    {
        // Builds for example "#1* (own), #2" in the panel's order. `isOwn` depends on the window
        // asked, so the same rack can read differently in `window` and `otherWindow`.
        auto& panel = w.instancePanel();
        juce::StringArray names;
        for (int i = 0; i < panel.getNumRows(); ++i)
        {
            const auto row = panel.rowAt (i);
            // Rows of any further rack in the process are left out, so the expected text depends
            // on these two alone. Both racks must still exist here, as both pointers are
            // dereferenced.
            if (row.id == own->getInstanceId() || row.id == other->getInstanceId())
                names.add (row.name + (row.isCurrent ? "*" : "") + (row.isOwn ? " (own)" : ""));
        }
        return names.joinIntoString (", ");
    }

    // Finds the directory's number for a rack by its address, or -1 when the rack isn't listed.
    // Tests build the "#n" names from it instead of assuming that numbering starts at 1.
    int number (const RackV3Processor& rack)
    {
        for (const auto& entry : Directory::instance().snapshot())
            if (entry.processor == &rack)
                return entry.number;
        return -1;
    }

    qb::test::TemporaryHome home;
    qb::test::FakeModules fakes;
    std::unique_ptr<RackV3Processor> own, other;
    std::unique_ptr<RackV3Editor> window, otherWindow;
};
} // namespace

TEST_F (RackSwitchTest, ThePanelListsBothRacksAndSelectingTheShownRowBuildsNothing)
{
    const auto ownName = "#" + juce::String (number (*own));
    const auto otherName = "#" + juce::String (number (*other));
    EXPECT_EQ (rows (*window), ownName + "* (own), " + otherName);

    const auto* bodyBefore = &body();
    const auto created = fakeEditorLog().created;
    window->instancePanel().onSelect (own->getInstanceId());
    // A selection is carried out later from the message loop, so "nothing was built" means
    // something only once the loop has run.
    qb::test::pumpMessages (40);
    EXPECT_EQ (&body(), bodyBefore);
    EXPECT_EQ (window->targetGeneration(), 0u);
    EXPECT_EQ (fakeEditorLog().created, created);
    EXPECT_TRUE (window->selectRack (own->getInstanceId()));
    EXPECT_EQ (window->targetGeneration(), 0u);
    // A default juce::Uuid is a freshly generated one, so it matches no rack. The refused call
    // must leave the target as it was.
    EXPECT_FALSE (window->selectRack (juce::Uuid())) << "no such rack";
    EXPECT_EQ (window->targetUuid(), own->getInstanceId());
}

TEST_F (RackSwitchTest, ShowingAnotherRackAndComingBackBuildsANewBodyEachTime)
{
    auto* firstEditor = body().editorFor ({qb::rack::schema::ModuleType::Eq, 1});
    ASSERT_NE (firstEditor, nullptr);
    // The target is a callable that is asked again at each use. It is kept across both switches to
    // see what an action begun in the first body would find later.
    const auto target = body().chainTarget();
    ASSERT_EQ (target().processor, own.get());

    window->instancePanel().onSelect (other->getInstanceId());
    EXPECT_EQ (window->targetGeneration(), 0u) << "carried out after the click";
    qb::test::pumpMessages (40);
    EXPECT_EQ (window->targetUuid(), other->getInstanceId());
    EXPECT_EQ (window->targetGeneration(), 1u);
    EXPECT_EQ (&body().processor, other.get());
    EXPECT_EQ (&window->ownProcessor(), own.get()) << "still the own rack's editor";
    EXPECT_EQ (fakeEditorLog().destroyed, 1) << "the first body's editor went with it";
    EXPECT_EQ (window->getWidth(), 1040) << "size and panel stay";
    EXPECT_TRUE (window->instancesOpen());
    EXPECT_TRUE (window->isTicking());
    EXPECT_EQ (target().processor, nullptr) << "an action started before the switch";

    // selectRack() switches before it returns, unlike the panel's onSelect, so no messages are
    // pumped here.
    ASSERT_TRUE (window->selectRack (own->getInstanceId()));
    EXPECT_EQ (window->targetGeneration(), 2u);
    EXPECT_EQ (&body().processor, own.get());
    // Three bodies have been built by now, one each for own, other and own again, with one editor
    // apiece. That makes 3 created and 2 destroyed, leaving one alive.
    EXPECT_EQ (fakeEditorLog().created, 3) << "a new editor, not the first visit's";
    EXPECT_EQ (fakeEditorLog().destroyed, 2);
    // The old target stays empty although the same rack is shown again: it belongs to the body it
    // came from, not to the rack. Only a target taken from the new body resolves.
    EXPECT_EQ (target().processor, nullptr) << "also after switching back";
    EXPECT_EQ (body().chainTarget()().processor, own.get());
}

TEST_F (RackSwitchTest, TheFooterSaysWhichRackIsEditedInTheAccentColour)
{
    ASSERT_TRUE (window->selectRack (other->getInstanceId()));
    window->timerCallback();
    const auto name = "#" + juce::String (number (*other));
    // The counts are those of a new rack's chain of four modules: EQ on, the other three off.
    EXPECT_EQ (body().footerLabel.getText(),
               line ("Editing: ") + name + line (" . EQ on . 3 off . no added latency"));
    EXPECT_EQ (body().footerLabel.findColour (juce::Label::textColourId), body().currentTheme().accent);

    ASSERT_TRUE (window->selectRack (own->getInstanceId()));
    window->timerCallback();
    EXPECT_EQ (body().footerLabel.getText(), line ("EQ on . 3 off . no added latency"));
    EXPECT_EQ (body().footerLabel.findColour (juce::Label::textColourId), body().currentTheme().textDim);
}

TEST_F (RackSwitchTest, ARenameReachesEveryWindowAndAnEmptyNameShowsTheTrackNameOrTheNumber)
{
    otherWindow = std::make_unique<RackV3Editor> (*other);
    otherWindow->setInstancesOpen (true);
    ASSERT_TRUE (window->selectRack (other->getInstanceId()));
    const auto ownName = "#" + juce::String (number (*own));

    window->instancePanel().onRename (other->getInstanceId(), "Drums");
    // Read without pumping messages or ticking, so the new name must be in both panels as soon as
    // onRename returns.
    EXPECT_EQ (rows (*window), ownName + " (own), Drums*");
    EXPECT_EQ (rows (*otherWindow), ownName + ", Drums* (own)") << "every open window";
    window->timerCallback();
    EXPECT_TRUE (body().footerLabel.getText().startsWith (line ("Editing: Drums . ")));

    // The names fall back in steps: the user's name, then the track name, then the number. Here
    // "Drums" gives way to "Bass", and clearing the track name as well leaves "#n".
    Directory::instance().setTrackInfo (other->getInstanceId(), "Bass", juce::Colours::red);
    window->instancePanel().onRename (other->getInstanceId(), "");
    EXPECT_EQ (rows (*window), ownName + " (own), Bass*") << "the track name again";
    Directory::instance().setTrackInfo (other->getInstanceId(), "", juce::Colours::red);
    EXPECT_EQ (rows (*window), ownName + " (own), #" + juce::String (number (*other)) + "*");

    window->instancePanel().onRename (juce::Uuid(), "Nobody"); // no such rack: nothing
    EXPECT_EQ (rows (*window), ownName + " (own), #" + juce::String (number (*other)) + "*");
}

TEST_F (RackSwitchTest, ARackLoadedFromASavedSessionShowsTheNameTheUserGaveAndTheChainPresetItCameFrom)
{
    // The other rack: renamed in the panel, its chain from a user preset, then edited.
    window->instancePanel().onRename (other->getInstanceId(), "Bass DI");
    other->markChainPreset ({"User Mine", false, "user:User Mine"});
    // Comp is off in a new rack, so switching it on makes the chain differ from the preset just
    // marked. The order matters: the dot checked below stands for an edit made after the mark.
    other->parameter ("rack.power.comp")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock saved;
    other->getStateInformation (saved);

    // Reopened in the window's own rack, as a host reopens the session.
    own->setStateInformation (saved.getData(), (int) saved.getSize());
    // The name travels in the saved state, so both racks now show "Bass DI". Names need not be
    // unique; the ids tell the racks apart.
    EXPECT_EQ (rows (*window), "Bass DI* (own), Bass DI");
    for (int i = 0; i < 8; ++i)
        window->timerCallback();
    auto& chainName = body().chainName;
    EXPECT_EQ (chainName.getButtonText(), "User Mine");
    EXPECT_TRUE (chainName.showsUserTag());
    EXPECT_TRUE (chainName.dot().isVisible()) << "the chain was edited after the preset";
}

TEST_F (RackSwitchTest, DestroyingTheRackShownReturnsTheWindowToItsOwnWithinThatNotification)
{
    ASSERT_TRUE (window->selectRack (other->getInstanceId()));
    window->timerCallback();
    // Taken now because `other` is null after the reset, while the id is still needed to ask for
    // the departed rack.
    const auto otherId = other->getInstanceId();

    other.reset();
    EXPECT_EQ (window->targetUuid(), own->getInstanceId()) << "switched back in the removal itself";
    // Generation 1 was the switch to `other`; the forced return counts as a switch too.
    EXPECT_EQ (window->targetGeneration(), 2u);
    EXPECT_EQ (&body().processor, own.get());
    EXPECT_EQ (fakeEditorLog().destroyedAfterModule, 0);
    EXPECT_FALSE (window->selectRack (otherId)) << "a rack that left the directory";
    window->timerCallback();
    // rows() would dereference the destroyed rack, so the row count is compared with the
    // directory's instead.
    EXPECT_EQ (window->instancePanel().getNumRows(),
               static_cast<int> (Directory::instance().snapshot().size()));
}

TEST_F (RackSwitchTest, ASelectionArrivingAfterTheWindowClosedDoesNothing)
{
    window->instancePanel().onSelect (other->getInstanceId());
    // Closed while the selection is still queued, so the pump below delivers it with no window
    // left.
    window.reset();
    qb::test::pumpMessages (40);
    EXPECT_EQ (fakeEditorLog().destroyedAfterModule, 0);

    // A directory change after the window closed reaches no window.
    Directory::instance().rename (own->getInstanceId(), "Vocals");
    SUCCEED();
}

TEST_F (RackSwitchTest, AListenerCalledAfterItsWindowClosedInTheSameNotificationDoesNothing)
{
    // The directory walks a copy of its listeners: a listener that closes the window (before
    // the window's own in token order) does not stop the window's listener from being called.
    window.reset();
    // Registered while no window is open, so its token comes before that of the window created
    // next. The window from SetUp had to go first, as it registered earlier.
    const int closer = Directory::instance().addListener ([this] { window.reset(); });
    window = std::make_unique<RackV3Editor> (*own);
    ASSERT_TRUE (window->selectRack (other->getInstanceId()));

    // The rename calls `closer`, which destroys the window, and then still calls the window's own
    // listener from the copied list. That late call must not touch the destroyed editor.
    Directory::instance().rename (other->getInstanceId(), "Keys");
    EXPECT_EQ (window, nullptr);
    // The listener captures the fixture, and the directory outlives it, so it is removed before
    // the test ends.
    Directory::instance().removeListener (closer);
    EXPECT_EQ (fakeEditorLog().destroyedAfterModule, 0);
}
