/*
 * Draws two parameter-bound sliders over a glow that follows the level in the processor's colorDb.
 * Each clock tick maps that level to a target, moves the stored glow part of the way there and
 * asks for a repaint if the painted strength differs; paint then reads the stored glow.
 * Construction styles and binds the sliders before it starts the ticks, and destruction stops the
 * ticks before it releases the look and the bindings.
 */
#include "modules/comp/ui/ColorCluster.h"

#include "foundation/parameters/LayoutHelpers.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/comp/ParameterIds.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include <cmath>

namespace qb::comp::ui
{
namespace
{
const juce::Colour kGlowColour{255, 157, 77};
constexpr float kGlowMaxAlpha = 0.85f;
constexpr float kGlowRadiusShare = 0.62f;
constexpr float kGlowVisible = 0.001f;
// The smoothing step is fixed, since refreshTick ignores the time it is given. It must stay the
// inverse of kRefreshHz, or the rise and fall times drift from their constants.
constexpr float kTickSeconds = 1.0f / 30.0f;

constexpr int kCaptionHeight = 13;
constexpr int kTickRowHeight = 12;

juce::String characterText (float value, int)
{
    return qb::parameters::roundedInt (value);
}

/** The glow's 8-bit alpha as painted (0 when it is not drawn), to tell whether a tick changed it. */
int drawnGlow (float level)
{
    // Level 0.5 gives 108. The -1 is kept apart from a rounded alpha of 0, so dropping below
    // kGlowVisible still counts as a change. The test must match the one in paint.
    return level > kGlowVisible
               ? static_cast<int> (std::lround (std::min (kGlowMaxAlpha * level, kGlowMaxAlpha) * 255.0f))
               : -1;
}
} // namespace

ColorCluster::ColorCluster (QuillbrookCompAudioProcessor& p, const qb::ui::Theme& t,
                            qb::ui::RefreshClock& clock)
    : qb::ui::KnobPanel (t)
    , qb::ui::RefreshClock::Client (clock)
    , processor (p)
{
    // Opaque components must cover their whole area; the fillAll in paint keeps that promise.
    setOpaque (true);

    qb::ui::styleKnob (amount, knobLook());
    qb::ui::styleLinearSlider (character, knobLook());
    addAndMakeVisible (amount);
    addAndMakeVisible (character);

    for (auto* caption : {&amountCaption, &characterCaption})
    {
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*caption);
    }
    for (auto* label : {&second, &third})
    {
        label->setFont (qb::ui::type::semiBoldAt (9.5f));
        addAndMakeVisible (*label);
    }

    // The first colouring happens here because a virtual call from the base constructor could not
    // reach this class's override.
    applyThemeColours();
    second.setJustificationType (juce::Justification::centredLeft);
    third.setJustificationType (juce::Justification::centredRight);

    auto* undo = processor.parameterUndoManager();
    qb::ui::bindSlider (amount, amountBinding, processor.parameterForControl (kColorAmountId), undo,
                        text::percent);
    qb::ui::bindSlider (character, characterBinding, processor.parameterForControl (kColorCharacterId), undo,
                        characterText);

    amount.setTooltip ("How much of the Comp's own saturation is added, from clean to driven.");
    character.setTooltip (
        "Morphs the saturation's harmonic character between 2nd-order (even, asymmetric) and "
        "3rd-order (odd, symmetric).");

    startRefresh (kRefreshHz);
}

ColorCluster::~ColorCluster()
{
    // Ticks end first, so none can arrive during teardown. The bindings are reset while the
    // sliders they are attached to still exist.
    stopRefresh();
    amount.setLookAndFeel (nullptr);
    character.setLookAndFeel (nullptr);
    characterBinding.reset();
    amountBinding.reset();
}

void ColorCluster::interruptGestures()
{
    for (auto* binding : {amountBinding.get(), characterBinding.get()})
        if (binding != nullptr)
            binding->interruptGesture();
}

float ColorCluster::glowTarget (float colorDb) noexcept
{
    // A NaN would pass through the clamp and then stay in the glow for good, because each tick
    // builds on the previous value.
    if (!std::isfinite (colorDb))
        return 0.0f;
    // The divisor 51 is the span from -80 to -29 dB, so -54.5 dB gives 0.5.
    return std::clamp ((80.0f + colorDb) / 51.0f, 0.0f, 1.0f);
}

void ColorCluster::refreshTick (double)
{
    const auto before = drawnGlow (glow);
    if (!qb::ui::isProcessingDisplayEnabled (*this))
    {
        // Switching the display off drops the glow at once instead of fading it; the comparison
        // below still requests the repaint that clears it.
        glow = 0.0f;
    }
    else
    {
        // A host that calls no more: the glow fades as it does when silence plays.
        const auto target = refreshClock().audioStopped()
                                ? 0.0f
                                : glowTarget (processor.colorDb.load (std::memory_order_relaxed));
        const auto tau = target > glow ? kRiseSeconds : kFallSeconds;
        // Each tick keeps exp (-step / tau) of the remaining distance. Rising from 0 to 1 gives
        // about 0.49 and then 0.74; falling from 1 to 0 gives about 0.92 after the first tick.
        glow = target + (glow - target) * std::exp (-kTickSeconds / tau);
    }
    if (drawnGlow (glow) != before)
        refreshClock().repaint (*this);
}

void ColorCluster::applyThemeColours()
{
    qb::ui::applyKnobColours (amount, theme());
    qb::ui::applyLinearSliderColours (character, theme());
    second.setColour (juce::Label::textColourId, theme().textDim);
    third.setColour (juce::Label::textColourId, theme().textDim);
}

void ColorCluster::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (theme().backgroundRaised);

    if (glow > kGlowVisible)
    {
        const auto centre = bounds.getCentre();
        // Taken from the longer side: at 166 × 142 the radius is about 103 px, short of the
        // corners at 109 px, which keep the plain background.
        const auto radius = kGlowRadiusShare * std::max (bounds.getWidth(), bounds.getHeight());
        g.setGradientFill (juce::ColourGradient (
            kGlowColour.withAlpha (std::min (kGlowMaxAlpha * glow, kGlowMaxAlpha)), centre,
            kGlowColour.withAlpha (0.0f), centre.translated (radius, 0.0f), true));
        g.fillRect (bounds);
    }

    // Drawn last so that the glow does not tint the border.
    g.setColour (theme().hairline);
    g.drawRect (getLocalBounds(), 1);
}

void ColorCluster::resized()
{
    const auto content = getLocalBounds().reduced (8, 6);
    const auto w = content.getWidth();
    const auto h = content.getHeight();

    // The minimums keep left, gap and right adding up to the width: 150 splits into 69, 6 and 75,
    // while 3 gives 1, 2 and 0.
    const auto left = std::min (w, static_cast<int> (std::nearbyint (static_cast<float> (w) * 0.46f)));
    const auto gap = std::min (w - left, 6);
    const auto right = w - left - gap;
    const auto leftX = content.getX();
    const auto rightX = leftX + left + gap;
    const auto top = content.getY();

    // Caption and tick row are served before the control, so a low panel loses the control first:
    // a height of 20 gives 13, 7 and 0.
    const auto captionHeight = std::min (h, kCaptionHeight);
    const auto tickRow = std::min (h - captionHeight, kTickRowHeight);
    const auto controlHeight = h - captionHeight - tickRow;

    amountCaption.setBounds (leftX, top, left, captionHeight);
    characterCaption.setBounds (rightX, top, right, captionHeight);

    const auto knobHeight = std::max (controlHeight - 4, 0);
    // The knob is never wider than it is high, and the next line centres it in the left column.
    const auto knobWidth = std::clamp (left - 8, 0, knobHeight);
    amount.setBounds (leftX + (left - knobWidth) / 2, top + captionHeight + 2, knobWidth, knobHeight);

    character.setBounds (rightX + 2, top + captionHeight, std::max (right - 4, 0),
                         std::max (controlHeight, 0));

    // Halving by subtraction gives an odd pixel to the right label: a column of 75 leaves 63,
    // split into 31 and 32.
    const auto inner = right - std::min (right, 12);
    const auto tickY = top + h - tickRow;
    second.setBounds (rightX, tickY, inner / 2, tickRow);
    third.setBounds (rightX + inner / 2, tickY, inner - inner / 2, tickRow);
}

} // namespace qb::comp::ui
