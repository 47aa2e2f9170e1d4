// The rack's tooltip window on a window of its own on the desktop (a virtual display): a tip shows
// only at its control while the display's pointer is over that control. JUCE remembers the
// component under the mouse from the last event its window heard, and a window may hear none
// when the pointer goes (a window manager's grab for a drag of the window's edge, a host that
// takes the pointer into its own window) or when the control moves away from under a resting
// pointer; the events the test hands the window's peer stand for such a last event.

#include "rack/editor/RackTooltipWindow.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/host/RealPointer.h"

#include <gtest/gtest.h>

namespace
{
/** A top-level window with two buttons that have tips, and the rack's tooltip window in it. */
class TipWindow final : public juce::Component
{
public:
    TipWindow()
    {
        setBounds (0, 0, 420, 160);
        for (auto* b : {&left, &right})
        {
            addAndMakeVisible (*b);
            b->setMouseClickGrabsKeyboardFocus (false);
        }
        left.setTooltip ("The left button's tip.");
        right.setTooltip ("The right button's tip.");
        left.setBounds (20, 40, 120, 40);
        right.setBounds (260, 40, 120, 40);
        tips = std::make_unique<qb::rack::ui::RackTooltipWindow> (this, true);
    }

    ~TipWindow() override { tips.reset(); }

    juce::TextButton left{"left"}, right{"right"};
    std::unique_ptr<qb::rack::ui::RackTooltipWindow> tips;
};

class RackTooltipWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qb::test::hasDisplay() || !qb::test::pointer::available())
            GTEST_SKIP() << "needs a display";
        window = std::make_unique<TipWindow>();
        window->addToDesktop (0);
        window->setVisible (true);
        // JUCE shows tips only in the process that has the keyboard focus.
        const auto handle = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        ASSERT_TRUE (qb::test::pumpUntil ([handle] { return qb::test::pointer::focusOnceViewable (handle); }))
            << "the window takes the keyboard focus";
        qb::test::pumpUntil ([this] { return window->getScreenPosition() == juce::Point<int>(); }, 2000);
    }

    void TearDown() override
    {
        window.reset();
        qb::test::pointer::moveTo (2000, 2000);
    }

    /** The last move the window's peer heard: over `c`'s centre. */
    void peerHearsAMoveOver (juce::Component& c)
    {
        const auto at = window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
        window->getPeer()->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    /** The display's pointer to `screen`, and the time for the window to hear what it says. */
    static void pointerTo (juce::Point<int> screen)
    {
        qb::test::pointer::moveTo (screen.x, screen.y);
        qb::test::pumpMessages (150);
    }

    /** The left button's tip shows, the pointer and the window's last move over it. */
    bool leftTipShows()
    {
        auto& tips = *window->tips;
        pointerTo (window->left.getScreenBounds().getCentre());
        peerHearsAMoveOver (window->left);
        return qb::test::pumpUntil ([&] { return tips.isVisible(); }, 3000);
    }

    /** No tip shows for a while, longer than a tip's delay. */
    bool noTipFor (int ms)
    {
        auto& tips = *window->tips;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (tips.isVisible())
                return false;
            qb::test::pumpMessages (20);
        }
        return !tips.isVisible();
    }

    std::unique_ptr<TipWindow> window;
};

TEST_F (RackTooltipWindowTest, ATipShowsAtItsControlUnderThePointer)
{
    ASSERT_TRUE (leftTipShows());
    const auto tip = window->tips->getScreenBounds();
    const auto control = window->left.getScreenBounds();
    EXPECT_LT (std::abs (tip.getCentreX() - control.getCentreX()), control.getWidth()) << tip.toString();
    EXPECT_LT (std::abs (tip.getY() - control.getBottom()), 40) << tip.toString();
}

TEST_F (RackTooltipWindowTest, NoTipShowsForAControlThePointerIsNotOver)
{
    // The window last heard a move over the left button, while the pointer is elsewhere.
    struct Case
    {
        const char* where;
        std::function<juce::Point<int> (TipWindow&)> pointer;
    };
    const Case cases[] = {
        {"outside the window",
         [] (TipWindow& w) { return w.getScreenBounds().getBottomRight() + juce::Point<int> (80, 80); }},
        {"over the window's other button",
         [] (TipWindow& w) { return w.right.getScreenBounds().getCentre(); }},
        {"in the window beside the button",
         [] (TipWindow& w) { return w.left.getScreenBounds().getBottomRight() + juce::Point<int> (30, 30); }},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.where);
        window->tips->hideTip();
        pointerTo (row.pointer (*window));
        peerHearsAMoveOver (window->left);
        EXPECT_TRUE (noTipFor (qb::rack::ui::RackTooltipWindow::kDelayMs + 900))
            << "\"" << window->tips->getTipFor (window->left) << "\" shows at "
            << window->tips->getScreenBounds().toString();
    }
}

TEST_F (RackTooltipWindowTest, ATipGoesWhenThePointerIsNoLongerOverItsControl)
{
    struct Case
    {
        const char* what;
        std::function<void (TipWindow&)> change;
    };
    const Case cases[] = {
        // The window's layout moves the control away from under the resting pointer.
        {"the control moves away", [] (TipWindow& w) { w.left.setTopLeftPosition (20, 100); }},
        // The pointer goes without the window hearing it (a grab elsewhere took its events).
        {"the pointer leaves the window unheard",
         [] (TipWindow& w)
         {
             const auto away = w.getScreenBounds().getBottomRight() + juce::Point<int> (80, 80);
             auto* peer = w.getPeer();
             // The window hears no crossing while the pointer goes: JUCE's mouse stays over the
             // button, as the display's leave in a grab leaves it.
             qb::test::pointer::moveTo (away.x, away.y);
             qb::test::pumpMessages (150);
             const auto at = w.getLocalPoint (&w.left, w.left.getLocalBounds().getCentre()).toFloat();
             peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
         }},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        window->left.setTopLeftPosition (20, 40);
        window->tips->hideTip();
        qb::test::pumpMessages (600); // past the moment a hidden tip shows again at once
        ASSERT_TRUE (leftTipShows());
        row.change (*window);
        qb::test::pumpUntil ([&] { return !window->tips->isVisible(); }, 1000);
        EXPECT_TRUE (noTipFor (qb::rack::ui::RackTooltipWindow::kDelayMs + 900))
            << "the tip stayed, or came back, at " << window->tips->getScreenBounds().toString();
    }
}
TEST_F (RackTooltipWindowTest, ATipShowsAtItsControlInAHostsWindowThatMoved)
{
    // The window inside another program's window, as a plug-in host embeds it; the host's
    // window then moves (its title bar dragged), which the window inside is not told.
    qb::test::pointer::OtherProgramWindow host (60, 60, window->getWidth(), window->getHeight());
    window->removeFromDesktop();
    window->addToDesktop (0, (void*) (juce::pointer_sized_uint) host.window());
    window->setVisible (true);
    ASSERT_TRUE (qb::test::pumpUntil ([this] { return window->left.isShowing(); }, 5000));
    // JUCE shows tips only while a window of its own has the keyboard focus (after a click in
    // the plug-in, in a host).
    const auto handle = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    ASSERT_TRUE (qb::test::pumpUntil ([handle] { return qb::test::pointer::focusOnceViewable (handle); }));
    qb::test::pointer::moveWindow (host.window(), 400, 300);
    qb::test::pumpMessages (300);

    // The pointer over the left button where the display now shows it.
    const auto onLeft = juce::Point<int> (400, 300) + window->left.getBounds().getCentre();
    pointerTo (onLeft + juce::Point<int> (1, 0));
    pointerTo (onLeft);
    EXPECT_TRUE (qb::test::pumpUntil ([this] { return window->tips->isVisible(); }, 3000))
        << "no tip with the pointer on the button";
    window->removeFromDesktop();
}
} // namespace
