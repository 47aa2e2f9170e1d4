// The moved-control shield on a small window of its own: a row of buttons where a click removes
// the button clicked and the others close up (the next one slides under the pointer), beside a
// knob whose double click resets it. The mouse's events enter through the window's peer
// (PeerMouse), so JUCE counts the clicks. Needs a display.

#include "foundation/ui/MovedControlShield.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
/** How a row closes up once a button went. */
enum class CloseUp
{
    atOnce,
    /** On the next message. */
    later,
    /** The button goes at once, the row closes up on the next message. */
    inSteps
};

/** Five buttons in a row, each removed by its click (the rest close up as `closeUp` says), a
    knob that a double click resets, and the shield over them. */
struct Row
{
    explicit Row (CloseUp closeUp)
    {
        window.setBounds (100, 100, 400, 200);
        for (int i = 0; i < 5; ++i)
        {
            auto button = std::make_unique<juce::TextButton> (juce::String::fromUTF8 ("×"));
            button->onClick = [this, closeUp, b = button.get()]
            {
                ++removals;
                if (closeUp == CloseUp::atOnce)
                    remove (b);
                else
                {
                    if (closeUp == CloseUp::inSteps)
                        b->setVisible (false);
                    juce::MessageManager::callAsync ([this, b] { remove (b); });
                }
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
        CloseUp closeUp;
        int gapMs;    // between the first release and the second press
        int removals; // what the two clicks remove
    };
    const Case cases[]{
        {"a double click, the row closing up at once", CloseUp::atOnce, 20, 1},
        {"a double click, the row closing up a message later", CloseUp::later, 20, 1},
        {"a double click, the button gone at once and the row closing up a message later", CloseUp::inSteps,
         20, 1},
        {"two quick clicks", CloseUp::later, 300, 1},
        {"two quick clicks, the button gone first", CloseUp::inSteps, 300, 1},
        {"two clicks the double-click time apart", CloseUp::later, 600, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Row row (c.closeUp);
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
    Row row (CloseUp::atOnce);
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

TEST (MovedControlShield, ADoubleClickOnABoxWhoseFieldTheFirstPressOpenedAndTheFocusClosedReachesTheBox)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    // A value box that opens its field on a click; the field closes again before the second
    // press (the window lost the system's focus between the presses, as a window manager or a
    // host's window takes it). Nothing moved: the box lies where it lay, and the double click's
    // second press is its own.
    struct DoubleClicks final : juce::MouseListener
    {
        void mouseDoubleClick (const juce::MouseEvent& e) override
        {
            if (e.eventComponent == box)
                ++count;
        }
        juce::Component* box = nullptr;
        int count = 0;
    };
    juce::Component window;
    window.setBounds (100, 100, 300, 200);
    juce::Label box ("box", "2.5 : 1");
    box.setEditable (true, true, false);
    box.setBounds (20, 20, 100, 24);
    window.addAndMakeVisible (box);
    DoubleClicks doubleClicks;
    doubleClicks.box = &box;
    window.addMouseListener (&doubleClicks, true);
    qb::ui::MovedControlShield shield (window);
    window.addToDesktop (0);
    window.setVisible (true);

    qb::test::PeerMouse mouse (window);
    mouse.pause();
    mouse.click (box, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (box.isBeingEdited()) << "the first click opened the field";
    box.hideEditor (true);
    mouse.click (box, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (doubleClicks.count, 1) << "the second press reached the box";
    box.hideEditor (true);
    window.removeMouseListener (&doubleClicks);
    window.removeFromDesktop();
}

namespace
{
/** A window on the desktop with what moves in the rack's: a strip of cards in a viewport that
    the wheel or the program scrolls, a row of buttons that closes up when one goes, a panel that
    opens over a button and closes again, and a button far from all of them; every button counts
    its clicks. The window can be moved on the screen, put into a host's window, resized. */
struct Scene
{
    Scene()
    {
        window.setBounds (100, 100, 600, 400);
        for (int i = 0; i < 12; ++i)
        {
            auto card = make ("card " + juce::String (i), {80 * i, 0, 76, 60});
            content.addAndMakeVisible (*card);
            owned.push_back (std::move (card));
        }
        content.setSize (960, 60);
        strip.setViewedComponent (&content, false);
        strip.setScrollBarsShown (false, false, false, true);
        strip.setBounds (10, 10, 240, 60);
        window.addAndMakeVisible (strip);
        for (int i = 0; i < 5; ++i)
            row.push_back (&add (make ("row " + juce::String (i), {})));
        layOutRow();
        add (make ("covered", {320, 170, 60, 30}));
        cover = &add (make ("cover", {300, 150, 200, 100}));
        cover->setVisible (false);
        lone = &add (make ("lone", {450, 20, 80, 30}));
        shield = std::make_unique<qb::ui::MovedControlShield> (window);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~Scene()
    {
        shield.reset();
        if (host != nullptr)
        {
            host->removeChildComponent (&window);
            host->removeFromDesktop();
        }
        window.removeFromDesktop();
        other.removeFromDesktop();
    }

    std::unique_ptr<juce::TextButton> make (const juce::String& name, juce::Rectangle<int> bounds)
    {
        auto b = std::make_unique<juce::TextButton> (name);
        b->setBounds (bounds);
        b->onClick = [this] { ++clicks; };
        return b;
    }

    juce::TextButton& add (std::unique_ptr<juce::TextButton> b)
    {
        window.addAndMakeVisible (*b);
        owned.push_back (std::move (b));
        return *owned.back();
    }

    void layOutRow()
    {
        for (size_t i = 0; i < row.size(); ++i)
            row[i]->setBounds (10 + 40 * (int) i, 100, 30, 30);
    }

    /** The window holding the scene, or the host's window it was put into. */
    juce::Component& top() { return host != nullptr ? *host : window; }

    juce::Component window, content;
    juce::Viewport strip;
    std::vector<std::unique_ptr<juce::TextButton>> owned;
    std::vector<juce::TextButton*> row;
    juce::TextButton *cover = nullptr, *lone = nullptr;
    std::unique_ptr<qb::ui::MovedControlShield> shield;
    std::unique_ptr<juce::Component> host;
    juce::Component other;
    int clicks = 0;
};

/** A change the scene goes through while the pointer rests, and the spot (window coordinates)
    where what it moves lies. */
struct Change
{
    const char* name;
    juce::Point<float> spot;
    std::function<void (Scene&, qb::test::PeerMouse&)> make;
};

const juce::Point<float> kRowSpot{55.0f, 115.0f};    // the second button of the row
const juce::Point<float> kCardSpot{118.0f, 40.0f};   // the second card of the strip
const juce::Point<float> kCoverSpot{350.0f, 185.0f}; // the button the panel covers

const Change kChanges[]{
    {"nothing", kRowSpot, [] (Scene&, qb::test::PeerMouse&) {}},
    {"the window moved on the screen", kRowSpot,
     [] (Scene& s, qb::test::PeerMouse&) { s.window.setTopLeftPosition (260, 180); }},
    {"the window put into a host's window", kRowSpot,
     [] (Scene& s, qb::test::PeerMouse&)
     {
         s.host = std::make_unique<juce::Component>();
         s.host->setBounds (60, 40, 700, 500);
         s.window.removeFromDesktop();
         s.window.setTopLeftPosition (30, 40);
         s.host->addAndMakeVisible (s.window);
         s.host->addToDesktop (0);
         s.host->setVisible (true);
     }},
    {"another window took the keyboard focus", kRowSpot,
     [] (Scene& s, qb::test::PeerMouse&)
     {
         s.other.setBounds (900, 100, 200, 100);
         s.other.setWantsKeyboardFocus (true);
         s.other.addToDesktop (0);
         s.other.setVisible (true);
         s.other.toFront (true);
         s.other.grabKeyboardFocus();
     }},
    {"the user's wheel scrolled the strip", kCardSpot,
     [] (Scene& s, qb::test::PeerMouse& mouse)
     {
         const auto before = s.strip.getViewPositionX();
         mouse.wheel (-1.0f);
         EXPECT_NE (s.strip.getViewPositionX(), before) << "the wheel scrolls the strip";
     }},
    {"the program scrolled the strip", kCardSpot,
     [] (Scene& s, qb::test::PeerMouse&) { s.strip.setViewPosition (80, 0); }},
    {"the user's wheel scrolled, the program scrolled on", kCardSpot,
     [] (Scene& s, qb::test::PeerMouse& mouse)
     {
         mouse.wheel (-0.1f);
         qb::test::pumpMessages (10);
         mouse.letTimePass (130);
         s.strip.setViewPosition (s.strip.getViewPositionX() + 40, 0);
     }},
    {"the user's wheel scrolled, the program carried it on", kCardSpot,
     [] (Scene& s, qb::test::PeerMouse& mouse)
     {
         mouse.wheel (-0.1f);
         qb::test::pumpMessages (10);
         mouse.letTimePass (130);
         s.shield->carryOnUsersScroll ([&s]
                                       { s.strip.setViewPosition (s.strip.getViewPositionX() + 40, 0); });
     }},
    {"a button went and the row closed up", kRowSpot,
     [] (Scene& s, qb::test::PeerMouse&)
     {
         s.row[1]->setVisible (false);
         s.row.erase (s.row.begin() + 1);
         s.layOutRow();
     }},
    {"a panel opened", kCoverSpot, [] (Scene& s, qb::test::PeerMouse&) { s.cover->setVisible (true); }},
    {"a panel closed", kCoverSpot, [] (Scene& s, qb::test::PeerMouse&) { s.cover->setVisible (false); }},
    {"the window grew", kRowSpot, [] (Scene& s, qb::test::PeerMouse&) { s.window.setSize (700, 450); }},
    {"a menu over it went with a click on its item", kRowSpot,
     [] (Scene& s, qb::test::PeerMouse& mouse)
     {
         // JUCE keeps a menu open only while a window of the program has the keyboard focus.
         s.window.toFront (true);
         qb::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 1000);
         const auto spot = s.window.localPointToGlobal (kRowSpot);
         juce::PopupMenu menu;
         for (int i = 1; i <= 6; ++i)
             menu.addItem (i, "Item " + juce::String (i));
         // Below a point just above the spot: its items cover the spot. The item chosen changes
         // nothing in the window.
         menu.showMenuAsync (
             juce::PopupMenu::Options().withTargetScreenArea ({(int) spot.x - 2, (int) spot.y - 40, 4, 4}));
         // A menu takes no click in its first 250 ms.
         qb::test::pumpMessages (400);
         const auto* shown = juce::Component::getCurrentlyModalComponent();
         ASSERT_NE (shown, nullptr) << "the menu opened";
         ASSERT_TRUE (shown->getScreenBounds().toFloat().contains (spot)) << "the menu covers the spot";
         mouse.clickOnScreen (spot);
         EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the click chose the item";
     }},
};

/** Where the pointer is: resting on the spot through the change, resting on the lone button
    far from it, or resting there and moving onto the spot once the change has shown. */
enum class Place
{
    there,
    elsewhere,
    cameThereAfter
};

const char* nameOf (Place p)
{
    return p == Place::there ? "there" : p == Place::elsewhere ? "elsewhere" : "came there after";
}

/** Whether a click after `change` acts (the total of clicks grew), the pointer at `place`; the
    press comes `gapMs` after the change, the pointer stirring on the way (`still`: without an
    event between the change and the press). */
bool clickActs (const Change& change, Place place, int gapMs, bool still)
{
    Scene scene;
    if (change.name == juce::String ("a panel closed"))
        scene.cover->setVisible (true);
    auto mouse = std::make_unique<qb::test::PeerMouse> (scene.window);
    const auto rest = place == Place::there ? change.spot : scene.lone->getBounds().getCentre().toFloat();
    mouse->pause();
    mouse->moveTo (scene.window, rest);
    qb::test::pumpMessages (10);
    change.make (scene, *mouse);
    if (&scene.top() != &scene.window)
        mouse = std::make_unique<qb::test::PeerMouse> (scene.top());
    qb::test::pumpMessages (10);
    if (still)
        mouse->holdStill (gapMs);
    else
        mouse->wait (gapMs);
    const auto aim = place == Place::cameThereAfter ? change.spot : rest;
    const auto before = scene.clicks;
    mouse->click (scene.window, qb::test::kLeft, aim);
    qb::test::pumpMessages (10);
    return scene.clicks > before;
}
} // namespace

TEST (MovedControlShield, APressWithinTheDoubleClickTimeIsTakenOnlyWhereTheLayoutMovedInsideTheWindow)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    struct Case
    {
        const char* change;
        Place place;
        int gapMs;
        bool still;
        bool acts;
    };
    const Case cases[]{
        {"nothing", Place::there, 100, false, true},
        {"the window moved on the screen", Place::there, 100, false, true},
        {"the window moved on the screen", Place::elsewhere, 100, false, true},
        {"the window moved on the screen", Place::there, 100, true, true},
        {"the window put into a host's window", Place::there, 100, false, true},
        {"another window took the keyboard focus", Place::there, 100, false, true},
        {"the user's wheel scrolled the strip", Place::there, 100, false, true},
        {"the program scrolled the strip", Place::there, 100, false, false},
        {"the program scrolled the strip", Place::elsewhere, 100, false, true},
        {"the program scrolled the strip", Place::cameThereAfter, 100, false, true},
        {"the user's wheel scrolled, the program scrolled on", Place::there, 100, true, false},
        {"the user's wheel scrolled, the program carried it on", Place::there, 0, true, true},
        {"the user's wheel scrolled, the program carried it on", Place::there, 100, true, true},
        {"a button went and the row closed up", Place::there, 100, false, false},
        {"a button went and the row closed up", Place::there, 100, true, false},
        {"a button went and the row closed up", Place::there, 600, true, true},
        {"a button went and the row closed up", Place::elsewhere, 100, false, true},
        {"a button went and the row closed up", Place::cameThereAfter, 100, false, true},
        {"a panel opened", Place::there, 100, false, false},
        {"a panel opened", Place::there, 600, true, true},
        {"a panel opened", Place::elsewhere, 100, false, true},
        {"a panel closed", Place::there, 100, false, false},
        {"a panel closed", Place::there, 600, true, true},
        {"the window grew", Place::there, 100, false, false},
        {"the window grew", Place::elsewhere, 100, false, false},
        {"the window grew", Place::cameThereAfter, 100, false, true},
        {"the window grew", Place::there, 600, false, true},
        {"a menu over it went with a click on its item", Place::there, 100, false, false},
        {"a menu over it went with a click on its item", Place::there, 100, true, false},
        {"a menu over it went with a click on its item", Place::there, 600, true, true},
        {"a menu over it went with a click on its item", Place::elsewhere, 100, false, true},
    };
    juce::String table;
    for (const auto& c : cases)
    {
        const auto* change =
            std::find_if (std::begin (kChanges), std::end (kChanges),
                          [&c] (const Change& k) { return juce::String (k.name) == c.change; });
        ASSERT_NE (change, std::end (kChanges)) << c.change;
        const auto line = juce::String (c.change).paddedRight (' ', 56) +
                          juce::String (nameOf (c.place)).paddedRight (' ', 18) + juce::String (c.gapMs) +
                          (c.still ? " ms, still  " : " ms         ");
        const bool acts = clickActs (*change, c.place, c.gapMs, c.still);
        table << line << (acts ? "acts" : "taken") << "\n";
        EXPECT_EQ (acts, c.acts) << line;
    }
    std::cout << juce::String ("change").paddedRight (' ', 56) << "pointer           press after  the press\n"
              << table;
}
