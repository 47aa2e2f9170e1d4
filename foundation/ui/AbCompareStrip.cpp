/*
 * Shows which of two settings sides is live and turns clicks into flip and copy requests, which
 * the owner carries out through callbacks. A flip goes straight to onFlip, while a copy needs a
 * first click to arm the button and a later one to confirm. The side shown is a cached flag that
 * refresh() brings into line with isAActive after each flip or confirmed copy and on every timer
 * tick. An armed state is dropped when that side changes, the strip stops showing or the
 * confirmation times out.
 */
#include "foundation/ui/AbCompareStrip.h"

#include "foundation/ui/BrandTypefaces.h"

#include <algorithm>

namespace qb::ui
{
namespace
{
const juce::String kFlipText{"A / B"};
const juce::String kCopyText{"Copy"};
const juce::String kFlipTooltip{"Flip between A and B. Each side keeps its own settings."};
const juce::String kCopyTooltip{"Copy this side onto the other. Click again to confirm."};

juce::String flipDescription (bool aActive)
{
    return aActive ? "A is active" : "B is active";
}
} // namespace

//==============================================================================
AbCompareStrip::FlipButton::FlipButton (const Theme& t)
    : theme (&t)
{
}

AbCompareStrip::FlipButton::~FlipButton() = default;

void AbCompareStrip::FlipButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), over,
                                           down);
    flipLabel (*theme, scopeLabel, aActive).draw (g, getLocalBounds().toFloat());
}

//==============================================================================
AbCompareStrip::AbCompareStrip (const Theme& t)
    : clock ([] { return juce::Time::getMillisecondCounter(); })
    , theme (&t)
    , flipButton (t)
{
    flipButton.setButtonText (kFlipText);
    flipButton.setTooltip (kFlipTooltip);
    // Must agree with the initial aActive, since refresh() rewrites the description only when the
    // side changes.
    flipButton.setDescription (flipDescription (true));
    flipButton.setMouseClickGrabsKeyboardFocus (false);
    flipButton.onClick = [this] { flipClicked(); };

    copyButton.setButtonText (kCopyText);
    copyButton.setTooltip (kCopyTooltip);
    copyButton.setMouseClickGrabsKeyboardFocus (false);
    copyButton.onClick = [this] { copyClicked(); };

    addAndMakeVisible (flipButton);
    addAndMakeVisible (copyButton);
    startTimerHz (10);
}

AbCompareStrip::~AbCompareStrip()
{
    stopTimer();
}

void AbCompareStrip::setScopeLabel (const juce::String& label)
{
    flipButton.scopeLabel = label;
    flipButton.setButtonText (label.isEmpty() ? kFlipText : label + " " + kFlipText);
    flipButton.repaint();
}

juce::AttributedString AbCompareStrip::flipLabel (const Theme& t, const juce::String& scopeLabel,
                                                  bool aActive)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    if (scopeLabel.isNotEmpty())
        s.append (scopeLabel.toUpperCase() + " ", type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f),
                  t.textDim);

    // With scope "Rozu" and B live this gives "ROZU A / B", where only the B has the bright text
    // colour.
    const auto font = type::semiBoldAt (12.5f);
    s.append ("A", font, aActive ? t.text : t.textDim);
    s.append (" / ", font, t.textDim);
    s.append ("B", font, aActive ? t.textDim : t.text);
    return s;
}

juce::String AbCompareStrip::armedLabel() const
{
    return juce::String ("Copy to ") + (flipButton.aActive ? "B" : "A") + "?";
}

juce::uint32 AbCompareStrip::confirmGuardMs()
{
    // A system timeout of 200 gives 300 and one of 5000 gives 1000, so the guard always ends well
    // before kArmTimeoutMs and leaves time to confirm.
    return static_cast<juce::uint32> (juce::jlimit (300, 1000, juce::MouseEvent::getDoubleClickTimeout()));
}

void AbCompareStrip::setArmedTint()
{
    const auto tint = theme->danger.withAlpha (0.2f);
    // findColour alone could return a matching look-and-feel colour, so the button must also hold
    // the tint itself.
    if (!copyButton.isColourSpecified (juce::TextButton::buttonOnColourId) ||
        copyButton.findColour (juce::TextButton::buttonOnColourId) != tint)
        copyButton.setColour (juce::TextButton::buttonOnColourId, tint);
}

void AbCompareStrip::arm()
{
    armed = true;
    armTime = clock();
    setArmedTint();
    copyButton.setToggleState (true, juce::dontSendNotification);
    copyButton.setButtonText (armedLabel());
}

void AbCompareStrip::disarm()
{
    armed = false;
    copyButton.setToggleState (false, juce::dontSendNotification);
    copyButton.setButtonText (kCopyText);
}

void AbCompareStrip::flipClicked()
{
    if (armed)
        disarm();
    if (onFlip)
        onFlip();
    refresh();
}

void AbCompareStrip::copyClicked()
{
    // With a 500 ms guard, arming at 1000 and clicking at 1200 moves armTime to 1200, so a click
    // copies from 1700 to 4200 inclusive. The unsigned differences stay right when the millisecond
    // counter wraps.
    const auto t = clock();
    if (!armed)
    {
        arm();
        return;
    }
    if (t - armTime > kArmTimeoutMs)
    {
        // A late second click starts a new confirmation instead of copying.
        disarm();
        arm();
        return;
    }
    if (clock() - armTime >= confirmGuardMs())
    {
        // Disarmed before the callback, so an owner that asks isArmed() from onCopy gets false.
        disarm();
        if (onCopy)
            onCopy();
        refresh();
        return;
    }
    // Within the guard time: part of a double click, so the user must click once more.
    armTime = clock();
}

void AbCompareStrip::refresh()
{
    const auto aLive = isAActive ? isAActive() : true;
    if (aLive != flipButton.aActive)
    {
        flipButton.aActive = aLive;
        flipButton.setDescription (flipDescription (aLive));
        flipButton.repaint();
        if (armed)
            disarm(); // the armed label would name the wrong side
    }
    if (armed)
        setArmedTint(); // the theme may have changed
}

void AbCompareStrip::timerCallback()
{
    refresh();
    // Hiding a parent does not call visibilityChanged() here, so the tick catches that case.
    if (armed && !isShowing())
        disarm();
    if (armed && clock() - armTime > kArmTimeoutMs)
        disarm();
}

void AbCompareStrip::visibilityChanged()
{
    if (!isVisible() && armed)
        disarm();
}

void AbCompareStrip::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The flip button takes width first, then the gap, then copy: 100 wide gives 72, 10 and 18,
    // and 75 wide leaves copy at 0.
    const auto flipWidth = std::min (w, 72);
    const auto gap = std::min (w - flipWidth, 10);
    flipButton.setBounds (0, 0, flipWidth, h);
    copyButton.setBounds (flipWidth + gap, 0, std::min (w - flipWidth - gap, 64), h);
}

} // namespace qb::ui
