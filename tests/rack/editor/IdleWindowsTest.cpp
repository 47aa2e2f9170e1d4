// Many rack windows in one process, as a host shows many instances of the LV2: each in a window
// of another program (HostedRackWindows.h), on the real message loop. An idle window asks the
// display nothing (JUCE's connection counted, JuceRoundTrips.h) and paints nothing, and still
// gives the host its size hints back after JUCE rewrote them; a window of the program's own that
// goes (a menu, a tooltip, also one that opened and closed between two looks, or that the next
// look found still there, hidden) repaints only what it covered of each window below it, and
// another instance's window resized or moved by its host repaints nothing in the others. HOME
// points at a temporary folder.

#include "tests/foundation/ui/MouseEvents.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/ExposeEvents.h"
#include "tests/rack/editor/HostedRackWindows.h"
#include "tests/rack/editor/JuceRoundTrips.h"
#include "tests/rack/editor/NoticeRoutines.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

/** Runs the message loop for `ms`: timers, posted calls and the display's events. */
void pumpFor (int ms)
{
    qb::test::pumpUntil ([] { return false; }, ms);
}

class IdleWindowsTest : public ::testing::Test
{
protected:
    static constexpr int kWindows = 8;
    /** At most how often a clock of JUCE's asks the display where the pointer is. */
    static constexpr int kJucePointerLooksPerSecond = 10;

    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        if (!qb::test::hasDisplay() || !qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with XTEST";
        if (!qb::test::countsJuceRoundTrips())
            GTEST_SKIP() << "the program does not count the round trips of JUCE's connection";
        // Over the screen's top-left corner, 100 x 30 apart: the pointer waits below them all,
        // where it hovers over none.
        qb::test::pointer::moveTo (1590, 990);
        racks = qb::test::openHostedRacks (kWindows, {100, 30});
        // JUCE keeps a menu open only while a window of the program has the keyboard focus, as
        // a window manager gives it to the window clicked (a bare display gives it to none).
        const auto top =
            (unsigned long) (juce::pointer_sized_uint) racks.back()->wrapper->getPeer()->getNativeHandle();
        qb::test::pumpUntil ([top] { return qb::test::pointer::focusOnceViewable (top); }, 2000);
        // Every window seen (before, nothing of it runs, and it repaints whole once it is), and
        // its opening over (its end lays the window out and repaints it).
        ASSERT_TRUE (qb::test::pumpUntil (
            [this] {
                return std::all_of (racks.begin(), racks.end(),
                                    [] (const auto& r) { return r->editor->isSeen(); });
            },
            15000))
            << "every window is seen";
        ASSERT_TRUE (qb::test::pumpUntilOpened (racks)) << "every window opened";
        // And settle, on a busy machine too: half a second in which no window paints, and which
        // the machine let the message loop run through (its timers ticked), not one it stalled.
        const auto quiet = [this]
        {
            struct Ticks final : juce::Timer
            {
                int count = 0;
                void timerCallback() override { ++count; }
            } ticks;
            ticks.startTimer (20);
            clearCounts();
            pumpFor (500);
            return ticks.count >= 10 &&
                   std::all_of (racks.begin(), racks.end(),
                                [] (const auto& r) { return r->wrapper->paintCount() == 0; });
        };
        ASSERT_TRUE (qb::test::pumpUntil (quiet, 15000)) << "the windows settle";
    }

    void TearDown() override
    {
        racks.clear();
        pumpFor (100);
    }

    void clearCounts()
    {
        for (auto& r : racks)
            r->wrapper->clear();
    }

    /** What of window i lies in `covered` (screen), in the window's own coordinates. */
    Rect underOf (size_t i, const Rect& covered) const
    {
        return racks[i]->screenBounds().getIntersection (covered) - racks[i]->wrapper->getScreenPosition();
    }

    /** Waits (up to a few seconds, as a loaded machine may take) until every window has repainted
        all of it that lies in `covered`; expectRepaintedOnlyUnder then says what is missing. */
    void waitForRepaintsUnder (const Rect& covered, const qb::test::WrapperWindow* except = nullptr)
    {
        qb::test::pumpUntil (
            [&]
            {
                for (size_t i = 0; i < racks.size(); ++i)
                    if (racks[i]->wrapper.get() != except &&
                        !racks[i]->wrapper->repainted().region().containsRectangle (underOf (i, covered)))
                        return false;
                return true;
            },
            5000);
    }

    /** Each window repainted only what of it lies in `covered` (screen), and all of that: none
        where it lies in none of it. `except`, when given, is left out (the window that changed). */
    void expectRepaintedOnlyUnder (const Rect& covered, const qb::test::WrapperWindow* except = nullptr)
    {
        for (size_t i = 0; i < racks.size(); ++i)
        {
            const auto& w = *racks[i]->wrapper;
            if (&w == except)
                continue;
            SCOPED_TRACE ("window " + std::to_string (i));
            const auto under = underOf (i, covered);
            const auto& region = w.repainted().region();
            if (under.isEmpty())
            {
                EXPECT_TRUE (region.isEmpty()) << "repainted " << region.getBounds().toString();
                continue;
            }
            EXPECT_TRUE (region.containsRectangle (under))
                << "repainted " << region.getBounds().toString() << " of " << under.toString();
            EXPECT_TRUE (under.contains (region.getBounds()))
                << "repainted " << region.getBounds().toString() << " beyond " << under.toString();
        }
    }

    qb::test::TemporaryHome home;
    std::vector<std::unique_ptr<qb::test::HostedRack>> racks;
};

TEST_F (IdleWindowsTest, IdleWindowsAskTheDisplayNothingPaintNothingAndStillKeepTheirSizeHints)
{
    clearCounts();
    const auto before = qb::test::juceRoundTrips();
    pumpFor (1000);
    const auto roundTrips = qb::test::juceRoundTrips() - before;
    // JUCE's own clocks ask for the pointer (each window's tooltip window about 8 times a second
    // while the pointer is outside it, the desktop's for its mouse listeners 10 times); the rack
    // asked once per window and tick besides.
    EXPECT_LT (roundTrips, kWindows * kJucePointerLooksPerSecond + kJucePointerLooksPerSecond)
        << "round trips in an idle second of " << kWindows << " windows";
    for (size_t i = 0; i < racks.size(); ++i)
        EXPECT_EQ (racks[i]->wrapper->paintCount(), 0)
            << "window " << i
            << " painted while idle: " << racks[i]->wrapper->repainted().region().getBounds().toString();

    // JUCE rewrites a window's size hints with its size alone whenever it places the window,
    // also at the size it has, telling no component; the display says so, and the rack gives
    // the host its own again.
    auto& rack = *racks.back();
    auto* peer = rack.wrapper->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto asked = std::pair (rack.wrapper->getWidth(), rack.wrapper->getHeight());
    const auto hintsAreTheRacks = [&]
    {
        const auto hints = qb::test::pointer::sizeHintsOf (window);
        return hints.has_value() && hints->minimum == std::pair (1, 1) && hints->base == asked;
    };
    ASSERT_TRUE (hintsAreTheRacks());
    qb::test::placeAgainAsJuceDoes (*rack.wrapper);
    qb::test::syncJuceDisplay();
    ASSERT_FALSE (hintsAreTheRacks()) << "JUCE rewrote them";
    EXPECT_TRUE (qb::test::pumpUntil (hintsAreTheRacks, 1000)) << "the rack's hints again";
}

TEST_F (IdleWindowsTest,
        ARoutineAnotherLibrarySetsOverTheNoticesIsHandedEachNoticeOnceAndTheRackStillHearsThem)
{
    // Another library takes the size hints' notices after the rack did, handing them on to ours;
    // a window made after it must not take them again (ours would then hand them to that
    // library's, which hands them back to ours, without end).
    qb::test::chainOverPropertyNotices();
    auto later = std::make_unique<qb::test::HostedRack> (700, 0);
    pumpFor (200);
    const auto handed = qb::test::chainedPropertyNotices();

    auto& rack = *racks.back();
    const auto window = (unsigned long) (juce::pointer_sized_uint) rack.wrapper->getPeer()->getNativeHandle();
    const auto asked = std::pair (rack.wrapper->getWidth(), rack.wrapper->getHeight());
    const auto hintsAreTheRacks = [&]
    {
        const auto hints = qb::test::pointer::sizeHintsOf (window);
        return hints.has_value() && hints->minimum == std::pair (1, 1) && hints->base == asked;
    };
    qb::test::placeAgainAsJuceDoes (*rack.wrapper);
    qb::test::syncJuceDisplay();
    EXPECT_TRUE (qb::test::pumpUntil (hintsAreTheRacks, 1000)) << "the rack heard JUCE rewrite them";
    EXPECT_GT (qb::test::chainedPropertyNotices(), handed) << "the other library's routine still runs";
    later.reset();
}

TEST_F (IdleWindowsTest, AWindowOfTheProgramsOwnThatGoesRepaintsOnlyWhatItCoveredOfEachWindow)
{
    struct Row
    {
        const char* what;
        /** Opens the window and closes it again; gives the area it covered on the screen. */
        std::function<Rect()> openAndClose;
    };
    const Rect target (420, 240, 40, 20); // over every window, the menu reaching beyond some
    const Row rows[]{
        {"a menu",
         [&]
         {
             juce::PopupMenu menu;
             for (int i = 1; i <= 6; ++i)
                 menu.addItem (i, "Item " + juce::String (i));
             menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target));
             qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; },
                                  2000);
             pumpFor (200);
             auto* shown = juce::Component::getCurrentlyModalComponent();
             const auto covered = shown != nullptr ? shown->getScreenBounds() : Rect();
             juce::PopupMenu::dismissAllActiveMenus();
             return covered;
         }},
        {"a menu that opens and closes between two looks",
         [&]
         {
             juce::PopupMenu menu;
             for (int i = 1; i <= 6; ++i)
                 menu.addItem (i, "Item " + juce::String (i));
             menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target));
             auto* shown = juce::Component::getCurrentlyModalComponent();
             const auto covered = shown != nullptr ? shown->getScreenBounds() : Rect();
             juce::PopupMenu::dismissAllActiveMenus();
             return covered;
         }},
        {"a popup that shows and hides between two looks and goes only after the next",
         [&]
         {
             // As a menu that hides at once and is deleted a turn of the loop later (JUCE deletes
             // a dismissed menu from its modal manager's next callback; a loaded machine may
             // run a look first): the next look finds it on the desktop, hidden.
             juce::Component popup;
             popup.setBounds (target.getX(), target.getY(), 92, 136);
             popup.addToDesktop (juce::ComponentPeer::windowIsTemporary);
             popup.setVisible (true);
             const auto covered = popup.getScreenBounds();
             popup.setVisible (false);
             pumpFor (200);
             return covered;
         }},
        {"a tooltip",
         [&]
         {
             juce::TooltipWindow tip (nullptr, 0);
             tip.displayTip (target.getTopLeft(), "A tip over the windows");
             pumpFor (200);
             const auto covered = tip.getScreenBounds();
             tip.hideTip();
             return covered;
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        pumpFor (200);
        clearCounts();
        const auto covered = row.openAndClose();
        ASSERT_FALSE (covered.isEmpty()) << "it opened";
        waitForRepaintsUnder (covered);
        pumpFor (300);
        expectRepaintedOnlyUnder (covered);
    }
}

TEST_F (IdleWindowsTest, AnotherInstancesWindowResizedOrMovedByItsHostRepaintsNothingInTheOthers)
{
    auto& other = *racks[3]->wrapper;
    const std::function<void()> changes[]{
        [&] { other.setSize (other.getWidth() - 40, other.getHeight() - 30); },
        [&] { other.setTopLeftPosition (other.getX() + 30, other.getY() + 20); },
    };
    for (const auto& change : changes)
    {
        pumpFor (200);
        clearCounts();
        change();
        pumpFor (300);
        expectRepaintedOnlyUnder ({}, &other);
    }
}
} // namespace
