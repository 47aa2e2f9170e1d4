#include "modules/image/QuillbrookImageAudioProcessor.h"

#include "foundation/parameters/SourceVerification.h"
#include "modules/image/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qb::image
{
namespace
{
const qb::parameters::SourceCheckMessages kMessages{"Unsupported native Image parameter",
                                                    "Incomplete external Image parameter source",
                                                    "Incompatible external Image parameter source"};

qb::parameters::ExternalParameterSource* checkedSource (qb::parameters::ExternalParameterSource* source)
{
    if (source == nullptr)
        throw std::invalid_argument (kMessages.incompleteSource);
    return source;
}
} // namespace

QuillbrookImageAudioProcessor::BusesProperties QuillbrookImageAudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

QuillbrookImageAudioProcessor::QuillbrookImageAudioProcessor (
    bool registerInDirectory, qb::parameters::ExternalParameterSource* parameterSource)
    : RackModuleProcessor (makeBusesProperties())
    , parameterLayout (qb::parameters::SharedLayout::of (createParameterLayout))
    , source (checkedSource (parameterSource))
{
    juce::ignoreUnused (registerInDirectory);
    setLatencySamples (0);
    // A view has never asked yet: the tap stays unfed until one stamps.
    editorAliveStamp.store (juce::Time::getMillisecondCounter() - 1000u, std::memory_order_relaxed);

    qb::parameters::verifySource (*source, parameterLayout->parameters(), kMessages);
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); }, raw);
}

QuillbrookImageAudioProcessor::~QuillbrookImageAudioProcessor() = default;

bool QuillbrookImageAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

float QuillbrookImageAudioProcessor::balanceFor (const ParamsSnapshot& snapshot, int channels) const noexcept
{
    // Below half a percent the balance reads "C" and must be exactly centred.
    if (channels < 2 || std::abs (snapshot.balance) < 0.005f)
        return 0.0f;
    return std::clamp (snapshot.balance, -1.0f, 1.0f);
}

void QuillbrookImageAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    bypassStep = 1.0f / std::max (0.01f * static_cast<float> (sampleRate), 1.0f);

    const auto snapshot = buildParamsSnapshot (raw);
    engine.snapTo (snapshot.width, snapshot.monoHz, balanceFor (snapshot, getTotalNumOutputChannels()));
    snapPending.store (true);

    prepareDisplay (sampleRate);
}

void QuillbrookImageAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInternal (buffer, false);
}

void QuillbrookImageAudioProcessor::processInternal (juce::AudioBuffer<float>& buffer,
                                                     bool forceBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();

    if (channels > 2 && !buffer.hasBeenCleared())
        for (int c = 2; c < channels; ++c)
            buffer.clear (c, 0, n);

    if (n <= 0 || channels <= 0)
        return;

    const auto snapshot = buildParamsSnapshot (raw);
    const auto balance = balanceFor (snapshot, channels);
    const auto bypassTarget = snapshot.bypass || forceBypass ? 1.0f : 0.0f;

    if (snapPending.exchange (false))
    {
        engine.snapTo (snapshot.width, snapshot.monoHz, balance);
        bypassMix = bypassTarget;
    }
    else
    {
        engine.setTargets (snapshot.width, snapshot.monoHz, balance);
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;

    if (bypassTarget == 0.0f && bypassMix == 0.0f)
    {
        if (right == nullptr)
        {
            for (int pos = 0; pos < n; pos += kChunk)
            {
                const auto m = std::min (kChunk, n - pos);
                std::copy_n (left + pos, m, monoScratch.data());
                engine.run<true> (left + pos, monoScratch.data(), m);
            }
        }
        else if (left != nullptr)
        {
            engine.run<true> (left, right, n);
        }
    }
    else
    {
        processCrossfading (left, right, n, bypassTarget);
    }

    runDisplayGate (left, right, n);
}

void QuillbrookImageAudioProcessor::processCrossfading (float* left, float* right, int n,
                                                        float target) noexcept
{
    for (int pos = 0; pos < n; pos += kChunk)
    {
        const auto m = std::min (kChunk, n - pos);
        auto* l = left + pos;
        auto* r = right != nullptr ? right + pos : nullptr;

        std::copy_n (l, m, dryLeft.data());
        if (r != nullptr)
            std::copy_n (r, m, dryRight.data());
        else
            std::copy_n (l, m, monoScratch.data()); // a mono channel is its own right input

        engine.run<false> (l, r != nullptr ? r : monoScratch.data(), m);

        for (int i = 0; i < m; ++i)
        {
            bypassMix = bypassMix < target ? std::min (bypassMix + bypassStep, target)
                                           : std::max (bypassMix - bypassStep, target);

            if (bypassMix >= 1.0f)
            {
                l[i] = dryLeft[(size_t) i];
                if (r != nullptr)
                    r[i] = dryRight[(size_t) i];
            }
            else if (bypassMix > 0.0f)
            {
                l[i] += (dryLeft[(size_t) i] - l[i]) * bypassMix;
                if (r != nullptr)
                    r[i] += (dryRight[(size_t) i] - r[i]) * bypassMix;
            }
        }

        engine.measure (l, r != nullptr ? r : l, m);
    }
}

juce::RangedAudioParameter* QuillbrookImageAudioProcessor::parameterForControl (const juce::String& id) const
{
    return source->findParameter (id);
}

qb::parameters::RawParameterRead
QuillbrookImageAudioProcessor::rawParameterForControl (const juce::String& id) const
{
    return source->findRawParameter (id);
}

void QuillbrookImageAudioProcessor::toggleAB()
{
    source->toggleComparison();
}

void QuillbrookImageAudioProcessor::copyAbToOther()
{
    source->copyComparisonToOther();
}

bool QuillbrookImageAudioProcessor::abActiveIsA() const
{
    return source->isComparisonAActive();
}

} // namespace qb::image
