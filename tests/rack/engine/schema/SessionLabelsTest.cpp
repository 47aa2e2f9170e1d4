// The names the user gave, kept beside the session in the host's blob: written after the session
// container so that the session reader of a build without them reads the blob as before, read
// back under the rules of a typed name, and refused whole when any known field is malformed.

#include "rack/engine/schema/SessionLabels.h"

#include "foundation/directory/InstanceName.h"
#include "tests/rack/engine/schema/SessionLoadPath.h"
#include "tests/rack/engine/schema/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qb::rack::schema;
using qb::test::ident;
using qb::test::schemaTable;

namespace
{
// Fills every field, so that a round trip has something to lose in each: a name beyond ASCII, a
// module with ordinal 2, and changed words at both ends of the table. Index 4176 is the last one a
// reader takes, since the refusal rows below use 4177 (hex 1051) as the first past the end.
SessionLabels namedLabels()
{
    SessionLabels labels;
    // The text needs fromUTF8, because a juce::String built straight from a char pointer expects
    // plain ASCII. The last four characters take three bytes each, so a mix-up of bytes and
    // characters would show in the name read back.
    labels.instanceName =
        juce::String::fromUTF8 ("Lead Vox \xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab");
    // A changed word is an index with the raw 32 bits of a float: 0x3F800000 is 1.0. The zero word
    // at 4176 checks that a value of zero is still stored as a change and not dropped as empty.
    labels.chainPreset = SessionLabels::ChainPreset{"User Mine",
                                                    false,
                                                    "user:User Mine",
                                                    {ident (ModuleType::Eq, 1), ident (ModuleType::Comp, 2)},
                                                    {{0, 0x3F800000u}, {4176, 0x00000000u}}};
    labels.window = SessionLabels::Window{1070, 868, true};
    return labels;
}

/** The blob a save writes: the session container, then the labels container. */
juce::MemoryBlock blobWith (const SessionLabels& labels)
{
    // The order matters: appendSessionLabels adds to the end of what the blob holds, so the
    // session container has to be there first.
    auto blob = qb::test::sessionBlob (qb::test::factorySession(), schemaTable());
    appendSessionLabels (labels, blob);
    return blob;
}

/** The blob of the session followed by a labels container holding exactly `text`. */
juce::MemoryBlock blobWithLabelsText (const std::string& text)
{
    // Builds the container by hand instead of through appendSessionLabels, so that a test can put
    // text in it which a save would not write.
    auto blob = qb::test::sessionBlob (qb::test::factorySession(), schemaTable());
    // The second argument makes the stream append. With false it would write over the session
    // container from the start of the blob.
    juce::MemoryOutputStream out (blob, true);
    // writeInt is little-endian. The header is eight bytes, the magic at offset 0 and the length
    // at offset 4, and ContainersThatDoNotFitTheBlobAreRefused relies on these offsets when it
    // damages a header.
    out.writeInt (0x21324356);
    // The length counts the text only, not the zero byte written after it. It comes from the
    // string's size, so a zero byte inside the text is counted too and does not end it early.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return blob;
}

// An empty result stands both for a blob that carries no labels and for labels that were refused;
// the reader does not tell the two apart here.
std::optional<SessionLabels> read (const juce::MemoryBlock& blob)
{
    return readSessionLabels (blob.getData(), blob.getSize());
}

// Pastes the attributes directly behind the version, so a non-empty rootAttributes must begin with
// a space. Nothing is escaped: callers write entities such as &#10; themselves, and can pass
// broken XML on purpose.
std::string labelsText (const std::string& rootAttributes, const std::string& children = {})
{
    return "<QB_RACK_LABELS version=\"1\"" + rootAttributes + ">" + children + "</QB_RACK_LABELS>";
}

// The space before the attributes is supplied here, unlike in labelsText, so callers pass them
// without a leading one.
std::string chainPresetText (const std::string& attributes)
{
    return "<CHAIN_PRESET " + attributes + "/>";
}

// The malformed rows each change one piece of this text, found by searching for it, so a change of
// wording here must be carried into those rows. In the live list a bare key is the first module of
// its type and later ones add a number, as in eq.2; the form eq.1 is refused.
const std::string kGoodPreset = "name=\"Drums Gentle Punch\" factory=\"1\" id=\"factory:drums-gentle-punch\" "
                                "live=\"color eq comp limit\" "
                                "changedBitsHex=\"\"";
} // namespace

// Writes with appendSessionLabels and reads with readSessionLabels, so the two are held to each
// other; the tests on handwritten text below hold the reader to fixed spellings as well.
TEST (SessionLabels, ARoundTripGivesEveryNameThePresetsChainAndItsChangedWordsBack)
{
    const auto written = namedLabels();
    const auto back = read (blobWith (written));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->instanceName, written.instanceName);
    ASSERT_TRUE (back->chainPreset.has_value());
    EXPECT_EQ (back->chainPreset->name, "User Mine");
    EXPECT_FALSE (back->chainPreset->isFactory);
    EXPECT_EQ (back->chainPreset->id, "user:User Mine");
    // Compares the whole list, so the order of the modules in the chain counts as well as which
    // ones are in it.
    EXPECT_EQ (back->chainPreset->live, written.chainPreset->live);
    EXPECT_EQ (back->chainPreset->changedBits, written.chainPreset->changedBits);
    EXPECT_EQ (back->window, written.window);

    // Labels with nothing set still write a container. The result therefore holds a value with
    // empty fields, which differs from the empty result for a blob that has no labels container.
    SessionLabels unnamed;
    const auto none = read (blobWith (unnamed));
    ASSERT_TRUE (none.has_value());
    EXPECT_TRUE (none->instanceName.isEmpty());
    EXPECT_FALSE (none->chainPreset.has_value());
    EXPECT_FALSE (none->window.has_value());

    // Every corner of the sizes a window may have, the panel either way.
    for (const auto& window :
         {SessionLabels::Window{820, 748, false}, SessionLabels::Window{1600, 1138, true},
          SessionLabels::Window{820, 1138, true}, SessionLabels::Window{1600, 748, false}})
    {
        // Only the window is set, so this also shows that a window needs neither a name nor a
        // preset beside it. The sizes are written as numbers, not taken from the limits, so moving
        // a limit inwards fails here.
        SessionLabels sized;
        sized.window = window;
        const auto again = read (blobWith (sized));
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ (again->window, window) << window.width << " x " << window.height;
    }
}

TEST (SessionLabels, TheSessionContainerComesFirstUnchangedSoAReaderWithoutLabelsReadsTheSameSession)
{
    const auto session = qb::test::factorySession();
    const auto withoutLabels = qb::test::sessionBlob (session, schemaTable());
    const auto withLabels = blobWith (namedLabels());

    // Must come before the comparison below, which reads as many bytes as the shorter blob has
    // from both. It also shows that the labels did add something.
    ASSERT_GT (withLabels.getSize(), withoutLabels.getSize());
    EXPECT_EQ (std::memcmp (withLabels.getData(), withoutLabels.getData(), withoutLabels.getSize()), 0);

    // The load gets the blob with its full size, labels included, so the session reader has to
    // stop at the end of its own container and not take the bytes after it for an error.
    auto current = qb::test::factorySession();
    ASSERT_EQ (qb::test::loadSessionBlob (withLabels.getData(), withLabels.getSize(), schemaTable(), current,
                                          LoadMode::Replace),
               0);
    EXPECT_TRUE (qb::test::sameSession (current, session));

    // A blob of a build without labels carries none.
    EXPECT_FALSE (read (withoutLabels).has_value());
}

// An instance name that breaks the rule is repaired and kept, while a chain preset name that
// breaks its rule refuses the labels, as MalformedLabelsAreRefusedWhole shows.
TEST (SessionLabels, AnInstanceNameIsReadUnderTheTypedNameRule)
{
    // 64 characters are 192 bytes in UTF-8, exactly the longest name kept. One more character is
    // added further down to go over the bound.
    const juce::String sixtyFourKana =
        juce::String::repeatedString (juce::String::fromUTF8 ("\xe3\x82\xab"), 64);
    struct Row
    {
        const char* label;
        juce::String attribute; // XML text of the attribute's value (UTF-8)
        juce::String expected;
    };
    // Control characters and line separators turn into spaces and the ends are trimmed: Lead, 1,
    // Vox, 10, 127 gives "Lead Vox". The cut comes before the trim: 63 y, two spaces and "tail"
    // are cut to 64 characters, which leaves one space at the end, and trimming that leaves 63.
    // The huge row also needs kMaxLabelsTextBytes to stay above its 100000 characters, or the
    // labels would be refused before the name is cut.
    const std::vector<Row> rows = {
        {"plain", "Bass DI", "Bass DI"},
        {"white space around", "  Drum Bus \t", "Drum Bus"},
        {"control characters", "Lead&#1;Vox&#10;&#127;", "Lead Vox"},
        {"line separator", "Lead&#x2028;Vox", "Lead Vox"},
        {"only white space", "   ", ""},
        {"empty", "", ""},
        {"Cyrillic", juce::String::fromUTF8 ("\xd0\x92\xd0\xbe\xd0\xba\xd0\xb0\xd0\xbb"),
         juce::String::fromUTF8 ("\xd0\x92\xd0\xbe\xd0\xba\xd0\xb0\xd0\xbb")},
        {"Arabic", juce::String::fromUTF8 ("\xd8\xb5\xd9\x88\xd8\xaa"),
         juce::String::fromUTF8 ("\xd8\xb5\xd9\x88\xd8\xaa")},
        {"huge", juce::String::repeatedString ("x", 100000),
         juce::String::repeatedString ("x", qb::directory::kMaxInstanceNameLength)},
        {"cut at the bound, then trimmed", juce::String::repeatedString ("y", 63) + "  tail",
         juce::String::repeatedString ("y", 63)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto labels =
            read (blobWithLabelsText (labelsText (" instanceName=\"" + row.attribute.toStdString() + "\"")));
        ASSERT_TRUE (labels.has_value());
        EXPECT_EQ (labels->instanceName, row.expected);
        // The rule applied to its own result must change nothing. Otherwise a name could become a
        // different one with each save and load.
        EXPECT_EQ (labels->instanceName, qb::directory::typedInstanceName (labels->instanceName));
    }

    // The bound counts characters, not bytes: 65 kana of three bytes each lose only the last.
    const auto kana = read (blobWithLabelsText (
        labelsText (" instanceName=\"" +
                    (sixtyFourKana + juce::String::fromUTF8 ("\xe3\x82\xab")).toStdString() + "\"")));
    ASSERT_TRUE (kana.has_value());
    EXPECT_EQ (kana->instanceName, sixtyFourKana);
}

// Every row has to give no labels at all. There is no partial result in which the good instance
// name survives a bad chain preset.
TEST (SessionLabels, MalformedLabelsAreRefusedWhole)
{
    // The instance name beside the preset is a good one, so a refusal can only come from the
    // preset, and it shows that the name goes with it.
    const auto preset = [] (const std::string& attributes)
    { return labelsText (" instanceName=\"Lead Vox\"", chainPresetText (attributes)); };
    // Works on its own copy and changes the first match only. If the piece is not found,
    // std::string::replace throws on the npos position, so a row that no longer matches
    // kGoodPreset fails and does not test the unchanged text.
    const auto replaced = [] (std::string text, const std::string& from, const std::string& to)
    {
        text.replace (text.find (from), from.size(), to);
        return text;
    };
    struct Row
    {
        const char* label;
        std::string text;
    };
    // A changed word is twelve hex digits, four for the index and eight for the bits: 00013F800000
    // is index 1 with 1.0. Indices must rise strictly, so 2 before 1 and 1 twice are both refused,
    // and 1051 is 4177, one past the table. In the last row the pad attribute would be ignored as
    // an unknown field, so it is the size alone that refuses the text.
    const std::vector<Row> rows = {
        {"another root", "<QB_RACK version=\"1\" instanceName=\"Lead Vox\"/>"},
        {"no version", "<QB_RACK_LABELS instanceName=\"Lead Vox\"/>"},
        {"version 2", "<QB_RACK_LABELS version=\"2\" instanceName=\"Lead Vox\"/>"},
        {"version 01", "<QB_RACK_LABELS version=\"01\" instanceName=\"Lead Vox\"/>"},
        {"not XML", "Lead Vox"},
        {"document type", "<!DOCTYPE x [<!ENTITY e \"Lead Vox\">]>" + labelsText (" instanceName=\"&e;\"")},
        {"broken UTF-8", labelsText (" instanceName=\"Lead \xff Vox\"")},
        {"zero byte", labelsText (" instanceName=\"Lead") + std::string (1, '\0') + "Vox\""},
        {"two chain presets", labelsText ("", chainPresetText (kGoodPreset) + chainPresetText (kGoodPreset))},
        {"preset name empty", preset (replaced (kGoodPreset, "Drums Gentle Punch", ""))},
        {"preset name with a slash", preset (replaced (kGoodPreset, "Drums Gentle Punch", "Drums/Punch"))},
        {"preset name with a control character",
         preset (replaced (kGoodPreset, "Drums Gentle Punch", "Drums&#7;"))},
        {"preset name too long",
         preset (replaced (kGoodPreset, "Drums Gentle Punch", std::string (81, 'd')))},
        {"preset without a name", preset (replaced (kGoodPreset, "name=\"Drums Gentle Punch\" ", ""))},
        {"factory flag yes", preset (replaced (kGoodPreset, "factory=\"1\"", "factory=\"yes\""))},
        {"a user id on a factory preset", preset (replaced (kGoodPreset, "factory:", "user:"))},
        {"an id with a line feed", preset (replaced (kGoodPreset, "drums-gentle-punch", "drums&#10;punch"))},
        {"an id far too long", preset (replaced (kGoodPreset, "drums-gentle-punch", std::string (300, 'p')))},
        {"a bad identity key", preset (replaced (kGoodPreset, "color eq", "color eq.1"))},
        {"an identity twice", preset (replaced (kGoodPreset, "color eq", "eq eq"))},
        {"two spaces in the chain", preset (replaced (kGoodPreset, "color eq", "color  eq"))},
        {"nine modules", preset (replaced (kGoodPreset, "color eq comp limit",
                                           "eq eq.2 eq.3 eq.4 eq.5 eq.6 eq.7 eq.8 comp"))},
        {"changed words of odd length",
         preset (replaced (kGoodPreset, "changedBitsHex=\"\"", "changedBitsHex=\"00003F80000\""))},
        {"a changed word past the table",
         preset (replaced (kGoodPreset, "changedBitsHex=\"\"", "changedBitsHex=\"10513F800000\""))},
        {"changed words out of order", preset (replaced (kGoodPreset, "changedBitsHex=\"\"",
                                                         "changedBitsHex=\"00023F80000000013F800000\""))},
        {"a changed word twice", preset (replaced (kGoodPreset, "changedBitsHex=\"\"",
                                                   "changedBitsHex=\"00013F80000000013F800000\""))},
        {"a changed word not hex",
         preset (replaced (kGoodPreset, "changedBitsHex=\"\"", "changedBitsHex=\"00013F80000G\""))},
        {"above the size bound",
         labelsText (" instanceName=\"Lead Vox\" pad=\"" + std::string (kMaxLabelsTextBytes, 'p') + "\"")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_FALSE (read (blobWithLabelsText (row.text)).has_value());
    }

    // The same fields well formed are read, and fields of other names are no reason to refuse.
    const auto good =
        read (blobWithLabelsText (labelsText (" instanceName=\"Lead Vox\" later=\"x\"",
                                              chainPresetText (kGoodPreset + " later=\"x\"") + "<LATER/>")));
    // Guards the rows above: if kGoodPreset itself were malformed, each preset row would be
    // refused for that reason and prove nothing.
    ASSERT_TRUE (good.has_value());
    EXPECT_EQ (good->instanceName, "Lead Vox");
    ASSERT_TRUE (good->chainPreset.has_value());
    EXPECT_EQ (good->chainPreset->name, "Drums Gentle Punch");
    EXPECT_EQ (good->chainPreset->live.size(), 4u);
}

TEST (SessionLabels, ContainersThatDoNotFitTheBlobAreRefused)
{
    const auto blob = blobWith (namedLabels());
    // The session container is the unchanged front of the blob, so its size is also the offset at
    // which the labels container begins.
    const auto sessionSize = qb::test::sessionBlob (qb::test::factorySession(), schemaTable()).getSize();
    const auto* bytes = static_cast<const std::uint8_t*> (blob.getData());

    // Overwrites a four-byte length field in a copy, lowest byte first: 16 becomes 10 00 00 00.
    // Offset 4 is the session's length and sessionSize + 4 the labels' length.
    const auto withLength = [&] (size_t at, std::uint32_t length)
    {
        juce::MemoryBlock copy (blob);
        auto* p = static_cast<std::uint8_t*> (copy.getData());
        for (int b = 0; b < 4; ++b)
            p[at + (size_t) b] = (std::uint8_t) (length >> (8 * b));
        return copy;
    };
    struct Row
    {
        const char* label;
        juce::MemoryBlock bytes;
    };
    // A cut at sessionSize + 8 keeps the labels' magic and length but none of the text. The whole
    // blob's size as a length is too large because the session and the header already use part of
    // it. 0xffffffff would be -1 as a signed int, so a check for "too large" alone could let it
    // through. The session's length matters as well, since the labels are looked for where the
    // session ends.
    const std::vector<Row> rows = {
        {"cut inside the labels", juce::MemoryBlock (bytes, blob.getSize() - 10)},
        {"cut after the labels header", juce::MemoryBlock (bytes, sessionSize + 8)},
        {"labels length past the end", withLength (sessionSize + 4, (std::uint32_t) blob.getSize())},
        {"labels length zero", withLength (sessionSize + 4, 0)},
        {"labels length huge", withLength (sessionSize + 4, 0xffffffffu)},
        {"session length past the end", withLength (4, 0x7fffffffu)},
        {"session length short of its text", withLength (4, 16)},
        {"labels magic wrong",
         [&]
         {
             juce::MemoryBlock copy (blob);
             // Flips one bit in the first byte of the labels container and leaves its length and
             // text intact, so only the check of the magic can refuse it.
             static_cast<std::uint8_t*> (copy.getData())[sessionSize] ^= 0x20;
             return copy;
         }()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_FALSE (readSessionLabels (row.bytes.getData(), row.bytes.getSize()).has_value());
    }
    // A null pointer must give no labels even when the size beside it is not zero.
    EXPECT_FALSE (readSessionLabels (nullptr, 100).has_value());
    // The undamaged blob is read, so the refusals above come from the damage done in each row.
    EXPECT_TRUE (read (blob).has_value());
}

// Calls decodeSessionLabels directly, because a value tree can hold typed values, whereas
// attributes parsed from XML arrive as strings. The blob tests cannot reach these cases.
TEST (SessionLabels, AKnownFieldOfTheWrongTypeRefusesTheLabels)
{
    const juce::ValueTree good ("QB_RACK_LABELS", {{"version", "1"}, {"instanceName", "Lead Vox"}});
    ASSERT_TRUE (decodeSessionLabels (good).has_value());
    // The version may be the string "1" or the int 1, but the double 1.0 in the rows below is
    // refused, although it is the same number.
    EXPECT_TRUE (decodeSessionLabels (juce::ValueTree ("QB_RACK_LABELS", {{"version", 1}})).has_value());

    struct Row
    {
        const char* label;
        juce::ValueTree tree;
    };
    // Starts from a well-formed preset and replaces one property; setProperty overwrites the value
    // because the name is already there.
    const auto withPreset = [] (const juce::Identifier& name, const juce::var& value)
    {
        juce::ValueTree tree ("QB_RACK_LABELS", {{"version", "1"}});
        juce::ValueTree preset (
            "CHAIN_PRESET",
            {{"name", "Vocal"}, {"factory", "1"}, {"id", ""}, {"live", ""}, {"changedBitsHex", ""}});
        preset.setProperty (name, value, nullptr);
        tree.appendChild (preset, nullptr);
        return tree;
    };
    // The preset used as the base must itself be accepted, or the rows built from it would be
    // refused for another reason. It also shows that an empty id, chain and list of changed words
    // are allowed, even on a factory preset.
    ASSERT_TRUE (decodeSessionLabels (withPreset ("id", "")).has_value());
    // A juce::var converts to text readily: 7 becomes "7" and true becomes "1", which would pass
    // as a name and as a factory flag. The reader therefore has to check the type before it uses
    // the value.
    const std::vector<Row> rows = {
        {"a number for the name",
         juce::ValueTree ("QB_RACK_LABELS", {{"version", "1"}, {"instanceName", 12}})},
        {"a list for the name",
         juce::ValueTree ("QB_RACK_LABELS",
                          {{"version", "1"}, {"instanceName", juce::Array<juce::var>{"a"}}})},
        {"a double for the version", juce::ValueTree ("QB_RACK_LABELS", {{"version", 1.0}})},
        {"a boolean factory flag", withPreset ("factory", true)},
        {"a number for the preset name", withPreset ("name", 7)},
        {"binary data for the chain", withPreset ("live", juce::MemoryBlock ("eq", 2))},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_FALSE (decodeSessionLabels (row.tree).has_value());
    }
}

// A window follows a milder rule than the name and the chain preset: when it is malformed, the
// labels are still returned, only without a window.
TEST (SessionLabels, AWindowIsReadOnlyAtItsOwnVersionWithEveryFieldInRangeAndSkippedAloneOtherwise)
{
    const auto window = [] (const std::string& attributes)
    { return labelsText (" instanceName=\"Lead Vox\"", "<WINDOW " + attributes + "/>"); };
    const std::string good = "version=\"1\" width=\"1070\" height=\"868\" instancesOpen=\"1\"";
    // Changes one piece of a copy of the good attributes. As in the malformed rows above, a piece
    // that is not found throws, so a row cannot quietly test the good text.
    const auto replaced = [&good] (const std::string& from, const std::string& to)
    {
        auto text = good;
        text.replace (text.find (from), from.size(), to);
        return text;
    };
    struct Row
    {
        const char* label;
        std::string text;
        std::optional<SessionLabels::Window> expected;
    };
    // Numbers must be written in plain decimal form, so 01070 and a leading space are refused
    // although their value would fit. 819, 1601, 747 and 1139 lie one outside the limits that the
    // round trip accepts. In the last row the reader passes over the version 2 element, whatever
    // its width, and goes on to the next WINDOW; so two windows are no reason to refuse, unlike
    // two chain presets.
    const std::vector<Row> rows = {
        {"well formed", window (good), SessionLabels::Window{1070, 868, true}},
        {"panel closed", window (replaced ("instancesOpen=\"1\"", "instancesOpen=\"0\"")),
         SessionLabels::Window{1070, 868, false}},
        {"none", labelsText (" instanceName=\"Lead Vox\""), std::nullopt},
        {"no version", window (replaced ("version=\"1\" ", "")), std::nullopt},
        {"a later version", window (replaced ("version=\"1\"", "version=\"2\"")), std::nullopt},
        {"version 01", window (replaced ("version=\"1\"", "version=\"01\"")), std::nullopt},
        {"no width", window (replaced ("width=\"1070\" ", "")), std::nullopt},
        {"no height", window (replaced ("height=\"868\" ", "")), std::nullopt},
        {"no panel", window (replaced (" instancesOpen=\"1\"", "")), std::nullopt},
        {"a width in words", window (replaced ("1070", "wide")), std::nullopt},
        {"a fractional width", window (replaced ("1070", "1070.5")), std::nullopt},
        {"a negative width", window (replaced ("1070", "-1070")), std::nullopt},
        {"a width with a space", window (replaced ("1070", " 1070")), std::nullopt},
        {"a width with a leading zero", window (replaced ("1070", "01070")), std::nullopt},
        {"a width past any int", window (replaced ("1070", "99999999999")), std::nullopt},
        {"below the smallest width", window (replaced ("1070", "819")), std::nullopt},
        {"above the largest width", window (replaced ("1070", "1601")), std::nullopt},
        {"the panel's width counted in", window (replaced ("1070", "1820")), std::nullopt},
        {"below the smallest height", window (replaced ("868", "747")), std::nullopt},
        {"above the largest height", window (replaced ("868", "1139")), std::nullopt},
        {"a height of zero", window (replaced ("868", "0")), std::nullopt},
        {"panel flag 2", window (replaced ("instancesOpen=\"1\"", "instancesOpen=\"2\"")), std::nullopt},
        {"panel flag yes", window (replaced ("instancesOpen=\"1\"", "instancesOpen=\"yes\"")), std::nullopt},
        {"a later version before this one",
         labelsText ("", "<WINDOW version=\"2\" width=\"5000\"/><WINDOW " + good + "/>"),
         SessionLabels::Window{1070, 868, true}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto labels = read (blobWithLabelsText (row.text));
        // A window this build cannot read never costs the names beside it.
        ASSERT_TRUE (labels.has_value());
        // Compares the optionals themselves, so a window that should have been skipped fails the
        // row just as a missing or different one does.
        EXPECT_EQ (labels->window, row.expected);
    }

    // In a value tree, a field of another type is skipped as a malformed text is.
    const auto tree = [] (const juce::var& width, const juce::var& open)
    {
        // The instance name is in every tree, so each row can check that it outlives a window that
        // is skipped.
        juce::ValueTree labels ("QB_RACK_LABELS", {{"version", "1"}, {"instanceName", "Lead Vox"}});
        labels.appendChild (
            juce::ValueTree ("WINDOW",
                             {{"version", 1}, {"width", width}, {"height", 868}, {"instancesOpen", open}}),
            nullptr);
        return labels;
    };
    struct TreeRow
    {
        const char* label;
        juce::ValueTree tree;
        std::optional<SessionLabels::Window> expected;
    };
    // Only a plain int counts as a number here. 1070.0, a 64-bit 1070 and the boolean true would
    // all convert to a fitting value, but the window is skipped because of their type.
    const std::vector<TreeRow> treeRows = {
        {"numbers", tree (1070, 0), SessionLabels::Window{1070, 868, false}},
        {"a double width", tree (1070.0, 0), std::nullopt},
        {"a 64-bit width", tree ((juce::int64) 1070, 0), std::nullopt},
        {"a boolean panel", tree (1070, true), std::nullopt},
        {"a list for the width", tree (juce::Array<juce::var>{1070}, 0), std::nullopt},
        {"binary data for the width", tree (juce::MemoryBlock ("10", 2), 0), std::nullopt},
    };
    for (const auto& row : treeRows)
    {
        SCOPED_TRACE (row.label);
        const auto labels = decodeSessionLabels (row.tree);
        // The same types that refuse the labels when they stand in the name or the preset cost
        // only the window here.
        ASSERT_TRUE (labels.has_value());
        EXPECT_EQ (labels->instanceName, "Lead Vox");
        EXPECT_EQ (labels->window, row.expected);
    }
}
