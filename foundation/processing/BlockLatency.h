#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qb::processing
{
/** A latency that a processor's own block processing changes (an oversampler switched in, a
    lookahead that follows a setting), published for the rack and reported to JUCE off the audio
    thread.

    JUCE's setLatencySamples tells the processor's listeners (updateHostDisplay) under their
    lock, so block processing never calls it: a block stores the latency it now plays with here,
    the rack aligns from latencyOfBlocks() on the audio thread and sums it where it reports its
    own latency, and the message thread (the rack's 30 Hz latency refresh) hands it to the
    processor with report(), whose listeners then hear of it there.

    Threads: publish on the audio thread or while preparing; latencyOfBlocks on any thread
    (lock-free); report on the message thread or while preparing, never while processing. */
class BlockLatency
{
public:
    /** The latency the following blocks play with, in samples. Lock-free. */
    void publish (int samples) noexcept { latency.store (samples, std::memory_order_release); }

    /** The latency last published, in samples. Lock-free, any thread. */
    int latencyOfBlocks() const noexcept { return latency.load (std::memory_order_acquire); }

    /** Reports the published latency through the processor's setLatencySamples when it differs
        from the one reported (which tells the processor's listeners). Not on the audio thread. */
    void report (juce::AudioProcessor& processor) const
    {
        const int samples = latencyOfBlocks();
        if (processor.getLatencySamples() != samples)
            processor.setLatencySamples (samples);
    }

private:
    std::atomic<int> latency{0};
};

} // namespace qb::processing
