// One rule for the mouse in all nine module editors, as the rack shows them: a real rack window on
// the desktop (a virtual display), the module focused, its drawers open, a mouse whose events JUCE
// dispatches itself (PeerMouse) and values read from the rack's host parameters. For every knob,
// slider and fader shown: a drag and a wheel turn that starts on it adjust it; a double click, an
// Alt-click and a Ctrl-click reset it to its default; its value box opens for typing on a double
// click (a single click in the Color editor) and changes nothing by that; and its tooltip names
// exactly these gestures. Where the keyboard focus goes after a click: FocusWalkTest.

#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SliderRow.h"
#include "modules/color/ui/ColorEditor.h"
#include "modules/comp/ui/CompEditor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/delay/ui/AdvSlider.h"
#include "modules/delay/ui/DelayEditor.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/limit/ui/FaderColumn.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/GestureTexts.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/TestSettings.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>

namespace
{
using qb::test::HostLog;
using qb::test::joinWithOr;
using qb::test::kLeft;
using ModuleType = qb::rack::schema::ModuleType;

struct Kind
{
    const char* name;
    ModuleType type;
    /** Opens what the editor hides at first (drawers, panels), as a user does. */
    std::function<void (juce::Component& editor, qb::test::PeerMouse&)> reveal;
    /** The editor's value boxes open on a single click. */
    bool boxOpensOnClick = false;
};

/** The kind's name in test listings and failures, not the struct's bytes. */
void PrintTo (const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

void nothingHidden (juce::Component&, qb::test::PeerMouse&) {}

const Kind kKinds[] = {
    {"Eq", ModuleType::Eq, nothingHidden},
    {"Comp", ModuleType::Comp,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::comp::ui::CompEditor&> (e).setDrawerOpen (true); }},
    {"DeEss", ModuleType::DeEss,
     [] (juce::Component& e, auto&) { dynamic_cast<deess::ui::DeEssEditor&> (e).setDrawerOpen (true); }},
    {"Gate", ModuleType::Gate, nothingHidden},
    {"Limit", ModuleType::Limit, nothingHidden},
    {"Image", ModuleType::Image, nothingHidden},
    {"Attack", ModuleType::Attack, nothingHidden},
    {"Delay", ModuleType::Delay,
     [] (juce::Component& e, qb::test::PeerMouse& mouse)
     { mouse.click (dynamic_cast<qbdelay_m3::DelayEditor&> (e).delayPanel().advancedButton, kLeft); }},
    {"Color", ModuleType::Color,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::color::ColorEditor&> (e).setUtilitiesOpen (true); },
     true},
};

/** Every showing, enabled component below `root` that takes a value with the mouse: sliders of
    every kind (knobs, linear sliders, chips) and the editors' own value controls. */
void collectValueControls (juce::Component& root, std::vector<juce::Component*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (!child->isShowing() || !child->isEnabled() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        if (dynamic_cast<juce::Slider*> (child) != nullptr ||
            dynamic_cast<qbdelay_m3::ui::AdvSlider*> (child) != nullptr ||
            dynamic_cast<qb::limit::ui::FaderColumn*> (child) != nullptr)
        {
            found.push_back (child);
            continue;
        }
        collectValueControls (*child, found);
    }
}

/** Where a user grabs the control: a slider's track or knob (not its value box), else its middle. */
juce::Point<float> grabPoint (juce::Component& control)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        return slider->getLookAndFeel().getSliderLayout (*slider).sliderBounds.getCentre().toFloat();
    return control.getLocalBounds().getCentre().toFloat();
}

/** The value box that types into the control: the slider's own text box, the label of the row
    the slider sits in, or the Delay's readout number over a knob. Null when it has none. */
juce::Component* valueBoxFor (juce::Component& control)
{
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

/** The text field shown below `root`, if any (a value box or a number opened for typing). */
juce::TextEditor* openField (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->isShowing())
            return field;
        if (auto* field = openField (*child))
            return field;
    }
    return nullptr;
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

    /** The host parameter `log` heard written first, or null. */
    juce::RangedAudioParameter* firstWritten (const HostLog& log)
    {
        if (log.writes.empty())
            return nullptr;
        return dynamic_cast<juce::RangedAudioParameter*> (
            processor->getParameters()[log.writes.front().first]);
    }

    static void moveAway (juce::RangedAudioParameter& p)
    {
        p.setValueNotifyingHost (std::abs (p.getDefaultValue() - 0.3f) > 0.05f ? 0.3f : 0.7f);
        qb::test::pumpMessages (20);
    }

    static bool atDefault (const juce::RangedAudioParameter& p)
    {
        return std::abs (p.getValue() - p.getDefaultValue()) < 1.0e-4f;
    }

    /** Closes an open text field without typing, as Escape does. */
    void stopTyping()
    {
        if (auto* field = openField (*editor))
            field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        qb::test::pumpUntil ([this] { return openField (*editor) == nullptr; }, 2000);
        qb::test::pumpMessages (10);
    }

    Identity id{};
    juce::Component* moduleEditor = nullptr;
};
} // namespace

TEST_P (EditorGestureTest, EveryKnobSliderAndValueBoxFollowsTheOneRuleAndItsTooltipSaysIt)
{
    qb::test::PeerMouse mouse (*editor);
    GetParam().reveal (*moduleEditor, mouse);
    tick();
    qb::test::pumpMessages (20);

    std::vector<juce::Component*> controls;
    collectValueControls (*moduleEditor, controls);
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
    const juce::StringArray everyReset{"double click", qb::ui::optionKeyName() + " + click",
                                       qb::ui::commandKeyName() + " + click"};

    for (auto* control : controls)
    {
        const auto tip = dynamic_cast<juce::TooltipClient*> (control) != nullptr
                             ? dynamic_cast<juce::TooltipClient*> (control)->getTooltip()
                             : juce::String();
        SCOPED_TRACE (juce::String (typeid (*control).name()) + " \"" + control->getName() + "\" " + tip);
        bringIntoView (*control);
        const auto grab = grabPoint (*control);

        // A drag adjusts: it finds the parameter the control writes.
        // Up and to the right first, then back for a value that starts at its top end.
        juce::RangedAudioParameter* parameter = nullptr;
        for (const float direction : {1.0f, -1.0f})
        {
            if (parameter != nullptr)
                break;
            HostLog log (*processor);
            mouse.pause();
            mouse.press (*control, kLeft, grab);
            mouse.dragTo (*control, grab + juce::Point<float> (12.0f, -12.0f) * direction);
            mouse.dragTo (*control, grab + juce::Point<float> (30.0f, -30.0f) * direction);
            mouse.release();
            parameter = firstWritten (log);
        }
        if (parameter == nullptr)
        {
            ADD_FAILURE() << "a drag adjusts nothing";
            continue;
        }
        SCOPED_TRACE (parameter->getName (64));

        // The presses that reset, and those that open a text field.
        juce::StringArray resets, typesOnControl;
        for (const auto& press : presses)
        {
            moveAway (*parameter);
            mouse.pause();
            for (int click = 0; click < press.clicks; ++click)
                mouse.clickHolding (*control, press.keys, grab);
            qb::test::pumpMessages (10);
            if (atDefault (*parameter))
                resets.add (press.name);
            if (openField (*editor) != nullptr)
                typesOnControl.add (press.name);
            stopTyping();
        }
        EXPECT_EQ (resets, everyReset) << "a double click, Alt-click and Ctrl-click reset";
        EXPECT_TRUE (typesOnControl.isEmpty()) << typesOnControl.joinIntoString (", ") << " opened typing";

        // A wheel turn that starts on the control adjusts it.
        bool wheelAdjusts = false;
        {
            moveAway (*parameter);
            HostLog log (*processor);
            mouse.pause();
            mouse.moveTo (*control, grab);
            mouse.wheel (0.25f);
            wheelAdjusts = log.writesTo (*parameter) > 0;
        }
        EXPECT_TRUE (wheelAdjusts) << "the wheel adjusts";

        // The value box opens for typing and changes nothing by that.
        juce::String boxOpensOn;
        if (auto* box = valueBoxFor (*control))
        {
            moveAway (*parameter);
            const auto value = parameter->getValue();
            mouse.pause();
            mouse.click (*box, kLeft);
            const bool onClick = openField (*editor) != nullptr;
            stopTyping();
            mouse.pause();
            mouse.doubleClick (*box);
            const bool onDoubleClick = openField (*editor) != nullptr;
            stopTyping();
            EXPECT_EQ (parameter->getValue(), value) << "opening the box changes nothing";
            boxOpensOn = onClick ? "click" : onDoubleClick ? "double click" : "";
            EXPECT_EQ (boxOpensOn, GetParam().boxOpensOnClick ? "click" : "double click");
        }

        // The tooltip names exactly what was found.
        auto hint = juce::String (wheelAdjusts ? "Drag or scroll to adjust; " : "Drag to adjust; ") +
                    joinWithOr (resets) + " to reset to default";
        if (boxOpensOn.isNotEmpty())
            hint << "; " << boxOpensOn << " the value to type";
        hint << ".";
        EXPECT_TRUE (tip.endsWith (hint)) << "expected the tooltip to end with: " << hint;
    }
}

INSTANTIATE_TEST_SUITE_P (NineEditors, EditorGestureTest, ::testing::ValuesIn (kKinds),
                          [] (const auto& kindInfo) { return std::string (kindInfo.param.name); });
