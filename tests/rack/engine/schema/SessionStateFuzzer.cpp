// libFuzzer target over everything that reads host session data: JUCE's binary XML container
// with the "QB_RACK" session (UTF-8 and lexical check, parse, content check, decode, merge) and
// the typed UI blobs of version 6. Built only with -DQB_BUILD_FUZZERS=ON and clang (with or
// without the tests); run by hand, e.g.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
//         -DCMAKE_CXX_COMPILER=clang++ -DQB_BUILD_FUZZERS=ON -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target session_state_fuzzer
//   mkdir -p corpus && QB_FUZZ_SEEDS=corpus build-fuzz/session_state_fuzzer -fork=2 \
//         -max_total_time=1200 -timeout=10 -malloc_limit_mb=256 -rss_limit_mb=2048 \
//         -dict=tests/rack/engine/schema/SessionStateFuzzer.dict corpus/
//
// With QB_FUZZ_SEEDS set, the program first writes its seeds into that folder: host blobs as
// saves write them (each seed session, bare and followed by the names of qb::test::seedLabels:
// an instance name, user and factory chain presets, a WINDOW element), the names containers
// alone for the entry that reads names beside a session, and a pick of each seed session for the
// structure-aware entry. Without seeds the fuzzer seldom gets past the session to the names.
//
// The first input byte picks the entry point: a raw host blob, raw typed-UI stream bytes, a
// valid session of some wire version put through the structure-aware mutator with the remaining
// bytes as its seed, or a valid session followed by the remaining bytes where the names the
// user gave stand. A refused input must leave the current session exactly as it was; an
// accepted typed UI blob must encode back to the same text; names beside a session never change
// how the session reads, and accepted ones follow the name rules. Anything else aborts.

#include "rack/engine/schema/TypedUiCodec.h"

#include "tests/rack/engine/schema/SessionLabelsChecks.h"
#include "tests/rack/engine/schema/SessionLoadPath.h"
#include "tests/rack/engine/schema/SessionMutator.h"
#include "tests/rack/engine/schema/SessionSeeds.h"
#include "tests/rack/engine/schema/SessionTestSupport.h"
#include "tests/support/FuzzSeeds.h"

#include <cstdlib>

namespace
{
using namespace qb::rack::schema;

struct Fixture
{
    const DescriptorTable& table = qb::test::schemaTable();
    SessionState factory = qb::test::factorySession();
    std::vector<std::string> seedBlobs;

    Fixture()
    {
        for (const auto& seed : qb::test::seedSessions (table))
        {
            const auto blob = qb::test::sessionBlob (seed, table);
            seedBlobs.emplace_back (static_cast<const char*> (blob.getData()), blob.getSize());
        }
    }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

void loadBlob (const char* data, size_t size, LoadMode mode)
{
    const auto& f = fixture();
    auto current = f.factory;
    const auto status = qb::test::loadSessionBlob (data, size, f.table, current, mode);

    if (status != 0 && !qb::test::sameSession (current, f.factory))
        std::abort(); // a refused load changed the current session
    if (status == 0 && validateState (current, f.table) != 0)
        std::abort(); // an accepted load left an invalid session

    if (const auto labels = readSessionLabels (data, size);
        labels && !qb::test::labelsFollowTheNameRules (*labels))
        std::abort(); // accepted names that the name rules would not give
}

void loadNamesBesideASession (const std::uint8_t* data, size_t size)
{
    const auto& f = fixture();
    std::string blob = f.seedBlobs.front();
    blob.append (reinterpret_cast<const char*> (data), size);

    auto current = f.factory;
    if (qb::test::loadSessionBlob (blob.data(), blob.size(), f.table, current, LoadMode::Replace) != 0)
        std::abort(); // the names changed how the session reads
    if (const auto labels = readSessionLabels (blob.data(), blob.size());
        labels && !qb::test::labelsFollowTheNameRules (*labels))
        std::abort();
}

void decodeUiBytes (const std::uint8_t* data, size_t size)
{
    const juce::ValueTree blob (
        "UI_BLOB", {{"encoding", "juce-valuetree-1"}, {"data", juce::Base64::toBase64 (data, size)}});
    juce::ValueTree tree, again;
    if (decodeTypedUi (blob, tree) != 0)
        return;
    if (encodeTypedUi (tree, again) != 0 || again["data"].toString() != blob["data"].toString())
        std::abort(); // an accepted blob must be canonical
}

void writeSeeds (const juce::File& folder)
{
    const auto& f = fixture();
    folder.createDirectory();
    const auto labels = qb::test::seedLabels();
    for (size_t s = 0; s < f.seedBlobs.size(); ++s)
    {
        const auto session = juce::String ((int) s);
        qb::test::writeFuzzSeed (folder, "blob-" + session, 0, f.seedBlobs[s]);
        qb::test::writeFuzzSeed (folder, "mutated-" + session, 2, std::string (1, (char) s));
        for (size_t l = 0; l < labels.size(); ++l)
        {
            juce::MemoryBlock blob (f.seedBlobs[s].data(), f.seedBlobs[s].size());
            appendSessionLabels (labels[l], blob);
            qb::test::writeFuzzSeed (folder, "blob-" + session + "-names-" + juce::String ((int) l), 0,
                                     {static_cast<const char*> (blob.getData()), blob.getSize()});
        }
    }
    for (size_t l = 0; l < labels.size(); ++l)
    {
        juce::MemoryBlock container;
        appendSessionLabels (labels[l], container);
        qb::test::writeFuzzSeed (folder, "names-" + juce::String ((int) l), 3,
                                 {static_cast<const char*> (container.getData()), container.getSize()});
    }
}
} // namespace

// libFuzzer's entry points (libFuzzer declares them nowhere).
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* folder = std::getenv ("QB_FUZZ_SEEDS"))
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto* rest = data + 1;
    const auto restSize = size - 1;
    const auto mode = (data[0] & 0x80) != 0 ? LoadMode::Merge : LoadMode::Replace;

    switch (data[0] % 4)
    {
        case 0:
            loadBlob (reinterpret_cast<const char*> (rest), restSize, mode);
            break;
        case 1:
            decodeUiBytes (rest, restSize);
            break;
        case 3:
            loadNamesBesideASession (rest, restSize);
            break;
        default:
        {
            if (restSize < 1)
                break;
            const auto& seeds = fixture().seedBlobs;
            std::uint32_t seed = 2166136261u;
            for (size_t i = 1; i < restSize; ++i)
                seed = (seed ^ rest[i]) * 16777619u;
            qb::test::SessionMutator mutator (seed);
            const auto blob = mutator.mutate (seeds[rest[0] % seeds.size()]);
            loadBlob (blob.data(), blob.size(), mode);
            break;
        }
    }
    return 0;
}
