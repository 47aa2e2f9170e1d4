/*
 * Refreshes views on the message thread from a single asynchronous update. The caller of add must
 * keep the returned token, since only a weak reference stays here; the update collects the dirty
 * tokens under the authority's mutex and calls their refresh functions after releasing it.
 */
#include "rack/engine/runtime/ViewDelivery.h"

#include <vector>

namespace qb::rack::runtime
{
ParameterAuthority::ViewDelivery::ViewDelivery (ParameterAuthority& a)
    : authority (a)
{
}

ParameterAuthority::ViewDelivery::~ViewDelivery()
{
    cancelPendingUpdate();
}

std::shared_ptr<ParameterAuthority::ViewToken>
ParameterAuthority::ViewDelivery::add (std::function<void()> refresh)
{
    Hold hold (authority);
    auto token = std::make_shared<ViewToken>();
    token->refresh = std::move (refresh);
    tokens.push_back (token);
    return token;
}

void ParameterAuthority::ViewDelivery::handleAsyncUpdate()
{
    std::vector<std::shared_ptr<ViewToken>> due;
    {
        Hold hold (authority);
        if (hold.nested())
        {
            // Arrived inside another authority operation on this thread: try again later.
            triggerAsyncUpdate();
            return;
        }

        std::erase_if (tokens, [] (const std::weak_ptr<ViewToken>& w) { return w.expired(); });
        // Clearing dirty before the refresh runs keeps a mark made meanwhile for another pass.
        for (const auto& weak : tokens)
            if (auto token = weak.lock(); token != nullptr && token->dirty.exchange (false))
                due.push_back (std::move (token));
    }

    // A view may have detached since its token was collected.
    for (auto& token : due)
        if (token->alive.load())
            token->refresh();
}

} // namespace qb::rack::runtime
