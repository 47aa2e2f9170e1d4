#pragma once

namespace qb::analysis
{
/** The two filters of the ITU-R BS.1770 loudness weighting, as power responses |H(e^jω)|² of one
    cookbook biquad each at frequency f (Hz) and sample rate fs. Pure; any thread. */
struct KWeighting
{
    /** High shelf, f0 1681.97 Hz, Q 0.70718, +4.0 dB. */
    static double shelfMagSq (double f, double fs) noexcept;

    /** High-pass, f0 38.135 Hz, Q 0.50033. */
    static double hpMagSq (double f, double fs) noexcept;
};

} // namespace qb::analysis
