#include "modules/limit/LimitEngine.h"

#include "foundation/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace qb::limit
{
namespace
{
constexpr double kMaxLookaheadMs = 2.5;
constexpr float kFloorDb = -200.0f;
constexpr float kAmplitudeDbPerLog2 = 6.02059991f; // 20 log10 2
constexpr double kPowerDbPerLog2 = 3.0102999566398120;
constexpr double kLog2Of10Over20 = 0.16609640474436813;

const StyleRow kStyles[3] = {
    {1.5f, 0.5f, 0.0f, 0.0f},    // Transparent
    {0.8f, 0.5f, 0.0f, 0.0f},    // Punch
    {2.5f, 1.0f, 220.0f, 0.35f}, // Smooth
};

inline float amplitudeDb (float magnitude) noexcept
{
    return magnitude > 0.0f ? kAmplitudeDbPerLog2 * (float) qb::dsp::fast::log2 ((double) magnitude)
                            : kFloorDb;
}

inline double programmeDb (double v, double dbPerLog2) noexcept
{
    return (v > 0.0 && v < HUGE_VAL) ? dbPerLog2 * qb::dsp::fast::log2 (v) : (double) kFloorDb;
}

// Target gain (dB, 0 or negative): soft knee of width `knee`, infinite ratio above it.
inline float targetGainDb (float over, float knee) noexcept
{
    const float h = 0.5f * knee;
    if (over <= -h)
        return 0.0f;
    if (knee > 0.0f && over < h)
        return -(over + h) * (over + h) / (2.0f * knee);
    return -over;
}
} // namespace

const StyleRow& styleRow (int style) noexcept
{
    return kStyles[(style >= 0 && style <= 2) ? style : 0];
}

void LimitEngine::prepare (double newSampleRate, int channels, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::max (1, channels);
    capacity = (int) std::lround (sampleRate * kMaxLookaheadMs / 1000.0) + 1;

    states.clear();
    states.resize ((size_t) numChannels);
    for (auto& s : states)
    {
        s.minimum.prepare (capacity + 2);
        s.ring.assign ((size_t) capacity, 0.0f);
        s.release.prepare (sampleRate, 0.0f, 0.0f);
    }
    lookaheadLine.prepare (sampleRate, (float) kMaxLookaheadMs, numChannels);
    blockSize = std::max (1, maximumBlockSize);
    gainScratch.assign ((size_t) numChannels * (size_t) blockSize, 1.0f);
    peakFollower.prepare (sampleRate, 0.0f, 400.0f);
    meanSquareFollower.prepare (sampleRate, 400.0f, 400.0f);

    prepared = true;
    window = -1; // force the window set-up
    setParams (params);
    reset();
}

void LimitEngine::reset() noexcept
{
    clearWindows();
    for (auto& s : states)
    {
        s.release.reset();
        s.grDb = 0.0f;
        s.detectorDb = kFloorDb;
    }
    lookaheadLine.reset();
    peakFollower.reset();
    meanSquareFollower.reset();
    sampleCounter = 0;
    channelsInSync = true;
}

void LimitEngine::clearWindows() noexcept
{
    for (auto& s : states)
    {
        s.minimum.clear();
        std::fill (s.ring.begin(), s.ring.end(), 0.0f);
        s.position = 0;
        s.sum = 0.0;
    }
}

void LimitEngine::setParams (const Params& newParams) noexcept
{
    params = newParams;
    if (!std::isfinite (params.releaseMs) || params.releaseMs < 0.0f)
        params.releaseMs = 0.0f;
    const float threshold = std::isfinite (params.thresholdDb) ? params.thresholdDb : 0.0f;
    const float ceiling = std::isfinite (params.ceilingDb) ? params.ceilingDb : 0.0f;
    params.thresholdDb = threshold;
    params.ceilingDb = ceiling;

    ceilingGain = (float) std::pow (10.0, (double) ceiling / 20.0);
    const double makeupDb = (double) ceiling - (double) threshold;
    makeupGain = std::isfinite (makeupDb) ? (float) std::pow (10.0, makeupDb / 20.0) : 1.0f;

    const auto& row = styleRow (params.style);
    kneeDb = row.kneeDb;
    releaseFloorMs = row.releaseFloorMs;
    rmsBlend = row.rmsBlend;

    const int n = sampleRate > 0.0 ? (int) std::lround ((double) row.lookaheadMs * sampleRate / 1000.0) : 0;
    lookahead = capacity < 2 ? 0 : std::min (n, capacity - 1);
    const int newWindow = std::min (capacity, n + 1);
    lookaheadLine.setDelaySamples (lookahead);
    if (newWindow != window)
    {
        window = newWindow;
        inverseWindow = 1.0 / (double) std::max (1, window);
        clearWindows();
    }

    const double samplesPerMs = 0.001 * sampleRate;
    inverseReleaseSamples =
        params.releaseMs > 0.0f ? 1.0 / ((double) params.releaseMs * samplesPerMs) : HUGE_VAL;
    inverseFloorSamples = releaseFloorMs > 0.0f ? 1.0 / ((double) releaseFloorMs * samplesPerMs) : HUGE_VAL;
    retimeRelease (std::max ((double) releaseFloorMs, (double) params.releaseMs));
}

float LimitEngine::getEffectiveReleaseMs() const noexcept
{
    return std::max (releaseFloorMs, params.releaseMs);
}

void LimitEngine::retimeRelease (double releaseMs) noexcept
{
    // Once per block (manual release); the automatic release re-times per sample in gainFor.
    const double samples = releaseMs * 0.001 * sampleRate;
    const bool timed = samples > 0.0 && samples < HUGE_VAL;
    const double coeff = timed ? qb::dsp::fast::exp (-1.0 / samples) : 0.0;
    const double step = qb::dsp::EnvelopeFollower::stepFor (releaseMs, sampleRate);
    for (auto& s : states)
        s.release.setReleaseCoefficients (coeff, step);
}

void LimitEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void LimitEngine::process (float* const* data, int bufferChannels, int numSamples) noexcept
{
    const int w = std::min (numChannels, bufferChannels);
    if (!prepared || numSamples < 1 || w < 1)
        return;

    for (int j = 0; j < w; ++j)
        states[(size_t) j].detectorDb = kFloorDb;

    float* chunk[64];
    const int usable = std::min (w, 64);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int j = 0; j < usable; ++j)
            chunk[j] = data[j] + start;
        processChunk (chunk, usable, std::min (blockSize, numSamples - start));
    }
}

float LimitEngine::gainFor (ChannelState& s, float targetDb, std::int64_t k, double& releaseCoeff,
                            bool& releaseKnown, double peak, double meanSquare) noexcept
{
    s.minimum.push (k, targetDb, window);
    const float m = s.minimum.minimum();
    s.sum += (double) m - (double) s.ring[(size_t) s.position];
    s.ring[(size_t) s.position] = m;
    if (++s.position >= window)
        s.position = 0;
    const double reduction = -(double) (float) (s.sum * inverseWindow);

    // The release time only matters when the reduction falls; with automatic release it follows
    // the programme's crest factor every sample, so it is worked out only then.
    if (params.autoRelease && reduction < s.release.getValue())
    {
        if (!releaseKnown)
        {
            // crest = peak dB − RMS dB = 10 log10 (peak² / meanSquare), each term −200 dB when not
            // positive. E = max (floor, release × 2^((12 − crest) / 6)), handled as 1 / E.
            const double crestDb =
                (peak > 0.0 && meanSquare > 0.0)
                    ? programmeDb (peak * peak / meanSquare, kPowerDbPerLog2)
                    : programmeDb (peak, 2.0 * kPowerDbPerLog2) - programmeDb (meanSquare, kPowerDbPerLog2);
            double inverseMultiplier = 0.25;
            if (std::isfinite (crestDb))
            {
                const double m2 = qb::dsp::fast::exp2 ((crestDb - 12.0) / 6.0);
                inverseMultiplier = std::isfinite (m2) ? std::clamp (m2, 0.25, 4.0) : 0.25;
            }
            const double inverse = std::min (inverseFloorSamples, inverseReleaseSamples * inverseMultiplier);
            releaseCoeff = inverse < HUGE_VAL ? qb::dsp::fast::expNegativeSmall (inverse) : 0.0;
            releaseKnown = true;
        }
        s.release.setReleaseCoefficients (releaseCoeff, s.release.getReleaseStep());
    }

    const double v = s.release.processExponential (reduction);
    s.grDb = (float) std::max (v, 0.0);
    if (!std::isfinite (v))
        return 1.0f;
    return v == 0.0 ? 1.0f : (float) qb::dsp::fast::exp2 (-v * kLog2Of10Over20);
}

void LimitEngine::processChunk (float* const* data, int w, int numSamples) noexcept
{
    const float threshold = params.thresholdDb;
    const float knee = kneeDb;
    const float link =
        std::isfinite (params.stereoLink) ? std::clamp (params.stereoLink / 100.0f, 0.0f, 1.0f) : 0.0f;
    const float blend = rmsBlend;
    const double invW = 1.0 / (double) w;
    const float makeup = makeupGain;
    const float ceiling = ceilingGain;

    // Full link: every channel detects the same level (the loudest channel's, blended with the
    // programme RMS for Smooth), so one set of windows and followers serves all while they are
    // still identical (see channelsInSync). Without the blend a level below the knee needs no
    // logarithm at all.
    const bool fullLink = link >= 1.0f;
    const bool loudestOnly = fullLink && blend <= 0.0f;
    const bool shared = fullLink && channelsInSync;
    float sharedDetectorDb = kFloorDb;
    if (!shared && channelsInSync)
    {
        for (int j = 1; j < w; ++j)
            states[(size_t) j] = states[0];
        channelsInSync = false;
    }
    const float kneeStartMagnitude = std::pow (10.0f, (threshold - 0.5f * knee) / 20.0f) * (1.0f - 1.0e-6f);

    float blockMaxMagnitude = 0.0f;
    float* gains = gainScratch.data();

    for (int i = 0; i < numSamples; ++i)
    {
        float maxMagnitude = 0.0f;
        double sum = 0.0;
        for (int j = 0; j < w; ++j)
        {
            float x = data[j][i];
            if (!std::isfinite (x))
                x = 0.0f;
            data[j][i] = x;
            sum += (double) x;
            maxMagnitude = std::max (maxMagnitude, std::abs (x));
        }
        blockMaxMagnitude = std::max (blockMaxMagnitude, maxMagnitude);

        // Programme level of the channel mean: crest for the automatic release, RMS for Smooth.
        const double mono = sum * invW;
        const double peak = peakFollower.processExponential (std::abs (mono));
        const double meanSquare = meanSquareFollower.processExponential (mono * mono);
        double rmsDb = kFloorDb;
        if (blend > 0.0f)
        {
            rmsDb = programmeDb (meanSquare, kPowerDbPerLog2);
            if (!std::isfinite (rmsDb))
                rmsDb = kFloorDb;
        }

        const auto k = ++sampleCounter;
        double releaseCoeff = 0.0;
        bool releaseKnown = false;

        if (shared)
        {
            float g = 0.0f;
            if (blend > 0.0f)
            {
                float d = (1.0f - blend) * amplitudeDb (maxMagnitude) + blend * (float) rmsDb;
                sharedDetectorDb = std::max (sharedDetectorDb, d);
                if (!std::isfinite (d))
                    d = kFloorDb;
                g = targetGainDb (d - threshold, knee);
            }
            else if (maxMagnitude >= kneeStartMagnitude)
            {
                const float d = amplitudeDb (maxMagnitude);
                g = targetGainDb (std::isfinite (d) ? d - threshold : kFloorDb - threshold, knee);
            }
            gains[i] = gainFor (states[0], g, k, releaseCoeff, releaseKnown, peak, meanSquare) * makeup;
            continue;
        }

        const float maxLevel = amplitudeDb (maxMagnitude);
        for (int j = 0; j < w; ++j)
        {
            auto& s = states[(size_t) j];
            float d = maxLevel;
            if (!loudestOnly)
            {
                d = link * maxLevel + (1.0f - link) * amplitudeDb (std::abs (data[j][i]));
                if (blend > 0.0f)
                    d = (1.0f - blend) * d + blend * (float) rmsDb;
                s.detectorDb = std::max (s.detectorDb, d);
            }
            if (!std::isfinite (d))
                d = kFloorDb;
            const float g = targetGainDb (d - threshold, knee);
            gains[(size_t) j * (size_t) blockSize + (size_t) i] =
                gainFor (s, g, k, releaseCoeff, releaseKnown, peak, meanSquare) * makeup;
        }
    }

    // Audio through the lookahead line, then gain and the hard clamp at the ceiling.
    for (int j = 0; j < w; ++j)
    {
        float* x = data[j];
        lookaheadLine.processBlock (j, x, numSamples);
        const float* g = shared ? gains : gains + (size_t) j * (size_t) blockSize;
        // Inputs were sanitised and gains are finite, so min/max is a complete clamp here.
        for (int i = 0; i < numSamples; ++i)
            x[i] = std::min (std::max (x[i] * g[i], -ceiling), ceiling);
    }

    if (shared)
    {
        for (int j = 1; j < w; ++j)
            states[(size_t) j].grDb = states[0].grDb;
        if (blend > 0.0f)
            for (int j = 0; j < w; ++j)
                states[(size_t) j].detectorDb = std::max (states[(size_t) j].detectorDb, sharedDetectorDb);
    }
    if (loudestOnly)
    {
        // Every channel detected the loudest channel: the block's largest level follows from the
        // largest magnitude, since the level is monotonic in it.
        const float level = std::max (amplitudeDb (blockMaxMagnitude), kFloorDb);
        for (int j = 0; j < w; ++j)
            states[(size_t) j].detectorDb = std::max (states[(size_t) j].detectorDb, level);
    }
}

float LimitEngine::lastGrDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) states.size() ? states[(size_t) channel].grDb : 0.0f;
}

float LimitEngine::lastDetectorDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) states.size() ? states[(size_t) channel].detectorDb : kFloorDb;
}

} // namespace qb::limit
