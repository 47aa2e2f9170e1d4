#pragma once

#include "foundation/ui/ValueGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qbdelay_m3::ui
{
/** The drawn icons of the Delay's pills. */
enum class Icon
{
    None = 0,
    Previous = 1,
    Next = 2,
    ChevronDown = 3,
    ChevronUp = 4,
    Undo = 5,
    Redo = 6,
    Settings = 7,
    LockOpen = 8,
    LockClosed = 9,
    Help = 10,
    Swap = 11
};

/** A rounded pill with a label and/or an icon. A release inside it clicks it: a pill bound to a
    switch parameter first writes the opposite of its state as one complete gesture, then onClick
    runs. The right button never clicks it (read as the press begins: ValueGesture::Press, as on
    every button of the editors: qb::ui::IgnoresRightButton). An inactive pill is drawn without
    fill and ignores clicks. Message thread only. */
class PillButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    PillButton();
    ~PillButton() override;

    /** Shows and toggles the switch `parameter` (which must outlive the binding). */
    void bindToggle (juce::RangedAudioParameter& parameter);

    /** Draws `icon` in the 16 × 16 design box `box` (scaled to its width), in `colour`. */
    static void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> box, juce::Colour colour);

    /** Runs after a click (after a bound write). */
    std::function<void()> onClick;
    /** Runs when the bound parameter sets the on state. */
    std::function<void()> onToggle;

    juce::String text;
    Icon icon = Icon::None;         ///< drawn centred; None for text pills
    Icon trailingIcon = Icon::None; ///< drawn after the text
    bool on = false;
    bool inactive = false;
    bool bold = false;
    bool showDot = false; ///< a small marker near the right end (the preset's "modified" dot)
    float fontSize = 12.5f;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** A button to accessibility clients, and so to the window's press rules (a double click on a
        button is one click: qb::ui::MovedControlShield); pressing it clicks it. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** What a click does: the bound write, then onClick. */
    void click();

    /** The press under way: the right button's (or its stand-in's) clicks nothing. */
    qb::ui::ValueGesture::Press valuePress;
    juce::RangedAudioParameter* boundParameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};

} // namespace qbdelay_m3::ui
