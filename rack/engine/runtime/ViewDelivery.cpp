#include "rack/engine/runtime/ViewDelivery.h"

namespace qb::rack::runtime
{
ParameterAuthority::ViewDelivery::ViewDelivery (ParameterAuthority& a) : authority (a) {}

ParameterAuthority::ViewDelivery::~ViewDelivery() { cancelPendingUpdate(); }

std::shared_ptr<ParameterAuthority::ViewToken> ParameterAuthority::ViewDelivery::add (std::function<void()> refresh)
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

        auto kept = tokens.begin();
        for (auto& weak : tokens)
        {
            auto token = weak.lock();
            if (token == nullptr)
                continue;
            if (token->dirty.exchange (false))
                due.push_back (token);
            *kept++ = std::move (weak);
        }
        tokens.erase (kept, tokens.end());
    }

    for (auto& token : due)
        if (token->alive.load())
            token->refresh();
}

} // namespace qb::rack::runtime
