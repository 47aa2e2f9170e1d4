// A click acts on what was under the pointer when the gesture began. A real rack window on the
// desktop (a virtual display) and a mouse whose events JUCE dispatches itself (PeerMouse), so
// JUCE counts the clicks: every control whose click removes, adds, moves or replaces what lies
// under it (a card's ×, an add entry and a "Restore removed" entry, the chain preset arrows, an
// entry of the size menu, a card's reorder handle, an EQ band's delete, the Delay's voices and
// preset arrows) is clicked once, double clicked and clicked twice in quick succession, each from
// a rack set up afresh, the window's clock running between the clicks as it does under a user's
// hand. The double click and the quick clicks end where the one click does: one action each time
// (the second press never acts on the control that moved under the pointer, nor a second time on
// a button that stayed there).

#include "modules/delay/ui/DelayEditor.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/ComponentWalk.h"
#include "tests/rack/editor/EditorReveals.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include <functional>
#include <optional>
#include <ostream>

// Its own namespace: the program's other files share one translation unit.
namespace double_click_walk
{
namespace
{
using ModuleType = qb::rack::schema::ModuleType;
using qb::test::kLeft;

class DoubleClickWalk;

/** A control of the class, as a user meets it: the rack of six modules (with the EQ too for
    `withEq`) set up for it (`prepare`, which may open a menu) and where on the screen it is then
    (`aim`). */
struct Control
{
    const char* name;
    bool withEq;
    std::function<void (DoubleClickWalk&, qb::test::PeerMouse&)> prepare;
    std::function<std::optional<juce::Point<float>> (DoubleClickWalk&)> aim;
};

void PrintTo (const Control& control, std::ostream* os)
{
    *os << control.name;
}

/** How the control is clicked: once, or twice with `gapMs` between the first release and the
    second press (both within the double-click time: JUCE counts a double click). */
struct Gesture
{
    const char* name;
    int clicks;
    int gapMs;
};

constexpr Gesture kGestures[]{{"one click", 1, 0}, {"a double click", 2, 60}, {"two quick clicks", 2, 250}};

class DoubleClickWalk : public qb::test::RackWindowTest, public ::testing::WithParamInterface<Control>
{
public:
    using RackWindowTest::body;
    using RackWindowTest::focus;
    using RackWindowTest::idOf;
    using RackWindowTest::kEq;
    using RackWindowTest::processor;
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        // The display's own pointer rests off the window, so that the walk's mouse is the only one
        // over it: resting over the window, the display's would send moves of its own, at its own
        // place, whenever a window opened, closed or changed over it.
        if (qb::test::pointer::available())
        {
            const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
            qb::test::pointer::moveTo (screen.getRight() - 1, screen.getBottom() - 1);
        }
    }

    void TearDown() override
    {
        closeEveryMenu();
        RackWindowTest::TearDown();
    }

    /** A window on the desktop holding Color, Comp, Limit, Color 2, Gate and Delay (the factory
        EQ first removed, unless `keepEq`), large enough to show a whole module editor. */
    void openSix (bool keepEq = false)
    {
        open ({1216, 980});
        if (!keepEq)
        {
            EXPECT_TRUE (processor->removeModule (kEq));
        }
        for (auto kind : {ModuleType::Color, ModuleType::Gate, ModuleType::Delay})
            add (kind);
        editor->addToDesktop (0);
        editor->toFront (true);
        settle();
    }

    /** Lets what a click changed reach every view: queued messages, the editors' clocks and the
        window's tick. */
    void settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            qb::test::pumpMessages (5);
            tick();
        }
    }

    /** What an action changes: the chain and what is parked, the focused module, the window's
        size and the chain preset shown, and every host parameter (by name, the changed ones only
        when `from` is given). */
    juce::String state (const std::vector<float>* from = nullptr)
    {
        juce::String s;
        for (const auto& i : processor->liveOrder())
            s << static_cast<int> (i.type) << "." << static_cast<int> (i.ordinal) << " ";
        s << "| parked ";
        for (const auto& i : processor->parkedModules())
            s << static_cast<int> (i.type) << "." << static_cast<int> (i.ordinal) << " ";
        const auto focused = processor->focusedIdentity();
        s << "| focus " << static_cast<int> (focused.type) << "." << static_cast<int> (focused.ordinal);
        s << " | window " << editor->getWidth() << " x " << editor->getHeight();
        s << " | chain \"" << body().chainName.getButtonText() << "\" |";
        const auto& parameters = processor->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (from == nullptr || i >= (int) from->size() ||
                (*from)[(size_t) i] != parameters[i]->getValue())
                s << " " << parameters[i]->getName (40) << " " << parameters[i]->getValue();
        return s;
    }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back (p->getValue());
        return v;
    }

    /** The host parameters' values as the gesture begins. */
    std::vector<float> startValues;

    /** The screen centre of `c`, the viewports holding it scrolled so that it shows. */
    std::optional<juce::Point<float>> centreOf (juce::Component& c)
    {
        if (!c.isShowing() || qb::test::bringUnderPointer (c, *editor) == nullptr)
            return std::nullopt;
        return c.getScreenBounds().toFloat().getCentre();
    }

    /** The screen centre of the item `text` of the menu open on top. */
    static std::optional<juce::Point<float>> menuItem (const juce::String& text)
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        if (menu == nullptr)
            return std::nullopt;
        std::optional<juce::Point<float>> found;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* handler = child->getAccessibilityHandler();
                    handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem &&
                    handler->getTitle() == text)
                    found = child->getScreenBounds().toFloat().getCentre();
                find (*child);
            }
        };
        find (*menu);
        return found;
    }

    /** Opens the menu of `box` (the add slot, the size box) with a click, as a user does. */
    void openMenuOf (juce::Component& box, qb::test::PeerMouse& mouse)
    {
        bringToFront();
        mouse.pause();
        mouse.click (box, kLeft);
        qb::test::pumpUntil ([] { return aModalIsOpen(); }, 2000);
        // A menu takes no click in its first 250 ms (its own clock, the system's).
        juce::Thread::sleep (300);
        qb::test::pumpMessages (20);
        mouse.pause();
    }

    qbdelay_m3::DelayPanel& delayPanel()
    {
        return dynamic_cast<qbdelay_m3::DelayEditor&> (*body().editorFor (idOf (ModuleType::Delay)))
            .delayPanel();
    }

    qb::ui::QuillbrookEqEditor& eqEditor()
    {
        return dynamic_cast<qb::ui::QuillbrookEqEditor&> (*body().editorFor (kEq));
    }

    /** The rack after `gesture` on the control. */
    juce::String after (const Gesture& gesture, juce::String& before)
    {
        const auto& control = GetParam();
        closeEveryMenu();
        openSix (control.withEq);
        qb::test::PeerMouse mouse (*editor);
        control.prepare (*this, mouse);
        settle();
        const auto at = control.aim (*this);
        if (!at.has_value())
        {
            ADD_FAILURE() << "the control does not show";
            return {};
        }
        // Values as the gesture begins: what it changes is compared (a band made by a click on
        // the plot takes the value of where the click landed).
        startValues = values();
        before = state (&startValues);
        mouse.pause();
        for (int click = 0; click < gesture.clicks; ++click)
        {
            if (click > 0)
            {
                // The window's clock runs on between the clicks, as under a user's hand.
                for (int elapsed = 0; elapsed < gesture.gapMs; elapsed += 33)
                {
                    qb::test::pumpMessages (2);
                    tick();
                }
                mouse.wait (gesture.gapMs);
            }
            mouse.clickOnScreen (*at);
            qb::test::pumpMessages (2);
        }
        settle();
        closeEveryMenu();
        settle();
        return state (&startValues);
    }
};

// The cards' × and reorder handles: six modules, the strip scrolled to show cards 3 to 6.
void scrolledToCardThree (DoubleClickWalk& t, qb::test::PeerMouse&)
{
    t.body().stripViewport.setViewPosition (t.body().cells[2]->getX(), 0);
}

const Control kControls[]{
    {"the fourth card's remove button", false, scrolledToCardThree,
     [] (DoubleClickWalk& t) { return t.centreOf (t.body().cells[3]->removeButton); }},
    {"the last card's remove button", false, scrolledToCardThree,
     [] (DoubleClickWalk& t) { return t.centreOf (t.body().cells.back()->removeButton); }},
    {"the first card's remove button", false, [] (DoubleClickWalk&, qb::test::PeerMouse&) {},
     [] (DoubleClickWalk& t) { return t.centreOf (t.body().cells[0]->removeButton); }},
    {"a card's reorder handle", false, scrolledToCardThree,
     [] (DoubleClickWalk& t) -> std::optional<juce::Point<float>>
     {
         auto& card = *t.body().cells[3];
         if (!t.centreOf (card).has_value())
             return std::nullopt;
         return card.getScreenBounds().toFloat().getTopLeft() + juce::Point<float> (12.0f, 10.0f);
     }},
    {"an add entry", false,
     [] (DoubleClickWalk& t, qb::test::PeerMouse& mouse) { t.openMenuOf (t.body().addSlot, mouse); },
     [] (DoubleClickWalk&) { return DoubleClickWalk::menuItem ("Gate"); }},
    {"a Restore removed entry", false,
     [] (DoubleClickWalk& t, qb::test::PeerMouse& mouse)
     {
         EXPECT_TRUE (t.processor->removeModule (t.idOf (ModuleType::Comp)));
         t.settle();
         t.openMenuOf (t.body().addSlot, mouse);
     },
     [] (DoubleClickWalk&) { return DoubleClickWalk::menuItem ("Comp 1"); }},
    {"the chain preset's next arrow", false, [] (DoubleClickWalk&, qb::test::PeerMouse&) {},
     [] (DoubleClickWalk& t) { return t.centreOf (t.body().next); }},
    {"the chain preset's previous arrow", false, [] (DoubleClickWalk&, qb::test::PeerMouse&) {},
     [] (DoubleClickWalk& t) { return t.centreOf (t.body().previous); }},
    {"an entry of the size menu", false,
     [] (DoubleClickWalk& t, qb::test::PeerMouse& mouse) { t.openMenuOf (t.body().sizeBox, mouse); },
     [] (DoubleClickWalk&) { return DoubleClickWalk::menuItem ("Small"); }},
    {"an EQ band's delete, its controls docked, another band beside it", true,
     [] (DoubleClickWalk& t, qb::test::PeerMouse& mouse)
     {
         t.focus (DoubleClickWalk::kEq);
         t.settle();
         // Two bands: once the selected one goes, the dock shows the other one's controls.
         auto& curve = t.eqEditor().getCurveView();
         mouse.pause();
         mouse.click (curve, kLeft,
                      juce::Point<float> ((float) curve.getWidth() * 0.7f, (float) curve.getHeight() * 0.6f));
         t.settle();
         qb::test::revealEq (t.eqEditor(), mouse, true);
         mouse.pause();
         mouse.click (curve, kLeft,
                      juce::Point<float> ((float) curve.getWidth() * 0.3f, (float) curve.getHeight() * 0.4f));
         t.settle();
     },
     [] (DoubleClickWalk& t)
     { return t.centreOf (t.eqEditor().getBandDock().getButton (qb::ui::BandDock::ButtonId::remove)); }},
    {"an EQ band's delete, its controls floating", true,
     [] (DoubleClickWalk& t, qb::test::PeerMouse& mouse)
     {
         t.focus (DoubleClickWalk::kEq);
         t.settle();
         qb::test::revealEq (t.eqEditor(), mouse, false);
         t.settle();
     },
     [] (DoubleClickWalk& t)
     {
         return t.centreOf (
             t.eqEditor().getCurveView().getHud().getButton (qb::ui::PennantHud::ButtonId::remove));
     }},
    {"the Delay's voice", false,
     [] (DoubleClickWalk& t, qb::test::PeerMouse&)
     {
         t.focus (t.idOf (ModuleType::Delay));
         t.settle();
     },
     [] (DoubleClickWalk& t) -> std::optional<juce::Point<float>>
     {
         auto& voices = t.delayPanel().voiceSelector;
         if (!t.centreOf (voices).has_value())
             return std::nullopt;
         // Analog, the last of three.
         const auto box = voices.getScreenBounds().toFloat();
         return juce::Point<float> (box.getX() + box.getWidth() * 5.0f / 6.0f, box.getCentreY());
     }},
    {"the Delay's next preset", false,
     [] (DoubleClickWalk& t, qb::test::PeerMouse&)
     {
         t.focus (t.idOf (ModuleType::Delay));
         t.settle();
     },
     [] (DoubleClickWalk& t) { return t.centreOf (t.delayPanel().nextPreset); }},
    {"the Delay's previous preset", false,
     [] (DoubleClickWalk& t, qb::test::PeerMouse&)
     {
         t.focus (t.idOf (ModuleType::Delay));
         t.settle();
     },
     [] (DoubleClickWalk& t) { return t.centreOf (t.delayPanel().previousPreset); }},
};

TEST_P (DoubleClickWalk, ADoubleClickOrTwoQuickClicksActOnceAsOneClickDoes)
{
    juce::String start;
    const auto once = after (kGestures[0], start);
    ASSERT_NE (once, start) << "one click acts";
    for (const auto& gesture : kGestures)
    {
        SCOPED_TRACE (gesture.name);
        juce::String before;
        const auto result = after (gesture, before);
        EXPECT_EQ (before, start) << "each gesture starts from the same rack";
        EXPECT_EQ (result, once) << "one action, as one click";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryKind, DoubleClickWalk, ::testing::ValuesIn (kControls),
                          [] (const ::testing::TestParamInfo<Control>& control)
                          {
                              juce::String name;
                              for (auto word : juce::StringArray::fromTokens (control.param.name, " ", ""))
                                  name << word.substring (0, 1).toUpperCase() << word.substring (1);
                              return name
                                  .retainCharacters (
                                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                  .toStdString();
                          });

/** The rack of the walk, without a control of the class: what the user's own wheel does. */
class ClickAfterTheWheel : public DoubleClickWalk
{
protected:
    /** The card of the strip at `screen`, or null. */
    Cell* cardAt (juce::Point<float> screen)
    {
        auto* c = editor->getComponentAt (editor->getLocalPoint (nullptr, screen).roundToInt());
        for (; c != nullptr && c != editor.get(); c = c->getParentComponent())
            if (auto* card = dynamic_cast<Cell*> (c))
                return card;
        return nullptr;
    }
};

TEST_F (ClickAfterTheWheel, AClickOnTheCardTheWheelScrolledUnderThePointerSelectsIt)
{
    // Seven cards in the Small window's strip, which shows four of them. The pointer on the title
    // of the second card; the wheel scrolls the strip under it, and the user clicks the card that
    // came there 100 ms later, the window's clock running.
    open();
    for (auto kind : {ModuleType::Color, ModuleType::Gate, ModuleType::Delay})
        add (kind);
    editor->addToDesktop (0);
    editor->toFront (true);
    body().stripViewport.setViewPosition (0, 0);
    settle();
    qb::test::PeerMouse mouse (*editor);
    auto& second = *body().cells[1];
    const auto at = second.getScreenBounds().getTopLeft().toFloat() +
                    Cell::titleArea (second.getWidth()).getCentre().toFloat();
    mouse.pause();
    mouse.moveTo (*editor, editor->getLocalPoint (nullptr, at));
    settle();
    ASSERT_EQ (cardAt (at), &second);
    // One notch moves the strip one card's pitch: it stays aligned to whole cards, so it does not
    // move again by itself.
    mouse.wheel (-qb::rack::ui::StripViewport::kNotch);
    qb::test::pumpMessages (5);
    ASSERT_EQ (body().stripViewport.getViewPositionX(), body().stripPitch);
    auto* scrolledThere = cardAt (at);
    ASSERT_NE (scrolledThere, nullptr);
    ASSERT_NE (scrolledThere, &second) << "the wheel scrolls the strip";
    const auto identity = scrolledThere->identity;
    ASSERT_NE (processor->focusedIdentity(), identity);
    for (int elapsed = 0; elapsed < 100; elapsed += 33)
    {
        qb::test::pumpMessages (2);
        tick();
    }
    ASSERT_EQ (cardAt (at), scrolledThere);
    mouse.wait (100);
    mouse.click (*editor, kLeft, editor->getLocalPoint (nullptr, at));
    settle();
    EXPECT_EQ (processor->focusedIdentity(), identity) << "the click selects the card under the pointer";
}

} // namespace
} // namespace double_click_walk
