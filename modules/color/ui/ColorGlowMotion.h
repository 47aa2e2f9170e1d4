#pragma once

namespace qb::color
{
/** The three smoothed values behind the Color editor's activity glow, each 0 to 1: the glow's
    intensity (rise 0.09 s, fall 0.38 s), its spread (rise 0.22 s, fall 0.7 s) and the Drive
    knob's arc (rise 0.05 s, fall 0.24 s). Each moves toward one target made from the measured
    colour activity, gated by the signal level (closed below −60 dBFS, open from −42 dBFS).
    Message thread; no allocation. */
struct ColorGlowMotion
{
    double glowIntensity = 0.0;
    double glowSpread = 0.0;
    double knobActivity = 0.0;

    /** Advances the values by `dt` seconds (at most 30 s counts). Not animating, suppressed
        (display off or bypassed) or a mix that is not a finite number above 0 sets all three to 0
        at once; a dt that is not a finite number above 0 leaves them. `live` says whether the
        engine's values are current (stale values count as no activity); `level` is the signal
        level in linear amplitude. */
    void update (float activity, double dt, bool animate, bool suppressed, float mix, bool live,
                 float level) noexcept;

    /** The target the values move toward: (log1p (m) / log1p (20000) × s)², where m = 20000 ×
        min (activity, 1) (0 when not live or activity is not a finite non-negative number) and s
        the smoothstep of the level gate. */
    static double target (float activity, bool live, float level) noexcept;
};

} // namespace qb::color
