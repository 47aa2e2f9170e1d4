#include "modules/deess/SibilanceDetector.h"

#include "foundation/dsp/Finite.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace deess::dsp
{
namespace
{
using qb::dsp::finiteOrZero;
using qb::dsp::powerDbToRatio;
using qb::dsp::ratioToPowerDb;

// Band power follower (per sample) and the spectra's and floor's smoothing (per hop), seconds.
constexpr double kPowerRiseSeconds = 0.003;
constexpr double kPowerFallSeconds = 0.025;
constexpr double kFloorSeconds = 0.4;
constexpr double kSlowSpectrumSeconds = 0.1;
constexpr double kFastSpectrumSeconds = 0.04;
constexpr double kScoreSmoothingSeconds = 0.015;

/** One-pole coefficient for a time constant in seconds: 1 − exp(−1 / (T × fs)). */
double onePole (double seconds, double sampleRate) noexcept
{
    const auto samples = seconds * sampleRate;
    return samples > 0.0 ? 1.0 - std::exp (-1.0 / samples) : 1.0;
}

double finiteNonNegative (double v) noexcept
{
    return std::isfinite (v) ? std::max (0.0, v) : 0.0;
}

/** Geometric over arithmetic mean of the list, 0..1; 0 for an empty list. The sum of logarithms
    is taken as one logarithm of a product kept as mantissa and binary exponent, which cannot
    under- or overflow for the list lengths here (at most 513 values). */
double flatness (const float* values, int count) noexcept
{
    if (count <= 0)
        return 0.0;
    double mantissaProduct = 1.0, sum = 0.0;
    long exponentSum = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto v = finiteNonNegative ((double) values[i]);
        int e = 0;
        mantissaProduct *= std::frexp (v + 1.0e-12, &e);
        exponentSum += e;
        if (mantissaProduct < 1.0e-200)
        {
            mantissaProduct = std::frexp (mantissaProduct, &e);
            exponentSum += e;
        }
        sum += v;
    }
    const auto logSum = std::log (mantissaProduct) + (double) exponentSum * std::numbers::ln2;
    const auto f = std::exp (logSum / count) / (sum / count + 1.0e-12);
    return std::isfinite (f) ? std::clamp (f, 0.0, 1.0) : 0.0;
}

/** First bin whose frequency b × width is at or above `hz`, as the comparison would find it. */
int firstBinFrom (double hz, double binWidth) noexcept
{
    constexpr int numBins = SibilanceDetector::kNumBins;
    if (!(hz > 0.0))
        return 0;
    if (!(binWidth > 0.0) || !std::isfinite (hz))
        return numBins;
    auto b = (int) std::min ((double) numBins, std::ceil (hz / binWidth));
    while (b > 0 && (b - 1) * binWidth >= hz)
        --b;
    while (b < numBins && b * binWidth < hz)
        ++b;
    return b;
}

double novelty (double band, double floorValue) noexcept
{
    return std::clamp ((band - floorValue) / (band + floorValue + 1.0e-12), 0.0, 1.0);
}
} // namespace

std::pair<int, int> SibilanceDetector::binRange (double fromHz, double toHz, double binWidth) noexcept
{
    if (std::isnan (fromHz) || std::isnan (toHz))
        return {0, 0};
    const auto first = firstBinFrom (fromHz, binWidth);
    return {first, std::max (first, firstBinFrom (toHz, binWidth))};
}

SibilanceDetector::SibilanceDetector()
{
    remembered.attackMs = -1.0f;
    thresholdPower = powerDbToRatio (thresholdDb);
    fullActionPower = powerDbToRatio (thresholdDb + kFullActionDb);
}

SibilanceDetector::~SibilanceDetector() = default;

void SibilanceDetector::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    halfFft.prepare (kFftOrder - 1);
    fftReady = true;
    for (int k = 0; k < kNumBins; ++k)
        splitTwiddles[(size_t) k] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k / kFftSize);
    for (int i = 0; i < kFftSize; ++i)
        window[(size_t) i] =
            (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (kFftSize - 1))));

    powerRise = onePole (kPowerRiseSeconds, sampleRate);
    powerFall = onePole (kPowerFallSeconds, sampleRate);
    const auto hopSeconds = sampleRate > 0.0 ? kHopSize / sampleRate : 0.0;
    floorCoeff = hopSeconds > 0.0 ? 1.0 - std::exp (-hopSeconds / kFloorSeconds) : 1.0;
    slowCoeff = hopSeconds > 0.0 ? 1.0 - std::exp (-hopSeconds / kSlowSpectrumSeconds) : 1.0;
    fastCoeff = hopSeconds > 0.0 ? 1.0 - std::exp (-hopSeconds / kFastSpectrumSeconds) : 1.0;

    remembered = model::DeEssParams{};
    remembered.attackMs = -1.0f;
    clearSignalState();
}

void SibilanceDetector::clearSignalState() noexcept
{
    ring.fill (0.0f);
    writePosition = 0;
    fillCount = 0;
    hopCounter = 0;
    slow.fill (0.0f);
    fast.fill (0.0f);
    hasData = false;
    bandPower = 0.0;
    bandFloor = 0.0f;
    targetScore = 0.0f;
    score = 0.0f;
}

void SibilanceDetector::setParams (const model::DeEssParams& newParams) noexcept
{
    remembered = newParams;
    params = newParams;
    scoreSmoothing = onePole (kScoreSmoothingSeconds, sampleRate);
    thresholdDb = newParams.thresholdDb;
    const auto h = std::clamp ((-45.0 - thresholdDb) / 35.0, 0.0, 1.0);
    floorK = 1.0 - 2.0 * h * h * h;
    thresholdPower = powerDbToRatio (thresholdDb);
    fullActionPower = powerDbToRatio (thresholdDb + kFullActionDb);
}

double SibilanceDetector::bandLevelDb() const noexcept
{
    return ratioToPowerDb (bandPower + kPowerOffset);
}

void SibilanceDetector::doHop() noexcept
{
    if (!fftReady)
        return;

    // Oldest sample first: x[k] = ring[(write position + k) mod 1024] × w[k], packed as
    // z[n] = x[2n] + i x[2n + 1].
    constexpr int half = kFftSize / 2;
    for (int n = 0; n < half; ++n)
    {
        const auto k = 2 * n;
        packedRe[(size_t) n] = ring[(size_t) ((writePosition + k) % kFftSize)] * window[(size_t) k];
        packedIm[(size_t) n] = ring[(size_t) ((writePosition + k + 1) % kFftSize)] * window[(size_t) k + 1];
    }
    halfFft.perform (packedRe.data(), packedIm.data());

    // Bin powers first: max(1e-9, |X| × 4 / 1024)² taken as max(1e-18, |X|² × (4 / 1024)²),
    // which needs no square root.
    constexpr double powerScale = (4.0 / kFftSize) * (4.0 / kFftSize);
    for (int b = 0; b < kNumBins; ++b)
    {
        // X[b] = E[b] + e^(−2πib/1024) O[b], with E and O the spectra of the even and odd samples.
        const auto zi = (size_t) (b % half), mi = (size_t) ((half - b) % half); // Z[b] and Z[N/2 − b]
        const double zRe = packedRe[zi], zIm = packedIm[zi], mRe = packedRe[mi], mIm = packedIm[mi];
        const auto evenRe = 0.5 * (zRe + mRe);
        const auto evenIm = 0.5 * (zIm - mIm);
        const auto oddRe = 0.5 * (zIm + mIm);
        const auto oddIm = -0.5 * (zRe - mRe);
        const auto& t = splitTwiddles[(size_t) b];
        const auto re = evenRe + t.real() * oddRe - t.imag() * oddIm;
        const auto im = evenIm + t.real() * oddIm + t.imag() * oddRe;
        binPower[(size_t) b] = (float) std::max (1.0e-18, (re * re + im * im) * powerScale);
    }

    if (hasData)
    {
        for (size_t b = 0; b < (size_t) kNumBins; ++b)
        {
            slow[b] += (float) ((binPower[b] - slow[b]) * slowCoeff);
            fast[b] += (float) ((binPower[b] - fast[b]) * fastCoeff);
        }
    }
    else
    {
        slow = binPower;
        fast = binPower;
    }
    hasData = true;

    // With f = b × bin width: the voice range is 300 Hz <= f < min(band low edge, 3000 Hz), the
    // band is low edge <= f < high edge; both are runs of consecutive bins.
    const auto binWidth = sampleRate / kFftSize;
    const auto voice = binRange (300.0, std::min (params.bandLowHz, 3000.0), binWidth);
    const auto band = binRange (params.bandLowHz, params.bandHighHz, binWidth);

    double voiceSlow = 0.0, voiceFast = 0.0, bandSlow = 0.0, bandFast = 0.0;
    for (auto b = voice.first; b < voice.second; ++b)
    {
        voiceSlow += slow[(size_t) b];
        voiceFast += fast[(size_t) b];
    }
    for (auto b = band.first; b < band.second; ++b)
    {
        bandSlow += slow[(size_t) b];
        bandFast += fast[(size_t) b];
    }
    const auto bandCount = band.second - band.first;

    const auto flatSlow = flatness (slow.data() + band.first, bandCount);
    const auto flatFast = flatness (fast.data() + band.first, bandCount);

    bandSlow = finiteNonNegative (bandSlow);
    bandFast = finiteNonNegative (bandFast);
    voiceSlow = finiteNonNegative (voiceSlow);
    voiceFast = finiteNonNegative (voiceFast);
    const auto ratioSlow = ratioToPowerDb ((bandSlow + kPowerOffset) / (voiceSlow + kPowerOffset));
    const auto ratioFast = ratioToPowerDb ((bandFast + kPowerOffset) / (voiceFast + kPowerOffset));

    const auto floorValue = finiteNonNegative (bandFloor);
    const auto novSlow = novelty (bandSlow, floorValue);
    const auto novFast = novelty (bandFast, floorValue);
    // The floor follows the sanitised band sum, so one bad frame cannot leave it non-finite.
    bandFloor = (float) (floorValue + (bandSlow - floorValue) * floorCoeff);

    const auto c = std::clamp ((double) params.character, 0.0, 1.0);
    auto pairScore = [c] (double flat, double nov, double ratio)
    {
        return finiteOrZero (c * flat) + finiteOrZero ((1.0 - c) * nov) +
               finiteOrZero (std::clamp (ratio / 24.0, 0.0, 1.0));
    };
    targetScore =
        (float) std::max (pairScore (flatSlow, novSlow, ratioSlow), pairScore (flatFast, novFast, ratioFast));
}
} // namespace deess::dsp
