#include "rack/engine/schema/LayoutHost.h"

namespace qb::rack::schema
{
LayoutHost::LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (BusesProperties())
    , apvts (*this, nullptr, "RackSchemaMeta", std::move (layout))
{
}

LayoutHost::~LayoutHost() = default;

const juce::String LayoutHost::getName() const
{
    return "RackSchemaMeta";
}
} // namespace qb::rack::schema
