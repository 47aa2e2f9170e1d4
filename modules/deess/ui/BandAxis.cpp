/*
 * Converts between frequency and pixels on a logarithmic axis, and derives from it what a press, a
 * drag or a wheel step does to the band and which spectrum columns lie inside it. Nothing is kept
 * between calls: the caller fills an Axis, with its top from axisTopHz, and stores the resulting
 * band itself. Drags and the spectrum go through xOf and frequencyAt, which undo each other from 1
 * kHz up.
 */
#include "modules/deess/ui/BandAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace deess::ui::band
{
namespace
{
/** The rate assumed before the processor was prepared. */
constexpr double kFallbackAxisRate = 48000.0;
constexpr double kAxisMinTopHz = 2000.0;
constexpr double kAxisMaxTopHz = 20000.0;
constexpr int kFftSize = 1024;
constexpr int kLastBinShown = 511; // the top bin (512) is only read as a neighbour
constexpr int kNumBins = kFftSize / 2 + 1;
constexpr float kBinFloorDb = -60.0f;
constexpr float kTiltDbPerOctave = 6.0f;
constexpr float kShownRangeDb = 15.0f;
constexpr float kColumnWidthPx = 2.0f;

double clampToAxis (double hz, double topHz) noexcept
{
    // std::clamp needs topHz to be at least 1 kHz; axisTopHz meets this with its 2 kHz minimum.
    return std::clamp (hz, kAxisBottomHz, topHz);
}

/** +6 dB per octave above 1 kHz. */
float tiltDb (double hz) noexcept
{
    // 4 kHz lies two octaves up and gets +12 dB; the max keeps log2 away from zero and negative
    // input.
    return kTiltDbPerOctave * static_cast<float> (std::log2 (std::max (1.0, hz) / kAxisBottomHz));
}
} // namespace

double axisTopHz (double sampleRate) noexcept
{
    const auto nyquist = (sampleRate > 0.0 ? sampleRate : kFallbackAxisRate) * 0.5;
    return std::clamp (nyquist, kAxisMinTopHz, kAxisMaxTopHz);
}

float Axis::xOf (double hz) const noexcept
{
    // On a 300 px axis up to 20 kHz, 4 kHz lands at ln 4 / ln 20 = 0.463 of the width, about 139
    // px. Frequencies above topHz land beyond the right end.
    return left + width * static_cast<float> (std::log (std::max (hz, kAxisBottomHz) / kAxisBottomHz) /
                                              std::log (topHz / kAxisBottomHz));
}

double Axis::frequencyAt (float x) const noexcept
{
    const auto fraction = width > 0.0f ? static_cast<double> ((x - left) / width) : 0.0;
    return kAxisBottomHz * std::exp (std::log (topHz / kAxisBottomHz) * fraction);
}

DragMode grabAt (const Axis& axis, Band band, float x) noexcept
{
    const auto low = axis.xOf (band.lowHz);
    const auto high = axis.xOf (band.highHz);
    if (std::abs (x - low) <= kGrabDistancePx)
        return DragMode::lowEdge;
    if (std::abs (x - high) <= kGrabDistancePx)
        return DragMode::highEdge;
    if (low < x && x < high)
        return DragMode::move;
    return DragMode::none;
}

Band dragged (const Axis& axis, DragMode mode, Band atPress, float pressX, float x) noexcept
{
    switch (mode)
    {
        case DragMode::highEdge:
            // The minimum distance is applied after the axis limit and so wins: with the low edge
            // at 18 kHz, the high one is at least 22.7 kHz.
            return {atPress.lowHz,
                    std::max (atPress.lowHz * kMinRatio, clampToAxis (axis.frequencyAt (x), axis.topHz))};
        case DragMode::lowEdge:
            return {std::min (atPress.highHz / kMinRatio, clampToAxis (axis.frequencyAt (x), axis.topHz)),
                    atPress.highHz};
        case DragMode::move:
        {
            // The pointer's travel is added to the x of the geometric centre, so the band does not
            // jump to the pointer. For 4 to 10 kHz the centre is 6325 Hz and halfRatio 1.58.
            const auto centre = std::sqrt (atPress.lowHz * atPress.highHz);
            const auto halfRatio = std::sqrt (atPress.highHz / atPress.lowHz);
            const auto moved = axis.frequencyAt (axis.xOf (centre) + (x - pressX));
            Band b{moved / halfRatio, moved * halfRatio};
            if (b.lowHz < kAxisBottomHz)
            {
                // One factor for both edges keeps their ratio: 800 to 2000 Hz becomes 1000 to 2500
                // Hz.
                const auto up = kAxisBottomHz / b.lowHz;
                b = {b.lowHz * up, b.highHz * up};
            }
            if (b.highHz > axis.topHz)
            {
                const auto down = axis.topHz / b.highHz;
                b = {b.lowHz * down, b.highHz * down};
            }
            return b;
        }
        case DragMode::none:
            break;
    }
    return atPress;
}

Band wheeled (double topHz, Band band, float delta) noexcept
{
    if (delta == 0.0f)
        return band;
    // For 4 to 10 kHz the half width is 0.661 octave; delta 1 makes it 0.781, giving about 3.68 to
    // 10.87 kHz.
    const auto halfWidth =
        std::max (kMinHalfWidthOctaves, 0.5 * std::log2 (band.highHz / band.lowHz) +
                                            kWheelOctavesPerUnit * static_cast<double> (delta));
    const auto centre = std::sqrt (band.lowHz * band.highHz);
    const auto spread = std::exp2 (halfWidth);
    Band b{clampToAxis (centre / spread, topHz), clampToAxis (centre * spread, topHz)};
    if (b.lowHz >= b.highHz)
        b.highHz = std::min (b.lowHz * kMinRatio, topHz);
    return b;
}

void spectrumColumns (const Axis& axis, Band band, const float* bins, double sampleRate,
                      std::vector<SpectrumColumn>& out)
{
    out.clear();
    const auto binHz = (sampleRate > 0.0 ? sampleRate : kFallbackAxisRate) / static_cast<double> (kFftSize);
    const auto first = std::max (1, static_cast<int> (kAxisBottomHz / binHz));
    // At 48 kHz with a 20 kHz top, bins 21 to 426 are covered; bin 427 is read too, because 20 kHz
    // rounds to it.
    const auto last = std::min (kLastBinShown, static_cast<int> (axis.topHz / binHz));
    if (last < first)
        return;

    // Bin levels (dB) and the loudest tilted bin over first … last + 1.
    std::array<float, kNumBins> levelDb{};
    auto peak = -std::numeric_limits<float>::infinity();
    for (int i = first; i <= last + 1; ++i)
    {
        // The small offset keeps an empty bin at -120 dB instead of minus infinity.
        const auto l = 10.0f * std::log10 (bins[i] + 1.0e-12f);
        levelDb[static_cast<size_t> (i)] = l;
        if (l >= kBinFloorDb)
            peak = std::max (peak, l + tiltDb (static_cast<double> (i) * binHz));
    }
    if (!std::isfinite (peak))
        return;
    const auto reference = peak - kShownRangeDb;

    const auto start = std::max (axis.xOf (band.lowHz), axis.left);
    const auto end = std::min (axis.xOf (band.highHz), axis.left + axis.width);
    for (auto x = start; x < end; x += kColumnWidthPx)
    {
        const auto hz = axis.frequencyAt (x);
        const auto bin = std::clamp (static_cast<int> (std::lround (hz / binHz)), first, last + 1);
        const auto l = levelDb[static_cast<size_t> (bin)];
        // Written as a negation so that a NaN level is skipped as well.
        if (!(l >= kBinFloorDb))
            continue;
        // A column 6 dB under the peak gives 9 / 15 = 0.6, level 153. The tilt is taken at the
        // column's own frequency, not the bin's, so the sum can pass the peak and needs the clamp.
        const auto a = std::clamp ((l + tiltDb (hz) - reference) / kShownRangeDb, 0.0f, 1.0f);
        const auto level = static_cast<int> (std::lround (a * 255.0f));
        if (level > 0)
            out.push_back ({x, std::min (kColumnWidthPx, end - x), static_cast<std::uint8_t> (level)});
    }
}

} // namespace deess::ui::band
