// Every reader of XML text that comes from a file or a host, fed the Delay preset file that froze
// JUCE 7.0.5's parser (a processing instruction followed by text inside an element: the parser
// skips the instruction, rolls back to it and never moves on) and its relatives. Each reader
// first takes its own valid document (the control), then the same document with the fragment put
// in. It must return within the bound, refuse, and leave what it reads into as it was. Then the
// same readers are given texts whose parse JUCE's reader alone takes time for in the square of
// their length, or that hold as many elements as their length allows: they must be read or
// refused at once. And each takes its document with the white space an editor leaves around it.

#include "foundation/text/XmlCheck.h"
#include "foundation/ui/EditorPrefs.h"
#include "foundation/ui/PreferenceFile.h"
#include "modules/comp/ui/CompPrefs.h"
#include "modules/delay/DelayPresets.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/delay/ui/DelayPrefs.h"
#include "modules/eq/ui/Prefs.h"
#include "modules/image/ui/ImagePrefs.h"
#include "rack/editor/RackPrefs.h"
#include "rack/engine/RackV3Processor.h"
#include "rack/engine/schema/SessionXmlCodec.h"
#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/ChainPresetPreflight.h"

#include "tests/rack/engine/schema/SessionLoadPath.h"
#include "tests/rack/presets/PresetTestSupport.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

namespace
{
using namespace std::chrono_literals;

/** The file as it was found: 67 bytes. */
const std::string kFrozenDelayPreset =
    "<QuillbrookDelayPreset version=\"1\"><?x?>b</QuillbrookDelayPreset>\r\n";

struct Fragment
{
    const char* label;
    const char* inside; ///< put right after the root's start tag
    const char* after;  ///< put after the whole document
};

const Fragment kFragments[]{
    {"instruction before text", "<?x?>b", ""},
    {"instruction after text", "b<?x?>c", ""},
    {"instruction at the end of the content", "b<?x?>", ""},
    {"instruction before a reference", "<?x?>&amp;", ""},
    {"instruction in a nested element", "<n><?x?>b</n>", ""},
    {"CDATA before the instruction", "<![CDATA[c]]><?x?>b", ""},
    {"comment before the instruction", "<!--c--><?x?>b", ""},
    {"instruction hidden in a comment", "<!--<?x?>-->b", ""},
    {"instruction after the root", "", "<?x?>b"},
    {"document type with an entity", "&e;", ""},
    // JUCE 7.0.5 reads "&<" as the start of an unknown entity, then parses the entity's text again
    // as markup, and reads past the end of its buffer on "<a>&<2>&#X;" (below, as a whole file).
    {"unknown entity that opens markup", "&<2>&#X;", ""},
};

/** Whole files that no reader may take, whatever it expects. */
const std::string kHostileFiles[]{kFrozenDelayPreset, "<a>&<2>&#X;"};

/** `document` with the fragment in; "&e;" also gets the document type that defines it. */
std::string withFragment (const std::string& document, const std::string& root, const Fragment& fragment)
{
    const auto start = document.find ("<" + root);
    const auto startTagEnd = document.find ('>', start);
    if (start == std::string::npos || startTagEnd == std::string::npos)
        throw std::logic_error ("no root " + root);

    auto text = document.substr (0, startTagEnd + 1) + fragment.inside + document.substr (startTagEnd + 1) +
                fragment.after;
    if (std::string (fragment.inside) == "&e;")
        text.insert (start, "<!DOCTYPE " + root + " [<!ENTITY e \"<?x?>b\">]>");
    return text;
}

/** Runs `read` on a thread of its own and waits up to 10 s for it: a reader that loops for ever
    ends the program here, with a message, instead of hanging the suite. */
bool withinBound (const std::function<bool()>& read, const std::string& what)
{
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    std::thread ([done, read] { done->set_value (read()); }).detach();
    if (result.wait_for (10s) != std::future_status::ready)
    {
        std::fprintf (stderr, "%s did not return within 10 s\n", what.c_str());
        std::fflush (stderr);
        std::_Exit (1);
    }
    return result.get();
}

void writeFile (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

/** One reader: its valid document, the root to put fragments into, and a read that reports
    whether the bytes were taken and checks, when they were not, that nothing changed. */
struct Reader
{
    std::string label;
    std::string valid;
    std::string root;
    std::function<bool (const std::string& bytes)> read;
    std::function<void()> prepare = [] {}; ///< before each read, on the test's thread
    std::size_t limit = 0;                 ///< the longest text the reader reads
};

class HostileXmlReaders : public ::testing::Test
{
protected:
    qb::test::TemporaryHome home;
    juce::File folder = home.config().getChildFile ("Quillbrook");

    qb::test::LayoutParameterSource delaySource{qbdelay_m3::createParameterLayout()};
    qbdelay_m3::DelayProcessor delay{&delaySource};
    std::unique_ptr<qb::rack::RackV3Processor> rack;

    static std::string hostBlob (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return {static_cast<const char*> (out.getData()), out.getDataSize()};
    }

    /** The session's text: the first container's, as long as its header counts (the names the
        user gave follow in a container of their own). */
    static std::string stateText (qb::rack::RackV3Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto* bytes = static_cast<const char*> (block.getData());
        return {bytes + 8, juce::ByteOrder::littleEndianInt (bytes + 4)};
    }

    /** A preference file with the given keys, as JUCE writes one. */
    static std::string preferences (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::XmlElement root ("PROPERTIES");
        for (const auto& [name, value] : values)
        {
            auto* entry = root.createNewChildElement ("VALUE");
            entry->setAttribute ("name", name);
            entry->setAttribute ("val", value);
        }
        return root.toString().toStdString();
    }

    std::vector<Reader> readers()
    {
        std::vector<Reader> list;

        qb::rack::RackV3Processor stored;
        EXPECT_TRUE (stored.removeModule ({qb::rack::schema::ModuleType::Comp, 1}));
        const auto session = stateText (stored);

        // A fresh rack for each read, built here on the test's thread.
        list.push_back ({"host session", session, "QB_RACK",
                         [this] (const std::string& bytes)
                         {
                             const auto before = stateText (*rack);
                             const auto blob = hostBlob (bytes);
                             rack->setStateInformation (blob.data(), (int) blob.size());
                             return stateText (*rack) != before;
                         },
                         [this] { rack = std::make_unique<qb::rack::RackV3Processor>(); },
                         qb::rack::schema::kMaxSessionTextBytes});

        list.push_back (
            {"session text", session, "QB_RACK",
             [] (const std::string& bytes)
             {
                 auto current = qb::test::factorySession();
                 const auto status =
                     qb::test::readSessionText (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()),
                                                qb::test::schemaTable(), current);
                 EXPECT_TRUE (status == 0 || qb::test::sameSession (current, qb::test::factorySession()));
                 return status == 0;
             },
             [] {}, qb::rack::schema::kMaxSessionTextBytes});

        list.push_back (
            {"chain preset", qb::test::encodedPreset (qb::test::chainPreset ("Kept")), "QB_RACK_CHAIN_PRESET",
             [] (const std::string& bytes)
             {
                 auto out = qb::test::chainPreset ("Before");
                 const auto taken = qb::test::decodeText (bytes, out).wasOk();
                 EXPECT_TRUE (taken || (out.name == "Before" &&
                                        qb::test::sameSession (out.state, qb::test::factorySession())));
                 return taken;
             },
             [] {}, (std::size_t) qb::rack::presets::detail::kChainPresetMaxBytes});

        qbdelay_m3::UserPreset preset{"Kept", qbdelay_m3::factoryPresets()[2].values};
        list.push_back ({"Delay preset file",
                         qbdelay_m3::encodeUserPreset (preset).createXml()->toString().toStdString(),
                         "QuillbrookDelayPreset",
                         [this] (const std::string& bytes)
                         {
                             const auto file = folder.getChildFile ("p.qbdelaypreset");
                             writeFile (file, bytes);
                             qbdelay_m3::UserPreset out{"Before", {}};
                             const auto taken =
                                 qbdelay_m3::readUserPreset (file, delay.referenceParameters(), out).wasOk();
                             EXPECT_TRUE (taken || out.name == "Before");
                             return taken;
                         },
                         [] {}, qbdelay_m3::kMaxPresetFileBytes});

        // Preference files: a value the control reads back, the default otherwise.
        const auto themed = preferences ({{"themeId", "3"}, {"drawerOpen", "1"}, {"reduced_motion", "1"}});
        const auto prefsReader =
            [this, themed] (const char* label, const char* file, std::function<bool()> read)
        {
            return Reader{label,
                          themed,
                          "PROPERTIES",
                          [this, file, read] (const std::string& bytes)
                          {
                              writeFile (folder.getChildFile (file), bytes);
                              return read();
                          },
                          [] {},
                          qb::ui::kMaxPreferenceFileBytes};
        };
        list.push_back (prefsReader (
            "rack.xml", "rack.xml",
            [this] { return qb::rack::ui::RackPrefs (folder).themeId() == qb::ui::ThemeId (3); }));
        list.push_back (
            prefsReader ("eq.xml", "eq.xml",
                         [this] { return qb::ui::Prefs (folder, false).theme() == qb::ui::ThemeId (3); }));
        list.push_back (prefsReader (
            "image.xml", "image.xml",
            [this] { return qb::image::ui::Prefs (folder, false).theme() == qb::ui::ThemeId (3); }));
        list.push_back (prefsReader ("comp.xml", "comp.xml",
                                     [this] { return qb::comp::ui::Prefs (folder, false).drawerOpen(); }));
        list.push_back (prefsReader (
            "delay.xml", "delay.xml",
            [this]
            { return qbdelay_m3::ui::DelayPrefs (folder.getChildFile ("delay.xml"), {}).reducedMotion(); }));
        list.push_back (prefsReader ("older delay.xml", "old/delay.xml",
                                     [this]
                                     {
                                         return qbdelay_m3::ui::DelayPrefs (
                                                    folder.getChildFile ("missing.xml"),
                                                    folder.getChildFile ("old/delay.xml"))
                                             .reducedMotion();
                                     }));
        return list;
    }
};
} // namespace

TEST_F (HostileXmlReaders, EveryReaderRefusesTheFrozenPresetAndItsRelativesWithinTheBound)
{
    ASSERT_TRUE (home.ok());
    ASSERT_EQ (kFrozenDelayPreset.size(), 67u);
    EXPECT_FALSE (qb::text::xmlTextSafe (kFrozenDelayPreset));

    for (const auto& reader : readers())
    {
        SCOPED_TRACE (reader.label);
        reader.prepare();
        EXPECT_TRUE (withinBound ([&] { return reader.read (reader.valid); }, reader.label + " (control)"))
            << "the control document must be read";

        for (const auto& fragment : kFragments)
        {
            SCOPED_TRACE (fragment.label);
            const auto hostile = withFragment (reader.valid, reader.root, fragment);
            EXPECT_FALSE (qb::text::xmlTextSafe (hostile));
            reader.prepare();
            EXPECT_FALSE (
                withinBound ([&] { return reader.read (hostile); }, reader.label + ", " + fragment.label));
        }

        // The files as they were found, whatever the reader expects.
        for (const auto& file : kHostileFiles)
        {
            SCOPED_TRACE (file);
            EXPECT_FALSE (qb::text::xmlTextSafe (file));
            reader.prepare();
            EXPECT_FALSE (
                withinBound ([&] { return reader.read (file); }, reader.label + ", a hostile file"));
        }
    }
}

TEST_F (HostileXmlReaders, EveryReaderTakesTheWhiteSpaceAnEditorLeavesAroundItsDocument)
{
    ASSERT_TRUE (home.ok());
    using Edit = std::function<std::string (const std::string& document, const std::string& root)>;
    const std::pair<const char*, Edit> edits[]{
        {"as written", [] (const std::string& d, const std::string&) { return d; }},
        {"a trailing newline", [] (const std::string& d, const std::string&) { return d + "\n"; }},
        {"trailing blank lines, CRLF and tabs",
         [] (const std::string& d, const std::string&) { return d + "\r\n\r\n \t"; }},
        {"blank lines before the declaration",
         [] (const std::string& d, const std::string&) { return "\n\r\n  " + d; }},
        {"a byte-order mark", [] (const std::string& d, const std::string&) { return "\xEF\xBB\xBF" + d; }},
        {"a byte-order mark and a blank line",
         [] (const std::string& d, const std::string&) { return "\xEF\xBB\xBF\n" + d; }},
        {"a comment after the document",
         [] (const std::string& d, const std::string&) { return d + "\n<!-- kept -->\n"; }},
        {"no declaration, blank lines before the root", [] (const std::string& d, const std::string& root)
         { return "\n\t" + d.substr (d.find ("<" + root)); }},
    };

    for (const auto& reader : readers())
    {
        SCOPED_TRACE (reader.label);
        for (const auto& [label, edit] : edits)
        {
            SCOPED_TRACE (label);
            const auto text = edit (reader.valid, reader.root);
            reader.prepare();
            EXPECT_TRUE (withinBound ([&] { return reader.read (text); }, reader.label + ", " + label));
        }
    }
}

TEST_F (HostileXmlReaders, EveryReaderReadsOrRefusesFloodsOfReferencesAndNamesAtOnce)
{
    ASSERT_TRUE (home.ok());
    // JUCE's reader alone: a session made of references took 0.5 s at 1 MiB, 8.3 s at 4 MiB and
    // about two minutes at 16 MiB; a chain preset at its 2 MiB limit about 2 s. A session of
    // about a million elements at its 4 MiB limit took over half a second to parse, turn into a
    // value tree and free.
    constexpr std::size_t kMiB = 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kBoundSeconds = 4.0; // Debug JUCE under the sanitizers
#else
    constexpr double kBoundSeconds = 0.5;
#endif
    const auto repeated = [] (const std::string& piece, std::size_t bytes)
    {
        std::string out;
        out.reserve (bytes + piece.size());
        while (out.size() + piece.size() <= bytes)
            out += piece;
        return out;
    };
    const auto descendingNames = [] (const char* before, const char* after, std::size_t bytes)
    {
        std::string out;
        for (std::size_t i = 9999999; out.size() < bytes && i > 0; --i)
            out += before + std::to_string (i) + after;
        return out;
    };
    struct Flood
    {
        const char* label;
        std::function<std::string (std::size_t bytes)> inside; ///< about `bytes` long
        std::size_t bytes;                                     ///< 0: up to the reader's limit
    };
    const Flood floods[]{
        {"16 MiB of references in a value",
         [&] (std::size_t bytes) { return "<x k=\"" + repeated ("&#65;", bytes) + "\"/>"; }, 16 * kMiB},
        {"references in a value, up to the reader's limit",
         [&] (std::size_t bytes) { return "<x k=\"" + repeated ("&#x263A;", bytes) + "\"/>"; }, 0},
        {"references in many values, up to the reader's limit",
         [&] (std::size_t bytes) { return repeated ("<x k=\"" + repeated ("&amp;", 5000) + "\"/>", bytes); },
         0},
        {"distinct attribute names, up to the reader's limit",
         [&] (std::size_t bytes) { return descendingNames ("<x n", "=\"\"/>", bytes); }, 0},
        {"distinct tag names, up to the reader's limit",
         [&] (std::size_t bytes) { return descendingNames ("<n", "/>", bytes); }, 0},
        {"empty elements, up to the reader's limit",
         [&] (std::size_t bytes) { return repeated ("<e/>", bytes); }, 0},
        {"chains of elements 20 deep, up to the reader's limit",
         [&] (std::size_t bytes)
         {
             std::string chain;
             for (int depth = 0; depth < 20; ++depth)
                 chain = "<e>" + chain + "</e>";
             return repeated (chain, bytes);
         },
         0},
    };

    for (const auto& reader : readers())
    {
        SCOPED_TRACE (reader.label);
        ASSERT_GT (reader.limit, reader.valid.size() + 256);
        for (const auto& flood : floods)
        {
            SCOPED_TRACE (flood.label);
            const auto bytes = flood.bytes != 0 ? flood.bytes : reader.limit - reader.valid.size() - 256;
            const auto hostile = withFragment (reader.valid, reader.root, {flood.label, "", ""});
            const auto at = hostile.find ('>', hostile.find ("<" + reader.root)) + 1;
            const auto text = hostile.substr (0, at) + flood.inside (bytes) + hostile.substr (at);
            reader.prepare();
            const auto start = std::chrono::steady_clock::now();
            withinBound ([&] { return reader.read (text); }, reader.label + ", " + flood.label);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            EXPECT_LT (elapsed.count(), kBoundSeconds) << text.size() << " bytes";
        }
    }
}
