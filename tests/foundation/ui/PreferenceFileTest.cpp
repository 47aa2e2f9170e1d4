// The preference file reader and writer: JUCE's properties-file XML both ways (files JUCE wrote
// load unchanged, JUCE reads what we write), and files we refuse before any parser sees them.

#include "foundation/ui/PreferenceFile.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The flag is turned round into doNotSave: with save false the JUCE object only reads, so neither
// a call nor its destructor can rewrite the file under test.
juce::PropertiesFile::Options juceOptions (bool save)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quillbrook Test";
    options.filenameSuffix = "xml";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = !save;
    return options;
}

/** Keys and values, including the forms JUCE's writer treats specially: a value that parses as
    XML (written as a child element), escapes, control characters and non-ASCII text. */
const std::pair<const char*, const char*> kValues[]{
    {"themeId", "3"},
    {"analyzerBackground", "lighter"},
    {"xmlLooking", "<a b=\"1\"><c/></a>"},
    {"escapes", "a & b < c > \"d\" 'e'"},
    {"lines", "one\r\ntwo\tthree"},
    {"text", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
    {"empty", ""},
};

// Gives each test its own temporary home and a preference path inside it. The path is computed
// from home, so home has to stay declared first. Nothing creates the file or its folder until a
// test writes.
class PreferenceFileTest : public ::testing::Test
{
protected:
    qb::test::TemporaryHome home;
    juce::File file = home.config().getChildFile ("Quillbrook/prefs.xml");

    // The size is passed explicitly because the binary forms contain zero bytes. An ASSERT that
    // fails here returns from this helper only; the calling test runs on, marked as failed.
    void write (const void* data, size_t size)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (data, size));
    }
    void write (const std::string& text) { write (text.data(), text.size()); }
};
} // namespace

TEST_F (PreferenceFileTest, AFileJuceWroteLoadsUnchangedAndJuceReadsWhatWeWrite)
{
    ASSERT_TRUE (home.ok());
    {
        // This scope ends before our reader opens the file, so the writer's destructor has already
        // run.
        juce::PropertiesFile written (file, juceOptions (true));
        for (const auto& [key, value] : kValues)
            written.setValue (key, juce::String::fromUTF8 (value));
        ASSERT_TRUE (written.save());
    }
    // Checks the premise of the comparison below: had JUCE escaped this value into an attribute,
    // the child-element form would go untested.
    ASSERT_TRUE (file.loadFileAsString().contains ("<a b=\"1\">"))
        << "JUCE stored the XML-looking value as XML";

    {
        qb::ui::PreferenceFile ours (file, true);
        // Loads now, before ours changes anything, and with saving off, so it cannot overwrite
        // what ours saves.
        juce::PropertiesFile theirs (file, juceOptions (false));
        EXPECT_EQ (ours.getAllProperties(), theirs.getAllProperties());
        // Two readers that both came up empty would also compare equal, so the count is checked
        // too.
        EXPECT_EQ (ours.getAllProperties().size(), (int) std::size (kValues));
        EXPECT_EQ (ours.getValue ("text"), juce::String::fromUTF8 ("caf\xC3\xA9 \xF0\x9F\x8E\xB5"));

        ours.setValue ("themeId", 4);
        ASSERT_TRUE (ours.saveIfNeeded());
        EXPECT_FALSE (ours.needsToBeSaved());
    }

    // A fresh reader is needed: theirs took its values before the save and still holds 3.
    juce::PropertiesFile again (file, juceOptions (false));
    EXPECT_EQ (again.getIntValue ("themeId"), 4);
    for (const auto& [key, value] : kValues)
    {
        // themeId was changed to 4 on purpose; each other value must have survived our rewrite,
        // including the empty and the multi-line one.
        if (juce::String (key) != "themeId")
        {
            EXPECT_EQ (again.getValue (key), juce::String::fromUTF8 (value)) << key;
        }
    }
}

TEST_F (PreferenceFileTest, RefusedFilesChangeNothingInMemoryAndAreNeverWrittenWithSavingOff)
{
    ASSERT_TRUE (home.ok());

    // The forms juce::PropertiesFile also read: binary and compressed binary.
    juce::MemoryOutputStream binary;
    // makeInt puts the first letter in the lowest byte and writeInt writes the lowest byte first,
    // so the stream starts with the letters PROP in reading order.
    binary.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
    // The number of key and value pairs that follow, here one.
    binary.writeInt (1);
    binary.writeString ("themeId");
    binary.writeString ("3");
    juce::MemoryOutputStream compressed;
    compressed.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    {
        // The compressor writes its last data when it is destroyed, so it gets its own scope; read
        // earlier, the compressed bytes would be cut short.
        juce::GZIPCompressorOutputStream zip (compressed);
        zip.write (binary.getData(), binary.getDataSize());
    }

    const std::string valid = "<PROPERTIES><VALUE name=\"themeId\" val=\"3\"/></PROPERTIES>";
    std::string oversized = valid;
    // The opening tag is 12 characters long, so the spaces land just inside it. The XML stays
    // valid, and its total length, the limit plus one, is the only ground for refusal.
    oversized.insert (12, qb::ui::kMaxPreferenceFileBytes + 1 - oversized.size(), ' ');

    struct Row
    {
        const char* label;
        std::string bytes;
    };
    const Row rows[]{
        {"binary properties", {static_cast<const char*> (binary.getData()), binary.getDataSize()}},
        {"compressed properties",
         {static_cast<const char*> (compressed.getData()), compressed.getDataSize()}},
        {"one byte over the limit", oversized},
        {"another root", "<PROPERTIE><VALUE name=\"themeId\" val=\"3\"/></PROPERTIE>"},
        {"broken UTF-8", "<PROPERTIES><VALUE name=\"themeId\" val=\"\xC0\xB3\"/></PROPERTIES>"},
        {"an instruction before text", "<PROPERTIES><?x?>b<VALUE name=\"themeId\" val=\"3\"/></PROPERTIES>"},
        {"an entity from a document type", "<!DOCTYPE PROPERTIES [<!ENTITY t \"3\">]><PROPERTIES><VALUE "
                                           "name=\"themeId\" val=\"&t;\"/></PROPERTIES>"},
        {"not XML", "themeId=3"},
    };

    std::string exact = valid;
    // The same padding with one space fewer brings the total to exactly the limit.
    exact.insert (12, qb::ui::kMaxPreferenceFileBytes - exact.size(), ' ');
    write (exact);
    EXPECT_EQ (qb::ui::PreferenceFile (file, false).getIntValue ("themeId"), 3) << "the limit itself is read";

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        write (row.bytes);
        {
            // The scope ends before the size check below, so a write from the destructor would be
            // noticed as well.
            qb::ui::PreferenceFile prefs (file, false);
            EXPECT_TRUE (prefs.getAllProperties().getAllKeys().isEmpty());

            // Memory holds 2 while most rows carry 3, so a value leaking out of a refused file
            // would show.
            prefs.setValue ("themeId", 2);
            EXPECT_FALSE (prefs.reload());
            EXPECT_EQ (prefs.getIntValue ("themeId"), 2);
            EXPECT_FALSE (prefs.saveIfNeeded());
        }
        EXPECT_EQ (file.getSize(), (juce::int64) row.bytes.size()) << "never written";
    }
}

TEST_F (PreferenceFileTest, SpecialFilesAreRefusedWithoutBlocking)
{
    ASSERT_TRUE (home.ok());
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    qb::ui::PreferenceFile fifo (file, false); // a blocking open would wait here for a writer
    EXPECT_FALSE (fifo.reload());

    // A directory takes the file's place, opened with saving on, so the failed save below cannot
    // be put down to the saving flag.
    const auto folder = file.getSiblingFile ("folder.xml");
    ASSERT_TRUE (folder.createDirectory());
    qb::ui::PreferenceFile directory (folder, true);
    EXPECT_FALSE (directory.reload());
    directory.setValue ("themeId", 1);
    EXPECT_FALSE (directory.save());
}

TEST_F (PreferenceFileTest, AReloadSetsTheKeysTheFileHoldsAndKeepsTheRest)
{
    ASSERT_TRUE (home.ok());
    write (
        "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"\" val=\"x\"/><value name=\"b\" val=\"2\"/>"
        "<OTHER name=\"c\" val=\"3\"/><VALUE name=\"a\" val=\"4\"/></PROPERTIES>");
    qb::ui::PreferenceFile prefs (file, true);
    // As juce::PropertiesFile reads it: tags in any letter case, empty names and other tags
    // skipped, the later of two equal names.
    EXPECT_EQ (prefs.getAllProperties().getAllKeys(), (juce::StringArray{"a", "b"}));
    // Values line up with the keys by index: a keeps the place of its first element but has the 4
    // of its second.
    EXPECT_EQ (prefs.getAllProperties().getAllValues(), (juce::StringArray{"4", "2"}));
    EXPECT_FALSE (prefs.needsToBeSaved());

    // Set in memory only. The file is then replaced by one that holds just a, so b and kept can
    // only come from memory after the reload.
    prefs.setValue ("kept", "yes");
    write ("<PROPERTIES><VALUE name=\"a\" val=\"5\"/></PROPERTIES>");
    EXPECT_TRUE (prefs.reload());
    EXPECT_EQ (prefs.getValue ("a"), "5");
    EXPECT_EQ (prefs.getValue ("b"), "2");
    EXPECT_EQ (prefs.getValue ("kept"), "yes");

    // Unlike a refused file, a missing one makes reload return true. It brings no keys, so a stays
    // 5.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (prefs.reload()) << "a missing file reads as empty";
    EXPECT_EQ (prefs.getValue ("a"), "5");
}
