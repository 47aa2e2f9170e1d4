// Hostile chain preset files: mutations of valid files (byte flips, truncation, dropped and
// repeated spans, inserted XML constructs and encodings). None may crash or hang the decoder,
// a refused file leaves the preset untouched, and an accepted file always holds a valid
// session under a non-blank name. Fixed seed: the same files on every run.

#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/FactoryChainPresets.h"

#include "tests/rack/engine/schema/SessionSeeds.h"
#include "tests/rack/presets/PresetTestSupport.h"

#include <chrono>
#include <random>
#include <string_view>

using namespace qb::rack::presets;

namespace
{
constexpr int kFileCount = 100000;
// Reproducible because std::mt19937 has a sequence fixed by the C++ standard and the mutator
// reduces its numbers with a plain modulo, not with a library distribution whose results may
// differ between implementations.
constexpr std::uint32_t kSeed = 0x0C4A1B5E;

// Turns a valid file into a damaged one. Every draw advances the one generator, so a file depends
// on all the draws before it: adding a token, a case or an extra draw changes the files that
// follow, and a single file can be reproduced only by running the sequence from the start.
class FileMutator
{
public:
    explicit FileMutator (std::uint32_t seed)
        : random (seed)
    {
    }

    // Applies one to three mutations, each to the result of the one before. It stops once the file
    // is empty, as after a truncation at 0, because mutateOnce expects at least one byte.
    std::string mutate (std::string file)
    {
        const auto rounds = 1 + below (3);
        for (size_t i = 0; i < rounds && !file.empty(); ++i)
            file = mutateOnce (std::move (file));
        return file;
    }

private:
    std::mt19937 random;

    // Gives 0 to n - 1. The test for zero avoids a modulo by zero and uses up no random number.
    size_t below (size_t n) { return n == 0 ? 0 : (size_t) random() % n; }

    /** Half of the positions fall in the envelope and the session's structure at either end of
        the file; the rest anywhere (mostly inside the long scalar attribute). */
    size_t position (const std::string& file)
    {
        // Capped at the file size so that the subtraction below can't wrap around in a short file.
        // For 5000 bytes the first case gives 0 to 1500, the second 3500 to 5000 and the default 0
        // to 5000. The end itself is included, to allow appending.
        const auto edge = std::min<size_t> (file.size(), 1500);
        switch (below (4))
        {
            case 0:
                return below (edge + 1);
            case 1:
                return file.size() - below (edge + 1);
            default:
                return below (file.size() + 1);
        }
    }

    std::string mutateOnce (std::string file)
    {
        // Static, so the table is built once. The zero byte needs its explicit length, since a
        // view made from the bare literal would end before it.
        static const std::string_view tokens[]{
            "<",
            ">",
            "/>",
            "</",
            "&",
            "&#0;",
            "&#x110000;",
            "&#X41;",
            "&lt;",
            "\"",
            "'",
            "=",
            " ",
            "\t",
            "\r\n",
            "<!DOCTYPE r [<!ENTITY e \"x\">]>",
            "<![CDATA[x]]>",
            "<?pi x?>",
            "<?xml version=\"1.0\"?>",
            "<!--",
            "-->",
            "<!-- c -->",
            "<QB_RACK/>",
            "</QB_RACK>",
            "<QB_RACK>",
            "<UI_BLOB>",
            "</UI_BLOB>",
            "<UI_BLOB/>",
            "<ID key=\"eq\"/>",
            "<ID key=\"delay.9\"/>",
            " name=\"x\"",
            " formatVersion=\"1\"",
            " version=\"7\"",
            "\xEF\xBB\xBF",
            "\xC0\x80",
            "\xED\xA0\x80",
            "\xEF\xBF\xBE",
            "\xF4\x90\x80\x80",
            "\xC3\xA9",
            std::string_view ("\0", 1), // a zero byte
            "FFFFFFFF",
            "7F800000",
            "00000000",
            "3F800000",
            "-1",
            "1e309",
            "NaN",
        };

        const auto at = position (file);
        // Cases 0 to 4 each have one chance in eight; the default takes the other three, so token
        // insertion is the most frequent mutation.
        switch (below (8))
        {
            case 0: // flip one byte
                // The position may be the end of the file, where there is no byte to change; the
                // file then stays as it is.
                if (at < file.size())
                    file[at] = (char) below (256);
                return file;
            case 1: // truncate
                return file.substr (0, at);
            case 2: // drop a span
                return file.erase (std::min (at, file.size()), 1 + below (64));
            case 3: // repeat a span
            {
                // Always a valid start, because the file isn't empty here. substr shortens the
                // span at the end of the file.
                const auto from = below (file.size());
                const auto span = file.substr (from, 1 + below (200));
                return file.insert (std::min (at, file.size()), span);
            }
            case 4: // many nested elements
            {
                std::string deep;
                // From 1 to 80 levels, which lies on both sides of the preflight's limit of 64.
                const auto depth = 1 + below (80);
                for (size_t i = 0; i < depth; ++i)
                    deep += "<e>";
                for (size_t i = 0; i < depth; ++i)
                    deep += "</e>";
                return file.insert (std::min (at, file.size()), deep);
            }
            default: // an XML construct or an odd encoding
            {
                const std::string token (tokens[below (std::size (tokens))]);
                return file.insert (std::min (at, file.size()),
                                    token.empty() ? std::string (1, '\0') : token);
            }
        }
    }
};
} // namespace

TEST (ChainPresetMutation, HostileFilesNeverCrashOrYieldAnInvalidSession)
{
    const auto& table = qb::test::schemaTable();

    std::vector<std::string> seeds;
    for (const auto& factory : factoryChainPresets (table))
        seeds.push_back (qb::test::bytesOf (factory.bytes));
    int n = 0;
    // The ampersand in the name puts an escaped entity into each of these files for the mutations
    // to break.
    for (const auto& session : qb::test::seedSessions (table))
        seeds.push_back (qb::test::encodedPreset ({"Seed " + juce::String (++n) + " & \xC3\xA9", session}));

    ChainPreset sentinel{"sentinel", qb::test::factorySession()};
    sentinel.state.scalarBits[0] ^= 1u; // unlike anything a file decodes to

    // Unmutated seeds must all decode; otherwise refusals in the main loop would say nothing about
    // the mutations.
    for (const auto& seed : seeds)
    {
        auto out = sentinel;
        ASSERT_TRUE (qb::test::decodeText (seed, out).wasOk());
    }

    FileMutator mutator (kSeed);
    // Failures are counted and checked after the loop, so one defect doesn't print thousands of
    // messages.
    int accepted = 0, refused = 0, changedOnRefusal = 0, invalidAccepted = 0;
    const auto start = std::chrono::steady_clock::now();

    // Shared by all rounds to save a copy on each refusal. It must match the sentinel at the start
    // of every round, which is why both branches below restore it after a change.
    auto out = sentinel;
    for (int i = 0; i < kFileCount; ++i)
    {
        // Takes the seeds in turn; mutate receives a copy, so they stay intact for later rounds.
        const auto file = mutator.mutate (seeds[(size_t) i % seeds.size()]);
        if (qb::test::decodeText (file, out).wasOk())
        {
            ++accepted;
            // A validateState result of 0 means that the session is valid.
            if (out.name.trim().isEmpty() || qb::rack::schema::validateState (out.state, table) != 0)
                ++invalidAccepted;
            out = sentinel;
        }
        else
        {
            ++refused;
            if (out.name != sentinel.name || out.state.scalarBits != sentinel.state.scalarBits ||
                out.state.focus != sentinel.state.focus || out.state.live != sentinel.state.live)
            {
                ++changedOnRefusal;
                // Without this reset, one changed preset would be counted again at each later
                // refusal.
                out = sentinel;
            }
        }
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::cout << "[ mutation ] " << kFileCount << " files: " << accepted << " accepted, " << refused
              << " refused in " << seconds << " s\n";
    // A crash or a hang has no check of its own: either one keeps the test from getting this far.
    // The time is printed but not limited.
    EXPECT_EQ (invalidAccepted, 0);
    EXPECT_EQ (changedOnRefusal, 0);
    EXPECT_GT (refused, kFileCount / 2) << "the mutations must mostly break the files";
    // Also keeps the check of accepted files from passing merely because there were none.
    EXPECT_GT (accepted, 0) << "some mutations (in comments or white space) keep a file valid";
}
