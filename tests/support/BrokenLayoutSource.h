#pragma once

#include "tests/support/LayoutParameterSource.h"

#include <memory>

namespace qb::test
{
/** A layout-backed source that breaks one part of a processor's contract, for the construction
    checks: a parameter it does not hand out, a reader it does not hand out, a parameter object
    handed out under another parameter's identifier, or a parameter handed out with another range
    (a float parameter of its own, defaulting to the range's start). Empty identifiers break
    nothing. */
class BrokenLayoutSource final : public LayoutParameterSource
{
public:
    struct Fault
    {
        juce::String missingParameter; ///< findParameter returns null for this identifier
        juce::String missingReader;    ///< findRawParameter returns a reader without a function for this one
        juce::String sharedId;         ///< findParameter returns sharedWith's object for this one
        juce::String sharedWith;
        juce::String rangedId; ///< findParameter returns a parameter on `range` for this one
        juce::NormalisableRange<float> range;

        static Fault parameterMissing (const juce::String& id)
        {
            Fault f;
            f.missingParameter = id;
            return f;
        }
        static Fault readerMissing (const juce::String& id)
        {
            Fault f;
            f.missingReader = id;
            return f;
        }
        static Fault parameterShared (const juce::String& id, const juce::String& with)
        {
            Fault f;
            f.sharedId = id;
            f.sharedWith = with;
            return f;
        }
        static Fault otherRange (const juce::String& id, juce::NormalisableRange<float> range)
        {
            Fault f;
            f.rangedId = id;
            f.range = range;
            return f;
        }
    };

    BrokenLayoutSource (juce::AudioProcessorValueTreeState::ParameterLayout layout, Fault f)
        : LayoutParameterSource (std::move (layout))
        , fault (std::move (f))
    {
        if (fault.rangedId.isNotEmpty())
            ranged = std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID{fault.rangedId, 1}, fault.rangedId, fault.range, fault.range.start);
    }

    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        if (fault.missingParameter.isNotEmpty() && id == fault.missingParameter)
            return nullptr;
        if (fault.sharedId.isNotEmpty() && id == fault.sharedId)
            return LayoutParameterSource::findParameter (fault.sharedWith);
        if (ranged != nullptr && id == fault.rangedId)
            return ranged.get();
        return LayoutParameterSource::findParameter (id);
    }

    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        if (fault.missingReader.isNotEmpty() && id == fault.missingReader)
            return {LayoutParameterSource::findRawParameter (id).context, nullptr};
        return LayoutParameterSource::findRawParameter (id);
    }

private:
    Fault fault;
    std::unique_ptr<juce::AudioParameterFloat> ranged;
};
} // namespace qb::test
