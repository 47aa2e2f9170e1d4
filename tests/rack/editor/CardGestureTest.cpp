// The module cards and the strip as a user meets them: a real rack window on the desktop (a
// virtual display), a mouse whose events JUCE dispatches itself (PeerMouse), keys through the
// window's peer, and values read from the rack's host parameters. A double click on a chip opens
// it for typing and changes nothing; each chip's tooltip names exactly what its presses do; a
// wheel turn that scrolls the strip changes no value on its way while a turn that starts on a
// control adjusts it, and only where the control is drawn (a knob's dial, a chip), never beside
// it on the card; the right button changes no knob or chip, and a click right after the click
// that closed a menu is a click of its own; a click on a pill or on any card's title, knob or
// chip (the EQ's too) leaves no unseen keyboard focus that the arrows, Return, Space or any other
// key can act on; and a press at any moment after a wheel scroll of the strip, during or after its
// snap to whole cards, acts on the card or pill under the pointer.

#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SizePresets.h"
#include "foundation/ui/SuiteSlider.h"
#include "rack/editor/FooterStatus.h"
#include "rack/editor/RackLayout.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/FocusChecks.h"
#include "tests/rack/editor/GestureTexts.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/TestSettings.h"

#include <algorithm>
#include <iostream>

namespace
{
using qb::test::HostLog;
using qb::test::joinWithOr;
using qb::test::kLeft;
using Cell = qb::rack::ui::RackV3Editor::Impl::Cell;

/** A rack window on the desktop holding one module of every kind that has a chip: the factory
    chain without its EQ (whose card has no chip until a band is chosen), then De-Ess, Gate,
    Image, Attack and Delay, eight cards, more than the strip shows at once. */
class CardGestureTest : public qb::test::RackWindowTest
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        open ({820, 748});
        ASSERT_TRUE (processor->removeModule (kEq));
        for (auto kind :
             {ModuleType::DeEss, ModuleType::Gate, ModuleType::Image, ModuleType::Attack, ModuleType::Delay})
            add (kind);
        editor->addToDesktop (0);
        tick();
        ASSERT_EQ (cards().size(), 8u);
    }

    /** Scrolls the strip so that `c` is its first visible card. */
    void showCard (Cell& c)
    {
        body().stripViewport.setViewPosition (c.getX(), 0);
        tick();
    }

    /** The host parameters a card control drives: its group, else its one parameter. */
    std::vector<juce::RangedAudioParameter*> driven (Cell& c, bool chip)
    {
        const auto& group = chip ? c.binding.chipGroup : c.binding.knobGroup;
        const bool grouped = chip ? c.chipGroupAttachment != nullptr : c.knobGroupAttachment != nullptr;
        std::vector<juce::RangedAudioParameter*> result;
        for (const auto& id :
             grouped ? group : juce::StringArray (chip ? c.binding.chipId : c.binding.knobId))
            result.push_back (&hostParameter (c.identity, id));
        return result;
    }

    static void moveAway (const std::vector<juce::RangedAudioParameter*>& parameters)
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (std::abs (p->getDefaultValue() - 0.3f) > 0.05f ? 0.3f : 0.7f);
        qb::test::pumpMessages (20);
    }

    static bool atDefaults (const std::vector<juce::RangedAudioParameter*>& parameters)
    {
        return std::all_of (parameters.begin(), parameters.end(),
                            [] (auto* p)
                            { return std::abs (p->getValue() - p->getDefaultValue()) < 1.0e-4f; });
    }

    /** The writes `log` heard to any of `parameters`. */
    static int writesTo (const HostLog& log, const std::vector<juce::RangedAudioParameter*>& parameters)
    {
        int n = 0;
        for (auto* p : parameters)
            n += log.writesTo (*p);
        return n;
    }

    /** Every host parameter of the rack, as plain values, to tell whether anything changed. */
    std::vector<float> everyValue() const
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    /** Sets every host parameter back to `values` (everyValue's). */
    void restore (const std::vector<float>& values)
    {
        for (auto* p : processor->getParameters())
            if (p->getValue() != values[(size_t) p->getParameterIndex()])
                p->setValueNotifyingHost (values[(size_t) p->getParameterIndex()]);
        qb::test::pumpMessages (20);
    }

    /** Each card's knob and, where it shows one, its chip, with the parameters it drives. */
    std::vector<std::pair<juce::Slider*, std::vector<juce::RangedAudioParameter*>>> knobsAndChips()
    {
        std::vector<std::pair<juce::Slider*, std::vector<juce::RangedAudioParameter*>>> found;
        for (auto* c : cards())
        {
            found.push_back ({&c->knob, driven (*c, false)});
            if (c->chip.isVisible())
                found.push_back ({&c->chip, driven (*c, true)});
        }
        return found;
    }
};

/** The card's value box (the chip's text across it). */
juce::Label& valueBoxOf (Cell& c)
{
    auto* box = qb::test::valueBoxOf (c.chip);
    jassert (box != nullptr);
    return *box;
}

void closeTyping (juce::Label& box)
{
    if (auto* field = box.getCurrentTextEditor())
        field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    qb::test::pumpUntil ([&box] { return box.getCurrentTextEditor() == nullptr; }, 2000);
}
} // namespace

//==============================================================================
TEST_F (CardGestureTest, ADoubleClickOnEveryChipOpensItForTypingAndChangesNothing)
{
    qb::test::PeerMouse mouse (*editor);
    for (auto* c : cards())
    {
        SCOPED_TRACE (c->getName());
        ASSERT_TRUE (c->chip.isVisible());
        showCard (*c);
        const auto parameters = driven (*c, true);
        moveAway (parameters);
        const auto before = everyValue();

        HostLog log (*processor);
        mouse.pause();
        mouse.doubleClick (c->chip);
        EXPECT_NE (valueBoxOf (*c).getCurrentTextEditor(), nullptr) << "the box opens for typing";
        EXPECT_EQ (log.writes.size(), 0u) << "nothing is written";
        for (auto* p : parameters)
            EXPECT_TRUE (log.gesturesOf (*p).replace ("[]", "").isEmpty()) << "every gesture is closed";
        EXPECT_EQ (everyValue(), before);
        closeTyping (valueBoxOf (*c));
        EXPECT_EQ (everyValue(), before) << "closing the box without typing changes nothing";
    }
}

TEST_F (CardGestureTest, EveryChipDoesExactlyWhatItsTooltipSays)
{
    // The presses a user might try on a chip, and the keys each holds.
    struct Press
    {
        juce::String name;
        juce::ModifierKeys keys;
        int clicks;
    };
    const Press presses[] = {
        {"double click", {}, 2},
        {qb::ui::optionKeyName() + " + click", juce::ModifierKeys::altModifier, 1},
        {qb::ui::commandKeyName() + " + click", juce::ModifierKeys::commandModifier, 1},
    };

    qb::test::PeerMouse mouse (*editor);
    for (auto* c : cards())
    {
        SCOPED_TRACE (c->getName());
        showCard (*c);
        const auto parameters = driven (*c, true);
        juce::StringArray resets, types;
        for (const auto& press : presses)
        {
            SCOPED_TRACE (press.name);
            moveAway (parameters);
            HostLog log (*processor);
            mouse.pause();
            for (int click = 0; click < press.clicks; ++click)
                mouse.clickHolding (c->chip, press.keys);
            qb::test::pumpMessages (10);
            if (atDefaults (parameters))
                resets.add (press.name);
            if (valueBoxOf (*c).getCurrentTextEditor() != nullptr)
                types.add (press.name);
            closeTyping (valueBoxOf (*c));
            for (auto* p : parameters)
                EXPECT_TRUE (log.gesturesOf (*p).replace ("[]", "").isEmpty()) << "every gesture is closed";
        }

        // "drag or scroll to adjust": both move the value.
        moveAway (parameters);
        {
            HostLog log (*processor);
            mouse.pause();
            mouse.press (c->chip, kLeft, c->chip.getLocalBounds().getCentre().toFloat());
            mouse.dragTo (c->chip,
                          c->chip.getLocalBounds().getCentre().toFloat() + juce::Point<float> (25.0f, 0.0f));
            mouse.release();
            EXPECT_GT (writesTo (log, parameters), 0) << "a drag adjusts";
        }
        {
            HostLog log (*processor);
            mouse.pause();
            mouse.moveTo (c->chip);
            mouse.wheel (0.25f);
            EXPECT_GT (writesTo (log, parameters), 0) << "a wheel turn that starts on the chip adjusts it";
        }

        const auto grouped = c->chipGroupAttachment != nullptr;
        const auto expected = c->chipCaption.getText() + (grouped ? ", all four bands" : "") +
                              ": drag or scroll to adjust; " + joinWithOr (resets) +
                              " to reset to default; " + joinWithOr (types) + " to type.";
        EXPECT_EQ (c->chip.getTooltip(), expected);
        EXPECT_TRUE (types == juce::StringArray ("double click")) << types.joinIntoString ("|");
    }
}

TEST_F (CardGestureTest, TheRightButtonChangesNoValueOnAnyKnobOrChip)
{
    // Held, clicked, dragged either way or double clicked, the right button writes nothing.
    qb::test::PeerMouse mouse (*editor);
    for (const auto& found : knobsAndChips())
    {
        // Plain names: the clang of the warning gate lets no lambda capture a structured binding.
        auto* control = found.first;
        const auto& parameters = found.second;
        auto& cell = *control->findParentComponentOfClass<Cell>();
        SCOPED_TRACE (cell.getName() + (control == &cell.knob ? ", its knob" : ", its chip"));
        showCard (cell);
        const auto at = control->getLocalBounds().toFloat().getCentre();
        const auto drag = [&] (float direction)
        {
            mouse.press (*control, qb::test::kRight, at);
            mouse.dragTo (*control, at + juce::Point<float> (12.0f, -12.0f) * direction);
            mouse.dragTo (*control, at + juce::Point<float> (30.0f, -30.0f) * direction);
            mouse.release();
        };
        const std::pair<const char*, std::function<void()>> gestures[] = {
            {"a right click", [&] { mouse.click (*control, qb::test::kRight, at); }},
            {"a right drag up and right", [&] { drag (1.0f); }},
            {"a right drag down and left", [&] { drag (-1.0f); }},
            {"a right double click",
             [&]
             {
                 mouse.click (*control, qb::test::kRight, at);
                 mouse.click (*control, qb::test::kRight, at);
             }},
        };
        for (const auto& [name, gesture] : gestures)
        {
            moveAway (parameters);
            const auto before = everyValue();
            HostLog log (*processor);
            mouse.pause();
            gesture();
            closeEveryMenu();
            EXPECT_EQ (everyValue(), before) << name << " changed a value";
            EXPECT_TRUE (log.gestures.empty()) << name << " began a gesture";
            closeTyping (valueBoxOf (cell));
        }
    }
}

TEST_F (CardGestureTest, AClickRightAfterTheClickThatClosedAMenuIsAClickOfItsOwn)
{
    // The click that closes a menu is never the first half of a double click: a click on the
    // same spot at once does what a click of its own does on every knob and chip, resets nothing
    // and opens no box.
    qb::test::PeerMouse mouse (*editor);
    for (const auto& found : knobsAndChips())
    {
        // Plain names: the clang of the warning gate lets no lambda capture a structured binding.
        auto* control = found.first;
        const auto& parameters = found.second;
        auto& cell = *control->findParentComponentOfClass<Cell>();
        SCOPED_TRACE (cell.getName() + (control == &cell.knob ? ", its knob" : ", its chip"));
        showCard (cell);
        moveAway (parameters);
        const auto start = everyValue();
        const auto at = control->getLocalBounds().toFloat().getCentre();
        const auto click = [&] (bool afterAMenu)
        {
            restore (start);
            if (afterAMenu)
            {
                EXPECT_TRUE (openMenuAndGoTo (mouse, *control, at)) << "a menu stayed open";
                mouse.click (*control, kLeft, at);
                EXPECT_FALSE (aModalIsOpen()) << "the click closed the menu";
                EXPECT_EQ (everyValue(), start) << "the click that closed the menu did only that";
            }
            else
            {
                mouse.pause();
            }
            mouse.click (*control, kLeft, at);
            qb::test::pumpMessages (10);
            const auto outcome =
                std::make_pair (everyValue(), valueBoxOf (cell).getCurrentTextEditor() != nullptr);
            closeTyping (valueBoxOf (cell));
            closeEveryMenu();
            return outcome;
        };
        const auto alone = click (false);
        const auto afterAMenu = click (true);
        EXPECT_EQ (afterAMenu.first, alone.first) << "the click set what a click of its own sets";
        EXPECT_EQ (afterAMenu.second, alone.second) << "the click opened typing as a click of its own does";
    }
}

//==============================================================================
TEST_F (CardGestureTest, AWheelTurnThatScrollsTheStripChangesNoValueOnItsWay)
{
    qb::test::PeerMouse mouse (*editor);
    auto& first = *cards().front();
    showCard (first);
    body().stripViewport.setViewPosition (0, 0);

    // The pointer rests at the height of the chips, on a part of a card that is no control, so
    // that the scrolling brings knobs and chips under it.
    const auto chipRow = first.chip.getBounds().getCentreY();
    std::optional<juce::Point<float>> start;
    for (int x = 0; x < first.getWidth() && !start; ++x)
    {
        const auto at = editor->getLocalPoint (&first, juce::Point<int> (x, chipRow));
        auto* under = editor->getComponentAt (at);
        if (under != nullptr && dynamic_cast<juce::Slider*> (under) == nullptr &&
            (under == &first || under == &body().stripContent))
            start = juce::Point<float> ((float) x, (float) chipRow);
    }
    ASSERT_TRUE (start.has_value()) << "a card has room beside its controls";
    mouse.moveTo (first, *start);

    const auto before = everyValue();
    const auto focusBefore = processor->focusedIdentity();
    HostLog log (*processor);
    int controlsPassed = 0;
    for (int step = 0; step < 60; ++step)
    {
        // The hand drifts a little now and then while it turns the wheel.
        if (step % 5 == 4)
            mouse.moveTo (*editor,
                          mouse.pointer() + juce::Point<float> (step % 10 == 4 ? 8.0f : -8.0f, 0.0f));
        mouse.wheel (-0.1f);
        auto* under = editor->getComponentAt (mouse.pointer().roundToInt());
        for (auto* c = under; c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<juce::Slider*> (c) != nullptr)
            {
                ++controlsPassed;
                break;
            }
    }
    EXPECT_GT (body().stripViewport.getViewPositionX(), first.getWidth()) << "the strip scrolled";
    EXPECT_GT (controlsPassed, 0) << "knobs or chips passed under the pointer";
    EXPECT_EQ (everyValue(), before) << "no value changed on the way";
    EXPECT_TRUE (log.gestures.empty());
    EXPECT_EQ (processor->focusedIdentity(), focusBefore) << "no module was focused on the way";

    // A new wheel turn that starts on a control adjusts it: after a rest …
    const auto view = body().stripViewport.getViewPosition();
    auto shownCard = [&]() -> Cell*
    {
        const auto visible = body().stripViewport.getScreenBounds();
        for (auto* c : cards())
            if (visible.contains (c->knob.getScreenBounds()) && visible.contains (c->chip.getScreenBounds()))
                return c;
        return nullptr;
    };
    auto* shown = shownCard();
    ASSERT_NE (shown, nullptr);
    // A turn towards the end the value is further from (a Gate's ratio starts at its top).
    auto turnFor = [this] (Cell& c, bool chip)
    { return driven (c, chip).front()->getValue() > 0.5f ? -0.25f : 0.25f; };
    mouse.pause();
    mouse.moveTo (shown->chip);
    mouse.wheel (turnFor (*shown, true));
    EXPECT_GT (writesTo (log, driven (*shown, true)), 0) << "a turn that starts on the chip adjusts it";
    EXPECT_EQ (body().stripViewport.getViewPosition(), view) << "and does not scroll";

    // … and at once after the pointer moved onto another control.
    const auto knobWrites = writesTo (log, driven (*shown, false));
    mouse.moveTo (shown->knob);
    mouse.wheel (turnFor (*shown, false));
    EXPECT_GT (writesTo (log, driven (*shown, false)), knobWrites)
        << "the knob takes a turn that starts on it";
}

//==============================================================================
TEST_F (CardGestureTest, AfterClicksOnPillsAndCardsNoKeyFindsAnUnseenFocusToActOn)
{
    // Every card, the EQ's too: it takes the Delay's place (a rack holds eight).
    ASSERT_TRUE (processor->removeModule (processor->liveOrder().back()));
    tick();
    add (ModuleType::Eq);
    qb::test::PeerMouse mouse (*editor);
    auto& color = card (kColor);

    struct Step
    {
        juce::String label;
        std::function<void()> clicks;
    };
    std::vector<Step> steps{
        {"the header's power pill twice, then a card",
         [&]
         {
             mouse.click (body().headerPower, kLeft);
             mouse.pause();
             mouse.click (body().headerPower, kLeft);
             mouse.pause();
             tick();
             mouse.click (card (kComp), kLeft, juce::Point<float> (40.0f, 15.0f));
         }},
        {"a card's power pill twice, then another card",
         [&]
         {
             showCard (color);
             mouse.click (color.power, kLeft);
             mouse.pause();
             mouse.click (color.power, kLeft);
             mouse.pause();
             tick();
             mouse.click (card (kComp), kLeft, juce::Point<float> (40.0f, 15.0f));
         }},
    };
    // Each card's title, knob and chip (where it shows one) without moving.
    for (auto* c : cards())
        for (const juce::String part : {"title", "knob", "chip"})
            steps.push_back ({"the " + part + " of the card of kind " + juce::String ((int) c->identity.type),
                              [this, &mouse, id = c->identity, part]
                              {
                                  auto& cell = card (id);
                                  showCard (cell);
                                  if (part == "title")
                                      mouse.click (cell, kLeft, juce::Point<float> (40.0f, 15.0f));
                                  else if (part == "knob")
                                      mouse.click (cell.knob, kLeft);
                                  else if (cell.chip.isShowing())
                                      mouse.click (cell.chip, kLeft);
                              }});

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        mouse.pause();
        step.clicks();
        mouse.pause();
        tick();
        EXPECT_TRUE (qb::test::focusIsSeen (*editor))
            << "an unseen keyboard focus on "
            << qb::test::describeComponent (juce::Component::getCurrentlyFocusedComponent());
        const auto before = everyValue();
        const auto order = processor->liveOrder();
        HostLog log (*processor);
        for (const auto& key : qb::test::keysAfterAClick())
        {
            peer->handleKeyPress (key);
            qb::test::pumpMessages (5);
            tick();
            EXPECT_TRUE (qb::test::focusIsSeen (*editor))
                << key.getTextDescription() << " leaves an unseen keyboard focus on "
                << qb::test::describeComponent (juce::Component::getCurrentlyFocusedComponent());
        }
        EXPECT_EQ (everyValue(), before) << "a key changed a value";
        EXPECT_TRUE (log.writes.empty());
        EXPECT_EQ (processor->liveOrder(), order);
    }
}

//==============================================================================
namespace
{
/** One notch of an X11 mouse wheel (buttons 4 and 5), as JUCE reports it. */
constexpr float kNotch = 50.0f / 256.0f;

/** The card at `at` (window coordinates), and what of it a press there lands on: the card
    itself (its header), its power pill, or another of its controls. */
struct UnderPointer
{
    Cell* card = nullptr;
    bool onPill = false;
    bool onHeader = false;
};

UnderPointer underPointer (juce::Component& window, juce::Point<float> at)
{
    UnderPointer found;
    auto* deepest = window.getComponentAt (at.roundToInt());
    found.onHeader = dynamic_cast<Cell*> (deepest) != nullptr;
    for (auto* c = deepest; c != nullptr; c = c->getParentComponent())
    {
        if (auto* cell = dynamic_cast<Cell*> (c))
        {
            found.card = cell;
            break;
        }
        if (dynamic_cast<qb::rack::ui::ModulePowerButton*> (c) != nullptr)
            found.onPill = true;
    }
    return found;
}
} // namespace

TEST_F (CardGestureTest, APressAtAnyMomentAfterAScrollActsOnWhatIsDrawnUnderThePointerAndKeepsItThere)
{
    // The wheel moves the strip by whole cards, so a strip it scrolled rests on a card edge and
    // never moves again by itself. A drag of the scroll bar may leave it between two cards; it
    // snaps to whole cards four ticks after the scroll stops, the end of the user's scroll: a
    // press before the snap stops it, a press at it or after it acts on what is drawn under the
    // pointer then, and what the press went to stays under the pointer. When the program left the
    // strip between two cards, the snap moves the layout under a pointer the user did not move,
    // and a press on what it brought there within the double-click time is taken, as after any
    // move the user did not make.
    qb::test::PeerMouse mouse (*editor);
    auto& viewport = body().stripViewport;
    const int pitch = body().stripPitch;
    ASSERT_GT (pitch, 0);

    enum class Scroll
    {
        wheel,
        scrollBar,
        program
    };
    struct Case
    {
        const char* label;
        bool onPill;
        Scroll scroll;
        /** Notches of the wheel towards the user, and the time between two of them. */
        int notches, gapMs;
        /** Ticks of the window's clock (33 ms) between the scroll and the press. */
        int ticks;
        bool acts;
        /** How far into the second card's header the pointer rests: near its left edge, the snap
            after a scroll by 132 pixels brings another card there. */
        int headerX = 80;
    };
    constexpr int kSnapTick = 5; // the strip snaps on the fifth tick after it stopped
    const Case cases[]{
        {"a card's header, three notches 30 ms apart, at once", false, Scroll::wheel, 3, 30, 0, true},
        {"a card's header, three notches 30 ms apart, 100 ms later", false, Scroll::wheel, 3, 30, 3, true},
        {"a card's header, five notches 30 ms apart, 100 ms later", false, Scroll::wheel, 5, 30, 3, true},
        {"a card's header, two notches 100 ms apart, 170 ms later", false, Scroll::wheel, 2, 100, kSnapTick,
         true},
        {"a pill, four notches 10 ms apart, 300 ms later", true, Scroll::wheel, 4, 10, kSnapTick + 4, true},
        {"a pill, one notch, at once", true, Scroll::wheel, 1, 0, 0, true},
        {"a card's header, before the scroll bar's snap", false, Scroll::scrollBar, 0, 0, 2, true},
        {"a card's header near its edge, before the scroll bar's snap", false, Scroll::scrollBar, 0, 0, 2,
         true, 20},
        {"a card's header near its edge, after the scroll bar's snap", false, Scroll::scrollBar, 0, 0,
         kSnapTick + 2, true, 20},
        {"a card's header, at the scroll bar's snap", false, Scroll::scrollBar, 0, 0, kSnapTick, true},
        {"a card's header, 300 ms after the scroll bar's snap", false, Scroll::scrollBar, 0, 0, kSnapTick + 9,
         true},
        {"a pill, before the scroll bar's snap", true, Scroll::scrollBar, 0, 0, 2, true},
        {"a pill, 200 ms after the scroll bar's snap", true, Scroll::scrollBar, 0, 0, kSnapTick + 6, true},
        {"a card's header, the program's scroll snapping under the pointer", false, Scroll::program, 0, 0,
         kSnapTick, false},
        {"a card's header, 700 ms after the program's scroll snapped", false, Scroll::program, 0, 0,
         kSnapTick + 21, true},
        {"a pill, the program's scroll snapping under the pointer", true, Scroll::program, 0, 0, kSnapTick,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_EQ (cards().size(), 8u) << "no press removed a card";
        // The strip at its start, aligned, the first card focused, every module on.
        viewport.setViewPosition (0, 0);
        for (auto* card : cards())
            setPower (card->identity, true);
        focus (cards().front()->identity);
        for (int i = 0; i < kSnapTick + 1; ++i)
            tick();
        ASSERT_EQ (viewport.getViewPositionX(), 0);

        // The pointer on the second card's header (at its foot, clear of the pill and the remove
        // button), or on its pill, where a header or a pill lies also once the strip moved by
        // whole cards, or by 132 or 176 pixels and snapped.
        auto& aimed = *cards()[1];
        const auto spot = c.onPill
                              ? editor->getLocalPoint (&aimed.power, aimed.power.getLocalBounds().getCentre())
                              : editor->getLocalPoint (&aimed, juce::Point<int> (c.headerX, 31));
        const int between = c.onPill ? 176 : 132;
        mouse.pause();
        int ticksLeft = c.ticks;
        if (c.scroll == Scroll::wheel)
        {
            mouse.moveTo (*editor, spot.toFloat());
            for (int n = 0; n < c.notches; ++n)
            {
                if (n > 0)
                {
                    // The window's clock runs between the notches.
                    mouse.letTimePass (std::max (0, c.gapMs - 20));
                    for (int t = 0; t < c.gapMs / 33; ++t)
                        tick();
                }
                mouse.wheel (-kNotch);
            }
            EXPECT_EQ (viewport.getViewPositionX(), std::min (c.notches, 4) * pitch)
                << "every notch moves the strip one card";
        }
        else if (c.scroll == Scroll::scrollBar)
        {
            // The thumb (half the bar: the strip shows half its cards) dragged by half the
            // distance the view moves.
            auto& bar = viewport.getHorizontalScrollBar();
            ASSERT_TRUE (bar.isVisible());
            const auto grab =
                juce::Point<float> ((float) bar.getWidth() / 4.0f, (float) bar.getHeight() / 2.0f);
            mouse.press (bar, kLeft, grab);
            mouse.dragTo (bar, grab + juce::Point<float> ((float) between / 2.0f, 0.0f));
            mouse.release();
            qb::test::pumpMessages (5);
            ASSERT_EQ (viewport.getViewPositionX(), between) << "the thumb's drag scrolled the strip";
            mouse.moveTo (*editor, spot.toFloat());
        }
        else
        {
            // The program scrolls while the pointer rests elsewhere; the pointer comes onto the
            // spot afterwards, so only the snap moves the layout under it.
            mouse.moveTo (*editor, juce::Point<float> (4.0f, (float) editor->getHeight() - 4.0f));
            viewport.setViewPosition (between, 0);
            tick();
            mouse.wait (600);
            mouse.moveTo (*editor, spot.toFloat());
            --ticksLeft;
        }

        for (int i = 0; i < ticksLeft; ++i)
        {
            mouse.letTimePass (33);
            tick();
        }
        if (c.scroll != Scroll::wheel)
        {
            const bool snapped = viewport.getViewPositionX() % pitch == 0;
            EXPECT_EQ (snapped, c.ticks >= kSnapTick) << "the strip is at " << viewport.getViewPositionX();
        }

        const auto at = mouse.pointer();
        const auto under = underPointer (*editor, at);
        ASSERT_NE (under.card, nullptr) << "a card under the pointer";
        ASSERT_EQ (under.onPill, c.onPill);
        ASSERT_EQ (under.onHeader, !c.onPill);
        const auto identity = under.card->identity;
        ASSERT_FALSE (identity == cards().front()->identity) << "a card other than the focused one";
        mouse.click (*editor, kLeft, at);
        qb::test::pumpMessages (10);
        for (int i = 0; i < kSnapTick + 3; ++i)
        {
            mouse.letTimePass (33);
            tick();
        }

        const bool acted =
            c.onPill ? !processor->powered (identity) : processor->focusedIdentity() == identity;
        EXPECT_EQ (acted, c.acts) << (c.onPill ? "the pill drawn under the pointer turned its module off"
                                               : "the card drawn under the pointer is focused");
        if (c.onPill && acted)
        {
            EXPECT_TRUE (processor->focusedIdentity() == identity) << "and focused it";
        }
        const auto afterwards = underPointer (*editor, at);
        ASSERT_NE (afterwards.card, nullptr);
        EXPECT_TRUE (afterwards.card->identity == identity)
            << "the card the press went to stays under the pointer, the strip at "
            << viewport.getViewPositionX();
    }
}

//==============================================================================
TEST_F (CardGestureTest, EveryNotchOfTheWheelMovesTheStripOneCardHoweverFastTheyCome)
{
    // Notches 10, 30, 100 and 250 ms apart, the window's clock running between them (a snap
    // could align the strip between slow notches): n notches move the strip n cards, as far as
    // it goes, both ways, and the strip stays there.
    qb::test::PeerMouse mouse (*editor);
    auto& viewport = body().stripViewport;
    const int pitch = body().stripPitch;
    const int last = body().stripContent.getWidth() - viewport.getViewWidth();
    ASSERT_GT (pitch, 0);
    ASSERT_EQ (last, 4 * pitch) << "eight cards, four in view";
    auto& header = *cards()[1];

    juce::String table;
    for (const int gapMs : {10, 30, 100, 250})
        for (const int notches : {1, 2, 3, 5})
        {
            const auto label = juce::String (notches) + " notches " + juce::String (gapMs) + " ms apart";
            SCOPED_TRACE (label);
            const auto turn = [&] (float notch)
            {
                for (int n = 0; n < notches; ++n)
                {
                    if (n > 0)
                    {
                        mouse.letTimePass (std::max (0, gapMs - 20));
                        for (int t = 0; t < gapMs / 33; ++t)
                            tick();
                    }
                    mouse.wheel (notch);
                }
                // Time for a snap, were one due.
                for (int t = 0; t < 10; ++t)
                {
                    mouse.letTimePass (33);
                    tick();
                }
                return viewport.getViewPositionX();
            };
            viewport.setViewPosition (0, 0);
            tick();
            mouse.pause();
            mouse.moveTo (header, juce::Point<float> (40.0f, 15.0f));
            const auto there = turn (-kNotch);
            const auto back = turn (kNotch);
            table << label.paddedRight (' ', 26) << "to " << there / (double) pitch << " cards, back to "
                  << back / (double) pitch << "\n";
            EXPECT_EQ (there, std::min (notches * pitch, last)) << "towards the end";
            EXPECT_EQ (back, std::max (0, there - notches * pitch)) << "and back";
        }
    std::cout << table;
}

//==============================================================================
TEST_F (CardGestureTest, NoTurnThatBeginsOnACardsBodyOrHeaderWritesAParameterAtAnySize)
{
    // At each size, on every kind's card: the pointer rests on the header or on the body where no
    // control is drawn (the card itself, or a knob's box beside its dial); the wheel turns three
    // notches one way, the hand stops (longer than a turn's pause) and turns three back, the
    // pointer still all along. The strip scrolls under it, bringing other cards' dials and boxes
    // there; none is turned, and no card is focused.
    qb::test::PeerMouse mouse (*editor);
    auto& viewport = body().stripViewport;
    const auto spotsOn = [] (Cell& card)
    {
        std::vector<std::pair<const char*, juce::Point<int>>> spots{{"the header", {40, 15}}};
        std::vector<juce::Point<int>> body;
        for (int y = Cell::kDragRowHeight + 2; y < card.getHeight() - 4; y += 6)
            for (int x = 6; x < card.getWidth() - 6; x += 6)
            {
                auto* under = card.getComponentAt (x, y);
                auto* slider = dynamic_cast<qb::ui::SuiteSlider*> (under);
                if (under == &card ||
                    (slider != nullptr && !slider->isDrawnAt (slider->getLocalPoint (
                                              &card, juce::Point<float> ((float) x, (float) y)))))
                    body.push_back ({x, y});
            }
        if (!body.empty())
        {
            spots.push_back ({"the body", body.front()});
            spots.push_back ({"the body", body[body.size() / 2]});
            spots.push_back ({"the body", body.back()});
        }
        return spots;
    };
    const auto walk = [&] (juce::Point<int> size)
    {
        editor->setSize (size.x, size.y);
        tick();
        const int last = body().stripContent.getWidth() - viewport.getViewWidth();
        ASSERT_GT (last, 0) << "the strip scrolls";
        for (auto* card : cards())
            for (const auto& [place, at] : spotsOn (*card))
            {
                const auto label = qb::rack::ui::modulePresentationLabel (card->identity) + ", " + place +
                                   " at " + at.toString() + ", " + size.toString();
                SCOPED_TRACE (label);
                focus (card == cards().front() ? cards()[1]->identity : cards().front()->identity);
                // The card in view; the turn goes first the way the strip has more room.
                viewport.setViewPosition (std::min (card->getX(), last), 0);
                tick();
                const auto view = viewport.getViewPositionX();
                const float away = last - view >= view ? -kNotch : kNotch;
                const auto focusBefore = processor->focusedIdentity();
                HostLog log (*processor);
                mouse.pause();
                mouse.moveTo (*card, at.toFloat());
                std::vector<int> scrolledTo;
                for (const auto& [notch, gapMs] : {std::pair (away, 30), std::pair (-away, 100)})
                {
                    for (int n = 0; n < 3; ++n)
                    {
                        mouse.letTimePass (gapMs - 20);
                        for (int t = 0; t < gapMs / 33; ++t)
                            tick();
                        mouse.wheel (notch);
                    }
                    scrolledTo.push_back (viewport.getViewPositionX());
                    mouse.holdStill (800);
                    for (int t = 0; t < 4; ++t)
                        tick();
                }
                EXPECT_NE (scrolledTo.front(), view) << "the strip scrolled";
                EXPECT_NE (scrolledTo.back(), scrolledTo.front()) << "and back";
                EXPECT_TRUE (log.writes.empty()) << "no parameter written";
                EXPECT_TRUE (log.gestures.empty());
                EXPECT_TRUE (processor->focusedIdentity() == focusBefore) << "no card focused";
            }
    };
    for (int i = 0; i < (int) qb::ui::model::kSizePresets.size(); ++i)
        walk (qb::rack::ui::layout::presetWindowSize (i));

    // The EQ's card too, in the Delay's place (a rack holds eight).
    ASSERT_TRUE (processor->removeModule (processor->liveOrder().back()));
    tick();
    add (ModuleType::Eq);
    for (int i = 0; i < (int) qb::ui::model::kSizePresets.size(); ++i)
        walk (qb::rack::ui::layout::presetWindowSize (i));
}

//==============================================================================
TEST_F (CardGestureTest, RemovingACardKeepsTheStripWhereItWasAndBringsItsNeighbourUnderThePointer)
{
    // At each place of the strip, a click on the × of the first or the last card in view, that
    // card focused or another one (the first of the chain, mostly out of view): the strip stays
    // where it was, moved only as far as its shorter content needs to fill the view; under the
    // pointer lies the × of the removed card's neighbour, and the focus goes to the first module
    // when the focused one was removed, without scrolling the strip.
    qb::test::PeerMouse mouse (*editor);
    auto& viewport = body().stripViewport;
    const int pitch = body().stripPitch;
    const auto order = processor->liveOrder();
    ASSERT_EQ (order.size(), 8u);
    constexpr int kInView = 4;
    const auto removeButtonUnder = [&] (juce::Point<float> at) -> Cell*
    {
        auto* c = editor->getComponentAt (at.roundToInt());
        for (auto* card : cards())
            if (c == &card->removeButton)
                return card;
        return nullptr;
    };

    for (int first = 0; first <= 8 - kInView; ++first)
        for (const int slot : {0, kInView - 1})
            for (const bool focusedOne : {true, false})
            {
                const int k = first + slot;
                const auto removed = order[(size_t) k];
                const auto focused = focusedOne ? removed : order[k == 0 ? 1 : 0];
                SCOPED_TRACE ("strip at card " + juce::String (first + 1) + ", the × of card " +
                              juce::String (k + 1) + (focusedOne ? ", focused" : ", another focused"));
                focus (focused);
                viewport.setViewPosition (first * pitch, 0);
                for (int t = 0; t < 6; ++t)
                    tick();
                ASSERT_EQ (viewport.getViewPositionX(), first * pitch);

                auto& card = *cards()[(size_t) k];
                const auto at =
                    editor->getLocalPoint (&card.removeButton, card.removeButton.getLocalBounds().getCentre())
                        .toFloat();
                mouse.pause();
                mouse.moveTo (*editor, at);
                ASSERT_EQ (removeButtonUnder (at), &card);
                mouse.click (*editor, kLeft, at);
                qb::test::pumpMessages (5);
                for (int t = 0; t < 6; ++t)
                    tick();

                auto after = order;
                after.erase (after.begin() + k);
                ASSERT_EQ (processor->liveOrder(), after) << "the card was removed";
                const int lastX = ((int) after.size() - kInView) * pitch;
                const bool filled = first * pitch <= lastX;
                EXPECT_EQ (viewport.getViewPositionX(), std::min (first * pitch, lastX))
                    << "the strip stays where it was as far as its content reaches";
                auto* neighbour = removeButtonUnder (at);
                ASSERT_NE (neighbour, nullptr) << "a × under the pointer";
                EXPECT_TRUE (neighbour->identity == order[(size_t) (filled ? k + 1 : k - 1)])
                    << "the removed card's neighbour, not "
                    << qb::rack::ui::modulePresentationLabel (neighbour->identity);
                EXPECT_TRUE (processor->focusedIdentity() == (focusedOne ? after.front() : focused))
                    << "the focus";

                // The chain as it was.
                ASSERT_TRUE (processor->restoreModule (removed, processor->revision()));
                tick();
                ASSERT_TRUE (processor->reorderModules (order, processor->revision()));
                tick();
                ASSERT_EQ (processor->liveOrder(), order);
            }
}

//==============================================================================
TEST_F (CardGestureTest,
        TheWheelTurnsACardsControlOnlyWhereItIsDrawnAndElsewhereScrollsTheStripAsOverTheHeader)
{
    // On every kind's card: a turn over the knob's dial or the chip adjusts that control; beside
    // the dial (inside the knob's box, where nothing is drawn), over a caption or the card's empty
    // body, it scrolls the strip as over the card's header, changing no value and focusing nothing.
    qb::test::PeerMouse mouse (*editor);
    struct Place
    {
        const char* name;
        /** Which control a turn there adjusts: the knob, the chip, or none (the strip scrolls). */
        enum class Turns
        {
            knob,
            chip,
            nothing
        } turns;
        /** Where on the card, or none where the card has no such place. */
        std::function<std::optional<juce::Point<int>> (Cell&)> at;
    };
    using Turns = Place::Turns;
    const auto centreOf = [] (juce::Component& c) -> std::optional<juce::Point<int>>
    {
        if (!c.isVisible())
            return std::nullopt;
        return c.getBounds().getCentre();
    };
    const Place places[]{
        {"the header", Turns::nothing, [] (Cell&) { return juce::Point<int> (40, 15); }},
        {"the knob's dial", Turns::knob, [&] (Cell& c) { return centreOf (c.knob); }},
        {"beside the dial, inside the knob's box", Turns::nothing,
         [] (Cell& c) { return std::optional (c.knob.getBounds().getTopLeft() + juce::Point<int> (2, 2)); }},
        {"beside the dial, at the foot of the knob's box", Turns::nothing,
         [] (Cell& c)
         { return std::optional (c.knob.getBounds().getBottomRight() - juce::Point<int> (3, 3)); }},
        {"the knob's caption", Turns::nothing, [&] (Cell& c) { return centreOf (c.knobCaption); }},
        {"the chip", Turns::chip, [&] (Cell& c) { return centreOf (c.chip); }},
        {"the chip's caption", Turns::nothing, [&] (Cell& c) { return centreOf (c.chipCaption); }},
        {"the card's empty body", Turns::nothing,
         [] (Cell& c) -> std::optional<juce::Point<int>>
         {
             // Below the header, the first place where nothing but the card lies.
             for (int y = c.knob.getY(); y < c.getHeight() - 4; y += 4)
                 for (int x = 4; x < c.getWidth() - 4; x += 4)
                     if (c.getComponentAt (x, y) == &c)
                         return juce::Point<int> (x, y);
             return std::nullopt;
         }},
    };

    juce::String table;
    const auto walk = [&] (Cell& card)
    {
        for (const auto& place : places)
        {
            const auto at = place.at (card);
            if (!at.has_value())
                continue;
            const auto label = qb::rack::ui::modulePresentationLabel (card.identity) + ", " + place.name;
            SCOPED_TRACE (label);
            // Another card focused first: a focus lays the strip out, which reveals the focused card.
            focus (cards().front() == &card ? cards()[1]->identity : cards().front()->identity);
            showCard (card);
            const auto focusBefore = processor->focusedIdentity();
            const auto before = everyValue();
            const auto view = body().stripViewport.getViewPositionX();
            const bool chip = place.turns == Turns::chip;
            const auto controlled = driven (card, chip);
            // Towards the end the strip can scroll to, or, on a control, away from the end its
            // value stands at.
            float turn = view > 0 ? kNotch : -kNotch;
            if (place.turns != Turns::nothing)
                turn = controlled.front()->getValue() > 0.5f ? -kNotch : kNotch;

            HostLog log (*processor);
            mouse.pause();
            mouse.moveTo (card, at->toFloat());
            mouse.wheel (turn);
            qb::test::pumpMessages (5);
            const bool scrolled = body().stripViewport.getViewPositionX() != view;
            const bool turned = writesTo (log, controlled) > 0;
            const bool changed = everyValue() != before;
            const auto outcome = turned     ? (chip ? "turns the chip" : "turns the knob")
                                 : changed  ? "changes another value"
                                 : scrolled ? "scrolls the strip"
                                            : "does nothing";
            table << label.paddedRight (' ', 60) << outcome << "\n";
            if (place.turns == Turns::nothing)
            {
                EXPECT_TRUE (scrolled) << "the strip scrolls as over the header";
                EXPECT_FALSE (changed) << "no value changed";
                EXPECT_TRUE (processor->focusedIdentity() == focusBefore) << "no card was focused";
            }
            else
            {
                EXPECT_TRUE (turned) << "the control under the pointer turns";
                EXPECT_FALSE (scrolled) << "the strip stays";
            }
            restore (before);
        }
    };

    for (auto* card : cards())
        walk (*card);

    // A turn that starts on the dial and drifts a few pixels off it, still inside the knob's box,
    // goes on turning the knob (a gesture keeps its control while the hand stays within 6 px).
    {
        auto& attack = card (idOf (ModuleType::Attack));
        focus (attack.identity);
        showCard (attack);
        const auto centre = attack.knob.getBounds().getCentre().toFloat();
        const auto radius = 0.5f * (float) std::min (attack.knob.getWidth(), attack.knob.getHeight());
        ASSERT_GT ((float) attack.knob.getWidth() * 0.5f, radius + 4.0f)
            << "the knob's box is wider than its dial";
        const auto view = body().stripViewport.getViewPositionX();
        const auto controlled = driven (attack, false);
        const float turn = controlled.front()->getValue() > 0.5f ? -kNotch : kNotch;
        mouse.pause();
        mouse.moveTo (attack, centre + juce::Point<float> (radius - 2.0f, 0.0f));
        mouse.wheel (turn);
        HostLog log (*processor);
        mouse.moveTo (attack, centre + juce::Point<float> (radius + 2.0f, 0.0f));
        mouse.wheel (turn);
        EXPECT_GT (writesTo (log, controlled), 0) << "the drifting turn goes on turning the knob";
        EXPECT_EQ (body().stripViewport.getViewPositionX(), view) << "and scrolls nothing";
    }

    // The EQ's card too, in the Delay's place (a rack holds eight).
    ASSERT_TRUE (processor->removeModule (processor->liveOrder().back()));
    tick();
    add (ModuleType::Eq);
    walk (card (idOf (ModuleType::Eq)));
    std::cout << table;
}
