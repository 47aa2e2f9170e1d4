#pragma once

#include <cstdint>

namespace qbdelay_m2
{
/** Routing of the two lines. */
enum class Mode : std::int32_t
{
    mono = 0,
    stereo = 1,
    pingPong = 2,
    dual = 3
};

/** The core's settings. setParameters keeps a non-finite or invalid field at its current
    value and limits the others to the ranges noted here. */
struct Parameters
{
    std::int32_t voice = 0;         // 0 Digital, 1 Tape, 2 Analog
    double drive = 0.0;             // 0..1
    double motion = 0.2;            // 0..1, modulation depth
    double age = 0.5;               // 0..1
    double motionRateHz = 0.73;     // 0.1..1.5
    double timeSeconds = 0.25;      // 1/sr .. (lineLength - 1)/sr, left time
    double rightTimeSeconds = 0.25; // same range, read only in Dual
    double feedback = 0.0;          // 0..0.98
    double mix = 0.5;               // 0..1, wet amount
    bool equalPowerMix = false;
    bool pingPongGainStaging = false;
    bool characterAt2x = false;       // the host rate is 88.2 kHz or more
    double width = 1.0;               // 0..1.5
    double stereoOffset = 0.0;        // -0.5..0.5, right time relative to left in Stereo
    double highCutHz = 0.0;           // 0 (off) .. just below sr/2
    double lowCutHz = 0.0;            // 0 (off) .. just below sr/2
    double duck = 0.0;                // 0..1
    double duckRecoverySeconds = 0.2; // smallest normal double .. largest double
    Mode mode = Mode::stereo;
    double driveTrim = 0.75; // 0..4, stored only
    bool grit = false;
    bool stagedDrive = false;
    std::int32_t driveAntiAlias = 0; // 0..5; this system passes 1, 4 or 5
    double warmAaThreshold = 0.0;    // 0..1
    double gritAaThreshold = 0.0;    // 0..1
    bool driveFollow = false;
    bool duckRelative = false;
    double tiltDb = 0.0; // -6..6
};

struct TempoTime
{
    bool valid = false;
    bool clamped = false;
    double seconds = 0.0;
};

/** A note length in seconds at a tempo, limited to one sample .. maxSeconds; invalid for an
    unusable tempo, note length, rate or maximum. Pure. */
TempoTime resolveTempoTime (double bpm, double quarters, double sampleRate, double maxSeconds) noexcept;

/** The right line's time for a record: rightTimeSeconds in Dual, time x (1 + offset) in
    Stereo, the left time otherwise. */
double rightLaneSeconds (const Parameters& parameters) noexcept;

/** Time after the first echo until unfiltered repeats have fallen by decayDb; 0 without
    feedback, NaN for unusable arguments. */
double estimateUnfilteredDecayAfterFirstEcho (double timeSeconds, double feedback, double decayDb) noexcept;

} // namespace qbdelay_m2
