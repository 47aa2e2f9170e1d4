#include "modules/delay/DelayCore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace qbdelay_m2
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** A double field: non-finite keeps the current value, finite is limited to lo..hi. */
inline void sanitise (double& field, double currentValue, double lo, double hi, bool& exact) noexcept
{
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
    dryGainRamp.set (1.0, 1, true);
    wetGainRamp.set (1.0, 1, true);
    widthRamp.set (1.0, 1, true);
    narrowRamp.set (1.0, 1, true);
}

void DelayCore::prepare (double newSampleRate, double maxSeconds)
{
    const auto bad = []
    { throw std::invalid_argument ("invalid or unrepresentable delay preparation size"); };
    if (!std::isfinite (newSampleRate) || newSampleRate < 3.0 || newSampleRate > 4611686018427387904.0)
        bad();
    if (!std::isfinite (maxSeconds) || !(maxSeconds > 0.0))
        bad();
    const auto n = std::ceil (maxSeconds * newSampleRate);
    if (!(n >= 1.0) || std::isinf (n) || n >= 2305843009213693952.0)
        bad();

    // Allocate before touching anything, so a failure leaves the previous buffers in place.
    const auto length = (std::size_t) n + 1;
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

    const auto maxTime = (double) (length - 1) / sampleRate;
    current = Parameters{};
    current.timeSeconds = current.rightTimeSeconds = std::max (std::min (0.25, maxTime), 1.0 / sampleRate);
    initialised = false;

    const auto atLeastOne = [] (long long v) { return (std::uint64_t) std::max (v, 1LL); };
    fadeLength = atLeastOne (std::llround (0.005 * sampleRate));
    tapFadeLength = modeFadeLength = atLeastOne (std::llround (0.02 * sampleRate));
    rampSamples = atLeastOne (std::llround (0.01 * sampleRate));
    tapFadePosition = tapFadeLength;
    modeFadePosition = modeFadeLength;
    delayPending = modePending = false;
    writeIndex = 0;
    filled = 0;
    fadeRemaining = 0;
    lastWet[0] = lastWet[1] = fadeFrom[0] = fadeFrom[1] = 0.0;
    clearRequest.store (0);
    frameReport = {};

    for (auto* stage : {&feedbackLowCut, &feedbackHighCut, &outputLowCut, &outputHighCut,
                        &feedbackVoiceLowCut, &feedbackVoiceHighCut, &outputVoiceLowCut, &outputVoiceHighCut})
    {
        stage->set (0.0, sampleRate, 1, true);
        stage->reset();
    }
    feedbackTilt.setCoefficients (0.0, sampleRate);
    outputTilt.setCoefficients (0.0, sampleRate);
    feedbackTilt.reset();
    outputTilt.reset();
    tiltRamp.set (0.0, 1, true);
    tiltComputedFor = 0.0;
    tiltActive = false;

    for (auto* ramp : {&feedbackRamp, &mixRamp, &duckRamp, &characterRamp, &analogRamp, &motionRamp,
                       &driveRamp, &ageDriveRamp, &rateRamp, &stereoPhaseRamp, &gritRamp, &driveOnRamp})
        ramp->set (0.0, 1, true);
    for (auto* ramp : {&dryGainRamp, &wetGainRamp, &widthRamp, &narrowRamp})
        ramp->set (1.0, 1, true);
    readLeft.set (1.0, 1, true);
    readRight.set (1.0, 1, true);

    lastReadLeft = lastReadRight = lastTargetLeft = lastTargetRight = 1.0;
    lastCharacter = 0.0;
    jumpActive = retargetPending = resetReadLeft = resetReadRight = false;
    jumpPosition = 0;
    jumpFraction = 1.0;
    curveBank.reset();
    curveActive = false;
    lastCharacterAt2x = false;

    randomState = 0x21B8DB84u;
    slowFrom = -0.7658334215557746;
    slowTo = -0.6786027680334176;
    fastFrom = -0.361944301370984;
    fastTo = -0.7365460972619583;
    slowPhase = fastPhase = sinePhase = 0.0;

    duckAttackCoeff = std::exp (-1.0 / (0.005 * sampleRate));
    averageCoeff = std::exp (-1.0 / (1.5 * sampleRate / 32.0));
    warmupBlocks = (std::int32_t) std::lround (0.2 * sampleRate / 32.0);
    warmed = false;
    averageDb = levelDb = -80.0;
    duckEnvelope = duckControl = duckTarget = duckStep = blockPeak = 0.0;
    thresholdOffsetDb = 9.0;
    depthDb = 0.0;
    cachedDuckControl = cachedDepthDb = -1.0;
    cachedDuckGain = 1.0;
    duckBlockCounter = 0;
    coeffRecoverySeconds = coeffSampleRate = -1.0;
    duckRecoveryCoeff = 0.0;
    gainMix = -1.0;

    driveFollowerPeak = 0.0;
    driveReleaseCoeff = std::exp (-1.0 / (0.2 * sampleRate));
    frameCount = 0;
}

std::uint64_t DelayCore::delayInSamples (double seconds) const noexcept
{
    const auto maxT = (double) (lineLeft.size() - 1) / sampleRate;
    const auto samples = std::llround (std::clamp (seconds, 1.0 / sampleRate, maxT) * sampleRate);
    return (std::uint64_t) std::clamp<long long> (samples, 1, (long long) lineLeft.size() - 1);
}

bool DelayCore::setParameters (const Parameters& in) noexcept
{
    if (!isPrepared())
        return false;

    const auto sr = sampleRate;
    const auto length = (double) lineLeft.size();
    const auto minT = 1.0 / sr;
    const auto maxT = (length - 1.0) / sr;
    const auto cutMax = std::nextafter (sr / 2.0, 0.0);

    bool exact = true;
    Parameters p = in;
    sanitiseIndex (p.voice, current.voice, 3, exact);
    sanitise (p.drive, current.drive, 0.0, 1.0, exact);
    sanitise (p.motion, current.motion, 0.0, 1.0, exact);
    sanitise (p.age, current.age, 0.0, 1.0, exact);
    sanitise (p.motionRateHz, current.motionRateHz, 0.1, 1.5, exact);
    sanitise (p.timeSeconds, current.timeSeconds, minT, maxT, exact);
    sanitise (p.rightTimeSeconds, current.rightTimeSeconds, minT, maxT, exact);
    sanitise (p.feedback, current.feedback, 0.0, 0.98, exact);
    sanitise (p.mix, current.mix, 0.0, 1.0, exact);
    sanitise (p.width, current.width, 0.0, 1.5, exact);
    sanitise (p.stereoOffset, current.stereoOffset, -0.5, 0.5, exact);
    sanitise (p.highCutHz, current.highCutHz, 0.0, cutMax, exact);
    sanitise (p.lowCutHz, current.lowCutHz, 0.0, cutMax, exact);
    sanitise (p.duck, current.duck, 0.0, 1.0, exact);
    sanitise (p.duckRecoverySeconds, current.duckRecoverySeconds, DBL_MIN, DBL_MAX, exact);
    sanitiseIndex (p.mode, current.mode, 4, exact);
    sanitise (p.driveTrim, current.driveTrim, 0.0, 4.0, exact);
    sanitiseIndex (p.driveAntiAlias, current.driveAntiAlias, 6, exact);
    sanitise (p.warmAaThreshold, current.warmAaThreshold, 0.0, 1.0, exact);
    sanitise (p.gritAaThreshold, current.gritAaThreshold, 0.0, 1.0, exact);
    sanitise (p.tiltDb, current.tiltDb, -6.0, 6.0, exact);

    const auto rightSeconds = rightLaneSeconds (p);
    const std::uint64_t newDelay[2]{delayInSamples (p.timeSeconds), delayInSamples (rightSeconds)};
    const bool first = !initialised;

    if (first)
    {
        currentDelay[0] = previousDelay[0] = newDelay[0];
        currentDelay[1] = previousDelay[1] = newDelay[1];
        delayPending = false;
        tapFadePosition = tapFadeLength;
        currentMode = previousMode = p.mode;
        modePending = false;
        modeFadePosition = modeFadeLength;
    }
    else
    {
        if (newDelay[0] == currentDelay[0] && newDelay[1] == currentDelay[1])
        {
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
            previousDelay[0] = currentDelay[0];
            previousDelay[1] = currentDelay[1];
            currentDelay[0] = newDelay[0];
            currentDelay[1] = newDelay[1];
            tapFadePosition = 0;
        }

        const auto sharesRouting = [] (Mode m) { return m == Mode::stereo || m == Mode::dual; };
        if (p.mode == currentMode)
        {
            modePending = false;
        }
        else if (sharesRouting (p.mode) && sharesRouting (currentMode))
        {
            // Stereo and Dual route alike: switch at once.
            if (modeFadePosition >= modeFadeLength)
                previousMode = p.mode;
            currentMode = p.mode;
            modePending = false;
        }
        else if (modeFadePosition < modeFadeLength)
        {
            pendingMode = p.mode;
            modePending = true;
        }
        else
        {
            previousMode = currentMode;
            currentMode = p.mode;
            modeFadePosition = 0;
        }
    }

    const auto fade20 = tapFadeLength;
    const auto ramp10 = rampSamples;
    const bool tape = p.voice == 1, analog = p.voice == 2;
    characterRamp.set (p.voice != 0 ? 1.0 : 0.0, fade20, first);
    analogRamp.set (analog ? 1.0 : 0.0, fade20, first);
    stereoPhaseRamp.set (p.mode != Mode::mono ? 0.7 : 0.0, fade20, first);

    motionRamp.set (p.motion, ramp10, first);
    driveRamp.set (p.drive, ramp10, first);
    driveOnRamp.set (p.drive > 0.0 ? 1.0 : 0.0, ramp10, first);
    gritRamp.set (p.grit ? 1.0 : 0.0, ramp10, first);
    rateRamp.set (p.motionRateHz, ramp10, first);
    ageDriveRamp.set (tape ? 0.5 + 0.25 * p.age : (analog ? 1.0 + 0.5 * p.age : 0.0), ramp10, first);
    narrowRamp.set (analog ? 1.0 - 0.12 * p.age : 1.0, ramp10, first);

    // Voice filters: the Tape and Analog voices darken and thin their repeats with age.
    double voiceHighPass = 0.0, voiceLowPass = 0.0;
    if (tape || analog)
    {
        voiceHighPass = (0.5 + p.age) * (tape ? 20.0 : 40.0);
        const auto top = tape ? 12000.0 : std::clamp (18000.0 / (8.0 * p.timeSeconds + 1.0), 3000.0, 12000.0);
        voiceLowPass = top / (0.75 + 0.5 * p.age);
    }
    feedbackVoiceLowCut.set (voiceHighPass, sr, ramp10, first);
    outputVoiceLowCut.set (voiceHighPass, sr, ramp10, first);
    feedbackVoiceHighCut.set (voiceLowPass, sr, ramp10, first);
    outputVoiceHighCut.set (voiceLowPass, sr, ramp10, first);

    // Character read targets, in fractional samples.
    const double targets[2]{std::clamp (p.timeSeconds * sr, 1.0, length - 1.0),
                            std::clamp (rightSeconds * sr, 1.0, length - 1.0)};
    if (first)
    {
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
        const bool changed = targets[0] != lastTargetLeft || targets[1] != lastTargetRight;
        if (jumpActive)
        {
            if (changed || retargetPending)
            {
                pendingTargets[0] = targets[0];
                pendingTargets[1] = targets[1];
                retargetPending = true;
            }
        }
        else if (changed)
        {
            retargetCharacter (targets, p.motion);
        }
        lastTargetLeft = targets[0];
        lastTargetRight = targets[1];
    }

    current = p;

    feedbackRamp.set (p.feedback, ramp10, first);
    mixRamp.set (p.mix, ramp10, first);
    if (p.mix != gainMix)
    {
        gainMix = p.mix;
        dryGainTarget = std::cos (0.5 * kPi * p.mix);
        wetGainTarget = std::sin (0.5 * kPi * p.mix);
        if (p.mix >= 1.0)
        {
            dryGainTarget = 0.0;
            wetGainTarget = 1.0;
        }
        if (p.mix <= 0.0)
            wetGainTarget = 0.0;
    }
    dryGainRamp.set (dryGainTarget, ramp10, first);
    wetGainRamp.set (wetGainTarget, ramp10, first);
    widthRamp.set (p.width, ramp10, first);
    duckRamp.set (p.duck, ramp10, first);
    tiltRamp.set (p.tiltDb, ramp10, first);

    feedbackLowCut.set (p.lowCutHz, sr, ramp10, first);
    outputLowCut.set (p.lowCutHz, sr, ramp10, first);
    feedbackHighCut.set (p.highCutHz, sr, ramp10, first);
    outputHighCut.set (p.highCutHz, sr, ramp10, first);

    if (p.duckRecoverySeconds != coeffRecoverySeconds || sr != coeffSampleRate)
    {
        coeffRecoverySeconds = p.duckRecoverySeconds;
        coeffSampleRate = sr;
        duckRecoveryCoeff = std::exp (-1.0 / (p.duckRecoverySeconds * sr));
    }

    initialised = true;
    return exact;
}

void DelayCore::retargetCharacter (const double targets[2], double motion) noexcept
{
    RampedValue* ramps[2]{&readLeft, &readRight};
    double wanted[2];
    bool near = true;
    for (int side = 0; side < 2; ++side)
    {
        wanted[side] = motion == 0.0 ? std::round (targets[side]) : targets[side];
        if (!(std::abs (targets[side] - ramps[side]->current) <= 0.025 * sampleRate + 1e-8))
            near = false;
    }

    if (near)
    {
        // Glide: at least 200 ms, and never faster than 1/8 sample per sample.
        for (int side = 0; side < 2; ++side)
        {
            auto& ramp = *ramps[side];
            if (wanted[side] == ramp.target)
                continue;
            const auto distance = std::abs (wanted[side] - ramp.current);
            const auto steps = std::max<long long> (
                {std::llround (0.2 * sampleRate), (long long) std::ceil (8.0 * distance), 1LL});
            ramp.set (wanted[side], (std::uint64_t) steps, false);
        }
        return;
    }

    // Jump: crossfade from the old read positions to the new ones over 20 ms.
    jumpActive = true;
    jumpPosition = 0;
    jumpFraction = 0.0;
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
    auto s = randomState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    randomState = s;
    return (double) s / 4294967295.0 * 2.0 - 1.0;
}

void DelayCore::resetSignalStates() noexcept
{
    for (auto* stage : {&feedbackLowCut, &feedbackHighCut, &outputLowCut, &outputHighCut,
                        &feedbackVoiceLowCut, &feedbackVoiceHighCut, &outputVoiceLowCut, &outputVoiceHighCut})
        stage->reset();
    feedbackTilt.reset();
    outputTilt.reset();
    curveBank.reset();
    drive.resetAll();
}

void DelayCore::takeClearRequest() noexcept
{
    const auto request = clearRequest.exchange (0, std::memory_order_relaxed);
    if (request == 0)
        return;
    frameReport.cleared = true;
    filled = 0;
    resetSignalStates();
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
    frameReport.cleared = true;
    filled = 0;
    resetSignalStates();
    fadeRemaining = 0;
    lastWet[0] = lastWet[1] = fadeFrom[0] = fadeFrom[1] = 0.0;
}

void DelayCore::processBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                              std::size_t count, int numInputs, int numOutputs) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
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
