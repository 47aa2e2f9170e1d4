// The compressor's audio path (audio thread): key, gain, lookahead, gain and saturation, makeup,
// output forming, meters and history. Allocation-free; every buffer is sized in prepareToPlay.

#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/Finite.h"

#include <cmath>

namespace qb::comp
{
namespace
{
// The output meter's and the makeup's silence; the floor of the colour stage's level.
constexpr float kSilenceDb = -100.0f;
constexpr double kColorFloorDb = -120.0;
// The level of a steady signal the automatic makeup restores.
constexpr float kMakeupReferenceDb = -18.0f;

float peakDbOf (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, numSamples));
    // −100 dB is a floor as well as the value for silence: a peak of 0.000001, which is −120 dB,
    // also reads −100.
    return juce::Decibels::gainToDecibels (peak, kSilenceDb);
}

// Non-finite samples count as silence from the processor's input on, so a NaN never reaches a
// detector, a filter, a delay line, the oversampler or the DC blocker.
void sanitise (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = qb::dsp::finiteOrZero (data[i]);
}

float sanitisedNonNegative (float v) noexcept
{
    // A NaN, infinite or negative knee becomes 0, a hard knee.
    return std::isfinite (v) && v > 0.0f ? v : 0.0f;
}
} // namespace

float QuillbrookCompAudioProcessor::automaticMakeupDb (const dsp::CompParams& p) noexcept
{
    // Compares the raw parameter values exactly, so a steady setting costs four comparisons per
    // block. A NaN never equals itself and simply leads to a fresh calculation.
    if (makeupCache.valid && makeupCache.thresholdDb == p.thresholdDb && makeupCache.ratio == p.ratio &&
        makeupCache.kneeDb == p.kneeDb && makeupCache.rangeDb == p.rangeDb)
        return makeupCache.makeupDb;

    // The reduction the static curve applies to a steady −18 dB, with the user's own knee.
    const float threshold = std::isfinite (p.thresholdDb) ? p.thresholdDb : 0.0f;
    // With threshold −30, ratio 4 and no knee, the overshoot is 12 dB and the slope 0.75, so g is
    // −9 and the makeup +9 dB. A range of 6 dB would limit both to 6. Attack, release and style
    // play no part.
    const float g = dsp::staticGainDb (kMakeupReferenceDb - threshold, sanitisedNonNegative (p.kneeDb),
                                       dsp::curveSlope (p.ratio), p.rangeDb);
    // The key holds the values as they came in, before sanitising, because the check above
    // compares against those.
    makeupCache = {true, p.thresholdDb, p.ratio, p.kneeDb, p.rangeDb, -g};
    return -g;
}

void QuillbrookCompAudioProcessor::applyGainAndSaturation (juce::AudioBuffer<float>& buffer, int numChannels,
                                                           int numSamples, int hq, float amount,
                                                           float character) noexcept
{
    // Selects the stages and the oversampler together, as the stages must run at the rate they
    // were prepared for.
    const int path = hq == 0 ? 0 : (hq == 1 ? 1 : 2);
    auto& stages = path == 0 ? colorStages1x : (path == 1 ? colorStages2x : colorStages4x);
    auto* oversampler = path == 1 ? oversampler2x.get() : (path == 2 ? oversampler4x.get() : nullptr);

    // Coming back to a rate used earlier must not replay what its filters held back then.
    if (path != lastSaturationPath)
    {
        // Right after prepareToPlay there is no earlier path, so the freshly prepared filters need
        // no reset.
        if (lastSaturationPath >= 0)
        {
            if (oversampler != nullptr)
                oversampler->reset();
            for (auto& s : stages)
                s.reset();
        }
        lastSaturationPath = path;
    }

    // Both totals run over all channels, so the colour meter shows one mean level for the block
    // rather than a level per channel.
    double sumSquares = 0.0;
    std::int64_t count = 0;

    if (oversampler == nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            sumSquares += dsp::applyGainAndColor (buffer.getWritePointer (c), numSamples,
                                                  gainBuffers.getReadPointer (c), numSamples, 1, amount,
                                                  character, stages[(size_t) c]);
        count = (std::int64_t) numChannels * numSamples;
    }
    else
    {
        // The gain stays at the base rate: for 512 samples at 4x, the stage gets 2048 audio
        // samples and 512 gain values, and the factor relates the two.
        const int factor = path == 1 ? 2 : 4;
        // A view of the buffer's main channels, not a copy. processSamplesDown therefore writes
        // its result straight back into the buffer, and sidechain channels behind them are left
        // alone.
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) numSamples);
        auto up = oversampler->processSamplesUp (block);
        const int upSamples = (int) up.getNumSamples();
        for (int c = 0; c < numChannels; ++c)
            sumSquares += dsp::applyGainAndColor (up.getChannelPointer ((size_t) c), upSamples,
                                                  gainBuffers.getReadPointer (c), numSamples, factor, amount,
                                                  character, stages[(size_t) c]);
        oversampler->processSamplesDown (block);
        // The squares were summed at the raised rate, so the divisor has to count those samples: 2
        // channels of 512 at 4x make 4096. Dividing by the base-rate count would read about 6 dB
        // too high.
        count = (std::int64_t) numChannels * upSamples;
    }

    // The test for a positive sum keeps the logarithm away from zero, and a NaN sum fails it too,
    // so both cases show the floor.
    const double level =
        count > 0 && sumSquares > 0.0 ? qb::dsp::ratioToPowerDb (sumSquares / (double) count) : kColorFloorDb;
    colorDb.store ((float) std::max (level, kColorFloorDb), std::memory_order_relaxed);
}

// The key is taken and the gain computed before the lookahead delay runs, so the gain for a peak
// is ready that many samples before the delayed peak is multiplied. The buffer is worked on in
// place, which makes the order of the steps below binding.
void QuillbrookCompAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // The main bus comes first in the buffer; never more channels than were prepared.
    const int numChannels =
        std::min ({getMainBusNumInputChannels(), preparedChannels, buffer.getNumChannels()});
    // The key, gain and dry buffers hold preparedBlockSize samples, and growing them here would
    // allocate. A longer block passes through unchanged, with meters and history left as they
    // were.
    if (n <= 0 || numChannels <= 0 || n > preparedBlockSize)
        return;

    for (int c = 0; c < numChannels; ++c)
        sanitise (buffer.getWritePointer (c), n);

    // Has to be read here, before the processing overwrites the input in place.
    inputDb.store (peakDbOf (buffer, numChannels, n), std::memory_order_relaxed);

    // Parameters, read once for the block.
    const auto params = buildCompParams (rawParams);
    const float amount = std::clamp (rawParams.get (RawParams::colorAmount, 0.0f) / 100.0f, 0.0f, 1.0f);
    const float character =
        std::clamp (rawParams.get (RawParams::colorCharacter, 0.0f) / 100.0f, -1.0f, 1.0f);
    const float manualMakeupDb = rawParams.get (RawParams::makeupDb, 0.0f);
    const float hqValue = rawParams.get (RawParams::hq, 0.0f);
    // The same conversion as in updateLatency, so the comparison with lastHq below is like for
    // like.
    const int hq = std::isfinite (hqValue) ? (int) hqValue : 0;
    const float lookaheadMs = rawParams.get (RawParams::lookaheadMs, 0.0f);
    const float mixPercent = rawParams.get (RawParams::mix, 100.0f);
    const float highPassHz = rawParams.get (RawParams::scHighPassHz, 20.0f);
    const float lowPassHz = rawParams.get (RawParams::scLowPassHz, 20000.0f);
    const bool externalKey = rawParams.isOn (RawParams::scExternal, false);
    const bool listenToKey = rawParams.isOn (RawParams::scListen, false);
    const bool autoMakeup = rawParams.isOn (RawParams::makeupAuto, false);
    const bool auditionNow = auditioning.load (std::memory_order_relaxed);

    // Compares samples, not milliseconds: at 48 kHz a move from 5 ms to 5.005 ms still rounds to
    // 240 and changes nothing. Running before the delays are used lets the new lengths apply to
    // the whole block.
    if (hq != lastHq || lookaheadSamplesFor (lookaheadMs) != lastLookaheadSamples)
        updateLatency();

    // Key source: the undelayed main input, the external sidechain, or silence when the
    // sidechain is asked for but not connected.
    const auto* sidechainBus = getBus (true, 1);
    const int sidechainChannels =
        (sidechainBus != nullptr && sidechainBus->isEnabled()) ? sidechainBus->getNumberOfChannels() : 0;
    // The sidechain's channels follow the main input's in the buffer, so their first index is the
    // main channel count.
    const int sidechainStart = getMainBusNumInputChannels();
    const bool sidechainUsable = sidechainChannels > 0 && buffer.getNumChannels() >= sidechainStart + 1;
    // With a stereo main bus, a mono sidechain and 3 buffer channels this is min (1, 3 − 2) = 1.
    const int sidechainAvailable =
        sidechainUsable ? std::min (sidechainChannels, buffer.getNumChannels() - sidechainStart) : 0;

    // At 20 Hz and 20 kHz the filter is bypassed, so the key is then an exact copy of its source.
    const bool filtersActive = highPassHz > 20.0f || lowPassHz < 20000.0f;
    const bool cornersFinite = std::isfinite (highPassHz) && std::isfinite (lowPassHz);

    // Runs over the prepared channels, not just those in this block, because computeGain reads a
    // key for each of them. A surplus channel left uncleared would feed an old key into the stereo
    // link.
    for (int c = 0; c < preparedChannels; ++c)
    {
        auto* key = keyBuffers.getWritePointer (c);
        const float* src = nullptr;
        if (c < numChannels)
        {
            // A channel beyond the sidechain's last one repeats that last one, so a mono sidechain
            // drives both sides of a stereo signal.
            if (!externalKey)
                src = buffer.getReadPointer (c);
            else if (sidechainAvailable > 0)
                src = buffer.getReadPointer (sidechainStart + std::min (c, sidechainAvailable - 1));
        }

        if (src == nullptr)
        {
            juce::FloatVectorOperations::clear (key, n);
            continue;
        }

        auto& filter = sidechainFilters[(size_t) c];
        // Non-finite corners are not passed on; the filter keeps the design it had.
        if (cornersFinite)
            filter.setCorners (highPassHz, lowPassHz);

        if (filtersActive)
        {
            for (int i = 0; i < n; ++i)
                key[i] = (float) filter.processSample ((double) src[i]);
        }
        else
        {
            juce::FloatVectorOperations::copy (key, src, n);
            sanitise (key, n); // the sidechain channels arrive unsanitised
        }
    }

    // Gain.
    engine.computeGain (keyBuffers.getArrayOfReadPointers(), n, params,
                        gainBuffers.getArrayOfWritePointers());
    detectorDb.store ((float) engine.getBlockMaxLevelDb(), std::memory_order_relaxed);
    float largestReduction = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        // Gains are 0 or negative, so the minimum is the deepest reduction: −6 dB is shown as 6.
        const auto range = juce::FloatVectorOperations::findMinAndMax (gainBuffers.getReadPointer (c), n);
        largestReduction = std::max (largestReduction, -range.getStart());
    }
    grDb.store (largestReduction, std::memory_order_relaxed);

    // The automatic value replaces the manual one; they are not added.
    const float makeup = autoMakeup ? automaticMakeupDb (params) : manualMakeupDb;
    makeupDb.store (makeup, std::memory_order_relaxed);

    // Dry copy aligned with the full latency, then the lookahead delay on the signal itself.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto* dry = dryBuffers.getWritePointer (c);
        // The copy has to come before the lookahead delay, which overwrites data. Both signals
        // line up again once the oversampler has added its latency; otherwise mixing them would
        // colour the sound like a comb filter.
        juce::FloatVectorOperations::copy (dry, data, n);
        dryDelay.processBlock (c, dry, n);
        lookaheadDelay.processBlock (c, data, n);
    }

    applyGainAndSaturation (buffer, numChannels, n, hq, amount, character);

    // Reaches the processed signal alone, not the dry copy, so at a lower mix the makeup lifts
    // just the processed share. It also counts in the audition difference.
    if (makeup != 0.0f)
    {
        // Single precision as 10^(dB / 20): juce::Decibels' 10^(dB × 0.05) rounds differently.
        const float gain = makeup <= kSilenceDb ? 0.0f : std::pow (10.0f, makeup / 20.0f);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), gain, n);
    }

    // Output: audition (processed − dry), key listening, or the mix.
    const float mix = std::clamp ((std::isfinite (mixPercent) ? mixPercent : 100.0f) / 100.0f, 0.0f, 1.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        const auto* dry = dryBuffers.getReadPointer (c);
        // Audition wins over key listening, and both ignore the mix. At a mix of 1 no branch runs,
        // since data already holds the processed signal.
        if (auditionNow)
            juce::FloatVectorOperations::subtract (data, dry, n);
        else if (listenToKey)
            juce::FloatVectorOperations::copy (data, keyBuffers.getReadPointer (c), n);
        else if (mix <= 0.0f)
            juce::FloatVectorOperations::copy (data, dry, n);
        else if (mix < 1.0f)
        {
            // Scaling comes first, so that the dry part is not scaled as well: a mix of 0.25 gives
            // 0.25 × processed + 0.75 × dry.
            juce::FloatVectorOperations::multiply (data, mix, n);
            juce::FloatVectorOperations::addWithMultiply (data, dry, 1.0f - mix, n);
        }
    }

    // Measured after the output is formed, so it shows what leaves the module, audition and
    // listening included. It has to precede writeHistory, which copies the published meter values
    // into the record.
    outputDb.store (peakDbOf (buffer, numChannels, n), std::memory_order_relaxed);
    writeHistory (n);
}

} // namespace qb::comp
