#pragma once

namespace gate::model
{
/** Layout defaults, shared by the parameter set and the engine's initial snapshot. */
inline constexpr float kThresholdDefaultDb = -45.0f;
inline constexpr float kDefaultRatio = 100.0f;
inline constexpr float kDefaultRangeDb = 40.0f;
inline constexpr float kDefaultKneeDb = 3.0f;
inline constexpr float kDefaultAttackMs = 1.0f;
inline constexpr float kDefaultHoldMs = 25.0f;
inline constexpr float kDefaultReleaseMs = 150.0f;
inline constexpr float kDefaultLookaheadMs = 3.0f;
inline constexpr float kDefaultScGainDb = 0.0f;
inline constexpr float kDefaultHysteresisDb = 3.0f;
inline constexpr float kDefaultOutputDb = 0.0f;

/** Longest lookahead the delay line is sized for, in ms (the parameter's maximum). */
inline constexpr float kMaxLookaheadMs = 10.0f;

/** One block's parameter values, read once per block on the audio thread.
    Choice fields hold the plain choice index truncated to int. */
struct GateParams
{
    float thresholdDb = kThresholdDefaultDb;
    float ratio = kDefaultRatio;
    float rangeDb = kDefaultRangeDb;
    float kneeDb = kDefaultKneeDb;
    float attackMs = kDefaultAttackMs;
    float holdMs = kDefaultHoldMs;
    float releaseMs = kDefaultReleaseMs;
    float lookaheadMs = kDefaultLookaheadMs;
    double keyLowCutHz = 20.0;
    double keyHighCutHz = 20000.0;
    float sidechainGainDb = kDefaultScGainDb;
    float hysteresisDb = kDefaultHysteresisDb;
    float outputDb = kDefaultOutputDb;
    int detectMode = 0;   // carried for session compatibility; detection is the same in both modes
    int keySource = 0;    // 0 "Internal", 1 "External"
    int releaseShape = 0; // 0 "Exponential", 1 "Half", 2 "Linear"
};
} // namespace gate::model
