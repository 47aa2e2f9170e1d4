/*
 * Builds the tables that racks in the process share: layout parameters by module kind, row
 * bindings, host names and the factory session. The constructor's order matters: layouts give the
 * parameter pointers, these and the identifier index feed bindRows, and names and attributes are
 * then read through the bindings. A mismatch between the layouts and the descriptor table ends in
 * an exception, not in a half-filled table.
 */
#include "rack/engine/runtime/Metadata.h"

#include "modules/attack/ParameterLayout.h"
#include "modules/color/ParameterLayout.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/image/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"
#include "rack/engine/runtime/LayoutMirrorParameter.h"

#include <mutex>
#include <stdexcept>

namespace qb::rack::runtime
{
namespace
{
// There is no default case, so a compiler can warn when a new kind is left out. A value outside
// the listed kinds reaches the throw below.
qb::parameters::SharedLayout::Factory layoutOf (schema::ModuleType type)
{
    using T = schema::ModuleType;
    switch (type)
    {
        case T::Eq:
            return &qb::plugin::createParameterLayout;
        case T::Comp:
            return &qb::comp::createParameterLayout;
        case T::DeEss:
            return &deess::createParameterLayout;
        case T::Gate:
            return &gate::createParameterLayout;
        case T::Limit:
            return &qb::limit::createParameterLayout;
        case T::Color:
            return &qb::color::createParameterLayout;
        case T::Image:
            return &qb::image::createParameterLayout;
        case T::Attack:
            return &qb::attack::createParameterLayout;
        case T::Delay:
            return &qbdelay_m3::createParameterLayout;
    }
    throw std::logic_error ("Rozu metadata");
}

const schema::DescriptorTable& referenceTable()
{
    const auto* table = schema::referenceDescriptorTable();
    if (table == nullptr)
        throw std::logic_error ("Rozu schema");
    return *table;
}

// Indexed by the integer value of the module type, so the order must follow the enumeration.
const char* const kDisplayNames[] = {"EQ",    "Comp",  "De-Ess", "Gate", "Limit",
                                     "Color", "Image", "Attack", "Delay"};
} // namespace

// The weak pointer lets the object die with its last rack; the next call then builds a new one.
// The mutex is held during construction, so two racks opening together get the same object. If the
// constructor throws, `current` is not assigned and the next call tries again.
std::shared_ptr<const ParameterAuthority::Metadata> ParameterAuthority::Metadata::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<const Metadata> current;
    const std::lock_guard<std::mutex> lock (mutex);
    if (auto alive = current.lock())
        return alive;
    auto made = std::make_shared<const Metadata>();
    current = made;
    return made;
}

ParameterAuthority::Metadata::Metadata()
    : descriptors (referenceTable())
{
    for (int t = 0; t < kTypeCount; ++t)
        layouts[(size_t) t] = qb::parameters::SharedLayout::of (layoutOf ((schema::ModuleType) t));

    for (int t = 0; t < kTypeCount; ++t)
    {
        for (auto* p : layouts[(size_t) t]->parameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                throw std::logic_error ("Rozu metadata");
            // Borrowed pointers: the entries of `layouts` own these objects and must live as long
            // as the pointers are used.
            parameters[(size_t) t].push_back (ranged);
        }
    }

    for (int t = 0; t < kTypeCount; ++t)
        for (size_t slot = 0; slot < parameters[(size_t) t].size(); ++slot)
            slotsById[(size_t) t].emplace (parameters[(size_t) t][slot]->getParameterID(), (int) slot);

    indexById.reserve ((size_t) kScalarCount);
    for (int i = 0; i < kScalarCount; ++i)
        indexById.emplace (descriptors[(size_t) i].hostId, i);

    // Needs `parameters` and `indexById` filled, and must come before the loop below, which
    // dereferences each binding's `meta`.
    bindRows();

    for (int row = 0; row < kScalarCount; ++row)
    {
        const auto& binding = bindings[(size_t) row];
        // The bypass row belongs to no bank, so it has no kind or ordinal to build a name from. A
        // power row of EQ ordinal 1 becomes "EQ 1: Power".
        hostNames[(size_t) row] = row == kBypassIndex
                                      ? juce::String ("Rozu: Bypass")
                                      : juce::String (kDisplayNames[(int) binding.identity.type]) + " " +
                                            juce::String ((int) binding.identity.ordinal) + ": " +
                                            binding.meta->getName (128);
        hostAttributes[(size_t) row] = attributesOf (*binding.meta);
    }

    // A failure is only recorded here; the ParameterAuthority constructor throws when the status
    // is not 0.
    factoryStatus = schema::factoryNew (descriptors, factorySession);
}

void ParameterAuthority::Metadata::bindRows()
{
    bindings[(size_t) kBypassIndex].meta = &bypass;

    const auto lookUp = [this] (const juce::String& hostId)
    {
        const auto it = indexById.find (hostId);
        if (it == indexById.end())
            throw std::out_of_range ("Rozu host identifier " + hostId.toStdString());
        return it->second;
    };

    for (int b = 0; b < kBankCount; ++b)
    {
        const auto identity = identityOfBank (b);
        auto& rows = bankScalars[(size_t) b];
        const auto bind = [&] (int index, juce::RangedAudioParameter* meta)
        {
            // The slot is the row count before the push: the first parameter gets 0, the second 1.
            bindings[(size_t) index] = {meta, identity, b, (int) rows.size()};
            rows.push_back (index);
        };

        for (auto* p : parameters[(size_t) identity.type])
            bind (lookUp (schema::hostNativeId (identity, p->getParameterID())), p);

        // Power comes last: a kind with n layout parameters has it at slot n. Only bank 0 takes
        // the switch that defaults to on.
        bind (lookUp (schema::hostPowerId (identity)), b == 0 ? &eqPower : &power);
    }
}

ParameterAuthority::Metadata::~Metadata() = default;

} // namespace qb::rack::runtime
