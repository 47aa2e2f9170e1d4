/*
 * Ties a rack module to an external parameter source and defines the bus layouts it accepts.
 * Construction obtains the shared layout, rejects a null source and verifies the source against
 * that layout. Afterwards parameter lookups and A/B comparison calls are forwarded to the source.
 */
#include "foundation/processing/SourcedModuleProcessor.h"

#include <stdexcept>

namespace qb::processing
{
namespace
{
// Called from the initialiser list, so a null source throws before the constructor body
// dereferences it.
qb::parameters::ExternalParameterSource* checked (qb::parameters::ExternalParameterSource* source,
                                                  const char* incompleteSource)
{
    if (source == nullptr)
        throw std::invalid_argument (incompleteSource);
    return source;
}

bool monoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

SourcedModuleProcessor::SourcedModuleProcessor (const BusesProperties& buses,
                                                qb::parameters::SharedLayout::Factory makeLayout,
                                                qb::parameters::ExternalParameterSource* parameterSource,
                                                const qb::parameters::SourceCheckMessages& messages)
    : RackModuleProcessor (buses)
    , parameterLayout (qb::parameters::SharedLayout::of (makeLayout))
    , source (checked (parameterSource, messages.incompleteSource))
{
    qb::parameters::verifySource (*source, parameterLayout->parameters(), messages);
}

juce::AudioProcessor::BusesProperties SourcedModuleProcessor::stereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessor::BusesProperties SourcedModuleProcessor::stereoBusesWithSidechain()
{
    // Declared disabled by default, and added second, which makes it input bus 1, the index
    // isBusesLayoutSupported examines.
    return stereoBuses().withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

bool SourcedModuleProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    // Input and output must be the same set, so mono in with stereo out is refused; a disabled
    // main bus fails too, being neither mono nor stereo.
    if (!monoOrStereo (in) || in != layout.getMainOutputChannelSet())
        return false;
    if (layout.inputBuses.size() < 2)
        return true;
    const auto sidechain = layout.getChannelSet (true, 1);
    // The sidechain need not match the main bus: a mono one beside a stereo main passes.
    return sidechain.isDisabled() || monoOrStereo (sidechain);
}

bool SourcedModuleProcessor::silencePastStereo (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    // With 6 channels, indices 2 to 5 are zeroed and 0 and 1 left alone. A buffer already marked
    // as cleared holds only zeros, so the loop is skipped.
    if (channels > 2 && !buffer.hasBeenCleared())
        for (int c = 2; c < channels; ++c)
            buffer.clear (c, 0, n);
    // False means there is nothing to process, for want of samples or channels.
    return n > 0 && channels > 0;
}

juce::RangedAudioParameter* SourcedModuleProcessor::parameterForControl (const juce::String& id) const
{
    return source->findParameter (id);
}

qb::parameters::RawParameterRead SourcedModuleProcessor::rawParameterForControl (const juce::String& id) const
{
    return source->findRawParameter (id);
}

bool SourcedModuleProcessor::toggleAB()
{
    return source->toggleComparison();
}

void SourcedModuleProcessor::copyAbToOther()
{
    source->copyComparisonToOther();
}

bool SourcedModuleProcessor::abActiveIsA() const
{
    return source->isComparisonAActive();
}

} // namespace qb::processing
