#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qb::parameters
{
/** One instance of a module kind's parameter layout for the whole process, read only.

    A module processor built on a parameter source holds no parameter objects of its own (the
    source holds the values): it verifies the source against this shared instance, and the rack
    takes ranges, defaults, steps and texts from it. Nothing ever writes these parameters'
    values, so any thread may read them.

    The instance lives in a processor that no host sees, with its value tree state of type
    "PARAMETERS" (its tree-flush timer stopped). */
class SharedLayout
{
public:
    using Factory = juce::AudioProcessorValueTreeState::ParameterLayout (*)();

    /** The process's instance of the layout `make` returns: built by the first caller, shared
        by every holder alive and freed with the last one (so no JUCE object outlives the host's
        JUCE shutdown). Thread-safe; allocates, so never on the audio thread. */
    static std::shared_ptr<const SharedLayout> of (Factory make);

    explicit SharedLayout (Factory make);
    ~SharedLayout();

    SharedLayout (const SharedLayout&) = delete;
    SharedLayout& operator= (const SharedLayout&) = delete;

    /** The layout's parameters in layout order. */
    const juce::Array<juce::AudioProcessorParameter*>& parameters() const noexcept;

    /** The parameter of an identifier, or null. */
    juce::RangedAudioParameter* parameter (const juce::String& parameterId) const noexcept;

    /** The value tree state that holds the parameters (for readers that look parameters up in
        one; none may write through it). */
    const juce::AudioProcessorValueTreeState& state() const noexcept;

private:
    class Host;
    std::unique_ptr<Host> host;
};

} // namespace qb::parameters
