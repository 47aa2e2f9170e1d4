/*
 * Turns the three stored split parameters into the handles, band strips and text boxes of the
 * rail, and turns mouse, wheel and typed input back into parameter writes. Raw parameter values
 * pass through effectiveSplits, and the result is kept in one array that drawing, hit testing and
 * box placement share, so a handle is grabbed where it is drawn. Input writes a raw value through
 * a parameter attachment and then re-reads the processor, so the rail shows what the limits made
 * of it. A drag spans several mouse events and holds one open gesture, marked by dragIndex; the
 * other edits are complete in one call.
 */
#include "modules/attack/ui/CrossoverRail.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/RefusedTextNote.h"
#include "foundation/ui/TextMetrics.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/attack/AttackEngine.h"
#include "modules/attack/ParameterIds.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/BandCard.h"
#include "modules/attack/ui/BandScope.h"

#include <cmath>

namespace qb::attack::ui
{
namespace
{
// The axis stops this far short of both side edges. pos, frequencyAt, boxes and paint share it, so
// they must change together.
constexpr float kAxisInset = 14.0f;
constexpr float kLog20 = 1.30103f; // log10 (20)
constexpr float kDecades = 3.0f;   // log10 (20000 / 20)
// The step of 65 leaves 3 px between neighbouring boxes of 62 px.
constexpr int kBoxWidth = 62, kBoxHeight = 18, kBoxY = 50, kBoxStep = 65;
// The hit zone covers the line (y 18 to 48) and the grip (38 to 52). It also reaches over the top
// of the boxes at y 50, but a label is a child component and takes the mouse itself wherever it
// lies.
constexpr float kHitTop = 10.0f, kHitBottom = 56.0f, kHitReach = 9.0f;
constexpr float kGripTop = 38.0f, kGripHeight = 14.0f;
// Stands in until the processor reports a rate, because the upper split limits are multiples of
// it.
constexpr float kDefaultRate = 48000.0f;

} // namespace

juce::String pinTip (int index)
{
    // The index counts from 0 and the text from 1, so index 0 reads "Crossover 1".
    return qb::ui::withGestures ("Crossover " + juce::String (index + 1) +
                                 ", a Linkwitz-Riley IIR split (reported latency 0, not linear-phase); "
                                 "overlapping values are forced at least 1.4x apart.");
}

// Works in two passes: low to high, limiting each split and pushing it above its lower neighbour,
// then high to low if that push drove the top split past its limit. The input comes by value and
// the parameters are not touched, so a pushed split returns to its own value once its neighbour
// moves away.
std::array<float, 3> effectiveSplits (std::array<float, 3> raw, float fs)
{
    using Engine = qb::attack::AttackEngine;
    std::array<float, 3> s;
    for (size_t i = 0; i < s.size(); ++i)
    {
        // The lower limit is tested first, so it wins if a low rate brings the upper limit below
        // it.
        s[i] = raw[i] < Engine::kLowestSplitHz[i] ? Engine::kLowestSplitHz[i]
                                                  : std::min (raw[i], Engine::kHighestSplitPerRate[i] * fs);
        // Uses the neighbour's already limited value, so a push carries on upwards. With no other
        // limit in the way, 1000, 1000, 5000 becomes 1000, 1400, 5000.
        if (i > 0)
            s[i] = std::max (s[i], Engine::kSplitSpacing * s[i - 1]);
    }
    const auto top = Engine::kHighestSplitPerRate[2] * fs;
    // Spacing may have lifted the top split over its limit, so room is made downwards. With a top
    // of 14000, a first pass of 9000, 12600, 17640 becomes about 7143, 10000, 14000. The middle
    // split must be settled before the low one, which is measured from it.
    if (s[2] > top)
    {
        s[1] = std::min (s[1], top / Engine::kSplitSpacing);
        s[0] = std::min (s[0], s[1] / Engine::kSplitSpacing);
        s[2] = top;
    }
    return s;
}

//==============================================================================
float RailGeometry::pos (float f) const
{
    // Testing for under 20 first keeps zero and negative values out of the logarithm. On a width
    // of 628 the axis is 600 px long, so 200 Hz, one decade of three, lands at 14 + 200 = 214.
    const auto frac = f < 20.0f ? 0.0f : (std::log10 (std::min (f, 20000.0f)) - kLog20) / kDecades;
    return kAxisInset + frac * ((float) width - 2.0f * kAxisInset);
}

// The inverse of pos: on a width of 628, x = 214 gives a third of the axis and so 200 Hz.
float RailGeometry::frequencyAt (float x) const
{
    const auto frac = (x - kAxisInset) / ((float) width - 2.0f * kAxisInset);
    // Written as a negation so that it also catches NaN, which a width of 28 gives at x = 14 (0 /
    // 0).
    if (!(frac >= 0.0f))
        return 20.0f;
    return std::pow (10.0f, std::min (frac, 1.0f) * kDecades + kLog20);
}

// Centres each box under its split, then separates them in two passes: rightwards from the low
// box, then leftwards from the right limit. Starts of 540, 545, 550 on a width of 628 become 540,
// 605, 670 and then 422, 487, 552.
std::array<juce::Rectangle<int>, 3> RailGeometry::boxes (const std::array<float, 3>& splits) const
{
    // 76 is the box width of 62 plus the axis inset of 14, so the last box ends where the axis
    // does.
    const auto maxX = (float) (width - 76);
    std::array<float, 3> x{};
    for (size_t i = 0; i < 3; ++i)
        x[i] = std::max (kAxisInset, pos (splits[i]) - 31.0f);
    x[1] = std::max (x[1], x[0] + (float) kBoxStep);
    x[2] = std::max (x[2], x[1] + (float) kBoxStep);
    // The high box must be fixed first, since the other two are measured back from it. Spacing and
    // the right limit win over the left inset: on a rail narrower than 220 px the low box starts
    // left of the axis.
    x[2] = std::min (maxX, x[2]);
    x[1] = std::min (x[2] - (float) kBoxStep, std::min (maxX, x[1]));
    x[0] = std::min (x[1] - (float) kBoxStep, std::min (maxX, x[0]));
    std::array<juce::Rectangle<int>, 3> result;
    for (size_t i = 0; i < 3; ++i)
        result[i] = {juce::roundToInt (x[i]), kBoxY, kBoxWidth, kBoxHeight};
    return result;
}

// The best distance starts at the reach and only a strictly smaller one replaces it. That single
// test rejects a point exactly 9 px away and keeps the lower index on a tie.
int RailGeometry::hit (const std::array<float, 3>& splits, juce::Point<float> p) const
{
    if (p.y < kHitTop || p.y > kHitBottom)
        return -1;
    auto best = -1;
    auto bestDistance = kHitReach;
    for (int i = 0; i < 3; ++i)
    {
        const auto d = std::abs (p.x - pos (splits[(size_t) i]));
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

//==============================================================================
CrossoverRail::CrossoverRail (QuillbrookAttackAudioProcessor& p, const qb::ui::Theme& t)
    : processor (p)
    , theme (t)
{
    // An opaque component must paint all its pixels; the fillAll at the start of paint does so,
    // including outside the rounded corners.
    setOpaque (true);
    for (int i = 0; i < 3; ++i)
    {
        auto& label = labels[(size_t) i];
        label.setJustificationType (juce::Justification::centred);
        label.setFont (qb::ui::type::semiBoldAt (11.0f));
        // A single click does not open the editor, a double click does, and losing focus keeps the
        // typed text rather than discarding it.
        label.setEditable (false, true, false);
        label.setTooltip (pinTip (i));
        // Runs after a user's edit only: the rail's own updates use dontSendNotification, so they
        // cannot come back here as typed input.
        label.onTextChange = [this, i] { commitTyped (i); };
        addAndMakeVisible (label);
    }
    setTooltip (
        "IIR crossovers. Reported latency is 0 samples. Not linear-phase: moving a split moves phase.");
    qb::ui::WheelGesture::watch();
    lookAndFeelChanged();
    // The attachments must exist before input can write. The refresh after it replaces the initial
    // splits with the processor's.
    bind();
    refreshFromProcessor();
}

CrossoverRail::~CrossoverRail()
{
    // Must come before the attachments go, because the open gesture is ended through one of them.
    interruptGesture();
    for (auto& a : attachments)
        a.reset();
}

// The index is limited to 0..2, but the result can still be null, so callers test it before use.
juce::RangedAudioParameter* CrossoverRail::parameter (int index) const
{
    return processor.parameterForControl (kSplitIds[juce::jlimit (0, 2, index)]);
}

void CrossoverRail::bind()
{
    // Ends an open drag through the attachment that began it; once that is replaced, the host
    // would be left with an unfinished gesture.
    interruptGesture();
    for (int i = 0; i < 3; ++i)
    {
        attachments[(size_t) i].reset();
        // The callback is empty because the attachments serve for writing; shown values come from
        // refreshFromProcessor. A missing parameter leaves its attachment null, and the edit
        // methods then write nothing.
        if (auto* p = parameter (i))
            attachments[(size_t) i] = std::make_unique<juce::ParameterAttachment> (
                *p, [] (float) {}, processor.parameterUndoManager());
    }
}

void CrossoverRail::refreshFromProcessor()
{
    const std::array<float, 3> raw{plainValue (processor, kSplitIds[0], 150.0f),
                                   plainValue (processor, kSplitIds[1], 800.0f),
                                   plainValue (processor, kSplitIds[2], 5000.0f)};
    // Prefers the prepared rate, then the processor's current one, then the default, since a rate
    // of 0 would pull the upper limits to 0.
    auto fs = (float) (processor.preparedSampleRate() > 0.0 ? processor.preparedSampleRate()
                                                            : processor.getSampleRate());
    if (!(fs > 0.0f))
        fs = kDefaultRate;
    refresh (effectiveSplits (raw, fs), onNow());
}

std::array<bool, 4> CrossoverRail::onNow() const
{
    std::array<bool, 4> on{};
    for (int b = 0; b < 4; ++b)
        on[(size_t) b] = plainValue (processor, kOnIds[b], 1.0f) >= 0.5f;
    return on;
}

// Box texts are set on every call, but boxes are moved and the rail repainted only after a change,
// so frequent calls with equal values stay cheap.
void CrossoverRail::refresh (const std::array<float, 3>& s, const std::array<bool, 4>& on)
{
    const auto changed = s != splits || on != bandOn;
    splits = s;
    bandOn = on;
    for (size_t i = 0; i < 3; ++i)
        if (!labels[i].isBeingEdited())
            labels[i].setText (frequencyText (s[i]), juce::dontSendNotification);
    if (changed)
    {
        placeLabels();
        repaint();
    }
}

void CrossoverRail::placeLabels()
{
    const auto boxes = geometry().boxes (splits);
    for (size_t i = 0; i < 3; ++i)
        labels[i].setBounds (boxes[i]);
}

// Writes the typed value as a raw parameter value, so the box may then show another number. With
// the low split at 150, typing 200 into the middle box shows 210 (1.4 × 150) if no other limit
// applies.
void CrossoverRail::commitTyped (int index)
{
    auto* p = parameter (index);
    auto& attachment = attachments[(size_t) juce::jlimit (0, 2, index)];
    if (p == nullptr || attachment == nullptr)
        return;
    // Text that holds no value writes nothing and the label says so; it shows the current split
    // again.
    const auto typed = labels[(size_t) index].getText();
    if (const auto v = qb::parameters::typedPlainValue (*p, typed))
        attachment->setValueAsCompleteGesture (*v);
    else
        qb::ui::sayTypedTextRefused (labels[(size_t) index], typed);
    refreshFromProcessor();
    // Set directly because refresh skips a box that is still being edited, and the typed text has
    // to give way to the effective split.
    labels[(size_t) index].setText (frequencyText (splits[(size_t) index]), juce::dontSendNotification);
}

// Does nothing without a drag, so mouseUp, bind and the destructor can call it freely. dragIndex
// is set only where a gesture begins and cleared here, which keeps each begin paired with one end.
void CrossoverRail::interruptGesture()
{
    if (dragIndex < 0)
        return;
    if (auto& a = attachments[(size_t) dragIndex])
        a->endGesture();
    dragIndex = -1;
    repaint();
}

void CrossoverRail::resized()
{
    placeLabels();
}

// Labels hold their own copies of the colours, so they are rewritten from the theme here; paint
// reads the theme directly.
void CrossoverRail::lookAndFeelChanged()
{
    for (auto& label : labels)
    {
        label.setColour (juce::Label::backgroundColourId, theme.surface);
        label.setColour (juce::Label::outlineColourId, theme.hairline);
        label.setColour (juce::Label::textColourId, theme.text);
    }
    repaint();
}

void CrossoverRail::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = geometry().hit (splits, e.position);
    // Repaints only when the pointer enters, leaves or changes handle, not on each move.
    if (hit != hoverIndex)
    {
        hoverIndex = hit;
        repaint();
    }
    setMouseCursor (hit >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void CrossoverRail::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex < 0)
        return;
    hoverIndex = -1;
    repaint();
}

void CrossoverRail::mouseDown (const juce::MouseEvent& e)
{
    const auto i = geometry().hit (splits, e.position);
    // A second press during a drag is ignored, as it would begin another gesture and lose the
    // index of the first.
    if (i < 0 || dragIndex >= 0 || !qb::ui::ValueGesture::isValuePress (e))
        return;
    auto* p = parameter (i);
    auto& attachment = attachments[(size_t) i];
    if (p == nullptr || attachment == nullptr)
        return;
    if (qb::ui::ValueGesture::isResetClick (e))
    {
        // A reset; the press's drag does nothing (no gesture is open).
        writeAsGesture (i, qb::ui::ValueGesture::plainDefault (*p));
        return;
    }
    dragIndex = i;
    attachment->beginGesture();
    repaint();
}

void CrossoverRail::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;
    auto* p = parameter (dragIndex);
    auto& attachment = attachments[(size_t) dragIndex];
    if (p == nullptr || attachment == nullptr)
        return;
    // The pointer's position is used without the offset of the press, so a handle grabbed off
    // centre jumps to the pointer on the first drag event. Snapping keeps the value legal for the
    // parameter.
    const auto target = p->getNormalisableRange().snapToLegalValue (geometry().frequencyAt (e.position.x));
    attachment->setValueAsPartOfGesture (target);
    // Shows the drag's effect on the other handles too. From 150, 800, 5000, dragging the low
    // split to 600 shows the middle one at 840, while its parameter stays at 800.
    refreshFromProcessor();
}

void CrossoverRail::mouseUp (const juce::MouseEvent&)
{
    // After a reset click no drag is open, so the release does nothing.
    interruptGesture();
}

void CrossoverRail::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double click on a handle resets it, as on every value control; its box types. JUCE sends
    // it after the release of the second press, so no drag is open.
    const auto i = geometry().hit (splits, e.position);
    if (i < 0 || dragIndex >= 0 || !qb::ui::ValueGesture::isMainButtonDoubleClick (e))
        return;
    if (auto* p = parameter (i))
        writeAsGesture (i, qb::ui::ValueGesture::plainDefault (*p));
}

void CrossoverRail::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto i = geometry().hit (splits, e.position);
    // Stays null off the handles and during a drag, so the wheel cannot open a second gesture
    // inside the drag's.
    auto* p = i >= 0 && dragIndex < 0 ? parameter (i) : nullptr;
    if (p == nullptr || !qb::ui::WheelGesture::takes (*this, e))
    {
        // The base class hands the event to the parent, so a wheel turn the rail does not take can
        // still scroll what holds it.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // A turn that amounts to no step is swallowed without writing an empty gesture. The new value
    // is normalised and starts from the parameter, so a split held up by spacing can change
    // without its handle moving.
    if (qb::ui::ValueGesture::wheelStep (wheel, *p) != 0.0f)
        writeAsGesture (i, p->convertFrom0to1 (qb::ui::ValueGesture::wheeledValue (wheel, *p)));
}

void CrossoverRail::writeAsGesture (int index, float plainValue)
{
    if (auto& attachment = attachments[(size_t) juce::jlimit (0, 2, index)])
        attachment->setValueAsCompleteGesture (plainValue);
    refreshFromProcessor();
}

juce::String CrossoverRail::getTooltip()
{
    return hoverIndex >= 0 ? pinTip (hoverIndex) : juce::SettableTooltipClient::getTooltip();
}

std::vector<juce::Point<float>> CrossoverRail::grabPoints() const
{
    // Uses the effective splits, as paint does; y is 38 + 7 = 45, the middle of the grip.
    std::vector<juce::Point<float>> points;
    for (const auto split : splits)
        points.emplace_back (geometry().pos (split), kGripTop + kGripHeight * 0.5f);
    return points;
}

void CrossoverRail::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = (float) getWidth();
    const auto geo = geometry();
    g.fillAll (theme.background);
    g.setColour (theme.backgroundRaised);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (theme.hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, bounds.getHeight() - 1.0f),
                            10.0f, 1.0f);

    g.setFont (qb::ui::type::semiBoldAt (9.5f));
    for (auto f : {50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f})
    {
        const auto x = geo.pos (f);
        const auto text = f >= 1000.0f ? juce::String (juce::roundToInt (f / 1000.0f)) + "k"
                                       : juce::String (juce::roundToInt (f));
        g.setColour (theme.textDim.withMultipliedAlpha (0.6f));
        g.drawText (text, juce::Rectangle<float> (x - 16.0f, 6.0f, 32.0f, 12.0f),
                    juce::Justification::centred, false);
        g.setColour (theme.hairline);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, 18.0f, 1.0f, 4.0f));
    }

    // Five edges bound four bands. The effective splits ascend, so no width is negative, though a
    // split at or above 20 kHz leaves the high band with none.
    const float edges[5]{kAxisInset, geo.pos (splits[0]), geo.pos (splits[1]), geo.pos (splits[2]),
                         w - kAxisInset};
    const auto nameFont = qb::ui::type::semiBoldAt (10.0f).withExtraKerningFactor (0.06f);
    g.setFont (nameFont);
    for (int b = 0; b < 4; ++b)
    {
        const auto x = edges[b];
        const auto width = edges[b + 1] - x;
        const auto c = bandColourFor (theme, b);
        const auto on = bandOn[(size_t) b];
        g.setColour (c.withAlpha (on ? 0.2f : 0.06f));
        g.fillRect (juce::Rectangle<float> (x, 22.0f, width, 22.0f));
        g.setColour (c.withAlpha (on ? 0.95f : 0.35f));
        g.fillRect (juce::Rectangle<float> (x, 22.0f, width, 2.0f));
        const auto name = juce::String (bandName (b)).toUpperCase();
        // A name is drawn only with at least 5 px to spare on each side; a narrow band shows its
        // colour alone.
        if (width > qb::ui::type::stringWidth (nameFont, name) + 10.0f)
        {
            g.setColour (on ? c : theme.textDim.withMultipliedAlpha (0.6f));
            g.drawText (name, juce::Rectangle<float> (x, 24.0f, width, 20.0f), juce::Justification::centred,
                        false);
        }
    }
    g.setColour (theme.hairline);
    g.drawRect (juce::Rectangle<float> (kAxisInset, 22.0f, w - 2.0f * kAxisInset, 22.0f), 1.0f);

    // Handles come last so that they lie over the band strips and their outline.
    for (int i = 0; i < 3; ++i)
    {
        const auto x = geo.pos (splits[(size_t) i]);
        const auto active = i == hoverIndex || i == dragIndex;
        if (active)
        {
            g.setColour (theme.accentBright);
            g.fillRect (juce::Rectangle<float> (x - 1.0f, 18.0f, 2.0f, 30.0f));
        }
        else
        {
            g.setColour (theme.text.withAlpha (0.9f));
            g.fillRect (juce::Rectangle<float> (x - 0.75f, 18.0f, 1.5f, 30.0f));
        }
        const juce::Rectangle<float> grip (x - 5.0f, kGripTop, 10.0f, kGripHeight);
        juce::Path gripPath;
        gripPath.addRoundedRectangle (grip, 3.0f);
        // The shadow goes under the grip, so it has to be drawn before the fill and the outline.
        juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 3, {0, 1}).drawForPath (g, gripPath);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a424a), x, grip.getY(),
                                                 juce::Colour (0xff111518), x, grip.getBottom(), false));
        g.fillPath (gripPath);
        g.setColour (active ? theme.accentBright : theme.text.withAlpha (0.8f));
        g.strokePath (gripPath, juce::PathStrokeType (1.0f));
    }
}

} // namespace qb::attack::ui
