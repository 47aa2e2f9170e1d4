// The click focus rule on a small window: a slider with a value box that types, a menu box and a
// button in a panel, and a control that draws its own focus. A click through JUCE's own event
// dispatch on the panel or the slider hands the focus to none of them (JUCE's default hands it to
// the first child that takes it); a click on the value box, the menu box or the button takes none;
// the arrows then move nothing; a control added later, or re-enabled, follows the same rule; only
// the control that draws its focus keeps the focus a click gives it. Needs a display.

#include "foundation/ui/ClickFocusRule.h"
#include "foundation/ui/FocusRing.h"
#include "foundation/ui/Theme.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/foundation/ui/RepaintProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using qb::test::PeerMouse;
constexpr auto kLeft = juce::ModifierKeys::leftButtonModifier;

/** A window (a root that takes the focus it is left, as the rack window does) holding a panel. */
struct Window final : juce::Component
{
    Window()
    {
        setWantsKeyboardFocus (true);
        setBounds (0, 0, 400, 200);
        panel.setBounds (0, 0, 400, 200);
        addAndMakeVisible (panel);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
        slider.setRange (0.0, 100.0, 1.0);
        slider.setValue (50.0);
        slider.setBounds (150, 10, 240, 24);
        menu.addItemList ({"One", "Two", "Three"}, 1);
        menu.setSelectedId (2);
        menu.setBounds (150, 50, 120, 24);
        button.setBounds (150, 90, 80, 24);
        // First in JUCE's order (top left), so a handed-down focus would land on the value box's
        // neighbours: the slider and the menu box come first.
        panel.addAndMakeVisible (slider);
        panel.addAndMakeVisible (menu);
        panel.addAndMakeVisible (button);
    }

    ~Window() override
    {
        if (isOnDesktop())
            removeFromDesktop();
    }

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return qb::ui::ClickFocusRule::createTraverser();
    }

    qb::ui::ClickFocusRule rule{*this};
    juce::Component panel;
    juce::Slider slider;
    juce::ComboBox menu;
    juce::TextButton button{"Press"};
};

class ClickFocusRuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        window = std::make_unique<Window>();
        window->addToDesktop (0);
        window->setVisible (true);
        window->toFront (true);
        qb::test::pumpMessages (40);
    }

    /** The arrows, Return and Space through the window's peer. */
    void pressKeys()
    {
        qb::test::typeIntoWindow (*window, {},
                                  {juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                                   juce::KeyPress::rightKey, juce::KeyPress::returnKey});
        qb::test::pumpMessages (20);
    }

    juce::Label& valueBox() { return *qb::test::valueBoxOf (window->slider); }

    std::unique_ptr<Window> window;
};

TEST_F (ClickFocusRuleTest, AClickOnAPanelASliderAValueBoxAMenuOrAButtonLeavesNoFocusForKeysToActOn)
{
    PeerMouse mouse (*window);
    struct Case
    {
        const char* label;
        std::function<juce::Component&()> target;
    };
    const Case cases[] = {
        {"the panel", [&]() -> juce::Component& { return window->panel; }},
        {"the slider's track", [&]() -> juce::Component& { return window->slider; }},
        {"the value box", [&]() -> juce::Component& { return valueBox(); }},
        {"the button", [&]() -> juce::Component& { return window->button; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        mouse.pause();
        // The panel's own space, left of its controls; the others in their centre.
        if (&c.target() == &window->panel)
            mouse.click (window->panel, kLeft, juce::Point<float> (20.0f, 100.0f));
        else
            mouse.click (c.target(), kLeft);
        const auto value = window->slider.getValue();
        pressKeys();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || focused == window.get())
            << "the focus is on " << typeid (*focused).name();
        EXPECT_EQ (window->slider.getValue(), value);
        EXPECT_EQ (window->menu.getSelectedId(), 2);
    }
}

TEST_F (ClickFocusRuleTest, AValueBoxHasTheFocusOnlyWhileItsTextIsEdited)
{
    PeerMouse mouse (*window);
    mouse.doubleClick (valueBox());
    auto* field = valueBox().getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (qb::test::pumpUntil ([this] { return valueBox().getCurrentTextEditor() == nullptr; }, 2000));

    EXPECT_FALSE (valueBox().hasKeyboardFocus (true)) << "the closed box keeps no focus";
    pressKeys();
    EXPECT_EQ (window->slider.getValue(), 50.0);
}

TEST_F (ClickFocusRuleTest, ControlsAddedOrReEnabledLaterFollowTheRule)
{
    juce::Slider later;
    later.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    later.setBounds (10, 150, 200, 24);
    window->panel.addAndMakeVisible (later);
    EXPECT_FALSE (qb::test::valueBoxOf (later)->getWantsKeyboardFocus());

    window->slider.setEnabled (false);
    window->slider.setEnabled (true); // JUCE makes its value box take the focus again
    EXPECT_FALSE (valueBox().getWantsKeyboardFocus());
    EXPECT_FALSE (window->menu.getWantsKeyboardFocus());
    EXPECT_FALSE (window->menu.getMouseClickGrabsKeyboardFocus());
    window->panel.removeChildComponent (&later);
}

TEST_F (ClickFocusRuleTest, OnlyAControlThatDrawsItsFocusKeepsTheFocusAClickGivesIt)
{
    juce::Component plot;
    plot.setWantsKeyboardFocus (true);
    plot.getProperties().set (qb::ui::kShowsKeyboardFocus, true);
    plot.setBounds (10, 10, 100, 100);
    juce::Component knob; // takes keys, draws nothing
    knob.setWantsKeyboardFocus (true);
    knob.setBounds (10, 120, 60, 60);
    window->panel.addAndMakeVisible (plot);
    window->panel.addAndMakeVisible (knob);

    PeerMouse mouse (*window);
    mouse.click (plot, kLeft);
    EXPECT_TRUE (plot.hasKeyboardFocus (false));
    mouse.pause();
    mouse.click (knob, kLeft);
    EXPECT_FALSE (knob.hasKeyboardFocus (false));
    window->panel.removeChildComponent (&plot);
    window->panel.removeChildComponent (&knob);
}

/** A panel that draws the focus ring of its controls, as the EQ's header bar does. */
struct RingPanel final : juce::Component
{
    RingPanel() { qb::ui::markDrawsFocusRing (*this); }
    void paintOverChildren (juce::Graphics& g) override { qb::ui::paintFocusRing (g, *this, theme); }
    const qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::kDefaultTheme);
};

TEST_F (ClickFocusRuleTest, TheRingOfAFieldThatClosedGoesWhenTheFocusMovesOn)
{
    // A value box's field that Tab closes is deleted before the desktop tells of the focus move:
    // its ring, drawn around it, goes all the same, so only the ring of the control Tab reached
    // shows.
    RingPanel panel;
    panel.setBounds (0, 0, 400, 200);
    juce::Component box; // the field's value box, which repaints itself as the field goes
    box.setBounds (20, 20, 80, 20);
    auto field = std::make_unique<juce::TextEditor>();
    field->setBounds (box.getLocalBounds());
    juce::TextButton next ("Next");
    next.setBounds (200, 20, 80, 20);
    box.addAndMakeVisible (*field);
    panel.addAndMakeVisible (box);
    panel.addAndMakeVisible (next);
    window->addAndMakeVisible (panel);
    // Painted at once, while the field holds JUCE's focus (the window system's focus events
    // may move it later).
    field->grabKeyboardFocus();
    ASSERT_TRUE (field->hasKeyboardFocus (false));

    // The ring as the window draws it now, around the field.
    const auto ringOfTheField = juce::Rectangle<int> (18, 18, 84, 24);
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }
    auto& repaints = qb::test::recordRepaints (panel);
    repaints.clear(); // the panel's own repaint as the recorder is installed

    field.reset();
    next.grabKeyboardFocus();
    ASSERT_TRUE (qb::test::pumpUntil ([&] { return repaints.region().intersects (next.getBounds()); }, 2000));
    qb::test::pumpMessages (40);
    EXPECT_TRUE (repaints.region().containsRectangle (ringOfTheField))
        << "the ring around the closed field stays on screen";
    window->removeChildComponent (&panel);
}

} // namespace
