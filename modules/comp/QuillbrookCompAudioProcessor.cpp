/*
 * Prepares what the audio path works with, derives its latency and keeps the level history.
 * prepareToPlay sizes the buffers, delays and oversamplers, then has updateLatency publish the
 * delay and refreshExternalLatency report it. processBlock calls updateLatency again when HQ or
 * the lookahead in samples differs from the remembered values, and leaves the reporting to the
 * message thread. It ends by calling writeHistory, whose records a reader on another thread
 * fetches through historyRecord.
 */
#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include "foundation/dsp/HalfBandOversampler.h"
#include "modules/comp/ParameterLayout.h"

#include <cmath>

namespace qb::comp
{
namespace
{
// Sizes both delay lines, so it must not fall below the top of the Lookahead parameter's range.
constexpr float kMaxLookaheadMs = 15.0f;
} // namespace

QuillbrookCompAudioProcessor::QuillbrookCompAudioProcessor (bool,
                                                            qb::parameters::ExternalParameterSource* src)
    : SourcedModuleProcessor (stereoBusesWithSidechain(), createParameterLayout, src,
                              {"Unsupported native Comp parameter",
                               "Incomplete external Comp parameter source",
                               "Incompatible external Comp parameter source"})
    , levelHistory (std::make_unique<std::array<HistorySlot, kHistorySize>>())
{
    // Identifiers are looked up here once; the audio thread then reads through rawParams without
    // string searches.
    rawParams = cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); });
}

QuillbrookCompAudioProcessor::~QuillbrookCompAudioProcessor() = default;

void QuillbrookCompAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const int channels = std::max (1, getMainBusNumInputChannels());
    const int maxBlock = std::max (1, maximumBlockSize);
    sampleRate = newSampleRate;
    // processBlock limits its channels and block length to these two values, because the buffers
    // below are sized from them.
    preparedChannels = channels;
    preparedBlockSize = maxBlock;

    engine.prepare (sampleRate, maxBlock, channels);
    engine.reset();

    // Separate sets per rate let HQ switch on the audio thread without preparing or allocating: a
    // stage keeps the rate it was prepared for.
    const auto makeStages = [channels] (double rate)
    {
        std::vector<dsp::ColorStage> stages ((size_t) channels);
        for (auto& s : stages)
            s.prepare (rate);
        return stages;
    };
    const double baseRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    colorStages1x = makeStages (baseRate);
    colorStages2x = makeStages (2.0 * baseRate);
    colorStages4x = makeStages (4.0 * baseRate);

    // The second argument counts doublings: 1 gives 2x and 2 gives 4x, the factors
    // applyGainAndSaturation works with.
    oversampler2x = qb::dsp::makeHalfBandOversampler (channels, 1, maxBlock);
    oversampler4x = qb::dsp::makeHalfBandOversampler (channels, 2, maxBlock);

    gainBuffers.setSize (channels, maxBlock);
    gainBuffers.clear();

    // The dry line has to hold the longest lookahead plus the 4x oversampler's latency, with 1 ms
    // to spare for rounding. If that latency were 60 samples at 48 kHz, or 1.25 ms, the line would
    // get 17.25 ms, or 828 samples, for a largest need of 720 + 60 = 780.
    const double latency4xMs =
        sampleRate > 0.0 ? (double) oversampler4x->getLatencyInSamples() * 1000.0 / sampleRate : 0.0;
    lookaheadDelay.prepare (sampleRate, kMaxLookaheadMs, channels);
    dryDelay.prepare (sampleRate, (float) (latency4xMs + kMaxLookaheadMs + 1.0), channels);
    lookaheadDelay.reset();
    dryDelay.reset();

    sidechainFilters.assign ((size_t) channels, {});
    for (auto& f : sidechainFilters)
        f.prepare (sampleRate); // designed at once for 20 Hz and 20 kHz

    keyBuffers.setSize (channels, maxBlock);
    keyBuffers.clear();
    dryBuffers.setSize (channels, maxBlock);
    dryBuffers.clear();

    makeupCache.valid = false;
    inputDb.store (-100.0f, std::memory_order_relaxed);
    outputDb.store (-100.0f, std::memory_order_relaxed);
    grDb.store (0.0f, std::memory_order_relaxed);
    detectorDb.store (-100.0f, std::memory_order_relaxed);
    makeupDb.store (0.0f, std::memory_order_relaxed);
    colorDb.store (-120.0f, std::memory_order_relaxed);
    historySampleRate.store (sampleRate, std::memory_order_relaxed);

    lastHq = -1;
    lastLookaheadSamples = -1;
    // Unlike the two values above, which updateLatency replaces at once, this −1 lasts until the
    // first block and tells it that no earlier colour path needs clearing.
    lastSaturationPath = -1;
    // Needs the oversamplers and both delay lines ready, since it reads the former's latency and
    // sets the latter's lengths. The report has to follow it, or it would send the old figure.
    updateLatency();
    refreshExternalLatency();
}

int QuillbrookCompAudioProcessor::lookaheadSamplesFor (float lookaheadMs) const noexcept
{
    // The negated comparisons also catch NaN, for which a plain <= 0 test would be false.
    if (!(sampleRate > 0.0) || !(lookaheadMs > 0.0f) || !std::isfinite (lookaheadMs))
        return 0;
    // Rounds halves away from zero: 5 ms at 44100 Hz is 220.5 samples and gives 221.
    return (int) std::lround ((double) lookaheadMs * sampleRate / 1000.0);
}

void QuillbrookCompAudioProcessor::updateLatency() noexcept
{
    const float hqValue = rawParams.get (RawParams::hq, 0.0f);
    const int hq = std::isfinite (hqValue) ? (int) hqValue : 0;
    const int lookaheadSamples = lookaheadSamplesFor (rawParams.get (RawParams::lookaheadMs, 0.0f));

    double oversamplerLatency = 0.0;
    if (hq == 1 && oversampler2x != nullptr)
        oversamplerLatency = (double) oversampler2x->getLatencyInSamples();
    else if (hq == 2 && oversampler4x != nullptr)
        oversamplerLatency = (double) oversampler4x->getLatencyInSamples();

    // The published latency and the dry delay share this one rounded figure, so they cannot differ
    // by a sample. A lookahead of 240 with an oversampler latency of 60.4 gives 300.
    const int latency = lookaheadSamples + (int) std::llround (oversamplerLatency);
    blockLatency.publish (latency);

    lastHq = hq;
    lastLookaheadSamples = lookaheadSamples;
    // The processed signal gets the lookahead alone because the oversampler adds its own latency
    // later. The dry copy bypasses the oversampler and has to be delayed by the whole sum.
    lookaheadDelay.setDelaySamples (lookaheadSamples);
    dryDelay.setDelaySamples (latency);
}

//==============================================================================
QuillbrookCompAudioProcessor::LevelRecord
QuillbrookCompAudioProcessor::historyRecord (std::uint64_t n) const noexcept
{
    // Record 8192 lands in slot 0 again, so a reader more than kHistorySize records behind gets
    // newer data in place of the one it asked for.
    const auto& slot = (*levelHistory)[(size_t) (n % (std::uint64_t) kHistorySize)];
    return {slot.inputDb.load (std::memory_order_relaxed), slot.outputDb.load (std::memory_order_relaxed),
            slot.grDb.load (std::memory_order_relaxed), slot.detectorDb.load (std::memory_order_relaxed),
            slot.numSamples.load (std::memory_order_relaxed)};
}

void QuillbrookCompAudioProcessor::writeHistory (int numSamples) noexcept
{
    // Relaxed is enough here because the audio thread is the sole writer of the count.
    const auto n = historyWriteCount.load (std::memory_order_relaxed);
    auto& slot = (*levelHistory)[(size_t) (n % (std::uint64_t) kHistorySize)];
    slot.inputDb.store (inputDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    slot.outputDb.store (outputDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    slot.grDb.store (grDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    slot.detectorDb.store (detectorDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    slot.numSamples.store ((std::int32_t) numSamples, std::memory_order_relaxed);
    // The release store comes after the fields, so a reader that loads the new count with acquire
    // also sees the completed slot n. Raising the count earlier could expose a half-written
    // record.
    historyWriteCount.store (n + 1, std::memory_order_release);
}

} // namespace qb::comp
