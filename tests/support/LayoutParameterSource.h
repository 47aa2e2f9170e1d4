#pragma once

#include "foundation/parameters/ExternalParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qb::test
{
/** A parameter source over a module kind's own JUCE parameter layout, so a module processor can
    be built and tested on a source without the rack engine.

    The parameters live in a value tree state of type "PARAMETERS" on a private stand-in
    processor. Raw reads load the value tree state's raw values (lock-free); copyState writes
    the native tree in layout order; restoreState accepts only a complete tree (every layout
    parameter exactly once, each with a finite number inside its range, whole for a choice or an
    integer parameter) and otherwise changes nothing. The source keeps one "UI" tree. Tests may derive
   from it to break one operation. */
class LayoutParameterSource : public qb::parameters::ExternalParameterSource
{
public:
    explicit LayoutParameterSource (juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~LayoutParameterSource() override;

    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const override;
    qb::parameters::RawParameterRead findRawParameter (const juce::String& parameterId) const override;
    juce::ValueTree copyState() const override;
    bool restoreState (const juce::ValueTree& nativeTree) override;
    juce::ValueTree copyUiState() const override;
    void storeUiState (const juce::ValueTree& ui) override;

    //==============================================================================
    /** The layout's parameters in layout order (what a processor's getParameters() would hold). */
    const juce::Array<juce::AudioProcessorParameter*>& parameters() const;

    /** Sets a parameter's plain value as an editor would (gesture, notify host and listeners).
        Unknown identifiers are ignored. Not for a write in the middle of a drag of the same
        parameter: that is the host's (setPlainValueAsHost). */
    void setPlainValue (const juce::String& parameterId, float plainValue);

    /** Sets a parameter's plain value as a host's automation does: listeners and the host hear of
        it, and no gesture begins or ends (one a control has open stays open). Unknown identifiers
        are ignored. */
    void setPlainValueAsHost (const juce::String& parameterId, float plainValue);

    /** The parameter's current plain value; 0 for an unknown identifier. */
    float plainValue (const juce::String& parameterId) const;

    /** The value tree state that holds the parameters. */
    juce::AudioProcessorValueTreeState& valueTreeState();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qb::test
