#pragma once

#include "foundation/parameters/RawParameterRead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace qb::parameters
{
/** Where a module processor finds, reads, compares and stores its parameters when something
    else (the rack) holds their values.

    A processor built on a source verifies it at construction (see verifySource), caches one
    RawParameterRead per parameter for the audio thread, routes A/B through the source and
    exchanges whole states only as native "PARAMETERS" trees: one "PARAM" child with "id" (the
    parameter's own identifier) and "value" (its plain value) per parameter of the layout.

    A source outlives every processor, editor, parameter object, reader and listener
    registration obtained from it. It is never copied. */
class ExternalParameterSource
{
public:
    /** A module's A/B memory: two stored native trees and the live side. The mutex guards the
        three fields and is never held while copyState or restoreState run. */
    struct ComparisonMemory
    {
        std::mutex mutex;
        /** Side A's stored native tree; invalid until first stored. */
        juce::ValueTree sideA;
        /** Side B's stored native tree; invalid until first stored. */
        juce::ValueTree sideB;
        /** True while side A is the live side (the one being edited). */
        bool aActive = true;
    };

    ExternalParameterSource() = default;
    virtual ~ExternalParameterSource() = default;

    ExternalParameterSource (const ExternalParameterSource&) = delete;
    ExternalParameterSource& operator= (const ExternalParameterSource&) = delete;

    /** The memory the module's A/B uses; valid as long as the source. The base returns the
        source's own member; an implementation may keep it elsewhere so the sides outlive it. */
    virtual ComparisonMemory& comparisonMemory() { return ownComparison; }

    /** A copy of the stored "UI" tree; invalid when none is stored or the kind keeps none.
        Message thread or a host thread saving state. */
    virtual juce::ValueTree copyUiState() const { return {}; }

    /** Keeps a deep copy of a "UI" tree for later copyUiState; the base keeps nothing. */
    virtual void storeUiState (const juce::ValueTree& ui) { juce::ignoreUnused (ui); }

    /** From now on `listener` hears every change of the parameter synchronously on the thread
        that changed it. Unknown identifiers and a null listener are ignored. */
    virtual void addRealtimeListener (const juce::String& parameterId,
                                      juce::AudioProcessorParameter::Listener* listener);

    /** Undoes one addRealtimeListener; a pair that is not registered is ignored. */
    virtual void removeRealtimeListener (const juce::String& parameterId,
                                         juce::AudioProcessorParameter::Listener* listener);

    /** The parameter object for the module's own identifier ("threshold_db"), the same object
        for the life of the source; null for an identifier the source does not know. */
    virtual juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const = 0;

    /** A complete reader for every identifier findParameter knows; the empty reader otherwise. */
    virtual RawParameterRead findRawParameter (const juce::String& parameterId) const = 0;

    /** The module's current values as a native "PARAMETERS" tree, in layout order. No side effect. */
    virtual juce::ValueTree copyState() const = 0;

    /** Applies a complete native tree as one change; false means refused and nothing changed. */
    virtual bool restoreState (const juce::ValueTree& nativeTree) = 0;

    /** An object with the traits (range, steps, flags, default, texts) of the one findParameter
        gives for this identifier, without making that one; null exactly when findParameter would
        give null. A processor verifies its source through it, so building a module makes none of
        the objects editors attach to. The base asks findParameter; a source that makes those
        objects on demand answers from a description it already holds. */
    virtual const juce::RangedAudioParameter* describeParameter (const juce::String& parameterId) const
    {
        return findParameter (parameterId);
    }

    //==============================================================================
    /** Flips the A/B sides: the live side takes the current state, the other side's stored
        state (if any) is applied, and the other side becomes live. False when the source refused
        the recalled tree; then the live flag and the other side are unchanged. Message thread. */
    bool toggleComparison();

    /** The side that is not live takes the current state; the parameters do not change.
        Message thread. */
    void copyComparisonToOther();

    /** Whether side A is live, read under the memory's mutex. Message thread. */
    bool isComparisonAActive();

private:
    ComparisonMemory ownComparison;
};

} // namespace qb::parameters
