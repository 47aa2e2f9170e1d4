#pragma once

#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/parameters/SharedLayout.h"
#include "rack/engine/runtime/ParameterAuthority.h"
#include "rack/engine/schema/DescriptorTable.h"
#include "rack/engine/schema/SessionState.h"

namespace qb::rack::runtime
{
/** What every rack instance knows identically about its parameters: one instance of each
    kind's layout (the process's shared one, which the module processors verify their sources
    against too), whose parameter objects lend every scalar and host parameter its range,
    default, steps and texts; the three rack switches; the descriptor table with its index by
    host identifier; every row's binding, the rows of each bank and the name hosts show.

    One object per process while any rack lives (see shared), read-only once built: nothing
    ever writes these parameters' values, so any thread may read it. */
class ParameterAuthority::Metadata
{
public:
    /** Throws std::logic_error "Rozu metadata" when a layout yields a parameter that is not
        ranged, "Rozu schema" when the descriptor table cannot be built, std::out_of_range for a
        layout parameter missing from the table. */
    Metadata();
    ~Metadata();

    /** The process's metadata: built by the first rack that asks, shared by every rack alive
        and freed with the last one (so no JUCE object outlives the hosts' JUCE shutdown).
        Thread-safe; allocates (never on the audio thread). Throws as the constructor. */
    static std::shared_ptr<const Metadata> shared();

    std::array<std::shared_ptr<const qb::parameters::SharedLayout>, kTypeCount> layouts;
    juce::AudioParameterBool power{juce::ParameterID ("meta.power", 0), "Power", false};
    juce::AudioParameterBool eqPower{juce::ParameterID ("meta.eqPower", 0), "Power", true};
    juce::AudioParameterBool bypass{juce::ParameterID ("meta.bypass", 0), "Bypass", false};
    std::array<std::vector<juce::RangedAudioParameter*>, kTypeCount> parameters;

    /** The process's descriptor table (schema::referenceDescriptorTable). */
    const schema::DescriptorTable& descriptors;
    std::unordered_map<juce::String, int, StringHash> indexById;
    std::array<ScalarBinding, kScalarCount> bindings;
    std::array<std::vector<std::int32_t>, kBankCount> bankScalars;
    /** The name a host shows for each row ("EQ 1: Band 1 Frequency", "Rozu: Bypass"). */
    std::array<juce::String, kScalarCount> hostNames;
    /** Each row's label, category and flags: those of its layout parameter. */
    std::array<juce::AudioProcessorParameterWithIDAttributes, kScalarCount> hostAttributes;
    /** The factory session (schema::factoryNew) and the status it was built with. */
    schema::SessionState factorySession;
    std::int32_t factoryStatus = 0;
    /** Each kind's parameter identifiers and their slot in a bank of that kind. */
    std::array<std::unordered_map<juce::String, int, StringHash>, kTypeCount> slotsById;

private:
    void bindRows();
};

} // namespace qb::rack::runtime
