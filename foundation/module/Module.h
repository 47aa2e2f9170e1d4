#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace qb::rack::schema
{
enum class ModuleType : int;
}

namespace qb::ui
{
// The interface kit declares these; the rack interface only passes them through.
// ThemeId must stay a scoped enumeration over int for this declaration to match.
enum class ThemeId : int;
struct EmbedContext;
} // namespace qb::ui

namespace qb::rack
{
/** A state of a module's own controls that changes what the rack plays from that module on,
    for the rack window to show while it lasts. */
enum class OwnPlayState : int
{
    normal,   ///< the module plays its processed output
    bypassed, ///< the module's own bypass passes its input through
    listen,   ///< it plays a signal to listen to instead (a detection band, its sidechain)
    delta,    ///< it plays only what it changes (output less input, or what it removes)
    solo,     ///< it plays one band alone
};

/** What every module kind's adapter implements so the rack can host its processor.

    Each kind supplies one adapter class and one factory function (see ModuleFactories.h).
    The adapter owns the kind's processor by value; the engine owns the adapter through its
    module instance and reaches the kind only through this interface.

    Threads: the editor operations, refreshExternalLatency and syncUiFromSource run on the
    message thread; beginExternalRecall, endExternalRecall, hasSidechainBus and maxLatencyMs
    on the thread that changes the session (under the parameter authority's mutex);
    applyPendingConversions on the thread that captures the session. latencyForAudio and
    skipsLaterModules are also called on the audio thread and must neither lock nor allocate.

    Operations that take an editor only ever receive editors made by this module's own
    createEmbeddedEditor. The declaration order below is the virtual-table order. */
class Module
{
public:
    /** Content sizes (width, height in pixels) of the module editor area for the three size
        presets, small to large. */
    using SizeLadder = std::array<juce::Point<int>, 3>;

    /** Destroys the adapter and the processor it holds by value. */
    virtual ~Module() = default;

    /** The module's kind; the rack editor switches on it. */
    virtual schema::ModuleType key() const = 0;

    /** The label shown on the module's card ("EQ", "Comp", "De-Ess", ...). */
    virtual juce::String displayName() const = 0;

    /** The embedded processor; never null, lives as long as the adapter. */
    virtual juce::AudioProcessor* processor() = 0;

    /** Message thread, 30 Hz: a kind whose latency follows a parameter re-reads it and updates
        its processor's reported latency. */
    virtual void refreshExternalLatency() {}

    /** Session capture: writes value changes the processor holds but has not yet committed
        into the captured native "PARAMETERS" tree. */
    virtual void applyPendingConversions (juce::ValueTree& nativeTree) const
    {
        juce::ignoreUnused (nativeTree);
    }

    /** Opens a bracket during which the values are replaced from outside (creation, load,
        recall). Brackets nest. */
    virtual void beginExternalRecall() {}

    /** Closes one bracket; a kind may take the recalled values as its new baseline when the
        outermost bracket closes. */
    virtual void endExternalRecall() {}

    /** Message thread: the module's user-interface state in its source was replaced. */
    virtual void syncUiFromSource() {}

    /** The latency in samples the rack aligns the dry path for and reports while the module
        is powered. Audio thread too: no lock, no allocation. */
    virtual int latencyForAudio (double sampleRate, int reportedLatencySamples) const
    {
        juce::ignoreUnused (sampleRate);
        return reportedLatencySamples;
    }

    /** Whether a whole-module state blob is acceptable. The engine does not call it. */
    virtual bool acceptsState (const void* data, int sizeInBytes) const
    {
        juce::ignoreUnused (data, sizeInBytes);
        return true;
    }

    /** Returns the module to its defaults. The engine does not call it. */
    virtual void restoreDefaults() { processor()->setStateInformation (nullptr, 0); }

    /** The processor takes a second input bus for a sidechain. */
    virtual bool hasSidechainBus() const = 0;

    /** True while what the module plays is meant to be heard alone, so the engine fades out
        every module after it (a listen, a delta or a solo the kind hands to the whole chain).
        A state shown on the card without it (ownPlayState: the EQ's one-band audition, the
        Attack's band solo) leaves the later modules playing. Audio thread too: no lock, no
        allocation. */
    virtual bool skipsLaterModules() const = 0;

    /** Capacity of the module's dry alignment delay, in milliseconds. */
    virtual float maxLatencyMs() const = 0;

    /** The module's editor built for embedding in the rack window; the caller owns it. */
    virtual juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext& context) = 0;

    /** Content sizes of the editor area for the three size presets. */
    virtual SizeLadder contentSizeLadder() const = 0;

    /** Extra content height, in pixels, the embedded editor currently asks for. */
    virtual int openGrowth (juce::AudioProcessorEditor& editor) const = 0;

    /** Re-tints an embedded editor. */
    virtual void pushEmbeddedTheme (juce::AudioProcessorEditor& editor, qb::ui::ThemeId theme,
                                    bool muted) = 0;

    /** Switches an embedded editor's tooltips. */
    virtual void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor& editor, bool enabled) = 0;

    /** The parameter object a rack control binds to, by the kind's own identifier (without
        the identity key), or null. */
    virtual juce::RangedAudioParameter* parameter (const juce::String& parameterId) = 0;

    /** Current gain reduction for a card meter, in dB; 0 for kinds without one. */
    virtual float gainReductionDb() const = 0;

    /** The band selected in the given editor, -1 for none. */
    virtual int selectedBandForDock (juce::AudioProcessorEditor& editor) const = 0;

    /** A parameter that moves by the same amount as the given one, or null. */
    virtual juce::RangedAudioParameter* linkedPartnerFor (const juce::String& parameterId) = 0;

    /** What the module's own controls make it play now (a latched listen, a held delta, a band
        solo, its own bypass); when several hold, the one that decides what is heard from the
        module itself. The card's badge and the footer show it; whether the modules after it
        still play is skipsLaterModules. Message thread: reads only what the module publishes
        (atomics, lock-free parameter reads). */
    virtual OwnPlayState ownPlayState() const { return OwnPlayState::normal; }
};

} // namespace qb::rack
