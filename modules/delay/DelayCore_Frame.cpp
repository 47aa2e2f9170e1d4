#include "modules/delay/DelayCore.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m2
{
namespace
{
constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kMaxFeedbackPerSample = 0.98;

inline double flush (double v) noexcept
{
    return std::abs (v) < 1e-30 ? 0.0 : v;
}

inline double safe (double v, double limit) noexcept
{
    if (!std::isfinite (v))
        return 0.0;
    return flush (std::clamp (v, -limit, limit));
}

inline double smoothstep (double a, double b, double t) noexcept
{
    return a + (b - a) * (3.0 - 2.0 * t) * t * t;
}

struct LaneGains
{
    double left, right;
};

/** Per-lane feedback gains: Ping-pong stages its gains so each pair of repeats falls by fb². */
inline LaneGains laneGains (Mode mode, double fb) noexcept
{
    if (mode == Mode::pingPong)
        return {kMaxFeedbackPerSample, fb * fb / kMaxFeedbackPerSample};
    return {fb, fb};
}

struct StereoPair
{
    double left, right;
};

inline StereoPair inputRouting (Mode mode, double left, double right, double mono) noexcept
{
    switch (mode)
    {
        case Mode::mono:
            return {mono, mono};
        case Mode::pingPong:
            return {mono, 0.0};
        case Mode::stereo:
        case Mode::dual:
            break;
    }
    return {left, right};
}

inline StereoPair feedbackRouting (Mode mode, double fromLeft, double fromRight) noexcept
{
    switch (mode)
    {
        case Mode::mono:
        {
            const auto average = 0.5 * (fromLeft + fromRight);
            return {average, average};
        }
        case Mode::pingPong:
            return {fromRight, fromLeft};
        case Mode::stereo:
        case Mode::dual:
            break;
    }
    return {fromLeft, fromRight};
}

inline StereoPair wetRouting (Mode mode, double wetLeft, double wetRight, double width,
                              int numOutputs) noexcept
{
    const auto mid = 0.5 * (wetLeft + wetRight);
    if (numOutputs == 1)
    {
        // Ping-pong sides never sound together, so a mono output takes both.
        const auto mono = mode == Mode::pingPong ? wetLeft + wetRight : mid;
        return {mono, mono};
    }
    if (mode == Mode::mono)
        return {mid, mid};
    const auto side = width * 0.5 * (wetLeft - wetRight);
    return {mid + side, mid - side};
}
} // namespace

/** (index) mod length for 0 <= index < 2 length: compare and subtract, no 64-bit division. */
inline std::uint64_t wrapped (std::uint64_t index, std::uint64_t length) noexcept
{
    return index >= length ? index - length : index;
}

struct DelayCore::Taps
{
    std::uint64_t delay[6]{};
    double weight[6]{};
    int count = 0;
};

double DelayCore::tap (const std::vector<double>& line, std::uint64_t delay) const noexcept
{
    const auto length = (std::uint64_t) line.size();
    if (delay == 0 || delay > filled || delay >= length)
        return 0.0;
    return line[(std::size_t) wrapped (writeIndex + length - delay, length)];
}

void DelayCore::addWholeTap (Taps& taps, std::uint64_t delay, double weight) const noexcept
{
    if (!(weight != 0.0) || delay == 0 || delay > filled || delay >= (std::uint64_t) lineLeft.size())
        return;
    for (int i = 0; i < taps.count; ++i)
        if (taps.delay[i] == delay)
        {
            taps.weight[i] += weight;
            return;
        }
    if (taps.count < 6)
    {
        taps.delay[taps.count] = delay;
        taps.weight[taps.count] = weight;
        ++taps.count;
    }
}

void DelayCore::addTap (Taps& taps, double position, double weight) const noexcept
{
    const auto whole = std::floor (position);
    const auto fraction = position - whole;
    const auto delay = (std::uint64_t) whole;
    addWholeTap (taps, delay, (1.0 - fraction) * weight);
    addWholeTap (taps, delay + 1, fraction * weight);
}

double DelayCore::drawFeedback (std::vector<double>& line, std::vector<double>& budget, const Taps& taps,
                                double gain, double& wet) noexcept
{
    // Passivity: no stored sample is ever fed back with a total gain above 0.98, however many
    // taps, crossfades or modulation sweeps read it.
    const auto length = (std::uint64_t) line.size();
    double feedback = 0.0;
    wet = 0.0;
    for (int i = 0; i < taps.count; ++i)
    {
        const auto slot = (std::size_t) wrapped (writeIndex + length - taps.delay[i], length);
        const auto value = line[slot];
        wet += taps.weight[i] * value;
        const auto wanted = taps.weight[i] * gain;
        const auto granted = std::min (wanted, std::max (0.0, kMaxFeedbackPerSample - budget[slot]));
        if (granted > 0.0)
        {
            budget[slot] += granted;
            feedback += granted * value;
        }
    }
    return feedback;
}

double DelayCore::modulationFor (int side) const noexcept
{
    const auto analog = analogRamp.current;
    const auto offset = side == 0 ? 0.0 : stereoPhaseRamp.current;
    const auto drift =
        0.9 * smoothstep (slowFrom, slowTo, slowPhase) + 0.1 * smoothstep (fastFrom, fastTo, fastPhase);
    if (analog == 0.0) // the sine carries no weight: 0 x sin + drift is drift
        return (1.0 - analog) * drift;
    return analog * std::sin (sinePhase + offset) + (1.0 - analog) * drift;
}

double DelayCore::characterPosition (int side, double base, double& last, bool limit,
                                     double depth) const noexcept
{
    const auto top = (double) lineLeft.size() - 1.0;
    const auto headroom = std::max (0.0, std::min (top - base, base - 1.0));
    auto position = std::clamp (base + std::min (headroom, depth) * modulationFor (side), 1.0, top);
    if (limit)
        position = std::clamp (position, last - 0.125, last + 0.125);
    last = position;
    return position;
}

DelayCore::Frame DelayCore::processFrame (double inLeft, double inRight, int numInputs,
                                          int numOutputs) noexcept
{
    ++frameCount;
    frameReport = {};
    if (!isPrepared() || !initialised || numInputs < 1 || numInputs > 2 || numOutputs < 1 || numOutputs > 2 ||
        numOutputs < numInputs)
        return {};

    takeClearRequest();

    const auto sanitiseInput = [] (double v)
    { return std::isfinite (v) ? flush (std::clamp (v, -1e6, 1e6)) : 0.0; };
    const auto xl = sanitiseInput (inLeft);
    const auto xr = numInputs >= 2 ? sanitiseInput (inRight) : xl;
    const auto sr = sampleRate;
    const auto top = (double) lineLeft.size() - 1.0;

    const auto fb = feedbackRamp.next();
    mixRamp.next();
    const auto dryGain = dryGainRamp.next();
    const auto wetGain = wetGainRamp.next();
    const auto width = widthRamp.next();
    const auto duckAmount = duckRamp.next();
    const auto tilt = tiltRamp.next();

    // Ducking detector: repeats duck while the input is louder than its own 1.5 s average.
    const auto u = std::max (std::abs (xl), std::abs (xr));
    duckEnvelope = u + (duckEnvelope - u) * (duckEnvelope < u ? duckAttackCoeff : duckRecoveryCoeff);
    blockPeak = std::max (blockPeak, u);
    if (++duckBlockCounter >= 32)
    {
        duckBlockCounter = 0;
        levelDb = std::max (20.0 * std::log10 (std::max (duckEnvelope, 1e-9)), -80.0);
        const bool audible = blockPeak > 0.001;
        if (!warmed)
        {
            averageDb = levelDb;
            if (audible && --warmupBlocks <= 0)
                warmed = true;
        }
        else if (audible)
        {
            averageDb = levelDb + (averageDb - levelDb) * averageCoeff;
        }
        thresholdOffsetDb = 9.0 - 15.0 * duckAmount;
        depthDb = 18.0 * std::pow (duckAmount, 1.5);
        const auto newTarget = std::clamp ((levelDb - averageDb - thresholdOffsetDb) / 12.0, 0.0, 1.0);
        duckControl = duckTarget;
        duckStep = (newTarget - duckTarget) / 32.0;
        duckTarget = newTarget;
        blockPeak = 0.0;
    }
    duckControl = std::max (0.0, duckControl + duckStep);

    const auto c = std::clamp (characterRamp.next(), 0.0, 1.0);
    analogRamp.next();
    const auto motionDepth = motionRamp.next();
    const auto driveAmount = driveRamp.next();

    driveFollowerPeak = std::max (u, u + (driveFollowerPeak - u) * driveReleaseCoeff);
    const auto levelGain =
        std::clamp (0.251188643150958 / std::max (driveFollowerPeak, 0.003981071705534973), 0.125, 16.0);

    const auto ageDrive = ageDriveRamp.next();
    const auto narrow = narrowRamp.next();
    const auto rate = rateRamp.next();
    stereoPhaseRamp.next();

    // Character read positions (fractional taps).
    const bool digital = current.voice == 0;
    double position[2]{lastReadLeft, lastReadRight};
    double oldPosition[2]{oldLastLeft, oldLastRight};
    if (digital && c == 0.0)
    {
        jumpActive = retargetPending = false;
        jumpFraction = 1.0;
        const double seconds[2]{current.timeSeconds, rightLaneSeconds (current)};
        RampedValue* ramps[2]{&readLeft, &readRight};
        for (int side = 0; side < 2; ++side)
        {
            auto target = std::clamp (seconds[side] * sr, 1.0, top);
            if (current.motion == 0.0)
                target = std::round (target);
            ramps[side]->set (target, 1, true);
            position[side] = target;
        }
        lastReadLeft = position[0];
        lastReadRight = position[1];
    }
    else if (!digital)
    {
        const auto depth =
            motionDepth * sr * (0.00075 * (1.0 - analogRamp.current) + 0.00025 * analogRamp.current);
        RampedValue* ramps[2]{&readLeft, &readRight};
        bool* resets[2]{&resetReadLeft, &resetReadRight};
        double* lasts[2]{&lastReadLeft, &lastReadRight};
        double* oldLasts[2]{&oldLastLeft, &oldLastRight};
        const double oldBases[2]{oldReadLeft, oldReadRight};
        for (int side = 0; side < 2; ++side)
        {
            auto& ramp = *ramps[side];
            if (motionDepth == 0.0 && current.motion == 0.0 && ramp.idle() &&
                ramp.current != std::round (ramp.current))
                ramp.set (std::round (ramp.target), tapFadeLength, false);
            const auto base = ramp.next();
            const bool reset = *resets[side];
            *resets[side] = false;
            position[side] =
                characterPosition (side, base, *lasts[side], !reset && lastCharacter > 0.0, depth);
            if (jumpActive)
                oldPosition[side] = characterPosition (side, oldBases[side], *oldLasts[side], true, depth);
        }
    }
    // Digital while the character fades out: positions and any jump crossfade hold still.
    lastCharacter = c;

    double j = 1.0;
    if (jumpActive)
    {
        if (!digital)
        {
            ++jumpPosition;
            jumpFraction = std::min (1.0, (double) jumpPosition / (double) tapFadeLength);
        }
        j = jumpFraction;
        if (jumpPosition >= tapFadeLength)
        {
            jumpActive = false;
            jumpFraction = 1.0;
            if (retargetPending)
            {
                retargetPending = false;
                retargetCharacter (pendingTargets, current.motion);
            }
        }
    }

    // Modulation phases.
    const auto renew = [this] (double& phase, double increment, double& from, double& to)
    {
        phase += increment;
        if (phase >= 1.0)
        {
            phase -= std::floor (phase);
            from = to;
            to = nextRandom();
        }
    };
    renew (slowPhase, rate / sr, slowFrom, slowTo);
    renew (fastPhase, std::min (7.0 * rate, 8.0) / sr, fastFrom, fastTo);
    sinePhase += kTwoPi * rate / sr;
    if (sinePhase >= kTwoPi)
        sinePhase -= kTwoPi;

    // Drive into the lines.
    const auto grit = gritRamp.next();
    const auto driven =
        drive.process (xl, xr, driveAmount, grit, levelGain, driveOnRamp, current.driveAntiAlias, frameCount);
    const auto gritFeedback = 1.2 * driveAmount * grit;

    // Digital tap and routing crossfades.
    if (tapFadePosition >= tapFadeLength && delayPending)
    {
        previousDelay[0] = currentDelay[0];
        previousDelay[1] = currentDelay[1];
        currentDelay[0] = pendingDelay[0];
        currentDelay[1] = pendingDelay[1];
        tapFadePosition = 0;
        delayPending = false;
    }
    if (modeFadePosition >= modeFadeLength && modePending)
    {
        previousMode = currentMode;
        currentMode = pendingMode;
        modeFadePosition = 0;
        modePending = false;
    }
    const auto x =
        modeFadePosition < modeFadeLength ? (double) modeFadePosition / (double) modeFadeLength : 1.0;
    const auto a = tapFadePosition < tapFadeLength ? (double) tapFadePosition / (double) tapFadeLength : 1.0;
    if (modeFadePosition < modeFadeLength)
        ++modeFadePosition;
    if (tapFadePosition < tapFadeLength)
        ++tapFadePosition;

    // Without a routing fade (x = 1) the previous mode's share is exactly 0 everywhere below,
    // so its routing is not worked out at all.
    const bool routingFade = x < 1.0;
    const auto gainsCurrent = laneGains (currentMode, fb);
    const auto gainsPrevious = routingFade ? laneGains (previousMode, fb) : gainsCurrent;
    const double gains[2]{
        routingFade ? (1.0 - x) * gainsPrevious.left + x * gainsCurrent.left : gainsCurrent.left,
        routingFade ? (1.0 - x) * gainsPrevious.right + x * gainsCurrent.right : gainsCurrent.right};

    // Reading the lines.
    double wet[2], feedback[2];
    std::vector<double>* lines[2]{&lineLeft, &lineRight};
    std::vector<double>* budgets[2]{&budgetLeft, &budgetRight};
    for (int side = 0; side < 2; ++side)
    {
        Taps taps;
        if (c == 0.0)
        {
            addWholeTap (taps, previousDelay[side], 1.0 - a);
            addWholeTap (taps, currentDelay[side], a);
        }
        else
        {
            addWholeTap (taps, previousDelay[side], (1.0 - a) * (1.0 - c));
            addWholeTap (taps, currentDelay[side], a * (1.0 - c));
            addTap (taps, position[side], c * j);
            if (j < 1.0)
                addTap (taps, oldPosition[side], c * (1.0 - j));
        }
        feedback[side] = drawFeedback (*lines[side], *budgets[side], taps, gains[side], wet[side]);
    }

    // Filtering: cuts, tilt, voice filters, voice saturation, narrowing.
    for (auto* stage : {&feedbackLowCut, &feedbackHighCut, &outputLowCut, &outputHighCut,
                        &feedbackVoiceLowCut, &feedbackVoiceHighCut, &outputVoiceLowCut, &outputVoiceHighCut})
        stage->advance (sr);
    using Lane = ToneStage::Lane;
    const auto filterPair = [] (double* pair, ToneStage& first, ToneStage& second)
    {
        const auto out = second.processPair (first.processPair (Lane{pair[0], pair[1]}));
        pair[0] = out[0];
        pair[1] = out[1];
    };
    filterPair (feedback, feedbackLowCut, feedbackHighCut);
    filterPair (wet, outputLowCut, outputHighCut);
    if (tilt != 0.0)
    {
        if (!tiltActive || tilt != tiltComputedFor)
        {
            feedbackTilt.setCoefficients (tilt, sr);
            outputTilt.setCoefficients (tilt, sr);
            tiltComputedFor = tilt;
        }
        tiltActive = true;
        for (int ch = 0; ch < 2; ++ch)
        {
            feedback[ch] = feedbackTilt.process (feedback[ch], ch);
            wet[ch] = outputTilt.process (wet[ch], ch);
        }
    }
    else if (tiltActive)
    {
        feedbackTilt.reset();
        outputTilt.reset();
        tiltActive = false;
    }
    filterPair (feedback, feedbackVoiceLowCut, feedbackVoiceHighCut);
    filterPair (wet, outputVoiceLowCut, outputVoiceHighCut);
    if (c > 0.0)
    {
        if (current.characterAt2x != lastCharacterAt2x)
        {
            curveBank.reset();
            lastCharacterAt2x = current.characterAt2x;
        }
        aa::CurveBank::Values values{feedback[0], feedback[1], wet[0], wet[1]};
        if (current.characterAt2x)
            curveBank.process2x (values, ageDrive, c);
        else
            curveBank.process (values, ageDrive, c);
        feedback[0] = values[0];
        feedback[1] = values[1];
        wet[0] = values[2];
        wet[1] = values[3];
        curveActive = true;
    }
    else if (curveActive)
    {
        curveBank.reset();
        curveActive = false;
    }
    if (narrow < 1.0)
    {
        for (auto* pair : {feedback, wet})
        {
            const auto mid = 0.5 * (pair[0] + pair[1]);
            const auto side = 0.5 * (pair[0] - pair[1]) * narrow;
            pair[0] = mid + side;
            pair[1] = mid - side;
        }
    }

    if (gritFeedback > 0.0)
        for (auto& f : feedback)
        {
            const auto limited = std::abs (std::tanh (gritFeedback * f) / gritFeedback);
            f = f < 0.0 ? -std::min (-f, limited) : std::min (f, limited);
        }

    if (!std::isfinite (wet[0]) || !std::isfinite (wet[1]) || !std::isfinite (feedback[0]) ||
        !std::isfinite (feedback[1]))
    {
        safetyClear();
        return {};
    }

    // Writing the lines.
    const auto monoIn = numInputs >= 2 ? 0.5 * (driven.left + driven.right) : driven.left;
    const auto inCurrent = inputRouting (currentMode, driven.left, driven.right, monoIn);
    const auto shareOf = [&] (double lane, double weight, double modeGain, double interpolated)
    { return interpolated > 0.0 ? lane * weight * modeGain / interpolated : lane * weight; };
    const auto fbCurrent =
        feedbackRouting (currentMode, shareOf (feedback[0], x, gainsCurrent.left, gains[0]),
                         shareOf (feedback[1], x, gainsCurrent.right, gains[1]));
    const auto length = (std::uint64_t) lineLeft.size();
    const auto slot = (std::size_t) writeIndex;
    if (routingFade)
    {
        const auto inPrevious = inputRouting (previousMode, driven.left, driven.right, monoIn);
        const auto fbPrevious =
            feedbackRouting (previousMode, shareOf (feedback[0], 1.0 - x, gainsPrevious.left, gains[0]),
                             shareOf (feedback[1], 1.0 - x, gainsPrevious.right, gains[1]));
        lineLeft[slot] =
            safe ((1.0 - x) * inPrevious.left + x * inCurrent.left + fbPrevious.left + fbCurrent.left, 64.0);
        lineRight[slot] = safe (
            (1.0 - x) * inPrevious.right + x * inCurrent.right + fbPrevious.right + fbCurrent.right, 64.0);
    }
    else
    {
        lineLeft[slot] = safe (inCurrent.left + fbCurrent.left, 64.0);
        lineRight[slot] = safe (inCurrent.right + fbCurrent.right, 64.0);
    }
    budgetLeft[slot] = budgetRight[slot] = 0.0;
    filled = std::min (filled + 1, length);
    if (++writeIndex == length)
        writeIndex = 0;

    // Clear fade.
    if (fadeRemaining > 0)
    {
        const auto f = (double) fadeRemaining / (double) fadeLength;
        wet[0] = f * fadeFrom[0] + (1.0 - f) * wet[0];
        wet[1] = f * fadeFrom[1] + (1.0 - f) * wet[1];
        --fadeRemaining;
    }
    lastWet[0] = wet[0];
    lastWet[1] = wet[1];

    // Width and routing of the wet signal.
    const auto routedCurrent = wetRouting (currentMode, wet[0], wet[1], width, numOutputs);
    auto routedLeft = routedCurrent.left;
    auto routedRight = routedCurrent.right;
    if (routingFade)
    {
        const auto routedPrevious = wetRouting (previousMode, wet[0], wet[1], width, numOutputs);
        routedLeft = (1.0 - x) * routedPrevious.left + x * routedCurrent.left;
        routedRight = (1.0 - x) * routedPrevious.right + x * routedCurrent.right;
    }

    double gain = 1.0;
    if (duckAmount != 0.0)
    {
        if (duckControl != cachedDuckControl || depthDb != cachedDepthDb)
        {
            cachedDuckControl = duckControl;
            cachedDepthDb = depthDb;
            cachedDuckGain = std::pow (10.0, -(duckControl * depthDb) / 20.0);
        }
        gain = cachedDuckGain;
    }

    frameReport.wetLeft = gain * routedLeft;
    frameReport.wetRight = gain * routedRight;
    frameReport.duckGain = gain;

    Frame out;
    out.left = safe (dryGain * xl + wetGain * gain * routedLeft, 8.0);
    out.right = numOutputs == 1 ? out.left : safe (dryGain * xr + wetGain * gain * routedRight, 8.0);
    return out;
}

} // namespace qbdelay_m2
