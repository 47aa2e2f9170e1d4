#pragma once

#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/parameters/SharedLayout.h"
#include "foundation/parameters/SourceVerification.h"
#include "foundation/processing/RackModuleProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qb::processing
{
/** A module kind's processor built on the parameter source the rack makes for one instance. The
    source holds the values, so the processor owns no parameter objects of its own: it checks the
    source once, at construction, against the process's shared layout of its kind, then hands the
    source's parameters, lock-free reads and A/B memory to the kind's editor and adapter. It never
    registers anywhere and never saves state of its own.

    A kind derives from this and supplies its name, preparation, processing and tail; its buses
    are stereoBuses() or stereoBusesWithSidechain(), and the layouts it accepts are the ones
    below unless it overrides isBusesLayoutSupported.

    Threads: construction and the parameter and A/B calls on the message thread (or the thread
    that changes the rack); the source's own rules apply to what it hands out. */
class SourcedModuleProcessor : public RackModuleProcessor
{
public:
    /** "Input" and "Output", both stereo and enabled. */
    static BusesProperties stereoBuses();
    /** stereoBuses() and a "Sidechain" stereo input, disabled until a host enables it. */
    static BusesProperties stereoBusesWithSidechain();

    /** Equal main input and output, each mono or stereo; a second input (the sidechain), when
        the layout has one, disabled, mono or stereo. */
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    /** The source's parameter object for an identifier (null for an unknown one); editors,
        attachments and the rack card bind to it. */
    juce::RangedAudioParameter* parameterForControl (const juce::String& id) const;
    /** The source's lock-free read of a parameter (the empty reader for an unknown one). */
    qb::parameters::RawParameterRead rawParameterForControl (const juce::String& id) const;
    /** Undo belongs to the rack: always null. */
    juce::UndoManager* parameterUndoManager() const noexcept { return nullptr; }
    /** Flips the source's A/B sides; false when the source refused the recalled side. */
    bool toggleAB();
    void copyAbToOther();
    /** Whether side A is live, read under the comparison memory's mutex. */
    bool abActiveIsA() const;

protected:
    /** Takes the process's layout from `makeLayout` and checks `parameterSource` against it
        (qb::parameters::verifySource). Throws std::invalid_argument with
        `messages.incompleteSource` for a null source, otherwise as verifySource does. The source
        is not owned and must outlive the processor. */
    SourcedModuleProcessor (const BusesProperties& buses, qb::parameters::SharedLayout::Factory makeLayout,
                            qb::parameters::ExternalParameterSource* parameterSource,
                            const qb::parameters::SourceCheckMessages& messages);

    /** For a kind that processes at most stereo: silences every channel of `buffer` past the
        first two and says whether the block has samples and channels left to process. Audio
        thread. */
    static bool silencePastStereo (juce::AudioBuffer<float>& buffer) noexcept;

private:
    /** The kind's layout, shared read-only by every processor of the process. Declared before
        the source: the layout is taken before the source is checked against it. */
    std::shared_ptr<const qb::parameters::SharedLayout> parameterLayout;

protected:
    /** The kind's values, never null. */
    qb::parameters::ExternalParameterSource* const source;
};

} // namespace qb::processing
