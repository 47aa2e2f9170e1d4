// The note a value box shows beside itself when it refused typed text, on a window put on the
// desktop (a virtual display): the box inside a panel inside a scrolling view, as a card's box
// lies in the rack's strip. The note goes with its box: when the box moves in its window (it
// moves, a panel around it moves, the view scrolls), hides, or a panel around it hides; it stays
// while the window itself moves on the screen or something beside the box moves.

#include "foundation/ui/RefusedTextNote.h"
#include "tests/foundation/ui/MouseEvents.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct NoteWindow final : juce::Component
{
    NoteWindow()
    {
        setBounds (40, 40, 400, 240);
        addAndMakeVisible (view);
        view.setBounds (getLocalBounds());
        view.setViewedComponent (&strip, false);
        strip.setBounds (0, 0, 1200, 220);
        strip.addAndMakeVisible (card);
        card.setBounds (20, 20, 300, 180);
        card.addAndMakeVisible (box);
        card.addAndMakeVisible (beside);
        box.setBounds (40, 60, 80, 20);
        beside.setBounds (160, 60, 80, 20);
    }

    juce::Viewport view;
    juce::Component strip, card;
    juce::Label box{"box"}, beside{"beside"};
};

class RefusedTextNoteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        window = std::make_unique<NoteWindow>();
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_TRUE (qb::test::pumpUntil ([this] { return window->box.isShowing(); }, 5000));
    }

    void TearDown() override { window.reset(); }

    juce::String note() const { return qb::ui::refusedTextNoteIn (*window); }

    std::unique_ptr<NoteWindow> window;
};

TEST_F (RefusedTextNoteTest, TheNoteGoesWhenItsBoxMovesInItsWindowOrHides)
{
    struct Step
    {
        const char* what;
        std::function<void (NoteWindow&)> change;
    };
    const Step changes[] = {
        {"the view scrolls", [] (NoteWindow& w) { w.view.setViewPosition (120, 0); }},
        {"the panel around the box moves", [] (NoteWindow& w) { w.card.setTopLeftPosition (60, 20); }},
        {"the box moves", [] (NoteWindow& w) { w.box.setTopLeftPosition (40, 100); }},
        {"the box grows", [] (NoteWindow& w) { w.box.setSize (120, 20); }},
        {"the box hides", [] (NoteWindow& w) { w.box.setVisible (false); }},
        {"the panel around the box hides", [] (NoteWindow& w) { w.card.setVisible (false); }},
    };
    for (const auto& row : changes)
    {
        SCOPED_TRACE (row.what);
        window = std::make_unique<NoteWindow>();
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_TRUE (qb::test::pumpUntil ([this] { return window->box.isShowing(); }, 5000));
        qb::ui::sayTypedTextRefused (window->box, "abc");
        ASSERT_EQ (note(), qb::ui::refusedTextMessage ("abc"));
        row.change (*window);
        qb::test::pumpMessages (20);
        EXPECT_EQ (note(), "") << "the note stayed at " << qb::ui::refusedTextNoteBounds (*window).toString();
    }
}

TEST_F (RefusedTextNoteTest, TheNoteStaysBesideItsBoxWhileTheWindowMovesOrSomethingBesideTheBoxMoves)
{
    qb::ui::sayTypedTextRefused (window->box, "abc");
    ASSERT_EQ (note(), qb::ui::refusedTextMessage ("abc"));
    const auto bounds = qb::ui::refusedTextNoteBounds (*window);
    window->setTopLeftPosition (90, 70);
    window->beside.setTopLeftPosition (160, 100);
    qb::test::pumpMessages (60);
    EXPECT_EQ (note(), qb::ui::refusedTextMessage ("abc"));
    EXPECT_EQ (qb::ui::refusedTextNoteBounds (*window), bounds);
}
} // namespace
