#pragma once

#include <cstdint>

namespace qbdelay_m3
{
/** The Delay's 24 parameter values in plain units, as one record.

    Choice fields hold the rounded choice index, switches hold "value above 0.5". A default
    record holds the layout defaults, which the parameter layout takes from here, so the two
    can never disagree. Plain data: copied freely between the audio thread, the editor and
    the preset codec. */
struct RawValues
{
    std::int32_t voice = 1;      // 0 Digital, 1 Tape, 2 Analog
    std::int32_t stereoMode = 2; // 0 Mono, 1 Stereo, 2 Ping-pong
    std::int32_t timeNote = 8;   // note index into kNoteNames ("1/4")
    bool sync = true;
    bool bypass = false;
    bool dual = false;
    std::int32_t timeNoteR = 7; // "1/8D"
    float timeMs = 500.0f;
    float feedbackPct = 42.0f;
    float mixPct = 22.0f;
    float drivePct = 20.0f;
    float lowCutHz = 150.0f;
    float highCutHz = 6000.0f;
    float widthPct = 100.0f;
    float duckPct = 30.0f;
    float motionPct = 25.0f;
    float motionRateHz = 0.6f;
    float agePct = 35.0f;
    float duckReleaseMs = 250.0f;
    float lrOffsetPct = 0.0f;
    std::int32_t driveCharacter = 0; // 0 Warm, 1 Grit
    bool duckRecoverySync = true;
    std::int32_t duckRecoveryNote = 5; // "1/8"
    float tiltDb = 0.0f;
};

} // namespace qbdelay_m3
