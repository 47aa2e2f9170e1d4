/*
 * Tests the stored form of a session. encodeV3 turns a state into a tree with the lowest of the
 * versions 3 to 6 that can hold it, and decodeV3 checks such a tree and fills a state from it.
 * Around that lie three gates for text from outside: a lexical check on the raw characters, a
 * content check on the parsed XML, and parseSessionBlob for the binary container a host keeps.
 * sessionForVersion supplies a session for each version, and the refusal tests alter its encoded
 * tree one detail at a time and compare the status.
 */
#include "rack/engine/schema/SessionXmlCodec.h"
#include "rack/engine/schema/TypedUiCodec.h"

#include "tests/rack/engine/schema/SessionLoadPath.h"
#include "tests/rack/engine/schema/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace qb::rack::schema;
using qb::test::floatBits;
using qb::test::ident;
using qb::test::indexOf;
using qb::test::schemaTable;

namespace
{
using qb::test::eq1;
const Identity attack2 = ident (ModuleType::Attack, 2);
const Identity delay1 = ident (ModuleType::Delay, 1);
const Identity image1 = ident (ModuleType::Image, 1);

// Parked means used but not live. Both lists are needed because validation refuses a used entry
// that is not reserved, and the identity must not be in either list yet, as repeats are refused
// too.
void addParked (SessionState& s, Identity identity)
{
    s.used.push_back (identity);
    s.reserved.push_back (identity);
}

// On an unknown host id the assertion leaves this helper only; the calling test is marked as
// failed and goes on with the scalar unchanged.
void setScalar (SessionState& s, const char* hostId, float value)
{
    const auto index = indexOf (hostId);
    ASSERT_GE (index, 0) << hostId;
    s.scalarBits[(size_t) index] = floatBits (value);
}

/** One session per wire version, each needing exactly that version. */
SessionState sessionForVersion (int version)
{
    // Version 3 needs no branch, because the unchanged factory session already fits it.
    auto s = qb::test::factorySession();

    if (version == 4)
        setScalar (s, "image.3.width", 1.5f);

    if (version == 5)
    {
        // The parked Attack is what requires version 5. The UI values are text in a form the plain
        // trees of that version accept, so they do not push the session on to version 6.
        addParked (s, attack2);
        s.attackUi.push_back ({attack2, juce::ValueTree ("UI", {{"linkBands", "1"}})});
        s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"analyzerFrozen", "0"}, {"displayRangeDb", "24"}})});
    }

    if (version == 6)
    {
        // The Delay joins live as well as used and reserved, because the focus set below may only
        // name a live module.
        s.live.push_back (delay1);
        s.used.push_back (delay1);
        s.reserved.push_back (delay1);
        s.focus = "delay";
        setScalar (s, "rack.power.delay", 1.0f);
        // The integer, boolean and double values here are typed on purpose: the round-trip test
        // expects version 6 to give them back with the same types, not as text.
        s.delayUi.push_back ({delay1, juce::ValueTree ("UI", {{"view", 2}, {"mix_lock", true}})});
        s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"analyzerAvgSeconds", 0.25}, {"custom", "x"}})});
    }
    return s;
}

juce::ValueTree encoded (const SessionState& s)
{
    juce::ValueTree tree;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. If encoding fails, the caller gets whatever is in the tree, so later checks may fail
    // as well.
    EXPECT_EQ (encodeV3 (s, schemaTable(), tree), kStatusOk);
    return tree;
}

std::vector<juce::String> keysOf (const juce::ValueTree& list)
{
    // An entry without a key yields an empty string, so it shows up as a mismatch and is not
    // skipped.
    std::vector<juce::String> keys;
    for (const auto& child : list)
        keys.push_back (child["key"].toString());
    return keys;
}
} // namespace

// Pins the exact layout: names and order of the root properties, the number of scalars, and the
// order of the child lists. An encoder change that reorders or renames something fails here even
// if the decoder would still read it.
TEST (SessionXmlCodec, FactorySessionIsWrittenAsVersionThreeWithItsPrefixOfScalars)
{
    const auto tree = encoded (qb::test::factorySession());

    EXPECT_EQ (tree.getType().toString(), "QB_RACK");
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "version");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "focus");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "scalarBitsHex");
    EXPECT_TRUE (tree["version"].isInt());
    EXPECT_EQ ((int) tree["version"], 3);
    EXPECT_EQ (tree["focus"].toString(), "eq");

    const auto hex = tree["scalarBitsHex"].toString();
    // Each scalar takes eight hex digits, so 3761 scalars make 30088 characters.
    EXPECT_EQ (hex.length(), 8 * 3761);
    // Scalar 449 occupies characters 3592 to 3599. The text 3F800000 is the bit pattern of 1.0f
    // with its most significant digit first, so the words do not follow the byte order of the
    // machine.
    EXPECT_EQ (hex.substring (449 * 8, 450 * 8), "3F800000") << "EQ 1 powered";
    EXPECT_EQ (hex, hex.toUpperCase());

    ASSERT_EQ (tree.getNumChildren(), 4);
    const std::vector<juce::String> chain{"color", "eq", "comp", "limit"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (tree.getChild (i).getType().toString(),
                   (juce::StringArray{"LIVE", "USED", "RESERVED"})[i]);
        EXPECT_EQ (keysOf (tree.getChild (i)), chain);
    }
    EXPECT_EQ (tree.getChild (3).getType().toString(), "EQ_UI");
    // The list is written even though it is empty; the reader refuses a tree without it.
    EXPECT_EQ (tree.getChild (3).getNumChildren(), 0);
}

// Each row changes the factory session just enough to need the given version. The loop then checks
// that the length of the scalar text and the presence of the Attack and Delay lists follow from
// that version.
TEST (SessionXmlCodec, WritesTheLowestVersionThatHoldsTheSession)
{
    struct Row
    {
        const char* label;
        std::function<void (SessionState&)> change;
        int version;
    };
    const Row rows[]{
        {"factory", [] (SessionState&) {}, 3},
        {"legacy EQ UI of every accepted form",
         [] (SessionState& s)
         {
             // Covers the value forms that version 3 may hold: booleans, integers in 32 and 64
             // bits, doubles, an integer standing for a double, and numbers as canonical text such
             // as "-3" and "1.5". One value in another form would raise the version to 6.
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"analyzerFrozen", true},
                                                             {"instanceName", "Vocal"},
                                                             {"analyzerProfile", 2},
                                                             {"traceMode", "-3"},
                                                             {"displayRangeDb", (juce::int64) 48},
                                                             {"analyzerAvgSeconds", 0.5},
                                                             {"levelRangeDb", "1.5"},
                                                             {"analyzerSmoothingOct", 3}})});
         },
         3},
        {"empty EQ UI tree",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI")});
         },
         3},
        {"changed Image scalar", [] (SessionState& s) { setScalar (s, "image.width", 0.5f); }, 4},
        {"Image power on", [] (SessionState& s) { setScalar (s, "rack.power.image.8", 1.0f); }, 4},
        {"reserved Image", [] (SessionState& s) { s.reserved.push_back (image1); }, 4},
        {"parked Attack", [] (SessionState& s) { addParked (s, attack2); }, 5},
        {"changed Attack scalar", [] (SessionState& s) { setScalar (s, "attack.8.mix", 0.5f); }, 5},
        {"Attack UI",
         [] (SessionState& s)
         {
             addParked (s, attack2);
             s.attackUi.push_back ({attack2, juce::ValueTree ("UI", {{"linkBands", false}})});
         },
         5},
        {"reserved Delay", [] (SessionState& s) { s.reserved.push_back (delay1); }, 6},
        {"changed Delay scalar", [] (SessionState& s) { setScalar (s, "delay.5.mix_pct", 50.0f); }, 6},
        {"EQ UI with a property outside the legacy table",
         [] (SessionState& s) {
             // The property name alone decides here: an integer is an accepted form for other
             // properties, but this name is not in the legacy table.
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"bandDock", 1}})});
         },
         6},
        {"EQ UI with a child",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {}, {juce::ValueTree ("X")})});
         },
         6},
        {"EQ UI integer text with a leading zero",
         [] (SessionState& s) {
             // The text reads as the number 3 but is not how 3 is written canonically. The session
             // goes to version 6 because of the spelling, not the value.
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"traceMode", "03"}})});
         },
         6},
        {"EQ UI integer text with a plus",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"traceMode", "+3"}})});
         },
         6},
        {"EQ UI double as non-canonical text",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"levelRangeDb", "1.50"}})});
         },
         6},
        {"EQ UI negative zero double",
         [] (SessionState& s) {
             // Negative zero compares equal to zero, so the encoder has to look at the sign to
             // tell them apart.
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"levelRangeDb", -0.0}})});
         },
         6},
        {"EQ UI boolean as text true",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"analyzerFrozen", "true"}})});
         },
         6},
        {"EQ UI name as a number",
         [] (SessionState& s) {
             s.eqUi.push_back ({eq1, juce::ValueTree ("UI", {{"instanceName", 5}})});
         },
         6},
        {"Attack UI with an EQ property",
         [] (SessionState& s)
         {
             // The same property is legacy for an EQ. Accepted names depend on the module, so in
             // an Attack tree it needs version 6, not the 5 that the Attack itself asks for.
             addParked (s, attack2);
             s.attackUi.push_back ({attack2, juce::ValueTree ("UI", {{"analyzerFrozen", 1}})});
         },
         6},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto s = qb::test::factorySession();
        row.change (s);
        const auto tree = encoded (s);
        ASSERT_EQ ((int) tree["version"], row.version);
        EXPECT_EQ (tree["scalarBitsHex"].toString().length(), 8 * scalarCountForGeneration (row.version));
        // The lists depend on the version and not on having entries: a session that only reserves
        // a Delay still gets both an ATTACK_UI and a DELAY_UI list.
        EXPECT_EQ (tree.getChildWithName ("ATTACK_UI").isValid(), row.version >= 5);
        EXPECT_EQ (tree.getChildWithName ("DELAY_UI").isValid(), row.version == 6);
    }
}

TEST (SessionXmlCodec, VersionSixCarriesUiTreesAsBlobsAndEarlierVersionsAsPlainTrees)
{
    // Starts at 5 because the sessions for versions 3 and 4 hold no EQ UI tree to look at.
    for (int version = 5; version <= 6; ++version)
    {
        SCOPED_TRACE (version);
        const auto tree = encoded (sessionForVersion (version));
        // Asking a missing list or an empty one for its first child gives an invalid tree, which
        // the assertion below catches.
        const auto entry = tree.getChildWithName ("EQ_UI").getChild (0);
        ASSERT_TRUE (entry.isValid());
        EXPECT_EQ (entry.getType().toString(), "EQ");
        EXPECT_EQ (entry["key"].toString(), "eq");
        ASSERT_EQ (entry.getNumChildren(), 1);
        EXPECT_EQ (entry.getChild (0).getType().toString(), version == 6 ? "UI_BLOB" : "UI");
        if (version == 6)
        {
            EXPECT_EQ (entry.getChild (0)["encoding"].toString(), "juce-valuetree-1");
        }
    }
}

TEST (SessionXmlCodec, EveryWireVersionRoundTripsByteForByte)
{
    for (int version = 3; version <= 6; ++version)
    {
        SCOPED_TRACE (version);
        const auto session = sessionForVersion (version);
        const auto text = qb::test::sessionXmlText (session, schemaTable());
        // Makes sure the sample session still needs the version under test; otherwise the loop
        // could pass while it covered another version twice.
        ASSERT_TRUE (text.contains ("version=\"" + juce::String (version) + "\""));

        SessionState decoded;
        ASSERT_EQ (qb::test::readSessionText (text, schemaTable(), decoded), kStatusOk);
        // Writing the decoded session again must give the same text, which also shows that the
        // encoder picks the same version for it.
        EXPECT_EQ (qb::test::sessionXmlText (decoded, schemaTable()), text);

        EXPECT_EQ (decoded.live, session.live);
        EXPECT_EQ (decoded.used, session.used);
        EXPECT_EQ (decoded.reserved, session.reserved);
        EXPECT_EQ (decoded.focus, session.focus);
        EXPECT_EQ (decoded.scalarBits, session.scalarBits);
        // Only version 6 compares whole sessions, UI trees included, as its blobs keep the type of
        // each value. For the older versions the UI trees are covered by the equal text above.
        if (version == 6)
        {
            EXPECT_TRUE (qb::test::sameSession (decoded, session)) << "typed UI values keep their types";
        }
    }
}

TEST (SessionXmlCodec, OlderVersionsArriveCompleteWithDefaults)
{
    auto tree = encoded (qb::test::factorySession());
    // A version-3 writer never stored later scalars; whatever the session held there is gone.
    SessionState decoded;
    // Fills the output with a pattern that is no valid scalar, a NaN, so an entry the decoder left
    // unwritten would be seen in the loop below.
    decoded.scalarBits.fill (0xFFFFFFFFu);
    ASSERT_EQ (decodeV3 (tree, schemaTable(), decoded), kStatusOk);

    for (int i = kImageStart; i < kScalarCount; ++i)
        ASSERT_EQ (decoded.scalarBits[(size_t) i], floatBits (schemaTable()[(size_t) i].defaultValue)) << i;

    EXPECT_TRUE (decoded.attackUi.empty() && decoded.delayUi.empty());
    // The decoded state carries version 6 although the tree said 3. The stored version describes
    // the wire form, not the state in memory.
    EXPECT_EQ (decoded.version, 6);
}

// Each row starts from the encoded tree of a valid session, applies one change and expects a given
// status. Rows with kStatusOk mark how far the reader is tolerant: the version may be canonical
// text or a 64-bit integer, hex digits may be lower case, and the child lists may come in another
// order.
TEST (SessionXmlCodec, ReaderRefusesWhatTheStoredFormDoesNotAllow)
{
    using Change = std::function<void (juce::ValueTree&)>;
    // Replaces one character and keeps the length, so the length check cannot be what refuses the
    // text. Position 17, used below, is the second digit of the third scalar: 17 = 2 * 8 + 1.
    const auto setHexChar = [] (juce::ValueTree& t, int position, juce::juce_wchar c)
    {
        auto hex = t["scalarBitsHex"].toString();
        t.setProperty ("scalarBitsHex",
                       hex.substring (0, position) + juce::String::charToString (c) +
                           hex.substring (position + 1),
                       nullptr);
    };
    // getChildWithName returns a handle to the node inside the tree, so appending to it changes
    // the tree itself.
    const auto addId = [] (juce::ValueTree& t, const char* list, juce::ValueTree id)
    { t.getChildWithName (list).appendChild (id, nullptr); };

    struct Row
    {
        const char* label;
        int version; // of the session the tree starts from
        Change change;
        std::int32_t status;
    };
    const Row rows[]{
        {"unchanged v3", 3, [] (juce::ValueTree&) {}, kStatusOk},
        {"unchanged v6", 6, [] (juce::ValueTree&) {}, kStatusOk},
        {"version as text 6", 6, [] (juce::ValueTree& t) { t.setProperty ("version", "6", nullptr); },
         kStatusOk},
        {"version as 64-bit integer", 3,
         [] (juce::ValueTree& t) { t.setProperty ("version", (juce::int64) 3, nullptr); }, kStatusOk},
        {"version as text 06", 6, [] (juce::ValueTree& t) { t.setProperty ("version", "06", nullptr); },
         kStatusStructure},
        {"version with a leading space", 6,
         [] (juce::ValueTree& t) { t.setProperty ("version", " 6", nullptr); }, kStatusStructure},
        {"version as the double 6.0", 6, [] (juce::ValueTree& t) { t.setProperty ("version", 6.0, nullptr); },
         kStatusStructure},
        {"version 7", 6, [] (juce::ValueTree& t) { t.setProperty ("version", 7, nullptr); },
         kStatusStructure},
        {"version 2", 3, [] (juce::ValueTree& t) { t.setProperty ("version", 2, nullptr); },
         kStatusStructure},
        {"v6 tree read as v5", 6, [] (juce::ValueTree& t) { t.setProperty ("version", 5, nullptr); },
         kStatusStructure},
        {"lower-case hex digits", 3,
         [] (juce::ValueTree& t)
         { t.setProperty ("scalarBitsHex", t["scalarBitsHex"].toString().toLowerCase(), nullptr); },
         kStatusOk},
        {"hex one character short", 3,
         [] (juce::ValueTree& t)
         { t.setProperty ("scalarBitsHex", t["scalarBitsHex"].toString().dropLastCharacters (1), nullptr); },
         kStatusStructure},
        {"hex one word long", 3,
         [] (juce::ValueTree& t)
         { t.setProperty ("scalarBitsHex", t["scalarBitsHex"].toString() + "00000000", nullptr); },
         kStatusStructure},
        {"hex holding G", 3, [setHexChar] (juce::ValueTree& t) { setHexChar (t, 17, 'G'); },
         kStatusStructure},
        {"hex holding a non-ASCII character", 3,
         [setHexChar] (juce::ValueTree& t) { setHexChar (t, 17, 0xE9); }, kStatusStructure},
        {"hex holding a NaN scalar", 3,
         [setHexChar] (juce::ValueTree& t)
         {
             // Overwrites the fourth scalar, characters 24 to 31, with a quiet NaN. Each digit is
             // valid hex, so the text passes as well-formed and the scalar check refuses it, which
             // is why the status differs from the rows above.
             for (int i = 0; i < 8; ++i)
                 setHexChar (t, 8 * 3 + i, "7FC00000"[i]);
         },
         kStatusBadScalar},
        {"focus not a string", 3, [] (juce::ValueTree& t) { t.setProperty ("focus", 1, nullptr); },
         kStatusStructure},
        {"focus on a module not live", 3,
         [] (juce::ValueTree& t) { t.setProperty ("focus", "gate", nullptr); }, kStatusStructure},
        {"fourth root property", 3, [] (juce::ValueTree& t) { t.setProperty ("extra", 1, nullptr); },
         kStatusStructure},
        {"root of another type", 3,
         [] (juce::ValueTree& t)
         {
             // The type of an existing ValueTree cannot be changed, so a new root is made and the
             // content copied over. Only the root's type then differs from a valid tree.
             t = t.createCopy();
             auto c = juce::ValueTree ("QB_RACKS");
             c.copyPropertiesAndChildrenFrom (t, nullptr);
             t = c;
         },
         kStatusStructure},
        {"ID key eq.1", 3,
         [addId] (juce::ValueTree& t) {
             // The first instance is written "eq", so "eq.1" is not accepted as a second spelling.
             // Text that is no key gets its own status in the ID lists.
             addId (t, "RESERVED", juce::ValueTree ("ID", {{"key", "eq.1"}}));
         },
         kStatusBadKey},
        {"ID key not a key", 3,
         [addId] (juce::ValueTree& t) {
             addId (t, "LIVE", juce::ValueTree ("ID", {{"key", "reverb"}}));
         },
         kStatusBadKey},
        {"ID with a second property", 3,
         [addId] (juce::ValueTree& t) {
             // Reserving a Gate would be fine by itself, so the extra property is the only fault.
             // The next rows use the same key for the same reason.
             addId (t, "RESERVED", juce::ValueTree ("ID", {{"key", "gate"}, {"x", 1}}));
         },
         kStatusStructure},
        {"ID with a child", 3,
         [addId] (juce::ValueTree& t) {
             addId (t, "RESERVED", juce::ValueTree ("ID", {{"key", "gate"}}, {juce::ValueTree ("X")}));
         },
         kStatusStructure},
        {"ID without key", 3,
         [addId] (juce::ValueTree& t) {
             addId (t, "RESERVED", juce::ValueTree ("ID", {{"name", "gate"}}));
         },
         kStatusStructure},
        {"list entry not an ID", 3,
         [addId] (juce::ValueTree& t) {
             addId (t, "RESERVED", juce::ValueTree ("IDX", {{"key", "gate"}}));
         },
         kStatusStructure},
        {"repeated ID in a list", 3,
         [addId] (juce::ValueTree& t) {
             // The key is a proper one and already in the list, so this is reported as a structure
             // error and not as a bad key.
             addId (t, "RESERVED", juce::ValueTree ("ID", {{"key", "eq"}}));
         },
         kStatusStructure},
        {"list with a property", 3,
         [] (juce::ValueTree& t) { t.getChildWithName ("USED").setProperty ("x", 1, nullptr); },
         kStatusStructure},
        {"Image key in version 3", 3,
         [addId] (juce::ValueTree& t) {
             // "image" is a known key, but version 3 cannot hold that module. The reader reports a
             // structure error here, not kStatusBadKey.
             addId (t, "RESERVED", juce::ValueTree ("ID", {{"key", "image"}}));
         },
         kStatusStructure},
        {"Delay key in version 5", 5,
         [addId] (juce::ValueTree& t) {
             // Version 5 knows Attack but not Delay, so the keys allowed depend on the version the
             // tree claims.
             addId (t, "RESERVED", juce::ValueTree ("ID", {{"key", "delay.2"}}));
         },
         kStatusStructure},
        {"repeated LIVE list", 3,
         [] (juce::ValueTree& t) { t.appendChild (juce::ValueTree ("LIVE"), nullptr); }, kStatusStructure},
        {"missing RESERVED list", 3,
         [] (juce::ValueTree& t) { t.removeChild (t.getChildWithName ("RESERVED"), nullptr); },
         kStatusStructure},
        {"missing EQ_UI list", 3,
         [] (juce::ValueTree& t) { t.removeChild (t.getChildWithName ("EQ_UI"), nullptr); },
         kStatusStructure},
        {"missing DELAY_UI list in v6", 6,
         [] (juce::ValueTree& t) { t.removeChild (t.getChildWithName ("DELAY_UI"), nullptr); },
         kStatusStructure},
        {"missing ATTACK_UI list in v5", 5,
         [] (juce::ValueTree& t) { t.removeChild (t.getChildWithName ("ATTACK_UI"), nullptr); },
         kStatusStructure},
        {"ATTACK_UI in version 3", 3,
         [] (juce::ValueTree& t) { t.appendChild (juce::ValueTree ("ATTACK_UI"), nullptr); },
         kStatusStructure},
        {"DELAY_UI in version 5", 5,
         [] (juce::ValueTree& t) { t.appendChild (juce::ValueTree ("DELAY_UI"), nullptr); },
         kStatusStructure},
        {"unknown child", 3, [] (juce::ValueTree& t) { t.appendChild (juce::ValueTree ("EXTRA"), nullptr); },
         kStatusStructure},
        {"children in another order", 3, [] (juce::ValueTree& t) { t.moveChild (0, 3, nullptr); }, kStatusOk},
        {"nine EQ UI entries", 3,
         [] (juce::ValueTree& t)
         {
             // The nine entries share one key and would also fail as repeats. kStatusTooMany shows
             // that the count is checked first.
             for (int i = 0; i < 9; ++i)
                 t.getChildWithName ("EQ_UI").appendChild (
                     juce::ValueTree ("EQ", {{"key", "eq"}}, {juce::ValueTree ("UI")}), nullptr);
         },
         kStatusTooMany},
        {"two EQ UI entries for one EQ", 3,
         [] (juce::ValueTree& t)
         {
             for (int i = 0; i < 2; ++i)
                 t.getChildWithName ("EQ_UI").appendChild (
                     juce::ValueTree ("EQ", {{"key", "eq"}}, {juce::ValueTree ("UI")}), nullptr);
         },
         kStatusStructure},
        {"EQ UI entry of a Comp", 3,
         [] (juce::ValueTree& t)
         {
             // The Comp is used in the factory session and its key is valid, so the refusal rests
             // on the module type alone.
             t.getChildWithName ("EQ_UI").appendChild (
                 juce::ValueTree ("EQ", {{"key", "comp"}}, {juce::ValueTree ("UI")}), nullptr);
         },
         kStatusStructure},
        {"EQ UI entry with a bad key", 3,
         [] (juce::ValueTree& t)
         {
             // The same text is a bad key in the ID lists, but in a UI list it counts as a
             // structure error.
             t.getChildWithName ("EQ_UI").appendChild (
                 juce::ValueTree ("EQ", {{"key", "eq.1"}}, {juce::ValueTree ("UI")}), nullptr);
         },
         kStatusStructure},
        {"EQ UI entry of another type", 3,
         [] (juce::ValueTree& t)
         {
             // The key fits the list, but the element name has to fit too: entries of EQ_UI are
             // named EQ.
             t.getChildWithName ("EQ_UI").appendChild (
                 juce::ValueTree ("ATTACK", {{"key", "eq"}}, {juce::ValueTree ("UI")}), nullptr);
         },
         kStatusStructure},
        {"EQ UI entry without payload", 3,
         [] (juce::ValueTree& t) {
             t.getChildWithName ("EQ_UI").appendChild (juce::ValueTree ("EQ", {{"key", "eq"}}), nullptr);
         },
         kStatusStructure},
        {"EQ UI entry with two payloads", 3,
         [] (juce::ValueTree& t)
         {
             // An entry carries exactly one payload. The row before has none and this one has two.
             t.getChildWithName ("EQ_UI").appendChild (
                 juce::ValueTree ("EQ", {{"key", "eq"}}, {juce::ValueTree ("UI"), juce::ValueTree ("UI")}),
                 nullptr);
         },
         kStatusStructure},
        {"EQ UI list with a property", 3,
         [] (juce::ValueTree& t) { t.getChildWithName ("EQ_UI").setProperty ("x", 1, nullptr); },
         kStatusStructure},
        {"plain UI payload in version 6", 6,
         [] (juce::ValueTree& t)
         {
             // e refers to the node inside the tree, so swapping its children changes the tree to
             // be decoded. The encoded session for version 6 has one EQ entry to work on.
             auto e = t.getChildWithName ("EQ_UI").getChild (0);
             e.removeAllChildren (nullptr);
             e.appendChild (juce::ValueTree ("UI"), nullptr);
         },
         kStatusStructure},
        {"blob payload in version 5", 5,
         [] (juce::ValueTree& t)
         {
             // The mirror of the row before: a properly encoded blob, refused only because version
             // 5 stores plain trees. The reader does not guess the payload form from what it
             // finds.
             auto e = t.getChildWithName ("EQ_UI").getChild (0);
             juce::ValueTree blob;
             encodeTypedUi (juce::ValueTree ("UI"), blob);
             e.removeAllChildren (nullptr);
             e.appendChild (blob, nullptr);
         },
         kStatusStructure},
        {"payload of another type in version 3", 3,
         [] (juce::ValueTree& t)
         {
             t.getChildWithName ("EQ_UI").appendChild (
                 juce::ValueTree ("EQ", {{"key", "eq"}}, {juce::ValueTree ("UIX")}), nullptr);
         },
         kStatusStructure},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // The tree is built anew for each row, so changes do not add up.
        auto tree = encoded (sessionForVersion (row.version)).createCopy();
        row.change (tree);

        SessionState out;
        // The marker shows that a refused tree leaves the output as it was, also when the fault is
        // found late, such as in the UI lists.
        out.focus = "untouched";
        EXPECT_EQ (decodeV3 (tree, schemaTable(), out), row.status);
        if (row.status != kStatusOk)
        {
            EXPECT_EQ (out.focus, "untouched");
        }
    }

    // An invalid tree has no type, properties or children, and has to give a status like other
    // wrong input.
    SessionState out;
    EXPECT_EQ (decodeV3 (juce::ValueTree(), schemaTable(), out), kStatusStructure);
}

TEST (SessionXmlCodec, EncoderRefusesAnInvalidSessionAndWritesNothing)
{
    auto s = qb::test::factorySession();
    // One wrong focus is enough: the encoder validates the state first and leaves the output tree
    // alone when that fails, which the type set below makes visible.
    s.focus = "eq.1";
    juce::ValueTree out ("UNTOUCHED");
    EXPECT_EQ (encodeV3 (s, schemaTable(), out), kStatusStructure);
    EXPECT_EQ (out.getType().toString(), "UNTOUCHED");
}

// The check works on the text alone, before a parser builds anything. It refuses some constructs
// outright and leaves other malformed text, such as unbalanced tags or an unterminated comment, to
// the parser, so a true result does not mean that the text is well-formed XML.
TEST (SessionXmlLexicalCheck, RefusesDeclarationsDeepNestingAndFilledBlobs)
{
    // Writes the opening tags and then as many closing ones, so nestedText (2) gives
    // <a><a></a></a>. The nesting limit is tested on both sides, with 64 and 65.
    const auto nestedText = [] (int depth)
    {
        juce::String text;
        for (int i = 0; i < depth; ++i)
            text << "<a>";
        for (int i = 0; i < depth; ++i)
            text << "</a>";
        return text;
    };

    struct Row
    {
        const char* label;
        juce::String text;
        bool valid;
    };
    // Markup inside comments, CDATA and quoted values must not count as tags, which the first rows
    // show. A processing instruction is accepted ahead of the root only. A UI_BLOB element must be
    // closed at once: a single space between its tags is already too much, while white space
    // inside the closing tag is fine.
    const Row rows[]{
        {"no markup at all", "just text", true},
        {"empty text", "", true},
        {"comment holding a <", "<!-- a < b --><a/>", true},
        {"unterminated comment", "<a><!-- <b>", true},
        {"CDATA holding markup", "<a><![CDATA[<b></a>]]></a>", true},
        {"processing instruction", "<?xml version=\"1.0\"?><a/>", true},
        {"processing instruction inside an element", "<a><b/><?pi x?>/</a>", false},
        {"processing instruction inside a broken tag", "<a><b k=\"v\"/<?pi x?>></a>", false},
        {"processing instruction after the root", "<a/><?pi x?>", false},
        {"document type declaration", "<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", false},
        {"other declaration", "<!ELEMENT a ANY><a/>", false},
        {"< as the last character", "<a/><", false},
        {"closing tag at depth 0", "</a><a>", false},
        {"tag without an end", "<a b=\"1\"", false},
        {"name without an end", "<abc", false},
        {"unterminated quote", "<a b=\"1>", false},
        {"> inside a quoted value", "<a b=\"x>y\" c='>'/>", true},
        {"64 nested elements", nestedText (64), true},
        {"65 nested elements", nestedText (65), false},
        {"self-closing blob", "<E><UI_BLOB encoding=\"e\" data=\"d\"/></E>", true},
        {"blob closed at once", "<UI_BLOB data=\"d\"></UI_BLOB>", true},
        {"blob with white space in its closing tag", "<UI_BLOB data=\"d\"></UI_BLOB \t\r\n>", true},
        {"blob with a space between its tags", "<UI_BLOB data=\"d\"> </UI_BLOB>", false},
        {"blob with a child", "<UI_BLOB data=\"d\"><UI/></UI_BLOB>", false},
        {"blob never closed", "<UI_BLOB data=\"d\">", false},
        {"blob closed by another name", "<UI_BLOB></UI_BLOBX>", false},
        {"unbalanced text is left to the parser", "<a><b>", true},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (sessionXmlLexicalValid (row.text), row.valid);
    }

    // Text the encoder really produces has to pass, blobs included; otherwise the program would
    // refuse its own sessions.
    EXPECT_TRUE (sessionXmlLexicalValid (qb::test::sessionXmlText (sessionForVersion (6), schemaTable())));
}

// References are ignored inside comments and CDATA, but the bytes there must still be well-formed
// UTF-8, as the row with a broken comment shows.
TEST (SessionXmlLexicalCheck, RefusesBrokenUtf8AndEveryReferenceButPredefinedAndNumericOnes)
{
    struct Row
    {
        const char* label;
        const char* text;
        bool valid;
    };
    // The byte rows each break UTF-8 in one way. C0 AF spells the slash, 2F, in two bytes where
    // one is enough; ED A0 80 decodes to the surrogate D800; F4 90 80 80 decodes to 110000, one
    // above the highest code point. For references the number of digits counts too: &#00000065;
    // names the letter A but has eight digits.
    const Row rows[]{
        {"the five predefined entities", "<a b=\"&amp;&lt;&gt;&quot;&apos;\">&amp;</a>", true},
        {"decimal and hex character references", "<a b=\"&#937;&#x3A9;&#x10FFFF;\">&#9;</a>", true},
        {"references are not looked at in comments", "<a><!-- &x; --></a>", true},
        {"references are not looked at in CDATA", "<a><![CDATA[&x;]]></a>", true},
        {"two-, three- and four-byte characters", "<a b=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\"/>", true},
        {"an unknown entity in a value", "<a b=\"&x;\"/>", false},
        {"an unknown entity in text", "<a>&x;</a>", false},
        {"an entity in another letter case", "<a b=\"&AMP;\"/>", false},
        {"an ampersand alone", "<a b=\"x & y\"/>", false},
        {"an unterminated reference", "<a b=\"&amp\"/>", false},
        {"a character reference to zero", "<a b=\"&#0;\"/>", false},
        {"a character reference to a surrogate", "<a b=\"&#xD800;\"/>", false},
        {"a character reference above U+10FFFF", "<a b=\"&#x110000;\"/>", false},
        {"a character reference without digits", "<a b=\"&#x;\"/>", false},
        {"a character reference with eight digits", "<a b=\"&#00000065;\"/>", false},
        {"an upper-case hex marker", "<a b=\"&#X41;\"/>", false},
        {"a byte that starts no sequence", "<a b=\"\xFF\"/>", false},
        {"a stray continuation byte", "<a\x80/>", false},
        {"an overlong slash", "<a b=\"\xC0\xAF\"/>", false},
        {"an encoded surrogate", "<a b=\"\xED\xA0\x80\"/>", false},
        {"a code point above U+10FFFF", "<a b=\"\xF4\x90\x80\x80\"/>", false},
        {"a sequence cut off by the end", "<a/>\xE2\x82", false},
        {"broken UTF-8 inside a comment", "<a><!-- \xFF --></a>", false},
        {"broken UTF-8 inside the declaration", "<?xml version=\"1.0\" encoding=\"\xFF\"?><a/>", false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Built from raw bytes: JUCE's string keeps them as they are.
        const auto text = qb::test::rawBytesString (row.text);
        // The bytes reach the check unchanged, so a refusal concerns the text itself and not a
        // conversion on the way.
        EXPECT_EQ (sessionXmlLexicalValid (text), row.valid);
    }
}

TEST (SessionBlob, CraftedHostBlobsAreRefusedBeforeJucesParserSeesThem)
{
    const auto session = qb::test::sessionXmlText (qb::test::factorySession(), schemaTable()).toStdString();
    // The helpers below search for this attribute and replace it. Without this check a change of
    // the format would make replace throw on npos and not fail with a clear message.
    ASSERT_NE (session.find ("focus=\"eq\""), std::string::npos);

    /** JUCE's binary XML container around `text`, with the terminating zero it writes. */
    const auto blob = [] (const std::string& text)
    {
        // The container is the four characters VC2!, the text length as four little-endian bytes,
        // the text and a zero byte. The length does not count that zero.
        std::string out ("VC2!");
        const auto length = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) text.size());
        out.append (reinterpret_cast<const char*> (&length), 4);
        return out + text + '\0';
    };
    const auto withFocus = [&] (const std::string& focus)
    {
        auto text = session;
        // 10 is the length of focus="eq", quotes included, so the whole attribute is replaced.
        text.replace (text.find ("focus=\"eq\""), 10, "focus=\"" + focus + "\"");
        return blob (text);
    };
    // Declarations have to stand before the root element, after the XML header, so this is where
    // they are inserted.
    const auto rootPosition = session.find ("<QB_RACK");
    const auto withDeclarations = [&] (const std::string& declarations, const std::string& focus)
    {
        auto text = session;
        // The focus is replaced before the declarations go in. It lies behind the start of the
        // root, so the replacement does not move rootPosition; the declarations hold no such
        // attribute to be found by mistake.
        text.replace (text.find ("focus=\"eq\""), 10, "focus=\"" + focus + "\"");
        return blob (text.insert (rootPosition, declarations));
    };

    // Ten entities, each made of ten of the one before: 10^9 copies of "ha" once expanded.
    std::string laughs = "<!DOCTYPE QB_RACK [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 9; ++i)
    {
        laughs += "<!ENTITY l" + std::to_string (i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string (i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>";

    struct Row
    {
        const char* label;
        // A std::string keeps its own length, so the zero that ends the text and the bytes after
        // it reach the parser.
        std::string bytes;
        bool parses;
    };
    // The padding row holds broken UTF-8 and a document type after the terminating zero and must
    // still parse: only the text within the stated length counts. The other rows place the fault
    // inside the text, in the header, a tag, an attribute, an entity name or the very last byte.
    const Row rows[]{
        {"the stored session", blob (session), true},
        {"padding after the terminating zero", blob (session) + std::string ("\xFF\xFF<!DOCTYPE", 11), true},
        {"a processing instruction of 0xFF bytes (an over-read in JUCE's header parser)",
         blob ("<?" + std::string (32, '\xFF') + "?>"), false},
        {"invalid UTF-8 in the declaration",
         blob ("<?xml version=\"1.0\" encoding=\"UTF-8\xED\xA0\x80\"?>" + session.substr (rootPosition)),
         false},
        {"invalid UTF-8 in a tag", blob (session.substr (0, session.size() - 1) + "\xC0\xAF>"), false},
        {"invalid UTF-8 in an attribute", withFocus ("\xF4\x90\x80\x80"), false},
        {"invalid UTF-8 in an entity", withFocus ("&\xED\xA0\x80;"), false},
        {"a character reference to a surrogate", withFocus ("&#xD800;"), false},
        {"a lead byte as the last byte of the text", blob (session + "\xE2"), false},
        {"an entity bomb", withDeclarations (laughs, "&l9;"), false},
        {"an external entity",
         withDeclarations ("<!DOCTYPE QB_RACK [<!ENTITY x SYSTEM \"/etc/passwd\">]>", "&x;"), false},
        {"an entity that no declaration defines", withFocus ("&x;"), false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Only whether a tree comes back is compared; a refusal is a null pointer.
        EXPECT_EQ (parseSessionBlob (row.bytes.data(), row.bytes.size()) != nullptr, row.parses);
    }
}

// This check runs on elements that are already parsed, so the samples go through JUCE's parser
// first and have to be well-formed.
TEST (SessionXmlContentCheck, RefusesDeepTreesTextAndFilledBlobs)
{
    // The root counts as the first level, so nestedXml (21) has 20 elements below it. The limit
    // here is much lower than the 64 of the lexical check.
    const auto nestedXml = [] (int levels)
    {
        juce::String text;
        for (int i = 0; i < levels; ++i)
            text << "<a>";
        for (int i = 0; i < levels; ++i)
            text << "</a>";
        return juce::parseXML (text);
    };

    struct Row
    {
        const char* label;
        std::unique_ptr<juce::XmlElement> xml;
        bool valid;
    };
    // Text is refused at any depth, but white space between elements is not, so indented XML
    // passes. A blob may have attributes but no children.
    Row rows[]{
        {"21 levels", nestedXml (21), true},
        {"22 levels", nestedXml (22), false},
        {"blank text", juce::parseXML ("<a>  <b/>\n </a>"), true},
        {"text in the root", juce::parseXML ("<a>x<b/></a>"), false},
        {"text deep down", juce::parseXML ("<a><b><c> y </c></b></a>"), false},
        {"blob with a child", juce::parseXML ("<a><UI_BLOB><UI/></UI_BLOB></a>"), false},
        {"blob without children", juce::parseXML ("<a><UI_BLOB data=\"x\"/></a>"), true},
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // A sample that does not parse gives null and would be dereferenced in the next line.
        ASSERT_NE (row.xml, nullptr);
        EXPECT_EQ (sessionXmlContentValid (*row.xml), row.valid);
    }
}

TEST (SessionBlob, TheLargestSessionTheRackCanWriteReadsWellWithinTheTextLimit)
{
    // Every instance that keeps a UI tree (eight Equalizers, eight Attacks, eight Delays, parked
    // or in the chain), each tree at its largest encoded size: the most text a session holds.
    auto largestUi = []
    {
        // Counts down from the longest string allowed until a tree encodes. The encoded tree needs
        // room for more than the string, so the first length that works gives the largest tree of
        // this shape.
        for (int length = kUiMaxStringBytes;; --length)
        {
            juce::ValueTree ui ("UI", {{"s", juce::String::repeatedString ("x", length)}});
            if (juce::ValueTree blob; encodeTypedUi (ui, blob) == kStatusOk)
                return ui;
        }
    }();
    auto session = qb::test::factorySession();
    for (const auto kind : {ModuleType::Eq, ModuleType::Attack, ModuleType::Delay})
    {
        // A reference, so that the entries below go into the session's own list and not into a
        // copy.
        auto& list = kind == ModuleType::Eq       ? session.eqUi
                     : kind == ModuleType::Attack ? session.attackUi
                                                  : session.delayUi;
        list.clear();
        for (int ordinal = 1; ordinal <= (int) kMaxUiEntries; ++ordinal)
        {
            const auto identity = ident (kind, ordinal);
            // The factory session already uses the first EQ. Adding it again would make a repeat,
            // and the encoder would refuse the session.
            if (std::find (session.used.begin(), session.used.end(), identity) == session.used.end())
                addParked (session, identity);
            list.push_back ({identity, largestUi});
        }
    }

    const auto text = qb::test::sessionXmlText (session, schemaTable());
    const auto bytes = text.getNumBytesAsUTF8();
    // A lower bound, so that the test fails if the trees turn out small and the comparison with
    // the limit no longer says much.
    EXPECT_GT (bytes, (size_t) 2000000);
    // Asks that the text take at most two thirds of the limit, written as products to avoid
    // rounding in a division. With a limit of 3000000 bytes, 2000000 would just pass: 6000000 <=
    // 6000000.
    EXPECT_LE (3 * bytes, 2 * kMaxSessionTextBytes) << bytes << " bytes";

    SessionState read;
    ASSERT_EQ (qb::test::readSessionText (text, schemaTable(), read), 0);
    EXPECT_TRUE (qb::test::sameSession (read, session));
    const auto blob = qb::test::sessionBlob (session, schemaTable());
    // The binary container is a second way in with its own checks, so the largest session has to
    // get through it as well.
    EXPECT_NE (parseSessionBlob (blob.getData(), blob.getSize()), nullptr);
}
