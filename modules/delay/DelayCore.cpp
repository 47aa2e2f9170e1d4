/*
 * Sets up a two-line delay and turns its settings into smoothed targets. prepare allocates the
 * lines and resets the state; setParameters, refused until then, limits the incoming values and
 * hands them to ramps, to tap and routing crossfades and to fractional read positions for the
 * character voices. The first setParameters after prepare places everything at once, later ones
 * glide or fade. Clears arrive through an atomic request and empty the delay by resetting its fill
 * count and signal memories, not by wiping the lines. processBlock feeds frames through
 * processFrame and tolerates null channel pointers.
 */
#include "modules/delay/DelayCore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace qbdelay_m2
{
namespace
{

// Times, in seconds: the clear's fade, the tap, routing and character crossfades, the parameter
// ramps, the start-up delay time and the ducking detector.
constexpr double kClearFadeSeconds = 0.005;
constexpr double kCrossfadeSeconds = 0.02;
constexpr double kRampSeconds = 0.01;
// Only a starting value: prepare shortens it when the line is shorter than this.
constexpr double kDefaultTimeSeconds = 0.25;
constexpr double kDuckAttackSeconds = 0.005;
constexpr double kDuckAverageSeconds = 1.5;
constexpr double kDuckWarmupSeconds = 0.2;

// Ranges of the settings (the others are 0..1 or set by the rate and line length).
constexpr int kVoiceCount = 3, kModeCount = 4, kAntiAliasModeCount = 6;
constexpr double kMinMotionRateHz = 0.1, kMaxMotionRateHz = 1.5;
constexpr double kMaxWidth = 1.5;
constexpr double kMaxStereoOffset = 0.5;
constexpr double kMaxDriveTrim = 4.0;
constexpr double kMaxTiltDb = 6.0;

// Voices: the right line's modulation runs this far ahead in phase outside Mono; age drives the
// Tape and Analog saturation, narrows the Analog image and sets the voice filters (a low cut of
// (0.5 + age) x 20 or 40 Hz, a high cut of 12 kHz, or for Analog 18 kHz / (8 t + 1) within
// 3..12 kHz, each divided by 0.75 + age / 2).
constexpr double kStereoPhaseRadians = 0.7;
constexpr double kTapeAgeDrive = 0.5, kTapeAgeDriveSpan = 0.25;
constexpr double kAnalogAgeDrive = 1.0, kAnalogAgeDriveSpan = 0.5;
constexpr double kAnalogAgeNarrowing = 0.12;
constexpr double kTapeVoiceLowCutHz = 20.0, kAnalogVoiceLowCutHz = 40.0;
constexpr double kVoiceHighCutHz = 12000.0;
constexpr double kAnalogVoiceHighCutHz = 18000.0, kAnalogHighCutPerSecond = 8.0,
                 kMinAnalogVoiceHighCutHz = 3000.0;

// Character retargeting: a target within 25 ms of the read position glides there (at least
// 200 ms, at most 1/8 sample per sample); a farther one jumps with a crossfade.
constexpr double kGlideReachSeconds = 0.025;
// The two glide limits meet at the edge of the reach: at 48 kHz, 25 ms is 1200 samples, and 1200 x
// 8 steps is 9600, the same as 200 ms.
constexpr double kMinGlideSeconds = 0.2;
constexpr double kGlideStepsPerSample = 8.0;

/** A double field: non-finite keeps the current value, finite is limited to lo..hi. */
inline void sanitise (double& field, double currentValue, double lo, double hi, bool& exact) noexcept
{
    // Tested before the clamp because std::clamp hands a NaN straight back. exact is only ever
    // lowered here, so one flag can collect the result of many fields.
    if (!std::isfinite (field))
    {
        field = currentValue;
        exact = false;
        return;
    }
    const auto limited = std::clamp (field, lo, hi);
    if (limited != field)
    {
        field = limited;
        exact = false;
    }
}

template<typename T>
inline void sanitiseIndex (T& field, T currentValue, int count, bool& exact) noexcept
{
    // An index out of range keeps the current choice instead of the nearest one, since
    // neighbouring indices are unrelated choices. The cast lets enums and plain integers share
    // this check.
    const auto value = (int) field;
    if (value < 0 || value >= count)
    {
        field = currentValue;
        exact = false;
    }
}
} // namespace

DelayCore::DelayCore() noexcept
{
    // These four are factors, so their neutral value is 1 and not 0; resetRamps makes the same
    // distinction.
    dryGainRamp.set (1.0, 1, true);
    wetGainRamp.set (1.0, 1, true);
    widthRamp.set (1.0, 1, true);
    narrowRamp.set (1.0, 1, true);
}

void DelayCore::prepare (double newSampleRate, double maxSeconds)
{
    const auto bad = []
    { throw std::invalid_argument ("invalid or unrepresentable delay preparation size"); };
    // Each test is written so that NaN fails it. The product below can still overflow to infinity
    // or underflow to 0, which is why n is checked again after the multiplication.
    if (!std::isfinite (newSampleRate) || newSampleRate < 3.0 || newSampleRate > 4611686018427387904.0)
        bad();
    if (!std::isfinite (maxSeconds) || !(maxSeconds > 0.0))
        bad();
    const auto n = std::ceil (maxSeconds * newSampleRate);
    if (!(n >= 1.0) || std::isinf (n) || n >= 2305843009213693952.0)
        bad();

    // Allocate before touching anything, so a failure leaves the previous buffers in place.
    const auto length = (std::size_t) n + 1;
    // The one extra slot lets the longest delay be n whole samples: 2 s at 48 kHz gives 96001
    // slots and a longest delay of 96000.
    std::vector<double> newLeft (length, 0.0), newRight (length, 0.0), newBudgetLeft (length, 0.0),
        newBudgetRight (length, 0.0);
    DriveStage newDrive;
    newDrive.prepare (newSampleRate);

    lineLeft.swap (newLeft);
    lineRight.swap (newRight);
    budgetLeft.swap (newBudgetLeft);
    budgetRight.swap (newBudgetRight);
    drive = newDrive;
    sampleRate = newSampleRate;

    // Derived from the real line length, so the default fits even a very short line: with 0.1 s
    // prepared, the start time is 0.1 s instead of 0.25 s.
    const auto maxTime = (double) (length - 1) / sampleRate;
    current = Parameters{};
    current.timeSeconds = current.rightTimeSeconds =
        std::max (std::min (kDefaultTimeSeconds, maxTime), 1.0 / sampleRate);
    // Makes the next setParameters place its values directly instead of ramping from these
    // defaults.
    initialised = false;
    ++settingsCalls;

    // The resets compute lengths and coefficients from sampleRate, so they must follow its
    // assignment above. noteControlRamps comes after them because it reads what the ramps have
    // left to run.
    resetLinesAndFades();
    resetFilters();
    resetRamps();
    resetCharacterReads();
    resetModulation();
    resetDucking();
    noteControlRamps();
    driveFollowerPeak = 0.0;
    // One-pole decay per sample: after kFollowerReleaseSeconds a value has fallen to 1/e, about 37
    // %.
    driveReleaseCoeff = std::exp (-1.0 / (DriveStage::kFollowerReleaseSeconds * sampleRate));
    frameCount = 0;
}

void DelayCore::resetLinesAndFades() noexcept
{
    // At very low rates the rounded length would be 0: 5 ms at 3 Hz is 0.015 samples. A minimum of
    // 1 keeps a fade length usable as a divisor.
    const auto atLeastOne = [] (long long v) { return (std::uint64_t) std::max (v, 1LL); };
    fadeLength = atLeastOne (std::llround (kClearFadeSeconds * sampleRate));
    tapFadeLength = modeFadeLength = atLeastOne (std::llround (kCrossfadeSeconds * sampleRate));
    rampSamples = atLeastOne (std::llround (kRampSeconds * sampleRate));
    // A position equal to its length means that no fade is running; changeTaps and changeRouting
    // test for exactly this.
    tapFadePosition = tapFadeLength;
    modeFadePosition = modeFadeLength;
    delayPending = modePending = false;
    writeIndex = 0;
    filled = 0;
    fadeRemaining = 0;
    lastWet[0] = lastWet[1] = fadeFrom[0] = fadeFrom[1] = 0.0;
    // Drops a clear still waiting from before, as the new lines are empty anyway.
    clearRequest.store (0);
    frameReport = {};
}

void DelayCore::resetFilters() noexcept
{
    for (auto* stage : {&lowCut, &highCut, &voiceLowCut, &voiceHighCut})
    {
        stage->set (0.0, sampleRate, 1, true);
        stage->reset();
    }
    tiltStage.setCoefficients (0.0, sampleRate);
    tiltStage.reset();
    tiltRamp.set (0.0, 1, true);
    tiltComputedFor = 0.0;
    tiltActive = false;
}

void DelayCore::resetRamps() noexcept
{
    for (auto* ramp : {&feedbackRamp, &mixRamp, &duckRamp, &characterRamp, &analogRamp, &motionRamp,
                       &driveRamp, &ageDriveRamp, &rateRamp, &stereoPhaseRamp, &gritRamp, &driveOnRamp})
        ramp->set (0.0, 1, true);
    for (auto* ramp : {&dryGainRamp, &wetGainRamp, &widthRamp, &narrowRamp})
        ramp->set (1.0, 1, true);
}

void DelayCore::resetCharacterReads() noexcept
{
    readLeft.set (1.0, 1, true);
    readRight.set (1.0, 1, true);
    // The last targets must agree with the read positions set above, as later calls compare
    // against them to detect a change.
    lastReadLeft = lastReadRight = lastTargetLeft = lastTargetRight = 1.0;
    lastCharacter = 0.0;
    jumpActive = retargetPending = resetReadLeft = resetReadRight = false;
    jumpPosition = 0;
    jumpFraction = 1.0;
    curveBank.reset();
    curveActive = false;
    lastCharacterAt2x = false;
}

void DelayCore::resetModulation() noexcept
{
    // The first drift segments are the noise's first four draws from its seed.
    randomState = kRandomSeed;
    // Fixed start values together with the fixed seed and zero phases: the modulation starts from
    // the same state after each prepare.
    slowFrom = -0.7658334215557746;
    slowTo = -0.6786027680334176;
    fastFrom = -0.361944301370984;
    fastTo = -0.7365460972619583;
    slowPhase = fastPhase = sinePhase = 0.0;
}

void DelayCore::resetDucking() noexcept
{
    duckAttackCoeff = std::exp (-1.0 / (kDuckAttackSeconds * sampleRate));
    // This average advances once per kDuckBlockFrames frames, so the time constant is counted in
    // blocks; the attack above is counted in single frames.
    averageCoeff = std::exp (-1.0 / (kDuckAverageSeconds * sampleRate / (double) kDuckBlockFrames));
    warmupBlocks = (std::int32_t) std::lround (kDuckWarmupSeconds * sampleRate / (double) kDuckBlockFrames);
    warmed = false;
    averageDb = levelDb = kDuckFloorDb;
    duckEnvelope = duckControl = duckTarget = duckStep = blockPeak = 0.0;
    thresholdOffsetDb = kDuckThresholdDb;
    depthDb = 0.0;
    // Depth and control do not go below 0 in normal use, so -1 marks the cached gain as not yet
    // computed. The -1 values of the recovery cache and gainMix below do the same for
    // setMixTargets.
    cachedDuckControl = cachedDepthDb = -1.0;
    cachedDuckGain = 1.0;
    duckBlockCounter = 0;
    coeffRecoverySeconds = coeffSampleRate = -1.0;
    duckRecoveryCoeff = 0.0;
    gainMix = -1.0;
}

std::uint64_t DelayCore::delayInSamples (double seconds) const noexcept
{
    const auto maxT = (double) (lineLeft.size() - 1) / sampleRate;
    // The time is limited in seconds first so that the rounding cannot overflow, then again in
    // whole samples, because the division and multiplication by the rate may not cancel exactly.
    // 0.25 s at 48 kHz gives 12000.
    const auto samples = std::llround (std::clamp (seconds, 1.0 / sampleRate, maxT) * sampleRate);
    return (std::uint64_t) std::clamp<long long> (samples, 1, (long long) lineLeft.size() - 1);
}

//==============================================================================
// The pieces of setParameters, in the order it runs them.

Parameters DelayCore::sanitised (const Parameters& in, bool& exact) const noexcept
{
    // Fallbacks come from current, so this must run before setParameters overwrites it. Fields
    // without a call below, such as grit, pass through as given.
    const auto sr = sampleRate;
    const auto minT = 1.0 / sr;
    const auto maxT = ((double) lineLeft.size() - 1.0) / sr;
    // The largest double below half the sample rate, so a cut-off can come close to that limit but
    // not reach it.
    const auto cutMax = std::nextafter (sr / 2.0, 0.0);

    Parameters p = in;
    sanitiseIndex (p.voice, current.voice, kVoiceCount, exact);
    sanitise (p.drive, current.drive, 0.0, 1.0, exact);
    sanitise (p.motion, current.motion, 0.0, 1.0, exact);
    sanitise (p.age, current.age, 0.0, 1.0, exact);
    sanitise (p.motionRateHz, current.motionRateHz, kMinMotionRateHz, kMaxMotionRateHz, exact);
    sanitise (p.timeSeconds, current.timeSeconds, minT, maxT, exact);
    sanitise (p.rightTimeSeconds, current.rightTimeSeconds, minT, maxT, exact);
    sanitise (p.feedback, current.feedback, 0.0, kMaxFeedback, exact);
    sanitise (p.mix, current.mix, 0.0, 1.0, exact);
    sanitise (p.width, current.width, 0.0, kMaxWidth, exact);
    sanitise (p.stereoOffset, current.stereoOffset, -kMaxStereoOffset, kMaxStereoOffset, exact);
    sanitise (p.highCutHz, current.highCutHz, 0.0, cutMax, exact);
    sanitise (p.lowCutHz, current.lowCutHz, 0.0, cutMax, exact);
    sanitise (p.duck, current.duck, 0.0, 1.0, exact);
    // The lower limit is the smallest normal double rather than 0, because setMixTargets divides
    // by this time.
    sanitise (p.duckRecoverySeconds, current.duckRecoverySeconds, DBL_MIN, DBL_MAX, exact);
    sanitiseIndex (p.mode, current.mode, kModeCount, exact);
    sanitise (p.driveTrim, current.driveTrim, 0.0, kMaxDriveTrim, exact);
    sanitiseIndex (p.driveAntiAlias, current.driveAntiAlias, kAntiAliasModeCount, exact);
    sanitise (p.warmAaThreshold, current.warmAaThreshold, 0.0, 1.0, exact);
    sanitise (p.gritAaThreshold, current.gritAaThreshold, 0.0, 1.0, exact);
    sanitise (p.tiltDb, current.tiltDb, -kMaxTiltDb, kMaxTiltDb, exact);
    return p;
}

void DelayCore::startTapsAndRouting (const std::uint64_t* newDelay, Mode mode) noexcept
{
    // Previous and current are made equal and the fade position is put at its end, so nothing
    // fades in from an older tap or mode.
    currentDelay[0] = previousDelay[0] = newDelay[0];
    currentDelay[1] = previousDelay[1] = newDelay[1];
    delayPending = false;
    tapFadePosition = tapFadeLength;
    currentMode = previousMode = mode;
    modePending = false;
    modeFadePosition = modeFadeLength;
}

void DelayCore::changeTaps (const std::uint64_t* newDelay) noexcept
{
    // A change during a running tap fade waits for it (the latest one wins).
    if (newDelay[0] == currentDelay[0] && newDelay[1] == currentDelay[1])
    {
        // The wanted delay is already the one in use or being faded to, so a waiting change is out
        // of date. Example: during a fade from 12000 to 24000, a request for 18000 waits, and a
        // following request for 24000 cancels it.
        delayPending = false;
    }
    else if (tapFadePosition < tapFadeLength)
    {
        pendingDelay[0] = newDelay[0];
        pendingDelay[1] = newDelay[1];
        delayPending = true;
    }
    else
    {
        // The old tap is kept as the fade's source before the new one replaces it; position 0
        // starts the fade.
        previousDelay[0] = currentDelay[0];
        previousDelay[1] = currentDelay[1];
        currentDelay[0] = newDelay[0];
        currentDelay[1] = newDelay[1];
        tapFadePosition = 0;
    }
}

void DelayCore::changeRouting (Mode mode) noexcept
{
    const auto sharesRouting = [] (Mode m) { return m == Mode::stereo || m == Mode::dual; };
    if (mode == currentMode)
    {
        modePending = false;
    }
    else if (sharesRouting (mode) && sharesRouting (currentMode))
    {
        // Stereo and Dual route alike: switch at once.
        if (modeFadePosition >= modeFadeLength)
            previousMode = mode;
        // While a fade runs, previousMode still names the routing being faded out and must stay;
        // only at rest does it follow the new mode. The fade position is left alone in both cases.
        currentMode = mode;
        modePending = false;
    }
    else if (modeFadePosition < modeFadeLength)
    {
        // Starting over in mid-fade would drop the routing still fading out and make the output
        // jump, so the newest request waits.
        pendingMode = mode;
        modePending = true;
    }
    else
    {
        previousMode = currentMode;
        currentMode = mode;
        modeFadePosition = 0;
    }
}

void DelayCore::setVoiceTargets (const Parameters& p, bool first) noexcept
{
    // Choices of voice and routing move over the 20 ms crossfade length, continuous settings over
    // the 10 ms ramp.
    const auto fade = tapFadeLength, ramp = rampSamples;
    const bool tape = p.voice == 1, analog = p.voice == 2;
    characterRamp.set (p.voice != 0 ? 1.0 : 0.0, fade, first);
    analogRamp.set (analog ? 1.0 : 0.0, fade, first);
    stereoPhaseRamp.set (p.mode != Mode::mono ? kStereoPhaseRadians : 0.0, fade, first);

    motionRamp.set (p.motion, ramp, first);
    driveRamp.set (p.drive, ramp, first);
    driveOnRamp.set (p.drive > 0.0 ? 1.0 : 0.0, ramp, first);
    gritRamp.set (p.grit ? 1.0 : 0.0, ramp, first);
    rateRamp.set (p.motionRateHz, ramp, first);
    // Age 0.4 gives 0.6 for Tape (0.5 + 0.25 x 0.4) and 1.2 for Analog (1 + 0.5 x 0.4); voice 0
    // goes to 0.
    ageDriveRamp.set (tape ? kTapeAgeDrive + kTapeAgeDriveSpan * p.age
                           : (analog ? kAnalogAgeDrive + kAnalogAgeDriveSpan * p.age : 0.0),
                      ramp, first);
    narrowRamp.set (analog ? 1.0 - kAnalogAgeNarrowing * p.age : 1.0, ramp, first);

    // Voice filters: the Tape and Analog voices darken and thin their repeats with age.
    double voiceHighPass = 0.0, voiceLowPass = 0.0;
    if (tape || analog)
    {
        voiceHighPass = (0.5 + p.age) * (tape ? kTapeVoiceLowCutHz : kAnalogVoiceLowCutHz);
        // Longer Analog delays are darker: 0.25 s gives 18000 / 3 = 6000 Hz and 0.5 s gives 3600
        // Hz. The limits take over below 0.0625 s (12 kHz) and above 0.625 s (3 kHz).
        const auto top =
            tape ? kVoiceHighCutHz
                 : std::clamp (kAnalogVoiceHighCutHz / (kAnalogHighCutPerSecond * p.timeSeconds + 1.0),
                               kMinAnalogVoiceHighCutHz, kVoiceHighCutHz);
        // Age 0 raises the corner and age 1 lowers it: 12 kHz becomes 16 kHz and 9.6 kHz.
        voiceLowPass = top / (0.75 + 0.5 * p.age);
    }
    voiceLowCut.set (voiceHighPass, sampleRate, ramp, first);
    voiceHighCut.set (voiceLowPass, sampleRate, ramp, first);
}

void DelayCore::setReadTargets (const Parameters& p, double rightSeconds, bool first) noexcept
{
    // Character read targets, in fractional samples.
    const auto top = (double) lineLeft.size() - 1.0;
    // One sample is the shortest read distance and the line length less one the longest, the same
    // range delayInSamples keeps for the whole-sample taps.
    const double targets[2]{std::clamp (p.timeSeconds * sampleRate, 1.0, top),
                            std::clamp (rightSeconds * sampleRate, 1.0, top)};
    if (first)
    {
        // Without motion the read rests on a whole sample, so 12000.4 becomes 12000; with motion
        // the fraction is kept. retargetCharacter applies the same rule.
        const auto place = [&] (double t) { return p.motion == 0.0 ? std::round (t) : t; };
        readLeft.set (place (targets[0]), 1, true);
        readRight.set (place (targets[1]), 1, true);
        lastReadLeft = readLeft.current;
        lastReadRight = readRight.current;
        jumpActive = retargetPending = false;
        jumpFraction = 1.0;
        lastTargetLeft = targets[0];
        lastTargetRight = targets[1];
    }
    else if (p.voice != 0 || characterRamp.current > 0.0)
    {
        // A new target during a jump is taken up when the jump is done.
        const bool changed = targets[0] != lastTargetLeft || targets[1] != lastTargetRight;
        if (jumpActive)
        {
            if (changed || retargetPending)
            {
                // Pending targets are overwritten by each later change, so only the newest is
                // taken up. A running jump keeps its own positions, since replacing them midway
                // would be heard as a step.
                pendingTargets[0] = targets[0];
                pendingTargets[1] = targets[1];
                retargetPending = true;
            }
        }
        else if (changed)
        {
            retargetCharacter (targets, p.motion);
        }
        // Recorded only while the character path is in use. A time changed during voice 0
        // therefore still differs from these values when Tape or Analog returns, and the reads are
        // retargeted then.
        lastTargetLeft = targets[0];
        lastTargetRight = targets[1];
    }
}

void DelayCore::setMixTargets (const Parameters& p, bool first) noexcept
{
    const auto ramp = rampSamples;
    feedbackRamp.set (p.feedback, ramp, first);
    mixRamp.set (p.mix, ramp, first);
    if (p.mix != gainMix)
    {
        // Equal-power dry/wet, exact at both ends.
        gainMix = p.mix;
        dryGainTarget = std::cos (juce::MathConstants<double>::halfPi * p.mix);
        wetGainTarget = std::sin (juce::MathConstants<double>::halfPi * p.mix);
        if (p.mix >= 1.0)
        {
            // The cosine of a rounded pi/2 is tiny but not 0, so a fully wet mix would let a trace
            // of the dry signal through without this.
            dryGainTarget = 0.0;
            wetGainTarget = 1.0;
        }
        if (p.mix <= 0.0)
            wetGainTarget = 0.0;
    }
    dryGainRamp.set (dryGainTarget, ramp, first);
    wetGainRamp.set (wetGainTarget, ramp, first);
    widthRamp.set (p.width, ramp, first);
    duckRamp.set (p.duck, ramp, first);
    tiltRamp.set (p.tiltDb, ramp, first);

    lowCut.set (p.lowCutHz, sampleRate, ramp, first);
    highCut.set (p.highCutHz, sampleRate, ramp, first);

    if (p.duckRecoverySeconds != coeffRecoverySeconds || sampleRate != coeffSampleRate)
    {
        coeffRecoverySeconds = p.duckRecoverySeconds;
        coeffSampleRate = sampleRate;
        // Recomputed only when time or rate changes. A recovery of 0.2 s at 48 kHz decays to 1/e
        // in 9600 samples.
        duckRecoveryCoeff = std::exp (-1.0 / (p.duckRecoverySeconds * sampleRate));
    }
}

bool DelayCore::setParameters (const Parameters& in) noexcept
{
    if (!isPrepared())
        return false;

    // Counted even if the values turn out the same, so a caller comparing counts notices that
    // someone else has made a call in between.
    ++settingsCalls;
    bool exact = true;
    const auto p = sanitised (in, exact);
    // Taken from the limited values, and limited again by delayInSamples and setReadTargets,
    // because the right lane's time is derived and not itself one of the checked fields.
    const auto rightSeconds = rightLaneSeconds (p);
    const std::uint64_t newDelay[2]{delayInSamples (p.timeSeconds), delayInSamples (rightSeconds)};
    const bool first = !initialised;
    if (first)
    {
        startTapsAndRouting (newDelay, p.mode);
    }
    else
    {
        changeTaps (newDelay);
        changeRouting (p.mode);
    }

    setVoiceTargets (p, first);
    setReadTargets (p, rightSeconds, first);
    // current must not change before this point: the limits above fall back on the previous
    // settings for unusable values.
    current = p;
    setMixTargets (p, first);
    noteControlRamps();

    initialised = true;
    // False means that at least one value was limited or replaced; the settings were still
    // applied. Before prepare, false means that nothing was.
    return exact;
}

void DelayCore::noteControlRamps() noexcept
{
    // Holds the longest remaining ramp in frames. At 48 kHz a voice change with 960 frames left
    // outweighs a feedback ramp with 480. It has to be called after the ramps are set, or it would
    // keep an old count.
    controlRampFrames = 0;
    for (const auto* ramp : {&feedbackRamp, &mixRamp, &dryGainRamp, &wetGainRamp, &widthRamp, &duckRamp,
                             &tiltRamp, &characterRamp, &analogRamp, &motionRamp, &driveRamp, &ageDriveRamp,
                             &narrowRamp, &rateRamp, &stereoPhaseRamp, &gritRamp})
        controlRampFrames = std::max (controlRampFrames, ramp->remaining);
}

void DelayCore::retargetCharacter (const double targets[2], double motion) noexcept
{
    qb::dsp::LinearRamp* ramps[2]{&readLeft, &readRight};
    double wanted[2];
    bool near = true;
    for (int side = 0; side < 2; ++side)
    {
        wanted[side] = motion == 0.0 ? std::round (targets[side]) : targets[side];
        // One distant side makes both jump, so left and right never mix a glide with a crossfade.
        // The small tolerance keeps rounding from turning a target right at the 25 ms edge into a
        // jump.
        if (!(std::abs (targets[side] - ramps[side]->current) <= kGlideReachSeconds * sampleRate + 1e-8))
            near = false;
    }

    if (near)
    {
        // Glide: at least 200 ms, and never faster than 1/8 sample per sample.
        for (int side = 0; side < 2; ++side)
        {
            auto& ramp = *ramps[side];
            // A side already heading for this position keeps its ramp; setting it again would
            // stretch its glide.
            if (wanted[side] == ramp.target)
                continue;
            const auto distance = std::abs (wanted[side] - ramp.current);
            const auto steps =
                std::max<long long> ({std::llround (kMinGlideSeconds * sampleRate),
                                      (long long) std::ceil (kGlideStepsPerSample * distance), 1LL});
            ramp.set (wanted[side], (std::uint64_t) steps, false);
        }
        return;
    }

    // Jump: crossfade from the old read positions to the new ones over 20 ms.
    jumpActive = true;
    jumpPosition = 0;
    jumpFraction = 0.0;
    // The old positions must be saved before the ramps are moved below, since they are the side
    // the crossfade starts from.
    oldReadLeft = readLeft.current;
    oldReadRight = readRight.current;
    oldLastLeft = lastReadLeft;
    oldLastRight = lastReadRight;
    readLeft.set (wanted[0], 1, true);
    readRight.set (wanted[1], 1, true);
    resetReadLeft = resetReadRight = true;
}

double DelayCore::nextRandom() noexcept
{
    // An xorshift generator: no allocation and no shared state beyond randomState. Its steps are
    // reversible, so a nonzero state never becomes 0, where it would stick. The last line maps
    // 0..4294967295 to -1..1.
    auto s = randomState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    randomState = s;
    return (double) s / 4294967295.0 * 2.0 - 1.0;
}

void DelayCore::resetSignalStates() noexcept
{
    // Clears signal memories only. Ramps and settings stay where they are, so a clear does not
    // disturb a parameter change in progress.
    for (auto* stage : {&lowCut, &highCut, &voiceLowCut, &voiceHighCut})
        stage->reset();
    tiltStage.reset();
    curveBank.reset();
    drive.resetAll();
}

void DelayCore::takeClearRequest() noexcept
{
    // A plain load first: the exchange (a locked instruction) only when a request is there.
    if (clearRequest.load (std::memory_order_relaxed) == 0)
        return;
    // Reads and empties the request in one step, so bits added since the plain load are included
    // and none is lost between a read and a separate reset.
    const auto request = clearRequest.exchange (0, std::memory_order_relaxed);
    if (request == 0)
        return;
    frameReport.cleared = true;
    filled = 0;
    resetSignalStates();
    // Bit 2 asks for a silent clear and wins when other bits are set as well. Without it the last
    // wet output becomes the start of a short fade, 240 frames at 48 kHz, so the repeats do not
    // end in a click.
    if ((request & 2) == 0)
    {
        fadeFrom[0] = lastWet[0];
        fadeFrom[1] = lastWet[1];
        fadeRemaining = fadeLength;
    }
    else
    {
        fadeRemaining = 0;
        lastWet[0] = lastWet[1] = 0.0;
    }
}

void DelayCore::safetyClear() noexcept
{
    // Like a silent clear but carried out at once, without going through clearRequest. The fade's
    // start values are zeroed too, so nothing of the last output can return through a fade.
    frameReport.cleared = true;
    filled = 0;
    resetSignalStates();
    fadeRemaining = 0;
    lastWet[0] = lastWet[1] = fadeFrom[0] = fadeFrom[1] = 0.0;
}

void DelayCore::processBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                              std::size_t count, int numInputs, int numOutputs) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    for (std::size_t i = 0; i < count; ++i)
    {
        // A frame without its input skips processFrame, so the core does not advance and a default
        // Frame is written. Both inputs are read before either output is written, so the buffers
        // may be the same.
        const bool missing = inLeft == nullptr || (numInputs >= 2 && inRight == nullptr);
        Frame frame;
        if (!missing)
            frame = processFrame (inLeft[i], numInputs >= 2 ? inRight[i] : inLeft[i], numInputs, numOutputs);
        if (outLeft != nullptr)
            outLeft[i] = frame.left;
        if (numOutputs >= 2 && outRight != nullptr)
            outRight[i] = frame.right;
    }
}

} // namespace qbdelay_m2
