#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

/** The rules every EQ band panel follows (the band dock and the floating HUD): which value rows a
    filter type offers, how a slope snaps, the one-click dynamics switch, and the display names and
    icon they share. Message thread. */
namespace qb::ui::model
{
/** Display names of the band "type" choices, by choice index. */
inline const juce::StringArray kTypeNames{"Bell",     "Low Shelf", "High Shelf", "High Pass",
                                          "Low Pass", "Notch",     "Band Pass",  "Tilt Shelf"};

/** Display names of the band "placement" choices, by choice index. */
inline const juce::StringArray kPlacementNames{"Stereo", "Left", "Right", "Mid", "Side"};

/** The value rows of a band panel, in panel order; also the row kinds' first five values. */
enum BandRow : int
{
    freqRow = 0,
    gainRow = 1,
    qRow = 2,
    shapeRow = 3,
    slopeRow = 4,
};

/** What a filter type offers. */
struct BandControlSet
{
    /** Per BandRow: the row is offered. Shape and slope are never offered together. */
    std::array<bool, 5> rows{};
    /** The type carries a gain (invert applies). */
    bool gainType = false;
    /** The band's dynamic EQ can be used (switches, rows, threshold bar). */
    bool dynamics = false;

    bool offers (int row) const noexcept { return row >= 0 && row < (int) rows.size() && rows[(size_t) row]; }
};

/** The controls of filter type `type` (a choice index; any value outside 0 … 7 offers nothing). */
BandControlSet bandControlsFor (int type) noexcept;

/** A Bell's slope: one of 12, 24, 36, 48, 72, 96 dB/oct, the nearest below or above (a tie and
    everything from the midpoint up goes to the upper step). */
double snapBellSlope (double slopeDbPerOct) noexcept;

/** Any other slope: a multiple of 6 dB/oct from 12 to 96 (halves away from zero). */
double snapSlope6 (double slopeDbPerOct) noexcept;

/** The slope snap of a filter type: snapBellSlope for a Bell, snapSlope6 otherwise (and with
    no band, type −1). */
using SlopeSnap = double (*) (double) noexcept;
SlopeSnap slopeSnapFor (int type) noexcept;

/** The one-click "Dyn" switch of band `band`: switching on a band whose range is 0 gives it a
    −1.5 dB range in automatic mode; a band with a range keeps range and auto; switching off only
    switches off. Each value is one complete gesture, then flushParameterState(). False (nothing
    written) without a band or a "dyn_active" parameter. */
bool toggleDynamicsOneClick (qb::plugin::QuillbrookEqAudioProcessor& processor, int band);

/** The headphone icon of the delta-solo buttons, in a 16-unit box. */
juce::Path headphoneIconPath();

} // namespace qb::ui::model
