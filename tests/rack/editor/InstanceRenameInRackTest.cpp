// The instance list of a rack window on the desktop (a virtual display): "Rename" from a row's
// menu opens the row's name for typing, and the keys typed right after it reach the field, as
// a user types them (through the window, to whatever holds the keyboard focus), with nothing
// clicked; Return commits the new name. The menu is a real one, opened by a right click on the
// row and answered by choosing its item. The window's focus goes as on a desktop: the click on
// the item gives the system's keyboard focus to the menu's window, so the rack drops the keys,
// and the rack hears that its window has it back only after the field has opened. What the
// window's peer hears of that is told to it here, as the display would tell it (a bare virtual
// display has no window manager to move the focus), once the window really has the focus. The
// renamed instance tells its host, since the name is kept with its session.

#include "tests/host/RealPointer.h"
#include "tests/rack/editor/FocusChecks.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

namespace instance_rename
{
namespace
{
class InstanceRenameInRackTest : public qb::test::DisplayedRackWindowTest
{
protected:
    void SetUp() override
    {
        DisplayedRackWindowTest::SetUp();
        if (!IsSkipped() && !qb::test::pointer::available())
            GTEST_SKIP() << "needs a display";
    }
};

/** Counts what an LV2 host hears as state:StateChanged, a change of the saved session. */
struct SessionChanges final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged ? 1 : 0;
    }
    int count = 0;
};

TEST_F (InstanceRenameInRackTest, RenameFromARowsMenuTakesTheKeysTypedAtOnceAndReturnCommits)
{
    // Loaded as LV2, whose host hears of an edit only as a change of the session: the name is
    // kept with it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    open ({1216, 980});
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    SessionChanges changes;
    processor->addListener (&changes);
    editor->addToDesktop (0);
    editor->setInstancesOpen (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    // JUCE reads what the display tells a window as the display sends something more: the
    // pointer moving a pixel over the window's empty corner makes it read on.
    const auto corner = editor->getScreenBounds().getBottomLeft() + juce::Point<int> (4, -4);
    int step = 0;
    const auto hearTheDisplay = [&]
    {
        qb::test::pointer::moveTo (corner.x + (++step % 2), corner.y);
        qb::test::pumpMessages (20);
    };
    const auto awaitWhileHearing = [&] (const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            hearTheDisplay();
        return done();
    };
    // The window has the system's focus and something in it the keys, as after a click in it
    // (asked again until the window is on the screen: the display focuses no unmapped window).
    editor->toFront (true);
    ASSERT_TRUE (awaitWhileHearing (
        [&]
        {
            qb::test::pointer::focus (windowId);
            return peer->isFocused() && editor->hasKeyboardFocus (true);
        }))
        << "the window has the keys";
    tick();

    auto& panel = editor->instancePanel();
    int own = -1;
    for (int i = 0; i < panel.getNumRows(); ++i)
        if (panel.rowAt (i).id == processor->getInstanceId())
            own = i;
    ASSERT_GE (own, 0);
    auto* row = panel.rowComponent (own);
    ASSERT_NE (row, nullptr);

    qb::test::PeerMouse mouse (*editor);
    mouse.click (*row, qb::test::kRight);
    ASSERT_TRUE (qb::test::pumpUntil ([] { return aModalIsOpen(); }, 5000)) << "the row's menu opens";

    // Whatever the display still had to tell the window is heard before the menu's click.
    for (int i = 0; i < 5; ++i)
        hearTheDisplay();

    // The click on "Rename": the menu's window takes the system's focus and the rack drops the
    // keys (what the window's peer hears then is told to it here), the item answers, the menu
    // closes and the field opens.
    peer->handleFocusLoss();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    ASSERT_TRUE (chooseFromOpenMenu ("Rename"));
    ASSERT_TRUE (qb::test::pumpUntil ([&] { return !aModalIsOpen() && row->editor() != nullptr; }, 5000))
        << "the name opens for typing";
    // Then the rack hears that its window has the focus back.
    peer->handleFocusGain();
    qb::test::pumpMessages (40);
    EXPECT_TRUE (row->editor()->hasKeyboardFocus (false)) << "the field has the keys";

    // Typed over the selected name, then Return, with nothing clicked.
    const auto changesBefore = changes.count;
    ASSERT_TRUE (qb::test::typeIntoWindow (*editor, "Lead vocal", {juce::KeyPress::returnKey}));
    qb::test::pumpUntil ([&] { return row->editor() == nullptr; }, 2000);
    qb::test::pumpMessages (40);
    EXPECT_EQ (row->editor(), nullptr) << "Return closes the field";
    EXPECT_EQ (panel.rowAt (own).name, "Lead vocal");
    EXPECT_GT (changes.count, changesBefore) << "the host was not told of the rename";
    processor->removeListener (&changes);
}

TEST_F (InstanceRenameInRackTest, EscapeClosesThePanelAgainOnceTheNameFieldHasClosed)
{
    // The rack inside a window of the format's own, as the Standalone's window and the plug-in
    // wrappers hold it: a key that reaches the window while nothing in it has the focus goes to
    // that window, not to the rack.
    open ({1216, 980});
    juce::Component window;
    window.setWantsKeyboardFocus (true);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    window.toFront (true);
    ASSERT_TRUE (qb::test::pumpUntil (
        [&]
        {
            qb::test::pointer::focus (windowId);
            qb::test::pumpMessages (20);
            return peer->isFocused();
        }))
        << "the window has the system's focus";
    tick();
    auto& panel = editor->instancePanel();

    // The name field closed by each of its keys, after a double click on the row opened it.
    for (const int closing : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
    {
        SCOPED_TRACE (closing == juce::KeyPress::returnKey ? "closed by Return" : "closed by Escape");
        editor->setInstancesOpen (true);
        tick();
        ASSERT_TRUE (editor->instancesOpen());
        ASSERT_GT (panel.getNumRows(), 0);
        auto* row = panel.rowComponent (0);
        ASSERT_NE (row, nullptr);
        qb::test::PeerMouse mouse (*editor);
        mouse.pause();
        mouse.doubleClick (*row);
        ASSERT_TRUE (qb::test::pumpUntil ([&] { return row->editor() != nullptr; }, 5000))
            << "the name opens for typing";
        qb::test::pumpMessages (40);
        ASSERT_TRUE (row->editor()->hasKeyboardFocus (false)) << "the field has the keys";
        ASSERT_TRUE (qb::test::typeIntoWindow (window, "Bass", {closing}));
        ASSERT_TRUE (qb::test::pumpUntil ([&] { return row->editor() == nullptr; }, 2000))
            << "the field closes";
        qb::test::pumpMessages (40);
        tick();

        // No field open now: Escape, through the window, closes the panel.
        ASSERT_TRUE (qb::test::typeIntoWindow (window, {}, {juce::KeyPress::escapeKey}));
        qb::test::pumpMessages (40);
        EXPECT_FALSE (editor->instancesOpen())
            << "Escape left the panel open; the focus is on "
            << qb::test::describeComponent (juce::Component::getCurrentlyFocusedComponent());
    }
    window.removeChildComponent (editor.get());
}

} // namespace
} // namespace instance_rename
