/*
 * Tests the contract between a processor and a parameter source that lives outside it.
 * Verification compares a source with the processor's own parameter list and throws one of three
 * messages, which a helper turns into an optional string for easy comparison. Small subclasses
 * each depart from a working layout source in a chosen way, so a test can tie a defect to its
 * message. The remaining tests cover lock-free value reads, saving and restoring the state as a
 * whole, realtime listeners and the stored UI tree.
 */
#include "foundation/parameters/SourceVerification.h"
#include "tests/foundation/parameters/TestLayouts.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

using qb::parameters::RawParameterRead;
using qb::test::LayoutParameterSource;

namespace
{
// Three different texts, so a test can tell which kind of refusal it got and not merely that one
// happened.
const qb::parameters::SourceCheckMessages kMessages{"Unsupported native Test parameter",
                                                    "Incomplete external Test parameter source",
                                                    "Incompatible external Test parameter source"};

/** A source over a layout with one operation broken on purpose. */
class BrokenSource final : public LayoutParameterSource
{
public:
    using LayoutParameterSource::LayoutParameterSource;

    // Tests set only the fields for the defect they want; other identifiers go through to the
    // working layout.
    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        if (id == missingParameter)
            return nullptr;
        // Hands out another parameter's object, so two identifiers end up sharing one.
        if (id == aliasFrom)
            return LayoutParameterSource::findParameter (aliasTo);
        return LayoutParameterSource::findParameter (id);
    }

    RawParameterRead findRawParameter (const juce::String& id) const override
    {
        // Starts from a complete reader and clears one half, leaving a reader that exists but
        // cannot be called.
        auto read = LayoutParameterSource::findRawParameter (id);
        if (id == nullReadFunction)
            read.read = nullptr;
        if (id == nullReadContext)
            read.context = nullptr;
        return read;
    }

    juce::String missingParameter, aliasFrom, aliasTo, nullReadFunction, nullReadContext;
};

/** The minimal source: only the pure operations, so the base behaviour shows. */
class BareSource final : public qb::parameters::ExternalParameterSource
{
public:
    // Finds nothing, which also lets a test see the base's description lookup pass this null on.
    juce::RangedAudioParameter* findParameter (const juce::String&) const override { return nullptr; }
    RawParameterRead findRawParameter (const juce::String&) const override { return {}; }
    juce::ValueTree copyState() const override { return juce::ValueTree ("PARAMETERS"); }
    bool restoreState (const juce::ValueTree&) override { return false; }
};

/** A parameter that is not a RangedAudioParameter. */
class PlainParameter final : public juce::AudioProcessorParameter
{
public:
    // Fixed answers are enough, because verification is expected to refuse this object for its
    // type before its values matter.
    float getValue() const override { return 0.0f; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "plain"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }
};

/** Runs the verification and returns the message thrown, or none when the source passed. */
std::optional<std::string> verify (const qb::parameters::ExternalParameterSource& source,
                                   const juce::Array<juce::AudioProcessorParameter*>& own)
{
    // Catches only the exception type that verification uses for a refusal. Anything else escapes
    // and fails the test.
    try
    {
        qb::parameters::verifySource (source, own, kMessages);
        return std::nullopt;
    }
    catch (const std::invalid_argument& e)
    {
        // Copies the text, since the exception owns it and is destroyed at the end of this
        // handler.
        return std::string (e.what());
    }
}

float nextFloatUp (float x)
{
    // The smallest possible change upwards, used to show that ranges are compared without
    // tolerance.
    return std::nextafter (x, std::numeric_limits<float>::infinity());
}

struct RecordingListener final : juce::AudioProcessorParameter::Listener
{
    // Values arrive normalised to 0 to 1, not in plain units, and are kept in order of arrival.
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};
} // namespace

//==============================================================================
TEST (SourceVerification, AcceptsASourceOverTheSameLayout)
{
    // Here and below, "own" plays the processor's layout and "source" the external one; they share
    // no parameter objects.
    LayoutParameterSource own (qb::test::smallLayout());
    LayoutParameterSource source (qb::test::smallLayout());
    EXPECT_EQ (verify (source, own.parameters()), std::nullopt);

    // Bit-equal ranges written differently still pass.
    LayoutParameterSource same (qb::test::smallLayout ({-60.0f, 0.0f, 0.1f, 1.0f, false}));
    // Spells out the skew and the symmetric flag.
    EXPECT_EQ (verify (same, own.parameters()), std::nullopt);
}

TEST (SourceVerification, RefusesMissingOrIncompleteParametersAsIncomplete)
{
    LayoutParameterSource own (qb::test::smallLayout());
    // Each row breaks one part and names it for the failure message.
    struct Row
    {
        const char* label;
        std::function<void (BrokenSource&)> breakIt;
    };
    const Row rows[] = {
        {"no parameter object", [] (BrokenSource& s) { s.missingParameter = "ratio"; }},
        {"reader without function", [] (BrokenSource& s) { s.nullReadFunction = "mode"; }},
        {"reader without context", [] (BrokenSource& s) { s.nullReadContext = "threshold_db"; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // A new source for each row keeps one defect from carrying over into the next.
        BrokenSource source (qb::test::smallLayout());
        row.breakIt (source);
        EXPECT_EQ (verify (source, own.parameters()), kMessages.incompleteSource);
    }

    // A source over a layout that lacks one parameter altogether.
    juce::AudioProcessorValueTreeState::ParameterLayout shorter;
    shorter.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"threshold_db", 1}, "Threshold",
        juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f), -20.0f));
    // This source knows only the threshold, so looking up "ratio" and the rest finds nothing. That
    // counts as incomplete, not incompatible.
    LayoutParameterSource partial (std::move (shorter));
    EXPECT_EQ (verify (partial, own.parameters()), kMessages.incompleteSource);
}

TEST (SourceVerification, RefusesDifferingTraitsOrSharedObjectsAsIncompatible)
{
    LayoutParameterSource own (qb::test::smallLayout());
    struct Row
    {
        const char* label;
        juce::NormalisableRange<float> thresholdRange;
    };
    // Each row changes one property of the expected range from -60 to 0 in steps of 0.1. The rows
    // that are one bit off would pass if the comparison allowed any rounding.
    const Row rows[] = {
        {"another interval", {-60.0f, 0.0f, 0.01f, 1.0f}},
        {"skew one bit off", {-60.0f, 0.0f, 0.1f, nextFloatUp (1.0f)}},
        {"start one bit off", {nextFloatUp (-60.0f), 0.0f, 0.1f, 1.0f}},
        {"another end", {-60.0f, 6.0f, 0.1f, 1.0f}},
        {"symmetric skew", {-60.0f, 0.0f, 0.1f, 1.0f, true}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        LayoutParameterSource source (qb::test::smallLayout (row.thresholdRange));
        EXPECT_EQ (verify (source, own.parameters()), kMessages.incompatibleSource);
    }

    {
        SCOPED_TRACE ("one object for two identifiers");
        BrokenSource source (qb::test::smallLayout());
        // Both identifiers still find an object and a complete reader, so nothing is missing and
        // the answer has to be "incompatible".
        source.aliasFrom = "attack_ms";
        source.aliasTo = "threshold_db";
        EXPECT_EQ (verify (source, own.parameters()), kMessages.incompatibleSource);
    }
    {
        // The range runs from 0 to 1 in both layouts, so comparing the limits alone would not tell
        // them apart.
        SCOPED_TRACE ("another step count and flags: an int 0..1 where the layout has a bool");
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (
            std::make_unique<juce::AudioParameterInt> (juce::ParameterID{"bypass", 1}, "Bypass", 0, 1, 0));
        LayoutParameterSource source (std::move (layout));
        juce::Array<juce::AudioProcessorParameter*> onlyBypass;
        // The list is cut down to this parameter because the source has no other; the full list
        // would be refused as incomplete first.
        onlyBypass.add (own.findParameter ("bypass"));
        EXPECT_EQ (verify (source, onlyBypass), kMessages.incompatibleSource);
    }
}

TEST (SourceVerification, GoesByTheSourcesDescriptionsAndMakesNoParameterObject)
{
    // A source that makes its parameter objects on demand (the rack's proxies) answers the
    // verification from descriptions: building a processor then makes none of them.
    struct DescribingSource final : public LayoutParameterSource
    {
        // Holds two layouts: the inherited one with the expected range, and a description whose
        // threshold range the test picks.
        DescribingSource (juce::NormalisableRange<float> describedThreshold)
            : LayoutParameterSource (qb::test::smallLayout())
            , description (qb::test::smallLayout (describedThreshold))
        {
        }

        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            // Counts requests for real objects, so a test can show that verification made none.
            ++objectsAskedFor;
            return LayoutParameterSource::findParameter (id);
        }

        const juce::RangedAudioParameter* describeParameter (const juce::String& id) const override
        {
            // Answers from the separate description and so leaves the count above untouched.
            return description.findParameter (id);
        }

        LayoutParameterSource description;
        mutable int objectsAskedFor = 0;
    };

    LayoutParameterSource own (qb::test::smallLayout());
    DescribingSource matching ({-60.0f, 0.0f, 0.1f, 1.0f});
    EXPECT_EQ (verify (matching, own.parameters()), std::nullopt);
    EXPECT_EQ (matching.objectsAskedFor, 0);

    // Only the description differs; the actual parameters match. A check of the objects themselves
    // would accept this source.
    DescribingSource differing ({-60.0f, 0.0f, 0.01f, 1.0f});
    EXPECT_EQ (verify (differing, own.parameters()), kMessages.incompatibleSource)
        << "the description is what is checked";

    // The base describes with findParameter itself.
    EXPECT_EQ (own.describeParameter ("ratio"), own.findParameter ("ratio"));
    // The base passes on a null from findParameter instead of treating it as an error.
    EXPECT_EQ (BareSource().describeParameter ("ratio"), nullptr);
}

TEST (SourceVerification, RefusesALayoutParameterThatIsNotRanged)
{
    LayoutParameterSource source (qb::test::smallLayout());
    PlainParameter plain;
    juce::Array<juce::AudioProcessorParameter*> own;
    // The first entry is acceptable, so the refusal must come from the plain parameter after it.
    own.add (source.findParameter ("threshold_db"));
    own.add (&plain);
    EXPECT_EQ (verify (source, own), kMessages.unsupportedParameter);
}

//==============================================================================
TEST (RawParameterRead, IsCompleteOnlyWithBothFieldsAndReadsAnAtomicWithoutAllocating)
{
    std::atomic<float> value{2.5f};
    // Keeps the address of the atomic, not its value, so later stores are seen and the atomic must
    // outlive the reader.
    const RawParameterRead read (&value);
    ASSERT_TRUE (read.isComplete());

    {
        // Limits the count to this block: two reads and a store, none of which may allocate, as
        // the audio thread needs.
        qb::test::AllocationCounter counter;
        value.store (-7.25f);
        EXPECT_EQ (read(), -7.25f);
        // Calling through the two fields by hand must give the same result as the call operator.
        EXPECT_EQ (read.read (read.context), -7.25f);
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_FALSE (RawParameterRead().isComplete());
    // The cast gives the null pointer the atomic's type, to test that constructor with a missing
    // value.
    EXPECT_FALSE (RawParameterRead (static_cast<const std::atomic<float>*> (nullptr)).isComplete());
    EXPECT_FALSE (RawParameterRead (&value, nullptr).isComplete());
    EXPECT_FALSE (RawParameterRead (nullptr, read.read).isComplete());
}

TEST (LayoutParameterSource, ReadersFollowParameterWritesInPlainUnits)
{
    LayoutParameterSource source (qb::test::smallLayout());
    for (const auto& id : qb::test::kSmallLayoutIds)
    {
        SCOPED_TRACE (id);
        EXPECT_NE (source.findParameter (id), nullptr);
        // Repeated lookups return the same object, so a caller may compare or keep the pointer
        // while the source lives.
        EXPECT_EQ (source.findParameter (id), source.findParameter (id));
        EXPECT_TRUE (source.findRawParameter (id).isComplete());
    }
    EXPECT_EQ (source.findParameter ("nope"), nullptr);
    // An unknown identifier gives an incomplete reader, which a caller must check for before
    // calling it.
    EXPECT_FALSE (source.findRawParameter ("nope").isComplete());
    EXPECT_EQ (source.findRawParameter ("nope").context, nullptr);

    // Fetched once, before the writes below, to show that a reader follows later changes without
    // another lookup.
    const auto threshold = source.findRawParameter ("threshold_db");
    const auto mode = source.findRawParameter ("mode");
    // The layout's defaults, in plain units; the choice parameter reads as its index.
    EXPECT_FLOAT_EQ (threshold(), -20.0f);
    EXPECT_FLOAT_EQ (mode(), 1.0f);

    source.setPlainValue ("threshold_db", -35.5f);
    source.setPlainValue ("mode", 2.0f);
    // Starts after the writes, so that only the reads are counted.
    qb::test::AllocationCounter counter;
    EXPECT_FLOAT_EQ (threshold(), -35.5f);
    EXPECT_FLOAT_EQ (mode(), 2.0f);
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST (LayoutParameterSource, CopyStateListsEveryParameterOnceInLayoutOrderAndRestoresItUnchanged)
{
    LayoutParameterSource source (qb::test::smallLayout());
    source.setPlainValue ("attack_ms", 33.0f);
    source.setPlainValue ("bypass", 1.0f);

    const auto tree = source.copyState();
    ASSERT_TRUE (tree.hasType ("PARAMETERS"));
    // Checked before the loop, which indexes the list of identifiers by child position.
    ASSERT_EQ (tree.getNumChildren(), qb::test::kSmallLayoutIds.size());
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_EQ (child["id"].toString(), qb::test::kSmallLayoutIds[i]);
        // Values are saved as doubles for each kind of parameter, the bool and the stepped ones
        // included.
        EXPECT_TRUE (child["value"].isDouble());
    }
    // Allows for float rounding on the way through the parameter, while the bool below has to come
    // back exactly.
    EXPECT_NEAR (static_cast<double> (tree.getChildWithProperty ("id", "attack_ms")["value"]), 33.0, 1e-4);
    EXPECT_EQ (static_cast<double> (tree.getChildWithProperty ("id", "bypass")["value"]), 1.0);

    EXPECT_TRUE (source.restoreState (tree));
    EXPECT_TRUE (source.copyState().isEquivalentTo (tree));
}

TEST (LayoutParameterSource, RestoreStateAppliesAWholeTreeInAnyChildOrder)
{
    LayoutParameterSource source (qb::test::smallLayout());
    auto tree = source.copyState();
    tree.getChildWithProperty ("id", "threshold_db").setProperty ("value", -42.0, nullptr);
    // An integer is accepted although saved trees hold doubles: the value must be numeric, not of
    // one exact type.
    tree.getChildWithProperty ("id", "ratio").setProperty ("value", 7, nullptr);
    // Moves the first child to index 4, so a restore that went by position would give values to
    // the wrong parameters.
    tree.moveChild (0, 4, nullptr);

    ASSERT_TRUE (source.restoreState (tree));
    EXPECT_FLOAT_EQ (source.plainValue ("threshold_db"), -42.0f);
    EXPECT_FLOAT_EQ (source.findRawParameter ("ratio")(), 7.0f);
}

// Restoring is all or nothing: the tree must name each parameter exactly once, with the right
// types and a finite value in range. One bad entry rejects the whole tree.
TEST (LayoutParameterSource, RestoreStateRefusesAnyIncompleteOrInvalidTreeAndChangesNothing)
{
    struct Row
    {
        const char* label;
        std::function<void (juce::ValueTree&)> spoil;
    };
    // The returned child shares its data with the tree, so setting a property on it spoils the
    // tree itself.
    const auto child = [] (juce::ValueTree& t, const char* id) { return t.getChildWithProperty ("id", id); };
    const Row rows[] = {
        {"one PARAM removed", [] (juce::ValueTree& t) { t.removeChild (2, nullptr); }},
        {"one extra PARAM naming no parameter",
         [] (juce::ValueTree& t) {
             // The known parameters are all still present; the surplus entry alone has to cause
             // the refusal.
             t.appendChild (juce::ValueTree ("PARAM", {{"id", "release_ms"}, {"value", 1.0}}), nullptr);
         }},
        {"one PARAM twice, another missing",
         [&] (juce::ValueTree& t) { child (t, "mode").setProperty ("id", "ratio", nullptr); }},
        {"another root type",
         [] (juce::ValueTree& t)
         {
             // A tree's type is fixed when it is made, so the contents are copied into a new root
             // of another type.
             juce::ValueTree other ("STATE");
             other.copyPropertiesAndChildrenFrom (t, nullptr);
             t = other;
         }},
        {"another child type",
         [] (juce::ValueTree& t)
         {
             // Puts the replacement back at the same index with the same properties, so that only
             // the child type differs.
             auto c = t.getChild (0);
             juce::ValueTree renamed ("PARAMETER");
             renamed.copyPropertiesFrom (c, nullptr);
             t.removeChild (0, nullptr);
             t.addChild (renamed, 0, nullptr);
         }},
        {"value above the range",
         [&] (juce::ValueTree& t) { child (t, "threshold_db").setProperty ("value", 3.0, nullptr); }},
        {"value not a number",
         [&] (juce::ValueTree& t) { child (t, "attack_ms").setProperty ("value", std::nan (""), nullptr); }},
        {"value infinite", [&] (juce::ValueTree& t)
         { child (t, "attack_ms").setProperty ("value", std::numeric_limits<double>::infinity(), nullptr); }},
        {"a fractional step index",
         [&] (juce::ValueTree& t) { child (t, "ratio").setProperty ("value", 2.5, nullptr); }},
        {"value as text",
         [&] (juce::ValueTree& t) { child (t, "ratio").setProperty ("value", "7", nullptr); }},
        {"value missing",
         [&] (juce::ValueTree& t) { child (t, "bypass").removeProperty ("value", nullptr); }},
        {"id missing", [&] (juce::ValueTree& t) { child (t, "bypass").removeProperty ("id", nullptr); }},
        {"empty tree", [] (juce::ValueTree& t) { t.removeAllChildren (nullptr); }},
        {"invalid tree", [] (juce::ValueTree& t) { t = juce::ValueTree(); }},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        LayoutParameterSource source (qb::test::smallLayout());
        source.setPlainValue ("threshold_db", -12.0f);
        // A snapshot of the values that must survive, taken while the threshold is at -12 so that
        // a fallback to defaults would show.
        const auto before = source.copyState();

        auto tree = source.copyState();
        // Every row also carries one valid change, which must not be applied either.
        child (tree, "mode").setProperty ("value", 0.0, nullptr);
        // Comes after the valid change, since some rows replace or empty the whole tree.
        row.spoil (tree);

        EXPECT_FALSE (source.restoreState (tree));
        EXPECT_TRUE (source.copyState().isEquivalentTo (before));
    }
}

//==============================================================================
TEST (ExternalParameterSource, BaseKeepsNoUiStateAndItsRealtimeRegistrationIgnoresUnknownIds)
{
    BareSource bare;
    // The base accepts the tree and drops it, so the copy below is invalid.
    bare.storeUiState (juce::ValueTree ("UI", {{"zoom", 2}}));
    EXPECT_FALSE (bare.copyUiState().isValid());

    RecordingListener listener;
    // This source has no parameters, so adding and removing a listener, or passing a null one,
    // must simply do nothing.
    bare.addRealtimeListener ("threshold_db", &listener);
    bare.removeRealtimeListener ("threshold_db", &listener);
    bare.addRealtimeListener ("threshold_db", nullptr);
    EXPECT_TRUE (listener.values.empty());
}

TEST (ExternalParameterSource, RealtimeListenersHearChangesSynchronouslyUntilRemoved)
{
    LayoutParameterSource source (qb::test::smallLayout());
    RecordingListener listener, unknown;

    source.addRealtimeListener ("ratio", &listener);
    // Registering for an unknown identifier, or with a null listener, must not disturb the valid
    // registration above.
    source.addRealtimeListener ("no_such_id", &unknown);
    source.addRealtimeListener ("ratio", nullptr);

    source.setPlainValue ("ratio", 20.0f);
    // Has to hold before the first element is read. The value is there right after the write, so
    // the call was made directly and not posted for later.
    ASSERT_EQ (listener.values.size(), 1u);
    // A plain ratio of 20 arrives as 1.0, the top of the normalised range.
    EXPECT_FLOAT_EQ (listener.values[0], 1.0f);

    source.setPlainValue ("threshold_db", -1.0f);
    EXPECT_EQ (listener.values.size(), 1u);

    source.removeRealtimeListener ("ratio", &listener);
    // A second removal, or one for an unknown identifier, has no effect.
    source.removeRealtimeListener ("ratio", &listener);
    source.removeRealtimeListener ("no_such_id", &unknown);
    source.setPlainValue ("ratio", 3.0f);
    EXPECT_EQ (listener.values.size(), 1u);
    EXPECT_TRUE (unknown.values.empty());
}

TEST (LayoutParameterSource, KeepsADeepCopyOfUiTreesOnly)
{
    LayoutParameterSource source (qb::test::smallLayout());
    // Before anything is stored, the UI state is an invalid tree.
    EXPECT_FALSE (source.copyUiState().isValid());

    juce::ValueTree ui ("UI", {{"zoom", 2}});
    source.storeUiState (ui);
    // Edits the caller's tree after storing it. Had the source kept only a reference, it would now
    // report 3.
    ui.setProperty ("zoom", 3, nullptr);
    EXPECT_EQ (static_cast<int> (source.copyUiState()["zoom"]), 2);

    // A tree of another type is ignored and does not clear or replace the stored one.
    source.storeUiState (juce::ValueTree ("NOT_UI"));
    EXPECT_EQ (static_cast<int> (source.copyUiState()["zoom"]), 2);

    // The copy handed out is detached as well, so changing it leaves the source at 2.
    auto copy = source.copyUiState();
    copy.setProperty ("zoom", 9, nullptr);
    EXPECT_EQ (static_cast<int> (source.copyUiState()["zoom"]), 2);
}
