#pragma once

#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/AnalyzerAxes.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

/** The rules of the EQ's curve view that need no component: its level range and the glide of
    its axes, the level grid, which node a point hits, band cycling, the texts it shows and
    where its floating panel, delete pill and drag chip go. Pure functions and plain values;
    message thread. */
namespace qb::ui::model
{
inline constexpr int kCurveBands = 24;

//==============================================================================
// Level range

/** The level ranges (± dB) the user picks from and the display steps through. */
inline constexpr std::array<float, 4> kLevelRangeSteps{3.0f, 6.0f, 12.0f, 30.0f};

/** A stored range snapped to the nearest step (a tie goes to the smaller one). */
float snapLevelRange (float rangeDb) noexcept;

/** The range the display aims at after a refresh, for a curve that needs `needDb`, the user's
    range and the range aimed at so far: it grows at once when the curve leaves the display and
    shrinks only when the curve fits within 90 % of a smaller step, never below the user's range. */
float nextDisplayedRange (float needDb, float userRangeDb, float displayedRangeDb) noexcept;

/** The range shown right after the user picks `userRangeDb`: that range, or the smallest step
    above it that holds a curve needing `needDb`. */
float displayedRangeForChoice (float needDb, float userRangeDb) noexcept;

/** The largest magnitude of the summed curves of the gain-type bands (Bell, shelves, tilt):
    high-pass, low-pass, notch and band-pass curves never widen the display. `types` are the
    bands' filter types; bands that are off or bypassed contribute their zero rows. */
float gainOnlyExtentDb (const std::array<std::array<float, 1024>, kCurveBands>& bandDb,
                        const std::array<int, kCurveBands>& types) noexcept;

/** The level the axes show, gliding towards the range aimed at with a 0.16 s time constant. */
struct RangeGlide
{
    static constexpr double kTimeConstantSeconds = 0.16;

    float smoothedDb = 0.0f;
    bool primed = false;
    double lastUpdateSeconds = -1.0;

    /** One update at `nowSeconds`: the first (or one without elapsed time) jumps to the target. */
    float step (float targetDb, double nowSeconds) noexcept;
    /** Jumps to `db` without moving the clock. */
    void jumpTo (float db) noexcept
    {
        smoothedDb = db;
        primed = true;
    }
};

//==============================================================================
// Level grid

/** The label step of the curve's level grid for a range: 1 dB at ±3 and ±6, 3 at ±12, 10 at
    ±30; for other ranges the largest of 2 … 30 that divides it at least four times. */
float curveDbLabelStep (float rangeDb) noexcept;

/** The grid's ticks between `bottomDb` and `topDb`, labelled "0", "+6", "-12" …; the step
    follows the displayed range (or the top level when that is 0). */
std::vector<DbTick> curveDbTicks (float topDb, float bottomDb, float displayedRangeDb);

//==============================================================================
// Bands

/** The nearest active node within sqrt (maxDistanceSq) px of `p`, the higher band on a tie; −1
    for none. */
int nearestNode (const std::array<juce::Point<float>, kCurveBands>& nodes,
                 const std::array<bool, kCurveBands>& active, juce::Point<float> p,
                 float maxDistanceSq) noexcept;

/** The next active band from `current` in direction `step` (±1), wrapping: from nothing forward
    the lowest, backward the highest; −1 when no band is active. */
int nextActiveBand (const std::array<bool, kCurveBands>& active, int current, int step) noexcept;

/** The colour of a band's curve: its placement's colour for Left, Right, Mid and Side, the
    neutral grey for Stereo. */
juce::Colour curveColourFor (int placement) noexcept;

//==============================================================================
// Texts

/** "Band 3 - High Shelf, 1.25 kHz": the screen-reader title of a selected band. */
juce::String formatBandAccessibleName (int band, qb::FilterType type, double freqHz);

/** "1.20 kHz  +3.5 dB": the chip beside a dragged node while band controls are docked. */
juce::String dragChipText (double freqHz, double gainDb);

/** The listening badge: "◉  BAND SOLO · BAND 3", "◉  TRUE DELTA · BAND 2" or
    "◉  TRUE DELTA · ALL BANDS", in that priority; empty when nothing is heard alone. */
juce::String deltaBadgeText (int soloBand, int auditionBand, bool globalDelta);

/** The listening badge's tooltip: what a click on it does (ends the audition or the all-band
    delta it names; a band solo ends when its button is let go). Empty without a badge. */
juce::String deltaBadgeTooltip (int soloBand, int auditionBand, bool globalDelta);

/** "3 bands ✕": the pill that deletes a multi-selection. */
juce::String multiDeleteText (int count);

//==============================================================================
// Floating panel, pill and chip

/** Where the floating band panel goes: its rectangle and the point of its tip in the curve
    view, and whether it sits left of its node. */
struct PennantPlacementResult
{
    juce::Rectangle<float> bounds;
    juce::Point<float> anchor;
    bool onLeft = false;
};

/** How far (px) what floats over the plot keeps from its fixed parts. */
inline constexpr float kFixedAreaGap = 4.0f;

/** `area` moved up or down by as little as it takes to keep `gap` px clear of every rectangle of
    `fixed` while staying inside `bounds` (not moved when it is clear already); empty when no
    place up or down is. Sideways moves are left to the caller, which knows what `area` must
    stay beside. */
std::optional<juce::Rectangle<float>> clearOfFixedAreas (juce::Rectangle<float> area,
                                                         const std::vector<juce::Rectangle<float>>& fixed,
                                                         juce::Rectangle<float> bounds, float gap);

/** The panel beside node `node`, `size` big, inside `plot`. It is centred on the node with the
    height it had when its band was shown (`heightAtShow`), so a panel that grows (dynamics
    unfolded, a type with more rows) grows downwards, and is then held inside the plot with the
    height it has now. It flips to the left once the room on the right is short of 32 px plus its
    width, and back only once the room exceeds that by 24 px; `onLeft` is the side so far.

    It keeps kFixedAreaGap clear of the plot's fixed parts (`fixed`: the level-range box, the
    analyzer's settings button, the listening badge) by moving down or up on its side; where its
    side has no such place it goes to the other side of the node, and where neither has, it stays
    as placed. */
PennantPlacementResult placePennant (juce::Point<float> node, juce::Point<int> size, float heightAtShow,
                                     juce::Rectangle<float> plot, bool onLeft,
                                     const std::vector<juce::Rectangle<float>>& fixed = {});

/** The panel's opacity `sinceActivityMs` after the last activity: 1 up to 0.7 s, then fading to 0
    over 0.15 s. */
float pennantAlpha (double sinceActivityMs) noexcept;

/** The listening badge, `textWidth` px of text, centred at the top of a view `viewWidth` wide. */
juce::Rectangle<float> deltaBadgeBounds (float textWidth, int viewWidth) noexcept;

/** The "BYPASSED" pill, `textWidth` px of text, centred in a view of `viewSize`. */
juce::Rectangle<float> bypassPillBounds (float textWidth, juce::Point<int> viewSize) noexcept;

/** How long (ms) after the display's level scale moved the nodes a click on empty plot space
    makes no band: the click was aimed at what lay there before the move. */
inline constexpr double kScaleSettleMs = 450.0;

/** How long (ms) after the band panel faded out a click where it was makes no band and brings
    it back: the pointer was on its way to one of its controls. */
inline constexpr double kPanelGraceMs = 600.0;

/** The delete pill of a multi-selection whose nodes span `nodes`, `width` px wide, in a view of
    `viewSize`: right of the nodes and above them, kept inside the view. */
juce::Rectangle<int> multiDeletePillBounds (juce::Rectangle<float> nodes, int width,
                                            juce::Point<int> viewSize) noexcept;

/** A chip `width` × 22 px beside `anchor`: below right, else above or left, inside `plot` less 2 px. */
juce::Rectangle<float> dragChipBounds (juce::Point<float> anchor, float width,
                                       juce::Rectangle<float> plot) noexcept;

} // namespace qb::ui::model
