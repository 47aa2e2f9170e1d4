/*
 * Shows one parameter of an equaliser band as a text value that can be dragged, turned with the
 * wheel, typed over or reset, and for slopes also picked from a menu. A slot has to be set first:
 * until then there is no parameter and the gestures do nothing. Every change takes the same path:
 * beginEdit, then applyValue, which clamps, snaps, writes the parameter and notifies, then
 * endEdit, which flushes the processor's state. Drags and wheel turns keep one edit open over many
 * events, while the other gestures open and close it at once. Changes made elsewhere come in
 * through refreshValue, which holds back while the user is busy with the row.
 */
#include "modules/eq/ui/DraggableValueRow.h"
#include "foundation/ui/OpenedWindows.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/OpeningClicks.h"
#include "foundation/ui/RefusedTextNote.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/BandParameters.h"
#include "modules/eq/ui/ValueText.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
// Vertical travel that moves a value by one full dragPer150Px of its kind.
constexpr float kDragSpanPx = 150.0f;
constexpr float kMovedAfterPx = 3.0f;
constexpr int kStillClickPx = 2;
constexpr int kCaptionHeight = 12;
// Bounds the search for the next snap step, so a snap function that returns the same value
// everywhere cannot hang the wheel.
constexpr int kMaxWheelTries = 500;
constexpr double kFineDivisor = 10.0;
} // namespace

// The table is indexed by the enum value, so its rows must stay in the order of ValueKind. The
// clamp keeps an out-of-range kind inside the table.
const DraggableValueRow::KindSpec& DraggableValueRow::specFor (ValueKind kind) noexcept
{
    // Each row holds: logarithmic or not, the change per 150 px of drag, and the change per wheel
    // event. For logarithmic kinds both numbers are exponents of e, so Q's wheel step of 0.2
    // multiplies by about 1.22; for the others they are added in the parameter's own unit.
    static const KindSpec kSpecs[] = {
        {true, std::log (16.0), 0.03 * std::log (2.0)}, // Frequency: × 16 per 150 px, × 2^0.03
        {false, 42.0, 0.25},                            // Gain
        {true, 8.0, 0.2},                               // Q
        {false, 1.0, 0.02},                             // Shape
        {false, 84.0, 1.0},                             // Slope
        {false, 24.0, 0.15},                            // Range
        {false, 48.0, 0.3},                             // Threshold
        {true, 3.0, 0.05},                              // Attack
        {true, 3.5, 0.05},                              // Release
    };
    return kSpecs[juce::jlimit (0, (int) std::size (kSpecs) - 1, (int) kind)];
}

// The theme is kept as a pointer, so it must outlive the row. The two callbacks set here are
// defaults held in members and can be replaced.
DraggableValueRow::DraggableValueRow (Processor& p, const Theme& t, const char* suffix, const char* caption,
                                      ValueKind k, RowLayout l)
    : processor (p)
    , theme (&t)
    , parameterSuffix (suffix)
    , label (caption)
    , kind (k)
    , layout (l)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setInterceptsMouseClicks (true, false);
    onStepMenu = [this] (std::vector<double> steps) { showStepMenu (std::move (steps)); };
    // A call made through callAfterDelay cannot be cancelled, so whatever is scheduled must check
    // for itself that it is still wanted.
    scheduleAfter = [] (int ms, std::function<void()> f) { juce::Timer::callAfterDelay (ms, std::move (f)); };
}

DraggableValueRow::~DraggableValueRow()
{
    stopTimer();
    // The listener goes before the editor does, so tearing down the field cannot call back into a
    // row that is being destroyed.
    if (editor != nullptr)
        editor->removeListener (this);
    editor.reset();
}

// The parameter stores a normalised 0 to 1 value; this converts it to the plain unit the row
// shows, or gives 0 when no slot is set.
double DraggableValueRow::readPlain() const
{
    return parameter != nullptr ? (double) parameter->convertFrom0to1 (parameter->getValue()) : 0.0;
}

// A negative slot empties the row. Any gesture in progress belongs to the previous band, so typed
// text is dropped rather than applied and a pending wheel timer is stopped.
void DraggableValueRow::setSlot (int newSlot)
{
    slot = newSlot;
    parameter = newSlot >= 0 ? model::bandParameter (processor, newSlot, parameterSuffix) : nullptr;
    if (parameter != nullptr)
        value = snapped (readPlain());

    closeTextEntry (false);
    dragging = false;
    editing = false;
    stopTimer();
    repaint();
}

// Changes only the shown value: the parameter itself is not written until the next edit.
void DraggableValueRow::setSnap (std::function<double (double)> newSnap)
{
    snap = std::move (newSnap);
    if (parameter != nullptr)
        value = snapped (readPlain());
    repaint();
}

// Returns true only when the shown value changed. During a drag, an open edit or text entry the
// row keeps its own value, so outside changes do not pull it away under the user's hand.
bool DraggableValueRow::refreshValue()
{
    if (parameter == nullptr || dragging || editing || editor != nullptr)
        return false;
    const double v = snapped (readPlain());
    if (v == value)
        return false;
    value = v;
    repaint();
    return true;
}

// Callers open the edit first and close it afterwards. The callback runs last, when both the row
// and the parameter already hold the new value.
void DraggableValueRow::applyValue (double v)
{
    if (parameter == nullptr)
        return;
    // The parameter's own range: a kind keeps no copy of it.
    const auto& range = parameter->getNormalisableRange();
    value = snapped (std::clamp (v, (double) range.start, (double) range.end));
    model::setPlainAsGesture (*parameter, (float) value);
    repaint();
    if (onValueApplied)
        onValueApplied();
}

// Safe to call on every drag or wheel event, as only the first call of an edit does anything. The
// automatic threshold is switched off before the new threshold is written.
void DraggableValueRow::beginEdit()
{
    if (editing)
        return;
    if (kind == Threshold && parameter != nullptr &&
        model::isOn (model::readBandValue (processor, slot, qb::plugin::kBandDynAutoPart)))
        model::writeBandValue (processor, slot, qb::plugin::kBandDynAutoPart,
                               0.0f); // a manual threshold takes over
    editing = true;
}

void DraggableValueRow::endEdit()
{
    processor.flushParameterState();
    editing = false;
}

// Also supplies the text the entry field opens with and the reference text for reading what was
// typed, so a change here affects typing as well as display.
juce::String DraggableValueRow::formatValue (double v) const
{
    switch (kind)
    {
        case Frequency:
            return units::hertz (v);
        case Gain:
        case Range:
        case Threshold:
            return model::formatGain (v);
        case Q:
        case Shape:
            return juce::String (v, 2);
        case Slope:
            return units::decibelsPerOctave (v);
        case Attack:
        case Release:
            return units::fixedMilliseconds (v, 1);
    }
    return juce::String (v);
}

juce::String DraggableValueRow::getTooltip()
{
    // Indexed by kind, so the order must follow ValueKind. The assertion below counts on Release
    // being the last kind.
    static constexpr const char* kWhat[] = {"Frequency",
                                            "Gain",
                                            "Q",
                                            "Shape",
                                            "Slope (a click offers common slopes)",
                                            "Dynamics range",
                                            "Dynamics threshold",
                                            "Dynamics attack",
                                            "Dynamics release"};
    static_assert (std::size (kWhat) == Release + 1, "a description for every kind");
    // A disabled row takes no gesture: it says why it is off instead.
    if (!isEnabled())
        return juce::String (kWhat[(size_t) kind]) +
               (offReason.isEmpty() ? juce::String (".") : ": " + offReason);
    return withGestures (juce::String (kWhat[(size_t) kind]) + ":", {ControlGestures::Typing::doubleClick});
}

juce::String DraggableValueRow::displayText() const
{
    if (parameter == nullptr)
        return {};
    // The Q suffix is added here and not in formatValue, so the row shows "0.71 Q" while the entry
    // field opens with "0.71".
    return formatValue (value) + (kind == Q ? " Q" : "");
}

// An empty tint returns the row to the theme's own colours.
void DraggableValueRow::setValueTint (std::optional<juce::Colour> tint)
{
    if (tint == valueTint)
        return;
    valueTint = tint;
    repaint();
}

//==============================================================================
void DraggableValueRow::mouseDown (const juce::MouseEvent& e)
{
    // Counts every press, even one that is refused below, because a changed count is what cancels
    // a step menu still waiting to open.
    ++clickCount;
    moved = false;
    if (!isEnabled() || parameter == nullptr || editor != nullptr || !ValueGesture::isValuePress (e))
        return;

    const auto keys = MacModifiers::from (e.mods);
    // Command-click and Option-click reset, as on every value control.
    if (keys.command || keys.option)
    {
        // A reset is a complete edit within the press. Dragging stays false, so moving or
        // releasing the mouse afterwards changes nothing.
        beginEdit();
        applyValue (parameter->convertFrom0to1 (parameter->getDefaultValue()));
        endEdit();
        return;
    }

    // The edit opens with the first movement: a press alone (a click, the first half of the
    // double click that opens the text entry) edits nothing, so it never turns a band's automatic
    // threshold off.
    dragging = true;
    // Screen coordinates keep the distance right even if the row itself moves during the drag. The
    // value at the press is kept because each drag event computes from it; adding to an already
    // snapped value would lose small movements.
    dragStartY = e.getScreenPosition().toFloat().y;
    dragStartValue = value;
}

void DraggableValueRow::mouseDrag (const juce::MouseEvent& e)
{
    if (!isEnabled() || parameter == nullptr)
        return;
    // Stays set until the next press, so a drag that returns to its starting point does not count
    // as a click.
    if ((float) e.getDistanceFromDragStart() > kMovedAfterPx)
        moved = true;
    if (!dragging)
        return;

    const auto& spec = specFor (kind);
    const double k = spec.dragPer150Px / (MacModifiers::from (e.mods).shift ? kFineDivisor : 1.0);
    // Screen y grows downwards, so the negative span makes upward movement positive. A gain
    // dragged up 75 px gives -75 / -150 * 42 = 21 dB, or 2.1 dB with Shift. A frequency over the
    // same distance is multiplied by exp (0.5 * log 16) = 4.
    const double d = (double) (e.getScreenPosition().toFloat().y - dragStartY) / -kDragSpanPx * k;
    // A purely sideways drag ends here and opens no edit.
    if (d == 0.0)
        return;
    beginEdit();
    applyValue (spec.logarithmic ? dragStartValue * std::exp (d) : dragStartValue + d);
}

void DraggableValueRow::mouseUp (const juce::MouseEvent& e)
{
    if (!isEnabled() || !dragging)
        return;
    dragging = false;
    // An edit is open only if the drag changed something; a plain click has none to close.
    if (editing)
        endEdit();

    const bool still = !moved && e.getDistanceFromDragStart() <= kStillClickPx;
    const bool plain = ValueGesture::isValuePress (e) && MacModifiers::from (e.mods).none();
    if (kind == Slope && still && plain && onStepMenu)
    {
        // Gives this release a count of its own, which scheduleStepMenu then remembers.
        ++clickCount;
        scheduleStepMenu();
    }
}

// Waits out the double-click time, so that a double click opens the text entry without a menu
// appearing first. Any later press or double click changes clickCount and the delayed call gives
// up; the safe pointer covers a row deleted meanwhile.
void DraggableValueRow::scheduleStepMenu()
{
    const int expected = clickCount;
    juce::Component::SafePointer<DraggableValueRow> self (this);
    scheduleAfter (juce::MouseEvent::getDoubleClickTimeout(),
                   [self, expected]
                   {
                       if (self == nullptr || self->clickCount != expected || self->editor != nullptr ||
                           !self->onStepMenu)
                           return;
                       std::vector<double> steps;
                       if (self->parameter != nullptr && self->kind == Slope)
                       {
                           // The range is read when the delay ends, so the steps fit the parameter
                           // the row holds by then.
                           const auto range = self->parameter->getNormalisableRange();
                           steps = model::slopeMenuSteps (range.start, range.end, self->snap);
                       }
                       self->onStepMenu (steps);
                   });
}

void DraggableValueRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    // No double click: a right button's, or one whose first press the window swallowed (then
    // the second press was a click of its own, whose step menu stays due).
    if (!ValueGesture::isValueDoubleClick (e))
        return;
    ++clickCount; // cancels a pending step menu
    if (!isEnabled() || parameter == nullptr)
        return;
    openTextEntry();
}

void DraggableValueRow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A disabled row hands the wheel on, so the page around it scrolls.
    if (!isEnabled())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    const auto amount = ValueGesture::wheelAmount (wheel);
    if (parameter == nullptr || amount == 0.0f)
        return;
    // A wheel turn that began as a scroll of the panel around the row goes on scrolling it.
    if (!WheelGesture::takes (*this, e))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    beginEdit();
    // Only the sign of the wheel amount counts: a fast turn moves no further per event than a slow
    // one.
    const double direction = amount > 0.0f ? 1.0 : -1.0;
    const auto& spec = specFor (kind);

    if (!snap)
    {
        // One event moves a gain by 0.25 dB, or 0.025 dB with Shift. A frequency is multiplied by
        // 2^0.03, about 1.021, so 1000 Hz becomes about 1021 Hz.
        const double step = spec.wheelStep / (MacModifiers::from (e.mods).shift ? kFineDivisor : 1.0);
        applyValue (spec.logarithmic ? value * std::exp (direction * step) : value + direction * step);
    }
    else
    {
        // Snapped values move to the next snap step in the wheel's direction, whatever its size.
        const double s0 = snap (value);
        double x = s0;
        // Walks away from the current snap point in wheelStep increments until the snap result
        // changes. With a slope at 12 and a snap to multiples of 12, it tries 12, 13, 14 and so on
        // until one rounds to 24. If no try leaves the snap point, the value stays where it is.
        for (int i = 0; i < kMaxWheelTries; ++i)
        {
            x = s0 + direction * spec.wheelStep * i;
            if (snap (x) != s0)
                break;
        }
        applyValue (snap (x));
    }
    // Each event restarts the countdown, so a run of wheel events forms one edit that closes once
    // the wheel has rested.
    startTimer (kWheelEditMs);
}

// Stopping first makes the repeating timer fire once per wheel run.
void DraggableValueRow::timerCallback()
{
    stopTimer();
    if (editing)
        endEdit();
}

//==============================================================================
void DraggableValueRow::openTextEntry()
{
    // A field that is already open is discarded with its text before a new one is made.
    closeTextEntry (false);
    editor = std::make_unique<juce::TextEditor>();
    auto& ed = *editor;
    ed.setJustification (juce::Justification::centred);
    ed.setFont (type::semiBoldAt (11.5f));
    ed.setColour (juce::TextEditor::backgroundColourId, theme->surface);
    ed.setColour (juce::TextEditor::textColourId, theme->text);
    ed.setColour (juce::TextEditor::outlineColourId, theme->accent);
    ed.setColour (juce::TextEditor::focusedOutlineColourId, theme->accent);
    // The false argument sets the text without sending a change message.
    ed.setText (formatValue (value), false);
    ed.addListener (this);
    addAndMakeVisible (ed);
    layoutTextEntry();
    grabFocusWhenShowing (ed);
    selectWholeTextThroughOpeningClicks (ed);
    repaint();
}

// The text is copied out before the field is destroyed, and the listener is removed first so that
// losing focus on destruction cannot lead back in here.
void DraggableValueRow::closeTextEntry (bool apply)
{
    if (editor == nullptr)
        return;
    const auto text = editor->getText();
    editor->removeListener (this);
    editor.reset();

    if (apply && parameter != nullptr)
    {
        // The parameter's own reader, with the text the row showed: text that holds no value
        // changes nothing and the row shows the current value again.
        const auto number = qb::parameters::typedPlainValue (*parameter, text, formatValue (value));
        if (number)
        {
            // The edit opens only once a number has been read, so refused text leaves an automatic
            // threshold switched on.
            beginEdit();
            applyValue (*number);
            endEdit();
        }
        else
            sayTypedTextRefused (*this, text);
    }
    repaint();
}

// Leaves free the same caption strip that paint uses, so the field sits exactly over the value.
// The minimum keeps a row lower than the strip from giving up more height than it has.
void DraggableValueRow::layoutTextEntry()
{
    if (editor == nullptr)
        return;
    auto area = getLocalBounds();
    if (layout == LabelAbove)
        area.removeFromTop (std::min (kCaptionHeight, area.getHeight()));
    editor->setBounds (area);
}

void DraggableValueRow::textEditorReturnKeyPressed (juce::TextEditor&)
{
    closeTextEntry (true);
}

void DraggableValueRow::textEditorFocusLost (juce::TextEditor& field)
{
    // Told late: a focus that came back meanwhile (the window's, taken back) keeps it open.
    if (field.hasKeyboardFocus (false))
        return;
    // Only Return confirms typed text: clicking elsewhere, the panel hiding or the window
    // losing focus drops it.
    closeTextEntry (false);
}

void DraggableValueRow::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    closeTextEntry (false);
}

void DraggableValueRow::resized()
{
    layoutTextEntry();
}

void DraggableValueRow::paint (juce::Graphics& g)
{
    // While the field is open the row draws nothing, its caption included.
    if (editor != nullptr)
        return;

    auto area = getLocalBounds();
    if (layout == LabelAbove)
    {
        const auto caption = area.removeFromTop (std::min (kCaptionHeight, area.getHeight()));
        g.setColour (theme->textDim);
        g.setFont (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
        g.drawFittedText (juce::String (label).toUpperCase(), caption, juce::Justification::centred, 1,
                          0.92f);
    }

    // A tint wins over the theme colours, even on a row without a parameter.
    const auto colour = valueTint ? *valueTint : (parameter != nullptr ? theme->text : theme->textDim);
    g.setColour (colour);
    g.setFont (type::semiBoldAt (layout == Centred ? 11.5f : 12.5f));
    g.drawText (displayText(), area,
                layout == RightAligned ? juce::Justification::centredRight : juce::Justification::centred,
                false);
}

//==============================================================================
void DraggableValueRow::showStepMenu (std::vector<double> steps)
{
    // The list is empty when the slot was cleared during the delay, and the row may have been
    // hidden in that time.
    if (steps.empty() || !isShowing())
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // Item ids start at 1 because a popup menu reports 0 when it is dismissed. The tick goes to a
    // step less than 0.5 from the current value, so 12.3 ticks 12.
    for (size_t i = 0; i < steps.size(); ++i)
        menu.addItem ((int) i + 1, juce::String (std::lround (steps[i])) + " dB/oct", true,
                      std::abs (steps[i] - value) < 0.5);

    const auto options =
        juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (std::max (90, getWidth()));
    // The result can arrive after the row is gone, hence the weak reference. The steps and the
    // parameter are captured as they were at opening, so the answer is judged against the menu the
    // user saw.
    juce::WeakReference<DraggableValueRow> weak (this);
    stepMenuOpen = true;
    presentMenu (std::move (menu), options,
                 [weak, steps, openedFor = parameter] (int id)
                 {
                     if (auto* row = weak.get())
                     {
                         row->stepMenuOpen = false;
                         row->applyStepMenuResult (id, steps, openedFor);
                     }
                 });
}

// Id 3 picks the third step. The choice is dropped if the menu was dismissed, the row was
// disabled, or the row has moved to another parameter since the menu opened; openedFor is only
// compared, not dereferenced.
void DraggableValueRow::applyStepMenuResult (int id, const std::vector<double>& steps,
                                             const juce::RangedAudioParameter* openedFor)
{
    if (id < 1 || id > (int) steps.size() || parameter == nullptr || parameter != openedFor || !isEnabled())
        return;
    beginEdit();
    applyValue (steps[(size_t) id - 1]);
    endEdit();
}

void DraggableValueRow::presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                     std::function<void (int)> onResult)
{
    qb::ui::opened_windows::showMenu (menu, options, std::move (onResult));
}

namespace model
{
// Candidates are checked against the range first, then snapped, and repeats are left out. For a
// range of 6 to 48 and a snap to multiples of 12 that rounds halves up, 72 and 96 fall away, 6
// joins 12, 18 joins 24 and 30 joins 36, leaving 12, 24, 36 and 48.
std::vector<double> slopeMenuSteps (double lo, double hi, const std::function<double (double)>& snap)
{
    static constexpr double kCandidates[] = {6, 12, 18, 24, 30, 36, 48, 72, 96};
    // Keeps a candidate that equals a range end when that end is off by a tiny rounding error.
    constexpr double kTolerance = 1.0e-6;
    std::vector<double> steps;
    for (const double c : kCandidates)
    {
        if (c < lo - kTolerance || c > hi + kTolerance)
            continue;
        const double s = snap ? snap (c) : c;
        if (std::find (steps.begin(), steps.end(), s) == steps.end())
            steps.push_back (s);
    }
    return steps;
}
} // namespace model

} // namespace qb::ui
