/*
 * Exercises A/B comparison in its two forms: the memory behind an external parameter source, and
 * the undoable state that works directly on a value tree. In both, a toggle stores the live values
 * on the side being left and then recalls the other side, while a copy overwrites the other side
 * without switching. The source tests use a probing subclass to refuse restores and to see whether
 * the memory's mutex is held during state calls. The value tree tests follow the live flag and the
 * sides through undo and redo, then apply snapshots that match only in part.
 */
#include "foundation/parameters/AbState.h"
#include "tests/foundation/parameters/TestLayouts.h"
#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

using qb::parameters::ExternalParameterSource;
using qb::test::LayoutParameterSource;

namespace
{
/** A layout source that can keep its A/B memory elsewhere, refuse restores, and record whether
    the memory's mutex was free whenever its own state operations ran. */
class ProbingSource final : public LayoutParameterSource
{
public:
    // Passing null keeps the memory inside the source. A given memory is only pointed to, so it
    // has to outlive this object.
    explicit ProbingSource (ComparisonMemory* external = nullptr)
        : LayoutParameterSource (qb::test::smallLayout())
        , externalMemory (external)
    {
    }

    ComparisonMemory& comparisonMemory() override
    {
        return externalMemory != nullptr ? *externalMemory : ExternalParameterSource::comparisonMemory();
    }

    juce::ValueTree copyState() const override
    {
        noteMemoryLock();
        return LayoutParameterSource::copyState();
    }

    bool restoreState (const juce::ValueTree& tree) override
    {
        // Probes and counts before deciding, so a refused restore is recorded too. When refusing,
        // the layout's own restore is not reached and the live values stay put.
        noteMemoryLock();
        ++restores;
        return !refuseRestore && LayoutParameterSource::restoreState (tree);
    }

    bool refuseRestore = false;
    int restores = 0;
    // Mutable because copyState is const and still has to count.
    mutable int memoryHeldDuringStateCalls = 0;

private:
    void noteMemoryLock() const
    {
        // The accessor is not const, but this probe is also called from the const copyState.
        auto& memory = const_cast<ProbingSource*> (this)->comparisonMemory();
        // A lock that succeeds is given back at once; one that fails means the mutex was held
        // while a state operation ran.
        if (memory.mutex.try_lock())
            memory.mutex.unlock();
        else
            ++memoryHeldDuringStateCalls;
    }

    ComparisonMemory* externalMemory;
};

float threshold (const LayoutParameterSource& s)
{
    return s.plainValue ("threshold_db");
}

bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return a.isEquivalentTo (b);
}
} // namespace

//==============================================================================
TEST (ComparisonMemory, FirstToggleSwitchesToBWithBothSidesEqualAndLaterTogglesSwapValues)
{
    ProbingSource source;
    auto& memory = source.comparisonMemory();
    // Starting condition: A is live and neither side has been stored.
    ASSERT_TRUE (memory.aActive);
    ASSERT_FALSE (memory.sideA.isValid());
    ASSERT_FALSE (memory.sideB.isValid());

    source.setPlainValue ("threshold_db", -30.0f);
    const auto stateA = source.copyState();

    // B has never been stored, so the first toggle gives both sides the current state and has
    // nothing to recall. That is why the restore count below stays at zero.
    EXPECT_TRUE (source.toggleComparison());
    EXPECT_FALSE (source.isComparisonAActive());
    EXPECT_TRUE (sameTree (memory.sideA, stateA));
    EXPECT_TRUE (sameTree (memory.sideB, stateA));
    // Comparing trees with != asks whether they are the same object, not whether the contents
    // match. A shared tree would let a change to one side alter the other.
    EXPECT_NE (memory.sideA, memory.sideB) << "the sides must be separate trees";
    EXPECT_FLOAT_EQ (threshold (source), -30.0f);
    EXPECT_EQ (source.restores, 0);

    // This edit belongs to B. The next toggle stores -10 there and recalls -30 from A, and the one
    // after brings -10 back.
    source.setPlainValue ("threshold_db", -10.0f);
    EXPECT_TRUE (source.toggleComparison());
    EXPECT_TRUE (source.isComparisonAActive());
    EXPECT_FLOAT_EQ (threshold (source), -30.0f);

    EXPECT_TRUE (source.toggleComparison());
    EXPECT_FALSE (source.isComparisonAActive());
    EXPECT_FLOAT_EQ (threshold (source), -10.0f);

    // Stored sides are not changed by later edits of the live values.
    source.setPlainValue ("threshold_db", -50.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (memory.sideA.getChildWithProperty ("id", "threshold_db")["value"]),
                     -30.0f);
    EXPECT_EQ (source.memoryHeldDuringStateCalls, 0);
}

TEST (ComparisonMemory, CopyToOtherThenToggleLeavesTheValuesAlone)
{
    ProbingSource source;
    source.setPlainValue ("threshold_db", -30.0f);
    EXPECT_TRUE (source.toggleComparison()); // B live, both sides -30
    source.setPlainValue ("threshold_db", -5.0f);

    // Writes -5 over the -30 held by A and leaves B live. Without the copy, the toggle below would
    // return to -30.
    source.copyComparisonToOther();
    EXPECT_FALSE (source.isComparisonAActive());
    EXPECT_FLOAT_EQ (threshold (source), -5.0f);

    EXPECT_TRUE (source.toggleComparison());
    EXPECT_TRUE (source.isComparisonAActive());
    EXPECT_FLOAT_EQ (threshold (source), -5.0f);
    EXPECT_EQ (source.memoryHeldDuringStateCalls, 0);
}

TEST (ComparisonMemory, ARefusedRecallReturnsFalseAndKeepsTheLiveSide)
{
    ProbingSource source;
    source.setPlainValue ("threshold_db", -30.0f);
    ASSERT_TRUE (source.toggleComparison()); // B live, A holds -30
    // A deep copy is needed, since a plain tree assignment would share the data and follow any
    // change to the stored side.
    const auto storedA = source.comparisonMemory().sideA.createCopy();

    source.setPlainValue ("threshold_db", -8.0f);
    source.refuseRestore = true;
    // The live side is captured before the recall is tried, so B ends up holding -8 although the
    // switch fails. The flag may move only after the restore succeeds.
    EXPECT_FALSE (source.toggleComparison());
    EXPECT_FALSE (source.isComparisonAActive());
    EXPECT_FLOAT_EQ (threshold (source), -8.0f);
    EXPECT_TRUE (sameTree (source.comparisonMemory().sideA, storedA));
    // The live side holds the state that is still live.
    EXPECT_FLOAT_EQ (static_cast<float> (source.comparisonMemory().sideB.getChildWithProperty (
                         "id", "threshold_db")["value"]),
                     -8.0f);
    EXPECT_EQ (source.memoryHeldDuringStateCalls, 0);
}

TEST (ComparisonMemory, SidesKeptOutsideASourceOutliveIt)
{
    // Declared outside the block so that it survives the first source.
    ExternalParameterSource::ComparisonMemory memory;
    {
        ProbingSource first (&memory);
        first.setPlainValue ("threshold_db", -30.0f);
        ASSERT_TRUE (first.toggleComparison());
        first.setPlainValue ("threshold_db", -12.0f);
    }

    ProbingSource replacement (&memory);
    // Gives the new source the live values the old one ended with. The toggle then stores -12 in B
    // and recalls -30 from A, which only the shared memory still knows.
    replacement.setPlainValue ("threshold_db", -12.0f);
    EXPECT_FALSE (replacement.isComparisonAActive());
    EXPECT_TRUE (replacement.toggleComparison());
    EXPECT_TRUE (replacement.isComparisonAActive());
    EXPECT_FLOAT_EQ (threshold (replacement), -30.0f);
}

//==============================================================================
namespace
{
/** A value tree state on its own layout, as a processor without a source has it. */
struct StandAlone : ::testing::Test
{
    // Must come before the reference below, which is bound to this object's value tree state
    // during construction.
    LayoutParameterSource holder{qb::test::smallLayout()};
    juce::AudioProcessorValueTreeState& state = holder.valueTreeState();
    juce::UndoManager undo;
    qb::parameters::AbState ab;

    float value() const { return holder.plainValue ("threshold_db"); }
    void set (float v) { holder.setPlainValue ("threshold_db", v); }
};
} // namespace

TEST_F (StandAlone, ToggleChangeToggleIsUndoneAndRedoneWithTheLiveFlagFollowing)
{
    set (-30.0f);
    // Unlike the source's memory, this form stores only the side being left on a first toggle; B
    // stays invalid.
    ab.toggle (state, undo);
    EXPECT_FALSE (ab.aActive);
    EXPECT_FLOAT_EQ (value(), -30.0f);
    EXPECT_TRUE (ab.sides[0].hasType ("AbSnapshot"));
    EXPECT_FALSE (ab.sides[1].isValid()) << "a never-stored side stays invalid on the first toggle";

    set (-10.0f);
    ab.toggle (state, undo);
    EXPECT_TRUE (ab.aActive);
    EXPECT_FLOAT_EQ (value(), -30.0f);
    EXPECT_TRUE (ab.sides[1].isValid());
    EXPECT_EQ (undo.getUndoDescription(), "Toggle A/B");

    // Each toggle is one undo step. The first undo returns to B with its -10, the second to A with
    // -30.
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (ab.aActive);
    EXPECT_FLOAT_EQ (value(), -10.0f);
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (ab.aActive);
    EXPECT_FLOAT_EQ (value(), -30.0f);

    // Redoing the first toggle gives -30, not -10, because the edit made between the toggles is
    // not part of that step.
    ASSERT_TRUE (undo.redo());
    EXPECT_FALSE (ab.aActive);
    EXPECT_FLOAT_EQ (value(), -30.0f);
    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (ab.aActive);
    EXPECT_FLOAT_EQ (value(), -30.0f);
}

TEST_F (StandAlone, CopyToOtherIsUndoneToThePreviousSideEvenWhenNeverStored)
{
    set (-30.0f);
    ab.copyToOther (state, undo);
    EXPECT_TRUE (ab.aActive);
    ASSERT_TRUE (ab.sides[1].isValid());
    EXPECT_EQ (undo.getUndoDescription(), "Copy A/B");

    // Undo restores the absence of a side as well: B was never stored, so it becomes invalid
    // again.
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (ab.sides[1].isValid());
    EXPECT_FALSE (ab.sides[0].isValid());

    ASSERT_TRUE (undo.redo());
    const auto firstCopy = ab.sides[1];
    set (-7.0f);
    ab.copyToOther (state, undo);
    ASSERT_TRUE (undo.undo());
    // Tree equality means the same object here, so undo must put back the earlier tree itself and
    // not a lookalike.
    EXPECT_EQ (ab.sides[1], firstCopy);

    // With B live the copy goes to A.
    ab.toggle (state, undo);
    // The next copy must follow the live flag and write to A, which the last toggle then recalls.
    ASSERT_FALSE (ab.aActive);
    set (-3.0f);
    ab.copyToOther (state, undo);
    ab.toggle (state, undo);
    EXPECT_FLOAT_EQ (value(), -3.0f);
}

TEST_F (StandAlone, SnapshotsApplyAsFarAsTheyMatch)
{
    set (-30.0f);
    auto snap = qb::parameters::abdetail::snapshot (state);
    ASSERT_EQ (snap.getNumChildren(), 1);
    set (-10.0f);

    // Holds the same values as the snapshot under another state type. Had it been applied, the
    // threshold would go from -10 back to -30.
    juce::ValueTree foreign ("AbSnapshot");
    foreign.appendChild (juce::ValueTree ("OTHER_STATE"), nullptr);
    foreign.getChild (0).copyPropertiesAndChildrenFrom (snap.getChild (0), nullptr);
    qb::parameters::abdetail::applyTreeToParameters (state, foreign);
    qb::parameters::abdetail::applyTreeToParameters (state, juce::ValueTree());
    EXPECT_FLOAT_EQ (value(), -10.0f);

    // Unknown identifiers and children without a value are skipped; the rest applies.
    auto partial = snap.createCopy();
    auto params = partial.getChild (0);
    // Names a parameter the layout lacks; the valid entries around it must still apply.
    params.appendChild (juce::ValueTree ("PARAM", {{"id", "no_such_id"}, {"value", 1.0}}), nullptr);
    for (auto child : params)
        if (child["id"].toString() == "ratio")
            child.removeProperty ("value", nullptr);
    // A marker value: ratio has lost its stored value, so 9 has to survive while the threshold
    // returns to -30.
    holder.setPlainValue ("ratio", 9.0f);
    qb::parameters::abdetail::applyTreeToParameters (state, partial);
    EXPECT_FLOAT_EQ (value(), -30.0f);
    EXPECT_FLOAT_EQ (holder.plainValue ("ratio"), 9.0f);
}
