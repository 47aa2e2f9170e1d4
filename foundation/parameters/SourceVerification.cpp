/*
 * Compares a source with a module's own layout, parameter by parameter, and throws at the first
 * mismatch. Each entry is tested for its type, then for a description and a complete reader, then
 * for an object not seen before, and last for equal traits. A normal return therefore means that
 * every layout entry passed.
 */
#include "foundation/parameters/SourceVerification.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace qb::parameters
{
namespace
{
std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits = 0;
    // Copying the bytes avoids an aliasing violation. Comparing patterns is stricter than ==, as
    // 0.0f and -0.0f differ, yet a NaN matches another with the same bits.
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

bool sameRangeBits (const juce::NormalisableRange<float>& a, const juce::NormalisableRange<float>& b) noexcept
{
    return bitsOf (a.start) == bitsOf (b.start) && bitsOf (a.end) == bitsOf (b.end) &&
           bitsOf (a.interval) == bitsOf (b.interval) && bitsOf (a.skew) == bitsOf (b.skew) &&
           a.symmetricSkew == b.symmetricSkew;
}

void verifySource (const ExternalParameterSource& source,
                   const juce::Array<juce::AudioProcessorParameter*>& layoutParameters,
                   const SourceCheckMessages& messages)
{
    std::unordered_map<const juce::RangedAudioParameter*, int> seen;

    for (int index = 0; index < layoutParameters.size(); ++index)
    {
        const auto* own = dynamic_cast<const juce::RangedAudioParameter*> (layoutParameters[index]);
        if (own == nullptr)
            throw std::invalid_argument (messages.unsupportedParameter);

        const auto& id = own->getParameterID();
        const auto* external = source.describeParameter (id);
        // Evaluated left to right, so the reader is asked for only once a description exists.
        if (external == nullptr || !source.findRawParameter (id).isComplete())
            throw std::invalid_argument (messages.incompleteSource);

        // emplace refuses a key already present, so an object returned for a second identifier
        // fails here, before its traits are compared.
        if (!seen.emplace (external, index).second)
            throw std::invalid_argument (messages.incompatibleSource);

        if (external->isBoolean() != own->isBoolean() || external->isDiscrete() != own->isDiscrete() ||
            external->getNumSteps() != own->getNumSteps() ||
            !sameRangeBits (external->getNormalisableRange(), own->getNormalisableRange()))
            throw std::invalid_argument (messages.incompatibleSource);
    }
}

} // namespace qb::parameters
