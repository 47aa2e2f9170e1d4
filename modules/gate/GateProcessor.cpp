/*
 * Connects the gate engine to the host's buses and publishes its results for the views. The
 * constructor caches access to the raw parameters, prepareToPlay() sizes the engine and the
 * display lanes, and processBlock() takes a fresh snapshot, runs the engine on the main bus and
 * then stores levels and reduction. The engine's results are read after its process() call, since
 * they describe the block just finished.
 */
#include "modules/gate/GateProcessor.h"

#include "foundation/dsp/LookaheadDelay.h"
#include "modules/gate/ParameterLayout.h"

#include <algorithm>

namespace gate
{
GateProcessor::GateProcessor (qb::parameters::ExternalParameterSource* s)
    : LookaheadDynamicsProcessor (stereoBusesWithSidechain(), createParameterLayout, s,
                                  {"Unsupported native Gate parameter",
                                   "Incomplete external Gate parameter source",
                                   "Incompatible external Gate parameter source"},
                                  kLookaheadMsId, model::kDefaultLookaheadMs)
{
    // Parameters are looked up by name once here, so the audio thread can build its snapshots from
    // `raw` without string searches.
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); }, raw);
}

GateProcessor::~GateProcessor() = default;

void GateProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto* mainIn = getBus (true, 0);
    prepareMetersAndLatency (sampleRate, mainIn != nullptr ? mainIn->getNumberOfChannels() : 0);
    // The snapshot goes in before prepare(), which derives follower times, hold and lookahead from
    // it.
    engine.setParams (buildParams (raw));
    engine.prepare (sampleRate, maximumBlockSize);

    detectorDb.store ((float) dsp::GateEngine::kSilenceDb, std::memory_order_relaxed);

    levelFifo.prepare (sampleRate);
    // Allocated here so that processBlock() can fill the lanes without allocating; a negative
    // block size counts as 0.
    levelLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
    openLevelLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
}

void GateProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    const auto snapshot = buildParams (raw);
    engine.setParams (snapshot);
    // The length is set separately because setParams() just stores the snapshot and does not move
    // the delay.
    engine.setLookaheadSamples (qb::dsp::lookaheadMsToSamples (snapshot.lookaheadMs, engine.sampleRate()));

    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;
    if (const auto* bus = getBus (true, 1);
        bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() >= 2)
    {
        const auto first = bus->getChannelIndexInProcessBlockBuffer (0);
        // Both sidechain channels must exist in the buffer; otherwise the pointers stay null and
        // the engine keys from the main input.
        if (first + 1 < buffer.getNumChannels())
        {
            sidechainLeft = buffer.getReadPointer (first);
            sidechainRight = buffer.getReadPointer (first + 1);
        }
    }

    auto main = getBusBuffer (buffer, true, 0);
    meterAround (main, [&] { engine.process (main, sidechainLeft, sidechainRight); });

    const auto reduction = (float) engine.blockReductionDb();
    const auto level = (float) engine.detectorLevelDb();
    grDb.store (reduction, std::memory_order_relaxed);
    detectorDb.store (level, std::memory_order_relaxed);
    blockCounter.fetch_add (1, std::memory_order_relaxed);

    // A block longer than the lanes is still gated and metered, but left out of the level display.
    if (n > 0 && n <= (int) levelLane.size())
    {
        std::fill_n (levelLane.begin(), n, level);
        // One value stands for the whole block: a level of −50 dB with 40 dB of reduction fills
        // this lane with −90.
        std::fill_n (openLevelLane.begin(), n, level - reduction);
        levelFifo.push (levelLane.data(), openLevelLane.data(), n); // a full FIFO drops this block only
    }
}
} // namespace gate
