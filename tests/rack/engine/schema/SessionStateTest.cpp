/*
 * Tests the in-memory session: building the factory state, checking the descriptor table,
 * validating a state, merging a loaded state into the current one and copying UI trees. Cases
 * typically start from a valid session, made by the factory helper or by sessionWith, change it
 * and compare the returned status. Where a call is refused, a marker value or a copy taken
 * beforehand shows that the output or current session was left alone. Scalars are held as float
 * bit patterns in descriptor table order, so the helpers turn a host id into an index before they
 * read or write one.
 */
#include "rack/engine/schema/SessionState.h"

#include "tests/rack/engine/schema/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace qb::rack::schema;
using qb::test::floatBits;
using qb::test::ident;
using qb::test::indexOf;
using qb::test::sameSession;
using qb::test::schemaTable;

namespace
{
using qb::test::eq1;
using qb::test::eq2;
// Ordinals count from 1: validation refuses an entry with ordinal 0, and also one with ordinal 9.
const Identity comp1 = ident (ModuleType::Comp, 1);
const Identity gate1 = ident (ModuleType::Gate, 1);
const Identity color1 = ident (ModuleType::Color, 1);
const Identity limit1 = ident (ModuleType::Limit, 1);

// Name and value can vary so that a test can tell which session a merged tree came from. The type
// has to be "UI", since validation refuses a tree of another type.
juce::ValueTree uiTree (const char* name = "x", int value = 1)
{
    return juce::ValueTree ("UI", {{name, value}});
}

/** A session holding exactly these modules, live in order; every scalar at its default. */
SessionState sessionWith (std::vector<Identity> live, std::vector<Identity> parked = {})
{
    // Starting from the factory session supplies the version and the default scalars; the lists
    // and the focus are then replaced. Copying live into used and used into reserved keeps the
    // nesting that validation demands. For example, live {eq1, gate1} with parked {eq2} gives used
    // and reserved {eq1, gate1, eq2} and focus "eq".
    auto s = qb::test::factorySession();
    s.live = live;
    s.used = live;
    s.used.insert (s.used.end(), parked.begin(), parked.end());
    s.reserved = s.used;
    // The focus must name a live module or be empty. The emptiness test also keeps front() from
    // being called on an empty vector, which is undefined.
    s.focus = live.empty() ? juce::String() : identityKey (live.front());
    return s;
}

// ASSERT_GE returns from this helper only, so after an unknown host id the calling test is marked
// as failed but runs on, with the scalar unchanged.
void setScalar (SessionState& s, const juce::String& hostId, float value)
{
    const auto index = indexOf (hostId);
    ASSERT_GE (index, 0) << hostId;
    s.scalarBits[(size_t) index] = floatBits (value);
}

// The host id must be one the table knows, because the index goes into the array without the check
// that setScalar makes.
float scalar (const SessionState& s, const juce::String& hostId)
{
    return qb::test::bitsFloat (s.scalarBits[(size_t) indexOf (hostId)]);
}
} // namespace

// The chain, focus and power switches are spelled out by hand, while the remaining scalars are
// compared with the table's defaults. The expected power values therefore have to agree with those
// defaults too.
TEST (FactorySession, HoldsColorEqCompLimitWithOnlyTheEqPoweredAndFocused)
{
    SessionState s;
    ASSERT_EQ (factoryNew (schemaTable(), s), kStatusOk);

    const std::vector<Identity> chain{color1, eq1, comp1, limit1};
    EXPECT_EQ (s.version, 6);
    EXPECT_EQ (s.live, chain);
    EXPECT_EQ (s.used, chain);
    EXPECT_EQ (s.reserved, chain);
    // The key of a first instance carries no ordinal, so the focus reads "eq" and not "eq.1". It
    // need not be the first module of the chain: here Color comes before the EQ.
    EXPECT_EQ (s.focus, "eq");
    EXPECT_TRUE (s.eqUi.empty() && s.attackUi.empty() && s.delayUi.empty());

    EXPECT_EQ (scalar (s, "rack.power.eq"), 1.0f);
    EXPECT_EQ (scalar (s, "rack.power.color"), 0.0f);
    EXPECT_EQ (scalar (s, "rack.power.comp"), 0.0f);
    EXPECT_EQ (scalar (s, "rack.power.limit"), 0.0f);

    // Every other scalar holds its default, so the EQ instances that were never in the chain are
    // powered by default too.
    for (int i = 0; i < kScalarCount; ++i)
        EXPECT_EQ (s.scalarBits[(size_t) i], floatBits (schemaTable()[(size_t) i].defaultValue))
            << schemaTable()[(size_t) i].hostId;

    EXPECT_EQ (scalar (s, "rack.power.eq.2"), 1.0f);
    EXPECT_EQ (scalar (s, "rack.power.eq.8"), 1.0f);
    EXPECT_EQ (validateState (s, schemaTable()), kStatusOk);
}

// Each altered table goes through three entry points: the check itself, the factory and the
// validator. The last two must refuse it as well, since both interpret scalars through the table
// they are given.
TEST (CheckTable, AcceptsOnlyATableEqualToTheReferenceEntryByEntry)
{
    // The reference table is const, so changes need a copy. It has thousands of entries (index
    // 4176 is used below), hence the heap and not the stack.
    auto table = std::make_unique<DescriptorTable> (schemaTable());
    EXPECT_EQ (checkTable (*table), kStatusOk);

    struct Row
    {
        const char* label;
        std::function<void (DescriptorTable&)> change;
    };
    // Apart from the empty table, each row alters one field of one entry. The -0 row matters
    // because -0.0f == 0.0f holds for floats, so a plain comparison of values would accept it. The
    // nextafter row moves a default by the smallest possible float step, which rules out a
    // comparison with a tolerance.
    const Row rows[]{
        {"host id", [] (DescriptorTable& t) { t[5].hostId = "eq.b00_other"; }},
        {"boolean flag", [] (DescriptorTable& t) { t[0].isBoolean = false; }},
        {"discrete flag", [] (DescriptorTable& t) { t[1].isDiscrete = false; }},
        {"steps", [] (DescriptorTable& t) { t[1].numSteps = 9; }},
        {"generation", [] (DescriptorTable& t) { t[4176].generation = 5; }},
        {"range start", [] (DescriptorTable& t) { t[2].rangeStart = 11.0f; }},
        {"range end NaN",
         [] (DescriptorTable& t) { t[2].rangeEnd = std::numeric_limits<float>::quiet_NaN(); }},
        {"default -0 for 0", [] (DescriptorTable& t) { t[448].defaultValue = -0.0f; }},
        {"default type",
         [] (DescriptorTable& t) { t[3000].defaultValue = std::nextafter (t[3000].defaultValue, 1.0e9f); }},
        {"empty table", [] (DescriptorTable& t) { t.fill (ScalarDescriptor{}); }},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // A fresh copy for each row keeps an earlier change from causing the refusal.
        auto changed = std::make_unique<DescriptorTable> (schemaTable());
        row.change (*changed);
        EXPECT_EQ (checkTable (*changed), kStatusStructure);

        // The marker would be overwritten if the factory filled its output before it checked the
        // table.
        SessionState out;
        out.focus = "untouched";
        EXPECT_EQ (factoryNew (*changed, out), kStatusStructure);
        EXPECT_EQ (out.focus, "untouched");
        // The session itself is valid, so the status can come only from the table.
        EXPECT_EQ (validateState (qb::test::factorySession(), *changed), kStatusStructure);
    }
}

// Some rows carry one fault and pin its status; others combine faults, and there the status tells
// which check runs first. The order matters because callers see one status only.
TEST (ValidateState, ReportsTheFirstFailingCheckInItsFixedOrder)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Row
    {
        const char* label;
        std::function<void (SessionState&)> change;
        std::int32_t status;
    };
    // The rows with 73 entries fill the list with copies of eq1. These are repeats as well, yet
    // the result is kStatusTooMany, so sizes are checked before duplicates.
    const Row rows[]{
        {"factory session", [] (SessionState&) {}, kStatusOk},
        {"empty chain, no focus", [] (SessionState& s) { s = sessionWith ({}); }, kStatusOk},
        {"version 5", [] (SessionState& s) { s.version = 5; }, kStatusStructure},
        {"nine live entries, other faults too",
         [nan] (SessionState& s)
         {
             // Eight Gates and one EQ make nine different identities, so repetition plays no part.
             // The focus and scalar 0 are wrong too, and the expected status shows that the count
             // is checked before either of them.
             s.live.clear();
             for (int o = 1; o <= 8; ++o)
                 s.live.push_back (ident (ModuleType::Gate, o));
             s.live.push_back (eq1);
             s.focus = "nonsense";
             s.scalarBits[0] = floatBits (nan);
         },
         kStatusTooMany},
        {"73 used", [] (SessionState& s) { s.used.resize (73, eq1); }, kStatusTooMany},
        {"73 reserved", [] (SessionState& s) { s.reserved.resize (73, eq1); }, kStatusTooMany},
        {"ordinal 0 in live", [] (SessionState& s) { s.live[0].ordinal = 0; }, kStatusStructure},
        {"type 9 in reserved",
         [] (SessionState& s) {
             s.reserved.push_back ({static_cast<ModuleType> (9), 1});
         },
         kStatusStructure},
        {"ordinal 9 in used",
         [] (SessionState& s)
         {
             // The entry goes into reserved as well; otherwise the row would also break the rule
             // that used entries must be reserved, and would not single out the ordinal.
             s.used.push_back (ident (ModuleType::Gate, 9));
             s.reserved.push_back (ident (ModuleType::Gate, 9));
         },
         kStatusStructure},
        {"repeated live entry", [] (SessionState& s) { s.live.push_back (eq1); }, kStatusStructure},
        {"repeated used entry", [] (SessionState& s) { s.used.push_back (comp1); }, kStatusStructure},
        {"live entry missing from used", [] (SessionState& s) { s.used.erase (s.used.begin()); },
         kStatusStructure},
        {"used entry missing from reserved", [] (SessionState& s) { s.reserved.pop_back(); },
         kStatusStructure},
        {"reserved but unused is fine", [] (SessionState& s) { s.reserved.push_back (eq2); }, kStatusOk},
        {"empty focus", [] (SessionState& s) { s.focus = {}; }, kStatusOk},
        {"focus on a parked module",
         [] (SessionState& s)
         {
             // With eq2 in both lists and "eq.2" a proper key, the one thing wrong is that the
             // module is not live.
             s.used.push_back (eq2);
             s.reserved.push_back (eq2);
             s.focus = "eq.2";
         },
         kStatusStructure},
        {"focus eq.1", [] (SessionState& s) { s.focus = "eq.1"; }, kStatusStructure},
        {"focus on a module not in the session", [] (SessionState& s) { s.focus = "gate"; },
         kStatusStructure},
        {"focus text that is no key", [] (SessionState& s) { s.focus = "rack.bypass"; }, kStatusStructure},
        {"EQ UI of a module not in used",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq2, uiTree()});
         },
         kStatusStructure},
        {"EQ UI of a parked EQ",
         [] (SessionState& s)
         {
             // Unlike the focus, a UI tree may belong to a parked module: being in used is enough.
             s.used.push_back (eq2);
             s.reserved.push_back (eq2);
             s.eqUi.push_back ({eq2, uiTree()});
         },
         kStatusOk},
        {"nine EQ UI entries",
         [] (SessionState& s)
         {
             // Nine entries for one identity break two rules, the limit and uniqueness. The limit
             // is reported, so it is checked first.
             for (int i = 0; i < 9; ++i)
                 s.eqUi.push_back ({eq1, uiTree()});
         },
         kStatusTooMany},
        {"EQ UI entry of a Comp",
         [] (SessionState& s) {
             // The Comp is live in the factory session, so only its module type makes it wrong for
             // this list.
             s.eqUi.push_back ({comp1, uiTree()});
         },
         kStatusStructure},
        {"repeated EQ UI entry",
         [] (SessionState& s)
         {
             s.eqUi.push_back ({eq1, uiTree()});
             s.eqUi.push_back ({eq1, uiTree()});
         },
         kStatusStructure},
        {"EQ UI tree of another type",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq1, juce::ValueTree ("NOT_UI")});
         },
         kStatusStructure},
        {"EQ UI tree invalid",
         [] (SessionState& s) {
             // A default-constructed ValueTree has no type at all, which is a different case from
             // a tree with the wrong type.
             s.eqUi.push_back ({eq1, juce::ValueTree()});
         },
         kStatusStructure},
        {"Attack UI list holding an EQ",
         [] (SessionState& s) {
             s.attackUi.push_back ({eq1, uiTree()});
         },
         kStatusStructure},
        {"Delay UI of a used Delay",
         [] (SessionState& s)
         {
             // Instance 3 is used without instances 1 and 2, so ordinals may have gaps.
             const auto delay = ident (ModuleType::Delay, 3);
             s.used.push_back (delay);
             s.reserved.push_back (delay);
             s.delayUi.push_back ({delay, uiTree()});
         },
         kStatusOk},
        {"NaN scalar", [nan] (SessionState& s) { s.scalarBits[123] = floatBits (nan); }, kStatusBadScalar},
        {"infinite scalar", [] (SessionState& s) { s.scalarBits[4176] = 0x7F800000u; }, kStatusBadScalar},
        {"boolean scalar 2", [] (SessionState& s) { setScalar (s, "rack.bypass", 2.0f); }, kStatusBadScalar},
        {"discrete scalar 2.5", [] (SessionState& s) { setScalar (s, "eq.b00_type", 2.5f); },
         kStatusBadScalar},
        {"continuous scalar past its end", [] (SessionState& s) { setScalar (s, "eq.b00_freq", 30001.0f); },
         kStatusBadScalar},
        {"bad focus wins over a bad scalar",
         [nan] (SessionState& s)
         {
             // Focus and scalar are both wrong. kStatusStructure is expected and not
             // kStatusBadScalar, so the scalars are looked at after the focus.
             s.focus = "eq.1";
             s.scalarBits[0] = floatBits (nan);
         },
         kStatusStructure},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto s = qb::test::factorySession();
        row.change (s);
        EXPECT_EQ (validateState (s, schemaTable()), row.status);
    }
}

TEST (MergeIncoming, RefusesAnUnknownModeAndLeavesTheCurrentSession)
{
    const auto incoming = sessionWith ({eq1, comp1});
    auto current = sessionWith ({eq1, gate1});
    const auto before = current;

    // Both sessions are valid, so the mode value 2 is the only reason to refuse.
    EXPECT_EQ (mergeIncoming (incoming, current, static_cast<LoadMode> (2), schemaTable()), kStatusStructure);
    EXPECT_TRUE (sameSession (current, before));
}

TEST (MergeIncoming, ReplaceTakesTheIncomingSessionEvenOverAnInvalidCurrentOne)
{
    auto incoming = sessionWith ({eq1, comp1});
    // An empty focus on a chain with modules is valid. Merge would fill it with the first module,
    // Replace must not.
    incoming.focus = {};
    incoming.eqUi.push_back ({eq1, uiTree ("view", 3)});

    auto current = qb::test::factorySession();
    current.version = 2; // invalid

    ASSERT_EQ (mergeIncoming (incoming, current, LoadMode::Replace, schemaTable()), kStatusOk);
    EXPECT_TRUE (sameSession (current, incoming));
    EXPECT_EQ (current.focus, "") << "Replace keeps an empty focus";

    // The result owns deep copies of the incoming UI trees.
    incoming.eqUi[0].ui.setProperty ("view", 9, nullptr);
    // A ValueTree is a handle to a shared node, so a plain copy of it would read 9 here.
    EXPECT_EQ ((int) current.eqUi[0].ui["view"], 3);
}

TEST (MergeIncoming, MergeRefusesAnInvalidCurrentSessionWithItsStatus)
{
    const auto incoming = sessionWith ({eq1});
    auto current = qb::test::factorySession();
    // This bit pattern is a quiet NaN. Merge keeps part of the current session, so that session
    // has to be valid, whereas Replace discards it.
    current.scalarBits[7] = 0x7FC00000u;
    const auto before = current;

    EXPECT_EQ (mergeIncoming (incoming, current, LoadMode::Merge, schemaTable()), kStatusBadScalar);
    // Sessions compare scalars as bits, so the NaN equals itself here; as floats it would not.
    EXPECT_TRUE (sameSession (current, before));
}

TEST (MergeIncoming, InvalidIncomingSessionChangesNothingInEitherMode)
{
    auto incoming = sessionWith ({eq1, comp1});
    // The value is finite but far out of range, so it is the range check that refuses the session,
    // before the mode makes any difference.
    setScalar (incoming, "comp.threshold_db", 1.0e9f);

    for (const auto mode : {LoadMode::Replace, LoadMode::Merge})
    {
        auto current = sessionWith ({eq1, gate1});
        const auto before = current;
        EXPECT_EQ (mergeIncoming (incoming, current, mode, schemaTable()), kStatusBadScalar);
        EXPECT_TRUE (sameSession (current, before));
    }
}

// Both sessions use the EQ, only the incoming one uses the Comp, and only the current one has the
// Gate and eq2. The scalars are set to differ between the two sides, so each expectation below
// tells which side a value came from.
TEST (MergeIncoming, MergeMakesTheIncomingChainLiveAndParksWhatItDoesNotUse)
{
    auto incoming = sessionWith ({eq1, comp1});
    setScalar (incoming, "eq.b00_gain", 6.0f);
    setScalar (incoming, "rack.power.eq", 0.0f);
    setScalar (incoming, "rack.bypass", 1.0f);
    setScalar (incoming, "gate.threshold_db", -20.0f); // not used by the incoming session

    auto current = sessionWith ({eq1, gate1}, {eq2});
    setScalar (current, "eq.b00_gain", -6.0f);
    setScalar (current, "gate.threshold_db", -50.0f);
    setScalar (current, "rack.power.gate", 1.0f);
    setScalar (current, "eq.2.b05_q", 3.0f);
    setScalar (current, "rack.bypass", 0.0f);

    ASSERT_EQ (mergeIncoming (incoming, current, LoadMode::Merge, schemaTable()), kStatusOk);

    EXPECT_EQ (current.live, (std::vector<Identity>{eq1, comp1}));
    // The incoming entries come first, then those only the current session holds, in their old
    // order: {eq1, comp1} followed by gate1 and eq2. eq1 is in both and appears once.
    EXPECT_EQ (current.used, (std::vector<Identity>{eq1, comp1, gate1, eq2}));
    EXPECT_EQ (current.reserved, (std::vector<Identity>{eq1, comp1, gate1, eq2}));

    EXPECT_EQ (scalar (current, "eq.b00_gain"), 6.0f) << "modules both use take the incoming values";
    EXPECT_EQ (scalar (current, "rack.power.eq"), 0.0f);
    EXPECT_EQ (scalar (current, "gate.threshold_db"), -50.0f) << "the parked Gate keeps its values";
    EXPECT_EQ (scalar (current, "rack.power.gate"), 1.0f) << "and its power switch";
    EXPECT_EQ (scalar (current, "eq.2.b05_q"), 3.0f);
    EXPECT_EQ (scalar (current, "rack.bypass"), 1.0f) << "the bypass belongs to no module";
    EXPECT_EQ (current.focus, "eq");
}

TEST (MergeIncoming, FocusFallsBackToTheFirstModuleOfTheChain)
{
    struct Row
    {
        const char* label;
        std::vector<Identity> live;
        juce::String focus;
        juce::String expected;
    };
    // In the second row the chain starts with the Comp, so the fallback is "comp" although an EQ
    // is present. In the last row the Gate of the current session becomes parked, and its old
    // focus must not survive.
    const Row rows[]{
        {"kept when live", {eq1, comp1}, "comp", "comp"},
        {"empty becomes the first module", {comp1, eq1}, "", "comp"},
        {"empty chain stays unfocused", {}, "", ""},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto incoming = sessionWith (row.live);
        incoming.focus = row.focus;
        auto current = sessionWith ({gate1});
        ASSERT_EQ (mergeIncoming (incoming, current, LoadMode::Merge, schemaTable()), kStatusOk);
        EXPECT_EQ (current.focus, row.expected);
    }
}

TEST (MergeIncoming, UiTreesOfIncomingModulesWinAndParkedOnesAreKept)
{
    const auto eqThree = ident (ModuleType::Eq, 3);

    auto incoming = sessionWith ({eq1}, {eqThree});
    incoming.eqUi = {{eq1, uiTree ("a", 1)}, {eqThree, uiTree ("c", 1)}};

    auto current = sessionWith ({eq1, eq2});
    // The list order is deliberately unlike the chain order, and eq1 has a tree on both sides with
    // different values.
    current.eqUi = {{eq2, uiTree ("b", 2)}, {eq1, uiTree ("a", 2)}};

    ASSERT_EQ (mergeIncoming (incoming, current, LoadMode::Merge, schemaTable()), kStatusOk);
    ASSERT_EQ (current.eqUi.size(), 3u);
    // Incoming trees come first, including that of the parked third EQ, then the current trees
    // whose module has none yet. The current eq1 tree with value 2 is dropped.
    EXPECT_EQ (current.eqUi[0].identity, eq1);
    EXPECT_EQ ((int) current.eqUi[0].ui["a"], 1);
    EXPECT_EQ (current.eqUi[1].identity, eqThree);
    EXPECT_EQ (current.eqUi[2].identity, eq2);
    EXPECT_EQ ((int) current.eqUi[2].ui["b"], 2);

    incoming.eqUi[0].ui.setProperty ("a", 5, nullptr);
    EXPECT_EQ ((int) current.eqUi[0].ui["a"], 1) << "merged trees are deep copies";
}

// Array values in JUCE are reference-counted, so copying a var shares the array. The test nests
// one array in another, and a child tree in the root, to show that the copy goes down through each
// level.
TEST (CopyTree, CopiesDeeplyIncludingArraysAndBinaryData)
{
    juce::Array<juce::var> inner{1, "two"};
    juce::ValueTree source ("UI", {{"list", juce::var (juce::Array<juce::var>{1, juce::var (inner)})},
                                   {"blob", juce::var (juce::MemoryBlock ("ab", 2))}});
    source.appendChild (juce::ValueTree ("CHILD", {{"x", 1.5}}), nullptr);

    const auto copy = copyTree (source);
    EXPECT_TRUE (qb::test::strictlyEqual (copy, source));

    // The source is changed in place only after copying. A shared array would show 42 or 43 in the
    // copy, and shared binary data would show zeros.
    source["list"].getArray()->set (0, 42);
    source["list"][1].getArray()->set (0, 43);
    source["blob"].getBinaryData()->fillWith (0);
    source.getChild (0).setProperty ("x", 7, nullptr);

    EXPECT_EQ ((int) copy["list"][0], 1);
    EXPECT_EQ ((int) copy["list"][1][0], 1);
    EXPECT_EQ (copy["blob"].getBinaryData()->toString(), "ab");
    EXPECT_EQ ((double) copy.getChild (0)["x"], 1.5);
    EXPECT_FALSE (copyTree (juce::ValueTree()).isValid());
}

TEST (MergeIncoming, EveryScalarOfAParkedModuleKeepsItsValueAndNoOtherDoes)
{
    // Every module is reserved in the current session, none in the incoming one: each scalar that
    // belongs to a module keeps the current value, the bypass alone comes in.
    auto current = sessionWith ({});
    current.reserved.clear();
    for (int bank = 0; bank < kIdentityCount; ++bank)
        current.reserved.push_back (*identityOfBank (bank));
    // Flags are flipped, 1 to 0 and 0 to 1, which keeps them valid and makes them differ from the
    // incoming defaults. A flag taken from the wrong side then shows up.
    for (size_t i = 0; i < current.scalarBits.size(); ++i)
        current.scalarBits[i] = floatBits (schemaTable()[i].isBoolean ? 1.0f - schemaTable()[i].defaultValue
                                                                      : schemaTable()[i].defaultValue);

    auto incoming = sessionWith ({});
    incoming.reserved.clear();
    incoming.used.clear();
    const auto before = current;

    ASSERT_EQ (mergeIncoming (incoming, current, LoadMode::Merge, schemaTable()), kStatusOk);
    for (int i = 0; i < kScalarCount; ++i)
    {
        // The bypass is the one scalar that no module owns, so it is the one expected from the
        // incoming session.
        const auto owned = i != kBypassIndex;
        ASSERT_EQ (current.scalarBits[(size_t) i],
                   owned ? before.scalarBits[(size_t) i] : incoming.scalarBits[(size_t) i])
            << schemaTable()[(size_t) i].hostId;
    }

    // With only Gate 3 kept, exactly its parameters and power switch keep their values.
    current = before;
    // The merge above has overwritten current, so it is restored first. Reserving a module is
    // enough to keep its scalars; it need not be in used.
    current.reserved = {ident (ModuleType::Gate, 3)};
    ASSERT_EQ (mergeIncoming (incoming, current, LoadMode::Merge, schemaTable()), kStatusOk);
    for (int i = 0; i < kScalarCount; ++i)
    {
        const auto owned = hostIdBelongsTo (ident (ModuleType::Gate, 3), schemaTable()[(size_t) i].hostId);
        ASSERT_EQ (current.scalarBits[(size_t) i],
                   owned ? before.scalarBits[(size_t) i] : incoming.scalarBits[(size_t) i])
            << schemaTable()[(size_t) i].hostId;
    }
}
