#include "rack/engine/schema/LayoutHost.h"

#include "foundation/processing/HostThreadTimers.h"

namespace qb::rack::schema
{
LayoutHost::LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : ParameterOwnerProcessor ("RackSchemaMeta")
    , apvts (*this, nullptr, "RackSchemaMeta", std::move (layout))
{
    // A plug-in builds and destroys this host on host threads, and nothing here reads the tree:
    // the value tree state's flush timer must never tick (see HostThreadTimers.h).
    qb::processing::stopTreeFlushTimer (apvts);
}

LayoutHost::~LayoutHost() = default;
} // namespace qb::rack::schema
