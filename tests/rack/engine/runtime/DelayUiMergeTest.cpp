/*
 * Exercises mergeDelayUiState, which combines a stored UI tree with an incoming one into a third
 * tree and reports success as a bool. Each test builds small trees, merges them and inspects the
 * output: which properties came across, where the preset child ended up, and whether a refusal
 * left the output alone.
 */
#include "rack/engine/runtime/DelayUiMerge.h"

#include "tests/rack/engine/schema/SessionTestSupport.h"

#include <gtest/gtest.h>

using qb::rack::runtime::mergeDelayUiState;
using qb::test::strictlyEqual;

namespace
{
juce::ValueTree preset (const char* name)
{
    return juce::ValueTree ("QuillbrookDelayPreset", {{"name", name}});
}

/** Stored state: properties of every kind, a preset between two other children. */
juce::ValueTree stored()
{
    // The preset sits at child index 1 with a neighbour on each side, so a replacement in place
    // (still 1) can be told from a removal followed by an append (2).
    return juce::ValueTree ("UI", {{"mix_lock", false}, {"view", 1}, {"preset_index", -1}, {"own", "kept"}},
                            {juce::ValueTree ("A"), preset ("mine"), juce::ValueTree ("B")});
}

juce::String presetName (const juce::ValueTree& ui)
{
    // With no such child, JUCE returns an invalid tree whose properties read as void, so the
    // result is an empty string rather than a failure.
    return ui.getChildWithName ("QuillbrookDelayPreset")["name"].toString();
}
} // namespace

TEST (DelayUiMerge, WithNothingStoredTheResultIsACopyOfTheIncomingTree)
{
    const juce::ValueTree incoming ("UI", {{"view", 2}, {"anything", "x"}}, {preset ("p")});
    juce::ValueTree out;
    ASSERT_TRUE (mergeDelayUiState (juce::ValueTree(), incoming, out));
    EXPECT_TRUE (strictlyEqual (out, incoming));

    // A ValueTree is a handle to a shared node, so this edits the incoming preset although
    // `incoming` is const. Had the merge shared that node, `out` would now read "changed".
    incoming.getChild (0).setProperty ("name", "changed", nullptr);
    EXPECT_EQ (presetName (out), "p") << "a deep copy";
}

TEST (DelayUiMerge, TakesOnlyTheKnownPropertiesAndHandlesThePresetSelection)
{
    struct Row
    {
        const char* label;
        juce::ValueTree incoming;
        juce::var view;
        juce::String presetName; // empty: no preset child left
        int presetPosition;
    };
    // The stored view is 1 and the stored preset is "mine", so those values in a row mean that
    // nothing was taken over. A numeric preset_index of 0 or more removes the preset, whether int
    // or double; -1 and the text "2" leave it.
    const Row rows[]{
        {"only the view", juce::ValueTree ("UI", {{"view", 3}}), 3, "mine", 1},
        {"unknown properties are ignored", juce::ValueTree ("UI", {{"own", "other"}, {"new", 1}}), 1, "mine",
         1},
        {"factory preset index drops the user preset", juce::ValueTree ("UI", {{"preset_index", 2}}), 1, "",
         -1},
        {"index 0 as a double drops it too", juce::ValueTree ("UI", {{"preset_index", 0.0}}), 1, "", -1},
        {"index -1 keeps it", juce::ValueTree ("UI", {{"preset_index", -1}}), 1, "mine", 1},
        {"index as text is no number", juce::ValueTree ("UI", {{"preset_index", "2"}}), 1, "mine", 1},
        {"a new user preset replaces it in place", juce::ValueTree ("UI", {}, {preset ("theirs")}), 1,
         "theirs", 1},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        juce::ValueTree out;
        ASSERT_TRUE (mergeDelayUiState (stored(), row.incoming, out));
        EXPECT_TRUE (strictlyEqual (out["view"], row.view));
        EXPECT_EQ (out["own"].toString(), "kept");
        EXPECT_FALSE (out.hasProperty ("new"));
        EXPECT_EQ (presetName (out), row.presetName);
        // indexOf gives -1 for the invalid tree that a missing preset yields, which is what the
        // rows without a preset expect.
        EXPECT_EQ (out.indexOf (out.getChildWithName ("QuillbrookDelayPreset")), row.presetPosition);
        EXPECT_TRUE (out.getChildWithName ("A").isValid() && out.getChildWithName ("B").isValid());
    }
}

TEST (DelayUiMerge, AnIncomingPresetIsAppendedWhenNoneWasStored)
{
    const juce::ValueTree storedWithout ("UI", {{"view", 1}}, {juce::ValueTree ("A")});
    juce::ValueTree out;
    ASSERT_TRUE (mergeDelayUiState (storedWithout, juce::ValueTree ("UI", {}, {preset ("p")}), out));
    EXPECT_EQ (out.getNumChildren(), 2);
    EXPECT_EQ (presetName (out), "p");
    EXPECT_EQ (out.getChild (1).getType().toString(), "QuillbrookDelayPreset");
}

TEST (DelayUiMerge, TreesOfAnotherTypeOrBeyondTheLimitsAreRefused)
{
    // Builds a chain of 16 nested children under the root. Assigning `child` to `node` only moves
    // the handle one level down; `tooDeep` keeps pointing at the root.
    auto tooDeep = juce::ValueTree ("UI");
    auto node = tooDeep;
    for (int i = 0; i < 16; ++i)
    {
        juce::ValueTree child ("N");
        node.appendChild (child, nullptr);
        node = child;
    }

    // The depth limit holds for both arguments, so the deep tree appears once as incoming and once
    // as stored. An invalid incoming tree is refused, whereas an invalid stored tree counts as
    // nothing stored.
    const std::pair<juce::ValueTree, juce::ValueTree> rows[]{
        {stored(), juce::ValueTree ("NOT_UI")},
        {stored(), juce::ValueTree()},
        {stored(), tooDeep},
        {tooDeep, juce::ValueTree ("UI", {{"view", 1}})},
        {juce::ValueTree ("OTHER"), juce::ValueTree ("UI")},
    };

    for (const auto& [storedTree, incoming] : rows)
    {
        juce::ValueTree out ("UNTOUCHED");
        EXPECT_FALSE (mergeDelayUiState (storedTree, incoming, out));
        EXPECT_EQ (out.getType().toString(), "UNTOUCHED");
    }
}
