#pragma once

#include "foundation/module/Identity.h"
#include "foundation/module/Module.h"
#include "rack/engine/ModuleStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qb::parameters
{
class ExternalParameterSource;
}

namespace qb::rack
{
/** One live module of the rack: the kind's adapter with the parameter sources it was built on,
    the stage that blends it in and out, its reported latency and whether it was given a
    sidechain. Shared by every audio plan that keeps the module, so the processor keeps running
    with its state across chain edits. The rack processor knows it as its `Instance`.

    Built by the plan builder off the audio thread; `latency` is read on the audio thread. */
class ModuleInstance final : public juce::AudioProcessorListener
{
public:
    using Factory = std::unique_ptr<Module> (*) (qb::parameters::ExternalParameterSource*);

    /** Creates the adapter with the factory of the identity's type. Throws
        std::invalid_argument "Invalid Rozu module type" for a type above 8 (before any factory
        runs); a factory or processor that rejects the source throws through unchanged. */
    ModuleInstance (schema::Identity identity,
                    std::shared_ptr<qb::parameters::ExternalParameterSource> source,
                    std::shared_ptr<qb::parameters::ExternalParameterSource> bankSource);

    /** The same with an explicit factory (the type check still comes first). */
    ModuleInstance (schema::Identity identity,
                    std::shared_ptr<qb::parameters::ExternalParameterSource> source,
                    std::shared_ptr<qb::parameters::ExternalParameterSource> bankSource, Factory factory);

    /** Unregisters, releases the processor's resources once, frees the stage, destroys the
        adapter and processor, then releases the bank source and the source, in that order. */
    ~ModuleInstance() override;

    /** The rack's factory for a module type, or null for a type above 8. */
    static Factory factoryFor (schema::ModuleType type) noexcept;

    /** Any thread that reports a latency change: stores the processor's current latency. */
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    //==============================================================================
    std::shared_ptr<qb::parameters::ExternalParameterSource> source;     // outlives `module`
    std::shared_ptr<qb::parameters::ExternalParameterSource> bankSource; // reuse key of later plans
    std::unique_ptr<Module> module;
    ModuleStage moduleStage;
    std::atomic<std::int32_t> latency{0};
    bool sidechain = false;

    //==============================================================================
    // Reuse at the rack's first preparation (see RackV3Processor::stage): a module built before
    // the rack had a rate is prepared and kept instead of being built again, as long as nothing
    // it was built with changed since.

    /** The processor was prepared (plan builder, under the authority's mutex). */
    bool prepared = false;
    /** Built before the rack had a rate: the words of its bank (power switch excluded) and its
        bank's UI revision then. Dropped once prepared. */
    std::vector<std::uint64_t> builtWords;
    std::uint64_t builtUiRevision = 0;
    /** Set for good the first time an editor or card takes the module (any thread). */
    std::atomic<bool> shownInEditor{false};
    /** Set while the plan builder prepares this never-prepared module in place. */
    std::atomic<bool> preparingInPlace{false};
};

} // namespace qb::rack
