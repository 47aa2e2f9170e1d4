/*
 * Builds the rack's fixed table of host scalars by instantiating the kinds' parameter layouts and
 * reading ranges, flags and defaults from the resulting JUCE parameters. Blocks are filled through
 * a running count that is checked against the fixed block starts, so a layout of another size
 * fails the build instead of shifting later indexes. The work happens in a scratch table that is
 * copied out only on success. One table built this way is shared by the whole process, and a raw
 * float can be tested against a single entry of it.
 */
#include "rack/engine/schema/DescriptorTable.h"

#include "foundation/module/Identity.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/color/ParameterLayout.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/image/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"
#include "rack/engine/schema/LayoutHost.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace qb::rack::schema
{
namespace
{
using detail::LayoutFunction;
using Layouts = std::array<LayoutFunction, 9>;

// The six kinds that entered the table before Image, with their parameter counts and the start
// of their ordinal-1 block. They are driven in parallel by these three tables.
constexpr ModuleType kTypes[6]{ModuleType::Eq,   ModuleType::Comp,  ModuleType::DeEss,
                               ModuleType::Gate, ModuleType::Limit, ModuleType::Color};
// Running sums of the parameter counts: 388 + 21 = 409, + 14 = 423, + 16 = 439. Color starts apart
// at 454 because the bypass and five power switches lie between.
constexpr int kFirstStarts[6]{0, 388, 409, 423, 439, kColorOneStart};

// The order must follow the ModuleType values, since describeLayout uses the type as the index.
constexpr Layouts kKindLayouts{
    qb::plugin::createParameterLayout, qb::comp::createParameterLayout,   deess::createParameterLayout,
    gate::createParameterLayout,       qb::limit::createParameterLayout,  qb::color::createParameterLayout,
    qb::image::createParameterLayout,  qb::attack::createParameterLayout, qbdelay_m3::createParameterLayout};

int nativeCount (ModuleType type) noexcept
{
    return kNativeCounts[static_cast<int> (type)];
}

ScalarDescriptor fromOracle (const juce::RangedAudioParameter& parameter, const juce::String& hostId,
                             int generation)
{
    const auto& range = parameter.getNormalisableRange();

    ScalarDescriptor d;
    d.hostId = hostId;
    d.isBoolean = parameter.isBoolean();
    d.isDiscrete = parameter.isDiscrete();
    d.numSteps = parameter.getNumSteps();
    d.rangeStart = range.start;
    d.rangeEnd = range.end;
    // JUCE reports the default normalised, while the table stores plain units.
    d.defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    d.generation = generation;
    return d;
}

ScalarDescriptor boolDescriptor (const juce::String& hostId, bool defaultOn, int generation)
{
    // A throwaway JUCE switch supplies flags, steps and range, so power and bypass entries are
    // read the same way as layout parameters. Its own id is dropped in favour of hostId.
    const juce::AudioParameterBool meta (juce::ParameterID{"meta", 1}, "meta", defaultOn);
    return fromOracle (meta, hostId, generation);
}

/** Describes every parameter of one kind's layout for `identity`, appending at `count`. */
bool describeLayout (const Layouts& layouts, DescriptorTable& table, int& count, Identity identity,
                     int generation)
{
    const auto layout = layouts[(size_t) identity.type];
    if (layout == nullptr)
        return false;

    LayoutHost host (layout());
    const auto& parameters = host.getParameters();

    // A wrong count is refused before anything is written for this identity.
    if (parameters.size() != nativeCount (identity.type))
        return false;

    for (auto* parameter : parameters)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || count >= kScalarCount)
            return false;

        table[(size_t) count++] =
            fromOracle (*ranged, hostNativeId (identity, ranged->getParameterID()), generation);
    }
    return true;
}

/** Ordinal-1 parameters of one of the first six kinds. */
bool fillNatives (const Layouts& layouts, DescriptorTable& table, int& count, ModuleType type, int generation)
{
    return describeLayout (layouts, table, count, Identity{type, 1}, generation);
}

ScalarDescriptor copyFor (const ScalarDescriptor& first, const juce::String& hostId)
{
    auto copy = first;
    copy.hostId = hostId;
    copy.generation = 3;
    return copy;
}

/** Image, Attack or Delay: all eight ordinals, each its parameters then its power switch. */
bool fillLateKind (const Layouts& layouts, DescriptorTable& table, int& count, ModuleType type,
                   int generation, int expectedEnd)
{
    for (int ordinal = 1; ordinal <= 8; ++ordinal)
    {
        const Identity identity{type, static_cast<std::uint8_t> (ordinal)};
        if (!describeLayout (layouts, table, count, identity, generation) || count >= kScalarCount)
            return false;

        table[(size_t) count++] = boolDescriptor (hostPowerId (identity), false, generation);
    }
    // expectedEnd is the block's last index, inclusive. Image takes 8 × (4 + 1) = 40 entries from
    // 3761, so count ends at 3801 and expectedEnd is 3800.
    return count == expectedEnd + 1;
}

bool buildInto (const Layouts& layouts, DescriptorTable& table)
{
    int count = 0;

    for (int k = 0; k < 5; ++k)
        if (!fillNatives (layouts, table, count, kTypes[k], 1))
            return false;

    // 388 + 21 + 14 + 16 + 9 = 448, so the five kinds must end exactly where the bypass goes.
    if (count != kBypassIndex)
        return false;

    table[kBypassIndex] = boolDescriptor (kHostBypassId, false, 1);
    for (int k = 0; k < 5; ++k)
        table[(size_t) (kFirstPowerIndex + k)] =
            boolDescriptor (hostPowerId ({kTypes[k], 1}), kTypes[k] == ModuleType::Eq, 1);

    // The bypass and the five switches were written by index, not through count, so count still
    // stands at 448 and has to jump to 454.
    count = kColorOneStart;
    if (!fillNatives (layouts, table, count, ModuleType::Color, 2) || count != kColorOnePowerIndex)
        return false;

    table[kColorOnePowerIndex] = boolDescriptor (hostPowerId ({ModuleType::Color, 1}), false, 2);
    count = kOrdinalBlockStart;

    // Ordinals 2..8 of the first six kinds copy the ordinal-1 descriptors whole, so every default
    // (EQ's power switch on, among them) is inherited.
    for (int ordinal = 2; ordinal <= 8; ++ordinal)
    {
        // One ordinal takes 464 parameters and 6 switches, 470 entries; seven ordinals from 471
        // end at 3761, which the check after the loops confirms.
        for (int k = 0; k < 6; ++k)
        {
            const Identity identity{kTypes[k], static_cast<std::uint8_t> (ordinal)};

            for (int i = 0; i < nativeCount (kTypes[k]); ++i)
            {
                const auto& first = table[(size_t) (kFirstStarts[k] + i)];
                // The part after the last dot is the parameter's own id: "eq.b00_freq" gives
                // "b00_freq", from which this ordinal's identifier is made.
                const auto ownId = first.hostId.fromLastOccurrenceOf (".", false, false);
                table[(size_t) count++] = copyFor (first, hostNativeId (identity, ownId));
            }

            // Color's switch lies at 470, outside the run 449..453 of the other five.
            const auto powerIndex = k < 5 ? kFirstPowerIndex + k : kColorOnePowerIndex;
            table[(size_t) count++] = copyFor (table[(size_t) powerIndex], hostPowerId (identity));
        }
    }

    if (count != kImageStart)
        return false;

    // The order is fixed, because each call appends where the previous one stopped. The uniqueness
    // check needs the full table and so comes last.
    return fillLateKind (layouts, table, count, ModuleType::Image, 4, kAttackStart - 1) &&
           fillLateKind (layouts, table, count, ModuleType::Attack, 5, kDelayStart - 1) &&
           fillLateKind (layouts, table, count, ModuleType::Delay, 6, kScalarCount - 1) &&
           descriptorHostIdsUnique (table);
}
} // namespace

int detail::buildDescriptorTableFrom (const Layouts& layouts, DescriptorTable& table)
{
    for (const auto layout : layouts)
        if (layout == nullptr)
            return 1;

    // 4177 descriptors are too large for the stacks of some host threads.
    auto scratch = std::make_unique<DescriptorTable>();

    if (!buildInto (layouts, *scratch))
        return 1;

    table = *scratch;
    return 0;
}

int buildNativeDescriptorTable (DescriptorTable& table)
{
    return detail::buildDescriptorTableFrom (kKindLayouts, table);
}

const DescriptorTable* referenceDescriptorTable()
{
    // Built on first use and then shared read-only by every table check of the process.
    static const std::unique_ptr<const DescriptorTable> reference =
        []() -> std::unique_ptr<const DescriptorTable>
    {
        auto table = std::make_unique<DescriptorTable>();
        // A failed build is remembered as null; later calls return null without trying again.
        if (buildNativeDescriptorTable (*table) != 0)
            return nullptr;
        return table;
    }();

    return reference.get();
}

int findDescriptorIndex (const DescriptorTable& table, juce::StringRef hostId)
{
    for (int i = 0; i < kScalarCount; ++i)
        if (table[(size_t) i].hostId == hostId)
            return i;

    return -1;
}

bool descriptorHostIdsUnique (const DescriptorTable& table)
{
    std::set<juce::String> seen;

    for (const auto& d : table)
        if (!seen.insert (d.hostId).second)
            return false;

    return true;
}

bool scalarBitsValid (std::uint32_t bits, const ScalarDescriptor& descriptor) noexcept
{
    float x;
    // Copying the bytes reads the word as a float without breaking the aliasing rules.
    std::memcpy (&x, &bits, sizeof (x));

    if (!std::isfinite (x))
        return false;

    // Tested before the discrete rule, since a JUCE bool parameter reports both flags: 0.5 passes
    // here but would fail as a discrete value.
    if (descriptor.isBoolean)
        return x >= 0.0f && x <= 1.0f;

    // With numSteps 3 the values 0, 1 and 2 pass, while 1.5 and 3 are refused.
    if (descriptor.isDiscrete)
        return x >= 0.0f && x < static_cast<float> (descriptor.numSteps) && std::floor (x) == x;

    return x >= descriptor.rangeStart && x <= descriptor.rangeEnd;
}
} // namespace qb::rack::schema
