// Focus once showing: a request for a component that is not on screen waits (no grab, so no lost
// focus and no JUCE assertion) and runs once, whichever way the component comes to show; it is
// dropped with the component; a dialog field comes first in its window's focus order. Windows go on
// the (virtual) desktop; the tests that need one are skipped without a display.

#include "foundation/ui/FocusWhenShowing.h"
#include "tests/foundation/ui/MouseEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using qb::ui::isWaitingToShow;
using qb::ui::whenShowing;

/** A hidden window (not on the desktop) holding a hidden panel holding a hidden field. */
struct Nest
{
    Nest()
    {
        window.setBounds (0, 0, 200, 100);
        panel.setBounds (0, 0, 200, 100);
        field.setBounds (10, 10, 100, 24);
        window.addChildComponent (panel);
        panel.addChildComponent (field);
    }
    ~Nest()
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    void showAll()
    {
        field.setVisible (true);
        panel.setVisible (true);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    juce::Component window, panel;
    juce::TextEditor field;
};
} // namespace

TEST (FocusWhenShowing, ARequestWaitsWhileHiddenAndRunsOnceWhicheverWayTheComponentComesToShow)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct Row
    {
        const char* what;
        std::function<void (Nest&)> hideAgain; // from every part shown
        std::function<void (Nest&)> reveal;    // the step that makes the field show
    };
    const Row rows[]{
        {"the field made visible", [] (Nest& n) { n.field.setVisible (false); },
         [] (Nest& n) { n.field.setVisible (true); }},
        {"a parent made visible", [] (Nest& n) { n.panel.setVisible (false); },
         [] (Nest& n) { n.panel.setVisible (true); }},
        {"the window made visible", [] (Nest& n) { n.window.setVisible (false); },
         [] (Nest& n) { n.window.setVisible (true); }},
        {"the window put on the desktop", [] (Nest& n) { n.window.removeFromDesktop(); },
         [] (Nest& n) { n.window.addToDesktop (0); }},
        {"the panel moved into a shown window", [] (Nest& n) { n.window.removeChildComponent (&n.panel); },
         [] (Nest& n) { n.window.addChildComponent (n.panel); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Nest n;
        n.showAll();
        row.hideAgain (n);
        ASSERT_FALSE (n.field.isShowing());

        int runs = 0;
        whenShowing (n.field, [&] { ++runs; });
        EXPECT_EQ (runs, 0);
        EXPECT_TRUE (isWaitingToShow (n.field));
        n.window.setSize (300, 120); // unrelated changes do not run it
        n.field.setBounds (20, 10, 100, 24);
        EXPECT_EQ (runs, 0);

        row.reveal (n);
        ASSERT_TRUE (n.field.isShowing());
        EXPECT_EQ (runs, 1);
        EXPECT_FALSE (isWaitingToShow (n.field));
        n.window.setVisible (false);
        n.window.setVisible (true);
        EXPECT_EQ (runs, 1) << "once only";
    }
}

TEST (FocusWhenShowing, AShowingComponentRunsAtOnceALaterRequestReplacesAndDeletionDrops)
{
    Nest n;
    int first = 0, second = 0;

    n.field.setVisible (true);
    n.panel.setVisible (true);
    whenShowing (n.field, [&] { ++first; });
    whenShowing (n.field, [&] { ++second; });
    qb::ui::cancelWhenShowing (n.panel); // another component's: nothing to cancel
    EXPECT_TRUE (isWaitingToShow (n.field));
    qb::ui::cancelWhenShowing (n.field);
    EXPECT_FALSE (isWaitingToShow (n.field));

    whenShowing (n.field, [&] { ++first; });
    whenShowing (n.field, [&] { ++second; });
    auto doomed = std::make_unique<juce::Label>();
    whenShowing (*doomed, [&] { ++first; });
    n.panel.addAndMakeVisible (*doomed);
    doomed.reset(); // on the heap: a request that outlived it would be a use after free
    if (qb::test::hasDisplay())
    {
        n.window.addToDesktop (0);
        n.window.setVisible (true);
        EXPECT_EQ (first, 0);
        EXPECT_EQ (second, 1);

        int now = 0;
        whenShowing (n.field, [&] { ++now; });
        EXPECT_EQ (now, 1);
        EXPECT_FALSE (isWaitingToShow (n.field));
    }
}

TEST (FocusWhenShowing, TheFocusArrivesOnceTheWindowShowsAndADialogFieldComesFirst)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    Nest n;
    juce::TextButton button ("OK");
    button.setExplicitFocusOrder (1);
    button.setBounds (10, 10, 60, 24); // level with the field, left of it
    n.panel.addAndMakeVisible (button);
    n.field.setBounds (80, 10, 100, 24);
    n.field.setVisible (true);
    n.panel.setVisible (true);

    qb::ui::focusFirstWhenShowing (n.field);
    EXPECT_FALSE (n.field.hasKeyboardFocus (false));
    EXPECT_EQ (button.getExplicitFocusOrder(), 2);
    const auto traverser = n.panel.createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (&n.panel), &n.field)
        << "focus that comes to the window later lands in the field";

    n.window.addToDesktop (0);
    n.window.setVisible (true);
    EXPECT_TRUE (n.field.hasKeyboardFocus (false));
}

TEST (FocusWhenShowing, TheWatchForAFocusHandedBackEndsAtOnceWithItsComponentOrItsWindow)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A grab made while nothing holds the focus watches for JUCE's hand-back for up to 10 s. A
    // watch left behind a deleted field or window would reach the desktop after JUCE has shut
    // down (a host unloading the plug-in meanwhile, a test program ending).
    struct Row
    {
        const char* what;
        std::function<void (std::unique_ptr<Nest>&, std::unique_ptr<juce::TextEditor>&)> remove;
    };
    const Row rows[]{
        {"the field deleted", [] (auto&, auto& field) { field.reset(); }},
        {"its window deleted", [] (auto& nest, auto&) { nest.reset(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_EQ (qb::ui::focusWatchesUnderWay(), 0u);
        auto nest = std::make_unique<Nest>();
        auto field = std::make_unique<juce::TextEditor>();
        field->setBounds (10, 40, 100, 24);
        nest->panel.addAndMakeVisible (*field);
        nest->showAll();
        juce::Component::unfocusAllComponents(); // as after the window lost the system's focus

        qb::ui::grabFocusWhenShowing (*field);
        EXPECT_EQ (qb::ui::focusWatchesUnderWay(), 1u);
        row.remove (nest, field);
        EXPECT_EQ (qb::ui::focusWatchesUnderWay(), 0u) << "no watch outlives what it serves";
        field.reset();
        nest.reset();
        qb::test::pumpMessages (20);
        EXPECT_EQ (qb::ui::focusWatchesUnderWay(), 0u);
    }
}
