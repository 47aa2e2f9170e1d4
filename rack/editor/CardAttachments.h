#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qb::rack
{
class Module;
}

namespace qb::rack::ui
{
/** How a module card's controls write to the rack's host parameters (the objects
    Module::parameter and the authority return), so the host sees every edit as a gesture and the
    module's own editor and the card stay in step.

    Each control has two flags that the card owns and shares between the control's attachment and
    its coupler: `guard` is true while the control is being moved to follow its parameters, so that
    movement is never written back; `cancelled` is set by the card when it aborts a running drag,
    and makes the attachment write nothing more until that drag ends, when the control snaps back
    to its parameters. Plain values are in the parameter's own units (convertFrom0to1).

    Message thread only: juce::ParameterAttachment brings host changes made on other threads to
    the message thread, and every reader and writer of the flags is there. */

//==============================================================================
/** One slider to one parameter, like JUCE's slider attachment, with the card's guard and cancel
    flags. A drag holds one gesture from its start to its end; a drag start that finds a gesture
    still open ends it first. The parameter's default is the double-click value (Alt-click too). */
class GuardedSliderAttachment : private juce::Slider::Listener
{
public:
    /** Takes the parameter's range, texts and default onto the slider and moves it to the
        parameter. The parameter, slider and flags must outlive the attachment. */
    GuardedSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, bool& guard,
                             bool& cancelled);
    /** Ends an open gesture first. */
    ~GuardedSliderAttachment() override;

    /** True between a drag's start and its end or endGesture(). */
    bool isGestureOpen() const noexcept { return gestureOpen; }
    /** Ends the open gesture, if any (the card's cancel). */
    void endGesture();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    bool& guard;
    bool& cancelled;
    juce::ParameterAttachment attachment;
    bool gestureOpen = false;
};

//==============================================================================
/** One slider to two or more parameters that move by a common difference: the slider shows
    their mean, and a change moves every member by the same amount, limited by the member with
    the least room in that direction (when one reaches an end of its range, the group stops
    there). One gesture per member for a drag, a typed value or a reset. */
class GroupSliderAttachment : private juce::Slider::Listener
{
public:
    /** `parameters` (at least two, none null) are taken over in order; the slider gets the first
        one's texts and a linear range over its plain range. */
    GroupSliderAttachment (std::vector<juce::RangedAudioParameter*> parameters, juce::Slider& slider,
                           bool& guard, bool& cancelled);
    /** Ends an open gesture on every member first. */
    ~GroupSliderAttachment() override;

    /** Records the members' plain values and their mean as the start of a move. */
    void captureStart();
    /** Moves every member from its start value by the slider's distance from the start mean
        (limited as above) as part of the open gesture, then shows the members' new mean. */
    void apply (double sliderValue);
    /** Writes every member's own default as one gesture per member (ending an open one first). */
    void resetAll();

    bool isGestureOpen() const noexcept { return gestureOpen; }
    /** Ends the open gesture on every member, if any (the card's cancel). */
    void endGesture();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    /** Moves the slider to the members' mean under the guard (not while applying). */
    void synchronise();
    void showMean();
    double plainValue (size_t member) const;
    void beginGestures();
    void endGestures();

    std::vector<juce::RangedAudioParameter*> parameters;
    juce::Slider& slider;
    bool& guard;
    bool& cancelled;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    std::vector<double> startValues;
    double startMean = 0.0;
    bool gestureOpen = false;
    bool applying = false;
};

//==============================================================================
/** Moves a linked partner parameter with a slider's own parameter while a drag is in progress:
    both by the same difference from their values at the drag start, limited so both stay within
    the dragged parameter's range (the Limit's threshold and ceiling while its link is on). Only
    a drag with a mouse button held and neither Command nor Option is coupled: a reset, a typed
    value or a wheel turn on the card moves the control's own parameter alone (the Limit's own
    faders couple their wheel steps too). The partner's gesture spans the drag. */
class LinkCoupler : private juce::Slider::Listener
{
public:
    /** The sources are asked at every drag start: the card's module and the parameter id the
        slider is bound to then. The slider and the guard must outlive the coupler. */
    LinkCoupler (std::function<Module*()> moduleSource, std::function<juce::String()> idSource,
                 juce::Slider& slider, bool& guard);
    /** Ends the partner's gesture first. */
    ~LinkCoupler() override;

    /** True while a drag is coupled to a partner. */
    bool isCoupled() const noexcept { return partner != nullptr; }
    /** Ends the partner's gesture and forgets both parameters (the card's cancel). */
    void release();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    std::function<Module*()> moduleSource;
    std::function<juce::String()> idSource;
    juce::Slider& slider;
    bool& guard;
    juce::RangedAudioParameter* partner = nullptr;
    juce::RangedAudioParameter* own = nullptr;
    float ownStart = 0.0f;
    float partnerStart = 0.0f;
    bool applying = false;
};

//==============================================================================
/** A toggle button to a module's power switch: the button follows the parameter (on at 0.5 and
    above) without notification, and a click writes exactly 1 or 0 as one complete gesture. */
class PowerPillAttachment : private juce::Button::Listener
{
public:
    /** The parameter and button must outlive the attachment. */
    PowerPillAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~PowerPillAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::ParameterAttachment attachment;
};

} // namespace qb::rack::ui
