#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qb::image
{
class QuillbrookImageAudioProcessor;
}

namespace qb::image::ui
{
/** The Image editor's correlation meter: a one-line verdict on how the output survives a mono
    fold-down, a bar from −1 (left) to +1 (right) with a glowing marker at the output correlation
    and a faint band over its recent range (it widens at once and narrows by 4 % of the distance
    per tick), a −1/0/+1 scale and three captions.

    It reads the correlation the Image engine measures on the audio thread (one relaxed float).
    The marker's glow (a drop shadow, costly in JUCE's software renderer) is kept in three slots,
    one per marker colour, and drawn again only for a new colour or display scale.

    takeChangedArea tells the editor whether the last update changed what is drawn (nothing on
    an idle tick without signal). Message thread only. */
class CorrelationBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The processor and `theme` must outlive the bar (or the processor be replaced first). */
    CorrelationBar (QuillbrookImageAudioProcessor& processor, const qb::ui::Theme& theme);
    ~CorrelationBar() override;

    /** Reads the output correlation and moves the recent range; `hasSignal` is the stereo field's. */
    void update (bool hasSignal);
    /** As update, with the reading given. */
    void update (bool hasSignal, float correlation);
    /** Reads `processor` from now on. */
    void setProcessor (QuillbrookImageAudioProcessor& processor) noexcept { source = &processor; }
    /** Forgets the reading: value and range 0, no signal. */
    void clearReading() noexcept;

    /** textDim at 0.6 × its alpha without signal; else danger below 0, text below 0.5, accent. */
    juce::Colour colourFor (float value, bool hasSignal) const;
    /** Empty without signal, else the value with two decimals and a sign ("+0.85", "-0.30"). */
    juce::String valueText() const;
    /** The status line as paint draws it. */
    juce::String statusText() const;
    /** The glow image for a marker of `colour` at display scale `scale` (25 × 42 units). */
    const juce::Image& glowFor (juce::Colour colour, float scale);

    /** The area (local) whose drawing changed since the last call; empty when nothing did. */
    juce::Rectangle<int> takeChangedArea();

    float value() const noexcept { return reading; }
    float rangeLow() const noexcept { return low; }
    float rangeHigh() const noexcept { return high; }
    bool hasSignal() const noexcept { return signal; }
    /** How many glow images have been drawn. */
    int glowDraws() const noexcept { return glowsDrawn; }

    /** The track is mono; the editor writes it. */
    bool monoTrack = false;
    /** The processing display is off; the editor writes it. */
    bool notProcessing = false;

    void paint (juce::Graphics& g) override;

private:
    struct GlowSlot
    {
        juce::Image image;
        juce::uint32 argb = 0;
        float scale = 0.0f;
    };
    struct Drawn
    {
        bool signal = false, mono = false, off = false;
        float value = 0.0f, low = 0.0f, high = 0.0f;
        bool operator== (const Drawn&) const = default;
    };
    Drawn drawnState() const noexcept;
    void drawGlow (GlowSlot& slot, juce::Colour colour, float scale);

    std::array<GlowSlot, 3> glowSlots;
    int nextGlowSlot = 0;
    int glowsDrawn = 0;
    QuillbrookImageAudioProcessor* source;
    const qb::ui::Theme* theme;
    float reading = 0.0f;
    float low = 0.0f, high = 0.0f;
    bool signal = false;
    bool rangeValid = false;
    Drawn drawn;

    JUCE_DECLARE_NON_COPYABLE (CorrelationBar)
};

} // namespace qb::image::ui
