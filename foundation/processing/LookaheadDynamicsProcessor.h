#pragma once

#include "foundation/analysis/HeldPeaks.h"
#include "foundation/parameters/RawParameterRead.h"
#include "foundation/processing/SourcedModuleProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qb::processing
{
/** A SourcedModuleProcessor for a dynamics kind that looks ahead by a parameter in milliseconds
    and meters its main bus (De-Ess, Gate). Its latency is the lookahead at the prepared rate,
    reported at each prepare and at each refresh from the rack's timer; between them the rack
    aligns from lookaheadSamplesAt, which reads the parameter itself. For the views it publishes
    input and output peaks held with a 20 dB/s fall, the last block's gain reduction and the
    prepared rate.

    Threads: refreshExternalLatency on the message thread; preparation (prepareMetersAndLatency)
    on the thread that changes the rack, never while processing; meterAround on the audio thread;
    the published values from any thread (relaxed atomics; neighbouring blocks may mix). */
class LookaheadDynamicsProcessor : public SourcedModuleProcessor
{
public:
    /** Re-reports the latency from the current lookahead at the prepared rate (0 before the first
        prepare). Message thread, from the rack's 30 Hz timer. */
    void refreshExternalLatency();

    /** The current lookahead in samples at `sampleRate`, from the parameter itself rather than
        the latency last reported. Any thread, the audio thread included. */
    int lookaheadSamplesAt (double sampleRate) const noexcept;

    /** Linear peaks held with a 20 dB/s fall; 0 for a channel outside 0 .. meterChannelCount() − 1. */
    float meterInPeak (int channel) const noexcept;
    float meterOutPeak (int channel) const noexcept;
    int meterChannelCount() const noexcept { return meterChannels.load (std::memory_order_relaxed); }

    /** The rate of the last prepare, 0 before the first. Published for the views: the base
        class's rate is a plain double that the preparing thread writes while a view may read it. */
    double preparedSampleRate() const noexcept { return publishedRate.load (std::memory_order_relaxed); }

    /** Largest gain reduction of the last block, dB, positive. Published once per block. */
    std::atomic<float> grDb{0.0f};

protected:
    /** As SourcedModuleProcessor, with the identifier of the lookahead parameter (in ms) and the
        lookahead assumed should its read ever be incomplete. */
    LookaheadDynamicsProcessor (const BusesProperties& buses,
                                qb::parameters::SharedLayout::Factory makeLayout,
                                qb::parameters::ExternalParameterSource* parameterSource,
                                const qb::parameters::SourceCheckMessages& messages,
                                const juce::String& lookaheadId, float fallbackMs);

    /** The shared part of prepareToPlay: takes and publishes the rate, reports the latency at it,
        meters the first `meteredChannels` channels (at most 2) from silence and clears grDb. */
    void prepareMetersAndLatency (double sampleRate, int meteredChannels);

    /** Takes the input peaks of `mainBus`, runs `process` (which changes it in place), then takes
        the output peaks; an empty block changes no meter. Audio thread. */
    template<typename Process>
    void meterAround (const juce::AudioBuffer<float>& mainBus, Process&& process)
    {
        const auto n = mainBus.getNumSamples();
        const auto dt = preparedRate > 0.0 ? n / preparedRate : 0.0;
        const auto fall = qb::analysis::HeldPeaks::fallFactor (dt);
        if (n > 0)
            inPeaks.update (mainBus, meterChannelCount(), fall, dt > 0.0);

        process();

        if (n > 0)
            outPeaks.update (mainBus, meterChannelCount(), fall, dt > 0.0);
    }

private:
    double lookaheadMs() const noexcept;

    qb::parameters::RawParameterRead lookahead;
    const double fallbackLookaheadMs;

    double preparedRate = 0.0;
    std::atomic<double> publishedRate{0.0};
    std::atomic<int> meterChannels{0};
    qb::analysis::HeldPeaks inPeaks, outPeaks;
};

} // namespace qb::processing
