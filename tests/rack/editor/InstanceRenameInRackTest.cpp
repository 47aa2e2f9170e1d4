// The instance list of a rack window on the desktop (a virtual display): "Rename" from a row's
// menu opens the row's name for typing, and the keys typed right after it reach the field, as
// a user types them (through the window, to whatever holds the keyboard focus), with nothing
// clicked; Return commits the new name. The menu is a real one, opened by a right click on the
// row and answered by choosing its item. The window's focus goes as a desktop makes it go: the
// click on the menu's item gives the menu's window the system's keyboard focus, so the rack
// window loses it, and the window manager hands it back as the menu closes; the rack hears of
// that only after the field has opened (what the window's peer hears is told to it here, as the
// display would tell it: a bare virtual display has no window manager).

#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

namespace instance_rename
{
namespace
{
class InstanceRenameInRackTest : public qb::test::RackWindowTest
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    void TearDown() override
    {
        closeEveryMenu();
        RackWindowTest::TearDown();
    }
};

TEST_F (InstanceRenameInRackTest, RenameFromARowsMenuTakesTheKeysTypedAtOnceAndReturnCommits)
{
    open ({1216, 980});
    editor->addToDesktop (0);
    editor->toFront (true);
    editor->setInstancesOpen (true);
    bringToFront();
    qb::test::pumpMessages (40);
    tick();

    auto& panel = editor->instancePanel();
    int own = -1;
    for (int i = 0; i < panel.getNumRows(); ++i)
        if (panel.rowAt (i).id == processor->getInstanceId())
            own = i;
    ASSERT_GE (own, 0);
    auto* row = panel.rowComponent (own);
    ASSERT_NE (row, nullptr);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    qb::test::PeerMouse mouse (*editor);
    mouse.click (*row, qb::test::kRight);
    ASSERT_TRUE (qb::test::pumpUntil ([] { return aModalIsOpen(); }, 5000)) << "the row's menu opens";
    ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr)
        << "something in the window has the keys";

    // The click on "Rename": the menu's window takes the system's focus, then answers.
    peer->handleFocusLoss();
    ASSERT_TRUE (chooseFromOpenMenu ("Rename"));
    ASSERT_TRUE (qb::test::pumpUntil ([&] { return !aModalIsOpen() && row->editor() != nullptr; }, 5000))
        << "the name opens for typing";
    // The window hears it has the focus back together with the first key typed, at once over
    // the selected name; then the rest and Return, with nothing clicked.
    peer->handleFocusGain();
    ASSERT_TRUE (qb::test::typeIntoWindow (*editor, "L"));
    qb::test::pumpMessages (40);
    ASSERT_NE (row->editor(), nullptr);
    EXPECT_TRUE (row->editor()->hasKeyboardFocus (false)) << "the field has the keys";
    ASSERT_TRUE (qb::test::typeIntoWindow (*editor, "ead vocal", {juce::KeyPress::returnKey}));
    qb::test::pumpUntil ([&] { return row->editor() == nullptr; }, 2000);
    qb::test::pumpMessages (40);
    EXPECT_EQ (row->editor(), nullptr) << "Return closes the field";
    EXPECT_EQ (panel.rowAt (own).name, "Lead vocal");
}

} // namespace
} // namespace instance_rename
