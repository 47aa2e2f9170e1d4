/*
 * Runs the engine on values that live in an external parameter source. Construction checks every
 * table row against that source and keeps a raw reader for each; prepareToPlay and processBlock
 * then read through these and hand the engine fresh values before it prepares or processes. State
 * copy and restore pass through StateCodec to the same source.
 */
#include "modules/color/PluginProcessor.h"

#include "foundation/parameters/SourceVerification.h"
#include "modules/color/ParameterLayout.h"
#include "modules/color/StateCodec.h"

#include <cmath>
#include <stdexcept>

namespace qb::color
{
namespace
{
constexpr const char* kUnsupported = "Unsupported native Color parameter";
constexpr const char* kIncompatible = "Incompatible external Color parameter source";

// Name, default value and text conversion are not compared, so a source may differ in those and
// still be accepted.
bool sameTraits (const juce::RangedAudioParameter& a, const juce::RangedAudioParameter& b)
{
    return a.isBoolean() == b.isBoolean() && a.isDiscrete() == b.isDiscrete() &&
           a.getNumSteps() == b.getNumSteps() && a.getCategory() == b.getCategory() &&
           a.isAutomatable() == b.isAutomatable() && a.isMetaParameter() == b.isMetaParameter() &&
           a.isOrientationInverted() == b.isOrientationInverted() &&
           qb::parameters::sameRangeBits (a.getNormalisableRange(), b.getNormalisableRange());
}
} // namespace

PluginProcessor::PluginProcessor (qb::parameters::ExternalParameterSource* parameterSource)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameterLayout (qb::parameters::SharedLayout::of (createParameterLayout))
    , source (parameterSource)
{
    // Only the pointer is kept, and later state calls use it, so the source must outlive the
    // processor.
    if (source == nullptr)
        throw std::invalid_argument (kIncompatible);

    const auto& own = parameterLayout->parameters();
    std::array<const juce::RangedAudioParameter*, kNumParameters> accepted{};

    for (int i = 0; i < kNumParameters; ++i)
    {
        // A layout that is too short and a parameter of another type both end as null and are
        // refused below.
        const auto* mine =
            i < own.size() ? dynamic_cast<const juce::RangedAudioParameter*> (own[i]) : nullptr;
        if (mine == nullptr)
            throw std::invalid_argument (kUnsupported);

        const auto& id = mine->getParameterID();
        const auto* external = source->describeParameter (id);
        const auto reader = source->findRawParameter (id);
        if (external == nullptr || !reader.isComplete())
            throw std::invalid_argument (kIncompatible);

        // Two ids that lead to one parameter object would tie two rows to a single value.
        for (int k = 0; k < i; ++k)
            if (accepted[(size_t) k] == external)
                throw std::invalid_argument (kIncompatible);

        if (!sameTraits (*external, *mine))
            throw std::invalid_argument (kIncompatible);

        accepted[(size_t) i] = external;
        rawReads[(size_t) i] = reader;
    }
}

PluginProcessor::~PluginProcessor() = default;

int PluginProcessor::oversamplingFactorFor (double sampleRate) noexcept
{
    // NaN fails every comparison, so without the finite test it would fall through to factor 2.
    if (!std::isfinite (sampleRate) || sampleRate < 32000.0 || sampleRate > 192000.0)
        return 0;
    // The factor falls as the rate rises: 48 kHz x 8, 96 kHz x 4 and 192 kHz x 2 all run at 384
    // kHz.
    if (sampleRate <= 80000.0)
        return 8;
    if (sampleRate <= 160000.0)
        return 4;
    return 2;
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.setParameters (readParameters (rawReads));

    const int factor = oversamplingFactorFor (sampleRate);
    const PrepareSpec spec{sampleRate, std::max (samplesPerBlock, 1), getTotalNumInputChannels()};
    const bool ok = engine.prepareInternal (spec, factor);
    // After a failed prepare this is 0, so processBlock's channel check lets every buffer through
    // to the engine.
    preparedChannels = ok ? spec.numChannels : 0;
    setLatencySamples (ok ? engine.latencySamples() : 0);
    // Stored before the rate, so a reader that loads the new rate first also sees this block size
    // or a later one. It is the host's own figure, without the minimum of 1 given to the engine.
    publishedBlockSize.store (samplesPerBlock, std::memory_order_release);
    publishedRate.store (sampleRate, std::memory_order_release);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    engine.setParameters (readParameters (rawReads));

    // A buffer with fewer channels than prepared is passed through untouched rather than read
    // past its channel array.
    if (buffer.getNumChannels() < preparedChannels)
        return;

    engine.processInternal (buffer.getArrayOfWritePointers(), buffer.getNumSamples());
}

juce::ValueTree PluginProcessor::copyParameterState()
{
    return StateCodec::fromNative (source->copyState());
}

bool PluginProcessor::restoreParameterState (const juce::ValueTree& tree)
{
    const auto native = StateCodec::toNative (tree);
    // An invalid conversion stops here, before the source is touched.
    return native.isValid() && source->restoreState (native);
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    // Taken from the source because the shared layout's own parameter objects do not carry the
    // live values.
    return source->findParameter (kBypassId);
}

} // namespace qb::color
