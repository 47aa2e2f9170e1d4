// What a mode does to the controls it dims or whose value it takes off the screen, in all nine
// module editors and their cards as the rack shows them: a real rack window on the desktop (a
// virtual display), the module focused, its drawers and panels open, a mouse whose events JUCE
// dispatches itself (PeerMouse) and values read from the rack's host parameters. Each kind is
// walked in every mode that dims a control or hides a value: its routing, voice, automatic and
// band switches set through the host parameters, and a mono track (the rack's buses made mono
// and prepared again, as a host does).
//
// The controls are found by what they do and show, not by a list. In the kind's first mode, the
// reference, every component of the editor whose drag writes a host parameter over a range is a
// value control, and so is each slider of the module's card. A value is on screen when setting
// its parameter to two values changes the text the window paints (every glyph drawn, recorded by
// a graphics context that draws nothing), with the pointer resting on no control. A mode changes
// how a control looks when its own area paints otherwise than in the reference, every parameter
// but the mode's own holding the same value; a control the mode bound to another parameter (a
// card's knob that sets a notch's Q instead of its gain) is judged by that one instead.
//
// What must hold in every mode:
// - a control whose value the reference shows and the mode does not ("—", a mode word) takes no
//   input: a drag, a wheel turn, a double click, an Alt-click, a Ctrl-click and keys after a
//   click change no host parameter, and the wheel goes on to the page, which scrolls; no value
//   box of the editor or the card types into its parameter; its tooltip names no gesture and
//   says why it is off (a word of the mode and a condition);
// - a control the mode changes while its value stays on screen says in its tooltip when that
//   value applies (a word of the mode and a condition); when it is disabled its tooltip names
//   no gesture;
// - a disabled component takes no input, its value moved off its default first where it has
//   one, and hands the wheel on to the page.
//
// What the walk leaves out: a module switched off dims its whole editor and card (the power
// pill's tooltip says that settings stay editable), so every module is walked switched on.

#include "modules/attack/ParameterIds.h"
#include "modules/color/ParameterIds.h"
#include "modules/color/ui/ColorEditor.h"
#include "modules/comp/ParameterIds.h"
#include "modules/comp/ui/CompEditor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayEditor.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/ComponentWalk.h"
#include "tests/rack/editor/FocusChecks.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/TestSettings.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>

namespace
{
using qb::test::describeComponent;
using qb::test::HostLog;
using qb::test::kLeft;
using ModuleType = qb::rack::schema::ModuleType;

//==============================================================================
/** A graphics context that draws nothing and records every glyph drawn through it: which glyph,
    in which typeface and height, and where (whole device pixels). Two paints of the same text
    record the same list. */
class GlyphRecorder final : public juce::LowLevelGraphicsContext
{
public:
    struct Glyph
    {
        int number;
        juce::String typeface;
        float height;
        juce::Point<int> at;
        bool operator== (const Glyph& other) const
        {
            return number == other.number && typeface == other.typeface && height == other.height &&
                   at == other.at;
        }
    };

    std::vector<Glyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override
    {
        state().transform =
            juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (state().transform);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        state().transform = t.followedBy (state().transform);
    }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return {-100000, -100000, 200000, 200000}; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { states.push_back (states.back()); }
    void restoreState() override
    {
        if (states.size() > 1)
            states.pop_back();
    }
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }
    void setFill (const juce::FillType&) override {}
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override {}
    void fillRect (const juce::Rectangle<float>&) override {}
    void fillRectList (const juce::RectangleList<float>&) override {}
    void fillPath (const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& f) override { state().font = f; }
    const juce::Font& getFont() override { return state().font; }
    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const auto at = juce::Point<float>().transformedBy (t.followedBy (state().transform));
        glyphs.push_back ({number, state().font.getTypefaceName() + " " + state().font.getTypefaceStyle(),
                           state().font.getHeight(), at.roundToInt()});
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Font font;
    };
    State& state() { return states.back(); }
    std::vector<State> states{State{}};
};

/** The glyphs `root` and its children paint now. Components painted from a cached image are
    painted afresh for it, so their text counts too. */
std::vector<GlyphRecorder::Glyph> paintedText (juce::Component& root)
{
    std::vector<juce::Component*> cached;
    std::function<void (juce::Component&)> uncache = [&] (juce::Component& c)
    {
        if (c.getCachedComponentImage() != nullptr)
        {
            cached.push_back (&c);
            c.setBufferedToImage (false);
        }
        for (auto* child : c.getChildren())
            uncache (*child);
    };
    uncache (root);
    GlyphRecorder recorder;
    {
        juce::Graphics g (recorder);
        root.paintEntireComponent (g, true);
    }
    for (auto* c : cached)
        c->setBufferedToImage (true);
    return recorder.glyphs;
}

//==============================================================================
/** One mode of a kind: the values it gives its mode parameters (plain units), whether the track
    is mono, and the words of which a tooltip names one when it says why a control is off or
    when its value applies in this mode. */
struct Mode
{
    const char* name;
    std::vector<std::pair<juce::String, float>> values;
    bool monoTrack = false;
    juce::StringArray words;
};

struct Kind
{
    const char* name;
    ModuleType type;
    /** Opens what the editor hides at first (drawers, panels, a band's controls); again after a
        press closed some of it. */
    std::function<void (juce::Component& editor, qb::test::PeerMouse&)> reveal;
    /** The modes; the first is the reference, in which every value is on screen. A mode leaves
        a mode parameter it does not name at the reference's value. A mono track is walked for
        every kind besides these. */
    std::vector<Mode> modes;
};

void PrintTo (const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

/** Scrolls the view `c` is in (the focus area, the strip of cards) so that `c` shows. */
void bringIntoView (juce::Component& c)
{
    auto* viewport = c.findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return;
    const auto area = viewport->getViewedComponent()->getLocalArea (&c, c.getLocalBounds());
    if (!viewport->getViewArea().contains (area))
        viewport->setViewPosition (std::max (0, area.getX() - 8), std::max (0, area.getY() - 8));
}

void nothingHidden (juce::Component&, qb::test::PeerMouse&) {}

/** Band 0's controls docked under the plot and selected. */
void revealEq (juce::Component& e, qb::test::PeerMouse&)
{
    auto& eq = dynamic_cast<qb::ui::QuillbrookEqEditor&> (e);
    eq.setBandControlsDockMode (true);
    for (int i = 0; i < 4; ++i) // the views read the band
        eq.getRefreshClock().tick();
    if (eq.selectedBand() != 0)
        eq.getCurveView().cycleSelectedBand (1);
    eq.getRefreshClock().tick();
}

void revealDelay (juce::Component& e, qb::test::PeerMouse& mouse)
{
    auto& button = dynamic_cast<qbdelay_m3::DelayEditor&> (e).delayPanel().advancedButton;
    if (!button.on)
    {
        bringIntoView (button);
        mouse.pause();
        mouse.click (button, kLeft);
        mouse.pause();
    }
}

juce::String eqBand (const char* part)
{
    return qb::plugin::bandParamId (0, part);
}

const Kind kKinds[] = {
    {"Eq",
     ModuleType::Eq,
     revealEq,
     {{"a bell with manual dynamics",
       {{eqBand (qb::plugin::kBandActivePart), 1.0f},
        {eqBand (qb::plugin::kBandTypePart), (float) qb::Bell},
        {eqBand (qb::plugin::kBandFreqPart), 120.0f},
        {eqBand (qb::plugin::kBandGainPart), 9.0f},
        {eqBand (qb::plugin::kBandDynActivePart), 1.0f},
        {eqBand (qb::plugin::kBandDynAutoPart), 0.0f}},
       false,
       {}},
      {"automatic dynamics", {{eqBand (qb::plugin::kBandDynAutoPart), 1.0f}}, false, {"auto"}},
      {"a notch, which has no dynamics",
       {{eqBand (qb::plugin::kBandTypePart), (float) qb::Notch}},
       false,
       {"dynamics", "notch"}}}},
    {"Comp",
     ModuleType::Comp,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::comp::ui::CompEditor&> (e).setDrawerOpen (true); },
     {{"manual release and makeup",
       {{qb::comp::kReleaseAutoId, 0.0f}, {qb::comp::kMakeupAutoId, 0.0f}},
       false,
       {}},
      {"automatic release and makeup",
       {{qb::comp::kReleaseAutoId, 1.0f}, {qb::comp::kMakeupAutoId, 1.0f}},
       false,
       {"auto"}}}},
    {"DeEss",
     ModuleType::DeEss,
     [] (juce::Component& e, auto&) { dynamic_cast<deess::ui::DeEssEditor&> (e).setDrawerOpen (true); },
     {{"as made", {}, false, {}}}},
    {"Gate", ModuleType::Gate, nothingHidden, {{"as made", {}, false, {}}}},
    // Automatic release dims nothing: the release readout shows "AUTO" before its value.
    {"Limit", ModuleType::Limit, nothingHidden, {{"as made", {}, false, {}}}},
    {"Image", ModuleType::Image, nothingHidden, {{"as made", {}, false, {}}}},
    {"Attack",
     ModuleType::Attack,
     nothingHidden,
     {{"every band on",
       {{qb::attack::kOnIds[0], 1.0f},
        {qb::attack::kOnIds[1], 1.0f},
        {qb::attack::kOnIds[2], 1.0f},
        {qb::attack::kOnIds[3], 1.0f}},
       false,
       {}},
      {"every band off",
       {{qb::attack::kOnIds[0], 0.0f},
        {qb::attack::kOnIds[1], 0.0f},
        {qb::attack::kOnIds[2], 0.0f},
        {qb::attack::kOnIds[3], 0.0f}},
       false,
       {"off"}}}},
    {"Delay",
     ModuleType::Delay,
     revealDelay,
     {{"Stereo with the Tape voice and some motion",
       {{qbdelay_m3::kStereoModeId, 1.0f},
        {qbdelay_m3::kDualId, 0.0f},
        {qbdelay_m3::kVoiceId, 1.0f},
        {qbdelay_m3::kMotionPctId, 30.0f}},
       false,
       {}},
      {"Mono", {{qbdelay_m3::kStereoModeId, 0.0f}}, false, {"Mono", "Stereo"}},
      {"Ping-pong", {{qbdelay_m3::kStereoModeId, 2.0f}}, false, {"Stereo"}},
      {"Dual", {{qbdelay_m3::kDualId, 1.0f}}, false, {"Dual"}},
      {"Mono and Dual", {{qbdelay_m3::kStereoModeId, 0.0f}, {qbdelay_m3::kDualId, 1.0f}}, false, {"Dual"}},
      {"the Digital voice", {{qbdelay_m3::kVoiceId, 0.0f}}, false, {"Tape", "Analog"}},
      {"no motion", {{qbdelay_m3::kMotionPctId, 0.0f}}, false, {"Motion"}}}},
    {"Color",
     ModuleType::Color,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::color::ColorEditor&> (e).setUtilitiesOpen (true); },
     {{"dynamics on", {{qb::color::kDynamicsOnId, 1.0f}}, false, {}},
      {"dynamics off", {{qb::color::kDynamicsOnId, 0.0f}}, false, {"Dynamics"}}}},
};

static_assert (std::size (kKinds) == qb::rack::schema::kTypeCount, "every kind of module has its row");

/** A mono track, walked for every kind besides its own modes. */
const Mode kMonoTrack{"a mono track", {}, true, {"mono"}};

//==============================================================================
/** A value control found in the reference: the component, the host parameter its drag writes,
    and where it sits in the editor's tree (child indices from the editor down), to find it again
    in an editor the rack made anew. */
struct Control
{
    juce::Component::SafePointer<juce::Component> component;
    juce::RangedAudioParameter* parameter = nullptr;
    std::vector<int> path;
    /** On the module's card in the strip, not in its editor. */
    bool onCard = false;
};

std::vector<int> pathOf (juce::Component& root, juce::Component& c)
{
    std::vector<int> path;
    for (auto* at = &c; at != &root && at->getParentComponent() != nullptr; at = at->getParentComponent())
        path.insert (path.begin(), at->getParentComponent()->getIndexOfChildComponent (at));
    return path;
}

juce::Component* atPath (juce::Component& root, const std::vector<int>& path)
{
    auto* at = &root;
    for (const auto index : path)
        if (at = at->getChildComponent (index); at == nullptr)
            return nullptr;
    return at;
}

/** Where a user grabs a control: a slider's track or knob (not its value box), else its middle. */
juce::Point<float> grabPoint (juce::Component& control)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        return slider->getLookAndFeel().getSliderLayout (*slider).sliderBounds.getCentre().toFloat();
    return control.getLocalBounds().getCentre().toFloat();
}

bool namesAWordOf (const juce::String& tip, const juce::StringArray& words)
{
    return std::any_of (words.begin(), words.end(),
                        [&tip] (const auto& w) { return tip.containsIgnoreCase (w); });
}

/** A tooltip that says when a value applies or why a control is off: it names a word of the
    mode and a condition. */
bool saysWhen (const juce::String& tip, const juce::StringArray& words)
{
    const juce::StringArray conditions{"applies", "ignored", "kept", "while", "when", "only", "unless"};
    return namesAWordOf (tip, words) && namesAWordOf (tip, conditions);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;
    return true;
}

/** How long the views may take to show a parameter's new value (their clocks run at 20 to 30 Hz,
    and a loaded machine is slower). */
constexpr int kViewsFollowMs = 400;

/** Parameters a measurement leaves as they are. */
using Held = std::set<juce::RangedAudioParameter*>;

class HiddenValueWalkTest : public qb::test::RackWindowTest, public ::testing::WithParamInterface<Kind>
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
        setPower (id, true);
        focus (id);
        editor->addToDesktop (0);
        tick();
        // Short enough that every kind's editor scrolls in the focus area: a wheel turn that a
        // control hands on moves the page. Below the size a user can drag the window to, so a
        // host's size, given once the window has been fitted on screen.
        editor->setSize (1216, 520);
        tick();
        ASSERT_EQ (editor->getHeight(), 520);
        mouse = std::make_unique<qb::test::PeerMouse> (*editor);
    }

    void TearDown() override
    {
        mouse.reset();
        RackWindowTest::TearDown();
    }

    juce::Component& moduleEditor()
    {
        auto* e = body().editorFor (id);
        jassert (e != nullptr);
        return *e;
    }

    /** Runs the message loop and the window's clock long enough for every view to show what
        the parameters hold now. */
    void settle()
    {
        qb::test::pumpMessages (40);
        tick();
        qb::test::pumpMessages (40);
    }

    /** The module's own host parameters. */
    std::vector<juce::RangedAudioParameter*> moduleParameters()
    {
        std::vector<juce::RangedAudioParameter*> result;
        const auto prefix = qb::rack::schema::hostNativeId (id, "");
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->getParameterID().startsWith (prefix))
                result.push_back (ranged);
        return result;
    }

    void setPlain (const juce::String& parameterId, float plain)
    {
        auto& p = hostParameter (id, parameterId);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    void setMonoTrack (bool mono)
    {
        if (mono == monoTrack)
            return;
        monoTrack = mono;
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        auto layout = processor->getBusesLayout();
        layout.inputBuses.getReference (0) = set;
        layout.outputBuses.getReference (0) = set;
        processor->releaseResources();
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->prepareToPlay (qb::test::kRate, qb::test::kBlock);
        qb::test::pumpMessages (300);
        // The rack may make the module's editor anew, on a later tick.
        ASSERT_TRUE (qb::test::pumpUntil (
            [this]
            {
                tick();
                auto* e = body().editorFor (id);
                return e != nullptr && e->isShowing();
            },
            5000));
    }

    /** Every parameter of the module back at the reference's values, then `mode`'s. */
    void apply (const Mode& mode)
    {
        EXPECT_TRUE (processor->focusedIdentity() == id) << "a press of the walk focused another module";
        for (const auto& [p, value] : reference)
            if (p->getValue() != value)
                p->setValueNotifyingHost (value);
        for (const auto& [parameterId, plain] : mode.values)
            setPlain (parameterId, plain);
        setMonoTrack (mode.monoTrack);
        settle();
        reveal();
        // The rack may have made the editor anew (a new track layout rebuilds some kinds).
        if (walked != nullptr)
            for (auto& c : *walked)
                if (c.component == nullptr)
                    c.component = atPath (rootOf (c), c.path);
    }

    void reveal()
    {
        GetParam().reveal (moduleEditor(), *mouse);
        settle();
    }

    /** The pointer somewhere no control of the module's editor is, so nothing there is hovered. */
    void moveAway()
    {
        mouse->pause();
        mouse->moveTo (*editor, juce::Point<float> (2.0f, 2.0f));
    }

    /** True when a press at `at` (in `c`) reaches `c` itself, or its own value text. */
    bool pressReaches (juce::Component& c, juce::Point<float> at)
    {
        const auto inWindow = editor->getLocalPoint (&c, at).roundToInt();
        auto* hit = editor->getComponentAt (inWindow);
        return hit == &c || (hit != nullptr && hit->getParentComponent() == &c &&
                             dynamic_cast<juce::Label*> (hit) != nullptr);
    }

    /** What a drag that starts at the control's grab point writes over a range, if anything: the
        host parameter that took the most distinct values (at least two). */
    juce::RangedAudioParameter* dragTarget (juce::Component& control)
    {
        bringIntoView (control);
        const auto grab = grabPoint (control);
        if (!pressReaches (control, grab))
            return nullptr;
        for (const float direction : {1.0f, -1.0f})
        {
            HostLog log (*processor);
            mouse->pause();
            mouse->press (control, kLeft, grab);
            mouse->dragTo (control, grab + juce::Point<float> (12.0f, -12.0f) * direction);
            mouse->dragTo (control, grab + juce::Point<float> (30.0f, -30.0f) * direction);
            mouse->release();
            juce::PopupMenu::dismissAllActiveMenus();
            qb::test::pumpMessages (10);

            std::map<int, std::set<float>> values;
            for (const auto& [index, value] : log.writes)
                values[index].insert (value);
            int best = -1;
            size_t most = 1;
            for (const auto& [index, value] : log.writes)
                if (values[index].size() > most)
                    best = index, most = values[index].size();
            if (best >= 0)
                return dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[best]);
        }
        return nullptr;
    }

    /** Whether the text the editor paints follows each control's parameter now: with every
        control's parameter low, raising one at a time changes it. The parameters `held` stay as
        the mode set them: their controls are not judged (nullopt), nor are those not showing. */
    std::vector<std::optional<bool>> textFollowsEach (const std::vector<Control>& controls, const Held& held)
    {
        const auto movable = [&held] (const Control& c)
        { return c.component != nullptr && c.component->isShowing() && held.count (c.parameter) == 0; };
        for (const auto& c : controls)
            if (movable (c))
                c.parameter->setValueNotifyingHost (0.2f);
        // Nothing hovered: a value shown only under the pointer is not on screen.
        moveAway();
        settle();
        auto low = paintedText (*editor);
        // The views follow on their own clocks: a text is waited for, up to kViewsFollowMs.
        const auto paintsWithin = [this] (auto&& wanted)
        {
            return qb::test::pumpUntil (
                [&]
                {
                    tick();
                    return wanted (paintedText (*editor));
                },
                kViewsFollowMs);
        };
        std::vector<std::optional<bool>> follows (controls.size());
        for (size_t i = 0; i < controls.size(); ++i)
        {
            if (!movable (controls[i]))
                continue;
            controls[i].parameter->setValueNotifyingHost (0.8f);
            follows[i] = paintsWithin ([&low] (const auto& text) { return text != low; });
            controls[i].parameter->setValueNotifyingHost (0.2f);
            if (!paintsWithin ([&low] (const auto& text) { return text == low; }))
            {
                settle();
                low = paintedText (*editor);
            }
        }
        return follows;
    }

    /** How each control's area of the editor paints now, every control's parameter but those
        `held` at the same value, nothing hovered; a null image for a control not showing or
        held. */
    std::vector<juce::Image> looksOf (const std::vector<Control>& controls, const Held& held)
    {
        for (const auto& c : controls)
            if (held.count (c.parameter) == 0)
                c.parameter->setValueNotifyingHost (0.6f);
        moveAway();
        const auto snapshots = [&]
        {
            settle();
            std::vector<juce::Image> looks;
            for (const auto& c : controls)
                looks.push_back (c.component != nullptr && c.component->isShowing() &&
                                         held.count (c.parameter) == 0
                                     ? rootOf (c).createComponentSnapshot (areaOf (c))
                                     : juce::Image());
            return looks;
        };
        // Taken again until two in a row agree: the views follow on their own clocks.
        auto looks = snapshots();
        for (int round = 0; round < 8; ++round)
        {
            auto again = snapshots();
            const bool steady = std::equal (looks.begin(), looks.end(), again.begin(), again.end(),
                                            [] (const auto& a, const auto& b) { return samePixels (a, b); });
            looks = std::move (again);
            if (steady)
                break;
        }
        return looks;
    }

    juce::Rectangle<int> areaOf (const Control& c)
    {
        return rootOf (c).getLocalArea (c.component.getComponent(), c.component->getLocalBounds());
    }

    /** The module's editor or its card, whichever the control is in. */
    juce::Component& rootOf (const Control& c)
    {
        return c.onCard ? static_cast<juce::Component&> (card (id)) : moduleEditor();
    }

    /** Every value control of the editor as it is now, then of the module's card. */
    std::vector<Control> findControls()
    {
        auto found = findControlsIn (moduleEditor(), false);
        auto onCard = findControlsIn (card (id), true);
        found.insert (found.end(), onCard.begin(), onCard.end());
        return found;
    }

    std::vector<Control> findControlsIn (juce::Component& root, bool onCard)
    {
        std::vector<juce::Component*> showing;
        qb::test::collectShowing (root, showing, false);
        std::vector<Control> found;
        for (auto* candidate : showing)
        {
            if (dynamic_cast<juce::Button*> (candidate) != nullptr ||
                dynamic_cast<juce::ComboBox*> (candidate) != nullptr ||
                dynamic_cast<juce::Label*> (candidate) != nullptr ||
                dynamic_cast<juce::TextEditor*> (candidate) != nullptr)
                continue;
            if (std::any_of (found.begin(), found.end(),
                             [candidate] (auto& c) { return c.component->isParentOf (candidate); }))
                continue;
            if (!candidate->isShowing() || !candidate->isEnabled())
                continue;
            // A drag that starts on a card anywhere but on its sliders moves the card in the chain.
            if (onCard && dynamic_cast<juce::Slider*> (candidate) == nullptr)
                continue;
            bringIntoView (*candidate);
            if (!pressReaches (*candidate, grabPoint (*candidate)))
                continue;
            if (auto* p = dragTarget (*candidate))
                found.push_back ({candidate, p, pathOf (root, *candidate), onCard});
            GetParam().reveal (moduleEditor(), *mouse);
            qb::test::pumpMessages (10);
        }
        return found;
    }

    /** Everything a user might do to take `c`'s value: a drag each way, a double click, an
        Alt-click, a Ctrl-click, a click followed by keys, and a wheel turn each way. `shown`,
        when given, is first moved off its default, so that a reset would show. Returns the host
        parameters written and says whether the view `c` is in scrolled under a wheel turn. */
    juce::StringArray tryEverything (juce::Component& c, bool& pageScrolled,
                                     juce::RangedAudioParameter* shown = nullptr)
    {
        if (shown != nullptr)
        {
            shown->setValueNotifyingHost (std::abs (shown->getDefaultValue() - 0.3f) > 0.05f ? 0.3f : 0.7f);
            settle();
        }
        HostLog log (*processor);
        bringIntoView (c);
        const auto grab = grabPoint (c);
        for (const float direction : {1.0f, -1.0f})
        {
            mouse->pause();
            mouse->press (c, kLeft, grab);
            mouse->dragTo (c, grab + juce::Point<float> (12.0f, -12.0f) * direction);
            mouse->dragTo (c, grab + juce::Point<float> (30.0f, -30.0f) * direction);
            mouse->release();
            juce::PopupMenu::dismissAllActiveMenus();
        }
        for (const auto keys : {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::altModifier),
                                juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)})
        {
            mouse->pause();
            mouse->clickHolding (c, keys, grab);
            if (keys == juce::ModifierKeys())
                mouse->clickHolding (c, keys, grab);
            juce::PopupMenu::dismissAllActiveMenus();
        }
        mouse->pause();
        mouse->click (c, kLeft, grab);
        for (const auto& key : qb::test::keysAfterAClick())
            editor->getPeer()->handleKeyPress (key);
        if (auto* field = qb::test::openField (*editor))
            field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        juce::PopupMenu::dismissAllActiveMenus();
        qb::test::pumpMessages (20);

        pageScrolled = false;
        auto* viewport = c.findParentComponentOfClass<juce::Viewport>();
        for (const float delta : {-0.25f, 0.25f})
        {
            bringIntoView (c);
            mouse->pause();
            mouse->moveTo (c, grab);
            const auto before = viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();
            mouse->wheel (delta);
            pageScrolled = pageScrolled || (viewport != nullptr && viewport->getViewPosition() != before);
            qb::test::pumpMessages (10);
        }
        moveAway();

        juce::StringArray written;
        for (const auto& [index, value] : log.writes)
            written.addIfNotAlreadyThere (processor->getParameters()[index]->getName (64));
        return written;
    }

    /** Opens every value box of the editor and the card, on a click or a double click, and
        types a number into it; the host parameters the typing wrote. What a press changed on
        its way (a routing chosen, a preset stepped) goes back to `mode` before the next. */
    std::set<juce::RangedAudioParameter*> typeIntoEveryBox (const Mode& mode)
    {
        std::set<juce::RangedAudioParameter*> typedInto;
        std::vector<juce::Component*> showing;
        qb::test::collectShowing (moduleEditor(), showing, false);
        qb::test::collectShowing (card (id), showing, false);
        for (auto& candidate : showing)
        {
            juce::Component::SafePointer<juce::Component> c (candidate);
            if (c == nullptr || !c->isShowing() ||
                dynamic_cast<juce::Button*> (c.getComponent()) != nullptr ||
                dynamic_cast<juce::ComboBox*> (c.getComponent()) != nullptr)
                continue;
            bringIntoView (*c);
            if (!pressReaches (*c, c->getLocalBounds().getCentre().toFloat()))
                continue;
            HostLog pressed (*processor);
            for (const auto clicks : {1, 2})
            {
                mouse->pause();
                for (int i = 0; i < clicks && c != nullptr; ++i)
                    mouse->click (*c, kLeft);
                juce::PopupMenu::dismissAllActiveMenus();
                qb::test::pumpMessages (10);
                if (auto* field = qb::test::openField (*editor))
                {
                    HostLog typed (*processor);
                    field->setText ("1", true);
                    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                    qb::test::pumpUntil ([this] { return qb::test::openField (*editor) == nullptr; }, 1000);
                    for (const auto& [index, value] : typed.writes)
                        typedInto.insert (
                            dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]));
                    break;
                }
                if (c == nullptr || !c->isShowing())
                    break;
            }
            if (!pressed.writes.empty())
                apply (mode);
        }
        return typedInto;
    }

    Identity id{};
    std::unique_ptr<qb::test::PeerMouse> mouse;
    /** The value controls found in the reference, once found. */
    std::vector<Control>* walked = nullptr;
    /** Every parameter of the module in the reference (normalised). */
    std::vector<std::pair<juce::RangedAudioParameter*, float>> reference;
    bool monoTrack = false;
};
} // namespace

TEST_P (HiddenValueWalkTest, AControlWhoseValueAModeHidesTakesNoInputAndADimmedOneSaysWhenItsValueApplies)
{
    const auto& kind = GetParam();
    auto modes = kind.modes;
    modes.push_back (kMonoTrack);

    // The reference: the module as made, with the first mode's values.
    for (const auto& [parameterId, plain] : kind.modes.front().values)
        setPlain (parameterId, plain);
    for (auto* p : moduleParameters())
        reference.push_back ({p, p->getValue()});
    apply (kind.modes.front());

    auto controls = findControls();
    ASSERT_FALSE (controls.empty());
    walked = &controls;
    apply (kind.modes.front());
    const auto shownInReference = textFollowsEach (controls, {});
    std::vector<juce::Rectangle<int>> areasInReference;
    for (const auto& c : controls)
        areasInReference.push_back (areaOf (c));
    EXPECT_GT (std::count (shownInReference.begin(), shownInReference.end(), true), 0)
        << "the walk sees values on screen";

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (juce::String ("in ") + mode.name);
        const bool kindsOwnMode = &mode != &modes.front() && !mode.monoTrack;
        // The mode's own parameters hold its values in both looks.
        Held held;
        for (const auto& [parameterId, plain] : mode.values)
            held.insert (&hostParameter (id, parameterId));
        apply (kind.modes.front());
        const auto looksInReference = looksOf (controls, held);
        apply (mode);

        // What the mode did to each control of the reference that still shows.
        const auto shown = textFollowsEach (controls, held);
        const auto looks = looksOf (controls, held);
        apply (mode);
        std::vector<Control*> hidden, changed;
        for (size_t i = 0; i < controls.size(); ++i)
        {
            auto& control = controls[i];
            if (control.component == nullptr || !control.component->isShowing())
                continue;
            if (shownInReference[i] == true && shown[i] == false)
                hidden.push_back (&control);
            else if (looks[i].isValid() && looksInReference[i].isValid() &&
                     areaOf (control) == areasInReference[i] && !samePixels (looks[i], looksInReference[i]))
                changed.push_back (&control);
        }
        // A control the mode bound to another parameter (a card's knob that sets a notch's Q
        // instead of its gain) shows that one: neither hidden nor changed by the mode.
        for (auto* list : {&hidden, &changed})
            list->erase (std::remove_if (list->begin(), list->end(),
                                         [this, &mode] (Control* c)
                                         {
                                             auto* target = dragTarget (*c->component);
                                             apply (mode);
                                             return target != nullptr && target != c->parameter;
                                         }),
                         list->end());

        // A mode of the kind's own is walked because it dims or hides something: when the walk sees
        // nothing of it, the walk has gone blind.
        if (kindsOwnMode)
        {
            EXPECT_FALSE (hidden.empty() && changed.empty()) << "the walk sees nothing the mode does";
        }

        for (auto* control : hidden)
        {
            auto& c = *control->component;
            const auto tip = qb::test::tooltipOf (c);
            SCOPED_TRACE (describeComponent (&c) + " of " + control->parameter->getName (64) +
                          ", its value hidden: \"" + tip + "\"");
            bool pageScrolled = false;
            const auto written = tryEverything (c, pageScrolled, control->parameter);
            EXPECT_TRUE (written.isEmpty()) << "it took input: " << written.joinIntoString (", ");
            EXPECT_TRUE (pageScrolled) << "the wheel did not go on to the page";
            EXPECT_FALSE (qb::test::namesAGesture (tip)) << "its tooltip names a gesture";
            EXPECT_TRUE (saysWhen (tip, mode.words)) << "its tooltip does not say why it is off";
            apply (mode);
        }
        if (!hidden.empty())
        {
            const auto written = typeIntoEveryBox (mode);
            for (auto* control : hidden)
                EXPECT_EQ (written.count (control->parameter), 0u)
                    << "a value box typed into " << control->parameter->getName (64)
                    << ", whose value is hidden";
            apply (mode);
        }

        for (auto* control : changed)
        {
            auto& c = *control->component;
            const auto tip = qb::test::tooltipOf (c);
            SCOPED_TRACE (describeComponent (&c) + " of " + control->parameter->getName (64) +
                          ", changed by the mode: \"" + tip + "\"");
            EXPECT_TRUE (saysWhen (tip, mode.words)) << "its tooltip does not say when its value applies";
            if (!c.isEnabled())
            {
                EXPECT_FALSE (qb::test::namesAGesture (tip))
                    << "its tooltip names a gesture, yet it is disabled";
            }
        }

        // A disabled component takes nothing and hands the wheel on (the top of each disabled part
        // of the tree).
        std::vector<juce::Component*> showing;
        qb::test::collectShowing (moduleEditor(), showing, false);
        qb::test::collectShowing (card (id), showing, false);
        for (auto* candidate : showing)
        {
            juce::Component::SafePointer<juce::Component> c (candidate);
            if (c == nullptr || c->isEnabled() || !c->isShowing() ||
                (c->getParentComponent() != nullptr && !c->getParentComponent()->isEnabled()))
                continue;
            bringIntoView (*c);
            if (!pressReaches (*c, grabPoint (*c)))
                continue;
            SCOPED_TRACE (describeComponent (c.getComponent()) + ", disabled: \"" + qb::test::tooltipOf (*c) +
                          "\"");
            // The value of a control found in the reference moves off its default first.
            juce::RangedAudioParameter* itsValue = nullptr;
            for (const auto& control : controls)
                if (control.component != nullptr && held.count (control.parameter) == 0 &&
                    (control.component == c.getComponent() || c->isParentOf (control.component)))
                    itsValue = control.parameter;
            bool pageScrolled = false;
            const auto written = tryEverything (*c, pageScrolled, itsValue);
            EXPECT_TRUE (written.isEmpty()) << "it took input: " << written.joinIntoString (", ");
            EXPECT_TRUE (pageScrolled) << "the wheel did not go on to the page";
            apply (mode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (NineEditors, HiddenValueWalkTest, ::testing::ValuesIn (kKinds),
                          [] (const auto& kindInfo) { return std::string (kindInfo.param.name); });
