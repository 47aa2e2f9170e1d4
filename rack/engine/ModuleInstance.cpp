/*
 * Builds one module adapter from its type, listens to its processor for latency changes and takes
 * everything down in a fixed order. The constructor without a factory looks one up and delegates
 * to the other, which checks the type, runs the factory, checks its result and registers as
 * listener last. From then on a change report from the processor refreshes the stored latency,
 * until the destructor unregisters.
 */
#include "rack/engine/ModuleInstance.h"

#include "foundation/module/ModuleFactories.h"

#include <stdexcept>

namespace qb::rack
{
ModuleInstance::Factory ModuleInstance::factoryFor (schema::ModuleType type) noexcept
{
    using T = schema::ModuleType;
    switch (type)
    {
        case T::Eq:
            return &makeEqModule;
        case T::Comp:
            return &makeCompModule;
        case T::DeEss:
            return &makeDeEssModule;
        case T::Gate:
            return &makeGateModule;
        case T::Limit:
            return &makeLimitModule;
        case T::Color:
            return &makeColorModule;
        case T::Image:
            return &makeImageModule;
        case T::Attack:
            return &makeAttackModule;
        case T::Delay:
            return &makeDelayModule;
    }
    return nullptr;
}

ModuleInstance::ModuleInstance (schema::Identity identity,
                                std::shared_ptr<qb::parameters::ExternalParameterSource> s,
                                std::shared_ptr<qb::parameters::ExternalParameterSource> bank)
    : ModuleInstance (identity, std::move (s), std::move (bank), factoryFor (identity.type))
{
}

ModuleInstance::ModuleInstance (schema::Identity identity,
                                std::shared_ptr<qb::parameters::ExternalParameterSource> s,
                                std::shared_ptr<qb::parameters::ExternalParameterSource> bank,
                                Factory factory)
    : source (std::move (s))
    , bankSource (std::move (bank))
{
    // The unsigned cast would turn a negative type into a huge number, so one comparison covers
    // both ends of the range.
    if ((std::uint32_t) identity.type > (std::uint32_t) schema::ModuleType::Delay || factory == nullptr)
        throw std::invalid_argument ("Invalid Rozu module type");

    module = factory (source.get());
    if (module == nullptr || module->processor() == nullptr)
        throw std::runtime_error ("Rozu module factory returned no module");

    module->processor()->addListener (this);
}

ModuleInstance::~ModuleInstance()
{
    if (module != nullptr)
    {
        auto* p = module->processor();
        // Unregistering first keeps a change reported during releaseResources() from reaching this
        // object while it is being destroyed.
        p->removeListener (this);
        p->releaseResources();
    }
    moduleStage.release();
    // The adapter was built on the raw source pointer, so it has to go while the source is still
    // held.
    module.reset();
    bankSource.reset();
    source.reset();
}

void ModuleInstance::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails&)
{
    if (processor != nullptr)
        latency.store (processor->getLatencySamples());
}

} // namespace qb::rack
