/*
 * Checks what a commit does around the moment a frame goes live: which values the host is told, in
 * what order the outgoing and incoming payloads are bracketed, when a UI delivery is requested,
 * and that a failure leaves the old frame in place. Registering the parameters in the fixture
 * already counts as commit 1, so the first publication in a test is commit 2. Payloads of
 * successive frames write to one shared log, and the order of its lines is what the tests compare.
 */
#include "EngineTestSupport.h"

#include <future>
#include <thread>

namespace
{
using namespace qb::test;
using BankSource = ParameterAuthority::BankSource;
using qb::rack::schema::kScalarCount;

/** A payload that logs the recall brackets it receives. */
struct RecordingPayload final : public ParameterAuthority::Frame::Payload
{
    RecordingPayload (std::string n, std::vector<std::string>& l)
        : name (std::move (n))
        , log (l)
    {
    }

    // Stands in for a running processor whose value differs from the stored one: it overwrites one
    // captured word, and leaves the session alone while the row is negative.
    void adjustCapturedState (qb::rack::schema::SessionState& state) override
    {
        if (adjustRow >= 0)
            state.scalarBits[(size_t) adjustRow] = bitsOf (adjustTo);
    }
    void beginExternalRecall (const ParameterAuthority::BankFlags& b) override { note ("begin", b); }
    void endExternalRecall (const ParameterAuthority::BankFlags& b) override { note ("end", b); }
    void syncUiFromSource (Identity) override {}

    // Writes the payload's name, the bracket and the flagged banks in ascending order, as in "plan
    // begin 8". With no bank flagged the line ends after the bracket, as in "first begin".
    void note (const char* what, const ParameterAuthority::BankFlags& banks)
    {
        std::string s = name + " " + what;
        for (size_t b = 0; b < banks.size(); ++b)
            if (banks[b])
                s.append (" ").append (std::to_string (b));
        log.push_back (s);
    }

    std::string name;
    std::vector<std::string>& log;
    int adjustRow = -1;
    float adjustTo = 0.0f;
};

struct CommitFixture : public ::testing::Test
{
    // Declared before the authority, so the host is destroyed after the authority that registered
    // parameters in it.
    HostStub host;
    TestAuthority authority;
    std::vector<std::string> log;
    const Identity delay1 = identityOf (ModuleType::Delay, 1);

    CommitFixture() { authority.registerParameters (host); }

    // The name is captured by copy because the stager can outlive the string passed in; the log is
    // reached through the fixture.
    ParameterAuthority::Stager stagerNamed (const std::string& name)
    {
        return [this, name] (ParameterAuthority::Frame& f)
        { f.payload = std::make_unique<RecordingPayload> (name, log); };
    }

    /** The rebuild transaction: shares every bank and the bypass. */
    bool rebuild (const ParameterAuthority::Stager& stage)
    {
        return authority.publish (TestAuthority::allBanks (false), nullptr, stage);
    }

    // Only edits a copy of the session. A test must still publish it, and create the Delay's
    // processor source in its stager.
    qb::rack::schema::SessionState withDelayLive()
    {
        auto s = authority.snapshot();
        s.live.push_back (delay1);
        s.used.push_back (delay1);
        s.reserved.push_back (delay1);
        return s;
    }
};

TEST_F (CommitFixture, TheFirstRebuildTellsTheHostNoValuesAndBracketsOnlyTheNewPlan)
{
    // Drops anything the registration may have told the host, so that the list holds this commit's
    // messages alone.
    host.valueMessages.clear();
    ASSERT_TRUE (rebuild (stagerNamed ("first")));
    EXPECT_TRUE (host.valueMessages.empty()) << "every bank and the bypass are shared: views refresh only";
    EXPECT_EQ (authority.commitCount.load(), 2u);
    // A commit alone is no edit of the host's session (a host's load, the rack's rebuild): the
    // edits that are say so themselves.
    EXPECT_EQ (host.displayUpdates, 0);
    // The frame from the registration has no recording payload, so only the new one logs. No bank
    // number follows, as no source was created or retired.
    const std::vector<std::string> expected{"first begin", "first end"};
    EXPECT_EQ (log, expected);

    // A second commit brackets the outgoing plan too.
    log.clear();
    ASSERT_TRUE (rebuild (stagerNamed ("second")));
    // The brackets nest: the outgoing payload opens first and closes last, around the incoming
    // one.
    const std::vector<std::string> both{"first begin", "second begin", "second end", "first end"};
    EXPECT_EQ (log, both);
    EXPECT_EQ (authority.commitCount.load(), 3u);
}

TEST_F (CommitFixture, ChangedValuesAreToldToTheHostAndANewDelaySourceIsRecalled)
{
    auto s = withDelayLive();
    const auto row = authority.rowOf ("comp.threshold_db");
    s.scalarBits[(size_t) row] = bitsOf (-33.0f);
    auto replace = TestAuthority::allBanks (false);
    // Bank 1 holds the changed threshold and bank 8 belongs to the Delay going live. Other banks
    // stay shared with the current frame.
    replace[1] = true;
    replace[8] = true;
    host.valueMessages.clear();
    ASSERT_TRUE (authority.publish (replace, &s,
                                    [&] (ParameterAuthority::Frame& f)
                                    {
                                        authority.createProcessorSource (f, delay1);
                                        f.payload = std::make_unique<RecordingPayload> ("plan", log);
                                    }));

    const auto* hostParameter = authority.parameter ("comp.threshold_db");
    // Exactly one message for the row: a value told twice would fail here, where the search below
    // would stop at the first.
    ASSERT_EQ (std::count_if (host.valueMessages.begin(), host.valueMessages.end(),
                              [&] (auto& m) { return m.first == row; }),
               1);
    const auto told = std::find_if (host.valueMessages.begin(), host.valueMessages.end(),
                                    [&] (auto& m) { return m.first == row; });
    // The host is told normalised values, so the plain -33 dB is converted before comparing.
    EXPECT_FLOAT_EQ (told->second, hostParameter->convertTo0to1 (-33.0f));
    for (auto& m : host.valueMessages)
        EXPECT_TRUE (authority.bindings[(size_t) m.first].bank == 1 ||
                     authority.bindings[(size_t) m.first].bank == 8)
            << m.first;
    // Bank 1 got new values too, yet only bank 8, for which the stager created a processor source,
    // appears in the brackets.
    const std::vector<std::string> expected{"plan begin 8", "plan end 8"};
    EXPECT_EQ (log, expected);
    // Lets the delivery posted by the commit run before the fixture is destroyed.
    pumpMessages();
}

TEST_F (CommitFixture, ALiveDelayWhoseUiLagsGetsADeliveryRequestAtEveryCommit)
{
    const auto s = withDelayLive();
    auto replace = TestAuthority::allBanks (false);
    replace[8] = true;
    ASSERT_TRUE (authority.publish (
        replace, &s, [&] (ParameterAuthority::Frame& f) { authority.createProcessorSource (f, delay1); }));
    EXPECT_TRUE (authority.uiDelivery->pending[8])
        << "the bank's revision moved past what the new frame delivered";
    pumpMessages();
    // Running the posted message clears the request but does not bring the UI up to date, which is
    // why the next commit asks again although it replaces no bank.
    EXPECT_FALSE (authority.uiDelivery->pending[8]);

    ASSERT_TRUE (rebuild ({}));
    EXPECT_TRUE (authority.uiDelivery->pending[8]) << "still lagging: requested again";
    pumpMessages();
}

TEST_F (CommitFixture, AFailedDeliveryRequestPublishesNothing)
{
    const auto s = withDelayLive();
    auto replace = TestAuthority::allBanks (false);
    replace[8] = true;
    // Kept as an address: after the failed publication the very same frame must still be current.
    const auto* before = &authority.current();
    host.valueMessages.clear();

    // Without a message manager nothing can be posted.
    juce::MessageManager::deleteInstance();
    const auto ok = authority.publish (
        replace, &s, [&] (ParameterAuthority::Frame& f) { authority.createProcessorSource (f, delay1); });
    // Restored before the checks, because later tests pump messages and need a manager.
    juce::MessageManager::getInstance();

    EXPECT_FALSE (ok);
    EXPECT_EQ (&authority.current(), before);
    // Still the registration's commit; a failed one must not be counted.
    EXPECT_EQ (authority.commitCount.load(), 1u);
    EXPECT_TRUE (host.valueMessages.empty());
    EXPECT_EQ (host.displayUpdates, 0);
    EXPECT_FALSE (authority.uiDelivery->pending[8]);
}

TEST_F (CommitFixture, ForcedWritesChangeASharedScalarAfterPublicationAndAreToldAsPlainValues)
{
    const auto row = authority.rowOf ("rack.power.comp");
    auto* shared = &authority.current();
    auto* cell = shared->scalars[(size_t) row];
    // The switch starts at 0, so writing 1 is a real change and the checks below cannot pass by
    // themselves.
    EXPECT_EQ (cell->plainValue(), 0.0f);

    auto s = authority.snapshot();
    s.scalarBits[(size_t) row] = bitsOf (1.0f);
    // The entry names the cell and its row but carries no value; the 1.0 comes from the session
    // published with it.
    const ParameterAuthority::ForcedWrites forced{{cell, row}};
    host.valueMessages.clear();
    ASSERT_TRUE (authority.publish (TestAuthority::allBanks (false), &s, {}, TestAuthority::allBanks (false),
                                    nullptr, &forced));

    EXPECT_EQ (authority.current().scalars[(size_t) row], cell) << "the scalar is shared";
    EXPECT_EQ (cell->plainValue(), 1.0f);
    // The forced write must reach the value the processing reads as well as the plain one.
    EXPECT_EQ (cell->processingValue(), 1.0f);
    ASSERT_EQ (host.valueMessages.size(), 1u);
    EXPECT_EQ (host.valueMessages[0], std::make_pair (row, 1.0f));
}

TEST_F (CommitFixture, AStagingFailurePublishesNothing)
{
    const auto* before = &authority.current();
    // The stager throws before the frame goes live, and the exception passes through publish to
    // the caller.
    EXPECT_THROW (rebuild ([] (ParameterAuthority::Frame&) { throw std::runtime_error ("plan"); }),
                  std::runtime_error);
    EXPECT_EQ (&authority.current(), before);
    EXPECT_EQ (authority.commitCount.load(), 1u);

    std::unique_ptr<ParameterAuthority::Frame> none;
    // Calling commit directly needs the hold that publish otherwise takes. A null frame is refused
    // with false and does not throw.
    ParameterAuthority::Hold hold (authority);
    EXPECT_FALSE (authority.commit (none, {}, nullptr, nullptr, TestAuthority::allBanks (false), {}));
}

TEST_F (CommitFixture, RetiringADelaySourceFreezesItsValuesWithTheAdjustmentAndWithoutThePower)
{
    // Shares ownership of the source, so it can still be read after the frame that used it is
    // retired.
    std::shared_ptr<BankSource> processorSource;
    const auto s = withDelayLive();
    auto replace = TestAuthority::allBanks (false);
    replace[8] = true;
    const auto feedbackRow = authority.rowOf ("delay.feedback_pct");
    const auto timeRow = authority.rowOf ("delay.time_ms");
    ASSERT_TRUE (authority.publish (replace, &s,
                                    [&] (ParameterAuthority::Frame& f)
                                    {
                                        processorSource = authority.createProcessorSource (f, delay1);
                                        auto payload = std::make_unique<RecordingPayload> ("delay plan", log);
                                        payload->adjustRow =
                                            timeRow; // the running Delay uses another time than stored
                                        payload->adjustTo = 750.0f;
                                        f.payload = std::move (payload);
                                    }));
    // Moves the feedback away from the session's value through the host parameter; the word then
    // in the frame is what must be frozen.
    authority.parameter ("delay.feedback_pct")->setValue (0.5f);
    const auto feedbackWord = authority.current().scalars[(size_t) feedbackRow]->loadWord();

    // Stays held to the end of the test, while the publication below takes another on the same
    // thread.
    ParameterAuthority::Hold hold (authority);
    std::array<ScalarValue::Snapshot, kScalarCount> snaps{};
    const auto before = authority.current().snapshot (nullptr, &snaps);
    const auto terminal = processorSource->prepareTerminal (before, snaps);
    EXPECT_EQ (terminal.size(), authority.bankScalars[8].size() - 1) << "no power switch";
    // Terminal words are indexed by slot within the bank, not by row across the whole rack.
    const auto slotOf = [&] (int r) { return (size_t) authority.bindings[(size_t) r].slot; };
    EXPECT_EQ (terminal[slotOf (feedbackRow)], feedbackWord);
    // The payload's 750 ms replaces the stored time. The snapped part must match a word freshly
    // made from 750 with the same metadata, so both halves agree.
    EXPECT_EQ (ScalarValue::plainBits (terminal[slotOf (timeRow)]), bitsOf (750.0f));
    EXPECT_EQ (ScalarValue::snappedBits (terminal[slotOf (timeRow)]),
               ScalarValue::snappedBits (
                   ScalarValue::freshWord (*authority.bindings[(size_t) timeRow].meta, 750.0f)));

    // Parking the Delay retires the source: the outgoing plan is bracketed for its bank.
    log.clear();
    auto parked = authority.snapshot();
    // The Delay was appended last, so this removes it from the live list alone; it remains used
    // and reserved.
    parked.live.pop_back();
    ASSERT_TRUE (authority.publish (TestAuthority::allBanks (false), &parked, stagerNamed ("next")));
    const std::vector<std::string> expected{"delay plan begin 8", "next begin", "next end",
                                            "delay plan end 8"};
    EXPECT_EQ (log, expected);
    // The retired source now answers with its frozen words, so the reader gives the snapped 750 ms
    // and not the stored time.
    const auto reader = processorSource->findRawParameter ("time_ms");
    EXPECT_EQ (reader.read (reader.context),
               ScalarValue::toFloat (ScalarValue::snappedBits (terminal[slotOf (timeRow)])));
}

TEST_F (CommitFixture, CancellingWithoutAnOpenGestureTakesNoLock)
{
    auto source = authority.withCurrent ([] (auto& f) { return f.sources[1]; });
    // Looked up before the other thread takes the mutex, so that cancelGestures alone is tried
    // against the lock.
    ASSERT_NE (source->findParameter ("threshold_db"), nullptr);

    std::promise<void> locked, release;
    // The lock needs a thread of its own: the mutex is recursive, so this thread could simply take
    // it again and the test would prove nothing.
    std::thread holder (
        [&]
        {
            std::lock_guard<std::recursive_mutex> lock (authority.mutex);
            locked.set_value();
            release.get_future().wait();
        });
    locked.get_future().wait();
    source->cancelGestures(); // would block if it locked
    // Reached only if the cancel returned. Had it waited for the mutex, the test would hang here
    // and not fail.
    release.set_value();
    holder.join();
    SUCCEED();
}

} // namespace
