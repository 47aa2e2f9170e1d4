#pragma once

#include "foundation/parameters/ExternalParameterSource.h"

namespace qb::parameters
{
/** The fixed texts a module kind throws when its source fails verification
    ("Unsupported native Comp parameter", "Incomplete external Comp parameter source",
    "Incompatible external Comp parameter source"). A kind with one message passes it thrice. */
struct SourceCheckMessages
{
    const char* unsupportedParameter;
    const char* incompleteSource;
    const char* incompatibleSource;
};

/** Checks that `source` carries every parameter of a module's own layout with the same traits,
    in layout order, before the processor reads anything through it.

    `layoutParameters` are the kind's layout parameters in layout order (a processor takes them
    from the process's SharedLayout of its kind). Throws std::invalid_argument with:
    - unsupportedParameter when a layout parameter is not a juce::RangedAudioParameter;
    - incompleteSource when describeParameter gives null or findRawParameter an incomplete reader;
    - incompatibleSource when one object is returned for two identifiers, or when the boolean
      and discrete flags, the step count, the range's start, end, interval and skew (bit for
      bit) or its symmetric-skew flag differ.
    Asks the source's describeParameter (which makes no editor-side parameter objects). Called
    on the thread that builds the module. */
void verifySource (const ExternalParameterSource& source,
                   const juce::Array<juce::AudioProcessorParameter*>& layoutParameters,
                   const SourceCheckMessages& messages);

/** True when two ranges agree in start, end, interval and skew as 32-bit patterns and in the
    symmetric-skew flag. */
bool sameRangeBits (const juce::NormalisableRange<float>& a,
                    const juce::NormalisableRange<float>& b) noexcept;

} // namespace qb::parameters
