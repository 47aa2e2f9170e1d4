#pragma once

namespace deess::model
{
/** Default detection threshold in dB; the parameter layout's default and the snapshot's. */
inline constexpr float kThresholdDefaultDb = -35.0f;

/** Default lookahead in ms; also the latency assumed when no lookahead read exists. */
inline constexpr float kDefaultLookaheadMs = 12.0f;

/** Longest lookahead the delay lines are sized for, in ms (the parameter's maximum). */
inline constexpr float kMaxLookaheadMs = 15.0f;

/** One block's parameter values, read once per block on the audio thread.
    Choice fields hold the plain choice index truncated to int. */
struct DeEssParams
{
    float rangeDb = 12.0f;
    float releaseMs = 100.0f;
    float character = 1.0f; // 0..1: novelty (0) against spectral flatness (1)
    double bandLowHz = 4000.0;
    double bandHighHz = 10000.0;
    int detectMode = 0;  // 0 "Voice", 1 "FullBand"
    int bandMode = 0;    // 0 "Split", 1 "Wide"
    int channelMode = 0; // 0 "Stereo", 1 "MidSide"
    float thresholdDb = kThresholdDefaultDb;
    float lookaheadMs = kDefaultLookaheadMs;
    float attackMs = 1.0f;
    float stereoLink = 1.0f; // carried for session compatibility; processing never reads it
    float mix = 1.0f;
    float outputDb = 0.0f;

    /** Field-wise equality by value, so a NaN field never compares equal. */
    bool operator== (const DeEssParams&) const = default;
};
} // namespace deess::model
