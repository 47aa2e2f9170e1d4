// Events of the display that a request of JUCE's took into the X library's queue on the way to
// its answer (a clock asking where the pointer is, outside JUCE's reading of the display) are
// heard at once, with no more traffic from the display: a click under a resting pointer acts
// before the pointer moves again.

#include "tests/foundation/ui/MouseEvents.h"
#include "tests/host/RealPointer.h"

#include <gtest/gtest.h>

namespace
{
struct PressedArea final : juce::Component
{
    int presses = 0, releases = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }
};

TEST (QueuedDisplayEvents, AClickTheDisplaySentBeforeTheAnswerToARequestIsHeardWithNoMoreTraffic)
{
    if (!qb::test::hasDisplay() || !qb::test::pointer::available())
        GTEST_SKIP() << "needs a display with XTEST";
    PressedArea area;
    area.setBounds (200, 200, 160, 100);
    area.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    area.setVisible (true);
    ASSERT_TRUE (qb::test::pumpUntil ([&] { return area.isShowing() && area.getPeer() != nullptr; }, 5000));
    qb::test::pointer::moveTo (280, 250);
    qb::test::pumpUntil ([] { return false; }, 500); // the window maps and hears the pointer enter

    for (int click = 1; click <= 3; ++click)
    {
        SCOPED_TRACE ("click " + std::to_string (click));
        // The display has sent both to JUCE's connection when these return, and JUCE's next
        // request with an answer reads them into the library's queue before its answer.
        qb::test::pointer::pressLeft();
        qb::test::pointer::releaseLeft();
        (void) juce::Desktop::getMousePosition();
        EXPECT_TRUE (qb::test::pumpUntil ([&] { return area.releases == click; }, 1000))
            << area.presses << " presses and " << area.releases << " releases heard of " << click;
        qb::test::pumpUntil ([] { return false; }, 100);
    }
    area.removeFromDesktop();
}
} // namespace
