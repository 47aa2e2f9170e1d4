/*
 * Turns successive correlation readings into a meter. update() stores the reading and moves the
 * recent range, takeChangedArea() compares the resulting state with the one it last recorded, and
 * paint() draws from the same members, changing nothing but the glow cache. Nothing here calls
 * repaint(), so the owner has to call update() first, then takeChangedArea(), and repaint the area
 * it returns.
 */
#include "modules/image/ui/CorrelationBar.h"

#include "foundation/ui/BrandTypefaces.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"

#include <cmath>

namespace qb::image::ui
{
namespace
{
constexpr float kRangeFollow = 0.04f;
// The 5 x 22 marker plus a margin of 10 on each side for the shadow: 10 + 5 + 10 = 25 and 10 + 22
// + 10 = 42.
constexpr float kGlowWidth = 25.0f;
constexpr float kGlowHeight = 42.0f;

// Rounds a coordinate to the nearest device pixel: 10.3 at scale 2 gives 20.6, then 21, then 10.5.
// The scale must not be 0.
float snapToDevice (float v, float s)
{
    return (float) std::lround (v * s) / s; // halves away from zero
}
} // namespace

CorrelationBar::CorrelationBar (QuillbrookImageAudioProcessor& processor, const qb::ui::Theme& t)
    : source (&processor)
    , theme (&t)
{
    setInterceptsMouseClicks (true, false);
    drawn = drawnState();
}

CorrelationBar::~CorrelationBar() = default;

void CorrelationBar::update (bool hasSignal)
{
    update (hasSignal, source->correlation());
}

void CorrelationBar::update (bool hasSignal, float correlation)
{
    signal = hasSignal;
    reading = correlation;
    if (signal && rangeValid)
    {
        // With low at -0.5, a reading of 0.5 moves it by 0.04 * 1.0 to -0.46, while a reading of
        // -0.8 sets it at once. Either way low <= reading <= high holds afterwards.
        low = reading < low ? reading : low + kRangeFollow * (reading - low);
        high = reading > high ? reading : high + kRangeFollow * (reading - high);
    }
    else
    {
        // Without signal, or on the first reading after a pause, the range collapses to the
        // reading, so a new band never stretches back to old values.
        low = high = reading;
        rangeValid = signal;
    }
}

void CorrelationBar::clearReading() noexcept
{
    reading = low = high = 0.0f;
    signal = rangeValid = false;
}

juce::Colour CorrelationBar::colourFor (float v, bool hasSignal) const
{
    if (!hasSignal)
        return theme->textDim.withMultipliedAlpha (0.6f);
    return v < 0.0f ? theme->danger : v < 0.5f ? theme->text : theme->accent;
}

juce::String CorrelationBar::valueText() const
{
    if (!signal)
        return {};
    return (reading >= 0.0f ? "+" : "") + juce::String (reading, 2);
}

juce::String CorrelationBar::statusText() const
{
    // The order is the priority: a processor that is off hides the mono note, which in turn hides
    // the missing signal.
    if (notProcessing)
        return "Not processing";
    if (monoTrack)
        return "Mono track: already mono";
    if (!signal)
        return "No signal";
    return reading >= 0.5f   ? "Check in mono: mostly survives"
           : reading >= 0.0f ? "Check in mono: some width lost"
                             : "Check in mono: cancellation";
}

const juce::Image& CorrelationBar::glowFor (juce::Colour colour, float scale)
{
    // A known colour at a new scale is redrawn in its own slot, so no colour takes up two. The
    // returned reference points into the cache, and a later call may redraw that image.
    const auto s = std::max (0.01f, scale);
    for (auto& slot : glowSlots)
        if (slot.image.isValid() && slot.argb == colour.getARGB())
        {
            if (std::abs (slot.scale - s) > 1.0e-5f * std::max (s, 1.0f))
                drawGlow (slot, colour, s);
            return slot.image;
        }

    for (auto& slot : glowSlots)
        if (!slot.image.isValid())
        {
            drawGlow (slot, colour, s);
            return slot.image;
        }

    // All slots hold other colours, so they are replaced in turn.
    auto& slot = glowSlots[(size_t) nextGlowSlot];
    nextGlowSlot = (nextGlowSlot + 1) % (int) glowSlots.size();
    drawGlow (slot, colour, s);
    return slot.image;
}

void CorrelationBar::drawGlow (GlowSlot& slot, juce::Colour colour, float s)
{
    const auto w = std::max (1, (int) std::ceil (kGlowWidth * s));
    const auto h = std::max (1, (int) std::ceil (kGlowHeight * s));
    slot.image = juce::Image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (slot.image);
        // Scales by the rounded-up pixel size instead of s, so the 25 x 42 units fill the image
        // exactly. At 1.25, 31.25 x 52.5 becomes 32 x 53 pixels.
        g.addTransform (juce::AffineTransform::scale ((float) w / kGlowWidth, (float) h / kGlowHeight));
        juce::Path marker;
        marker.addRoundedRectangle (10.0f, 10.0f, 5.0f, 22.0f, 2.0f);
        juce::DropShadow (colour.withAlpha (0.6f), 6, {}).drawForPath (g, marker);
    }
    slot.argb = colour.getARGB();
    slot.scale = s;
    ++glowsDrawn;
}

CorrelationBar::Drawn CorrelationBar::drawnState() const noexcept
{
    Drawn d;
    d.signal = signal;
    d.mono = monoTrack;
    d.off = notProcessing;
    // The numbers stay 0 without signal, because paint() shows none of them then and a moving
    // reading must not count as a change.
    if (signal)
    {
        d.value = reading;
        d.low = low;
        d.high = high;
    }
    return d;
}

juce::Rectangle<int> CorrelationBar::takeChangedArea()
{
    const auto now = drawnState();
    const auto changed = !(now == drawn);
    // Recorded on every call, so a change is reported once; a caller that drops the result loses
    // that repaint.
    drawn = now;
    return changed ? getLocalBounds() : juce::Rectangle<int>();
}

void CorrelationBar::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto cx = x + w * 0.5f;
    // Maps -1..1 onto the bar's width and clamps outside it: at a width of 200, 0.5 lies 150 from
    // the left edge.
    const auto pos = [x, w] (float v) { return v < -1.0f ? x : x + w * 0.5f * (std::min (v, 1.0f) + 1.0f); };

    // 1. Status line.
    const auto statusHeight = std::min (h, 20.0f);
    g.setFont (qb::ui::type::semiBoldAt (14.0f));
    g.setColour (monoTrack && !notProcessing ? t.textDim : colourFor (reading, signal));
    g.drawText (statusText(), juce::Rectangle<float> (x, y, w, statusHeight),
                juce::Justification::centredLeft, true);

    // 2. Bar: danger fading in towards −1, accent towards +1, the recent range over it.
    const auto r1 = h - statusHeight;
    const auto g1 = std::min (r1, 6.0f);
    const auto r2 = r1 - g1;
    const auto barH = std::min (r2, 14.0f);
    const auto barY = y + statusHeight + g1;
    const juce::Rectangle<float> bar (x, barY, w, barH);
    {
        const juce::Graphics::ScopedSaveState state (g);
        // The square fills are cut to the rounded bar. The clip ends with this block, since the
        // centre tick below reaches 3 units past the bar.
        juce::Path clip;
        clip.addRoundedRectangle (bar, 4.0f);
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient (t.danger.withAlpha (0.32f), x, barY,
                                                 t.danger.withAlpha (0.05f), cx, barY, false));
        g.fillRect (juce::Rectangle<float> (x, barY, std::max (0.0f, cx - x), barH));
        g.setGradientFill (juce::ColourGradient (t.accent.withAlpha (0.05f), cx, barY,
                                                 t.accent.withAlpha (0.3f), x + w, barY, false));
        g.fillRect (juce::Rectangle<float> (cx, barY, std::max (0.0f, x + w - cx), barH));
        if (signal && pos (high) - pos (low) > 1.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            g.fillRect (juce::Rectangle<float> (pos (low), barY, pos (high) - pos (low), barH));
        }
    }
    g.setColour (t.hairline);
    g.drawRoundedRectangle (bar, 4.0f, 1.0f);
    g.setColour (t.outline);
    g.fillRect (juce::Rectangle<float> (cx - 0.5f, barY - 3.0f, 1.0f, barH + 6.0f));

    // 3. Marker with its cached glow, placed on whole device pixels.
    if (signal)
    {
        const auto mx = pos (reading);
        const auto colour = colourFor (reading, true);
        const auto s = std::max (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const auto& glow = glowFor (colour, s);
        // 12.5 is the margin of 10 plus half the marker, 14 the margin plus the marker's 4 units
        // above the bar. A full bar of 14 gives the image's own height of 42; a lower bar squeezes
        // the glow.
        g.drawImage (
            glow, {snapToDevice (mx - 12.5f, s), snapToDevice (barY - 14.0f, s), kGlowWidth, barH + 28.0f});
        g.setColour (colour);
        g.fillRoundedRectangle ({mx - 2.5f, barY - 4.0f, 5.0f, barH + 8.0f}, 2.0f);
    }

    // 4. Scale, 5. captions.
    const auto r3 = r2 - barH;
    const auto g2 = std::min (r3, 7.0f);
    const auto y2 = barY + barH + g2;
    const auto r4 = r3 - g2;
    const auto rowH = std::min (r4, 14.0f);
    const juce::Rectangle<float> scaleRow (x, y2, w, rowH);
    g.setFont (qb::ui::type::semiBoldAt (10.0f).withExtraKerningFactor (0.06f));
    g.setColour (t.textDim);
    g.drawText ("-1", scaleRow, juce::Justification::centredLeft, true);
    g.drawText ("0", scaleRow, juce::Justification::centred, true);
    g.drawText ("+1", scaleRow, juce::Justification::centredRight, true);

    // The rows add up to 20 + 6 + 14 + 7 + 14 + 14 = 75 units; below that height the captions
    // shrink first.
    const juce::Rectangle<float> captions (x, y2 + rowH, w, std::min (r4 - rowH, 14.0f));
    g.setFont (qb::ui::type::semiBoldAt (10.5f));
    g.setColour (t.textDim.withMultipliedAlpha (0.6f));
    g.drawText ("cancels in mono", captions, juce::Justification::centredLeft, true);
    g.drawText ("wide", captions, juce::Justification::centred, true);
    g.drawText ("mono", captions, juce::Justification::centredRight, true);
}

} // namespace qb::image::ui
