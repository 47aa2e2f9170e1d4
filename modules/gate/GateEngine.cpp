/*
 * Computes a gate's gain for each sample from a key signal and applies it to the main channels.
 * The key is filtered, followed by a peak detector and compared with an opening and a lower
 * closing boundary, with a hold in between. While open the target gain is 0 dB; once closed it
 * comes from the static curve, and a second follower smooths it in dB. Audio may run through a
 * delay while the key does not, so the gain can move ahead of the sound. prepare() must come
 * before process(), and parameters are read from the stored snapshot at the start of each block.
 */
#include "modules/gate/GateEngine.h"

#include "foundation/dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace gate::dsp
{
namespace
{
constexpr float kDetectorReleaseMs = 10.0f;
constexpr double kDbPerNeper = 8.685889638065035; // 20 / ln 10

/** Times below 0 count as 0; a non-finite time also counts as 0 (instant). */
float nonNegativeMs (float ms) noexcept
{
    return std::isfinite (ms) ? std::max (ms, 0.0f) : 0.0f;
}

// Works in double through the natural exponential: −20 dB gives 0.1, and 0 dB gives exactly 1.
double dbToGain (double db) noexcept
{
    return std::exp (db / kDbPerNeper);
}

double levelDbOf (double detectorValue) noexcept
{
    return detectorValue > 0.0 ? qb::dsp::gainToDb (detectorValue) : GateEngine::kSilenceDb;
}

/** A level boundary in dB with its linear amplitude, so the per-sample decisions compare
    amplitudes and take a logarithm only when the detector sits within rounding of the boundary
    (the outcome then is exactly that of comparing levels in dB). */
struct LevelBoundary
{
    explicit LevelBoundary (double boundaryDb) noexcept
        : db (boundaryDb)
        , linear (qb::dsp::dbToGain (boundaryDb))
    {
    }

    /** Compares levelDbOf (value) with the boundary: −1 below, 0 equal, +1 above. */
    int compare (double value) const noexcept
    {
        // The negated test also catches NaN, which is ranked as silence like zero.
        if (!(value > 0.0))
            return GateEngine::kSilenceDb < db ? -1 : (GateEngine::kSilenceDb > db ? 1 : 0);
        // The relative margin covers rounding in `linear`; values inside it fall through to the
        // logarithm below.
        if (value > linear * (1.0 + 1.0e-9))
            return 1;
        if (value < linear * (1.0 - 1.0e-9))
            return -1;
        const auto level = levelDbOf (value);
        return level < db ? -1 : (level > db ? 1 : 0);
    }

    double db, linear;
};
} // namespace

void GateEngine::prepare (double sampleRate, int)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;

    keyFilter.prepare (rate);
    // A zero attack lets the detector jump to each new peak, while the fixed release bridges the
    // gaps between the waveform's peaks. The user's attack and release shape the gain instead.
    detector.prepare (rate, 0.0f, kDetectorReleaseMs, qb::dsp::EnvelopeFollower::exponential);
    gainFollower.prepare (rate, nonNegativeMs (params.attackMs), nonNegativeMs (params.releaseMs),
                          params.releaseShape);

    refreshHold();
    holdCounter = 0;
    open = false;

    lookahead.prepare (rate, model::kMaxLookaheadMs, 2);
    // The line must be sized first, because the clamp in setLookaheadSamples() uses its capacity.
    setLookaheadSamples (qb::dsp::lookaheadMsToSamples (params.lookaheadMs, rate));
    lookahead.reset();

    blockReduction = 0.0;
    detectorLevel = kSilenceDb;
}

void GateEngine::setLookaheadSamples (int samples) noexcept
{
    lookaheadLength = std::clamp (samples, 0, lookaheadCapacity() - 1);
    lookahead.setDelaySamples (lookaheadLength);
}

void GateEngine::refreshHold() noexcept
{
    holdMs = nonNegativeMs (params.holdMs);
    // The cap at 1,000,000 ms keeps the sample count inside an int. The default 25 ms at 48 kHz
    // gives 1200 samples.
    holdSamples = (int) std::lround (std::min ((double) holdMs, 1.0e6) * 0.001 * rate);
}

float GateEngine::curveDb (double levelDb) const noexcept
{
    const auto x = std::isfinite (levelDb) ? (float) levelDb : (float) kSilenceDb;
    return staticCurveGainDb (x, params.thresholdDb, params.ratio, params.kneeDb, params.rangeDb);
}

float GateEngine::staticCurveGainDb (float x, float thresholdDb, float ratio, float kneeDb,
                                     float rangeDb) noexcept
{
    const auto t = std::isfinite (thresholdDb) ? thresholdDb : 0.0f;
    const auto d = x - t;
    const auto k = std::isfinite (kneeDb) && kneeDb > 0.0f ? kneeDb : 0.0f;
    const auto s = std::isfinite (ratio) && ratio > 1.0f ? ratio - 1.0f : 0.0f;

    float gain;
    // With ratio 4 (s = 3) and a 6 dB knee, d = 0 gives −3 · 9 / 12 = −2.25 dB. At d = −3 both the
    // knee and the straight line give −9 dB, so the curve has no step there. At d = −15 the line
    // gives −45 dB, which a 40 dB range limits to −40.
    if (d >= k * 0.5f)
        gain = 0.0f;
    else if (k > 0.0f && d > -k * 0.5f)
        gain = -s * (d - k * 0.5f) * (d - k * 0.5f) / (2.0f * k);
    else
        gain = s * d;

    // Without a positive range the floor is 0 dB: the closed gate leaves the signal untouched.
    const auto floorDb = std::isfinite (rangeDb) && rangeDb > 0.0f ? -rangeDb : 0.0f;
    return std::max (gain, floorDb);
}

void GateEngine::process (juce::AudioBuffer<float>& buffer, const float* sidechainLeft,
                          const float* sidechainRight) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    // Reset before the early return, so an empty block reports no reduction.
    blockReduction = 0.0;
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    keyFilter.setCorners (params.keyLowCutHz, params.keyHighCutHz);
    // Set again for each block, so parameter changes take effect without another prepare().
    gainFollower.setTimes (nonNegativeMs (params.attackMs), nonNegativeMs (params.releaseMs),
                           params.releaseShape);
    refreshHold();

    const auto channels = std::min (lookahead.getNumChannels(), numChannels);
    const auto sidechainGain = dbToGain (params.sidechainGainDb);
    const auto outputGain = params.outputDb != 0.0f ? dbToGain (params.outputDb) : 1.0;
    // Without both sidechain pointers the External choice falls back to the main input as key.
    const bool externalKey = params.keySource == 1 && sidechainLeft != nullptr && sidechainRight != nullptr;

    const auto threshold = std::isfinite (params.thresholdDb) ? (double) params.thresholdDb : 0.0;
    const auto hysteresis = std::isfinite (params.hysteresisDb) && params.hysteresisDb > 0.0f
                                ? (double) params.hysteresisDb
                                : 0.0;
    const bool delayed = lookaheadLength > 0;

    const LevelBoundary openAt (threshold), staysOpenAbove (threshold - hysteresis);
    // Below `floorBelow` the closed gate's curve is certainly at its floor (−range), so no level
    // needs computing; otherwise the curve is evaluated exactly.
    const auto floorDb =
        std::isfinite (params.rangeDb) && params.rangeDb > 0.0f ? -(double) params.rangeDb : 0.0;
    const auto slope =
        std::isfinite (params.ratio) && params.ratio > 1.0f ? (double) params.ratio - 1.0 : 0.0;
    const auto knee = std::isfinite (params.kneeDb) && params.kneeDb > 0.0f ? (double) params.kneeDb : 0.0;
    const bool curveIsFlat = slope <= 0.0 || floorDb >= 0.0; // the target is then 0 dB throughout
    // The distance below the threshold at which the curve reaches its floor, first on the straight
    // part. If that point lies inside the knee, the quadratic is solved instead. With ratio 100,
    // range 40 and knee 3, −40 / 99 = −0.40 is above −1.5, so the result is 1.5 − √(240 / 99) ≈
    // −0.06 dB.
    auto floorOvershoot = curveIsFlat ? 0.0 : floorDb / slope;
    if (!curveIsFlat && floorOvershoot > -knee * 0.5)
        floorOvershoot = knee * 0.5 - std::sqrt (-2.0 * knee * floorDb / slope);
    // The extra 0.001 dB keeps rounding from choosing the floor where the curve has not quite
    // reached it.
    const LevelBoundary floorBelow (threshold + floorOvershoot - 1.0e-3);

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right != nullptr ? right[i] : l;

        // For mono, r equals l, so the average is the sample itself.
        const auto key = externalKey ? (double) (sidechainLeft[i] + sidechainRight[i]) * 0.5 * sidechainGain
                                     : (double) (l + r) * 0.5;
        const auto y = keyFilter.processSample (key);
        // A non-finite key sample is skipped and the detector keeps its last value.
        if (std::isfinite (y))
            detector.process (std::abs (y));
        const auto value = detector.getValue();

        float target = 0.0f;
        // With threshold −45 and hysteresis 3, the gate opens at −45 dB and stays open above −48.
        // Each sample at or above −45 restarts the hold.
        if (openAt.compare (value) >= 0)
        {
            open = true;
            holdCounter = holdSamples;
        }
        else if (open && staysOpenAbove.compare (value) > 0)
        {
            // The hold also runs down inside the hysteresis band, so it measures time since the
            // level last reached the opening threshold.
            if (holdCounter > 0)
                --holdCounter;
        }
        else if (holdCounter > 0)
        {
            // Below the band, what is left of the hold keeps the gate open with its target at 0
            // dB.
            --holdCounter;
        }
        else
        {
            open = false;
            if (curveIsFlat)
                target = 0.0f;
            else if (value > 0.0 && floorBelow.compare (value) < 0)
                target = (float) floorDb;
            else
                target = curveDb (levelDbOf (value));
        }

        if (std::isfinite (target))
            gainFollower.process (target);
        const auto gainDb = gainFollower.getValue();
        const auto gain = (gainDb < 0.0 ? dbToGain (gainDb) : 1.0) * outputGain;
        // Taken from the smoothed gain before output gain, so make-up does not alter the reported
        // reduction.
        blockReduction = std::max (blockReduction, -gainDb);

        if (delayed)
        {
            // The delayed sample meets the gain derived from the current key, so opening can begin
            // before a transient comes out.
            left[i] = (float) (lookahead.processSample (0, l) * gain);
            if (channels > 1)
                right[i] = (float) (lookahead.processSample (1, r) * gain);
        }
        else
        {
            left[i] = (float) (l * gain);
            if (channels > 1)
                right[i] = (float) (r * gain);
        }
    }
    detectorLevel = levelDbOf (detector.getValue());
}
} // namespace gate::dsp
