#pragma once

#include "foundation/parameters/ExternalParameterSource.h"
#include "rack/engine/runtime/ParameterAuthority.h"
#include "rack/engine/schema/LayoutHost.h"

namespace qb::rack::runtime
{
/** A processor that only instantiates a parameter layout (the schema's class serves both). */
using LayoutHost = schema::LayoutHost;

/** One instance of each kind's layout, whose parameter objects lend every scalar and host
    parameter its range, default, steps and texts; the three rack switches; and the rack's 72
    A/B memories, which outlive replaced sources and frames. Nothing ever writes these
    parameters' values. */
class ParameterAuthority::Metadata
{
public:
    /** Throws std::logic_error "Rozu metadata" when a layout yields a parameter that is not
        ranged. */
    Metadata();
    ~Metadata();

    std::array<std::unique_ptr<LayoutHost>, kTypeCount> hosts;
    juce::AudioParameterBool power{juce::ParameterID ("meta.power", 0), "Power", false};
    juce::AudioParameterBool eqPower{juce::ParameterID ("meta.eqPower", 0), "Power", true};
    juce::AudioParameterBool bypass{juce::ParameterID ("meta.bypass", 0), "Bypass", false};
    std::array<qb::parameters::ExternalParameterSource::ComparisonMemory, kBankCount> memories;
    std::array<std::vector<juce::RangedAudioParameter*>, kTypeCount> parameters;
};

} // namespace qb::rack::runtime
