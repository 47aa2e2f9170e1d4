#pragma once

#include <cmath>

namespace qb::dsp
{
/** Level conversions in double, written in the exact arithmetic the modules have always used, so
    that folding them here changes no result. juce::Decibels::decibelsToGain computes
    10^(dB * 0.05), which differs from 10^(dB / 20) in the last bit for some inputs, and it clamps
    to a −100 dB floor: use these where stored sessions, meters or bit-exact renders rely on the
    plain form. Pure, allocation-free: safe on the audio thread. */

/** Amplitude gain of a level in dB: 10^(dB / 20). A shelf's cookbook amplitude 10^(dB / 40) is
    dbToGain (0.5 * dB): the halving is exact, so the result is the same bit for bit. */
inline double dbToGain (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}

/** Level in dB of an amplitude gain: 20 log10 (gain). −inf for 0, NaN below; callers floor it. */
inline double gainToDb (double gain) noexcept
{
    return 20.0 * std::log10 (gain);
}

/** Power ratio of a level in dB: 10^(dB / 10). */
inline double powerDbToRatio (double db) noexcept
{
    return std::pow (10.0, db / 10.0);
}

/** Level in dB of a power ratio: 10 log10 (ratio). */
inline double ratioToPowerDb (double ratio) noexcept
{
    return 10.0 * std::log10 (ratio);
}

} // namespace qb::dsp
