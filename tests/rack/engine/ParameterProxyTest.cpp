/*
 * Drives the parameter proxies that editor controls attach to, and checks them against the
 * authority's published frame and a stub host. Tests take the bank of Comp 1 out of the current
 * frame, find its threshold proxy and work from either end: a proxy write must show up in the
 * frame and at the host, while a host write reaches attached controls as a single refresh once
 * messages are pumped. Commits that recall, park or replace the module in between decide whether a
 * proxy's later writes still count. Each control is detached before it goes out of scope, since
 * the proxy outlives it.
 */
#include "EngineTestSupport.h"

namespace
{
using namespace qb::test;
using BankSource = ParameterAuthority::BankSource;
using UiParameter = BankSource::UiParameter;

/** An attached control: counts the value messages it hears. */
struct Control final : juce::AudioProcessorParameter::Listener
{
    int messages = 0;
    // Starts outside the normalised range of 0 to 1, so a control that has heard nothing cannot
    // pass for one that was told 0.
    float last = -1.0f;
    void parameterValueChanged (int, float v) override
    {
        ++messages;
        last = v;
    }
    void parameterGestureChanged (int, bool) override {}
};

struct ProxyFixture : public ::testing::Test
{
    HostStub host;
    TestAuthority authority;
    const Identity comp1 = identityOf (ModuleType::Comp, 1);
    int row = -1;

    // The row can be looked up once the parameters are registered. Pumping here runs whatever is
    // already queued, so the tests count messages from a quiet start.
    ProxyFixture()
    {
        authority.registerParameters (host);
        row = authority.rowOf ("comp.threshold_db");
        pumpMessages();
    }

    // Copies the shared pointer out of the current frame. Holding that copy keeps the bank alive
    // after a commit has replaced it, which the tests with outdated proxies depend on.
    std::shared_ptr<BankSource> source()
    {
        return authority.withCurrent ([&] (auto& f)
                                      { return f.sources[(size_t) ParameterAuthority::bankOf (comp1)]; });
    }

    // The cast result is dereferenced unchecked, so the bank must have this parameter as a
    // UiParameter. Callers keep the source in a local for as long as they use the reference.
    UiParameter& proxyOf (BankSource& s)
    {
        return *dynamic_cast<UiParameter*> (s.findParameter ("threshold_db"));
    }

    // Reads the value from the current frame and not through a proxy, so it shows whether a write
    // really arrived there.
    float published()
    {
        return authority.withCurrent ([&] (auto& f) { return f.scalars[(size_t) row]->getValue(); });
    }

    int hostMessagesFor (int index) const
    {
        return (int) std::count_if (host.valueMessages.begin(), host.valueMessages.end(),
                                    [&] (auto& m) { return m.first == index; });
    }

    int gesturesFor (int index, bool begin) const
    {
        return (int) std::count (host.gestures.begin(), host.gestures.end(), std::make_pair (index, begin));
    }

    /** A commit that recalls Comp 1's values from outside while keeping its bank current. */
    void recallComp()
    {
        // Only the fourth argument of publish has a bank set. The first, which swaps banks in the
        // parked-or-replaced test, stays all false, so a proxy taken earlier still belongs to the
        // current bank.
        auto recalled = TestAuthority::allBanks (false);
        recalled[(size_t) ParameterAuthority::bankOf (comp1)] = true;
        ASSERT_TRUE (authority.publish (TestAuthority::allBanks (false), nullptr, {}, recalled));
    }
};

TEST_F (ProxyFixture, AKnobWriteReachesTheFrameAndTheHostAndRefreshesSiblingControlsOnTheNextMessage)
{
    auto s = source();
    auto& proxy = proxyOf (*s);
    Control editorKnob, cardKnob;
    proxy.addListener (&editorKnob);
    proxy.addListener (&cardKnob);

    proxy.beginChangeGesture();
    proxy.setValueNotifyingHost (0.4f);
    proxy.endChangeGesture();

    EXPECT_FLOAT_EQ (published(), 0.4f);
    EXPECT_EQ (hostMessagesFor (row), 1) << "the host records the edit";
    EXPECT_EQ (gesturesFor (row, true), 1);
    EXPECT_EQ (gesturesFor (row, false), 1);
    EXPECT_TRUE (authority.valuesChanged.load());
    // JUCE lets only a parameter attached to a processor begin or end a gesture (a Debug build
    // asserts otherwise); the proxy's processor is not the host's, which saw each gesture once.
    EXPECT_GE (proxy.getParameterIndex(), 0);
    EXPECT_FALSE (host.getParameters().contains (&proxy));

    // Only the difference counts from here: how many messages the write itself caused is left
    // open.
    const auto before = cardKnob.messages; // the proxy's own notification
    pumpMessages();
    EXPECT_EQ (cardKnob.messages, before + 1) << "one refresh on the next message";
    EXPECT_FLOAT_EQ (cardKnob.last, 0.4f);
    EXPECT_FLOAT_EQ (proxy.getValue(), 0.4f);
    proxy.removeListener (&editorKnob);
    proxy.removeListener (&cardKnob);
}

TEST_F (ProxyFixture, ManyHostChangesBeforeAMessageGiveOneRefresh)
{
    auto s = source();
    auto& proxy = proxyOf (*s);
    Control knob;
    proxy.addListener (&knob);

    auto* hostParameter = authority.parameter ("comp.threshold_db");
    // Writes 0.1, 0.2 and so on up to 0.5 with no message run in between; the single refresh must
    // then carry the last value, 0.5.
    for (int i = 1; i <= 5; ++i)
        hostParameter->setValueNotifyingHost ((float) i / 10.0f);
    EXPECT_EQ (knob.messages, 0);
    pumpMessages();
    EXPECT_EQ (knob.messages, 1);
    EXPECT_FLOAT_EQ (knob.last, 0.5f);
    proxy.removeListener (&knob);
}

TEST_F (ProxyFixture, ARecallInTheMiddleOfADragCancelsTheGestureAndDropsTheRestOfTheDrag)
{
    auto s = source();
    auto& proxy = proxyOf (*s);

    proxy.beginChangeGesture();
    proxy.setValueNotifyingHost (0.2f);
    recallComp();
    EXPECT_FALSE (proxy.isGestureOpen());
    EXPECT_EQ (gesturesFor (row, false), 1) << "the commit ended the host gesture";

    proxy.setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (published(), 0.2f) << "the rest of the drag is dropped";
    proxy.endChangeGesture();
    EXPECT_EQ (gesturesFor (row, true), 1);
    EXPECT_EQ (gesturesFor (row, false), 1) << "the editor's own end adds nothing";

    // A new begin is what lets writes through again after the recall, and the host sees it as a
    // second, complete gesture.
    proxy.beginChangeGesture();
    proxy.setValueNotifyingHost (0.7f);
    proxy.endChangeGesture();
    EXPECT_FLOAT_EQ (published(), 0.7f) << "the next drag works";
    EXPECT_EQ (gesturesFor (row, true), 2);
    EXPECT_EQ (gesturesFor (row, false), 2);
}

TEST_F (ProxyFixture, AProxyOfAParkedOrReplacedModuleWritesNothingAndOpensNoGesture)
{
    struct Row
    {
        const char* label;
        bool park;
    };
    // The parked round puts the module back at its end, so the replaced round again finds it live,
    // and each round fetches the source afresh.
    for (const Row r : {Row{"parked", true}, Row{"replaced", false}})
    {
        SCOPED_TRACE (r.label);
        auto s = source();
        auto& proxy = proxyOf (*s);
        const auto before = published();
        const auto messages = host.valueMessages.size();

        auto session = authority.snapshot();
        if (r.park)
            session.live.erase (std::find (session.live.begin(), session.live.end(), comp1));
        auto replace = TestAuthority::allBanks (false);
        // Just one thing changes per round: parking edits the live list and swaps no bank,
        // replacing swaps the bank and leaves the list alone.
        replace[(size_t) ParameterAuthority::bankOf (comp1)] = !r.park;
        ASSERT_TRUE (authority.publish (replace, &session));
        // Cleared after the commit, so that anything the commit itself sent is not held against
        // the proxy.
        host.valueMessages.clear();
        host.gestures.clear();
        (void) messages;

        proxy.beginChangeGesture();
        // Picks a value at least 0.4 away from the present one (0.7 gives 0.1, 0.3 gives 0.9), so
        // a write that slipped through could not go unnoticed.
        proxy.setValueNotifyingHost (before > 0.5f ? 0.1f : 0.9f);
        proxy.endChangeGesture();
        EXPECT_FLOAT_EQ (published(), before);
        EXPECT_TRUE (host.gestures.empty());
        EXPECT_EQ (hostMessagesFor (row), 0);

        if (r.park)
        {
            auto back = authority.snapshot();
            back.live.push_back (comp1);
            ASSERT_TRUE (authority.publish (TestAuthority::allBanks (false), &back));
        }
    }
}

TEST_F (ProxyFixture, OfTwoProxiesOfOneRowOnlyTheCurrentOneIsRefreshedAndAcceptsWrites)
{
    // Holding the old source while the bank is replaced keeps both proxies in existence at once,
    // so their addresses can be compared.
    auto stale = source();
    auto& oldProxy = proxyOf (*stale);
    ASSERT_TRUE (authority.replaceBank (comp1));
    auto fresh = source();
    auto& newProxy = proxyOf (*fresh);
    ASSERT_NE (&oldProxy, &newProxy);
    pumpMessages();

    Control oldKnob, newKnob;
    oldProxy.addListener (&oldKnob);
    newProxy.addListener (&newKnob);
    authority.parameter ("comp.threshold_db")->setValueNotifyingHost (0.35f);
    pumpMessages();
    EXPECT_EQ (oldKnob.messages, 0);
    EXPECT_EQ (newKnob.messages, 1);

    oldProxy.setValueNotifyingHost (0.8f);
    EXPECT_FLOAT_EQ (published(), 0.35f);
    newProxy.setValueNotifyingHost (0.6f);
    EXPECT_FLOAT_EQ (published(), 0.6f);
    oldProxy.removeListener (&oldKnob);
    newProxy.removeListener (&newKnob);
}

TEST_F (ProxyFixture, AProxyHasTheHostParametersIdentityAndTheKindsTexts)
{
    auto s = source();
    auto& proxy = proxyOf (*s);
    auto* hostParameter = authority.parameter ("comp.threshold_db");
    EXPECT_EQ (proxy.getParameterID(), "comp.threshold_db");
    EXPECT_EQ (proxy.getName (100), "Comp 1: Threshold");
    EXPECT_EQ (proxy.getVersionHint(), hostParameter->getVersionHint());
    EXPECT_EQ (proxy.getNumSteps(), hostParameter->getNumSteps());
    EXPECT_EQ (proxy.getText (0.25f, 1024), hostParameter->getText (0.25f, 1024));
    // No message is pumped before the comparison, so the proxy's text must follow the host value
    // without waiting for a refresh.
    hostParameter->setValue (0.25f);
    EXPECT_EQ (proxy.getCurrentValueAsText(), hostParameter->getCurrentValueAsText());
}

TEST_F (ProxyFixture, ARefreshThatArrivesInsideAnAuthorityOperationIsPostponed)
{
    auto s = source();
    auto& proxy = proxyOf (*s);
    Control knob;
    proxy.addListener (&knob);
    authority.parameter ("comp.threshold_db")->setValueNotifyingHost (0.45f);
    {
        // The update is called directly while the authority is held, as if the message had come in
        // the middle of an operation. The inner scope releases the hold before pumping, and the
        // postponed refresh must then still arrive, once.
        ParameterAuthority::Hold hold (authority);
        authority.views->handleAsyncUpdate();
        EXPECT_EQ (knob.messages, 0);
    }
    pumpMessages();
    EXPECT_EQ (knob.messages, 1);
    proxy.removeListener (&knob);
}

} // namespace
