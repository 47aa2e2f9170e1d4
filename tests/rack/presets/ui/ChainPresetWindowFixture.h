#pragma once

// A shown rack window for the chain preset tests that open real menus and alert windows
// (skipped without a display); whatever is still open is closed after each test.

#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"

namespace qb::test
{
class ChainPresetWindowTest : public DisplayedRackWindowTest
{
protected:
    void TearDown() override
    {
        for (int i = 0; i < 8 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
            closeTopWindow();
        DisplayedRackWindowTest::TearDown();
    }

    /** Opens the window and puts it on the desktop, as a host does. */
    void openOnDesktop()
    {
        open();
        editor->addToDesktop (0);
    }

    /** Dismisses the menu or the alert window on top, answering nothing. */
    static void closeTopWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000);
    }
};
} // namespace qb::test
