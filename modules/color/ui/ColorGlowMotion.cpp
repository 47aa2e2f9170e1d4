/*
 * Turns measured activity and signal level into one target, then eases three values toward it at
 * different speeds. update handles the reset case first, then the time step, and computes the
 * target once so that follow moves all three toward the same goal. The values carry over between
 * calls, so a caller passes the time elapsed since the last one.
 */
#include "modules/color/ui/ColorGlowMotion.h"

#include <algorithm>
#include <cmath>

namespace qb::color
{
namespace
{
constexpr double kActivityScale = 20000.0;
constexpr double kInverseLog = 0.10097402012376175; // 1 / log1p (20000)
constexpr double kGateFloorDb = -60.0;
constexpr double kGateSpanDb = 18.0; // fully open at −42 dBFS
constexpr double kSilentLevel = 1.0e-12;
constexpr double kLongestStepSeconds = 30.0;
constexpr double kSnapToZero = 1.0e-6;

struct Times
{
    double riseSeconds, fallSeconds;
};
constexpr Times kIntensityTimes{0.09, 0.38};
constexpr Times kSpreadTimes{0.22, 0.7};
constexpr Times kKnobTimes{0.05, 0.24};

/** Moves x toward t by the fraction 1 − e^(−dt/τ), τ the rise time when t is above x, else the
    fall time (w = −dt). */
void follow (double& x, double t, double w, Times times) noexcept
{
    const auto tau = t > x ? times.riseSeconds : times.fallSeconds;
    // expm1 of a negative w is negative, so subtracting it moves x toward t. With dt = τ, x covers
    // about 63 % of the gap.
    x = std::clamp (x - std::expm1 (w / tau) * (t - x), 0.0, 1.0);
    // An exponential fall only approaches 0, so its tail is cut off here.
    if (t == 0.0 && x < kSnapToZero)
        x = 0.0;
}
} // namespace

double ColorGlowMotion::target (float activity, bool live, float level) noexcept
{
    const double m = live && std::isfinite (activity) && activity >= 0.0f
                         ? kActivityScale * std::min (static_cast<double> (activity), 1.0)
                         : 0.0;
    const double g = std::isfinite (level) && level > 0.0f ? static_cast<double> (level) : 0.0;
    // At −51 dBFS r is 0.5 and s is 0.5; activity 0.01 gives m = 200, t ≈ 0.27 and a target of
    // about 0.07.
    const double r =
        std::clamp ((20.0 * std::log10 (std::max (g, kSilentLevel)) - kGateFloorDb) / kGateSpanDb, 0.0, 1.0);
    const double s = r * r * (3.0 - 2.0 * r);
    const double t = std::log1p (m) * kInverseLog * s;
    return t * t;
}

void ColorGlowMotion::update (float activity, double dt, bool animate, bool suppressed, float mix, bool live,
                              float level) noexcept
{
    if (!animate || suppressed || !(std::isfinite (mix) && mix > 0.0f))
    {
        glowIntensity = glowSpread = knobActivity = 0.0;
        return;
    }
    if (!(std::isfinite (dt) && dt > 0.0))
        return;

    const double t = target (activity, live, level);
    const double w = -std::min (dt, kLongestStepSeconds);
    follow (glowIntensity, t, w, kIntensityTimes);
    follow (glowSpread, t, w, kSpreadTimes);
    follow (knobActivity, t, w, kKnobTimes);
}

} // namespace qb::color
