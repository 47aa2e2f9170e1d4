#pragma once

#include "rack/engine/runtime/ParameterAuthority.h"

#include <condition_variable>

namespace qb::rack::runtime
{
/** Coalesced asynchronous reloads of a Delay's user-interface state on the message thread, and
    the bookkeeping that lets teardown wait for deliveries in flight. Shared between the
    authority and every posted call (which holds only a weak reference). */
class ParameterAuthority::UiDelivery
{
public:
    explicit UiDelivery (ParameterAuthority& owner);

    /** Authority mutex held: posts one call for the identity unless one is pending. False when
        the call could not be queued. */
    bool request (schema::Identity identity);

    /** Posts a call for the identity; false when the message queue refused it. */
    bool post (schema::Identity identity);

    /** Message thread, from a posted call: runs the owner's deliverUi unless shut down. */
    void run (schema::Identity identity);

    /** From deliverUi: posts again (repost) or requests again; swallows exceptions. */
    void retry (schema::Identity identity, bool repost);

    /** Clears the owner and waits until no delivery is in flight. */
    void shutdown();

    std::weak_ptr<UiDelivery> self;
    std::mutex mutex;
    std::condition_variable idle;
    ParameterAuthority* owner = nullptr;
    std::int64_t inFlight = 0;
    BankFlags pending{}; // read and written with the authority's mutex held
};

} // namespace qb::rack::runtime
