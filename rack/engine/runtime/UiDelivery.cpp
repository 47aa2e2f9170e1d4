/*
 * Carries a UI reload to the message thread and repeats it if the module changed meanwhile.
 * request sets a pending flag and posts a call; run admits it under the delivery's own mutex and
 * enters deliverUi, which clears the flag, pins the frame and syncs without the authority's mutex.
 * Afterwards the token and revision are compared again, and a mismatch requests another round.
 * shutdown clears the owner and then waits for admitted calls.
 */
#include "rack/engine/runtime/UiDelivery.h"

#include "rack/engine/runtime/Frame.h"

#include <juce_events/juce_events.h>

namespace qb::rack::runtime
{
namespace
{
// The deliveries running on this thread, innermost first: teardown started from inside a
// delivery (a processor destroyed by a module's reload) must not wait for itself.
struct RunningDelivery
{
    const ParameterAuthority::UiDelivery* delivery = nullptr;
    const RunningDelivery* outer = nullptr;
};
thread_local const RunningDelivery* runningHere = nullptr;

std::int64_t runsOnThisThread (const ParameterAuthority::UiDelivery* delivery)
{
    std::int64_t n = 0;
    for (auto* r = runningHere; r != nullptr; r = r->outer)
        n += r->delivery == delivery ? 1 : 0;
    return n;
}
} // namespace

ParameterAuthority::UiDelivery::UiDelivery (ParameterAuthority& o)
    : owner (&o)
{
}

bool ParameterAuthority::UiDelivery::request (schema::Identity identity)
{
    auto& flag = pending[(size_t) bankOf (identity)];
    if (flag)
        return true;

    flag = true;
    try
    {
        if (post (identity))
            return true;
    }
    catch (...)
    {
        // A flag left set with nothing queued would make later requests return true without
        // posting.
        flag = false;
        throw;
    }
    flag = false;
    return false;
}

bool ParameterAuthority::UiDelivery::post (schema::Identity identity)
{
    return juce::MessageManager::callAsync (
        [weak = self, identity]
        {
            if (auto strong = weak.lock())
                strong->run (identity);
        });
}

void ParameterAuthority::UiDelivery::run (schema::Identity identity)
{
    ParameterAuthority* target = nullptr;
    {
        // Owner check and count share one lock, so a concurrent shutdown either finds this call
        // counted or makes it return here.
        std::lock_guard<std::mutex> lock (mutex);
        if (owner == nullptr)
            return;
        target = owner;
        ++inFlight;
    }

    struct Admission
    {
        UiDelivery& delivery;
        RunningDelivery running{&delivery, runningHere};
        Admission (UiDelivery& d)
            : delivery (d)
        {
            runningHere = &running;
        }
        // Runs also when deliverUi throws, so the count and the thread's chain are restored.
        ~Admission()
        {
            runningHere = running.outer;
            std::lock_guard<std::mutex> lock (delivery.mutex);
            if (--delivery.inFlight == 0)
                delivery.idle.notify_all();
        }
    } admission{*this};

    target->deliverUi (identity);
}

void ParameterAuthority::UiDelivery::retry (schema::Identity identity, bool repost)
{
    try
    {
        // A nested delivery has not cleared its pending flag, so request would return at once; the
        // call is posted directly.
        if (repost)
        {
            if (!post (identity))
                pending[(size_t) bankOf (identity)] = false;
        }
        else
        {
            request (identity);
        }
    }
    catch (...)
    {
        if (repost)
            pending[(size_t) bankOf (identity)] = false;
    }
}

void ParameterAuthority::UiDelivery::shutdown()
{
    std::unique_lock<std::mutex> lock (mutex);
    owner = nullptr;
    const auto own = runsOnThisThread (this);
    // Deliveries running on this thread are left out: shutdown called from inside one has own 1
    // and does not wait for that call.
    idle.wait (lock, [this, own] { return inFlight <= own; });
}

//==============================================================================
std::uint64_t ParameterAuthority::uiRevision (schema::Identity identity) const
{
    if (!schema::validIdentity (identity))
        return 0;
    Hold hold (*this);
    return uiRevisions[(size_t) bankOf (identity)];
}

void ParameterAuthority::deliverUi (schema::Identity identity)
{
    if (!schema::validIdentity (identity))
        return;
    const auto b = (size_t) bankOf (identity);

    Domain::Pin pinned;
    Token token;
    std::uint64_t revision = 0;
    {
        Hold hold (*this);
        if (hold.nested())
        {
            // Running inside another authority operation (a nested message loop): later.
            uiDelivery->retry (identity, true);
            return;
        }
        // Cleared before the frame is read, so a request made during the sync posts a new call.
        uiDelivery->pending[b] = false;

        Domain::ReadSection section (domain);
        pinned = section.pin();
        const auto* f = pinned.frame();
        if (f == nullptr || !f->isLive (identity) || f->payload == nullptr ||
            f->processorTokens[b] == nullptr)
            return;
        token = f->processorTokens[b];
        revision = uiRevisions[b];
    }

    pinned.frame()->payload->syncUiFromSource (identity);
    pinned.release();

    Hold hold (*this);
    Domain::ReadSection section (domain);
    auto* g = section.frame();
    if (g == nullptr || !g->isLive (identity))
        return;
    // If revision 7 was read and an edit made it 8 during the sync, 7 is not recorded and a new
    // delivery is requested.
    if (g->processorTokens[b] == token && uiRevisions[b] == revision)
        g->uiDelivered[b] = revision;
    else
        uiDelivery->retry (identity, false);
}

} // namespace qb::rack::runtime
