#pragma once

namespace qb::ui::meter
{
/** How fast a level (or a gain reduction) falls while the audio stopped
    (RefreshClock::audioStopped), in dB per second: as the meters fall when silence plays. */
inline constexpr double kSilenceFallDbPerSecond = 20.0;

/** The peak-hold line of a meter: a peak stays for 1500 ms, then falls at 20 dB per second until
    the signal reaches it again. Values in dB; times in milliseconds of
    juce::Time::getMillisecondCounterHiRes. Updated by the meter panels on the message thread. */
struct PeakHold
{
    static constexpr double kHoldMs = 1500.0;
    static constexpr double kFallDbPerSecond = 20.0;
    static constexpr float kRestDb = -100.0f;

    float shown = kRestDb; ///< what is drawn
    float held = kRestDb;  ///< the last peak taken
    double heldAtMs = 0.0; ///< when `held` was taken

    /** Takes the new value `db` at `nowMs`: the shown level is the held peak, lowered by 20 dB/s
        for the time beyond 1500 ms since it was taken; a value at or above that becomes the new
        held peak. Allocation-free. */
    void update (float db, double nowMs) noexcept;

    /** Back to rest: shown and held −100, taken at 0. */
    void reset() noexcept { *this = PeakHold{}; }
};

} // namespace qb::ui::meter
