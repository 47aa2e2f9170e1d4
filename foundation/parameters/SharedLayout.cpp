/*
 * Keeps one instance of a parameter layout per factory function for as long as somebody holds it.
 * A lookup goes through a process-wide map of weak pointers and builds the instance when none is
 * alive. Each instance owns a hidden processor whose value tree state holds the parameters, and
 * the accessors read straight from it.
 */
#include "foundation/parameters/SharedLayout.h"

#include "foundation/processing/HostThreadTimers.h"
#include "foundation/processing/RackModuleProcessor.h"

#include <map>
#include <mutex>

namespace qb::parameters
{
/** The processor no host sees that owns the layout's parameters. */
class SharedLayout::Host final : public qb::processing::ParameterOwnerProcessor
{
public:
    explicit Host (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : ParameterOwnerProcessor ("Shared parameter layout")
        , values (*this, nullptr, "PARAMETERS", std::move (layout))
    {
        // Nothing reads the tree; its flush timer would only tick on the message thread.
        qb::processing::stopTreeFlushTimer (values);
    }

    juce::AudioProcessorValueTreeState values;
};

std::shared_ptr<const SharedLayout> SharedLayout::of (Factory make)
{
    static std::mutex mutex;
    // Keyed by function address, so two factories with equal layouts get separate instances. An
    // expired entry stays in the map and is refilled by the next call.
    static std::map<Factory, std::weak_ptr<const SharedLayout>> alive;
    // Held while building too, so two threads asking at once cannot both build. The mutex is not
    // recursive: a factory must not call this function.
    const std::lock_guard<std::mutex> lock (mutex);
    auto& entry = alive[make];
    if (auto existing = entry.lock())
        return existing;
    auto made = std::make_shared<const SharedLayout> (make);
    entry = made;
    return made;
}

SharedLayout::SharedLayout (Factory make)
    : host (std::make_unique<Host> (make()))
{
}

// Defined here because deleting Host needs its complete type, which the header only declares.
SharedLayout::~SharedLayout() = default;

const juce::Array<juce::AudioProcessorParameter*>& SharedLayout::parameters() const noexcept
{
    return host->getParameters();
}

juce::RangedAudioParameter* SharedLayout::parameter (const juce::String& parameterId) const noexcept
{
    return host->values.getParameter (parameterId);
}

const juce::AudioProcessorValueTreeState& SharedLayout::state() const noexcept
{
    return host->values;
}

} // namespace qb::parameters
