/*
 * Checks the two directions between a session's scalar array and the PARAMETERS tree of a single
 * module instance. nativeStateForCapture renders the values at the indices from nativeIndices as
 * PARAM children, and projectNativeCapture writes such a tree back into the session. Projection is
 * all or nothing: the tree must supply each parameter of the instance exactly once with a valid
 * value, or the session stays as it was. The instance's power switch takes no part in either
 * direction.
 */
#include "rack/engine/runtime/NativeCapture.h"

#include "tests/rack/engine/schema/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace qb::rack;
using qb::test::floatBits;
using qb::test::ident;
using qb::test::indexOf;
using qb::test::schemaTable;
using schema::Identity;
using schema::ModuleType;

namespace
{
using qb::test::eq2;
const Identity eq3 = ident (ModuleType::Eq, 3);
const Identity delay8 = ident (ModuleType::Delay, 8);

/** A factory session whose EQ 2 values all differ from their defaults where they can. */
schema::SessionState sessionWithEditedEq2()
{
    // Booleans are flipped, discrete parameters go to their last step (8 steps give 7) and
    // continuous ones to the end of their range. A parameter whose default is already that value
    // stays unchanged.
    auto s = qb::test::factorySession();
    for (const auto index : runtime::nativeIndices (eq2, schemaTable()))
    {
        const auto& d = schemaTable()[(size_t) index];
        const auto value = d.isBoolean    ? 1.0f - d.defaultValue
                           : d.isDiscrete ? (float) (d.numSteps - 1)
                                          : d.rangeEnd;
        s.scalarBits[(size_t) index] = floatBits (value);
    }
    return s;
}

juce::ValueTree childWithId (const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty ("id", id);
}
} // namespace

TEST (NativeCapture, RendersAnIdentitysOwnParametersInLayoutOrder)
{
    const auto s = sessionWithEditedEq2();
    const auto tree = runtime::nativeStateForCapture (s, eq2, schemaTable());

    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    ASSERT_EQ (tree.getNumChildren(), 388);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "PARAM");
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "b00_active");
    EXPECT_EQ (tree.getChild (387)["id"].toString(), "auto_gain");
    // The switch belongs to the rack, not to the module's own parameters, so it must not be
    // rendered.
    EXPECT_FALSE (childWithId (tree, "rack.power.eq.2").isValid());

    const auto freq = childWithId (tree, "b03_freq");
    // The value must be stored as a number, not as text. 30000 is the end of the frequency range,
    // put there by sessionWithEditedEq2.
    EXPECT_TRUE (freq["value"].isDouble());
    EXPECT_EQ ((double) freq["value"], 30000.0);

    EXPECT_EQ (runtime::nativeStateForCapture (s, delay8, schemaTable()).getNumChildren(), 24);
    // Delay instances lie 25 slots apart, 24 parameters and a power switch, so the eighth starts
    // at 3977 + 175 = 4152.
    EXPECT_EQ (runtime::nativeIndices (delay8, schemaTable()).front(), 3977 + 25 * 7);

    // Ordinal 0 names no instance. The result is still a valid PARAMETERS tree, only without
    // children.
    const auto none = runtime::nativeStateForCapture (s, {ModuleType::Eq, 0}, schemaTable());
    EXPECT_EQ (none.getType().toString(), "PARAMETERS");
    EXPECT_EQ (none.getNumChildren(), 0);
}

TEST (NativeCapture, ProjectingARenderedTreeSucceedsAndCopiesBetweenInstances)
{
    auto s = sessionWithEditedEq2();
    const auto before = s;
    const auto tree = runtime::nativeStateForCapture (s, eq2, schemaTable());

    // Writing a capture back to the instance it came from must be a perfect round trip, with no
    // bit of the session changed.
    ASSERT_TRUE (runtime::projectNativeCapture (tree, eq2, schemaTable(), s));
    EXPECT_TRUE (qb::test::sameSession (s, before));

    // The ids in the tree carry no instance prefix, so a capture of EQ 2 fits EQ 3 as well. Both
    // index lists follow layout order, which lets the loop below compare them pairwise.
    ASSERT_TRUE (runtime::projectNativeCapture (tree, eq3, schemaTable(), s));
    const auto from = runtime::nativeIndices (eq2, schemaTable());
    const auto to = runtime::nativeIndices (eq3, schemaTable());
    ASSERT_EQ (from.size(), to.size());
    for (size_t i = 0; i < from.size(); ++i)
        ASSERT_EQ (s.scalarBits[(size_t) to[i]], s.scalarBits[(size_t) from[i]]) << i;

    // The order of the children is free and extra properties are ignored.
    auto reversed = juce::ValueTree ("PARAMETERS");
    // Each child is copied first because a ValueTree node can have only one parent; appending the
    // original would take it out of `tree` while the loop is still reading it.
    for (int i = tree.getNumChildren(); --i >= 0;)
        reversed.appendChild (tree.getChild (i).createCopy().setProperty ("note", "x", nullptr), nullptr);
    EXPECT_TRUE (runtime::projectNativeCapture (reversed, eq2, schemaTable(), s));
}

TEST (NativeCapture, ProjectionNeverTouchesThePowerSwitch)
{
    auto s = qb::test::factorySession();
    const auto power = (size_t) indexOf ("rack.power.eq.2");
    // Switched off before projecting, so a projection that wrote to the switch's slot with an on
    // value would show.
    s.scalarBits[power] = floatBits (0.0f);

    const auto tree = runtime::nativeStateForCapture (sessionWithEditedEq2(), eq2, schemaTable());
    ASSERT_TRUE (runtime::projectNativeCapture (tree, eq2, schemaTable(), s));
    EXPECT_EQ (s.scalarBits[power], floatBits (0.0f));
}

TEST (NativeCapture, IncompleteOrInvalidTreesChangeNothing)
{
    const auto base = runtime::nativeStateForCapture (qb::test::factorySession(), eq2, schemaTable());
    const auto withValue = [] (const char* id, juce::var value)
    {
        // The closure keeps its own copy of the value but only the pointer to the id, so callers
        // must pass an id that outlives it, such as a string literal.
        return [id, value] (juce::ValueTree& t)
        { t.getChildWithProperty ("id", id).setProperty ("value", value, nullptr); };
    };

    struct Row
    {
        const char* label;
        std::function<void (juce::ValueTree&)> change;
        bool accepted;
    };
    // Numbers may arrive as int, int64, double or text, but text must be a number from end to end:
    // "1e1" passes as 10, while "1 " and "1.0f" do not. A boolean parameter accepts 0.5 yet
    // refuses 1.5 and a bool var; a discrete one needs a whole step, so 2.5 fails.
    const Row rows[]{
        {"unchanged", [] (juce::ValueTree&) {}, true},
        {"text 0.5 for a boolean", withValue ("b00_active", "0.5"), true},
        {"text in exponent form", withValue ("b00_gain", "1e1"), true},
        {"integer 3 for a discrete parameter", withValue ("b00_type", 3), true},
        {"64-bit integer", withValue ("b00_type", (juce::int64) 2), true},
        {"text 1.5 for a boolean", withValue ("b00_active", "1.5"), false},
        {"2.5 for a discrete parameter", withValue ("b00_type", 2.5), false},
        {"beyond a continuous range", withValue ("b00_gain", 30.5), false},
        {"text with a leading space", withValue ("b00_gain", " 1"), false},
        {"text with a trailing space", withValue ("b00_gain", "1 "), false},
        {"text with a suffix", withValue ("b00_gain", "1.0f"), false},
        {"empty text", withValue ("b00_gain", ""), false},
        {"NaN double", withValue ("b00_gain", std::numeric_limits<double>::quiet_NaN()), false},
        {"NaN text", withValue ("b00_gain", "nan"), false},
        {"infinite text", withValue ("b00_gain", "inf"), false},
        {"boolean true", withValue ("b00_active", true), false},
        {"array value", withValue ("b00_gain", juce::Array<juce::var>{1}), false},
        {"one PARAM missing", [] (juce::ValueTree& t) { t.removeChild (5, nullptr); }, false},
        {"one extra PARAM",
         [] (juce::ValueTree& t) {
             t.appendChild (juce::ValueTree ("PARAM", {{"id", "extra"}, {"value", 0}}), nullptr);
         },
         false},
        {"one PARAM repeated",
         [] (juce::ValueTree& t)
         {
             // Removing one child and repeating another keeps the total at 388, so counting
             // children is not enough to notice the gap.
             t.removeChild (5, nullptr);
             t.appendChild (t.getChild (0).createCopy(), nullptr);
         },
         false},
        {"id naming no parameter",
         [] (juce::ValueTree& t) { t.getChild (7).setProperty ("id", "b99_freq", nullptr); }, false},
        {"id naming the power switch",
         [] (juce::ValueTree& t) { t.getChild (7).setProperty ("id", "rack.power.eq.2", nullptr); }, false},
        {"id with the identity prefix",
         [] (juce::ValueTree& t) { t.getChild (7).setProperty ("id", "eq.2.b00_freq", nullptr); }, false},
        {"id not a string", [] (juce::ValueTree& t) { t.getChild (7).setProperty ("id", 7, nullptr); },
         false},
        {"child of another type",
         [] (juce::ValueTree& t)
         {
             // The replacement has the same properties at the same position, so the child's type
             // is the only difference left to refuse.
             auto replacement = juce::ValueTree ("PARAMX");
             replacement.copyPropertiesFrom (t.getChild (3), nullptr);
             t.removeChild (3, nullptr);
             t.addChild (replacement, 3, nullptr);
         },
         false},
        {"PARAM without value", [] (juce::ValueTree& t) { t.getChild (9).removeProperty ("value", nullptr); },
         false},
        {"root of another type",
         [] (juce::ValueTree& t)
         {
             // A tree's type is fixed once it is created, so a new root takes over the contents.
             // Assigning it through the reference makes the caller's handle point to the new root.
             auto r = juce::ValueTree ("STATE");
             r.copyPropertiesAndChildrenFrom (t, nullptr);
             t = r;
         },
         false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto tree = base.createCopy();
        row.change (tree);

        // The tree holds factory values while the session holds edited ones, so even a partial
        // write before a refusal would show up in the comparison with `before`.
        auto s = sessionWithEditedEq2();
        const auto before = s;
        EXPECT_EQ (runtime::projectNativeCapture (tree, eq2, schemaTable(), s), row.accepted);
        if (!row.accepted)
        {
            EXPECT_TRUE (qb::test::sameSession (s, before));
        }
    }

    auto s = qb::test::factorySession();
    // Ordinal 9 lies past the eight instances of a kind. Comp 2 does exist, but its parameters are
    // not those of an EQ capture.
    EXPECT_FALSE (runtime::projectNativeCapture (base, {ModuleType::Eq, 9}, schemaTable(), s));
    EXPECT_FALSE (runtime::projectNativeCapture (base, ident (ModuleType::Comp, 2), schemaTable(), s));
}
