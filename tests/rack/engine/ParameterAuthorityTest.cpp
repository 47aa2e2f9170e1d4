/*
 * Pins the rules of the rack's parameter store. The current frame holds a session's values in
 * cells, grouped in 72 banks, and the host parameters read and write those cells directly. A new
 * frame is built from a session and, if given, a previous frame whose banks, cells and sources it
 * can share; publish puts a new frame in the current one's place. Replaced frames stay until
 * collect frees them, which an open read section or a pin puts off. One fixture works on the bare
 * store, the other registers the host parameters first.
 */
#include "EngineTestSupport.h"

#include "rack/engine/schema/SessionXmlCodec.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <future>
#include <limits>
#include <thread>

namespace
{
using namespace qb::test;
using qb::rack::schema::kScalarCount;

// For tests that need no host: nothing is registered, so looking up a host parameter gives null.
struct AuthorityFixture : public ::testing::Test
{
    TestAuthority authority;
};

struct RegisteredFixture : public ::testing::Test
{
    // Declared before the authority, so it is destroyed after the authority that registered its
    // parameters with it.
    HostStub host;
    TestAuthority authority;

    RegisteredFixture() { authority.registerParameters (host); }

    ParameterAuthority::HostParameter& hostAt (const juce::String& hostId)
    {
        // An unknown id and a parameter of another type both end up null here; the throw fails the
        // test with the id instead of handing out a reference to nothing.
        auto* p = dynamic_cast<ParameterAuthority::HostParameter*> (authority.parameter (hostId));
        if (p == nullptr)
            throw std::runtime_error ("no host parameter " + hostId.toStdString());
        return *p;
    }
};

//==============================================================================
TEST_F (AuthorityFixture, TheFirstFrameIsTheUnstagedFactorySession)
{
    // Constructing the authority already publishes one frame, so there is a current one before a
    // test calls publish.
    EXPECT_EQ (authority.commitCount.load(), 1u);
    authority.withCurrent (
        [] (auto& frame)
        {
            EXPECT_EQ (frame.payload, nullptr);
            EXPECT_EQ (frame.focusedBank.load(), 0);
            const std::vector<Identity> chain{
                identityOf (ModuleType::Color, 1), identityOf (ModuleType::Eq, 1),
                identityOf (ModuleType::Comp, 1), identityOf (ModuleType::Limit, 1)};
            EXPECT_EQ (frame.state.live, chain);
            return 0;
        });
    for (auto* p : authority.hostParameters)
        ASSERT_EQ (p, nullptr);
    EXPECT_EQ (authority.parameter ("rack.bypass"), nullptr);
}

TEST_F (AuthorityFixture, RegistrationHappensOnceInDescriptorOrder)
{
    HostStub host;
    authority.registerParameters (host);

    const auto& params = host.getParameters();
    ASSERT_EQ (params.size(), kScalarCount);
    // The row number indexes descriptors, bindings and scalars alike, so the host's parameter
    // order has to follow it.
    for (int i = 0; i < kScalarCount; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        ASSERT_EQ (p->getParameterID(), authority.descriptors[(size_t) i].hostId) << i;
        ASSERT_EQ (p->getVersionHint(), authority.descriptors[(size_t) i].generation) << i;
    }
    EXPECT_EQ (authority.parameter ("rack.bypass"), params[448]);
    EXPECT_EQ (authority.rowOf ("rack.bypass"), 448);
    EXPECT_EQ (authority.parameter ("rack.nothing"), nullptr);

    try
    {
        authority.registerParameters (host);
        FAIL() << "a second registration must throw";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "Rozu parameters already registered");
    }
    // The refused call must not have added some of the parameters before it threw.
    EXPECT_EQ (host.getParameters().size(), kScalarCount);
}

TEST_F (RegisteredFixture, HostParametersCarryModuleNamesAndTheKindsOwnTexts)
{
    struct Row
    {
        const char* hostId;
        const char* name;
    };
    // Ordinal 1 is left out of the host id but shown in the name: "rack.power.eq" is "EQ 1:
    // Power", while "comp.2.threshold_db" has its 2 in both.
    const Row rows[] = {{"rack.bypass", "Rozu: Bypass"},
                        {"eq.b00_active", "EQ 1: Band 0 Active"},
                        {"comp.2.threshold_db", "Comp 2: Threshold"},
                        {"rack.power.delay.3", "Delay 3: Power"},
                        {"rack.power.eq", "EQ 1: Power"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.hostId);
        auto& p = hostAt (row.hostId);
        EXPECT_EQ (p.getName (1024), row.name);
    }

    // Texts, traits and ranges are the module kind's own parameter's.
    auto& threshold = hostAt ("comp.2.threshold_db");
    auto& layout = threshold.getLayoutParameter();
    // The layout parameter keeps the kind's own id, without module or ordinal; the host parameter
    // answers with its texts, steps and default.
    EXPECT_EQ (layout.getParameterID(), "threshold_db");
    for (float v : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ (threshold.getText (v, 1024), layout.getText (v, 1024));
    EXPECT_EQ (threshold.getNumSteps(), layout.getNumSteps());
    EXPECT_EQ (threshold.getDefaultValue(), layout.getDefaultValue());
    EXPECT_EQ (threshold.getLabel(), layout.getLabel());
    EXPECT_EQ (threshold.getCurrentValueAsText(), layout.getText (threshold.getValue(), 1024));
}

// EQ 1's power is ranged by "meta.eqPower" (default on) while EQ 2 to EQ 8 use "meta.power"
// (default off), yet the factory session stores every EQ power switch on. Both sides are
// deliberate and stored sessions depend on them; this test pins them.
TEST_F (RegisteredFixture, EqOnePowerIsBoundToTheEqPowerSwitchAndTheOtherEqsToTheGeneralOne)
{
    EXPECT_EQ (authority.bindings[449].meta, &authority.metadata->eqPower);
    EXPECT_EQ (authority.bindings[449].meta->getParameterID(), "meta.eqPower");
    EXPECT_EQ (hostAt ("rack.power.eq").getDefaultValue(), 1.0f);

    for (int ordinal = 2; ordinal <= 8; ++ordinal)
    {
        SCOPED_TRACE (ordinal);
        const auto id = "rack.power.eq." + juce::String (ordinal);
        const auto row = authority.rowOf (id);
        EXPECT_EQ (authority.bindings[(size_t) row].meta, &authority.metadata->power);
        // The host's default comes from the bound metadata parameter, not from the descriptor
        // table, which is why the two differ here.
        EXPECT_EQ (hostAt (id).getDefaultValue(), 0.0f);
        EXPECT_EQ (authority.descriptors[(size_t) row].defaultValue, 1.0f)
            << "the table copies EQ 1's on default";
        EXPECT_EQ (authority.snapshot().scalarBits[(size_t) row], bitsOf (1.0f))
            << "the factory session stores it on";
    }
    EXPECT_EQ (authority.bindings[448].meta, &authority.metadata->bypass);
    // Bank -1 marks a row that belongs to no module, so it must not be used as an index into the
    // banks.
    EXPECT_EQ (authority.bindings[448].bank, -1);
}

TEST_F (RegisteredFixture, HostWritesOutsideZeroToOneAreIgnoredAndNegativeZeroIsAccepted)
{
    auto& threshold = hostAt ("comp.threshold_db");
    auto& power = hostAt ("rack.power.comp");
    // 0.25 lies away from both ends, so a bad write that was clamped to 0 or 1 would show just as
    // well as one that was stored.
    threshold.setValue (0.25f);
    power.setValue (1.0f);

    struct Row
    {
        const char* label;
        float value;
    };
    // 1.0000001f is the next float above 1, so the upper limit has no slack.
    const Row rows[] = {{"1.0000001", 1.0000001f},
                        {"-0.1", -0.1f},
                        {"NaN", std::numeric_limits<float>::quiet_NaN()},
                        {"infinity", std::numeric_limits<float>::infinity()}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        threshold.setValue (row.value);
        power.setValue (row.value);
        EXPECT_FLOAT_EQ (threshold.getValue(), 0.25f);
        EXPECT_EQ (power.getValue(), 1.0f);
    }

    power.setValue (-0.0f);
    EXPECT_EQ (power.getValue(), 0.0f);
    // The word for 0.0 is 0, while -0.0 has its sign bit set, so this checks that the sign is
    // dropped on the way into the cell.
    EXPECT_EQ (authority.snapshot().scalarBits[(size_t) authority.rowOf ("rack.power.comp")], 0u);
}

TEST_F (RegisteredFixture, AHostWriteLandsInThePublishedCellAndMarksValuesChanged)
{
    // Still false after registration, so it is the host's write that sets it.
    EXPECT_FALSE (authority.valuesChanged.load());
    auto& threshold = hostAt ("comp.threshold_db");
    threshold.setValue (0.5f);
    EXPECT_TRUE (authority.valuesChanged.load());

    const auto row = authority.rowOf ("comp.threshold_db");
    authority.withCurrent (
        [&] (auto& frame)
        {
            // The write goes into the frame that is already current, so its readers get it without
            // a new publish. processingValue must equal the layout parameter's own conversion
            // exactly.
            auto* cell = frame.scalars[(size_t) row];
            EXPECT_FLOAT_EQ (cell->getValue(), 0.5f);
            EXPECT_EQ (cell->processingValue(), threshold.getLayoutParameter().convertFrom0to1 (0.5f));
            return 0;
        });
}

TEST_F (RegisteredFixture, SaveEncodesThePublishedSessionWithLiveValues)
{
    hostAt ("comp.threshold_db").setValue (0.5f);
    juce::ValueTree saved;
    ASSERT_TRUE (authority.save (saved));
    EXPECT_TRUE (saved.hasType ("QB_RACK"));

    qb::rack::schema::SessionState decoded;
    // decodeV3 gives 0 on success. The words are compared with a snapshot taken now, so the tree
    // must hold the host's 0.5 and not the value the frame was built with.
    ASSERT_EQ (qb::rack::schema::decodeV3 (saved, authority.descriptors, decoded), 0);
    const auto now = authority.snapshot();
    EXPECT_EQ (decoded.scalarBits, now.scalarBits);
    EXPECT_EQ (decoded.live, now.live);
    EXPECT_EQ (decoded.focus, "eq");

    // Closing the domain leaves no current frame. save then has only an empty session to encode,
    // and must fail without touching the caller's tree.
    authority.domain.close();
    juce::ValueTree untouched ("KEEP");
    EXPECT_FALSE (authority.save (untouched)) << "the empty session's zero words do not validate";
    EXPECT_TRUE (untouched.hasType ("KEEP"));
}

TEST_F (RegisteredFixture, WithoutAPublishedFrameReadsGiveDefaultsAndWritesAreDropped)
{
    auto& threshold = hostAt ("comp.threshold_db");
    threshold.setValue (0.9f);
    // The 0.9 lived in a cell of the frame that is now gone, so reads fall back to the layout's
    // default, and the 0.1 written below has no cell to land in.
    authority.domain.close();
    EXPECT_EQ (threshold.getValue(), threshold.getLayoutParameter().getDefaultValue());
    threshold.setValue (0.1f);
    EXPECT_EQ (threshold.getValue(), threshold.getLayoutParameter().getDefaultValue());

    const auto empty = authority.snapshot();
    EXPECT_EQ (empty.version, 6);
    EXPECT_TRUE (empty.live.empty());
    EXPECT_TRUE (
        std::all_of (empty.scalarBits.begin(), empty.scalarBits.end(), [] (auto w) { return w == 0u; }));
}

TEST_F (RegisteredFixture, HostReadsAndWritesAllocateNothingAndTakeNoLock)
{
    auto& threshold = hostAt ("comp.threshold_db");
    auto& bypass = hostAt ("rack.bypass");

    // Another thread holds the authority's mutex throughout: a lock would deadlock the test.
    std::promise<void> locked, release;
    // The mutex is recursive, so a lock held by the test's own thread would let another one
    // through unnoticed. It has to be held elsewhere.
    std::thread holder (
        [&]
        {
            std::lock_guard<std::recursive_mutex> lock (authority.mutex);
            locked.set_value();
            release.get_future().wait();
        });
    // Without this wait the loop could run before the mutex is taken and would prove nothing.
    locked.get_future().wait();

    float sum = 0.0f;
    {
        // Its scope closes before the thread is released and joined, so whatever those steps
        // allocate is not counted.
        AllocationCounter counter;
        for (int i = 0; i < 200; ++i)
        {
            threshold.setValue ((float) i / 200.0f);
            bypass.setValue ((float) (i % 2));
            sum += threshold.getValue() + bypass.getValue();
        }
        EXPECT_EQ (counter.count(), 0u);
    }
    // Has to come before the join, since the holder waits for it.
    release.set_value();
    holder.join();
    EXPECT_TRUE (std::isfinite (sum));
}

//==============================================================================
TEST_F (AuthorityFixture, CollectFreesNothingWhileAReaderIsInsideAndNeverTheCurrentOrAPinnedFrame)
{
    // Two publishes leave two replaced frames. An open read section holds both back, even though
    // it was entered after they were replaced; once it closes, collect frees 2 and then finds
    // nothing more.
    ASSERT_TRUE (authority.publish());
    ASSERT_TRUE (authority.publish());
    {
        ParameterAuthority::Domain::ReadSection section (authority.domain);
        EXPECT_EQ (authority.collect(), 0);
    }
    EXPECT_EQ (authority.collect(), 2);
    EXPECT_EQ (authority.collect(), 0);

    // Declared outside the section, because a pin goes on protecting its frame after the read
    // section that made it has closed.
    ParameterAuthority::Domain::Pin pin;
    {
        ParameterAuthority::Domain::ReadSection section (authority.domain);
        pin = section.pin();
    }
    // The pinned frame and the one published after it are now both replaced. The first collect
    // frees the unpinned one, and the pinned one follows after its release, which leaves just the
    // current frame.
    ASSERT_TRUE (authority.publish());
    ASSERT_TRUE (authority.publish());
    EXPECT_EQ (authority.collect(), 1);
    EXPECT_EQ (authority.collect(), 0);
    pin.release();
    EXPECT_EQ (authority.collect(), 1);
    EXPECT_EQ (authority.domain.size(), 1u);
}

TEST_F (AuthorityFixture, BuildingWithEveryReuseFlagSharesBanksSourcesAndTokens)
{
    // `c` refers straight into the current frame, so the Hold is taken first and lives to the end
    // of the test.
    ParameterAuthority::Hold hold (authority);
    auto& c = authority.current();
    const auto s = c.snapshot();
    const auto reuse = TestAuthority::allBanks (true);

    // The arguments are the session, the previous frame, the banks to share with it, whether to
    // share its bypass cell, and the scalars to give fresh cells.
    auto shared = authority.build (s, &c, &reuse, true, nullptr);
    for (size_t b = 0; b < 72; ++b)
    {
        ASSERT_EQ (shared->banks[b], c.banks[b]);
        ASSERT_EQ (shared->sources[b], c.sources[b]);
        ASSERT_EQ (shared->processorTokens[b], c.processorTokens[b]);
    }
    EXPECT_EQ (shared->bypass, c.bypass);
    for (size_t i = 0; i < (size_t) kScalarCount; ++i)
        ASSERT_EQ (shared->scalars[i], c.scalars[i]);

    // The bypass is in no bank, so it has a flag of its own. Row 448 must then point at the new
    // cell, or access by row would go on using the old one.
    auto ownBypass = authority.build (s, &c, &reuse, false, nullptr);
    EXPECT_NE (ownBypass->bypass, c.bypass);
    EXPECT_EQ (ownBypass->scalars[448], ownBypass->bypass.get());

    // Without reuse flags the banks are made anew, with new tokens, although the session is the
    // same.
    auto fresh = authority.build (s, &c, nullptr, false, nullptr);
    for (size_t b = 0; b < 72; ++b)
        ASSERT_NE (fresh->banks[b]->token, c.banks[b]->token);
}

TEST_F (AuthorityFixture, ARefreshFlagGivesOneScalarAFreshCellInACopyOfTheBank)
{
    ParameterAuthority::Hold hold (authority);
    auto& c = authority.current();
    auto s = c.snapshot();
    const auto row = authority.rowOf ("comp.threshold_db");
    // The session stores plain values in the parameter's own unit, not the host's 0 to 1.
    s.scalarBits[(size_t) row] = bitsOf (-30.0f);
    const auto reuse = TestAuthority::allBanks (true);
    ParameterAuthority::ScalarFlags refresh{};
    refresh[(size_t) row] = true;

    auto next = authority.build (s, &c, &reuse, true, &refresh);
    const auto b = (size_t) authority.bindings[(size_t) row].bank;
    // The bank has to be a copy, because the current frame still uses the original with the old
    // cell. Token and ui carry over, and the source made for the bank goes on matching.
    EXPECT_NE (next->banks[b], c.banks[b]);
    EXPECT_EQ (next->banks[b]->token, c.banks[b]->token);
    EXPECT_EQ (next->banks[b]->ui, c.banks[b]->ui);
    // A cell is shared exactly when its row is not the refreshed one.
    for (auto index : authority.bankScalars[b])
        EXPECT_EQ (next->scalars[(size_t) index] == c.scalars[(size_t) index], index != row);
    EXPECT_EQ (next->scalars[(size_t) row]->plainValue(), -30.0f);
    EXPECT_TRUE (c.sources[b]->matches (next.get())) << "the bank's source still matches";
}

TEST_F (AuthorityFixture, OnlyLiveBanksKeepProcessorSourcesAndOnlyNewDelayBanksBumpTheirUiRevision)
{
    ParameterAuthority::Hold hold (authority);
    auto& c = authority.current();
    auto s = c.snapshot();
    const auto delay1 = identityOf (ModuleType::Delay, 1);
    const auto delay2 = identityOf (ModuleType::Delay, 2);
    // Delay 1 is live, while Delay 2 is only used and reserved, which is enough for its bank to
    // bump.
    s.live.push_back (delay1);
    s.used.push_back (delay1);
    s.used.push_back (delay2);
    s.reserved.push_back (delay1);
    s.reserved.push_back (delay2);

    auto first = authority.build (s, &c, nullptr, true, nullptr);
    authority.createProcessorSource (*first, delay1);
    EXPECT_NE (first->processorTokens[8], nullptr);

    for (size_t b = 0; b < 72; ++b)
    {
        // Banks run through the nine kinds for one ordinal after another. Delay is kind 8, so
        // Delay 1 is bank 8 and Delay 2 is 9 + 8 = 17. Nothing is reused, so the other 70 banks
        // are new as well, yet must not bump.
        const bool delayUsed = b == 8 || b == 17;
        ASSERT_EQ (first->uiRevisionBump[b], delayUsed) << b;
    }
    auto unstaged = authority.build (s, nullptr, nullptr, true, nullptr);
    EXPECT_FALSE (unstaged->uiRevisionBump[8]) << "no previous frame: no bump";

    // Delay 1 parked: its processor-only source and token are dropped.
    auto parked = s;
    // delay1 was added to the chain last, so this takes out just that one; it stays used and
    // reserved.
    parked.live.pop_back();
    const auto reuse = TestAuthority::allBanks (true);
    auto next = authority.build (parked, first.get(), &reuse, true, nullptr);
    EXPECT_EQ (next->processorTokens[8], nullptr);
    EXPECT_EQ (next->processorSources[8], nullptr);
    EXPECT_FALSE (next->uiRevisionBump[8]) << "a shared bank never bumps";
}

/** Adjusts the captured session as a running Delay would. */
struct AdjustingPayload final : public ParameterAuthority::Frame::Payload
{
    // -1 leaves the captured session as it is.
    int row = -1;
    float value = 0.0f;
    // Borrowed: it must outlive the payload's last call, or be null to log nothing.
    std::vector<std::string>* log = nullptr;
    std::string name;

    void adjustCapturedState (qb::rack::schema::SessionState& state) override
    {
        if (row >= 0)
            state.scalarBits[(size_t) row] = bitsOf (value);
    }
    void beginExternalRecall (const ParameterAuthority::BankFlags& banks) override { note ("begin", banks); }
    void endExternalRecall (const ParameterAuthority::BankFlags& banks) override { note ("end", banks); }
    void syncUiFromSource (Identity) override {}

    // Adds one line per call: a payload named "a" that is given the flags of banks 8 and 17 logs
    // "a begin 8 17".
    void note (const char* what, const ParameterAuthority::BankFlags& banks)
    {
        if (log == nullptr)
            return;
        std::string s = name + " " + what;
        for (size_t b = 0; b < banks.size(); ++b)
            if (banks[b])
                s.append (" ").append (std::to_string (b));
        log->push_back (s);
    }
};

TEST_F (AuthorityFixture, AFrameSnapshotTakesFocusUiTreesAndThePayloadsAdjustment)
{
    ParameterAuthority::Hold hold (authority);
    auto s = authority.current().snapshot();
    const auto eq1 = identityOf (ModuleType::Eq, 1);
    const auto eq2 = identityOf (ModuleType::Eq, 2);
    s.used.push_back (eq2);
    s.reserved.push_back (eq2);
    juce::ValueTree tree ("UI");
    tree.setProperty ("dock", 1, nullptr);
    s.eqUi.push_back ({eq1, tree});

    auto frame = authority.build (s, nullptr, nullptr, false, nullptr);
    frame->focusedBank.store (5); // Color 1
    const auto row = authority.rowOf ("comp.threshold_db");
    auto payload = std::make_unique<AdjustingPayload>();
    payload->row = row;
    payload->value = -12.5f;
    // The frame owns the payload from here on, and its snapshot lets the payload adjust the
    // captured session.
    frame->payload = std::move (payload);

    ParameterAuthority::ScalarFlags changed{};
    std::array<ScalarValue::Snapshot, kScalarCount> words{};
    // Both outputs are optional. `changed` marks the rows whose words the payload altered, and
    // `words` receives what the cells held.
    const auto captured = frame->snapshot (&changed, &words);
    // Focus is kept as a bank number but captured as the name of the kind.
    EXPECT_EQ (captured.focus, "color");
    ASSERT_EQ (captured.eqUi.size(), 1u) << "EQ 2 is used but has no tree";
    EXPECT_EQ (captured.eqUi[0].identity, eq1);
    EXPECT_TRUE (captured.eqUi[0].ui.isEquivalentTo (tree));
    // == on a ValueTree asks whether both refer to the same node, while isEquivalentTo compares
    // the contents.
    EXPECT_FALSE (captured.eqUi[0].ui == tree) << "a deep copy, not the stored tree";
    EXPECT_EQ (captured.scalarBits[(size_t) row], bitsOf (-12.5f));
    for (int i = 0; i < kScalarCount; ++i)
        ASSERT_EQ (changed[(size_t) i], i == row) << i;
    EXPECT_EQ (words[(size_t) row].plain, s.scalarBits[(size_t) row])
        << "snapshots hold the words before the adjustment";
    // Each cell gives two words: `plain` is the value as the session stores it, `snapped` the one
    // processing reads.
    EXPECT_EQ (words[(size_t) row].snapped, bitsOf (frame->scalars[(size_t) row]->processingValue()));
}

} // namespace
