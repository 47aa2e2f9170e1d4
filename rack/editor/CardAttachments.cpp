/*
 * Keeps sliders and toggle buttons in step with host parameters in both directions. A user's move
 * arrives through a listener callback and goes out as a gestured parameter write; a parameter
 * change comes back through a juce::ParameterAttachment, which moves the control with the shared
 * guard set so the listener ignores it. Slider drags are bracketed by begin and end calls that
 * must stay paired, so open gestures are tracked and closed before a new drag and on destruction.
 * Moves that involve several parameters are computed from values captured at the start, not from
 * the previous step, so rounding does not build up and differences survive a stop at a limit.
 */
#include "rack/editor/CardAttachments.h"

#include "foundation/module/Module.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/ParameterSliderAttachment.h"

#include <algorithm>

namespace qb::rack::ui
{
namespace
{
/** The slider range JUCE's own slider attachment builds: the parameter's plain range, with its
    conversions, snapping, interval and skew taken through a copy of the parameter's range. */
juce::NormalisableRange<double> sliderRangeOf (const juce::RangedAudioParameter& parameter)
{
    auto range = parameter.getNormalisableRange();
    // Each lambda owns a copy of the range and is mutable because it overwrites that copy's start
    // and end with the limits the caller passes before converting.
    auto from0to1 = [range] (double start, double end, double normalised) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertFrom0to1 (static_cast<float> (normalised)));
    };
    auto to0to1 = [range] (double start, double end, double plain) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertTo0to1 (static_cast<float> (plain)));
    };
    auto snap = [range] (double start, double end, double plain) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.snapToLegalValue (static_cast<float> (plain)));
    };
    juce::NormalisableRange<double> result{range.start, range.end, std::move (from0to1), std::move (to0to1),
                                           std::move (snap)};
    // The constructor that takes functions leaves these fields at their defaults. They are copied
    // so that code reading them from the slider's range sees the parameter's values.
    result.interval = range.interval;
    result.skew = range.skew;
    result.symmetricSkew = range.symmetricSkew;
    return result;
}

/** The parameter's texts on the slider, in plain units; typed text through the parameter's
    reading, so text that holds no value leaves the slider as it is. */
void takeTexts (juce::Slider& slider, juce::RangedAudioParameter& parameter)
{
    qb::ui::useParameterReader (slider, parameter);
    // The slider hands over a plain value, but getText expects a normalised one. The lambda keeps
    // a reference, so the parameter must live as long as the slider can ask for text.
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 (static_cast<float> (value)), 0); };
}

float plainOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

float plainDefaultOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}
} // namespace

//==============================================================================
GuardedSliderAttachment::GuardedSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& s,
                                                  bool& g, bool& c)
    : slider (s)
    , guard (g)
    , cancelled (c)
    , attachment (
          parameter,
          [this] (float plain)
          {
              // The synchronous notification runs the listeners inside setValue, while the guard
              // is still true. An asynchronous one would arrive after the guard was restored and
              // be written back as a user edit.
              const juce::ScopedValueSetter<bool> following (guard, true);
              slider.setValue (plain, juce::sendNotificationSync);
          },
          nullptr)
{
    takeTexts (slider, parameter);
    slider.setDoubleClickReturnValue (true, plainDefaultOf (parameter), juce::ModifierKeys::altModifier);
    // The range must be in place before the first update: setValue constrains to the current
    // range, so a parameter value outside the slider's old range would be clipped.
    slider.setNormalisableRange (sliderRangeOf (parameter));
    attachment.sendInitialUpdate();
    // setValue does nothing when the value is unchanged, so the slider's own hook is run here for
    // that case as well.
    slider.valueChanged();
    // Registered last, so none of the set-up above reaches sliderValueChanged.
    slider.addListener (this);
}

GuardedSliderAttachment::~GuardedSliderAttachment()
{
    // Closes the begin call the host has already received, while the attachment still exists.
    endGesture();
    slider.removeListener (this);
}

void GuardedSliderAttachment::endGesture()
{
    if (!gestureOpen)
        return;
    // Cleared before the call out, so a re-entrant call from a parameter listener finds the
    // gesture closed and does not end it twice.
    gestureOpen = false;
    attachment.endGesture();
}

void GuardedSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (guard || cancelled)
        return;
    attachment.setValueAsPartOfGesture (static_cast<float> (slider.getValue()));
}

void GuardedSliderAttachment::sliderDragStarted (juce::Slider*)
{
    // A gesture left open would give the host two begins in a row. A stale cancel flag is cleared
    // as well, or this whole drag would write nothing.
    endGesture();
    cancelled = false;
    gestureOpen = true;
    attachment.beginGesture();
}

void GuardedSliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (cancelled)
    {
        // The card aborted this drag: back to what the parameter holds.
        cancelled = false;
        // Runs the attachment's callback with the parameter's current value, which moves the
        // slider under the guard and so writes nothing.
        attachment.sendInitialUpdate();
    }
    endGesture();
}

//==============================================================================
GroupSliderAttachment::GroupSliderAttachment (std::vector<juce::RangedAudioParameter*> members,
                                              juce::Slider& s, bool& g, bool& c)
    : parameters (std::move (members))
    , slider (s)
    , guard (g)
    , cancelled (c)
{
    jassert (parameters.size() >= 2);
    auto& first = *parameters.front();
    takeTexts (slider, first);
    const auto range = first.getNormalisableRange();
    slider.setNormalisableRange ({range.start, range.end});
    // The callback ignores the value it is given, because a change to one member shifts the mean
    // of all; synchronise() reads every member again.
    for (auto* parameter : parameters)
        attachments.push_back (std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float) { synchronise(); }, nullptr));
    // Creating the attachments does not call their callbacks, so the first position is set by
    // hand.
    synchronise();
    slider.addListener (this);
}

GroupSliderAttachment::~GroupSliderAttachment()
{
    endGesture();
    slider.removeListener (this);
}

double GroupSliderAttachment::plainValue (size_t member) const
{
    return plainOf (*parameters[member]);
}

void GroupSliderAttachment::captureStart()
{
    // The start of a move stays fixed until the next capture, and apply() depends on it. Members
    // at -12 and -6 give a start mean of -9.
    startValues.resize (parameters.size());
    double sum = 0.0;
    for (size_t i = 0; i < parameters.size(); ++i)
        sum += (startValues[i] = plainValue (i));
    startMean = sum / static_cast<double> (parameters.size());
}

void GroupSliderAttachment::apply (double sliderValue)
{
    // The common difference is limited by the member with the least room in its direction.
    double lo = -1e30, hi = 1e30;
    // With members at -12 and -6 in ranges of -24 to 0, lo is -12 and hi is 6. A slider at -1 asks
    // for d = 8 and gets 6, so the members land on -6 and 0 and the slider returns to their mean,
    // -3.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto range = parameters[i]->getNormalisableRange();
        lo = std::max (lo, static_cast<double> (range.start) - startValues[i]);
        hi = std::min (hi, static_cast<double> (range.end) - startValues[i]);
    }
    auto d = sliderValue - startMean;
    // Start values inside their ranges give lo at or below 0 and hi at or above 0. The max keeps
    // the upper limit from falling below lo if they do not.
    d = d < lo ? lo : std::min (d, std::max (lo, hi));

    {
        // Each write below calls that member's attachment back at once. Without this flag the
        // slider would jump to the mean of a half-moved group between writes.
        const juce::ScopedValueSetter<bool> writing (applying, true);
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto range = parameters[i]->getNormalisableRange();
            const auto target = juce::jlimit (static_cast<double> (range.start),
                                              static_cast<double> (range.end), startValues[i] + d);
            attachments[i]->setValueAsPartOfGesture (static_cast<float> (target));
        }
    }
    // The slider shows where the group is, not where the pointer would have taken it.
    showMean();
}

void GroupSliderAttachment::resetAll()
{
    // A running drag is closed first so its gestures do not overlap the reset's. The begin and end
    // calls here bypass gestureOpen, which stays false.
    endGesture();
    beginGestures();
    {
        const juce::ScopedValueSetter<bool> writing (applying, true);
        for (size_t i = 0; i < parameters.size(); ++i)
            attachments[i]->setValueAsPartOfGesture (plainDefaultOf (*parameters[i]));
    }
    endGestures();
    // The callbacks were held off while the defaults were written, so the slider is brought to the
    // new mean here.
    synchronise();
}

void GroupSliderAttachment::endGesture()
{
    if (!gestureOpen)
        return;
    gestureOpen = false;
    endGestures();
}

void GroupSliderAttachment::beginGestures()
{
    for (auto& attachment : attachments)
        attachment->beginGesture();
}

void GroupSliderAttachment::endGestures()
{
    for (auto& attachment : attachments)
        attachment->endGesture();
}

void GroupSliderAttachment::synchronise()
{
    // apply() and resetAll() show the mean themselves once all members are written.
    if (!applying)
        showMean();
}

void GroupSliderAttachment::showMean()
{
    double sum = 0.0;
    for (size_t i = 0; i < parameters.size(); ++i)
        sum += plainValue (i);
    // Marks the move as following, so sliderValueChanged does not take the mean for a new edit and
    // call apply() again.
    const juce::ScopedValueSetter<bool> following (guard, true);
    slider.setValue (sum / static_cast<double> (parameters.size()), juce::sendNotificationSync);
}

void GroupSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (guard || cancelled || applying)
        return;
    if (gestureOpen)
    {
        apply (slider.getValue());
        return;
    }
    // A change outside a drag (a typed value): one whole gesture per member.
    captureStart();
    beginGestures();
    // The start values were captured just above, so the move is measured from the present mean:
    // with members at 2 and 4, a value of 5 moves both by 2, to 4 and 6, if their ranges allow it.
    apply (slider.getValue());
    endGestures();
}

void GroupSliderAttachment::sliderDragStarted (juce::Slider*)
{
    endGesture();
    cancelled = false;
    // Captured before the gestures begin and before any write, so the whole drag is measured from
    // where the members stood at the press.
    captureStart();
    gestureOpen = true;
    beginGestures();
}

void GroupSliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (cancelled)
    {
        cancelled = false;
        synchronise();
    }
    endGesture();
}

//==============================================================================
LinkCoupler::LinkCoupler (std::function<Module*()> modules, std::function<juce::String()> ids,
                          juce::Slider& s, bool& g)
    : moduleSource (std::move (modules))
    , idSource (std::move (ids))
    , slider (s)
    , guard (g)
{
    slider.addListener (this);
}

LinkCoupler::~LinkCoupler()
{
    release();
    slider.removeListener (this);
}

void LinkCoupler::release()
{
    if (partner != nullptr)
        partner->endChangeGesture();
    // A non-null partner means its gesture is open. Both pointers are cleared together, so a later
    // value change or a second release() does nothing.
    partner = nullptr;
    own = nullptr;
}

void LinkCoupler::sliderDragStarted (juce::Slider*)
{
    // Runs before the early returns below, so a drag that is not coupled cannot go on moving the
    // previous partner.
    release();
    // Only a drag moves the partner. A reset (double click, Option- or Command-click), a typed
    // value and a wheel turn move the control's own parameter only.
    const auto held = juce::ModifierKeys::currentModifiers;
    const auto keys = qb::ui::MacModifiers::from (held);
    if (!held.isAnyMouseButtonDown() || keys.command || keys.option)
        return;

    auto* module = moduleSource ? moduleSource() : nullptr;
    if (module == nullptr)
        return;
    const auto id = idSource();
    own = module->parameter (id);
    if (own != nullptr)
        partner = module->linkedPartnerFor (id);
    // Also covers an unknown id: release() left partner null, and it stays so when own is null.
    if (partner == nullptr)
    {
        own = nullptr;
        return;
    }
    ownStart = plainOf (*own);
    partnerStart = plainOf (*partner);
    // Just the partner's gesture is opened here. The dragged parameter's gesture belongs to the
    // attachment on the same slider.
    partner->beginChangeGesture();
}

void LinkCoupler::sliderValueChanged (juce::Slider*)
{
    if (partner == nullptr || own == nullptr || applying || guard)
        return;

    // Both move by d, kept so that both start values plus d lie within the dragged parameter's
    // range: the dragged control stops where its partner reaches an end.
    const auto range = own->getNormalisableRange();
    // With a range of -24 to 0, own at -6 and the partner at -2, hi is the smaller of 6 and 2.
    // Dragging to 0 asks for d = 6 and gets 2, so the two end at -4 and 0.
    const auto lo = std::max (range.start - ownStart, range.start - partnerStart);
    const auto hi = std::min (range.end - ownStart, range.end - partnerStart);
    auto d = static_cast<float> (slider.getValue()) - ownStart;
    d = d < lo ? lo : std::min (d, hi);

    // The writes can move the slider again through its attachment and re-enter this method; the
    // flag makes that inner call return.
    const juce::ScopedValueSetter<bool> writing (applying, true);
    // Own is written here too, since the slider may stand beyond the limit. An attachment
    // following this parameter then pulls the slider back to the limited value.
    own->setValueNotifyingHost (own->convertTo0to1 (juce::jlimit (range.start, range.end, ownStart + d)));
    // The difference was limited by the dragged parameter's range, so the partner is clamped to
    // its own range in case the two differ.
    const auto partnerRange = partner->getNormalisableRange();
    partner->setValueNotifyingHost (
        partner->convertTo0to1 (juce::jlimit (partnerRange.start, partnerRange.end, partnerStart + d)));
}

void LinkCoupler::sliderDragEnded (juce::Slider*)
{
    release();
}

//==============================================================================
PowerPillAttachment::PowerPillAttachment (juce::RangedAudioParameter& parameter, juce::Button& b)
    : button (b)
    , attachment (
          parameter,
          [this] (float value) { button.setToggleState (value >= 0.5f, juce::dontSendNotification); },
          nullptr)
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

PowerPillAttachment::~PowerPillAttachment()
{
    button.removeListener (this);
}

void PowerPillAttachment::buttonClicked (juce::Button*)
{
    // Reads the state after the click, so the button must toggle itself when clicked; otherwise
    // the old value would be written again.
    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace qb::rack::ui
