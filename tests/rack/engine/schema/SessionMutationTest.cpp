// Hostile host sessions: blobs derived from valid sessions of every wire version by truncation,
// byte flips, duplicated or dropped elements, swapped attribute values, broken UTF-8 and huge
// counts and lengths. Every blob goes the whole way a host load goes; none may crash, hang or change the
// current session unless it is a valid session itself. Fixed seed: the same blobs on every run.

#include "rack/engine/schema/TypedUiCodec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/rack/engine/schema/SessionLabelsChecks.h"
#include "tests/rack/engine/schema/SessionLoadPath.h"
#include "tests/rack/engine/schema/SessionMutator.h"
#include "tests/rack/engine/schema/SessionSeeds.h"
#include "tests/rack/engine/schema/SessionTestSupport.h"

using namespace qb::rack::schema;
using qb::test::ident;
using qb::test::schemaTable;

namespace
{
constexpr int kBlobCount = 100000;
constexpr std::uint32_t kSeed = 0x5142A0C7;

/** JUCE's own UTF-8 check of the text a blob's header counts, up to its first zero byte (where
    the parser stops). */
bool textIsUtf8 (const std::string& blob)
{
    if (blob.size() <= 8)
        return true;
    std::uint32_t length;
    std::memcpy (&length, blob.data() + 4, 4);
    length = juce::ByteOrder::swapIfBigEndian (length);
    const auto counted = std::min<std::uint64_t> (length, blob.size() - 8);
    return juce::CharPointer_UTF8::isValidString (blob.data() + 8, (int) counted);
}

} // namespace

TEST (SessionMutation, HostileBlobsNeverCrashHangOrChangeTheCurrentSession)
{
    const auto& table = schemaTable();
    const auto seeds = qb::test::seedSessions (table);

    std::vector<std::string> seedBlobs;
    for (const auto& seed : seeds)
    {
        const auto blob = qb::test::sessionBlob (seed, table);
        ASSERT_GT (blob.getSize(), 8u);
        seedBlobs.emplace_back (static_cast<const char*> (blob.getData()), blob.getSize());
    }

    // Every seed loads as it is, in both modes.
    for (size_t i = 0; i < seedBlobs.size(); ++i)
    {
        for (const auto mode : {LoadMode::Replace, LoadMode::Merge})
        {
            auto current = qb::test::factorySession();
            ASSERT_EQ (
                qb::test::loadSessionBlob (seedBlobs[i].data(), seedBlobs[i].size(), table, current, mode), 0)
                << "seed " << i;
        }
    }

    // Single-threaded on purpose: JUCE's identifier pool takes a process-wide lock for every
    // element and attribute name, so threads only contend.
    qb::test::SessionMutator mutator (kSeed);
    const auto base = qb::test::factorySession();
    auto current = base;
    int accepted = 0, refused = 0, changedOnRefusal = 0, invalidAccepted = 0, brokenUtf8Accepted = 0;

    for (int n = 0; n < kBlobCount; ++n)
    {
        const auto blob = mutator.mutate (seedBlobs[(size_t) n % seedBlobs.size()]);
        const auto mode = n % 3 == 0 ? LoadMode::Replace : LoadMode::Merge;

        if (qb::test::loadSessionBlob (blob.data(), blob.size(), table, current, mode) == 0)
        {
            ++accepted;
            if (validateState (current, table) != 0)
                ++invalidAccepted;
            if (!textIsUtf8 (blob))
                ++brokenUtf8Accepted;
            current = base;
        }
        else
        {
            ++refused;
            if (!qb::test::sameSession (current, base))
            {
                ++changedOnRefusal;
                current = base;
            }
        }
    }

    EXPECT_EQ (accepted + refused, kBlobCount);
    EXPECT_EQ (changedOnRefusal, 0);
    EXPECT_EQ (invalidAccepted, 0);
    // Without a sanitizer a read past the end of broken UTF-8 goes unseen; refusing it is the proof.
    EXPECT_EQ (brokenUtf8Accepted, 0);
    EXPECT_GT (refused, kBlobCount / 2) << "most mutations must be refused";
    EXPECT_GT (accepted, 0) << "some mutations stay valid sessions (a dropped parked module, a new value)";
    RecordProperty ("accepted", accepted);
}

TEST (SessionMutation, HostileNamesBesideTheSessionNeverCrashTouchTheSessionOrBreakTheNameRules)
{
    const auto& table = schemaTable();
    const auto session = qb::test::factorySession();
    const auto sessionBlob = qb::test::sessionBlob (session, table);

    // Seeds: the names saves write, a window among them (qb::test::seedLabels).
    std::vector<std::string> seeds;
    for (const auto& labels : qb::test::seedLabels())
    {
        juce::MemoryBlock container;
        appendSessionLabels (labels, container);
        seeds.emplace_back (static_cast<const char*> (container.getData()), container.getSize());
    }

    qb::test::SessionMutator mutator (kSeed ^ 0x1abe15u);
    constexpr int kNamesCount = 20000;
    int accepted = 0, refused = 0, sessionsRefused = 0, rulesBroken = 0;
    for (int n = 0; n < kNamesCount; ++n)
    {
        const auto names = mutator.mutate (seeds[(size_t) n % seeds.size()]);
        juce::MemoryBlock blob (sessionBlob);
        blob.append (names.data(), names.size());

        // The session reader never sees the names: it reads the session whatever follows.
        auto current = qb::test::factorySession();
        if (qb::test::loadSessionBlob (blob.getData(), blob.getSize(), table, current, LoadMode::Replace) !=
                0 ||
            !qb::test::sameSession (current, session))
            ++sessionsRefused;

        if (const auto labels = readSessionLabels (blob.getData(), blob.getSize()))
        {
            ++accepted;
            if (!qb::test::labelsFollowTheNameRules (*labels))
                ++rulesBroken;
        }
        else
        {
            ++refused;
        }
    }

    EXPECT_EQ (sessionsRefused, 0);
    EXPECT_EQ (rulesBroken, 0);
    EXPECT_GT (refused, kNamesCount / 4) << "many mutations must be refused";
    EXPECT_GT (accepted, 0) << "some mutations stay readable names";
    RecordProperty ("accepted", accepted);
}
