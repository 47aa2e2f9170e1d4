/*
 * Pins down the layout of the rack's descriptor table: which host id, range, default and
 * generation sits at each index. The table is built from one parameter layout per module kind, and
 * a layout with an unexpected parameter count makes the build fail without touching the output.
 * Most tests read one shared reference table, while the build tests fill their own. Further tests
 * cover scalarBitsValid, which judges raw float bits against a descriptor, and the timer state of
 * a LayoutHost.
 */
#include "rack/engine/schema/DescriptorTable.h"
#include "foundation/module/Identity.h"
#include "rack/engine/schema/LayoutHost.h"

#include "modules/attack/ParameterLayout.h"
#include "modules/color/ParameterLayout.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/image/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace qb::rack::schema;

namespace
{
/** The process's reference table, built once and shared by every test here. */
const DescriptorTable& table()
{
    // Throws instead of using an ASSERT macro, which needs a void function. GoogleTest reports the
    // exception as a failure of the calling test.
    const auto* t = referenceDescriptorTable();
    if (t == nullptr)
        throw std::runtime_error ("descriptor table did not build");
    return *t;
}

std::uint32_t bits (float value)
{
    // Copies the representation rather than converting the number, so 0.0 and -0.0 give different
    // results and a NaN can be compared.
    std::uint32_t b;
    std::memcpy (&b, &value, sizeof (b));
    return b;
}

Identity id (ModuleType type, int ordinal)
{
    return {type, static_cast<std::uint8_t> (ordinal)};
}
} // namespace

TEST (DescriptorTable, BuildsWithUniqueHostIdsAndFillsTheOutputOnlyOnSuccess)
{
    auto fresh = std::make_unique<DescriptorTable>();
    ASSERT_EQ (buildNativeDescriptorTable (*fresh), 0);
    EXPECT_TRUE (descriptorHostIdsUnique (*fresh));
    // Compares addresses, not contents: both calls must hand out the same table.
    EXPECT_EQ (referenceDescriptorTable(), referenceDescriptorTable()) << "built once, then shared";

    for (int i = 0; i < kScalarCount; ++i)
        ASSERT_EQ ((*fresh)[(size_t) i].hostId, table()[(size_t) i].hostId) << i;

    auto duplicate = *fresh;
    // Two neighbours with one id are enough to make the whole table count as not unique.
    duplicate[10].hostId = duplicate[11].hostId;
    EXPECT_FALSE (descriptorHostIdsUnique (duplicate));
}

TEST (DescriptorTable, BlockBoundariesSitAtTheirFixedIndices)
{
    struct Row
    {
        int index;
        const char* hostId;
        int generation;
    };
    // EQ 1 starts at 0, and the other first instances follow up to 447. Then come the bypass at
    // 448, five power switches, and Color 1 with its switch at 470. Instances 2 to 8 of those six
    // kinds fill blocks of 470 from 471, and the later kinds are appended after 3760. A null host
    // id means that only the generation is checked.
    const Row rows[]{
        {0, "eq.b00_active", 1},
        {383, "eq.b23_prop_q", 1},
        {387, "eq.auto_gain", 1},
        {388, "comp.threshold_db", 1},
        {408, nullptr, 1}, // last Comp 1 parameter
        {448, "rack.bypass", 1},
        {449, "rack.power.eq", 1},
        {450, "rack.power.comp", 1},
        {451, "rack.power.deess", 1},
        {452, "rack.power.gate", 1},
        {453, "rack.power.limit", 1},
        {470, "rack.power.color", 2},
        {471, "eq.2.b00_active", 3},
        {859, "rack.power.eq.2", 3},
        {940, "rack.power.color.2", 3},
        {941, "eq.3.b00_active", 3},
        {3291, "eq.8.b00_active", 3},
        {3760, "rack.power.color.8", 3},
        {3761, "image.width", 4},
        {3765, "rack.power.image", 4},
        {3766, "image.2.width", 4},
        {3800, "rack.power.image.8", 4},
        {3801, "attack.b0Attack", 5},
        {3822, "rack.power.attack", 5},
        {3976, "rack.power.attack.8", 5},
        {4001, "rack.power.delay", 6},
        {4152, nullptr, 6}, // Delay 8's first parameter
        {4176, "rack.power.delay.8", 6},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.index);
        const auto& d = table()[(size_t) row.index];
        if (row.hostId != nullptr)
        {
            EXPECT_EQ (d.hostId, row.hostId);
        }
        EXPECT_EQ (d.generation, row.generation);
    }

    // The prefixes show on which side of a boundary an index falls: 408 is still Comp and 409 is
    // already Deess.
    EXPECT_TRUE (table()[408].hostId.startsWith ("comp."));
    EXPECT_TRUE (table()[409].hostId.startsWith ("deess."));
    EXPECT_TRUE (table()[423].hostId.startsWith ("gate."));
    EXPECT_TRUE (table()[439].hostId.startsWith ("limit."));
    EXPECT_TRUE (table()[447].hostId.startsWith ("limit."));
    EXPECT_TRUE (table()[454].hostId.startsWith ("color."));
    EXPECT_TRUE (table()[469].hostId.startsWith ("color."));
    EXPECT_TRUE (table()[3977].hostId.startsWith ("delay."));
    EXPECT_TRUE (table()[4152].hostId.startsWith ("delay.8."));
    EXPECT_TRUE (table()[4175].hostId.startsWith ("delay.8."));
}

TEST (DescriptorTable, EveryInstanceStartsWhereTheOrdinalFormulaSays)
{
    // Offsets within one block of 470, where each kind takes its parameters plus one power switch:
    // EQ has 388 + 1, so Comp starts at 389; Comp has 21 + 1, so Deess starts at 411.
    const int kindOffsets[6]{0, 389, 411, 426, 443, 453};
    // In the first instances no switches stand between the kinds, so Comp starts at 388 and Deess
    // at 388 + 21 = 409. Color is set apart, after the bypass and the switches at 448 to 453.
    const int firstStarts[6]{0, 388, 409, 423, 439, 454};

    for (int ordinal = 1; ordinal <= 8; ++ordinal)
    {
        for (int k = 0; k < 6; ++k)
        {
            const auto identity = id (static_cast<ModuleType> (k), ordinal);
            // For Comp 3 this gives 471 + 470 + 389 = 1330.
            const auto start = ordinal == 1 ? firstStarts[k] : 471 + 470 * (ordinal - 2) + kindOffsets[k];
            SCOPED_TRACE (identityKey (identity));
            EXPECT_TRUE (hostIdBelongsTo (identity, table()[(size_t) start].hostId));
            // From ordinal 2 on, the switch directly follows the instance's parameters: Comp 3 has
            // it at 1330 + 21 = 1351. For ordinal 1 the switches are grouped at 449 to 453, with
            // Color's at 470.
            EXPECT_EQ (findDescriptorIndex (table(), hostPowerId (identity)),
                       ordinal == 1 ? (k < 5 ? 449 + k : 470) : start + kNativeCounts[k]);
        }

        // Image, Attack and Delay lie outside the blocks of 470. All eight instances of one kind
        // are contiguous, each ending in its switch: Attack 2 starts at 3823 and has its switch at
        // 3844.
        const std::pair<ModuleType, int> late[]{{ModuleType::Image, 3761 + 5 * (ordinal - 1)},
                                                {ModuleType::Attack, 3801 + 22 * (ordinal - 1)},
                                                {ModuleType::Delay, 3977 + 25 * (ordinal - 1)}};
        for (const auto& [type, start] : late)
        {
            const auto identity = id (type, ordinal);
            SCOPED_TRACE (identityKey (identity));
            EXPECT_TRUE (hostIdBelongsTo (identity, table()[(size_t) start].hostId));
            EXPECT_EQ (findDescriptorIndex (table(), hostPowerId (identity)),
                       start + kNativeCounts[static_cast<int> (type)]);
        }
    }
}

TEST (DescriptorTable, GenerationsCountThePrefixesOfTheWireVersions)
{
    // Indexed directly by generation, 1 to 6, so element 0 stays unused.
    int counts[7]{};
    int lastGeneration = 0;

    for (const auto& d : table())
    {
        // Generations must not decrease along the table, because an older version covers the first
        // so many entries. A new parameter inserted among old ones would shift their indices and
        // break that prefix.
        ASSERT_GE (d.generation, lastGeneration) << d.hostId << ": generations never go back";
        lastGeneration = d.generation;
        ++counts[d.generation];
    }

    int atOrBelow = 0;
    for (int g = 1; g <= 6; ++g)
    {
        atOrBelow += counts[g];
        // The running total is the length of the prefix: 454 + 17 + 7 * 470 = 3761 for generation
        // 3, then 3801, 3977 and 4177. The first two generations are checked by their own counts
        // below.
        if (g >= 3)
        {
            EXPECT_EQ (atOrBelow, scalarCountForGeneration (g)) << g;
        }
    }
    EXPECT_EQ (counts[1], 454);
    EXPECT_EQ (counts[2], 17);
    EXPECT_EQ (atOrBelow, kScalarCount);
}

TEST (DescriptorTable, SwitchesAreBooleanWithTheirDefaults)
{
    for (int ordinal = 1; ordinal <= 8; ++ordinal)
    {
        for (int t = 0; t < kTypeCount; ++t)
        {
            const auto identity = id (static_cast<ModuleType> (t), ordinal);
            const auto index = findDescriptorIndex (table(), hostPowerId (identity));
            SCOPED_TRACE (identityKey (identity));
            // Has to stop the test here, since -1 cast to size_t would index far outside the
            // table.
            ASSERT_GE (index, 0);
            const auto& d = table()[(size_t) index];
            EXPECT_TRUE (d.isBoolean);
            EXPECT_TRUE (d.isDiscrete);
            EXPECT_EQ (d.numSteps, 2);
            EXPECT_EQ (d.rangeStart, 0.0f);
            EXPECT_EQ (d.rangeEnd, 1.0f);
            EXPECT_EQ (d.defaultValue, t == 0 ? 1.0f : 0.0f) << "only EQ instances default to powered";
        }
    }

    // The bypass belongs to no module instance, so the loop over identities does not reach it.
    const auto& bypass = table()[kBypassIndex];
    EXPECT_TRUE (bypass.isBoolean && bypass.isDiscrete);
    EXPECT_EQ (bypass.numSteps, 2);
    EXPECT_EQ (bypass.defaultValue, 0.0f);
    EXPECT_EQ (bypass.generation, 1);
}

TEST (DescriptorTable, LaterOrdinalsCopyTheFirstOrdinalsDescriptors)
{
    const int firstStarts[6]{0, 388, 409, 423, 439, 454};
    const int kindOffsets[6]{0, 389, 411, 426, 443, 453};

    // Covers the six kinds that share the blocks of 470, comparing parameter i of each later
    // instance with parameter i of the first. Power switches lie past kNativeCounts and are left
    // out.
    for (int ordinal = 2; ordinal <= 8; ++ordinal)
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < kNativeCounts[k]; ++i)
            {
                const auto& first = table()[(size_t) (firstStarts[k] + i)];
                const auto& copy = table()[(size_t) (471 + 470 * (ordinal - 2) + kindOffsets[k] + i)];
                const auto identity = id (static_cast<ModuleType> (k), ordinal);
                // Keeps the text after the first dot and adds the instance's own prefix, so
                // "eq.b00_freq" must become "eq.2.b00_freq" for EQ 2.
                ASSERT_EQ (copy.hostId,
                           hostNativeId (identity, first.hostId.fromFirstOccurrenceOf (".", false, false)));
                ASSERT_EQ (copy.isBoolean, first.isBoolean);
                ASSERT_EQ (copy.isDiscrete, first.isDiscrete);
                ASSERT_EQ (copy.numSteps, first.numSteps);
                ASSERT_EQ (copy.rangeStart, first.rangeStart);
                ASSERT_EQ (copy.rangeEnd, first.rangeEnd);
                // Compared as bits, so a default that differs only in the sign of zero is noticed
                // too.
                ASSERT_EQ (bits (copy.defaultValue), bits (first.defaultValue));
                // The generation is the one field that is not copied: the first instances have 1,
                // or 2 for Color, and the later ones have 3.
                ASSERT_EQ (copy.generation, 3);
            }
}

TEST (DescriptorTable, DescribesParametersFromTheirLayouts)
{
    struct Row
    {
        const char* hostId;
        bool isBoolean, isDiscrete;
        int numSteps; // -1: not checked
        float start, end, defaultValue;
    };
    // A discrete parameter's range runs over its step numbers, so 8 steps go from 0 to 7. The ids
    // with an ordinal show that later instances of the appended kinds keep the same ranges.
    const Row rows[]{
        {"eq.b00_active", true, true, 2, 0.0f, 1.0f, 0.0f},
        {"eq.b00_type", false, true, 8, 0.0f, 7.0f, 0.0f},
        {"eq.b00_freq", false, false, -1, 10.0f, 30000.0f, 1000.0f},
        {"eq.b05_placement", false, true, 5, 0.0f, 4.0f, 0.0f},
        {"eq.b00_dyn_auto", true, true, 2, 0.0f, 1.0f, 1.0f},
        {"eq.gain_scale", false, false, -1, 0.0f, 200.0f, 100.0f},
        {"image.width", false, false, -1, 0.0f, 2.0f, 1.0f},
        {"image.3.monoHz", false, false, -1, 20.0f, 500.0f, 120.0f},
        {"attack.b0On", true, true, 2, 0.0f, 1.0f, 1.0f},
        {"attack.8.split3", false, false, -1, 1200.0f, 14000.0f, 5000.0f},
        {"attack.mix", false, false, -1, 0.0f, 1.0f, 1.0f},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.hostId);
        const auto index = findDescriptorIndex (table(), row.hostId);
        ASSERT_GE (index, 0);
        const auto& d = table()[(size_t) index];
        EXPECT_EQ (d.isBoolean, row.isBoolean);
        EXPECT_EQ (d.isDiscrete, row.isDiscrete);
        if (row.numSteps >= 0)
        {
            EXPECT_EQ (d.numSteps, row.numSteps);
        }
        EXPECT_EQ (d.rangeStart, row.start);
        EXPECT_EQ (d.rangeEnd, row.end);
        // The tolerance is relative: a default of 1000 may be off by 0.001, while a default of 0
        // must match exactly.
        EXPECT_NEAR (d.defaultValue, row.defaultValue, std::abs (row.defaultValue) * 1.0e-6f);
    }
}

TEST (DescriptorTable, FindsTheLowestExactMatchOrNothing)
{
    EXPECT_EQ (findDescriptorIndex (table(), "rack.bypass"), 448);
    EXPECT_EQ (findDescriptorIndex (table(), "eq.b00_active"), 0);
    EXPECT_EQ (findDescriptorIndex (table(), "rack.power.delay.8"), 4176);
    // A miss gives -1. Matching is case-sensitive and covers the whole id, and the first instance
    // has no ordinal in its ids, so "eq.1.b00_freq" does not exist.
    EXPECT_EQ (findDescriptorIndex (table(), ""), -1);
    EXPECT_EQ (findDescriptorIndex (table(), "eq.b00_freqx"), -1);
    EXPECT_EQ (findDescriptorIndex (table(), "EQ.b00_freq"), -1);
    EXPECT_EQ (findDescriptorIndex (table(), "eq.1.b00_freq"), -1);
}

TEST (ScalarBitsValid, RefusesNonFiniteAndOutOfDomainValues)
{
    // Three hand-made descriptors, one for each kind of value, keep the cases independent of the
    // real table.
    ScalarDescriptor boolean;
    boolean.isBoolean = boolean.isDiscrete = true;
    boolean.numSteps = 2;
    boolean.rangeEnd = 1.0f;

    ScalarDescriptor discrete;
    discrete.isDiscrete = true;
    discrete.numSteps = 3;
    discrete.rangeEnd = 2.0f;

    ScalarDescriptor continuous;
    continuous.rangeStart = -30.0f;
    continuous.rangeEnd = 30.0f;

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Row
    {
        const char* label;
        const ScalarDescriptor* d;
        std::uint32_t value;
        bool valid;
    };
    // A boolean accepts anything from 0 to 1, 0.5 included, and a discrete parameter with 3 steps
    // ends at 2. The nextafter rows use the closest float outside the range, so the limits have no
    // tolerance. The NaN patterns are written as integers because passing a signalling NaN through
    // a float may change its bits.
    const Row rows[]{
        {"bool 0", &boolean, bits (0.0f), true},
        {"bool 0.5", &boolean, bits (0.5f), true},
        {"bool 1", &boolean, bits (1.0f), true},
        {"bool -0.1", &boolean, bits (-0.1f), false},
        {"bool 1.5", &boolean, bits (1.5f), false},
        {"bool 2", &boolean, bits (2.0f), false},
        {"discrete 0", &discrete, bits (0.0f), true},
        {"discrete -0", &discrete, bits (-0.0f), true},
        {"discrete 1", &discrete, bits (1.0f), true},
        {"discrete 2", &discrete, bits (2.0f), true},
        {"discrete 2.5", &discrete, bits (2.5f), false},
        {"discrete 3", &discrete, bits (3.0f), false},
        {"discrete -1", &discrete, bits (-1.0f), false},
        {"range start", &continuous, bits (-30.0f), true},
        {"range end", &continuous, bits (30.0f), true},
        {"inside", &continuous, bits (0.123f), true},
        {"below", &continuous, bits (std::nextafter (-30.0f, -31.0f)), false},
        {"above", &continuous, bits (std::nextafter (30.0f, 31.0f)), false},
        {"quiet NaN", &continuous, bits (nan), false},
        {"signalling NaN pattern", &boolean, 0x7F800001u, false},
        {"negative NaN pattern", &discrete, 0xFFC00000u, false},
        {"+inf", &continuous, bits (inf), false},
        {"-inf", &boolean, bits (-inf), false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (scalarBitsValid (row.value, *row.d), row.valid);
    }
}

TEST (ScalarBitsValid, EveryDefaultIsValidAtItsOwnDescriptor)
{
    // A default that rounding pushed just past its range would fail here, since the limits are
    // exact.
    for (const auto& d : table())
        ASSERT_TRUE (scalarBitsValid (bits (d.defaultValue), d)) << d.hostId;
}

namespace
{
using Layouts = std::array<detail::LayoutFunction, 9>;

// The order must follow the ModuleType values, because the build test below replaces an entry by
// using the kind as index.
const Layouts kRealLayouts{
    qb::plugin::createParameterLayout, qb::comp::createParameterLayout,   deess::createParameterLayout,
    gate::createParameterLayout,       qb::limit::createParameterLayout,  qb::color::createParameterLayout,
    qb::image::createParameterLayout,  qb::attack::createParameterLayout, qbdelay_m3::createParameterLayout};

juce::AudioProcessorValueTreeState::ParameterLayout imageWithOneMore()
{
    // Gives five parameters where Image has four, the smallest possible deviation.
    auto layout = qb::image::createParameterLayout();
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"extra", 1}, "Extra", false));
    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout attackWithASingleParameter()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"only", 1}, "Only", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout gateFromTheImageLayout()
{
    return qb::image::createParameterLayout(); // four parameters where the Gate has 16
}
} // namespace

TEST (DescriptorTable, BuildFailsWhenALayoutHasAnotherParameterCountAndWritesNothing)
{
    struct Row
    {
        const char* label;
        ModuleType kind;
        detail::LayoutFunction layout;
    };
    // Each replacement differs in count from the layout it displaces, for example 21 parameters
    // for EQ's 388 or for Delay's 24. Comp and Attack both have 21, so swapping those two would
    // not change a count. A null function must be reported as a failure instead of being called.
    const Row rows[]{
        {"Image gains a parameter", ModuleType::Image, imageWithOneMore},
        {"Attack has a single parameter", ModuleType::Attack, attackWithASingleParameter},
        {"Gate built from a four-parameter layout", ModuleType::Gate, gateFromTheImageLayout},
        {"EQ replaced by the Comp's layout", ModuleType::Eq, qb::comp::createParameterLayout},
        {"Delay replaced by the Attack's layout", ModuleType::Delay, qb::attack::createParameterLayout},
        {"no layout at all", ModuleType::Color, nullptr},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // A fresh copy for each row, so that exactly one layout is wrong at a time.
        auto layouts = kRealLayouts;
        layouts[(size_t) row.kind] = row.layout;

        auto out = std::make_unique<DescriptorTable>();
        (*out)[0].hostId = "untouched";
        EXPECT_EQ (detail::buildDescriptorTableFrom (layouts, *out), 1);
        // Looks at both ends of the table: the marker at index 0 must survive, and the last entry
        // must still be empty, so not even the kinds with correct layouts were written.
        EXPECT_EQ ((*out)[0].hostId, "untouched");
        EXPECT_TRUE ((*out)[4176].hostId.isEmpty());
    }

    // The same entry point succeeds with the unmodified layouts, so the failures above come from
    // the replaced entry alone.
    auto out = std::make_unique<DescriptorTable>();
    EXPECT_EQ (detail::buildDescriptorTableFrom (kRealLayouts, *out), 0);
    EXPECT_EQ ((*out)[4176].hostId, "rack.power.delay.8");
}

namespace
{
TEST (LayoutHost, ItsValueTreeStateRunsNoTimerThatCouldOutliveItOnAnotherThread)
{
    // A plug-in builds layout hosts on host threads; a running flush timer would call into a
    // host being destroyed there.
    LayoutHost host (qb::image::createParameterLayout());
    // AudioProcessorValueTreeState inherits Timer privately. A C-style cast may convert to an
    // inaccessible base, which static_cast may not.
    EXPECT_FALSE (((juce::Timer&) host.state()).isTimerRunning());
    // Confirms that the host really took over the layout, so the timer check was not made on an
    // empty processor.
    EXPECT_GT (host.getParameters().size(), 0);
}
} // namespace
