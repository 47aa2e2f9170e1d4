#include "modules/delay/DelayCore.h"

#include "foundation/dsp/Decibels.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace qbdelay_m2
{
namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

// Limits: the input is held to ±1e6 (120 dB over full scale) before it can reach the lines; a
// line sample to ±64 (the feedback path stays well inside even at Grit's peaks); the output to ±8.

constexpr double kInputLimit = 1e6;
constexpr double kLineLimit = 64.0;
constexpr double kOutputLimit = 8.0;

// Ducking: the detector's level is taken every kDuckBlockFrames frames and compared with its own
// slow average; the repeats duck once the level stands kDuckThresholdDb above it (less with more
// Duck), fully kDuckRangeDb further up, by up to kMaxDuckDepthDb.
constexpr double kDuckFloorGain = 1e-9;
constexpr double kDuckAudiblePeak = 0.001; // -60 dBFS: quieter blocks leave the average alone
constexpr double kDuckThresholdSpanDb = 15.0;
constexpr double kMaxDuckDepthDb = 18.0;
constexpr double kDuckDepthCurve = 1.5;
constexpr double kDuckRangeDb = 12.0;

constexpr double kGritFeedbackDrive = 1.2;

// Modulation: peak read excursion of the Tape and Analog voices at full Motion, in seconds; the
// fast drift runs at 7x the rate, at most 8 Hz; the drift mixes 90 % slow with 10 % fast.
constexpr double kTapeMotionSeconds = 0.00075;
constexpr double kAnalogMotionSeconds = 0.00025;
constexpr double kFastDriftRatio = 7.0;
constexpr double kMaxFastDriftHz = 8.0;
constexpr double kSlowDriftShare = 0.9;
constexpr double kFastDriftShare = 0.1;
constexpr double kMaxReadStepSamples = 0.125; // a held read position moves at most 1/8 sample per frame

inline double safe (double v, double limit) noexcept
{
    if (!std::isfinite (v))
        return 0.0;
    return std::clamp (v, -limit, limit);
}

inline double smoothstep (double a, double b, double t) noexcept
{
    return a + (b - a) * (3.0 - 2.0 * t) * t * t;
}

using Pair = DelayCore::Frame;

/** Per-lane feedback gains: Ping-pong stages its gains so each pair of repeats falls by fb². */
inline Pair laneGains (Mode mode, double fb) noexcept
{
    if (mode == Mode::pingPong)
        return {DelayCore::kMaxFeedback, fb * fb / DelayCore::kMaxFeedback};
    return {fb, fb};
}

inline Pair inputRouting (Mode mode, double left, double right, double mono) noexcept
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

inline Pair feedbackRouting (Mode mode, double fromLeft, double fromRight) noexcept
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

inline Pair wetRouting (Mode mode, double wetLeft, double wetRight, double width, int numOutputs) noexcept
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

/** A lane's share of the feedback drawn at the blended gain, as a routing would have drawn it at
    its own gain modeGain with the fade weight `weight`. */
inline double feedbackShare (double lane, double weight, double modeGain, double blended) noexcept
{
    return blended > 0.0 ? lane * weight * modeGain / blended : lane * weight;
}

/** Scales the side of a pair by narrow (1 = unchanged). */
inline void narrowPair (double* pair, double narrow) noexcept
{
    const auto mid = 0.5 * (pair[0] + pair[1]);
    const auto side = 0.5 * (pair[0] - pair[1]) * narrow;
    pair[0] = mid + side;
    pair[1] = mid - side;
}

/** Grit's feedback limiter: each sample no larger in magnitude than tanh (g x) / g. */
inline void limitGritFeedback (double* feedback, double gritFeedback) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& f = feedback[ch];
        const auto limited = std::abs (std::tanh (gritFeedback * f) / gritFeedback);
        f = f < 0.0 ? -std::min (-f, limited) : std::min (f, limited);
    }
}
} // namespace

/** (index) mod length for 0 <= index < 2 length: compare and subtract, no 64-bit division. */
inline std::uint64_t wrapped (std::uint64_t index, std::uint64_t length) noexcept
{
    return index >= length ? index - length : index;
}

struct DelayCore::Taps
{
    // Only the first `count` entries are ever read, so the rest are left as they come.
    std::uint64_t delay[6];
    double weight[6];
    int count = 0;
};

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
        const auto granted = std::min (wanted, std::max (0.0, kMaxFeedback - budget[slot]));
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
    const auto drift = kSlowDriftShare * smoothstep (slowFrom, slowTo, slowPhase) +
                       kFastDriftShare * smoothstep (fastFrom, fastTo, fastPhase);
    if (analog == 0.0) // the sine carries no weight: 0 x sin + drift is drift
        return (1.0 - analog) * drift;
    return analog * std::sin (sinePhase + offset) + (1.0 - analog) * drift;
}

double DelayCore::characterPosition (double modulation, double base, double& last, bool limit,
                                     double depth) const noexcept
{
    const auto top = (double) lineLeft.size() - 1.0;
    const auto headroom = std::max (0.0, std::min (top - base, base - 1.0));
    auto position = std::clamp (base + std::min (headroom, depth) * modulation, 1.0, top);
    if (limit)
        position = std::clamp (position, last - kMaxReadStepSamples, last + kMaxReadStepSamples);
    last = position;
    return position;
}

//==============================================================================
// The pieces of one frame, in the order processFrame runs them.

template<typename Take>
DelayCore::FrameControls DelayCore::takeControls (Take&& take) noexcept
{
    FrameControls controls;
    controls.feedback = take (feedbackRamp);
    take (mixRamp);
    controls.dryGain = take (dryGainRamp);
    controls.wetGain = take (wetGainRamp);
    controls.width = take (widthRamp);
    controls.duckAmount = take (duckRamp);
    controls.tilt = take (tiltRamp);
    controls.character = std::clamp (take (characterRamp), 0.0, 1.0);
    take (analogRamp);
    controls.motionDepth = take (motionRamp);
    controls.driveAmount = take (driveRamp);
    controls.ageDrive = take (ageDriveRamp);
    controls.narrow = take (narrowRamp);
    controls.rate = take (rateRamp);
    take (stereoPhaseRamp);
    controls.grit = take (gritRamp);
    return controls;
}

DelayCore::FrameControls DelayCore::advanceControls() noexcept
{
    // Once every ramp has landed a step would only return its value.
    if (controlRampFrames == 0)
        return takeControls ([] (const qb::dsp::LinearRamp& ramp) { return ramp.current; });
    --controlRampFrames;
    return takeControls ([] (qb::dsp::LinearRamp& ramp) { return ramp.next(); });
}

void DelayCore::detectDucking (double level, double duckAmount) noexcept
{
    // Repeats duck while the input is louder than its own 1.5 s average.
    duckEnvelope =
        level + (duckEnvelope - level) * (duckEnvelope < level ? duckAttackCoeff : duckRecoveryCoeff);
    blockPeak = std::max (blockPeak, level);
    if (++duckBlockCounter >= kDuckBlockFrames)
    {
        duckBlockCounter = 0;
        levelDb = std::max (qb::dsp::gainToDb (std::max (duckEnvelope, kDuckFloorGain)), kDuckFloorDb);
        const bool audible = blockPeak > kDuckAudiblePeak;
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
        thresholdOffsetDb = kDuckThresholdDb - kDuckThresholdSpanDb * duckAmount;
        depthDb = kMaxDuckDepthDb * std::pow (duckAmount, kDuckDepthCurve);
        const auto newTarget =
            std::clamp ((levelDb - averageDb - thresholdOffsetDb) / kDuckRangeDb, 0.0, 1.0);
        duckControl = duckTarget;
        duckStep = (newTarget - duckTarget) / (double) kDuckBlockFrames;
        duckTarget = newTarget;
        blockPeak = 0.0;
    }
    duckControl = std::max (0.0, duckControl + duckStep);
}

double DelayCore::followDriveLevel (double level) noexcept
{
    driveFollowerPeak = std::max (level, level + (driveFollowerPeak - level) * driveReleaseCoeff);
    return DriveStage::levelGainFor (driveFollowerPeak);
}

void DelayCore::holdDigitalReads (double* position) noexcept
{
    // Digital without character: the read positions sit on the delay times, no jump runs.
    jumpActive = retargetPending = false;
    jumpFraction = 1.0;
    const auto top = (double) lineLeft.size() - 1.0;
    const double seconds[2]{current.timeSeconds, rightLaneSeconds (current)};
    qb::dsp::LinearRamp* ramps[2]{&readLeft, &readRight};
    for (int side = 0; side < 2; ++side)
    {
        auto target = std::clamp (seconds[side] * sampleRate, 1.0, top);
        if (current.motion == 0.0)
            target = std::round (target);
        ramps[side]->set (target, 1, true);
        position[side] = target;
    }
    lastReadLeft = position[0];
    lastReadRight = position[1];
}

void DelayCore::moveCharacterReads (double motionDepth, double* position, double* oldPosition) noexcept
{
    const auto depth =
        motionDepth * sampleRate *
        (kTapeMotionSeconds * (1.0 - analogRamp.current) + kAnalogMotionSeconds * analogRamp.current);
    qb::dsp::LinearRamp* ramps[2]{&readLeft, &readRight};
    bool* resets[2]{&resetReadLeft, &resetReadRight};
    double* lasts[2]{&lastReadLeft, &lastReadRight};
    double* oldLasts[2]{&oldLastLeft, &oldLastRight};
    const double oldBases[2]{oldReadLeft, oldReadRight};
    // The modulation of each side, taken once for the frame (without the sine both sides follow
    // the same drift).
    const auto leftModulation = modulationFor (0);
    const double modulation[2]{leftModulation,
                               analogRamp.current == 0.0 ? leftModulation : modulationFor (1)};
    for (int side = 0; side < 2; ++side)
    {
        auto& ramp = *ramps[side];
        // Without motion a fractional position glides onto the nearest whole sample.
        if (motionDepth == 0.0 && current.motion == 0.0 && ramp.idle() &&
            ramp.current != std::round (ramp.current))
            ramp.set (std::round (ramp.target), tapFadeLength, false);
        const auto base = ramp.next();
        const bool reset = *resets[side];
        *resets[side] = false;
        position[side] =
            characterPosition (modulation[side], base, *lasts[side], !reset && lastCharacter > 0.0, depth);
        if (jumpActive)
            oldPosition[side] =
                characterPosition (modulation[side], oldBases[side], *oldLasts[side], true, depth);
    }
}

double DelayCore::advanceJump (bool digital) noexcept
{
    if (!jumpActive)
        return 1.0;
    if (!digital)
    {
        ++jumpPosition;
        jumpFraction = std::min (1.0, (double) jumpPosition / (double) tapFadeLength);
    }
    const auto fraction = jumpFraction;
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
    return fraction;
}

void DelayCore::advanceModulation (double rate) noexcept
{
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
    // The increments change only with the rate: worked out again when it moves.
    if (rate != incrementsRate || sampleRate != incrementsSampleRate)
    {
        const auto sr = sampleRate;
        incrementsRate = rate;
        incrementsSampleRate = sr;
        slowIncrement = rate / sr;
        fastIncrement = std::min (kFastDriftRatio * rate, kMaxFastDriftHz) / sr;
        sineIncrement = kTwoPi * rate / sr;
    }
    renew (slowPhase, slowIncrement, slowFrom, slowTo);
    renew (fastPhase, fastIncrement, fastFrom, fastTo);
    sinePhase += sineIncrement;
    if (sinePhase >= kTwoPi)
        sinePhase -= kTwoPi;
}

DelayCore::Crossfades DelayCore::advanceCrossfades() noexcept
{
    // A change that arrived during a fade starts once that fade is done.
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
    Crossfades fades;
    fades.routing =
        modeFadePosition < modeFadeLength ? (double) modeFadePosition / (double) modeFadeLength : 1.0;
    fades.taps = tapFadePosition < tapFadeLength ? (double) tapFadePosition / (double) tapFadeLength : 1.0;
    if (modeFadePosition < modeFadeLength)
        ++modeFadePosition;
    if (tapFadePosition < tapFadeLength)
        ++tapFadePosition;
    return fades;
}

DelayCore::FeedbackGains DelayCore::feedbackGains (double fb, double routing) const noexcept
{
    // Without a routing fade (routing = 1) the previous mode's share is exactly 0 everywhere,
    // so its routing is not worked out at all.
    FeedbackGains gains;
    gains.mode = currentMode;
    gains.previousMode = previousMode;
    gains.current = laneGains (currentMode, fb);
    if (routing < 1.0)
    {
        gains.previous = laneGains (previousMode, fb);
        gains.lane[0] = (1.0 - routing) * gains.previous.left + routing * gains.current.left;
        gains.lane[1] = (1.0 - routing) * gains.previous.right + routing * gains.current.right;
    }
    else
    {
        gains.previous = gains.current;
        gains.lane[0] = gains.current.left;
        gains.lane[1] = gains.current.right;
    }
    return gains;
}

void DelayCore::readLines (const ReadWeights& weights, const double* position, const double* oldPosition,
                           const double* gains, double* wet, double* feedback) noexcept
{
    const auto a = weights.taps, c = weights.character, j = weights.jump;
    std::vector<double>* lines[2]{&lineLeft, &lineRight};
    std::vector<double>* budgets[2]{&budgetLeft, &budgetRight};
    if (c == 1.0 && j == 1.0)
    {
        // A character voice at rest: both whole taps weigh (1 - a) x 0 and a x 0 and are never
        // taken, so the frame reads the two taps around the position alone (as addTap with
        // weight 1 and drawFeedback over those two, without building the list).
        // Everything the taps need but the line and budget samples, held in locals: a store to a
        // budget could otherwise stand for any member and force them to be read again.
        const auto length = (std::uint64_t) lineLeft.size();
        const auto fill = filled, index = writeIndex;
        const double* const lineData[2]{lineLeft.data(), lineRight.data()};
        double* const budgetData[2]{budgetLeft.data(), budgetRight.data()};
        for (int side = 0; side < 2; ++side)
        {
            const double* const line = lineData[side];
            double* const budget = budgetData[side];
            const auto gain = gains[side];
            const auto whole = std::floor (position[side]);
            const auto fraction = position[side] - whole;
            const auto delay = (std::uint64_t) whole;
            double w = 0.0, f = 0.0;
            const auto draw = [&] (std::uint64_t tapDelay, double weight)
            {
                if (!(weight != 0.0) || tapDelay == 0 || tapDelay > fill || tapDelay >= length)
                    return;
                const auto slot = (std::size_t) wrapped (index + length - tapDelay, length);
                const auto value = line[slot];
                w += weight * value;
                const auto granted = std::min (weight * gain, std::max (0.0, kMaxFeedback - budget[slot]));
                if (granted > 0.0)
                {
                    budget[slot] += granted;
                    f += granted * value;
                }
            };
            draw (delay, (1.0 - fraction) * 1.0);
            draw (delay + 1, fraction * 1.0);
            wet[side] = w;
            feedback[side] = f;
        }
        return;
    }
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
}

TiltStage* DelayCore::activeTilt (double tilt) noexcept
{
    if (tilt != 0.0)
    {
        if (!tiltActive || tilt != tiltComputedFor)
        {
            tiltStage.setCoefficients (tilt, sampleRate);
            tiltComputedFor = tilt;
        }
        tiltActive = true;
        return &tiltStage;
    }
    if (tiltActive)
    {
        tiltStage.reset();
        tiltActive = false;
    }
    return nullptr;
}

void DelayCore::applyCharacterCurves (aa::CurveBank::Values& signals, double ageDrive,
                                      double character) noexcept
{
    if (character > 0.0)
    {
        if (current.characterAt2x != lastCharacterAt2x)
        {
            curveBank.reset();
            lastCharacterAt2x = current.characterAt2x;
        }
        if (current.characterAt2x)
            curveBank.process2x (signals, ageDrive, character);
        else
            curveBank.process (signals, ageDrive, character);
        curveActive = true;
    }
    else if (curveActive)
    {
        curveBank.reset();
        curveActive = false;
    }
}

void DelayCore::filterSignals (const double* feedback, const double* wet, const FrameControls& controls,
                               aa::CurveBank::Values& signals) noexcept
{
    // Cuts, tilt and voice filters on the feedback pair and the wet pair side by side (signals
    // 0, 1 and 2, 3); the voice saturation (applyCharacterCurves) follows.
    lowCut.advance (sampleRate);
    highCut.advance (sampleRate);
    voiceLowCut.advance (sampleRate);
    voiceHighCut.advance (sampleRate);
    signals = {feedback[0], feedback[1], wet[0], wet[1]};
    ToneStage* const filters[4]{&lowCut, &highCut, &voiceLowCut, &voiceHighCut};
    ToneStage::processFourChain (filters, activeTilt (controls.tilt), signals.data());
}

void DelayCore::finishSignals (double* feedback, double* wet, const FrameControls& controls) noexcept
{
    // After the saturation: narrowing, Grit's limit on the feedback.
    if (controls.narrow < 1.0)
    {
        narrowPair (feedback, controls.narrow);
        narrowPair (wet, controls.narrow);
    }
    const auto gritFeedback = kGritFeedbackDrive * controls.driveAmount * controls.grit;
    if (gritFeedback > 0.0)
        limitGritFeedback (feedback, gritFeedback);
}

void DelayCore::writeLines (DriveStage::Pair driven, int numInputs, const double* feedback,
                            const FeedbackGains& gains, double routing) noexcept
{
    const auto monoIn = numInputs >= 2 ? 0.5 * (driven.left + driven.right) : driven.left;
    const auto inCurrent = inputRouting (gains.mode, driven.left, driven.right, monoIn);
    const auto fbCurrent =
        feedbackRouting (gains.mode, feedbackShare (feedback[0], routing, gains.current.left, gains.lane[0]),
                         feedbackShare (feedback[1], routing, gains.current.right, gains.lane[1]));
    const auto length = (std::uint64_t) lineLeft.size();
    const auto slot = (std::size_t) writeIndex;
    if (routing < 1.0)
    {
        const auto inPrevious = inputRouting (gains.previousMode, driven.left, driven.right, monoIn);
        const auto fbPrevious =
            feedbackRouting (gains.previousMode,
                             feedbackShare (feedback[0], 1.0 - routing, gains.previous.left, gains.lane[0]),
                             feedbackShare (feedback[1], 1.0 - routing, gains.previous.right, gains.lane[1]));
        lineLeft[slot] = safe ((1.0 - routing) * inPrevious.left + routing * inCurrent.left +
                                   fbPrevious.left + fbCurrent.left,
                               kLineLimit);
        lineRight[slot] = safe ((1.0 - routing) * inPrevious.right + routing * inCurrent.right +
                                    fbPrevious.right + fbCurrent.right,
                                kLineLimit);
    }
    else
    {
        lineLeft[slot] = safe (inCurrent.left + fbCurrent.left, kLineLimit);
        lineRight[slot] = safe (inCurrent.right + fbCurrent.right, kLineLimit);
    }
    budgetLeft[slot] = budgetRight[slot] = 0.0;
    filled = std::min (filled + 1, length);
    if (++writeIndex == length)
        writeIndex = 0;
}

void DelayCore::fadeAfterClear (double* wet) noexcept
{
    if (fadeRemaining > 0)
    {
        const auto f = (double) fadeRemaining / (double) fadeLength;
        wet[0] = f * fadeFrom[0] + (1.0 - f) * wet[0];
        wet[1] = f * fadeFrom[1] + (1.0 - f) * wet[1];
        --fadeRemaining;
    }
    lastWet[0] = wet[0];
    lastWet[1] = wet[1];
}

DelayCore::Frame DelayCore::routeWet (const double* wet, double width, double routing,
                                      const FeedbackGains& gains, int numOutputs) const noexcept
{
    const auto routedCurrent = wetRouting (gains.mode, wet[0], wet[1], width, numOutputs);
    if (!(routing < 1.0))
        return routedCurrent;
    const auto routedPrevious = wetRouting (gains.previousMode, wet[0], wet[1], width, numOutputs);
    return {(1.0 - routing) * routedPrevious.left + routing * routedCurrent.left,
            (1.0 - routing) * routedPrevious.right + routing * routedCurrent.right};
}

double DelayCore::duckGain (double duckAmount) noexcept
{
    if (duckAmount == 0.0)
        return 1.0;
    if (duckControl != cachedDuckControl || depthDb != cachedDepthDb)
    {
        cachedDuckControl = duckControl;
        cachedDepthDb = depthDb;
        cachedDuckGain = qb::dsp::dbToGain (-(duckControl * depthDb));
    }
    return cachedDuckGain;
}

//==============================================================================
void DelayCore::beginFrame (FrameState& f, double inLeft, double inRight, int numInputs) noexcept
{
    f.xl = safe (inLeft, kInputLimit);
    f.xr = numInputs >= 2 ? safe (inRight, kInputLimit) : f.xl;
    f.controls = advanceControls();
    const auto& controls = f.controls;

    // 1. Detectors: ducking (its gain for this frame taken at once) and the drive's level
    // follower.
    const auto level = std::max (std::abs (f.xl), std::abs (f.xr));
    detectDucking (level, controls.duckAmount);
    f.duckGain = duckGain (controls.duckAmount);
    f.levelGain = followDriveLevel (level);

    // 2. Read positions of the character voices (fractional taps), the jump crossfade and the
    // modulation they follow. Digital while the character fades out: positions and any jump
    // crossfade hold still.
    const auto c = controls.character;
    const bool digital = current.voice == 0;
    f.position[0] = lastReadLeft;
    f.position[1] = lastReadRight;
    f.oldPosition[0] = oldLastLeft;
    f.oldPosition[1] = oldLastRight;
    if (digital && c == 0.0)
        holdDigitalReads (f.position);
    else if (!digital)
        moveCharacterReads (controls.motionDepth, f.position, f.oldPosition);
    lastCharacter = c;
    f.jump = advanceJump (digital);
    advanceModulation (controls.rate);

    // 3. The Digital tap and routing crossfades and the feedback gains they give.
    f.fades = advanceCrossfades();
    f.gains = feedbackGains (controls.feedback, f.fades.routing);
}

void DelayCore::readAndDrive (FrameState& f) noexcept
{
    // 4. Reading the lines, the filters of the feedback and wet pairs, and the drive into the
    // lines (which needs none of the reads, so its work overlaps theirs).
    double wet[2], feedback[2];
    readLines ({f.fades.taps, f.controls.character, f.jump}, f.position, f.oldPosition, f.gains.lane, wet,
               feedback);
    filterSignals (feedback, wet, f.controls, f.signals);
    f.driven = drive.process (f.xl, f.xr, f.controls.driveAmount, f.controls.grit, f.levelGain, driveOnRamp,
                              current.driveAntiAlias, frameCount);
}

DelayCore::Frame DelayCore::finishFrame (FrameState& f, int numInputs, int numOutputs) noexcept
{
    // 5. Narrowing and Grit's limit; a non-finite result clears everything.
    double feedback[2]{f.signals[0], f.signals[1]}, wet[2]{f.signals[2], f.signals[3]};
    finishSignals (feedback, wet, f.controls);
    if (!std::isfinite (wet[0]) || !std::isfinite (wet[1]) || !std::isfinite (feedback[0]) ||
        !std::isfinite (feedback[1]))
    {
        safetyClear();
        return {};
    }

    // 6. Writing the lines, then the wet signal: clear fade, width and routing, ducking, mix.
    const auto& controls = f.controls;
    writeLines (f.driven, numInputs, feedback, f.gains, f.fades.routing);
    fadeAfterClear (wet);
    const auto routed = routeWet (wet, controls.width, f.fades.routing, f.gains, numOutputs);
    const auto gain = f.duckGain;

    frameReport.wetLeft = gain * routed.left;
    frameReport.wetRight = gain * routed.right;
    frameReport.duckGain = gain;

    Frame out;
    out.left = safe (controls.dryGain * f.xl + controls.wetGain * gain * routed.left, kOutputLimit);
    out.right = numOutputs == 1
                    ? out.left
                    : safe (controls.dryGain * f.xr + controls.wetGain * gain * routed.right, kOutputLimit);
    return out;
}

bool DelayCore::usableLayout (int numInputs, int numOutputs) const noexcept
{
    return isPrepared() && initialised && numInputs >= 1 && numInputs <= 2 && numOutputs >= 1 &&
           numOutputs <= 2 && numOutputs >= numInputs;
}

DelayCore::Frame DelayCore::processFrame (double inLeft, double inRight, int numInputs,
                                          int numOutputs) noexcept
{
    ++frameCount;
    frameReport = {};
    if (!usableLayout (numInputs, numOutputs))
        return {};

    takeClearRequest();
    FrameState f;
    beginFrame (f, inLeft, inRight, numInputs);
    readAndDrive (f);
    applyCharacterCurves (f.signals, f.controls.ageDrive, f.controls.character);
    return finishFrame (f, numInputs, numOutputs);
}

bool DelayCore::readsTwoBack (const FrameState& f) const noexcept
{
    // The taps readLines can take: the whole taps, and two around each fractional position.
    const auto c = f.controls.character;
    for (int side = 0; side < 2; ++side)
    {
        if (previousDelay[side] < 2 || currentDelay[side] < 2)
            return false;
        if (c != 0.0 && (!(f.position[side] >= 2.0) || (f.jump < 1.0 && !(f.oldPosition[side] >= 2.0))))
            return false;
    }
    return true;
}

void DelayCore::processTwoFrames (const Frame* in, int numInputs, int numOutputs, Frame* out,
                                  FrameReport* reports) noexcept
{
    ++frameCount;
    frameReport = {};
    if (!usableLayout (numInputs, numOutputs))
    {
        out[0] = out[1] = {};
        reports[0] = frameReport;
        ++frameCount;
        reports[1] = frameReport;
        return;
    }

    takeClearRequest();
    FrameState a;
    beginFrame (a, in[0].left, in[0].right, numInputs);
    readAndDrive (a);
    const auto& s = a.signals;
    if (!(std::isfinite (s[0]) && std::isfinite (s[1]) && std::isfinite (s[2]) && std::isfinite (s[3])))
    {
        // The first frame may clear everything: the second starts only after it.
        applyCharacterCurves (a.signals, a.controls.ageDrive, a.controls.character);
        out[0] = finishFrame (a, numInputs, numOutputs);
        reports[0] = frameReport;
        out[1] = processFrame (in[1].left, in[1].right, numInputs, numOutputs);
        reports[1] = frameReport;
        return;
    }

    // The second frame's controls, detectors, read positions and crossfades depend on nothing
    // the first frame's writing changes (a clear request waits for the next frame). With finite
    // signals into the (bounded, contractive) saturation, the first frame's results are finite,
    // so it never clears.
    ++frameCount;
    FrameState b;
    beginFrame (b, in[1].left, in[1].right, numInputs);
    const bool sameCurve = a.controls.character > 0.0 && b.controls.character == a.controls.character &&
                           b.controls.ageDrive == a.controls.ageDrive &&
                           current.characterAt2x == lastCharacterAt2x;
    if (readsTwoBack (b) && sameCurve)
    {
        // Every tap of the second frame lies two or more samples back, so the first frame's write
        // (its sample, its budget slot) is not among them: the second frame reads the lines
        // with the write position and fill the first frame's write leaves.
        const auto index = writeIndex, fill = filled;
        const auto length = (std::uint64_t) lineLeft.size();
        writeIndex = index + 1 == length ? 0 : index + 1;
        filled = std::min (fill + 1, length);
        readAndDrive (b);
        writeIndex = index;
        filled = fill;
        curveBank.processTwo (a.signals, b.signals, a.controls.ageDrive, a.controls.character,
                              current.characterAt2x);
        curveActive = true;
    }
    else
    {
        applyCharacterCurves (a.signals, a.controls.ageDrive, a.controls.character);
        out[0] = finishFrame (a, numInputs, numOutputs);
        reports[0] = frameReport;
        frameReport = {};
        readAndDrive (b);
        applyCharacterCurves (b.signals, b.controls.ageDrive, b.controls.character);
        out[1] = finishFrame (b, numInputs, numOutputs);
        reports[1] = frameReport;
        return;
    }
    out[0] = finishFrame (a, numInputs, numOutputs);
    reports[0] = frameReport;
    frameReport = {};
    out[1] = finishFrame (b, numInputs, numOutputs);
    reports[1] = frameReport;
}

} // namespace qbdelay_m2
