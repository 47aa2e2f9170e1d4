/*
 * Runs the limiter on each block: cleans and trims the input, keeps a dry copy, limits at 1x, 2x
 * or 4x the sample rate, then meters the result or replaces it with the dry-minus-limited
 * difference. prepareToPlay sizes all three paths up front, so a quality change while playing only
 * selects another one. updateLatency ties the current style and quality to the published latency
 * and to the dry delay. Levels and gain reduction leave through relaxed atomics.
 */
#include "modules/limit/QuillbrookLimitAudioProcessor.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/Finite.h"
#include "foundation/dsp/HalfBandOversampler.h"
#include "modules/limit/ParameterLayout.h"

#include <cmath>
#include <cstring>

namespace qb::limit
{
namespace
{
// The trim's silence and the meters' floor.
constexpr float kSilenceDb = -100.0f;

// In single precision as 10^(dB / 20): juce::Decibels computes 10^(dB × 0.05), which rounds
// differently, and Decibels.h works in double.
float dbToGain (float db) noexcept
{
    // At −100 dB and below, and for NaN, the comparison fails and the gain is exactly 0; −6 dB
    // gives about 0.501.
    return db > kSilenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// The level of a block's largest magnitude.
float peakDb (const float* data, int n) noexcept
{
    const float magnitude = largestMagnitudeOf (data, n);
    // A silent block has magnitude 0 and reads as the −100 dB floor instead of minus infinity.
    return juce::Decibels::gainToDecibels (magnitude, kSilenceDb);
}

float lookaheadMsForStyle (int style) noexcept
{
    return styleRow (style).lookaheadMs;
}
} // namespace

QuillbrookLimitAudioProcessor::QuillbrookLimitAudioProcessor (bool,
                                                              qb::parameters::ExternalParameterSource* src)
    : SourcedModuleProcessor (stereoBuses(), createParameterLayout, src,
                              {"Unsupported native Limit parameter",
                               "Incomplete external Limit parameter source",
                               "Incompatible external Limit parameter source"})
{
    // Looks the parameters up by id once; later reads go through rawParams. The lambda uses
    // source, so the base class must be constructed first.
    rawParams = cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); });
}

QuillbrookLimitAudioProcessor::~QuillbrookLimitAudioProcessor() = default;

void QuillbrookLimitAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const int channels = std::max (1, getMainBusNumInputChannels());
    const int maxBlock = std::max (1, maximumBlockSize);
    sampleRate = newSampleRate;
    preparedChannels = channels;
    preparedBlockSize = maxBlock;

    // Each engine gets its own rate and block length: 48 kHz with 512 samples becomes 96 kHz with
    // 1024 and 192 kHz with 2048.
    engine1x.prepare (sampleRate, channels, maxBlock);
    engine2x.prepare (2.0 * sampleRate, channels, 2 * maxBlock);
    engine4x.prepare (4.0 * sampleRate, channels, 4 * maxBlock);

    oversampler2x = qb::dsp::makeHalfBandOversampler (channels, 1, maxBlock);
    oversampler4x = qb::dsp::makeHalfBandOversampler (channels, 2, maxBlock);

    // Sized here so that processBlock can fill in the oversampled channel pointers without
    // allocating.
    oversampledChannels.assign ((size_t) channels, nullptr);

    // The dry line holds the longest latency (4x oversampling and the longest lookahead) with a
    // millisecond to spare; at least one sample.
    const double latency4xMs =
        sampleRate > 0.0 ? (double) oversampler4x->getLatencyInSamples() * 1000.0 / sampleRate : 0.0;
    // For example, an oversampler latency of 60 samples at 48 kHz is 1.25 ms, so the line holds
    // 4.75 ms, or 228 samples. The range check below also rejects NaN and keeps the rounded value
    // within an int.
    const double drySamples = (double) (float) (latency4xMs + 2.5 + 1.0) * sampleRate / 1000.0;
    dryLongest = std::isfinite (drySamples) && drySamples >= 1.5 && drySamples < 1.0e8
                     ? (int) std::lround (drySamples)
                     : 1;
    // A row is dryLongest samples of history followed by room for one block of the largest size.
    dryRowLength = dryLongest + maxBlock;
    dryHistory.assign ((size_t) channels * (size_t) dryRowLength, 0.0f);
    dryDelaySamples = 0;

    // Starting at the current setting keeps the first block from ramping up from a stale gain.
    inputGain = dbToGain (rawParams.get (RawParams::inGain, 0.0f));

    for (auto* meter : {&inputDbL, &inputDbR, &outputDbL, &outputDbR})
        meter->store (-100.0f, std::memory_order_relaxed);
    grDbL.store (0.0f, std::memory_order_relaxed);
    grDbR.store (0.0f, std::memory_order_relaxed);
    detectorDbL.store (-200.0f, std::memory_order_relaxed);
    detectorDbR.store (-200.0f, std::memory_order_relaxed);

    // −1 matches no real value. lastPath keeps it until the first block, while updateLatency fills
    // in the other two; that call needs the oversamplers and dryLongest set above.
    lastHq = -1;
    lastStyle = -1;
    lastPath = -1;
    updateLatency();
    refreshExternalLatency();
}

void QuillbrookLimitAudioProcessor::updateLatency() noexcept
{
    const auto s = buildParamsSnapshot (rawParams);
    // Counted at the base rate whichever engine runs, since the lookahead is a time: 2.5 ms at 48
    // kHz is 120 samples.
    const int lookaheadSamples =
        sampleRate > 0.0 ? (int) std::lround ((double) lookaheadMsForStyle (s.style) * sampleRate / 1000.0)
                         : 0;
    double oversamplerLatency = 0.0;
    if (s.hq == 2 && oversampler4x != nullptr)
        oversamplerLatency = (double) oversampler4x->getLatencyInSamples();
    else if (s.hq == 1 && oversampler2x != nullptr)
        oversamplerLatency = (double) oversampler2x->getLatencyInSamples();

    const int latency = lookaheadSamples + (int) std::llround (oversamplerLatency);
    blockLatency.publish (latency);
    lastHq = s.hq;
    lastStyle = s.style;
    // The clamp keeps the delayed read in processBlock inside the dry row.
    dryDelaySamples = std::clamp (latency, 0, dryLongest);
}

void QuillbrookLimitAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels =
        std::min ({getMainBusNumInputChannels(), preparedChannels, buffer.getNumChannels()});
    // The buffers are sized for preparedBlockSize, so a longer block returns here with its audio
    // and the meters unchanged.
    const int n = buffer.getNumSamples();
    if (numChannels < 1 || n < 1 || n > preparedBlockSize)
        return;

    // The trim, path choice, engine settings and final clamp use this one snapshot, so they agree
    // within the block.
    const auto snapshot = buildParamsSnapshot (rawParams);
    const bool delta = deltaSolo.load (std::memory_order_relaxed);

    // Non-finite input counts as silence before the trim, the oversampler and the engines.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            data[i] = qb::dsp::finiteOrZero (data[i]);
    }

    // Input trim, ramped linearly across the block when it moved.
    const float target = dbToGain (snapshot.inGainDb);
    if (target != inputGain)
    {
        // The ramp stops one step short of the target, which the next block starts from: 1.0 to
        // 0.5 over 4 samples applies 1, 0.875, 0.75 and 0.625.
        const float step = (target - inputGain) / (float) n;
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                data[i] *= inputGain + (float) i * step;
        }
    }
    else if (target != 1.0f)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), target, n);
    }
    inputGain = target;

    // The input into the dry line (its history ends with the block; the dry signal aligned with
    // the full latency is read from it for delta listening), and the input meters. The block's
    // dry delay is the one in force before a latency change below.
    const int dryDelay = dryDelaySamples;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        // Copied after the trim, so delta listening leaves the trim out of the difference, and
        // before the engine overwrites the buffer in place.
        std::memcpy (dryRow (c) + dryLongest, data, (size_t) n * sizeof (float));
        const float level = peakDb (data, n);
        if (c == 0)
            inputDbL.store (level, std::memory_order_relaxed);
        else if (c == 1)
            inputDbR.store (level, std::memory_order_relaxed);
    }

    if (snapshot.hq != lastHq || snapshot.style != lastStyle)
        updateLatency();

    const int path = snapshot.hq == 0 ? 0 : (snapshot.hq == 1 ? 1 : 2);
    auto& engine = path == 0 ? engine1x : (path == 1 ? engine2x : engine4x);
    auto* oversampler = path == 1 ? oversampler2x.get() : (path == 2 ? oversampler4x.get() : nullptr);

    // Coming back to an engine used earlier must not replay the audio it held back then.
    if (path != lastPath)
    {
        // −1 means this is the first block since prepareToPlay, so no path has held back audio
        // yet.
        if (lastPath >= 0)
        {
            engine.reset();
            if (oversampler != nullptr)
                oversampler->reset();
        }
        lastPath = path;
    }

    // Only the engine in use receives settings, so one just switched to gets its current values
    // here, after its reset and before it processes.
    engine.setParams (snapshot.engineParams());

    if (oversampler == nullptr)
    {
        engine.process (buffer.getArrayOfWritePointers(), numChannels, n);
    }
    else
    {
        // The block refers to the buffer's own memory, so processSamplesDown writes its result
        // straight back into the buffer.
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) n);
        auto up = oversampler->processSamplesUp (block);
        for (int c = 0; c < numChannels; ++c)
            oversampledChannels[(size_t) c] = up.getChannelPointer ((size_t) c);
        // Works in place on the oversampler's storage, which is what the downsampling then reads.
        engine.process (oversampledChannels.data(), numChannels, (int) up.getNumSamples());
        oversampler->processSamplesDown (block);

        // The downsampling filters can overshoot: clamp at the ceiling (positive), NaN mapping to 0.
        const float ceiling = std::isfinite (snapshot.ceilingDb)
                                  ? (float) qb::dsp::dbToGain ((double) snapshot.ceilingDb)
                                  : 1.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
            {
                const float y = data[i];
                const float bounded = std::min (std::max (y, -ceiling), ceiling);
                // y == y is false only for NaN, which the min and max would let through. With a
                // −0.3 dB ceiling, 1.02 comes out as about 0.966.
                data[i] = y == y ? bounded : 0.0f;
            }
        }
    }

    // With one channel, the right gain reduction and detector readings repeat the left.
    const int second = numChannels >= 2 ? 1 : 0;
    grDbL.store (engine.lastGrDb (0), std::memory_order_relaxed);
    grDbR.store (engine.lastGrDb (second), std::memory_order_relaxed);
    detectorDbL.store (engine.lastDetectorDb (0), std::memory_order_relaxed);
    detectorDbR.store (engine.lastDetectorDb (second), std::memory_order_relaxed);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        // With dryLongest 300 and a delay of 120, the block starts at index 300 and the delta
        // reads from 180, 120 samples earlier. The subtraction must come before the shift, which
        // moves the newest dryLongest samples to the front; the ranges can overlap, hence memmove.
        auto* history = dryRow (c);
        if (delta)
            juce::FloatVectorOperations::subtract (data, history + dryLongest - dryDelay, data, n);
        // With no latency the line holds still (only the block's copy is read).
        if (dryDelay > 0)
            std::memmove (history, history + n, (size_t) dryLongest * sizeof (float));
        // Measured last, so while delta is on the output meters show the difference signal.
        const float level = peakDb (data, n);
        if (c == 0)
            outputDbL.store (level, std::memory_order_relaxed);
        else if (c == 1)
            outputDbR.store (level, std::memory_order_relaxed);
    }
}

} // namespace qb::limit
