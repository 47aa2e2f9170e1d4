/*
 * Lays out, binds and refreshes the Gate's eight knobs and its sidechain switch. One table gives
 * each knob its parameter, caption, value text and tooltip, and its index is shared by the knobs,
 * attachments, captions and layout rectangles. layoutControlStrip is pure arithmetic on a width
 * and height, which resized applies to the components. After construction the parameter bindings
 * drive the knobs, and the refresh tick only feeds the detector level to the threshold knob.
 */
#include "modules/gate/ui/ControlStrip.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterIds.h"

#include <cmath>

namespace gate::ui
{
// The parameter layout has its own copy of these entries; keep both in the same order, since a
// segment stands for a choice by its position.
const juce::StringArray kScSourceChoices{"Internal", "External"};

namespace
{
struct KnobSpec
{
    const char* id;
    const char* caption;
    juce::String (*text) (float, int);
    const char* tooltip;
};

// Rows must follow the order of the ControlStrip knob constants: the constructor binds by row,
// while the layout places knobs by constant.
const std::array<KnobSpec, ControlStrip::numKnobs> kKnobs{{
    {kThresholdDbId, "Threshold", text::threshold,
     "The level the signal has to reach for the gate to open -- the bright arc shows the current signal "
     "level "
     "on the same scale."},
    {kRatioId, "Ratio", text::ratio,
     "How hard quiet material is pushed down -- gentle at low values, a hard gate at infinity."},
    {kRangeDbId, "Range", text::decibels,
     "The most the gate is allowed to turn the signal down when it's closed."},
    {kKneeDbId, "Knee", text::decibels,
     "How gradually the gate starts working as the signal approaches the threshold."},
    {kAttackMsId, "Attack", qb::ui::units::milliseconds,
     "How quickly the gate opens once the signal crosses the threshold."},
    {kHoldMsId, "Hold", qb::ui::units::milliseconds,
     "How long the gate stays fully open after the signal drops back below the threshold."},
    {kReleaseMsId, "Release", qb::ui::units::milliseconds,
     "How quickly the gate closes once the hold time runs out."},
    {kLookaheadMsId, "Lookahead", qb::ui::units::milliseconds,
     "Lets the gate open just before a sound arrives so attacks aren't clipped."},
}};

constexpr const char* kSidechainTooltip =
    "Whether the gate is triggered by this track or by another one routed in.";

constexpr int kThresholdBoxWidth = 74, kThresholdBoxHeight = 18;

juce::Rectangle<int> box (int x, int y, int w, int h)
{
    // Lets the layout subtract margins freely: on a tiny strip a negative size becomes an empty
    // rectangle.
    return {x, y, std::max (w, 0), std::max (h, 0)};
}

/** The nearest integer, a half going to the even neighbour. */
int nearestEven (double v)
{
    // Relies on the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int> (std::nearbyint (v));
}
} // namespace

// Worked case, 820 × 112: the content is 800 × 100, the sidechain takes 118 px from x 692, and 666
// px remain after a 16 px gap. Level gets 366 of them, Time 289 after an 11 px gap. Under 12 px
// group captions and 13 px knob captions, 75 px are left for the knobs.
ControlStripLayout layoutControlStrip (int width, int height)
{
    ControlStripLayout l;
    const auto c = std::max (width - 20, 0);
    const auto h = std::max (height - 12, 0);
    const auto ch = std::min (h, 12);

    // The sidechain column at the right.
    const auto s = std::min (c, 118);
    const auto sx = 10 + c - s;
    l.sidechainCaption = box (sx, 6, s, ch);
    l.sidechainSwitch = box (sx, 6 + ch, s, std::min (h, 38) - ch);

    const auto main = c - s - std::min (c - s, 16);
    const auto levelWidth = std::min (main, nearestEven (0.55 * main));
    l.levelCaption = box (10, 6, levelWidth, ch);

    const auto nh = std::min (h - ch, 13);
    const auto knobTop = 6 + ch + nh;
    const auto kh = h - ch - nh;

    // The Level group: the threshold column, then Ratio, Range and Knee cells.
    const auto tw = std::min (levelWidth, nearestEven (0.4 * levelWidth));
    l.knobCaptions[ControlStrip::threshold] = box (10, 6 + ch, tw, nh);
    l.knobs[ControlStrip::threshold] = box (14, knobTop + 4, tw - 8, kh - 8);

    // 62 % of the height, but at least 6 px less than all of it; the second limit takes over below
    // about 16 px.
    const auto kd = std::min (static_cast<int> (0.62 * kh), kh - 6);
    auto rest = levelWidth - tw;
    // Whole-pixel cells: 220 px give three of 73, and the spare pixel stays empty at the group's
    // right.
    const auto cell = rest / 3;
    auto cx = 10 + tw;
    for (auto k : {ControlStrip::ratio, ControlStrip::range, ControlStrip::knee})
    {
        const auto w = std::min (rest, cell);
        l.knobCaptions[static_cast<size_t> (k)] = box (cx, 6 + ch, w, nh);
        l.knobs[static_cast<size_t> (k)] = box (cx + 4, knobTop + (kh - kd) / 2, w - 8, kd);
        cx += w;
        rest -= w;
    }

    // The Time group: four cells with square knobs.
    const auto gap = std::min (main - levelWidth, 11);
    const auto tx = 10 + levelWidth + gap;
    const auto timeWidth = main - levelWidth - gap;
    l.timeCaption = box (tx, 6, timeWidth, ch);
    rest = timeWidth;
    const auto quarter = timeWidth / 4;
    cx = tx;
    for (auto k : {ControlStrip::attack, ControlStrip::hold, ControlStrip::release, ControlStrip::lookahead})
    {
        const auto q = std::min (rest, quarter);
        // The side follows the tighter of cell width and height, then the square is centred: a 72
        // px cell with 75 px of height gives 64.
        const auto a = std::min (q - 8, kh - 6);
        l.knobCaptions[static_cast<size_t> (k)] = box (cx, 6 + ch, q, nh);
        l.knobs[static_cast<size_t> (k)] = box (cx + (q - a) / 2, knobTop + (kh - a) / 2, a, a);
        cx += q;
        rest -= q;
    }
    return l;
}

//==============================================================================
ControlStrip::ControlStrip (GateProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : qb::ui::KnobStrip (t, clock, kRefreshHz)
    , processor (p)
{
    setOpaque (true);

    for (auto& k : knobs)
    {
        qb::ui::styleKnob (k, knobLook());
        addAndMakeVisible (k);
    }
    knob (threshold).setTextBoxStyle (juce::Slider::TextBoxBelow, false, kThresholdBoxWidth,
                                      kThresholdBoxHeight);

    for (size_t i = 0; i < captions.size(); ++i)
    {
        // The knob captions come first, so an index below the table's size is a knob; the group
        // and sidechain captions follow.
        const char* text = i < kKnobs.size()   ? kKnobs[i].caption
                           : i == levelCaption ? "Level"
                           : i == timeCaption  ? "Time"
                                               : "Sidechain";
        captions[i].setText (text, juce::dontSendNotification);
        const auto group = i == levelCaption || i == timeCaption;
        captions[i].setJustificationType (group ? juce::Justification::centredLeft
                                                : juce::Justification::centred);
        addAndMakeVisible (captions[i]);
    }
    applyThemeColours();

    auto* undo = processor.parameterUndoManager();
    // Without this parameter the switch is never created, which is why resized tests the pointer.
    if (auto* param = processor.parameterForControl (kScSourceId))
    {
        sidechain = std::make_unique<qb::ui::SegmentedChoiceControl> (*param, kScSourceChoices,
                                                                      kSidechainTooltip, undo);
        addAndMakeVisible (*sidechain);
    }

    for (size_t i = 0; i < kKnobs.size(); ++i)
    {
        auto* param = processor.parameterForControl (kKnobs[i].id);
        qb::ui::bindSlider (knobs[i], attachments[i], param, undo, kKnobs[i].text);
        knobs[i].setTooltip (kKnobs[i].tooltip);
    }

    // Started last, once every control a tick could touch is set up.
    startRefresh (kRefreshHz);
}

ControlStrip::~ControlStrip()
{
    // Runs in the destructor body, while the knobs and their attachments are still alive.
    releaseControls (knobs);
}

void ControlStrip::refreshTick (double)
{
    // Relaxed order is enough: the level is a single value for display and no other data depends
    // on it.
    showDetectorLevel (knob (threshold), processor.detectorDb.load (std::memory_order_relaxed));
}

void ControlStrip::applyThemeColours()
{
    for (auto& k : knobs)
        qb::ui::applyKnobColours (k, theme());
    for (auto i : {levelCaption, timeCaption})
        captions[static_cast<size_t> (i)].setColour (juce::Label::textColourId, theme().textDim);
}

void ControlStrip::resized()
{
    const auto l = layoutControlStrip (getWidth(), getHeight());
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        captions[i].setBounds (l.knobCaptions[i]);
        knobs[i].setBounds (l.knobs[i]);
    }
    captions[levelCaption].setBounds (l.levelCaption);
    captions[timeCaption].setBounds (l.timeCaption);
    captions[sidechainCaption].setBounds (l.sidechainCaption);
    if (sidechain != nullptr)
        sidechain->setBounds (l.sidechainSwitch);
}

} // namespace gate::ui
