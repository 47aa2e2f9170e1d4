#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qb::attack::ui
{
/** What the footer line describes, filled by the editor from the processor every tick. */
struct FooterState
{
    struct Band
    {
        bool on = true;
        float attack = 0.0f;  ///< plain, −1 … +1
        float sustain = 0.0f; ///< plain, −1 … +1
        bool operator== (const Band& o) const noexcept
        {
            return on == o.on && attack == o.attack && sustain == o.sustain;
        }
    };
    std::array<Band, 4> bands{};
    std::uint32_t soloMask = 0;
    bool bypassed = false;
    bool linked = true;

    bool operator== (const FooterState& o) const noexcept
    {
        return bands == o.bands && soloMask == o.soloMask && bypassed == o.bypassed && linked == o.linked;
    }
    bool operator!= (const FooterState& o) const noexcept { return !(*this == o); }
};

/** The shaping of one band in words: "punchier"/"softer" then "longer"/"tighter"; values within
    ±0.05 count as no change; nothing for a band that is off. */
juce::StringArray shapingWords (bool on, float attack, float sustain);

/** The first footer line says in coloured words what the shaping does now, band by band, grouped
    by equal words ("LOW, HIGH  punchier"), or that the module is bypassed, or what the soloed
    bands do; the second line is the usage hint. Groups that do not fit the fixed 548 px are
    left out whole from the end. setState rebuilds only on a changed state and repaints only
    when the texts changed. Message thread only. */
class FooterLine : public juce::Component
{
public:
    enum class Kind
    {
        Prefix,
        Slash,
        Band,
        AllBands,
        Words,
        Gap,
        Bypassed,
        Flat
    };

    struct Run
    {
        juce::String text;
        Kind kind = Kind::Words;
        int band = 0;
        int group = 0;
        bool operator== (const Run& o) const noexcept
        {
            return text == o.text && kind == o.kind && band == o.band && group == o.group;
        }
    };

    /** The width the runs are fitted into (16 px of margin included). */
    static constexpr float kFitWidth = 548.0f;

    /** `theme` outlives the line. */
    explicit FooterLine (const qb::ui::Theme& theme);

    void setState (const FooterState& state);
    const std::vector<Run>& allRuns() const noexcept { return runs; }
    const juce::String& hintText() const noexcept { return hint; }
    /** The leading whole groups whose runs fit `maxWidth` after the 16 px margin. */
    std::vector<Run> fittingRuns (float maxWidth) const;
    /** The first line as it would read with every group. */
    juce::String lineText() const;

    void paint (juce::Graphics&) override;

private:
    void rebuild();

    const qb::ui::Theme& theme;
    FooterState state;
    std::vector<Run> runs;
    juce::String hint;
};

/** The "CEILING" badge that lights while the output reaches the engine's soft ceiling; the editor
    decides when (setLit). Message thread only. */
class CeilingChip : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit CeilingChip (const qb::ui::Theme& theme);

    /** Repaints only on a change. */
    void setLit (bool lit);
    bool isLit() const noexcept { return lit; }

    void paint (juce::Graphics&) override;

private:
    const qb::ui::Theme& theme;
    bool lit = false;
};

/** How long the chip stays lit: it lights on a tick whose frames held an output peak above 0.75
    and stays lit for 15 more ticks. Any thread that owns it (the editor's clock). */
class CeilingHold
{
public:
    static constexpr float kThreshold = 0.75f;
    static constexpr int kHoldTicks = 15;

    /** One tick: `peak` is the largest output peak among this tick's frames (0 without any);
        returns whether the chip is lit. With the display off it is dark and forgets the hold. */
    bool tick (float peak, bool displayOn) noexcept;

private:
    int remaining = 0;
};

} // namespace qb::attack::ui
