#include "modules/gate/GateProcessor.h"

#include "foundation/parameters/SourceVerification.h"
#include "modules/gate/ParameterLayout.h"

#include <stdexcept>

namespace gate
{
namespace
{
const qb::parameters::SourceCheckMessages kMessages{"Unsupported native Gate parameter",
                                                    "Incomplete external Gate parameter source",
                                                    "Incompatible external Gate parameter source"};

qb::parameters::ExternalParameterSource* checkedSource (qb::parameters::ExternalParameterSource* source)
{
    if (source == nullptr)
        throw std::invalid_argument (kMessages.incompleteSource);
    return source;
}

bool monoOrStereo (const juce::AudioChannelSet& s)
{
    return s == juce::AudioChannelSet::mono() || s == juce::AudioChannelSet::stereo();
}
} // namespace

juce::AudioProcessor::BusesProperties GateProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

GateProcessor::GateProcessor (qb::parameters::ExternalParameterSource* s)
    : RackModuleProcessor (makeBusesProperties())
    , parameterLayout (qb::parameters::SharedLayout::of (createParameterLayout))
    , source (checkedSource (s))
{
    setLatencySamples (0);
    qb::parameters::verifySource (*source, parameterLayout->parameters(), kMessages);
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); }, raw);
}

GateProcessor::~GateProcessor() = default;

bool GateProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    if (!monoOrStereo (in) || !monoOrStereo (out) || in != out)
        return false;
    const auto sidechain =
        layout.inputBuses.size() > 1 ? layout.getChannelSet (true, 1) : juce::AudioChannelSet();
    return sidechain.isDisabled() || monoOrStereo (sidechain);
}

void GateProcessor::reportLatency()
{
    const auto ms =
        raw.lookaheadMs.isComplete() ? (double) raw.lookaheadMs() : (double) model::kDefaultLookaheadMs;
    setLatencySamples (dsp::GateEngine::lookaheadMsToSamples (ms, preparedRate));
}

void GateProcessor::refreshExternalLatency()
{
    if (source != nullptr)
        reportLatency();
}

void GateProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    preparedRate = sampleRate;
    publishedRate.store (sampleRate, std::memory_order_relaxed);
    engine.setParams (buildParams (raw));
    engine.prepare (sampleRate, maximumBlockSize);
    reportLatency();

    const auto* mainIn = getBus (true, 0);
    meterChannels.store (juce::jlimit (0, 2, mainIn != nullptr ? mainIn->getNumberOfChannels() : 0),
                         std::memory_order_relaxed);
    inPeaks.reset();
    outPeaks.reset();
    grDb.store (0.0f, std::memory_order_relaxed);
    detectorDb.store ((float) dsp::GateEngine::kSilenceDb, std::memory_order_relaxed);

    levelFifo.prepare (sampleRate);
    levelLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
    openLevelLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
}

void GateProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    const auto snapshot = buildParams (raw);
    engine.setParams (snapshot);
    engine.setLookaheadSamples (
        dsp::GateEngine::lookaheadMsToSamples (snapshot.lookaheadMs, engine.sampleRate()));

    auto main = getBusBuffer (buffer, true, 0);
    const auto dt = preparedRate > 0.0 ? n / preparedRate : 0.0;
    const auto fall = qb::analysis::HeldPeaks::fallFactor (dt);
    if (n > 0)
        inPeaks.update (main, meterChannelCount(), fall, dt > 0.0);

    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;
    if (const auto* bus = getBus (true, 1);
        bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() >= 2)
    {
        const auto first = bus->getChannelIndexInProcessBlockBuffer (0);
        if (first + 1 < buffer.getNumChannels())
        {
            sidechainLeft = buffer.getReadPointer (first);
            sidechainRight = buffer.getReadPointer (first + 1);
        }
    }

    engine.process (main, sidechainLeft, sidechainRight);

    if (n > 0)
        outPeaks.update (main, meterChannelCount(), fall, dt > 0.0);

    const auto reduction = (float) engine.blockReductionDb();
    const auto level = (float) engine.detectorLevelDb();
    grDb.store (reduction, std::memory_order_relaxed);
    detectorDb.store (level, std::memory_order_relaxed);
    blockCounter.fetch_add (1, std::memory_order_relaxed);

    if (n > 0 && n <= (int) levelLane.size())
    {
        std::fill_n (levelLane.begin(), n, level);
        std::fill_n (openLevelLane.begin(), n, level - reduction);
        levelFifo.push (levelLane.data(), openLevelLane.data(), n); // a full FIFO drops this block only
    }
}

float GateProcessor::meterInPeak (int channel) const noexcept
{
    return inPeaks.peak (channel, meterChannelCount());
}

float GateProcessor::meterOutPeak (int channel) const noexcept
{
    return outPeaks.peak (channel, meterChannelCount());
}

juce::RangedAudioParameter* GateProcessor::parameterForControl (const juce::String& id) const
{
    return source->findParameter (id);
}

qb::parameters::RawParameterRead GateProcessor::rawParameterForControl (const juce::String& id) const
{
    return source->findRawParameter (id);
}

void GateProcessor::toggleAB()
{
    source->toggleComparison();
}

void GateProcessor::copyAbToOther()
{
    source->copyComparisonToOther();
}

bool GateProcessor::abActiveIsA() const
{
    return source->isComparisonAActive();
}
} // namespace gate
