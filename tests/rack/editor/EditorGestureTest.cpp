// One rule for the mouse in all nine module editors, as the rack shows them: a real rack window on
// the desktop (a virtual display), the module focused, every drawer, panel and band control open
// (the EQ's docked and floating), a mouse whose events JUCE dispatches itself (PeerMouse) and
// values read from the rack's host parameters. The controls are found by what they do, not by
// their types: every component a press reaches whose drag writes a value over a range is a value
// control, pressed where it is drawn (a slider's track or knob, each handle a control says it has
// (GrabPoints), else its middle); each kind's row says how many it must yield, so none drops out
// unseen. For each: a drag and a wheel turn that starts on it adjust it, and a sideways swipe
// adjusts it as a turn does (JUCE's sliders read the larger axis); an Alt-click and a Ctrl-click
// reset it to its default, and so does a double click unless the control is its own value text
// (then a double click types); its value box opens for typing on a double click (a single click in
// the Color editor) and changes nothing by that; and its tooltip names exactly these gestures. The
// right button, held, clicked, dragged or double clicked, changes none of them; a click right after
// the click that closed a menu on the same spot is a click of its own, never a double click. A
// scroll that starts where no control is changes nothing whatever it passes over, its middle or
// its handles. Where the keyboard focus goes after a click: FocusWalkTest.

#include "foundation/ui/GrabPoints.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SliderRow.h"
#include "modules/attack/ui/CrossoverRail.h"
#include "modules/color/ui/ColorEditor.h"
#include "modules/comp/ui/CompEditor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/delay/ui/DelayEditor.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/ComponentWalk.h"
#include "tests/rack/editor/EditorReveals.h"
#include "tests/rack/editor/GestureTexts.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>

namespace
{
using qb::test::HostLog;
using qb::test::joinWithOr;
using qb::test::kLeft;
using qb::test::kRight;
using ModuleType = qb::rack::schema::ModuleType;

/** What a kind's reveal works with: the module's editor as the rack shows it, the mouse, and the
    module's own parameters as the host sets them. */
struct Scene
{
    juce::Component& editor;
    qb::test::PeerMouse& mouse;
    std::function<void (const juce::String& id, float plain)> setParameter;
};

struct Kind
{
    const char* name;
    ModuleType type;
    /** Opens what the editor hides at first (drawers, panels, a band's controls), as a user does;
        again after a press elsewhere closed some of it (a second call changes nothing open). */
    std::function<void (Scene&)> reveal;
    /** The value controls the editor shows once revealed (a handle of a control with several
        counts once): the walk finds at least these. */
    int valueControls = 0;
    /** The editor's value boxes open on a single click. */
    bool boxOpensOnClick = false;
};

/** The kind's name in test listings and failures, not the struct's bytes. */
void PrintTo (const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

void nothingHidden (Scene&) {}

/** A band with dynamics, selected, its controls docked under the plot or floating beside its
    node, and the analyzer's settings open: every EQ control a user can reach is showing. The node
    sits away from the plot's middle, where a drag draws a lasso. */
void revealEq (Scene& scene, bool docked)
{
    auto& eq = dynamic_cast<qb::ui::QuillbrookEqEditor&> (scene.editor);
    eq.setBandControlsDockMode (docked);
    const std::pair<const char*, float> band[] = {{qb::plugin::kBandTypePart, (float) qb::Bell},
                                                  {qb::plugin::kBandFreqPart, 120.0f},
                                                  {qb::plugin::kBandGainPart, 9.0f},
                                                  {qb::plugin::kBandActivePart, 1.0f}};
    for (const auto& [part, value] : band)
        scene.setParameter (qb::plugin::bandParamId (0, part), value);
    for (int i = 0; i < 4; ++i) // the views read the new band
        eq.getRefreshClock().tick();
    if (eq.selectedBand() != 0)
        eq.getCurveView().cycleSelectedBand (1);
    eq.getRefreshClock().tick();
    eq.getAnalyzerView().setSettingsPopoverVisible (true);
    if (docked)
        return;
    // The floating panel, held, goes only when a press closed it: the pointer over the node
    // brings it back. Its dynamics unfold from the chevron at the right end of its strip.
    qb::test::holdFloatingPanel (eq);
    auto& curve = eq.getCurveView();
    if (!curve.isHudShowing())
    {
        scene.mouse.pause();
        scene.mouse.moveTo (curve, curve.getNodePosition (0));
    }
    auto& hud = curve.getHud();
    if (hud.isShowing() && hud.isDynamicsSupported() && !hud.isDynamicsOpen())
    {
        const auto strip = hud.getStripArea();
        scene.mouse.pause();
        scene.mouse.click (hud, kLeft,
                           juce::Point<float> ((float) strip.getRight() - 4.0f, (float) strip.getCentreY()));
        eq.getRefreshClock().tick();
    }
}

/** Every kind with what its editor hides at first and the value controls it shows then; the EQ
    twice, its band controls docked and floating. */
const Kind kKinds[] = {
    {"Eq", ModuleType::Eq, [] (Scene& s) { revealEq (s, true); }, 9},
    {"EqFloating", ModuleType::Eq, [] (Scene& s) { revealEq (s, false); }, 9},
    {"Comp", ModuleType::Comp,
     [] (Scene& s) { dynamic_cast<qb::comp::ui::CompEditor&> (s.editor).setDrawerOpen (true); }, 14},
    // The band strip's two edges.
    {"DeEss", ModuleType::DeEss,
     [] (Scene& s) { dynamic_cast<deess::ui::DeEssEditor&> (s.editor).setDrawerOpen (true); }, 10},
    {"Gate", ModuleType::Gate, nothingHidden, 8},
    {"Limit", ModuleType::Limit, nothingHidden, 5},
    {"Image", ModuleType::Image, nothingHidden, 3},
    // The crossover rail's three pins.
    {"Attack", ModuleType::Attack, nothingHidden, 16},
    // The tone range's two ends.
    {"Delay", ModuleType::Delay,
     [] (Scene& s)
     {
         auto& panel = dynamic_cast<qbdelay_m3::DelayEditor&> (s.editor).delayPanel();
         if (!panel.advancedButton.on)
             s.mouse.click (panel.advancedButton, kLeft);
     },
     14},
    {"Color", ModuleType::Color,
     [] (Scene& s) { dynamic_cast<qb::color::ColorEditor&> (s.editor).setUtilitiesOpen (true); }, 9, true},
};

static_assert (std::size (kKinds) == qb::rack::schema::kTypeCount + 1,
               "every kind of module has its row in the gesture table, the EQ two");

/** What a value control adjusts, as a normalised value: a host parameter, or the slider's own
    value where the slider is bound to none (a view setting such as the analyzer's averaging). */
struct Target
{
    juce::RangedAudioParameter* parameter = nullptr;
    juce::Slider* slider = nullptr;

    double value() const
    {
        return parameter != nullptr ? parameter->getValue()
                                    : slider->valueToProportionOfLength (slider->getValue());
    }
    double defaultValue() const
    {
        return parameter != nullptr ? parameter->getDefaultValue()
                                    : slider->valueToProportionOfLength (slider->getDoubleClickReturnValue());
    }
    void set (double normalised)
    {
        if (parameter != nullptr)
            parameter->setValueNotifyingHost ((float) normalised);
        else
            slider->setValue (slider->proportionOfLengthToValue (normalised), juce::sendNotificationSync);
        qb::test::pumpMessages (20);
    }
    void moveAway() { set (std::abs (defaultValue() - 0.3) > 0.05 ? 0.3 : 0.7); }
    bool atDefault() const { return std::abs (value() - defaultValue()) < 1.0e-4; }
    juce::String name() const { return parameter != nullptr ? parameter->getName (64) : "its own value"; }
};

/** Where a user grabs the control's handles: a slider's track or knob (not its value box), each
    handle a control says it has, else its middle. */
std::vector<juce::Point<float>> grabPoints (juce::Component& control)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        return {slider->getLookAndFeel().getSliderLayout (*slider).sliderBounds.getCentre().toFloat()};
    if (auto* handles = dynamic_cast<qb::ui::GrabPoints*> (&control))
        return handles->grabPoints();
    return {control.getLocalBounds().getCentre().toFloat()};
}

/** One value control: a component and which of its handles (its grab points, found afresh each
    time: a handle moves with its value). */
struct ValueControl
{
    juce::Component* component = nullptr;
    size_t handle = 0;

    juce::Point<float> grab() const
    {
        const auto points = grabPoints (*component);
        return handle < points.size() ? points[handle] : component->getLocalBounds().getCentre().toFloat();
    }
};

/** The control, its handle, its name and its tooltip, for a failure's trace. */
juce::String describe (const ValueControl& valueControl)
{
    auto& control = *valueControl.component;
    auto* client = dynamic_cast<juce::TooltipClient*> (&control);
    return juce::String (typeid (control).name()) + " #" + juce::String ((int) valueControl.handle) + " \"" +
           control.getName() + "\" " + (client != nullptr ? client->getTooltip() : juce::String());
}

/** The value box that types into the control: the slider's own text box, the label of the row
    the slider sits in, the Delay's readout number over a knob, or the box under an Attack
    crossover pin. Null when it has none. */
juce::Component* valueBoxFor (const ValueControl& valueControl)
{
    auto& control = *valueControl.component;
    if (auto* rail = dynamic_cast<qb::attack::ui::CrossoverRail*> (&control))
        return &rail->box ((int) valueControl.handle);
    auto* slider = dynamic_cast<juce::Slider*> (&control);
    if (slider == nullptr)
        return nullptr;
    if (auto* row = dynamic_cast<qb::ui::SliderRow*> (slider->getParentComponent()))
        return &row->valueLabel;
    if (auto* panel = slider->findParentComponentOfClass<qbdelay_m3::DelayPanel>())
    {
        const std::pair<juce::Slider*, juce::Component*> readouts[] = {
            {&panel->timeKnob, &panel->timeEntry},         {&panel->timeRightKnob, &panel->timeRightEntry},
            {&panel->feedbackKnob, &panel->feedbackEntry}, {&panel->mixKnob, &panel->mixEntry},
            {&panel->driveKnob, &panel->driveEntry},       {&panel->widthKnob, &panel->widthEntry},
            {&panel->duckKnob, &panel->duckEntry}};
        for (const auto& [knob, entry] : readouts)
            if (knob == slider)
                return entry->isShowing() ? entry : nullptr;
    }
    auto* box = qb::test::valueBoxOf (*slider);
    return box != nullptr && box->isShowing() && !slider->isBar() ? box : nullptr;
}

class EditorGestureTest : public qb::test::RackWindowTest, public ::testing::WithParamInterface<Kind>
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        open ({1216, 980});
        const auto live = processor->liveOrder();
        const auto found = std::find_if (live.begin(), live.end(),
                                         [] (const Identity& i) { return i.type == GetParam().type; });
        id = found != live.end() ? *found : add (GetParam().type);
        focus (id);
        editor->addToDesktop (0);
        tick();
        moduleEditor = body().editorFor (id);
        ASSERT_NE (moduleEditor, nullptr);
        ASSERT_TRUE (moduleEditor->isShowing());
    }

    /** Scrolls the focus area so that `c` is in view. */
    void bringIntoView (juce::Component& c)
    {
        auto& viewport = body().focusViewport;
        const auto area = body().focusContent.getLocalArea (&c, c.getLocalBounds());
        if (!viewport.getViewArea().contains (area))
            viewport.setViewPosition (std::max (0, area.getX() - 8), std::max (0, area.getY() - 8));
    }

    /** Opens what the kind hides at first. */
    void reveal (qb::test::PeerMouse& mouse)
    {
        Scene scene{*moduleEditor, mouse,
                    [this] (const juce::String& parameterId, float plain)
                    {
                        auto& p = hostParameter (id, parameterId);
                        p.setValueNotifyingHost (p.convertTo0to1 (plain));
                    }};
        GetParam().reveal (scene);
        tick();
        qb::test::pumpMessages (20);
    }

    /** True when a press at `at` (in `c`) reaches `c` itself, or its own value text. */
    bool pressReaches (juce::Component& c, juce::Point<float> at)
    {
        const auto inWindow = editor->getLocalPoint (&c, at).roundToInt();
        auto* hit = editor->getComponentAt (inWindow);
        return hit == &c || (hit != nullptr && hit->getParentComponent() == &c &&
                             dynamic_cast<juce::Label*> (hit) != nullptr);
    }

    /** True when nothing that could take the wheel lies at `at` (window coordinates): the
        window, the focus area or the module editor's own background. */
    bool isOffEveryControl (juce::Point<float> at)
    {
        auto* hit = editor->getComponentAt (at.roundToInt());
        return hit == editor.get() || hit == &body().focusContent || hit == &body().focusViewport ||
               hit == moduleEditor;
    }

    std::optional<juce::Point<float>> findOffEveryControl()
    {
        for (int y = 4; y < editor->getHeight(); y += 12)
            for (int x = 4; x < editor->getWidth(); x += 12)
                if (isOffEveryControl ({(float) x, (float) y}))
                    return juce::Point<float> ((float) x, (float) y);
        return std::nullopt;
    }

    /** What a drag that starts at `grab` on the control adjusts, if anything: the host
        parameter that took the most distinct values (at least two: a range, not a click), else
        a slider's own value. Up and to the right first, then back for a value at its top end. */
    std::optional<Target> dragTarget (qb::test::PeerMouse& mouse, juce::Component& control,
                                      juce::Point<float> grab)
    {
        auto* slider = dynamic_cast<juce::Slider*> (&control);
        for (const float direction : {1.0f, -1.0f})
        {
            HostLog log (*processor);
            const auto sliderBefore = slider != nullptr ? slider->getValue() : 0.0;
            mouse.pause();
            mouse.press (control, kLeft, grab);
            mouse.dragTo (control, grab + juce::Point<float> (12.0f, -12.0f) * direction);
            mouse.dragTo (control, grab + juce::Point<float> (30.0f, -30.0f) * direction);
            mouse.release();
            juce::PopupMenu::dismissAllActiveMenus();
            qb::test::pumpMessages (10);

            // The parameter that took the most distinct values; of equals, the first written (a
            // linked partner follows the one under the pointer).
            std::map<int, std::set<float>> values;
            for (const auto& [index, value] : log.writes)
                values[index].insert (value);
            int best = -1;
            size_t most = 1;
            for (const auto& [index, value] : log.writes)
                if (values[index].size() > most)
                    best = index, most = values[index].size();
            if (best >= 0)
                return Target{dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[best]),
                              nullptr};
            if (slider != nullptr && slider->getValue() != sliderBefore)
                return Target{nullptr, slider};
        }
        return std::nullopt;
    }

    /** Every value control the editor shows once revealed, found by what it does: every
        component a press reaches whose drag writes a value over a range (each handle it has one),
        and then its children are part of it. Buttons, menus and text act on a click or on keys
        (their own tests); a drag leaves the press off them. Fails the test when fewer than the
        kind's row names turn up. */
    std::vector<ValueControl> findValueControls (qb::test::PeerMouse& mouse)
    {
        reveal (mouse);
        std::vector<juce::Component*> showing;
        qb::test::collectShowing (*moduleEditor, showing, true);
        std::vector<ValueControl> controls;
        for (auto* candidate : showing)
        {
            if (dynamic_cast<juce::Button*> (candidate) != nullptr ||
                dynamic_cast<juce::ComboBox*> (candidate) != nullptr ||
                dynamic_cast<juce::Label*> (candidate) != nullptr ||
                dynamic_cast<juce::TextEditor*> (candidate) != nullptr)
                continue;
            if (std::any_of (controls.begin(), controls.end(),
                             [candidate] (const auto& c) { return c.component->isParentOf (candidate); }))
                continue;
            reveal (mouse);
            if (!candidate->isShowing() || !candidate->isEnabled())
                continue;
            bringIntoView (*candidate);
            for (size_t handle = 0; handle < grabPoints (*candidate).size(); ++handle)
            {
                const ValueControl control{candidate, handle};
                if (pressReaches (*candidate, control.grab()) &&
                    dragTarget (mouse, *candidate, control.grab()).has_value())
                    controls.push_back (control);
            }
        }
        juce::String found;
        for (const auto& c : controls)
            found << "\n  " << typeid (*c.component).name() << " #" << (int) c.handle;
        EXPECT_GE ((int) controls.size(), GetParam().valueControls)
            << "value controls dropped out of the walk; found:" << found;
        return controls;
    }

    /** Shows the control (what a press elsewhere closed, scrolled into view) and reads what its
        drag adjusts; false, with a failure, when it is gone or adjusts nothing now. */
    bool prepare (qb::test::PeerMouse& mouse, const ValueControl& valueControl, std::optional<Target>& target)
    {
        reveal (mouse);
        auto* control = valueControl.component;
        if (!control->isShowing())
            return false;
        bringIntoView (*control);
        target = dragTarget (mouse, *control, valueControl.grab());
        if (!target.has_value())
            ADD_FAILURE() << "a drag no longer adjusts anything";
        return target.has_value();
    }

    /** Closes an open text field without typing, as Escape does. */
    void stopTyping()
    {
        if (auto* field = qb::test::openField (*editor))
            field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        qb::test::pumpUntil ([this] { return qb::test::openField (*editor) == nullptr; }, 2000);
        qb::test::pumpMessages (10);
    }

    Identity id{};
    juce::Component* moduleEditor = nullptr;
};
} // namespace

TEST_P (EditorGestureTest, EveryControlADragAdjustsFollowsTheOneRuleAndItsTooltipSaysIt)
{
    qb::test::PeerMouse mouse (*editor);
    const auto controls = findValueControls (mouse);
    ASSERT_FALSE (controls.empty());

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

    for (const auto& valueControl : controls)
    {
        reveal (mouse);
        auto* control = valueControl.component;
        if (!control->isShowing())
            continue;
        bringIntoView (*control);
        // Over the handle: a control with several says which one the tooltip is for.
        mouse.pause();
        mouse.moveTo (*control, valueControl.grab());
        const auto tip = dynamic_cast<juce::TooltipClient*> (control) != nullptr
                             ? dynamic_cast<juce::TooltipClient*> (control)->getTooltip()
                             : juce::String();
        SCOPED_TRACE (juce::String (typeid (*control).name()) + " #" +
                      juce::String ((int) valueControl.handle) + " \"" + control->getName() + "\" " + tip);
        auto target = dragTarget (mouse, *control, valueControl.grab());
        if (!target.has_value())
        {
            ADD_FAILURE() << "a drag no longer adjusts anything";
            continue;
        }
        SCOPED_TRACE (target->name());

        // The presses that reset, and those that open a text field on the control itself.
        juce::StringArray resets, typesOnControl;
        for (const auto& press : presses)
        {
            target->moveAway();
            mouse.pause();
            // Where the handle is now; both clicks of a double click land there.
            const auto at = valueControl.grab();
            for (int click = 0; click < press.clicks; ++click)
                mouse.clickHolding (*control, press.keys, at);
            qb::test::pumpMessages (10);
            if (target->atDefault())
                resets.add (press.name);
            if (qb::test::openField (*editor) != nullptr)
                typesOnControl.add (press.name);
            stopTyping();
        }
        // A double click resets, unless the control is its own value text and types on it.
        const bool typesOnDoubleClick = typesOnControl == juce::StringArray ("double click");
        EXPECT_TRUE (resets.contains (qb::ui::optionKeyName() + " + click") &&
                     resets.contains (qb::ui::commandKeyName() + " + click"))
            << resets.joinIntoString (", ") << " reset";
        EXPECT_NE (resets.contains ("double click"), typesOnDoubleClick)
            << "a double click either resets or types: " << resets.joinIntoString (", ") << " reset, "
            << typesOnControl.joinIntoString (", ") << " typed";
        EXPECT_TRUE (typesOnControl.isEmpty() || typesOnDoubleClick)
            << typesOnControl.joinIntoString (", ") << " opened typing";

        // A wheel turn that starts on the control adjusts it, and a sideways swipe adjusts it the
        // way a turn away from the user does when it goes left: JUCE's sliders read the larger
        // axis, a horizontal one reversed.
        const auto wheelChange = [&] (float deltaX, float deltaY)
        {
            target->moveAway();
            const auto before = target->value();
            mouse.pause();
            mouse.moveTo (*control, valueControl.grab());
            mouse.wheel (deltaY, deltaX);
            return target->value() - before;
        };
        const auto turned = wheelChange (0.0f, 0.25f);
        const auto swiped = wheelChange (-0.25f, 0.0f);
        const bool wheelAdjusts = turned != 0.0;
        EXPECT_TRUE (wheelAdjusts) << "the wheel adjusts";
        EXPECT_TRUE (swiped != 0.0 && (swiped > 0.0) == (turned > 0.0))
            << "a sideways swipe moves it by " << swiped << ", a turn by " << turned;

        // The value box opens for typing and changes nothing by that.
        juce::String boxOpensOn;
        if (auto* box = valueBoxFor (valueControl))
        {
            target->moveAway();
            const auto value = target->value();
            mouse.pause();
            mouse.click (*box, kLeft);
            const bool onClick = qb::test::openField (*editor) != nullptr;
            stopTyping();
            mouse.pause();
            mouse.doubleClick (*box);
            const bool onDoubleClick = qb::test::openField (*editor) != nullptr;
            stopTyping();
            EXPECT_EQ (target->value(), value) << "opening the box changes nothing";
            boxOpensOn = onClick ? "click" : onDoubleClick ? "double click" : "";
            EXPECT_EQ (boxOpensOn, GetParam().boxOpensOnClick ? "click" : "double click");
        }

        // The tooltip names exactly what was found.
        auto hint = juce::String (wheelAdjusts ? "Drag or scroll to adjust; " : "Drag to adjust; ") +
                    joinWithOr (resets) + " to reset to default";
        if (typesOnDoubleClick)
            hint << "; double click to type";
        else if (boxOpensOn.isNotEmpty())
            hint << "; " << boxOpensOn << " the value to type";
        hint << ".";
        EXPECT_TRUE (tip.endsWithIgnoreCase (hint)) << "expected the tooltip to end with: " << hint;
    }
}

TEST_P (EditorGestureTest, TheRightButtonChangesNoValueOnAnyControl)
{
    // The right button only opens a menu or does a job of its own while it is held (an audition,
    // a solo): held, clicked, dragged either way or double clicked on any handle of any value
    // control, it writes no host parameter and moves no slider.
    qb::test::PeerMouse mouse (*editor);
    const auto controls = findValueControls (mouse);
    ASSERT_FALSE (controls.empty());

    for (const auto& valueControl : controls)
    {
        std::optional<Target> target;
        if (!prepare (mouse, valueControl, target))
            continue;
        auto& control = *valueControl.component;
        SCOPED_TRACE (describe (valueControl));
        const auto at = valueControl.grab();
        const auto drag = [&] (float direction)
        {
            mouse.press (control, kRight, at);
            mouse.dragTo (control, at + juce::Point<float> (12.0f, -12.0f) * direction);
            mouse.dragTo (control, at + juce::Point<float> (30.0f, -30.0f) * direction);
            mouse.release();
        };
        const std::pair<const char*, std::function<void()>> gestures[] = {
            {"a right press held a while",
             [&]
             {
                 mouse.press (control, kRight, at);
                 qb::test::pumpMessages (20);
                 mouse.release();
             }},
            {"a right click", [&] { mouse.click (control, kRight, at); }},
            {"a right drag up and right", [&] { drag (1.0f); }},
            {"a right drag down and left", [&] { drag (-1.0f); }},
            {"a right double click",
             [&]
             {
                 mouse.click (control, kRight, at);
                 mouse.click (control, kRight, at);
             }},
        };
        for (const auto& [name, gesture] : gestures)
        {
            target->moveAway();
            const auto before = target->value();
            HostLog log (*processor);
            mouse.pause();
            gesture();
            // A menu the right button opened closes unused.
            closeEveryMenu();
            qb::test::pumpMessages (10);
            EXPECT_TRUE (log.writes.empty())
                << name << " wrote " << processor->getParameters()[log.writes.front().first]->getName (64);
            EXPECT_EQ (target->value(), before) << name << " moved " << target->name();
            stopTyping();
        }
    }
}

TEST_P (EditorGestureTest, APressRightAfterTheClickThatClosedAMenuIsAClickOfItsOwn)
{
    // The click that closes a menu is never the first half of a double click: a click on the
    // same spot at once (well within the double-click time) does what a click of its own does,
    // on every handle of every value control and on its value box, and resets nothing.
    qb::test::PeerMouse mouse (*editor);
    const auto controls = findValueControls (mouse);
    ASSERT_FALSE (controls.empty());

    struct Outcome
    {
        double value = 0.0;
        juce::String gestures;
        bool typing = false;
    };
    for (const auto& valueControl : controls)
    {
        std::optional<Target> target;
        if (!prepare (mouse, valueControl, target))
            continue;
        SCOPED_TRACE (describe (valueControl));
        // Both clicks start from the same values (a click may move a linked partner too).
        target->moveAway();
        std::vector<float> start;
        for (auto* p : processor->getParameters())
            start.push_back (p->getValue());
        auto* box = valueBoxFor (valueControl);
        for (auto* clicked : {valueControl.component, box})
        {
            if (clicked == nullptr || !clicked->isShowing())
                continue;
            SCOPED_TRACE (clicked == box ? "on its value box" : "on the control");
            const auto click = [&] (bool afterAMenu)
            {
                for (auto* p : processor->getParameters())
                    if (p->getValue() != start[(size_t) p->getParameterIndex()])
                        p->setValueNotifyingHost (start[(size_t) p->getParameterIndex()]);
                qb::test::pumpMessages (20);
                const auto at =
                    clicked == box ? box->getLocalBounds().toFloat().getCentre() : valueControl.grab();
                std::optional<HostLog> log;
                if (afterAMenu)
                {
                    EXPECT_TRUE (openMenuAndGoTo (mouse, *clicked, at)) << "a menu stayed open";
                    log.emplace (*processor);
                    mouse.click (*clicked, kLeft, at);
                    EXPECT_FALSE (aModalIsOpen()) << "the click closed the menu";
                    EXPECT_TRUE (log->writes.empty()) << "the click that closed the menu did only that";
                }
                else
                {
                    mouse.pause();
                    log.emplace (*processor);
                }
                mouse.click (*clicked, kLeft, at);
                qb::test::pumpMessages (10);
                Outcome outcome{target->value(),
                                target->parameter != nullptr ? log->gesturesOf (*target->parameter) : "",
                                qb::test::openField (*editor) != nullptr};
                stopTyping();
                closeEveryMenu();
                return outcome;
            };
            const auto alone = click (false);
            const auto afterAMenu = click (true);
            EXPECT_EQ (afterAMenu.value, alone.value) << "the click set what a click of its own sets";
            EXPECT_EQ (afterAMenu.gestures, alone.gestures)
                << "the click made the gestures of a click of its own";
            EXPECT_EQ (afterAMenu.typing, alone.typing)
                << "the click opened typing as a click of its own does";
        }
    }
}

TEST_P (EditorGestureTest, AScrollThatStartsOffEveryControlChangesNothingOnItsWay)
{
    // A page scroll that passes over a control must scroll on: a wheel gesture that starts where
    // no control is stays a scroll, whatever the pointer reaches while it lasts.
    qb::test::PeerMouse mouse (*editor);
    reveal (mouse);

    std::vector<juce::Component*> showing;
    qb::test::collectShowing (*moduleEditor, showing, true);
    std::optional<juce::Point<float>> offControls;
    int passed = 0;
    for (auto* component : showing)
    {
        // Its middle and every place a press would grab it (a pin off the middle of a rail).
        auto points = grabPoints (*component);
        points.insert (points.begin(), component->getLocalBounds().getCentre().toFloat());
        for (const auto& point : points)
        {
            if (!component->isShowing())
                break;
            bringIntoView (*component);
            if (!pressReaches (*component, point))
                continue;
            if (!offControls.has_value() || !isOffEveryControl (*offControls))
                offControls = findOffEveryControl();
            ASSERT_TRUE (offControls.has_value()) << "a place in the window where no control is";

            HostLog log (*processor);
            mouse.pause();
            mouse.moveTo (*editor, *offControls);
            mouse.wheel (0.25f);
            mouse.moveTo (*component, point);
            mouse.wheel (0.25f);
            mouse.wheel (-0.5f);
            EXPECT_TRUE (log.writes.empty())
                << typeid (*component).name() << " \"" << component->getName() << "\" changed "
                << processor->getParameters()[log.writes.front().first]->getName (64) << " during a scroll";
            ++passed;
        }
    }
    EXPECT_GT (passed, 0);
}

INSTANTIATE_TEST_SUITE_P (NineEditors, EditorGestureTest, ::testing::ValuesIn (kKinds),
                          [] (const auto& kindInfo) { return std::string (kindInfo.param.name); });
