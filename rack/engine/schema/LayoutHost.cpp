#include "rack/engine/schema/LayoutHost.h"

namespace qb::rack::schema
{
LayoutHost::LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (BusesProperties())
    , apvts (*this, nullptr, "RackSchemaMeta", std::move (layout))
{
    // The value tree state starts a timer that flushes parameter values into its tree on the
    // message thread, and its callback re-arms it. A plug-in builds and destroys this host on
    // host threads, so a callback could run into the destruction (freed memory in the host's
    // heap). Nothing here reads the tree: stop the timer before it ever fires (first after
    // 100 ms). The timer is a private base of the value tree state, reached by the one cast
    // that may name a private base.
    ((juce::Timer&) apvts).stopTimer();
}

LayoutHost::~LayoutHost() = default;

const juce::String LayoutHost::getName() const
{
    return "RackSchemaMeta";
}
} // namespace qb::rack::schema
