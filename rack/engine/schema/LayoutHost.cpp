#include "rack/engine/schema/LayoutHost.h"

#include "foundation/processing/HostThreadTimers.h"

namespace qb::rack::schema
{
LayoutHost::LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (BusesProperties())
    , apvts (*this, nullptr, "RackSchemaMeta", std::move (layout))
{
    // A plug-in builds and destroys this host on host threads, and nothing here reads the tree:
    // the value tree state's flush timer must never tick (see HostThreadTimers.h).
    qb::processing::stopTreeFlushTimer (apvts);
}

LayoutHost::~LayoutHost() = default;

const juce::String LayoutHost::getName() const
{
    return "RackSchemaMeta";
}
} // namespace qb::rack::schema
