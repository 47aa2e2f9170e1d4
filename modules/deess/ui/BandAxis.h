#pragma once

#include <cstdint>
#include <vector>

/** The De-Ess band strip's rules, without a window: the logarithmic 1 kHz … 20 kHz axis, what a
    press grabs, what a drag or a wheel step makes of the band, and which part of the detector's
    spectrum shows inside the band. Pure functions; any thread. */
namespace deess::ui::band
{
/** The axis's bottom, and the lowest an edge can be dragged or widened to. */
inline constexpr double kAxisBottomHz = 1000.0;
/** The narrowest band: a third of an octave between the edges. */
inline constexpr double kMinRatio = 1.2599210498948732;
/** A press this close to an edge (px) grabs it. */
inline constexpr float kGrabDistancePx = 8.0f;
/** Half-width change per wheel unit, octaves, and the narrowest half width. */
inline constexpr double kWheelOctavesPerUnit = 0.12;
inline constexpr double kMinHalfWidthOctaves = 1.0 / 6.0;

/** The detection band's edges, Hz. */
struct Band
{
    double lowHz = 4000.0;
    double highHz = 10000.0;

    bool operator== (const Band&) const = default;
};

/** The axis's top for a sample rate: half the rate (24 kHz before a prepare), within 2 … 20 kHz. */
double axisTopHz (double sampleRate) noexcept;

/** The strip's frequency axis over `width` px from `left`: log-spaced from 1 kHz to topHz. */
struct Axis
{
    float left = 0.0f;
    float width = 0.0f;
    double topHz = 20000.0;

    /** The x of `hz` (frequencies below 1 kHz at the left edge). */
    float xOf (double hz) const noexcept;
    /** The frequency at `x` (beyond the ends the axis goes on). */
    double frequencyAt (float x) const noexcept;
};

/** What a press at `x` takes hold of. */
enum class DragMode
{
    none,
    move,
    lowEdge,
    highEdge
};

/** The low edge within 8 px, else the high edge within 8 px, else the band's inside, else none. */
DragMode grabAt (const Axis& axis, Band band, float x) noexcept;

/** The band while dragging from `pressX` (where `atPress` was the band) to `x`:
    - an edge follows the pointer within 1 kHz … top but stays a third of an octave from the other
      (a high edge near the top may pass it by keeping that distance);
    - moving keeps the width in octaves and pushes the band back inside the axis. */
Band dragged (const Axis& axis, DragMode mode, Band atPress, float pressX, float x) noexcept;

/** One wheel movement of `delta` units (ValueGesture::wheelAmount): the half width grows by 0.12
    octave per unit around the band's geometric centre, never below a sixth of an octave; the
    edges stay within 1 kHz … topHz and a third of an octave apart. */
Band wheeled (double topHz, Band band, float delta) noexcept;

/** One 2 px column of the spectrum shown inside the band; `level` 1 … 255 is its brightness (the
    top 15 dB of the tilted spectrum). */
struct SpectrumColumn
{
    float x = 0.0f;
    float width = 0.0f;
    std::uint8_t level = 0;

    bool operator== (const SpectrumColumn&) const = default;
};

/** The spectrum columns inside `band` on `axis` for the detector's slow power spectrum (`bins`:
    513 values, bin width sampleRate / 1024, 46.875 Hz before a prepare), tilted by +6 dB per
    octave above 1 kHz; bins below −60 dB show nothing. Clears `out` first. */
void spectrumColumns (const Axis& axis, Band band, const float* bins, double sampleRate,
                      std::vector<SpectrumColumn>& out);

} // namespace deess::ui::band
