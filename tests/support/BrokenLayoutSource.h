#pragma once

#include "tests/support/LayoutParameterSource.h"

namespace qb::test
{
/** A layout-backed source that breaks one part of a processor's contract, for the construction
    checks: a parameter it does not hand out, a reader it does not hand out, or a parameter object
    handed out under another parameter's identifier. Empty identifiers break nothing. */
class BrokenLayoutSource final : public LayoutParameterSource
{
public:
    struct Fault
    {
        juce::String missingParameter; ///< findParameter returns null for this identifier
        juce::String missingReader;    ///< findRawParameter returns an empty reader for this one
        juce::String sharedId;         ///< findParameter returns sharedWith's object for this one
        juce::String sharedWith;

        static Fault parameterMissing (const juce::String& id) { return {id, {}, {}, {}}; }
        static Fault readerMissing (const juce::String& id) { return {{}, id, {}, {}}; }
        static Fault parameterShared (const juce::String& id, const juce::String& with)
        {
            return {{}, {}, id, with};
        }
    };

    BrokenLayoutSource (juce::AudioProcessorValueTreeState::ParameterLayout layout, Fault f)
        : LayoutParameterSource (std::move (layout))
        , fault (std::move (f))
    {
    }

    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        if (fault.missingParameter.isNotEmpty() && id == fault.missingParameter)
            return nullptr;
        if (fault.sharedId.isNotEmpty() && id == fault.sharedId)
            return LayoutParameterSource::findParameter (fault.sharedWith);
        return LayoutParameterSource::findParameter (id);
    }

    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        if (fault.missingReader.isNotEmpty() && id == fault.missingReader)
            return {};
        return LayoutParameterSource::findRawParameter (id);
    }

private:
    Fault fault;
};
} // namespace qb::test
