#include "modules/deess/DeEssProcessor.h"

#include "foundation/parameters/SourceVerification.h"
#include "modules/deess/ParameterLayout.h"

#include <stdexcept>

namespace deess
{
namespace
{
const qb::parameters::SourceCheckMessages kMessages{"Unsupported native DeEss parameter",
                                                    "Incomplete external DeEss parameter source",
                                                    "Incompatible external DeEss parameter source"};

qb::parameters::ExternalParameterSource* checkedSource (qb::parameters::ExternalParameterSource* source)
{
    if (source == nullptr)
        throw std::invalid_argument (kMessages.incompleteSource);
    return source;
}
} // namespace

DeEssProcessor::DeEssProcessor (qb::parameters::ExternalParameterSource* s)
    : RackModuleProcessor (BusesProperties()
                               .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameterLayout (qb::parameters::SharedLayout::of (createParameterLayout))
    , source (checkedSource (s))
{
    engine.setAuditionBand (-1);
    setLatencySamples (0);
    qb::parameters::verifySource (*source, parameterLayout->parameters(), kMessages);
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); }, raw);
}

DeEssProcessor::~DeEssProcessor() = default;

bool DeEssProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& s)
    { return s == juce::AudioChannelSet::mono() || s == juce::AudioChannelSet::stereo(); };
    return monoOrStereo (in) && in == out;
}

void DeEssProcessor::reportLatency()
{
    const auto ms =
        raw.lookaheadMs.isComplete() ? (double) raw.lookaheadMs() : (double) model::kDefaultLookaheadMs;
    setLatencySamples (dsp::DeEssEngine::lookaheadMsToSamples (ms, preparedRate));
}

void DeEssProcessor::refreshExternalLatency()
{
    if (source != nullptr)
        reportLatency();
}

void DeEssProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    preparedRate = sampleRate;
    publishedRate.store (sampleRate, std::memory_order_relaxed);
    engine.setParams (buildParams (raw));
    engine.prepare (sampleRate, maximumBlockSize);
    reportLatency();
    waveformFifo.prepare (sampleRate);
    monoLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
    reductionLane.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);

    meterChannels.store (juce::jlimit (0, 2, getTotalNumInputChannels()), std::memory_order_relaxed);
    inPeaks.reset();
    outPeaks.reset();
    grDb.store (0.0f, std::memory_order_relaxed);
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
    engine.setLookaheadSamples (
        dsp::DeEssEngine::lookaheadMsToSamples (snapshot.lookaheadMs, engine.sampleRate()));

    const bool takeWaveform = n > 0 && c > 0 && n <= (int) monoLane.size();
    if (takeWaveform)
    {
        const auto* a = buffer.getReadPointer (0);
        const auto* b = buffer.getReadPointer (c >= 2 ? 1 : 0);
        for (int i = 0; i < n; ++i)
            monoLane[(size_t) i] = (a[i] + b[i]) * 0.5f;
    }

    const auto dt = preparedRate > 0.0 ? n / preparedRate : 0.0;
    const auto fall = qb::analysis::HeldPeaks::fallFactor (dt);
    if (n > 0)
        inPeaks.update (buffer, meterChannelCount(), fall, dt > 0.0);

    engine.process (buffer);

    if (n > 0)
        outPeaks.update (buffer, meterChannelCount(), fall, dt > 0.0);

    const auto reduction = (float) engine.blockPeakReductionDb();
    grDb.store (reduction, std::memory_order_relaxed);
    const auto& detector = engine.detector();
    detectorDb.store ((float) detector.bandLevelDb(), std::memory_order_relaxed);
    const auto& slow = detector.slowSpectrum();
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i].store (slow[i], std::memory_order_relaxed);
    if (detector.hasSpectrum())
        spectrumReady.store (true, std::memory_order_relaxed);

    if (takeWaveform)
    {
        std::fill_n (reductionLane.begin(), n, reduction);
        waveformFifo.push (monoLane.data(), reductionLane.data(), n); // a full FIFO drops this block only
    }
}

float DeEssProcessor::meterInPeak (int channel) const noexcept
{
    return inPeaks.peak (channel, meterChannelCount());
}

float DeEssProcessor::meterOutPeak (int channel) const noexcept
{
    return outPeaks.peak (channel, meterChannelCount());
}

juce::RangedAudioParameter* DeEssProcessor::parameterForControl (const juce::String& id) const
{
    return source->findParameter (id);
}

qb::parameters::RawParameterRead DeEssProcessor::rawParameterForControl (const juce::String& id) const
{
    return source->findRawParameter (id);
}

void DeEssProcessor::toggleAB()
{
    source->toggleComparison();
}

void DeEssProcessor::copyAbToOther()
{
    source->copyComparisonToOther();
}

bool DeEssProcessor::abActiveIsA() const
{
    return source->isComparisonAActive();
}
} // namespace deess
