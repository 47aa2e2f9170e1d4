/*
 * Exercises the delay's presets from name rules up to the processor: a preset is encoded to a
 * ValueTree, written as XML into a folder, listed, read back and decoded against reference
 * parameters. Refusals are compared by their exact message, and several tests also check that a
 * refused call left the output, the file or the folder as it was. The later tests cover the UI
 * tree, which carries the preset index, view, mix lock and user preset, and the processor that
 * stores that tree in its source, where a second processor can pick it up.
 */
#include "modules/delay/DelayPresets.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/delay/UiState.h"

#include "tests/support/LayoutParameterSource.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace
{
using qbdelay_m3::DelayProcessor;
using qbdelay_m3::UserPreset;

// These texts must match the decoder's messages word for word. Bad values, an unsupported tree and
// a newer version are told apart by message alone, since a juce::Result carries no error code.
const juce::String kBadValues = "Preset contains missing, duplicate or invalid parameter values.";
const juce::String kUnsupported = "Unsupported or incomplete Delay preset.";
const juce::String kNewer = "This preset was saved by a newer version of the Delay.";

class DelayPresetsTest : public ::testing::Test
{
protected:
    // Must stay ahead of processor: the processor is built on this object's address, and members
    // are destroyed in reverse order.
    qb::test::LayoutParameterSource source{qbdelay_m3::createParameterLayout()};
    std::unique_ptr<DelayProcessor> processor = std::make_unique<DelayProcessor> (&source);
    // Supplies an unused path without creating anything there. Tests rely on that when they check
    // that a refused write left no folder behind, so those that need the folder create it
    // themselves.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void TearDown() override { folder.deleteRecursively(); }

    const juce::AudioProcessorValueTreeState& reference() { return processor->referenceParameters(); }

    // Sets values that a lossy round trip would disturb: a fraction with several decimals, a
    // negative number, and switches and choices in both directions. The fields not named here keep
    // the defaults of UserPreset.
    UserPreset samplePreset (const juce::String& name = "My preset")
    {
        UserPreset p;
        p.name = name;
        p.values.voice = 2;
        p.values.timeMs = 123.456f;
        p.values.tiltDb = -2.5f;
        p.values.dual = true;
        p.values.timeNoteR = 3;
        p.values.duckRecoverySync = false;
        return p;
    }

    // Decodes a tree directly, leaving out file access, so that a test can damage one property and
    // see the decoder's own answer.
    juce::Result decode (const juce::ValueTree& tree, UserPreset& out)
    {
        return qbdelay_m3::decodeUserPreset (tree, reference(), out);
    }
};

TEST_F (DelayPresetsTest, FactoryPresetsHoldTheirTable)
{
    const auto* presets = qbdelay_m3::factoryPresets();
    EXPECT_STREQ (presets[0].name, "Quarter-note drift");
    EXPECT_STREQ (presets[5].name, "Dual quarter / dotted eighth");
    // The bit pattern is the float just above 30: 0x41F00000 is exactly 30, and the last bit adds
    // 2^-19, about 0.0000019. EXPECT_EQ against a plain 30.0f would fail, so the table has to keep
    // this exact value.
    EXPECT_EQ (presets[0].values.duckPct, std::bit_cast<float> (0x41F00001u));
    EXPECT_EQ (presets[2].values.feedbackPct, std::bit_cast<float> (0x41F00001u));
    EXPECT_EQ (presets[4].values.voice, 2);
    EXPECT_EQ (presets[4].values.mixPct, 100.0f);
    EXPECT_TRUE (presets[5].values.dual);
    EXPECT_FALSE (presets[3].values.sync);
    EXPECT_EQ (presets[2].values.lrOffsetPct, 12.0f);
    for (int i = 0; i < qbdelay_m3::kNumFactoryPresets; ++i)
    {
        // Holds for each factory preset, dual or not: none is stored bypassed, and the right-hand
        // note and the recovery note stay at 7 and 5.
        EXPECT_FALSE (presets[i].values.bypass);
        EXPECT_EQ (presets[i].values.timeNoteR, 7);
        EXPECT_EQ (presets[i].values.duckRecoveryNote, 5);
    }
}

// Runs two separate rules over one table. newPresetName decides what a save accepts today, while
// readablePresetName decides what an existing file or session may contain; the second has to go on
// accepting names that the first has since begun to refuse.
TEST_F (DelayPresetsTest, NewNamesFollowThePortableRuleAndEveryNameSavedBeforeStillReads)
{
    struct Row
    {
        juce::String name;
        juce::String refusal; ///< empty: a save takes it (as `saved`)
        juce::String saved;   ///< the name a save stores
        bool readable;        ///< a file or session holding exactly this name loads
    };
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    // The rows also fix the order of checks. "  Dark dub throw " is trimmed first, so its message
    // quotes the name without spaces, and "Dual quarter / dotted eighth" is refused for its slash
    // before the factory names are consulted. The 80 and 81 character rows stand on either side of
    // the length limit.
    const Row rows[] = {
        {"Warm tape", {}, "Warm tape", true},
        {juce::String::repeatedString ("x", 80), {}, juce::String::repeatedString ("x", 80), true},
        {"v1.2 (dark)", {}, "v1.2 (dark)", true},
        // Refused before, though no file system refuses them; taken now.
        {"Vocal, bright", {}, "Vocal, bright", true},
        {"#1 @home; ^up", {}, "#1 @home; ^up", true},
        {utf8 ("\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB"),
         {},
         utf8 ("\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB"),
         true},
        // Surrounding white space is trimmed by a save; stored with it, a name never was.
        {" lead", {}, "lead", false},
        {"trail ", {}, "trail", false},
        // Refused by both rules, each refusal naming what to change.
        {"", "Enter a preset name.", {}, false},
        {juce::String::repeatedString ("x", 81),
         "Preset names allow at most 80 characters; this one has 81.",
         {},
         false},
        {"a/b", "Preset names cannot contain a slash (/).", {}, false},
        {"a\\b", "Preset names cannot contain a backslash (\\).", {}, false},
        {"a:b", "Preset names cannot contain a colon (:).", {}, false},
        {"what?", "Preset names cannot contain a question mark (?).", {}, false},
        {"tab\there", "Preset names cannot contain a tab.", {}, false},
        {"line\nbreak", "Preset names cannot contain a line break.", {}, false},
        {"x*y", "Preset names cannot contain an asterisk (*).", {}, false},
        {"..",
         "Preset names cannot end with a full stop: remove the final \".\" or add to the name.",
         {},
         false},
        // Taken before and refused now, as not portable: files that hold them still load.
        {"Drums.",
         "Preset names cannot end with a full stop: remove the final \".\" or add to the name.",
         {},
         true},
        {"CON", "\"CON\" is reserved for a device on Windows: add to the name or choose another.", {}, true},
        // A factory preset's name, in any letter case: the menu would list it twice. Files saved
        // under one before still load.
        {"Mono slapback",
         "\"Mono slapback\" is the name of a factory preset: add to the name or choose another.",
         {},
         true},
        {"mono SLAPBACK",
         "\"mono SLAPBACK\" is the name of a factory preset: add to the name or choose another.",
         {},
         true},
        {"  Dark dub throw ",
         "\"Dark dub throw\" is the name of a factory preset: add to the name or choose another.",
         {},
         false},
        {"Dual quarter / dotted eighth", "Preset names cannot contain a slash (/).", {}, false},
        {"Mono slapback 2", {}, "Mono slapback 2", true},
        {"nul.mix",
         "\"nul\" before a full stop is reserved for a device on Windows: change that part of the name.",
         {},
         true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A marker value: if the name is refused, the output must still hold it, so a caller's
        // string survives a failed check.
        juce::String saved = "untouched";
        const auto result = qbdelay_m3::newPresetName (row.name, saved);
        EXPECT_EQ (result.getErrorMessage(), row.refusal);
        EXPECT_EQ (saved, row.refusal.isEmpty() ? row.saved : juce::String ("untouched"));
        EXPECT_EQ (qbdelay_m3::readablePresetName (row.name), row.readable);
    }
}

TEST_F (DelayPresetsTest, APresetFileSavedUnderANameNowRefusedStillLoadsUnderItsName)
{
    // Written as saves wrote them before: the file named after the preset, the name inside.
    for (const juce::String name :
         {"Drums.", "CON", "nul.mix", "Vocal, bright", "Mono slapback", "dark DUB throw"})
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // Built by hand because writeUserPreset would refuse most of these names. The extension is
        // appended to the whole name, so "Drums." becomes "Drums..qbdelaypreset".
        const auto file = folder.getChildFile (name + ".qbdelaypreset");
        ASSERT_TRUE (qbdelay_m3::encodeUserPreset (samplePreset (name)).createXml()->writeTo (file));
        // Listing must not apply the rule for new names, or these older files would vanish from
        // the menu.
        EXPECT_TRUE (qbdelay_m3::userPresetFiles (folder).contains (file));

        ASSERT_TRUE (processor->loadUserPresetFrom (file).wasOk());
        EXPECT_EQ (processor->currentPresetName(), name);
        // An index of -1 marks a user preset. That keeps a file called "Mono slapback" distinct
        // from the factory preset of the same name.
        EXPECT_EQ (processor->presetIndex(), -1);

        // And through the stored UI tree that remembers the current preset in a session.
        DelayProcessor again (&source);
        EXPECT_EQ (again.currentPresetName(), name);
    }
}

// Compares floats with EXPECT_EQ on purpose: 123.456f has no exact decimal or binary short form,
// so the text in the file needs enough digits to give back the identical float.
TEST_F (DelayPresetsTest, AWrittenPresetReadsBackExactly)
{
    const auto preset = samplePreset();
    ASSERT_TRUE (qbdelay_m3::writeUserPreset (folder, preset, false).wasOk());
    const auto file = folder.getChildFile ("My preset.qbdelaypreset");
    ASSERT_TRUE (file.existsAsFile());

    UserPreset back;
    ASSERT_TRUE (qbdelay_m3::readUserPreset (file, reference(), back).wasOk());
    EXPECT_EQ (back.name, preset.name);
    EXPECT_EQ (back.values.voice, 2);
    EXPECT_EQ (back.values.timeMs, 123.456f);
    EXPECT_EQ (back.values.tiltDb, -2.5f);
    EXPECT_TRUE (back.values.dual);
    EXPECT_EQ (back.values.timeNoteR, 3);
    EXPECT_FALSE (back.values.duckRecoverySync);
    EXPECT_FALSE (back.values.bypass);

    const auto tree = qbdelay_m3::encodeUserPreset (preset);
    // Bypass is left out of a preset, and the decoder refuses a tree that has it. A parameter
    // added to presets changes this count, and older files then need a predated value for it.
    EXPECT_EQ (tree.getNumChildren(), 23);
    EXPECT_EQ (tree.getProperty ("stateVersion").toString(), "5");
    EXPECT_FALSE (tree.getChildWithProperty ("id", "bypass").isValid());
}

TEST_F (DelayPresetsTest, WritingRefusesBadNamesAndExistingFilesWithoutOverwrite)
{
    for (const auto& bad :
         juce::StringArray{"a/b", "c:d", "Drums.", juce::String::repeatedString ("y", 81), "Mono Slapback"})
    {
        // Receives the name that newPresetName would store; here just the message matters.
        // Comparing the two messages keeps the writer tied to the same rule as the name check.
        juce::String unused;
        EXPECT_EQ (qbdelay_m3::writeUserPreset (folder, samplePreset (bad), false).getErrorMessage(),
                   qbdelay_m3::newPresetName (bad, unused).getErrorMessage());
    }
    // Holds because the name is checked before the folder is created, and this is the first point
    // in the test at which a folder could exist.
    EXPECT_FALSE (folder.exists()) << "a refused name writes nothing";

    ASSERT_TRUE (qbdelay_m3::writeUserPreset (folder, samplePreset(), false).wasOk());
    const auto file = folder.getChildFile ("My preset.qbdelaypreset");
    const auto before = file.loadFileAsString();
    // The same name with voice 0 in place of 2, so the file's text must differ after a real
    // overwrite and stay identical after a refused one.
    auto changed = samplePreset();
    changed.values.voice = 0;
    EXPECT_EQ (qbdelay_m3::writeUserPreset (folder, changed, false).getErrorMessage(),
               "A preset with this name already exists.");
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (qbdelay_m3::writeUserPreset (folder, changed, true).wasOk());
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1); // no temporary left
}

TEST_F (DelayPresetsTest, ANameThatDiffersOnlyInLetterCaseOrUnicodeFormIsTheSamePresetAsTheFactoryNamesAre)
{
    // As the factory names are compared ("mono SLAPBACK" is refused as "Mono slapback").
    juce::String unused;
    EXPECT_TRUE (qbdelay_m3::newPresetName ("mono SLAPBACK", unused).failed());

    const auto composed = juce::String::fromUTF8 ("Caf\xc3\xa9");    // e with an acute accent
    const auto decomposed = juce::String::fromUTF8 ("CAFE\xcc\x81"); // E and a combining accent
    struct Row
    {
        const char* label;
        juce::String stored, typed;
    };
    // The second row differs in two ways at once: one side has a single code point for the
    // accented letter, the other a capital E followed by a combining accent. Folding case without
    // also normalising the Unicode form would not match them.
    const Row rows[]{
        {"letter case", "Vox 1", "vox 1"},
        {"Unicode form and letter case", composed, decomposed},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Each row starts from an empty folder, so the file counts below see nothing from the row
        // before.
        folder.deleteRecursively();
        ASSERT_TRUE (qbdelay_m3::writeUserPreset (folder, samplePreset (row.stored), false).wasOk());
        const auto stored = folder.getChildFile (row.stored + ".qbdelaypreset");
        const auto before = stored.loadFileAsString();
        // Looks the preset up by the spelling typed, yet has to return the file under the spelling
        // stored; a save uses such a match to notice that the preset exists.
        EXPECT_EQ (qbdelay_m3::existingUserPresetFile (folder, row.typed), stored);

        auto changed = samplePreset (row.typed);
        changed.values.voice = 0;
        EXPECT_EQ (qbdelay_m3::writeUserPreset (folder, changed, false).getErrorMessage(),
                   "A preset with this name already exists.");
        EXPECT_EQ (qbdelay_m3::userPresetFiles (folder).size(), 1);
        EXPECT_EQ (stored.loadFileAsString(), before);

        // Replacing it leaves one file, under the name as now typed.
        ASSERT_TRUE (qbdelay_m3::writeUserPreset (folder, changed, true).wasOk());
        const auto files = qbdelay_m3::userPresetFiles (folder);
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0].getFileNameWithoutExtension(), row.typed);
        // Begins with another name, so a match below shows that the decoder filled it in.
        qbdelay_m3::UserPreset read{"Before", {}};
        ASSERT_TRUE (qbdelay_m3::readUserPreset (files[0], processor->referenceParameters(), read).wasOk());
        EXPECT_EQ (read.name, row.typed);
        EXPECT_EQ (read.values.voice, 0);
    }

    // Names that are not the same preset are saved beside each other.
    EXPECT_TRUE (qbdelay_m3::writeUserPreset (folder, samplePreset ("Vox 2"), false).wasOk());
    // The loop cleared the folder before its last row, so the two files are that row's replaced
    // preset and "Vox 2".
    EXPECT_EQ (qbdelay_m3::userPresetFiles (folder).size(), 2);
}

TEST_F (DelayPresetsTest, OnANewAccountTheFirstSaveCreatesItsFoldersOwnerOnlyOrSaysWhichOneItCannotCreate)
{
    // Must be in place before userPresetDirectory is asked for its path, so that the path falls
    // inside the temporary home; the assertion on presets below confirms it before anything is
    // written.
    qb::test::TemporaryHome home (qb::test::TemporaryHome::ConfigFolder::missing);
    ASSERT_TRUE (home.ok());
    const auto presets = qbdelay_m3::userPresetDirectory();
    ASSERT_TRUE (presets.isAChildOf (home.config()));
    {
        // Where nothing can be made, the message names the first folder that was missing.
        qb::test::ReadOnlyFolder readOnly (home.folder());
        // The refusal is tested just where the read-only state takes effect; permission bits do
        // not stop a process running as root, for example.
        if (readOnly.holds())
        {
            const auto refused = qbdelay_m3::writeUserPreset (presets, samplePreset(), false);
            // Compares the start alone, since the text after the opening bracket is left open. The
            // folder expected is the config folder, the topmost one missing, and not the preset
            // folder several levels further down.
            EXPECT_TRUE (refused.getErrorMessage().startsWith (
                juce::String (juce::CharPointer_UTF8 ("Cannot create the folder \xe2\x80\x9c")) +
                home.config().getFullPathName() + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d ("))))
                << refused.getErrorMessage();
        }
    }

    // Comes after the inner block, whose end destroys the read-only guard; the same save can now
    // create the missing folders.
    ASSERT_TRUE (qbdelay_m3::writeUserPreset (presets, samplePreset(), false).wasOk());
    EXPECT_TRUE (presets.getChildFile ("My preset.qbdelaypreset").existsAsFile());
    // Climbs from the preset folder to the home folder, leaving the home itself out. The loop ends
    // because presets lies below home.folder(); from elsewhere it would reach the root, whose
    // parent in JUCE is the root again.
    for (auto made = presets; made != home.folder(); made = made.getParentDirectory())
    {
        SCOPED_TRACE (made.getFullPathName());
        struct stat st
        {
        };
        ASSERT_EQ (::stat (made.getFullPathName().toRawUTF8(), &st), 0);
        // The mask drops the file type bits that st_mode also holds, leaving the permissions: 0700
        // gives the owner full access and group and others none.
        EXPECT_EQ (st.st_mode & 0777, 0700u);
    }
}

TEST_F (DelayPresetsTest, StateVersionsAreCheckedStrictly)
{
    struct Row
    {
        const char* stateVersion; // nullptr: property missing
        juce::String message;     // empty: accepted
    };
    // Surrounding spaces and leading zeros are accepted up to four digits, so "0005" is version 5
    // but "00005" is refused. Zero, negatives and fractions are unsupported, and whole numbers
    // above 5 get the message about a newer version. A missing property passes, while one that is
    // present but empty does not.
    const Row rows[] = {
        {nullptr, ""},         {"5", ""},
        {" 5 ", ""},           {"0005", ""},
        {"0", kUnsupported},   {"-1", kUnsupported},
        {"5.0", kUnsupported}, {"00005", kUnsupported},
        {"", kUnsupported},    {"6", kNewer},
        {"0006", kNewer},      {"9999", kNewer},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stateVersion == nullptr ? "missing" : row.stateVersion);
        auto tree = qbdelay_m3::encodeUserPreset (samplePreset());
        if (row.stateVersion == nullptr)
            tree.removeProperty ("stateVersion", nullptr);
        else
            tree.setProperty ("stateVersion", juce::String (row.stateVersion), nullptr);
        UserPreset out;
        const auto result = decode (tree, out);
        EXPECT_EQ (result.getErrorMessage(), row.message);
    }
}

TEST_F (DelayPresetsTest, OlderPresetsTakePredatedValuesForNewerParameters)
{
    auto tree = qbdelay_m3::encodeUserPreset (samplePreset());
    // Strips six parameters that a version 1 preset may lack, leaving a tree that is acceptable or
    // broken depending only on the version it claims.
    for (const char* id :
         {"dual", "time_note_r", "drive_character", "tilt_db", "duck_recovery_sync", "duck_recovery_note"})
        tree.removeChild (tree.getChildWithProperty ("id", id), nullptr);

    UserPreset out;
    tree.setProperty ("stateVersion", "1", nullptr);
    ASSERT_TRUE (decode (tree, out).wasOk());
    EXPECT_FALSE (out.values.dual);
    EXPECT_EQ (out.values.timeNoteR, 7);
    EXPECT_EQ (out.values.driveCharacter, 0);
    EXPECT_EQ (out.values.tiltDb, 0.0f);
    EXPECT_FALSE (out.values.duckRecoverySync); // predated: off, although its default is on
    EXPECT_EQ (out.values.duckRecoveryNote, 5);

    // The same tree now claims version 5, where those parameters are required, so it is refused.
    // The output keeps its earlier name: decoding must not leave a half-filled preset behind.
    tree.setProperty ("stateVersion", "5", nullptr);
    UserPreset untouched;
    untouched.name = "keep";
    EXPECT_EQ (decode (tree, untouched).getErrorMessage(), kBadValues);
    EXPECT_EQ (untouched.name, "keep");
}

TEST_F (DelayPresetsTest, InvalidValuesAndChildrenAreRefused)
{
    struct Row
    {
        const char* id;
        juce::String value;
        bool accepted;
    };
    // Numbers must parse as a whole, be finite, lie in range and sit on the parameter's step.
    // "1e309" overflows a double, "500ms" has trailing text, and "0x1p9" is hexadecimal for 512,
    // which is in range. For tilt, 1.25 falls between steps, while 1.50005 is close enough to 1.5
    // to pass.
    const Row rows[] = {
        {"voice", "2.5", false},     {"voice", "3", false},        {"voice", " 1 ", true},
        {"time_ms", "1e309", false}, {"time_ms", "nan", false},    {"time_ms", "500ms", false},
        {"time_ms", "5", false},     {"time_ms", "2000.5", false}, {"time_ms", "0x1p9", true},
        {"tilt_db", "1.25", false},  {"tilt_db", "1.5", true},     {"tilt_db", "1.50005", true},
        {"sync", "0.5", false},      {"sync", "2", false},         {"mix_pct", "", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " = '" + row.value + "'");
        auto tree = qbdelay_m3::encodeUserPreset (samplePreset());
        // A ValueTree is a handle on a shared node, so setting the property on this temporary
        // changes the child inside tree.
        tree.getChildWithProperty ("id", row.id).setProperty ("value", row.value, nullptr);
        UserPreset out;
        EXPECT_EQ (decode (tree, out).wasOk(), row.accepted);
    }

    // A well-formed bypass parameter is still refused, because loading a preset must not be able
    // to switch the delay's bypass.
    auto extra = qbdelay_m3::encodeUserPreset (samplePreset());
    juce::ValueTree bypass ("PARAM");
    bypass.setProperty ("id", "bypass", nullptr).setProperty ("value", 0, nullptr);
    extra.appendChild (bypass, nullptr);
    UserPreset out;
    EXPECT_EQ (decode (extra, out).getErrorMessage(), kBadValues);

    auto duplicate = qbdelay_m3::encodeUserPreset (samplePreset());
    // A node can have just one parent, so a second entry with the same id has to be a copy.
    duplicate.appendChild (duplicate.getChild (0).createCopy(), nullptr);
    EXPECT_EQ (decode (duplicate, out).getErrorMessage(), kBadValues);

    auto otherType = qbdelay_m3::encodeUserPreset (samplePreset());
    otherType.appendChild (juce::ValueTree ("NOTE"), nullptr);
    EXPECT_EQ (decode (otherType, out).getErrorMessage(), kBadValues);

    auto badName = qbdelay_m3::encodeUserPreset (samplePreset());
    // The name inside a file is checked as well as the file's own name; it gets its own message,
    // apart from the one for bad values.
    badName.setProperty ("name", "../escape", nullptr);
    EXPECT_EQ (decode (badName, out).getErrorMessage(), "Invalid preset name.");

    auto wrongRoot = qbdelay_m3::encodeUserPreset (samplePreset());
    // "version" is a different property from "stateVersion": another value here means an
    // unsupported preset, not one from a newer version.
    EXPECT_EQ (decode (wrongRoot.createCopy().setProperty ("version", 2, nullptr), out).getErrorMessage(),
               kUnsupported);
    EXPECT_EQ (decode (juce::ValueTree ("PARAMETERS"), out).getErrorMessage(), kUnsupported);
}

TEST_F (DelayPresetsTest, NumbersReadAlikeWhateverTheLocale)
{
    // A host running with decimal commas must still read "0.6".
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    // Tries the second locale only if the first is not installed; a failed setlocale leaves the
    // current one in force.
    const bool switched = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                          std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    auto tree = qbdelay_m3::encodeUserPreset (samplePreset());
    tree.getChildWithProperty ("id", "motion_rate_hz").setProperty ("value", "0.6", nullptr);
    UserPreset out;
    const auto result = decode (tree, out);
    // The locale belongs to the whole process, so it is put back before any check or the skip
    // below can end the test.
    std::setlocale (LC_NUMERIC, saved.c_str());
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ (out.values.motionRateHz, 0.6f);
    // Reported last, so that the decoding has been checked in either case. Under a comma locale, a
    // parser that follows the locale would stop after the "0" of "0.6".
    if (!switched)
        GTEST_SKIP() << "no comma-decimal locale installed; parsed in the C locale only";
}

TEST_F (DelayPresetsTest, ReadingIsBoundedToRegularFilesOfAtMost64KiB)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto xml = qbdelay_m3::encodeUserPreset (samplePreset()).createXml()->toString();
    const auto padded = [&] (size_t size)
    {
        // Pad with an XML comment so the document stays valid at any size.
        auto text = xml.toStdString();
        // The 7 is the four characters of the comment's opening plus the three of its end. The
        // size asked for must be at least the text's length plus 7, or this unsigned subtraction
        // wraps round to a huge count.
        const auto fill = size - text.size() - 7;
        return text + "<!--" + std::string (fill, 'p') + "-->";
    };
    UserPreset out;
    const auto exact = folder.getChildFile ("exact.qbdelaypreset");
    exact.replaceWithText (padded (65536));
    // Confirms that writing the text changed no byte count, so the file sits exactly on the limit
    // of 64 times 1024 bytes; the next file is one byte longer and is refused.
    ASSERT_EQ (exact.getSize(), 65536);
    EXPECT_TRUE (qbdelay_m3::readUserPreset (exact, reference(), out).wasOk());

    const auto over = folder.getChildFile ("over.qbdelaypreset");
    over.replaceWithText (padded (65537));
    EXPECT_EQ (qbdelay_m3::readUserPreset (over, reference(), out).getErrorMessage(),
               "Preset is missing or too large.");

    EXPECT_EQ (qbdelay_m3::readUserPreset (folder.getChildFile ("none.qbdelaypreset"), reference(), out)
                   .getErrorMessage(),
               "Preset is missing or too large.");
    // A directory exists but is no regular file, so it gets the same answer as a missing one.
    EXPECT_EQ (qbdelay_m3::readUserPreset (folder, reference(), out).getErrorMessage(),
               "Preset is missing or too large.");

    // A FIFO would block a plain read until a writer appears: it is refused at once.
    const auto fifo = folder.getChildFile ("fifo.qbdelaypreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (qbdelay_m3::readUserPreset (fifo, reference(), out).getErrorMessage(),
               "Preset is missing or too large.");

    const auto garbage = folder.getChildFile ("garbage.qbdelaypreset");
    // Small enough to be read, so it passes the size check and fails at parsing, which has a
    // message of its own.
    garbage.replaceWithText ("not xml at all");
    EXPECT_EQ (qbdelay_m3::readUserPreset (garbage, reference(), out).getErrorMessage(),
               "Could not read this preset.");
}

TEST_F (DelayPresetsTest, ListingFindsPresetFilesSortedIgnoringCase)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const char* name :
         {"beta.qbdelaypreset", "Alpha.qbdelaypreset", ".hidden.qbdelaypreset", "other.txt"})
        folder.getChildFile (name).replaceWithText ("x");
    folder.getChildFile ("dir.qbdelaypreset").createDirectory();
    const auto files = qbdelay_m3::userPresetFiles (folder);
    // Three of the five entries count: the hidden file is kept, while the text file and the
    // directory with the right extension are left out.
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[0].getFileName(), ".hidden.qbdelaypreset");
    EXPECT_EQ (files[1].getFileName(), "Alpha.qbdelaypreset");
    EXPECT_EQ (files[2].getFileName(), "beta.qbdelaypreset");
    // Compares the end of the path, since the part before it depends on the account.
    EXPECT_TRUE (qbdelay_m3::userPresetDirectory().getFullPathName().endsWith (
        "Application Support/Quillbrook/Delay/Presets"));
}

//==============================================================================
TEST_F (DelayPresetsTest, UiTreesDecodeWithDefaultsForAnythingOdd)
{
    struct Row
    {
        const char* label;
        juce::ValueTree tree;
        int presetIndex;
        bool spaceView, mixLock;
    };
    // Builds a tree from property pairs; its type is "UI" unless a row asks for another, which the
    // decoder then has to ignore as a whole.
    auto make =
        [] (std::initializer_list<std::pair<const char*, juce::var>> properties, const char* type = "UI")
    {
        juce::ValueTree t (type);
        for (const auto& [k, v] : properties)
            t.setProperty (k, v, nullptr);
        return t;
    };
    // Ordinary indices are clamped to 0 to 5 and truncated, so 9 gives 5, -4 gives 0 and 2.9 gives
    // 2. Infeasible ones such as 1.0e300 or NaN fall back to 0, since converting them to int is
    // undefined in C++. An index of -1 needs the preset child to go with it, and "view" is matched
    // with its exact letter case.
    const Row rows[] = {
        {"empty", juce::ValueTree(), 0, true, false},
        {"other type", make ({{"mix_lock", true}}, "PARAMETERS"), 0, true, false},
        {"user without child", make ({{"preset_index", -1}}), 0, true, false},
        {"index 9", make ({{"preset_index", 9}}), 5, true, false},
        {"index -4", make ({{"preset_index", -4}}), 0, true, false},
        {"index far outside the int range", make ({{"preset_index", 1.0e300}}), 0, true, false},
        {"index not a number", make ({{"preset_index", std::numeric_limits<double>::quiet_NaN()}}), 0, true,
         false},
        {"index 2.9", make ({{"preset_index", 2.9}}), 2, true, false},
        {"capital Timeline", make ({{"view", "Timeline"}}), 0, true, false},
        {"timeline", make ({{"view", "timeline"}, {"mix_lock", 1}}), 0, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto state = qbdelay_m3::decodeUiState (row.tree, reference());
        EXPECT_EQ (state.presetIndex, row.presetIndex);
        EXPECT_EQ (state.spaceView, row.spaceView);
        EXPECT_EQ (state.mixLock, row.mixLock);
        EXPECT_EQ (state.userPreset, nullptr);
    }

    // The counterpart to the -1 row above: encoding the preset index field also writes the user
    // preset as a child, so -1 survives decoding.
    qbdelay_m3::UiState user;
    user.presetIndex = -1;
    user.userPreset = std::make_shared<const UserPreset> (samplePreset());
    const auto decoded =
        qbdelay_m3::decodeUiState (qbdelay_m3::encodeUiFields (user, qbdelay_m3::uiPresetIndex), reference());
    EXPECT_EQ (decoded.presetIndex, -1);
    ASSERT_NE (decoded.userPreset, nullptr);
    EXPECT_EQ (decoded.userPreset->name, "My preset");
}

TEST_F (DelayPresetsTest, SettersStoreOnlyTheirOwnField)
{
    // Set first, so that a setter storing the whole state instead of its own field would carry the
    // mix lock into the next tree and raise the property count.
    processor->setMixLock (true);
    processor->setSpaceView (false);
    const auto stored = source.copyUiState();
    // The layout source keeps the last tree: only "view" travels with this one, and the rack
    // merges it into the stored tree.
    EXPECT_EQ (stored.getNumProperties(), 1);
    EXPECT_EQ (stored.getProperty ("view").toString(), "timeline");
    EXPECT_FALSE (processor->spaceView());
}

TEST_F (DelayPresetsTest, FactoryPresetsWrapAndRespectTheMixLock)
{
    // Indices wrap round the six factory presets in both directions: -1 becomes 5, and the 7 used
    // further down becomes 1.
    processor->loadFactoryPreset (-1);
    EXPECT_EQ (processor->presetIndex(), 5);
    EXPECT_EQ (processor->currentPresetName(), "Dual quarter / dotted eighth");
    EXPECT_EQ (source.copyUiState().getProperty ("preset_index").toString(), "5");

    // Values that the load must leave alone: the right-hand note because the next preset is not
    // dual, and the mix because the lock is on.
    source.setPlainValue ("time_note_r", 2);
    source.setPlainValue ("mix_pct", 77);
    processor->setMixLock (true);
    processor->loadFactoryPreset (7);
    EXPECT_EQ (processor->presetIndex(), 1);
    EXPECT_NEAR (source.plainValue ("mix_pct"), 77.0f, 1e-4f);
    EXPECT_EQ (source.plainValue ("time_note_r"), 2.0f); // preset 1 is not dual
    EXPECT_EQ (source.plainValue ("time_note"), 7.0f);
    // The preset's sync and times stand as set: no conversion was made during the load.
    processor->commitPendingSyncConversion();
    // A conversion left pending by the load would be carried out by the commit and could move the
    // note away from the preset's 7.
    EXPECT_EQ (source.plainValue ("time_note"), 7.0f);
}

TEST_F (DelayPresetsTest, UserPresetsSaveAndLoadThroughTheProcessor)
{
    source.setPlainValue ("feedback_pct", 61);
    ASSERT_TRUE (processor->saveUserPresetTo (folder, "Mine", false).wasOk());
    EXPECT_EQ (processor->presetIndex(), -1);
    EXPECT_EQ (processor->currentPresetName(), "Mine");
    EXPECT_NEAR (processor->currentPresetReference().feedbackPct, 61.0f, 1e-4f);

    // Moves the parameters away from what was saved, so the values expected after loading the file
    // cannot be left over from the save.
    source.setPlainValue ("feedback_pct", 5);
    source.setPlainValue ("time_note_r", 0);
    processor->loadFactoryPreset (0);
    // Loading a factory preset drops the user preset held until now, so the load that follows has
    // to bring it back from the file.
    EXPECT_EQ (processor->userPreset(), nullptr);
    ASSERT_TRUE (processor->loadUserPresetFrom (folder.getChildFile ("Mine.qbdelaypreset")).wasOk());
    EXPECT_NEAR (source.plainValue ("feedback_pct"), 61.0f, 1e-4f);
    EXPECT_EQ (source.plainValue ("time_note_r"), 7.0f); // a user preset always sets it
    EXPECT_EQ (processor->presetIndex(), -1);

    // The stored UI tree carries the preset, and a fresh processor on the source picks it up.
    const auto stored = source.copyUiState();
    EXPECT_EQ ((int) stored.getProperty ("preset_index"), -1);
    EXPECT_TRUE (stored.getChildWithName ("QuillbrookDelayPreset").isValid());
    DelayProcessor again (&source);
    EXPECT_EQ (again.currentPresetName(), "Mine");

    const auto failed = processor->loadUserPresetFrom (folder.getChildFile ("absent.qbdelaypreset"));
    EXPECT_EQ (failed.getErrorMessage(), "Preset is missing or too large.");
    // A failed load leaves the current preset in place; name and content change only once the file
    // has been read and decoded.
    EXPECT_EQ (processor->currentPresetName(), "Mine");
    EXPECT_EQ (processor->saveUserPresetTo (folder, "Mine", false).getErrorMessage(),
               "A preset with this name already exists.");
}

TEST_F (DelayPresetsTest, PresetFileOperationsRefuseOtherThreads)
{
    // Both start as success, so the messages checked below can come only from the calls on the
    // other thread.
    juce::Result load = juce::Result::ok(), save = juce::Result::ok();
    std::thread other (
        [&]
        {
            load = processor->loadUserPresetFrom (folder.getChildFile ("x.qbdelaypreset"));
            save = processor->saveUserPresetTo (folder, "x", false);
        });
    // Joining before the results are read means that both writes have finished, so the two threads
    // do not race on them.
    other.join();
    // The file does not exist either, yet the answer is about the thread: that check comes before
    // any file access. The missing folder at the end shows the same order for saving.
    EXPECT_EQ (load.getErrorMessage(), "Preset loading requires the message thread.");
    EXPECT_EQ (save.getErrorMessage(), "Preset saving requires the message thread.");
    EXPECT_FALSE (folder.exists());
}
} // namespace
