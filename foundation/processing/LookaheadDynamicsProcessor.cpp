/*
 * Turns a lookahead parameter in milliseconds into a latency in samples and starts the meters
 * afresh at each prepare. The latency reported to JUCE and the one computed on request both go
 * through lookaheadSamplesAt, so they agree for the same rate and parameter value.
 */
#include "foundation/processing/LookaheadDynamicsProcessor.h"

#include "foundation/dsp/LookaheadDelay.h"

namespace qb::processing
{
LookaheadDynamicsProcessor::LookaheadDynamicsProcessor (
    const BusesProperties& buses, qb::parameters::SharedLayout::Factory makeLayout,
    qb::parameters::ExternalParameterSource* parameterSource,
    const qb::parameters::SourceCheckMessages& messages, const juce::String& lookaheadId, float fallbackMs)
    : SourcedModuleProcessor (buses, makeLayout, parameterSource, messages)
    , lookahead (source->findRawParameter (lookaheadId))
    , fallbackLookaheadMs (fallbackMs)
{
}

double LookaheadDynamicsProcessor::lookaheadMs() const noexcept
{
    // The source passed verification, so the read is complete; the fallback is only a guard.
    return lookahead.isComplete() ? (double) lookahead() : fallbackLookaheadMs;
}

int LookaheadDynamicsProcessor::lookaheadSamplesAt (double sampleRate) const noexcept
{
    return qb::dsp::lookaheadMsToSamples (lookaheadMs(), sampleRate);
}

void LookaheadDynamicsProcessor::refreshExternalLatency()
{
    // JUCE notifies listeners only when the number changes, so repeated refreshes with an unmoved
    // lookahead stay quiet.
    setLatencySamples (lookaheadSamplesAt (preparedRate));
}

void LookaheadDynamicsProcessor::prepareMetersAndLatency (double sampleRate, int meteredChannels)
{
    // Must be set before refreshExternalLatency, which computes from it; otherwise the latency
    // would be reported at the previous rate.
    preparedRate = sampleRate;
    publishedRate.store (sampleRate, std::memory_order_relaxed);
    refreshExternalLatency();

    // A request for 6 channels stores 2 and a negative one 0; both peak readers pass this count
    // on.
    meterChannels.store (juce::jlimit (0, 2, meteredChannels), std::memory_order_relaxed);
    inPeaks.reset();
    outPeaks.reset();
    grDb.store (0.0f, std::memory_order_relaxed);
}

float LookaheadDynamicsProcessor::meterInPeak (int channel) const noexcept
{
    return inPeaks.peak (channel, meterChannelCount());
}

float LookaheadDynamicsProcessor::meterOutPeak (int channel) const noexcept
{
    return outPeaks.peak (channel, meterChannelCount());
}

} // namespace qb::processing
