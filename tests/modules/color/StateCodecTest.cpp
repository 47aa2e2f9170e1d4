/*
 * Checks how sixteen color parameters move between raw floats, a typed record and two kinds of
 * value tree. The first two tests feed known numbers through the conversion and the reader
 * callbacks, then compare record fields by position. The codec tests build a PARAMETERS tree,
 * alter it, and expect either a complete ColorParameters tree or an invalid one; the last test
 * runs the opposite direction. Order, ids and defaults are judged against parameterSpecs, so the
 * layout table is the common reference.
 */
#include "modules/color/StateCodec.h"
#include "modules/color/ParameterLayout.h"
#include "modules/color/RawParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using qb::color::StateCodec;

TEST (ColorParameterRecord, convertsRawValuesAsTheEngineExpects)
{
    struct Row
    {
        float styleRaw;
        int style;
        float switchRaw;
        bool on;
    };
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Style is truncated, so 1.7 gives 1, but a value just above 2 falls back to 0 instead of
    // clamping to 2; NaN and infinity also give 0. A switch is on from 0.5 inclusive, and NaN
    // counts as off.
    const Row rows[] = {{2.0f, 2, 0.5f, true},
                        {2.0001f, 0, 0.4999f, false},
                        {-0.0f, 0, 1.0f, true},
                        {notANumber, 0, notANumber, false},
                        {0.99f, 0, 0.0f, false},
                        {1.7f, 1, 0.75f, true},
                        {std::numeric_limits<float>::infinity(), 0, -1.0f, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.styleRaw) + " / " + juce::String (row.switchRaw));
        float raw[16];
        for (int i = 0; i < 16; ++i)
            raw[i] = 100.0f + (float) i; // continuous values pass unchanged, even out of range
        raw[0] = row.styleRaw;
        // These six positions hold the switches. They must be written after the fill above, which
        // would otherwise leave them at 100 or more.
        for (int i : {4, 8, 11, 13, 14, 15})
            raw[i] = row.switchRaw;

        const auto p = qb::color::parametersFromRaw (raw);
        EXPECT_EQ (p.style, row.style);
        EXPECT_EQ (p.dynamicsOn, row.on);
        EXPECT_EQ (p.compensate, row.on);
        EXPECT_EQ (p.lowCutOn, row.on);
        EXPECT_EQ (p.highCutOn, row.on);
        EXPECT_EQ (p.bypass, row.on);
        EXPECT_EQ (p.autoGain, row.on);
        // Each expected number is 100 plus the field's raw index, so a field read from the wrong
        // slot shows which slot it came from: drive at index 1 must be 101.
        EXPECT_EQ (p.drive, 101.0f);
        EXPECT_EQ (p.character, 102.0f);
        EXPECT_EQ (p.dynamics, 103.0f);
        EXPECT_EQ (p.tone, 105.0f);
        EXPECT_EQ (p.mix, 106.0f);
        EXPECT_EQ (p.outputDb, 107.0f);
        EXPECT_EQ (p.inputDb, 109.0f);
        EXPECT_EQ (p.lowCutHz, 110.0f);
        EXPECT_EQ (p.highCutHz, 112.0f);
    }
}

TEST (ColorParameterRecord, readsEachOfTheSixteenReadersOnceInLayoutOrder)
{
    struct Counter
    {
        float value;
        int calls = 0;
    } counters[16];
    // Each reader pairs a context pointer with a function that captures nothing. The counters are
    // declared first so that the pointers stay valid while the readers are in use.
    std::array<qb::parameters::RawParameterRead, 16> reads;
    for (int i = 0; i < 16; ++i)
    {
        counters[i].value = (float) i * 0.01f;
        reads[(size_t) i] = {&counters[i], [] (const void* c)
                             {
                                 // The context arrives as const, but the counter itself was
                                 // declared non-const, so casting the const away to count the call
                                 // is well defined.
                                 auto* k = const_cast<Counter*> (static_cast<const Counter*> (c));
                                 ++k->calls;
                                 return k->value;
                             }};
    }
    const auto p = qb::color::readParameters (reads);
    for (const auto& c : counters)
        EXPECT_EQ (c.calls, 1);
    EXPECT_EQ (p.drive, 0.01f);
    EXPECT_EQ (p.highCutHz, 0.12f);
}

// Builds a new tree on each call, so a test can edit its copy without affecting later rows. Values
// are widened to double, and the null argument means no undo history.
juce::ValueTree nativeDefaults()
{
    juce::ValueTree tree ("PARAMETERS");
    for (const auto& spec : qb::color::parameterSpecs)
    {
        juce::ValueTree c ("PARAM");
        c.setProperty ("id", juce::String (spec.id), nullptr);
        c.setProperty ("value", (double) spec.defaultValue, nullptr);
        tree.appendChild (c, nullptr);
    }
    return tree;
}

// ValueTree is a handle to shared data, so passing it by value still lets callers change the
// original tree through the returned child. An unmatched id yields an invalid tree.
juce::ValueTree child (juce::ValueTree tree, const char* id)
{
    return tree.getChildWithProperty ("id", juce::String (id));
}

TEST (ColorStateCodec, defaultsHoldEveryParameterInLayoutOrder)
{
    const auto d = StateCodec::defaults();
    ASSERT_TRUE (d.hasType ("ColorParameters"));
    ASSERT_EQ (d.getNumChildren(), 16);
    for (int i = 0; i < 16; ++i)
    {
        const auto& spec = qb::color::parameterSpecs[(size_t) i];
        EXPECT_TRUE (d.getChild (i).hasType ("PARAM"));
        EXPECT_EQ (d.getChild (i).getProperty ("id").toString(), juce::String (spec.id));
        // The stored type matters as well as the number: an int of equal value would fail here.
        EXPECT_TRUE (d.getChild (i).getProperty ("value").isDouble());
        EXPECT_EQ ((double) d.getChild (i).getProperty ("value"), (double) spec.defaultValue);
    }
}

TEST (ColorStateCodec, copiesOnlyCompleteValidNativeTrees)
{
    struct Row
    {
        const char* label;
        std::function<void (juce::ValueTree&)> edit;
        bool accepted;
    };
    const Row rows[] = {
        {"as delivered", [] (juce::ValueTree&) {}, true},
        {"reordered",
         [] (juce::ValueTree& t)
         {
             // Holding this handle keeps the node alive after removal, and it must leave its
             // parent before being appended again.
             auto first = t.getChild (0);
             t.removeChild (0, nullptr);
             t.appendChild (first, nullptr);
         },
         true},
        {"int value", [] (juce::ValueTree& t) { child (t, "lowCutHz").setProperty ("value", 100, nullptr); },
         true},
        {"bool value", [] (juce::ValueTree& t) { child (t, "bypass").setProperty ("value", true, nullptr); },
         true},
        {"switch at 0.5",
         [] (juce::ValueTree& t) { child (t, "bypass").setProperty ("value", 0.5, nullptr); }, true},
        {"seventeen children",
         [] (juce::ValueTree& t)
         {
             // The extra child is well formed in itself, so the row turns on the surplus entry and
             // its unknown id.
             juce::ValueTree extra ("PARAM");
             extra.setProperty ("id", "extra", nullptr);
             extra.setProperty ("value", 0.0, nullptr);
             t.appendChild (extra, nullptr);
         },
         false},
        {"drive twice, mix missing",
         [] (juce::ValueTree& t) { child (t, "mix").setProperty ("id", "drive", nullptr); }, false},
        {"fractional style",
         [] (juce::ValueTree& t) { child (t, "style").setProperty ("value", 1.5, nullptr); }, false},
        {"low cut 19.9",
         [] (juce::ValueTree& t) { child (t, "lowCutHz").setProperty ("value", 19.9, nullptr); }, false},
        {"low cut 350.1",
         [] (juce::ValueTree& t) { child (t, "lowCutHz").setProperty ("value", 350.1, nullptr); }, false},
        {"NaN",
         [] (juce::ValueTree& t)
         { child (t, "tone").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr); },
         false},
        {"text value", [] (juce::ValueTree& t) { child (t, "tone").setProperty ("value", "0.1", nullptr); },
         false},
        {"numeric id", [] (juce::ValueTree& t) { t.getChild (3).setProperty ("id", 3, nullptr); }, false},
        {"missing value", [] (juce::ValueTree& t) { t.getChild (5).removeProperty ("value", nullptr); },
         false},
        {"foreign child type",
         [] (juce::ValueTree& t)
         {
             // Properties and position are kept, so only the child's type differs from an accepted
             // tree.
             auto c = t.getChild (2);
             juce::ValueTree other ("OTHER");
             other.copyPropertiesFrom (c, nullptr);
             t.removeChild (2, nullptr);
             t.addChild (other, 2, nullptr);
         },
         false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto native = nativeDefaults();
        row.edit (native);
        const auto copy = StateCodec::fromNative (native);
        // A refused tree comes back invalid as a whole, with no repair or partial copy.
        EXPECT_EQ (copy.isValid(), row.accepted);
        if (row.accepted)
        {
            ASSERT_EQ (copy.getNumChildren(), 16);
            for (int i = 0; i < 16; ++i)
            {
                // Holds for the reordered row too: the copy follows layout order, whatever the
                // input order was.
                EXPECT_EQ (copy.getChild (i).getProperty ("id").toString(),
                           juce::String (qb::color::parameterSpecs[(size_t) i].id));
                EXPECT_TRUE (copy.getChild (i).getProperty ("value").isDouble());
            }
        }
    }

    // The loop checks ids and types only, so these cases check numbers: int 100 becomes 100.0, and
    // a switch at 0.5 stays 0.5 instead of being rounded to 0 or 1.
    auto withInt = nativeDefaults();
    child (withInt, "lowCutHz").setProperty ("value", 100, nullptr);
    EXPECT_EQ ((double) child (StateCodec::fromNative (withInt), "lowCutHz").getProperty ("value"), 100.0);
    auto half = nativeDefaults();
    child (half, "bypass").setProperty ("value", 0.5, nullptr);
    EXPECT_EQ ((double) child (StateCodec::fromNative (half), "bypass").getProperty ("value"), 0.5);
    EXPECT_FALSE (StateCodec::fromNative (juce::ValueTree ("ColorParameters")).isValid());
}

TEST (ColorStateCodec, turnsAColorTreeIntoANativeTreeFindingChildrenById)
{
    auto color = StateCodec::defaults();
    child (color, "drive").setProperty ("value", 0.7, nullptr);
    // Moves the first child to the end, so a conversion that went by position would put drive
    // first. The result must still start with style, followed by drive at 0.7.
    auto moved = color.getChild (0);
    color.removeChild (0, nullptr);
    color.appendChild (moved, nullptr);

    const auto native = StateCodec::toNative (color);
    ASSERT_TRUE (native.hasType ("PARAMETERS"));
    ASSERT_EQ (native.getNumChildren(), 16);
    EXPECT_EQ (native.getChild (0).getProperty ("id").toString(), "style");
    EXPECT_EQ ((double) native.getChild (1).getProperty ("value"), 0.7);

    auto misspelt = StateCodec::defaults();
    // The count is still sixteen, so the refusal has to come from the id lookup.
    misspelt.getChild (4).setProperty ("id", "dynamicOn", nullptr);
    EXPECT_FALSE (StateCodec::toNative (misspelt).isValid());
    auto short15 = StateCodec::defaults();
    short15.removeChild (15, nullptr);
    EXPECT_FALSE (StateCodec::toNative (short15).isValid());
    // This tree is complete, but its root is already PARAMETERS, which is not accepted as input in
    // this direction.
    EXPECT_FALSE (StateCodec::toNative (nativeDefaults()).isValid());
}

} // namespace
