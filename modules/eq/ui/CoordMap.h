#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::ui::model
{
/** The EQ plot's mapping between frequency/level and component pixels, shared by the curve view,
    the analyzer view and the gesture controller. Frequency runs logarithmically from 10 Hz at the
    left edge of `bounds` to topFrequency() at its right edge; level runs linearly from `bottomDb`
    at the bottom edge to `topDb` at the top edge. A plain value; message thread. */
struct CoordMap
{
    static constexpr double kBottomFrequencyHz = 10.0;

    juce::Rectangle<float> bounds; ///< the plot in component pixels
    double sampleRate = 48000.0;   ///< Hz; decides the top frequency
    float topDb = 30.0f;           ///< level at the top edge
    float bottomDb = -30.0f;       ///< level at the bottom edge

    /** min (0.475 × sampleRate, 30000) Hz: the right edge of every EQ plot at that rate. */
    static double topFrequencyFor (double sampleRate) noexcept;
    double topFrequency() const noexcept { return topFrequencyFor (sampleRate); }

    /** x of a frequency in Hz (not clamped to the plot). */
    float xForFrequency (double hz) const noexcept;
    /** y of a level in dB (not clamped to the plot). */
    float yForDb (float db) const noexcept;

    /** The frequency at x: the inverse of xForFrequency (10 Hz for an empty plot). */
    double frequencyAtX (float x) const noexcept;
    /** The level at y: the inverse of yForDb (`bottomDb` for an empty plot). */
    float dbAtY (float y) const noexcept;

    bool operator== (const CoordMap&) const = default;
};

} // namespace qb::ui::model
