/*
 * Checks what a bank source taken from a parameter authority offers: raw readers, proxies,
 * descriptions, listeners, UI state and state trees, and which of them keep working once its bank
 * is replaced, its module is parked or the source is destroyed. Each test takes a source out of
 * the current frame, then changes values through host parameters or by publishing an edited
 * snapshot. It compares the old source with a newly fetched one or with the host parameter. Work
 * that is left to the message thread runs only when a test calls pumpMessages, so a proxy pointer
 * must not be used after that once its source is gone.
 */
#include "EngineTestSupport.h"

#include "tests/support/AllocationCounter.h"

#include <future>
#include <thread>

namespace
{
using namespace qb::test;
using BankSource = ParameterAuthority::BankSource;

// host is declared before authority, so the authority that registered parameters with it is
// destroyed first.
struct BankSourceFixture : public ::testing::Test
{
    HostStub host;
    TestAuthority authority;

    // Host IDs of a first instance carry no number (comp.threshold_db), those of the second do
    // (comp.2.threshold_db). A source is asked by the bare ID, threshold_db, in both cases.
    const Identity comp1 = identityOf (ModuleType::Comp, 1);
    const Identity comp2 = identityOf (ModuleType::Comp, 2);
    const Identity eq1 = identityOf (ModuleType::Eq, 1);
    const Identity delay1 = identityOf (ModuleType::Delay, 1);

    BankSourceFixture() { authority.registerParameters (host); }

    // Returns an owning pointer copied out of the current frame, so a test can keep a source after
    // that frame is replaced. Calling it again then gives the newer frame's source.
    std::shared_ptr<BankSource> sourceOf (Identity identity)
    {
        return authority.withCurrent ([&] (auto& f)
                                      { return f.sources[(size_t) ParameterAuthority::bankOf (identity)]; });
    }

    int row (const juce::String& hostId) const { return authority.rowOf (hostId); }

    // Calls through the reader's function pointer without a null check, so the reader must be
    // complete.
    static float read (const qb::parameters::RawParameterRead& r) { return r.read (r.context); }

    /** Publishes a frame whose single scalar `hostId` holds `plain` in a fresh cell of a copy of
        its bank (same token, so the bank's sources stay current). */
    void publishValue (const juce::String& hostId, float plain)
    {
        ParameterAuthority::Hold hold (authority);
        // c is a plain pointer to the frame being read, and build still uses it below, so the
        // section stays open until the function ends.
        ParameterAuthority::Domain::ReadSection section (authority.domain);
        auto* c = section.frame();
        auto s = c->snapshot();
        // Scalars are stored as the bits of the plain value, so -20 dB goes in as bitsOf (-20.0f),
        // not as a normalised position.
        s.scalarBits[(size_t) row (hostId)] = bitsOf (plain);
        // Every bank is reused and only the one row is refreshed. The earlier frame therefore
        // keeps its old cell, and a chunk that pinned it goes on reading the old value.
        const auto reuse = TestAuthority::allBanks (true);
        ParameterAuthority::ScalarFlags refresh{};
        refresh[(size_t) row (hostId)] = true;
        auto next = authority.build (s, c, &reuse, true, &refresh);
        // A failed ASSERT leaves only this helper; the calling test runs on with the old value in
        // place.
        ASSERT_TRUE (authority.commit (next, {}, nullptr, nullptr, TestAuthority::allBanks (false), {}));
    }

    /** Makes Delay 1 live with its processor-only source, as the staging callback would. */
    std::shared_ptr<BankSource> addDelayWithProcessorSource()
    {
        std::shared_ptr<BankSource> made;
        auto s = authority.snapshot();
        s.live.push_back (delay1);
        s.used.push_back (delay1);
        s.reserved.push_back (delay1);
        auto replace = TestAuthority::allBanks (false);
        // 8 is the index of Delay 1's bank, the same one whose entry in uiRevisions the
        // refused-merge test watches.
        replace[8] = true;
        // The callback fills made while the frame is being published. EXPECT is used because
        // ASSERT cannot return from a function with a result, so on failure the caller may get a
        // null pointer.
        EXPECT_TRUE (authority.publish (replace, &s,
                                        [&] (ParameterAuthority::Frame& f)
                                        { made = authority.createProcessorSource (f, delay1); }));
        pumpMessages();
        return made;
    }
};

//==============================================================================
TEST_F (BankSourceFixture, RawReadsFollowTheFrameTheChunkPlaysEvenWhenANewerOneIsPublished)
{
    auto source = sourceOf (comp2);
    const auto reader = source->findRawParameter ("threshold_db");
    ASSERT_TRUE (reader.isComplete());

    publishValue ("comp.2.threshold_db", -20.0f);
    // Declared outside the read section so that the pin outlives it: from then on the pin alone
    // keeps the -20 dB frame alive while -30 dB is published.
    ParameterAuthority::Domain::Pin playing;
    {
        ParameterAuthority::Domain::ReadSection section (authority.domain);
        playing = section.pin();
    }
    publishValue ("comp.2.threshold_db", -30.0f);

    // Plays the part of the audio thread, which points readFrame at its pinned frame for the
    // length of a chunk. The same reader gives -20 here and -30 once the pointer is null.
    ParameterAuthority::readFrame = playing.frame();
    EXPECT_EQ (read (reader), -20.0f);
    // Must be cleared before playing goes out of scope, or later reads would follow a pointer to a
    // frame nobody holds.
    ParameterAuthority::readFrame = nullptr;
    EXPECT_EQ (read (reader), -30.0f) << "outside a chunk the published frame is read";
}

TEST_F (BankSourceFixture, ASourceWhoseBankWasReplacedKeepsItsOwnLastValuesAndRefusesRestores)
{
    auto source = sourceOf (comp2);
    const auto reader = source->findRawParameter ("threshold_db");
    authority.parameter ("comp.2.threshold_db")->setValue (0.25f);
    const auto before = read (reader);

    // The new bank starts at -40 dB in cells of its own, so the old source still reads the value
    // set through the host, while a newly fetched source reads -40.
    auto s = authority.snapshot();
    s.scalarBits[(size_t) row ("comp.2.threshold_db")] = bitsOf (-40.0f);
    ASSERT_TRUE (authority.replaceBank (comp2, &s));
    EXPECT_FALSE (source->matches (&authority.current()));
    EXPECT_EQ (read (reader), before);
    EXPECT_EQ (read (sourceOf (comp2)->findRawParameter ("threshold_db")), -40.0f);

    // Despite its name this is Comp 1's source. The tree offered is thus a state of the right
    // kind, and the refusal comes from the old source being out of date.
    auto eqSource = sourceOf (comp1);
    EXPECT_FALSE (source->restoreState (eqSource->copyState())) << "not current";
    // The second refusal has another cause: this source is current, but its module is not in the
    // live list.
    EXPECT_FALSE (sourceOf (comp2)->restoreState (juce::ValueTree ("PARAMETERS"))) << "Comp 2 is not live";
}

TEST_F (BankSourceFixture, ARetiredDelaySourceKeepsReadingItsFrozenTerminalValues)
{
    auto processorSource = addDelayWithProcessorSource();
    ASSERT_NE (processorSource, nullptr);
    const auto reader = processorSource->findRawParameter ("feedback_pct");
    ASSERT_TRUE (reader.isComplete());
    auto* proxy = processorSource->findParameter ("feedback_pct");
    ASSERT_NE (proxy, nullptr);

    authority.parameter ("delay.feedback_pct")->setValue (0.75f);
    // Both values are taken before parking: the reader gives the plain value, the proxy the
    // normalised one.
    const auto live = read (reader);
    const auto shown = proxy->getValue();
    EXPECT_FLOAT_EQ (shown, 0.75f);

    // Park Delay 1: the next frame carries no token for it, which retires the source.
    auto s = authority.snapshot();
    // erase needs a valid position, so delay1 must be in the list; addDelayWithProcessorSource has
    // put it there.
    s.live.erase (std::find (s.live.begin(), s.live.end(), delay1));
    // No bank is flagged for replacement. Dropping Delay 1 from the live list is enough to make
    // the source stop matching.
    ASSERT_TRUE (authority.publish (TestAuthority::allBanks (false), &s));
    EXPECT_FALSE (processorSource->matches (&authority.current()));

    authority.parameter ("delay.feedback_pct")->setValue (0.1f); // the bank's cell moves on
    EXPECT_EQ (read (reader), live);
    EXPECT_FLOAT_EQ (proxy->getValue(), shown) << "proxies show the terminal plain value";

    // The power switch is not part of the frozen bank.
    qb::rack::schema::SessionState projected;
    processorSource->projectTimeline (projected, nullptr);
    EXPECT_EQ (projected.scalarBits[(size_t) row ("rack.power.delay")], 0u);
    // The projection holds the plain value for the normalised 0.75 that was set before parking,
    // not the 0.1 written to the bank afterwards.
    EXPECT_EQ (projected.scalarBits[(size_t) row ("delay.feedback_pct")],
               bitsOf (proxy->getNormalisableRange().convertFrom0to1 (0.75f)));
}

TEST_F (BankSourceFixture, ReadersAndProxiesExistOnlyForTheBanksOwnParameters)
{
    auto source = sourceOf (comp1);
    // b00_freq is an Eq parameter, so a Comp source answers with a reader whose context and
    // function are both null.
    const auto foreign = source->findRawParameter ("b00_freq");
    EXPECT_EQ (foreign.context, nullptr);
    EXPECT_EQ (foreign.read, nullptr);
    EXPECT_EQ (source->findParameter ("b00_freq"), nullptr);
    EXPECT_FALSE (source->findRawParameter ("power").isComplete()) << "the power switch is the rack's";

    auto* a = source->findParameter ("threshold_db");
    ASSERT_NE (a, nullptr);
    // A second lookup returns the same object, so editors asking for one parameter share a proxy.
    // It was asked for by its bare ID but reports the host ID.
    EXPECT_EQ (source->findParameter ("threshold_db"), a);
    EXPECT_EQ (a->getParameterID(), "comp.threshold_db");
    EXPECT_EQ (a->getName (100), "Comp 1: Threshold");

    TestAuthority unregistered;
    auto early = unregistered.withCurrent ([] (auto& f) { return f.sources[1]; });
    EXPECT_EQ (early->findParameter ("threshold_db"), nullptr) << "no proxy before registration";
    // Raw readers need no registration, unlike proxies and descriptions.
    EXPECT_TRUE (early->findRawParameter ("threshold_db").isComplete());
}

TEST_F (BankSourceFixture, ADescriptionIsTheRowsLayoutParameterAndMakesNoProxy)
{
    // Processors verify their source through descriptions, so building a module makes none of
    // the proxies editors attach to; the first editor that asks makes one.
    auto source = sourceOf (comp1);
    const auto* described = source->describeParameter ("threshold_db");
    ASSERT_NE (described, nullptr);
    EXPECT_EQ (described, authority.bindings[(size_t) row ("comp.threshold_db")].meta);
    EXPECT_EQ (source->describeParameter ("b00_freq"), nullptr) << "another kind's parameter";
    EXPECT_EQ (source->proxyCount(), 0u);

    auto* proxy = source->findParameter ("threshold_db");
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (source->proxyCount(), 1u);
    // Compares addresses, not contents: the proxy hands out the layout parameter's own range
    // instead of a copy that could drift from it.
    EXPECT_EQ (&proxy->getNormalisableRange(), &described->getNormalisableRange());
    EXPECT_EQ (proxy->getNumSteps(), described->getNumSteps());
    EXPECT_EQ (proxy->isBoolean(), described->isBoolean());

    TestAuthority unregistered;
    auto early = unregistered.withCurrent ([] (auto& f) { return f.sources[1]; });
    EXPECT_EQ (early->describeParameter ("threshold_db"), nullptr)
        << "like findParameter, nothing before registration";
}

TEST_F (BankSourceFixture, ARealtimeListenerIsRegisteredOnceAndHearsOnlyWhileCurrent)
{
    struct Counter final : juce::AudioProcessorParameter::Listener
    {
        int calls = 0;
        float last = -1.0f;
        void parameterValueChanged (int index, float v) override
        {
            // Listeners on a source get -1 in place of a host parameter index, so they cannot tell
            // parameters apart by it.
            EXPECT_EQ (index, -1);
            ++calls;
            last = v;
        }
        void parameterGestureChanged (int, bool) override {}
    } counter;

    auto source = sourceOf (comp1);
    source->addRealtimeListener ("threshold_db", &counter);
    // The repeated registration, the unknown ID and the null listener must all have no effect: one
    // host change to 0.5 then gives exactly one call.
    source->addRealtimeListener ("threshold_db", &counter);
    source->addRealtimeListener ("nonsense", &counter);
    source->addRealtimeListener ("threshold_db", nullptr);

    auto* hostParam = authority.parameter ("comp.threshold_db");
    hostParam->setValueNotifyingHost (0.5f);
    EXPECT_EQ (counter.calls, 1);
    EXPECT_FLOAT_EQ (counter.last, 0.5f);

    source->removeRealtimeListener ("threshold_db", &counter);
    hostParam->setValueNotifyingHost (0.6f);
    EXPECT_EQ (counter.calls, 1);

    // Registered again so that the silence after the replacement comes from the stale source and
    // not from the removal above.
    source->addRealtimeListener ("threshold_db", &counter);
    ASSERT_TRUE (authority.replaceBank (comp1));
    const auto before = counter.calls; // the commit told the host of the new values
    hostParam->setValueNotifyingHost (0.7f);
    EXPECT_EQ (counter.calls, before) << "the source's bank values were replaced";
    // counter lives on this test's stack while the fixture's host parameters live on, so it is
    // taken off even though the source is no longer current.
    source->removeRealtimeListener ("threshold_db", &counter);
}

TEST_F (BankSourceFixture, UiStateIsStoredOnlyForEqAttackAndDelayAsADeepCopy)
{
    juce::ValueTree ui ("UI");
    ui.setProperty ("dock", 1, nullptr);

    auto comp = sourceOf (comp1);
    comp->storeUiState (ui);
    EXPECT_FALSE (comp->copyUiState().isValid());

    auto eq = sourceOf (eq1);
    // A tree whose root is not of type UI is ignored, even by a source that does store UI state.
    eq->storeUiState (juce::ValueTree ("NOT_UI"));
    EXPECT_FALSE (eq->copyUiState().isValid());

    eq->storeUiState (ui);
    // A ValueTree is a shared handle, so this change would show in the stored tree if the source
    // had kept the handle. The stored dock must still be 1.
    ui.setProperty ("dock", 2, nullptr);
    const auto stored = eq->copyUiState();
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ ((int) stored["dock"], 1);
    EXPECT_EQ (authority.snapshot().eqUi.size(), 1u);
}

TEST_F (BankSourceFixture, ARefusedDelayMergeKeepsTheStoredTreeAndTheRevision)
{
    addDelayWithProcessorSource();
    auto delay = sourceOf (delay1);

    juce::ValueTree good ("UI");
    good.setProperty ("view", 1, nullptr);
    delay->storeUiState (good);
    EXPECT_EQ (authority.uiRevisions[8], 2u) << "one bump from the new bank, one from the store";
    const auto stored = delay->copyUiState();
    ASSERT_TRUE (stored.isValid());

    juce::ValueTree huge ("UI");
    for (int i = 0; i < 300; ++i)
        huge.appendChild (juce::ValueTree ("N"), nullptr);
    // A tree with 300 children is refused as a whole: the revision stays at 2 and the earlier tree
    // is still returned.
    delay->storeUiState (huge);
    EXPECT_EQ (authority.uiRevisions[8], 2u);
    EXPECT_TRUE (delay->copyUiState().isEquivalentTo (stored));
    pumpMessages();
}

TEST_F (BankSourceFixture, CopyStateRendersTheBanksNativeTree)
{
    authority.parameter ("comp.threshold_db")->setValue (0.5f);
    auto source = sourceOf (comp1);
    const auto tree = source->copyState();
    EXPECT_TRUE (tree.hasType ("PARAMETERS"));
    EXPECT_EQ (tree.getNumChildren(), 21);
    const auto threshold = tree.getChildWithProperty ("id", "threshold_db");
    ASSERT_TRUE (threshold.isValid());
    const auto* hostParam = authority.parameter ("comp.threshold_db");
    // The tree holds the plain value under the bare ID, so the normalised 0.5 is converted before
    // comparing.
    EXPECT_FLOAT_EQ ((float) (double) threshold["value"], hostParam->convertFrom0to1 (0.5f));

    // With the domain closed there are no values to render, and the copy is a PARAMETERS tree
    // without children, not an invalid one. This comes last because the fixture's authority is of
    // no further use after it.
    authority.domain.close();
    const auto empty = source->copyState();
    EXPECT_TRUE (empty.hasType ("PARAMETERS"));
    EXPECT_EQ (empty.getNumChildren(), 0);
}

TEST_F (BankSourceFixture, DestroyingASourceOffTheMessageThreadDetachesItsProxiesAndDeletesThemLater)
{
    auto s = authority.snapshot();
    ASSERT_TRUE (authority.replaceBank (comp2, &s));
    authority.collect();

    auto source = sourceOf (comp1);
    auto* proxy = dynamic_cast<BankSource::UiParameter*> (source->findParameter ("threshold_db"));
    ASSERT_NE (proxy, nullptr);

    struct Watch final : juce::AudioProcessorParameter::Listener
    {
        int calls = 0;
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override {}
    } watch;
    proxy->addListener (&watch);

    // The last owner drops it on another thread (the frame holding it is replaced and freed).
    ASSERT_TRUE (authority.replaceBank (comp1));
    // Joined before any check, so the source is gone when the proxy is inspected. The raw proxy
    // pointer is still valid then, because its deletion waits for the message thread, which has
    // not been pumped yet.
    std::thread (
        [&]
        {
            authority.collect();
            source.reset();
        })
        .join();

    EXPECT_TRUE (proxy->isDetached());
    proxy->setValueNotifyingHost (0.9f);
    EXPECT_NE (authority.parameter ("comp.threshold_db")->getValue(), 0.9f)
        << "a detached proxy writes nothing";
    // Counted after the proxy's own write, so only calls caused by the host change that follows
    // would make a difference.
    const auto heard = watch.calls;
    authority.parameter ("comp.threshold_db")->setValueNotifyingHost (0.3f);
    pumpMessages(); // refreshes nothing, then deletes the proxy
    EXPECT_EQ (watch.calls, heard);
}

TEST_F (BankSourceFixture, ADetachedProxyOfAVanishedDelaySourceStillAnswersSafely)
{
    auto processorSource = addDelayWithProcessorSource();
    auto* proxy = dynamic_cast<BankSource::UiParameter*> (processorSource->findParameter ("feedback_pct"));
    ASSERT_NE (proxy, nullptr);
    authority.parameter ("delay.feedback_pct")->setValue (0.25f);

    auto s = authority.snapshot();
    s.live.erase (std::find (s.live.begin(), s.live.end(), delay1));
    ASSERT_TRUE (authority.publish (TestAuthority::allBanks (false), &s));
    // Here the module is parked as well, so the proxy has lost both its source and a live Delay 1
    // to refer to.
    std::thread (
        [&]
        {
            authority.collect();
            processorSource.reset();
        })
        .join();

    ASSERT_TRUE (proxy->isDetached());
    EXPECT_TRUE (std::isfinite (proxy->getValue()));
    EXPECT_FALSE (proxy->getCurrentValueAsText().isEmpty());
    // A whole gesture is run as an editor would do it; the host parameter must stay at 0.25.
    proxy->beginChangeGesture();
    proxy->setValueNotifyingHost (0.9f);
    proxy->endChangeGesture();
    EXPECT_FLOAT_EQ (authority.parameter ("delay.feedback_pct")->getValue(), 0.25f);
    pumpMessages(); // deletes the proxy
}

TEST_F (BankSourceFixture, RawReadsAllocateNothingAndTakeNoLock)
{
    auto source = sourceOf (comp1);
    const auto reader = source->findRawParameter ("threshold_db");
    auto delay = addDelayWithProcessorSource();
    const auto delayReader = delay->findRawParameter ("time_ms");
    ASSERT_TRUE (delayReader.isComplete());

    std::promise<void> locked, release;
    std::thread holder (
        [&]
        {
            // Another thread has to hold the mutex: it is recursive, so the reading thread could
            // lock it again unnoticed. A read that took it would hang the test, since release is
            // set only after the loop.
            std::lock_guard<std::recursive_mutex> lock (authority.mutex);
            locked.set_value();
            release.get_future().wait();
        });
    locked.get_future().wait();

    float sum = 0.0f;
    {
        // The counter's scope covers only the reads, leaving out the allocations made for the
        // threads, promises and readers.
        AllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
            sum += read (reader) + read (delayReader);
        EXPECT_EQ (counter.count(), 0u);
    }
    // Must come before the join, because holder waits for it while keeping the mutex.
    release.set_value();
    holder.join();
    EXPECT_TRUE (std::isfinite (sum));
}

} // namespace
