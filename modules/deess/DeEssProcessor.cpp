/*
 * Connects the engine to the host's audio callback and to the views. Each block reads the
 * parameters once, configures the engine, runs it in place between the meters, then publishes the
 * results through atomics and the waveform FIFO. prepareToPlay must come first, since it sizes the
 * buffers that processBlock fills without allocating.
 */
#include "modules/deess/DeEssProcessor.h"

#include "foundation/dsp/LookaheadDelay.h"
#include "modules/deess/ParameterLayout.h"

#include <algorithm>

namespace deess
{
DeEssProcessor::DeEssProcessor (qb::parameters::ExternalParameterSource* s)
    : LookaheadDynamicsProcessor (stereoBuses(), createParameterLayout, s,
                                  {"Unsupported native DeEss parameter",
                                   "Incomplete external DeEss parameter source",
                                   "Incompatible external DeEss parameter source"},
                                  kLookaheadMsId, model::kDefaultLookaheadMs)
{
    engine.setAuditionBand (-1);
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); }, raw);
}

DeEssProcessor::~DeEssProcessor() = default;

void DeEssProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    prepareMetersAndLatency (sampleRate, getTotalNumInputChannels());
    // The snapshot goes in before prepare, which designs the band and sets the lookahead from it.
    engine.setParams (buildParams (raw));
    engine.prepare (sampleRate, maximumBlockSize);
    waveformFifo.prepare (sampleRate);
    // This size is also the longest block that processBlock will record for the waveform.
    monoLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
    reductionLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);

    detectorDb.store (-120.0f, std::memory_order_relaxed);
    for (auto& bin : spectrum)
        bin.store (0.0f, std::memory_order_relaxed);
    spectrumReady.store (false, std::memory_order_relaxed);
}

void DeEssProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();
    const auto c = buffer.getNumChannels();

    const auto snapshot = buildParams (raw);
    engine.setParams (snapshot);
    // The length comes from the same snapshot as the other settings, so one block never mixes two
    // parameter states.
    engine.setLookaheadSamples (qb::dsp::lookaheadMsToSamples (snapshot.lookaheadMs, engine.sampleRate()));

    // A block longer than the prepared size is still processed, but it adds nothing to the
    // waveform.
    const bool takeWaveform = n > 0 && c > 0 && n <= (int) monoLane.size();
    if (takeWaveform)
    {
        // The input is copied now because the engine overwrites the buffer. With one channel both
        // pointers are the same, and the average is that channel unchanged.
        const auto* a = buffer.getReadPointer (0);
        const auto* b = buffer.getReadPointer (c >= 2 ? 1 : 0);
        for (int i = 0; i < n; ++i)
            monoLane[(size_t) i] = (a[i] + b[i]) * 0.5f;
    }

    meterAround (buffer, [&] { engine.process (buffer); });

    const auto reduction = (float) engine.blockPeakReductionDb();
    grDb.store (reduction, std::memory_order_relaxed);
    const auto& detector = engine.detector();
    detectorDb.store ((float) detector.bandLevelDb(), std::memory_order_relaxed);
    const auto& slow = detector.slowSpectrum();
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i].store (slow[i], std::memory_order_relaxed);
    // The flag is only ever raised here; prepareToPlay lowers it.
    if (detector.hasSpectrum())
        spectrumReady.store (true, std::memory_order_relaxed);

    if (takeWaveform)
    {
        // The engine reports one peak per block, so the reduction lane is flat across the block.
        std::fill_n (reductionLane.begin(), n, reduction);
        waveformFifo.push (monoLane.data(), reductionLane.data(), n); // a full FIFO drops this block only
    }
}
} // namespace deess
