// The moved-control shield on a small window of its own: a row of buttons where a click removes
// the button clicked and the others close up (the next one slides under the pointer), beside a
// knob whose double click resets it. The mouse's events enter through the window's peer
// (PeerMouse), so JUCE counts the clicks. Needs a display.

#include "foundation/ui/MovedControlShield.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
/** Five buttons in a row, each removed by its click (the rest close up at once, or on the next
    message: `later`), a knob that a double click resets, and the shield over them. */
struct Row
{
    explicit Row (bool later)
    {
        window.setBounds (100, 100, 400, 200);
        for (int i = 0; i < 5; ++i)
        {
            auto button = std::make_unique<juce::TextButton> (juce::String::fromUTF8 ("×"));
            button->onClick = [this, later, b = button.get()]
            {
                ++removals;
                if (later)
                    juce::MessageManager::callAsync ([this, b] { remove (b); });
                else
                    remove (b);
            };
            window.addAndMakeVisible (*button);
            buttons.push_back (std::move (button));
        }
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setDoubleClickReturnValue (true, 0.5);
        knob.setValue (0.9);
        window.addAndMakeVisible (knob);
        layOut();
        shield = std::make_unique<qb::ui::MovedControlShield> (window);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~Row()
    {
        shield.reset();
        window.removeFromDesktop();
    }

    void layOut()
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setBounds (10 + 40 * (int) i, 10, 30, 30);
        knob.setBounds (10, 100, 60, 60);
    }

    /** Takes `b` out of the row (hidden, kept until the row goes: it may be inside its own
        click) and closes the row up. */
    void remove (juce::Button* b)
    {
        for (auto it = buttons.begin(); it != buttons.end(); ++it)
            if (it->get() == b)
            {
                b->setVisible (false);
                gone.push_back (std::move (*it));
                buttons.erase (it);
                break;
            }
        layOut();
    }

    juce::Component window;
    std::vector<std::unique_ptr<juce::TextButton>> buttons, gone;
    juce::Slider knob;
    std::unique_ptr<qb::ui::MovedControlShield> shield;
    int removals = 0;
};

} // namespace

TEST (MovedControlShield, ADoubleClickOrTwoQuickClicksOnARemoveButtonRemoveOneAndASlowSecondClickAnother)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    struct Case
    {
        const char* name;
        bool later;   // the row closes up on the next message
        int gapMs;    // between the first release and the second press
        int removals; // what the two clicks remove
    };
    const Case cases[]{
        {"a double click, the row closing up at once", false, 20, 1},
        {"a double click, the row closing up a message later", true, 20, 1},
        {"two quick clicks", true, 300, 1},
        {"two clicks the double-click time apart", true, 600, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Row row (c.later);
        qb::test::PeerMouse mouse (row.window);
        const auto at = row.window.getLocalPoint (row.buttons[1].get(), juce::Point<float> (15.0f, 15.0f));
        mouse.pause();
        mouse.click (row.window, juce::ModifierKeys::leftButtonModifier, at);
        qb::test::pumpMessages (10);
        mouse.wait (c.gapMs);
        mouse.click (row.window, juce::ModifierKeys::leftButtonModifier, at);
        qb::test::pumpMessages (10);
        EXPECT_EQ (row.removals, c.removals);
    }
}

TEST (MovedControlShield, ADoubleClickOnAControlThatStaysStillDoesWhatItsDoubleClickDoes)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    Row row (false);
    qb::test::PeerMouse mouse (row.window);
    mouse.pause();
    mouse.doubleClick (row.knob);
    EXPECT_DOUBLE_EQ (row.knob.getValue(), 0.5) << "the knob's double click resets it";

    // A double click on a button is one click, whatever the button does.
    juce::TextButton counter ("Count");
    int clicks = 0;
    counter.onClick = [&clicks] { ++clicks; };
    counter.setBounds (300, 100, 60, 30);
    row.window.addAndMakeVisible (counter);
    mouse.pause();
    mouse.doubleClick (counter);
    EXPECT_EQ (clicks, 1);
    mouse.pause();
    mouse.click (counter, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 2) << "a click of its own later counts";
}
