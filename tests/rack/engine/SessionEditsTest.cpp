// Session edits and UI delivery on a headless authority: failed captures, native bank restores,
// rack A/B recalls that share banks, coalesced reloads, nested deliveries and teardown from
// inside a delivery.

#include "tests/rack/engine/EngineTestSupport.h"

#include "rack/engine/runtime/NativeCapture.h"

#include <stdexcept>

namespace
{
using namespace qb::test;
using qb::rack::runtime::ParameterAuthority;

/** A payload that can throw from captures and counts reloads; a reload may run a hook. */
class ProbePayload final : public ParameterAuthority::Frame::Payload
{
public:
    void adjustCapturedState (qb::rack::schema::SessionState&) override
    {
        if (throwOnCapture)
            throw std::logic_error ("Invalid native capture adjustment");
    }
    void beginExternalRecall (const ParameterAuthority::BankFlags&) override {}
    void endExternalRecall (const ParameterAuthority::BankFlags&) override {}
    void syncUiFromSource (Identity) override
    {
        // Counted before the hook runs, so a hook that shuts delivery down still leaves its own
        // reload in the count.
        ++reloads;
        if (onReload)
            onReload();
    }

    bool throwOnCapture = false;
    int reloads = 0;
    std::function<void()> onReload;
};

// Builds an authority whose published frame carries a ProbePayload. The host is declared first so
// that it is destroyed after the authority registered on it. probe is a borrowed pointer to the
// payload staged last; the frame owns that payload, so the pointer is good only while it lives.
struct EditsFixture : public ::testing::Test
{
    HostStub host;
    std::unique_ptr<TestAuthority> authority = std::make_unique<TestAuthority>();
    ProbePayload* probe = nullptr;
    bool throwing = false;
    const Identity comp1 = identityOf (ModuleType::Comp, 1);
    const Identity delay1 = identityOf (ModuleType::Delay, 1);

    // Gives the callback that fills a new frame. It reads throwing when it runs, so a test sets
    // the flag first and rebuilds afterwards. delay1 gets a processor source only if it is live
    // and its bank has no token yet, so a frame that already carries one keeps it.
    ParameterAuthority::Stager stager()
    {
        return [this] (ParameterAuthority::Frame& f)
        {
            auto p = std::make_unique<ProbePayload>();
            p->throwOnCapture = throwing;
            probe = p.get();
            if (f.isLive (delay1) &&
                f.processorTokens[(size_t) ParameterAuthority::bankOf (delay1)] == nullptr)
                authority->createProcessorSource (f, delay1);
            f.payload = std::move (p);
        };
    }

    ParameterAuthority::Domain::Pin pinCurrent() const
    {
        // The read section closes on return; the pin goes on protecting the frame for as long as
        // the caller holds it.
        ParameterAuthority::Domain::ReadSection section (authority->domain);
        return section.pin();
    }

    EditsFixture()
    {
        authority->registerParameters (host);
        EXPECT_TRUE (authority->rebuild (stager()));
    }
};

//==============================================================================
TEST_F (EditsFixture, ACaptureThatThrowsFailsEveryEditSaveAndCopyWithoutPublishing)
{
    // This rebuild still succeeds because the capture runs on the frame being replaced, whose
    // payload does not throw yet; the same call further down fails.
    throwing = true;
    ASSERT_TRUE (authority->rebuild (stager())); // the published plan now throws on capture
    const auto commits = authority->commitCount.load();
    const auto* frameBefore = &authority->current();

    EXPECT_FALSE (authority->add (ModuleType::Gate, stager()).has_value());
    EXPECT_FALSE (authority->park (comp1, stager()));
    EXPECT_FALSE (authority->reorder ({}, stager()));
    EXPECT_FALSE (authority->rebuild (stager()));
    EXPECT_FALSE (authority->restoreNativeBank (comp1, juce::ValueTree ("PARAMETERS")));

    // A tree of another type shows that a failed save leaves the caller's tree as it was.
    juce::ValueTree saved ("UNTOUCHED");
    EXPECT_FALSE (authority->save (saved));
    EXPECT_TRUE (saved.hasType ("UNTOUCHED"));

    const auto copy = authority->withCurrent (
        [&] (auto& f) { return f.sources[(size_t) ParameterAuthority::bankOf (comp1)]->copyState(); });
    EXPECT_TRUE (copy.hasType ("PARAMETERS"));
    EXPECT_EQ (copy.getNumChildren(), 0);

    EXPECT_EQ (authority->commitCount.load(), commits);
    EXPECT_EQ (&authority->current(), frameBefore);
    EXPECT_EQ (authority->busy, 0); // holds and read sections released on every way out
}

TEST_F (EditsFixture, RestoreNativeBankNeedsOneChildPerParameterAndKeepsPowerAndSource)
{
    const auto b = (size_t) ParameterAuthority::bankOf (comp1);
    // Without the pin the old frame could be collected, leaving before dangling and letting a new
    // frame reuse its address, which would upset the comparison of the two.
    const auto pinned = pinCurrent();
    auto& before = *pinned.frame();
    const auto source = before.sources[b];
    auto tree = source->copyState();
    ASSERT_GT (tree.getNumChildren(), 1);

    auto fewer = tree.createCopy();
    fewer.removeChild (0, nullptr);
    auto more = tree.createCopy();
    more.appendChild (tree.getChild (0).createCopy(), nullptr);
    EXPECT_FALSE (authority->restoreNativeBank (comp1, fewer));
    EXPECT_FALSE (authority->restoreNativeBank (comp1, more));
    EXPECT_FALSE (authority->restoreNativeBank (comp1, juce::ValueTree ("OTHER")));

    const auto powerRow = authority->bankScalars[b].back();
    authority->hostParameters[(size_t) powerRow]->setValueNotifyingHost (1.0f);
    const auto* powerCell = before.scalars[(size_t) powerRow];

    // A ValueTree is a handle to shared data, so this edit also changes tree, which is restored
    // next; the copies made above are unaffected.
    auto threshold = tree.getChild (0);
    threshold.setProperty ("value", (double) threshold["value"] - 1.0, nullptr);
    ASSERT_TRUE (authority->restoreNativeBank (comp1, tree));

    auto& after = authority->current();
    EXPECT_NE (&after, &before);
    EXPECT_EQ (after.scalars[(size_t) powerRow], powerCell);
    EXPECT_EQ (after.sources[b], source);
    const auto firstRow = authority->bankScalars[b].front();
    EXPECT_FLOAT_EQ (after.scalars[(size_t) firstRow]->plainValue(), (float) (double) threshold["value"]);
}

TEST_F (EditsFixture, ARackSideDifferingOnlyInPowerSharesEveryBankAndWritesThePowerInPlace)
{
    auto side = authority->snapshot();
    const auto powerRow = authority->rowOf ("rack.power.comp");
    side.scalarBits[(size_t) powerRow] = bitsOf (1.0f);

    const auto pinned = pinCurrent(); // keeps the replaced frame from being collected
    auto& before = *pinned.frame();
    auto* cell = before.scalars[(size_t) powerRow];
    ASSERT_TRUE (authority->recallSide (side, stager()));

    auto& after = authority->current();
    for (size_t b = 0; b < (size_t) ParameterAuthority::kBankCount; ++b)
        EXPECT_EQ (after.banks[b], before.banks[b]) << "bank " << b;
    // Both frames share the cell, so the recalled 1.0 is also visible through the pointer taken
    // from the old frame.
    EXPECT_EQ (after.scalars[(size_t) powerRow], cell);
    EXPECT_FLOAT_EQ (cell->plainValue(), 1.0f);
}

//==============================================================================
struct DeliveryFixture : public EditsFixture
{
    DeliveryFixture()
    {
        // Enters delay1 in the live, used and reserved lists of a snapshot and publishes it with
        // no bank flagged. The stager then finds delay1 live and creates its source if the bank
        // has no token, which gives deliveries something to reload.
        ParameterAuthority::Hold hold (*authority);
        auto s = authority->snapshot();
        s.live.push_back (delay1);
        s.used.push_back (delay1);
        s.reserved.push_back (delay1);
        EXPECT_TRUE (authority->publish (TestAuthority::allBanks (false), &s, stager()));
    }

    // Runs while the base fixture's authority and probe still exist, so messages left over from a
    // test are handled before those are destroyed.
    ~DeliveryFixture() override { pumpMessages(); }
};

TEST_F (DeliveryFixture, SeveralRequestsForOneBankGiveOneCallAndOneReload)
{
    pumpMessages(); // whatever the commit itself requested
    const auto reloadsBefore = probe->reloads;
    {
        // The hold must end before the pump, since a delivery that meets a held authority is put
        // off.
        ParameterAuthority::Hold hold (*authority);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (authority->uiDelivery->request (delay1));
    }
    pumpMessages();
    EXPECT_EQ (probe->reloads, reloadsBefore + 1);
}

TEST_F (DeliveryFixture, ADeliveryNestedInAnAuthorityOperationIsPostedAgainNotRun)
{
    pumpMessages();
    const auto reloadsBefore = probe->reloads;
    {
        ParameterAuthority::Hold hold (*authority);
        // Setting the flag by hand and calling run directly skips the message queue, so the
        // delivery meets the hold at a known moment.
        authority->uiDelivery->pending[(size_t) ParameterAuthority::bankOf (delay1)] = true;
        authority->uiDelivery->run (delay1); // as if a message loop ran inside this hold
        EXPECT_EQ (probe->reloads, reloadsBefore);
        EXPECT_TRUE (authority->uiDelivery->pending[(size_t) ParameterAuthority::bankOf (delay1)]);
    }
    pumpMessages();
    EXPECT_EQ (probe->reloads, reloadsBefore + 1);
}

TEST_F (DeliveryFixture, TeardownFromInsideADeliveryDoesNotWaitForItselfAndLaterCallsDoNothing)
{
    pumpMessages();
    bool shutDownInside = false;
    probe->onReload = [&]
    {
        authority->shutdownUiDelivery(); // would wait forever for this very delivery
        shutDownInside = true;
    };
    {
        ParameterAuthority::Hold hold (*authority);
        ASSERT_TRUE (authority->uiDelivery->request (delay1));
    }
    pumpMessages();
    EXPECT_TRUE (shutDownInside);
    // The count is back at zero although the shutdown happened halfway through the delivery it
    // counts.
    EXPECT_EQ (authority->uiDelivery->inFlight, 0);

    const auto reloads = probe->reloads;
    // The hook refers to a local of this test, while the fixture pumps messages once more after
    // the body has ended.
    probe->onReload = nullptr;
    {
        ParameterAuthority::Hold hold (*authority);
        // Calling post directly goes past request, so this checks that shutdown also stops a
        // delivery posted afterwards.
        authority->uiDelivery->post (delay1);
    }
    pumpMessages();
    EXPECT_EQ (probe->reloads, reloads);
}

} // namespace
