#pragma once

#include "rack/engine/runtime/ParameterAuthority.h"

#include <juce_events/juce_events.h>

namespace qb::rack::runtime
{
/** A proxy's refresh registration: `dirty` asks for a refresh, `alive` is cleared on detach. */
struct ParameterAuthority::ViewToken
{
    std::atomic<bool> dirty{false};
    std::atomic<bool> alive{true};
    std::function<void()> refresh;
};

/** The authority's one asynchronous updater of views: proxies mark their token dirty from any
    thread; one message later every dirty, alive token is refreshed once on the message thread,
    outside the authority's mutex. A callback that arrives inside another authority operation
    on the same thread is re-posted. */
class ParameterAuthority::ViewDelivery final : public juce::AsyncUpdater
{
public:
    explicit ViewDelivery (ParameterAuthority& authority);
    ~ViewDelivery() override;

    /** Registers a refresh function (takes the authority's mutex). */
    std::shared_ptr<ViewToken> add (std::function<void()> refresh);

    void handleAsyncUpdate() override;

private:
    ParameterAuthority& authority;
    std::vector<std::weak_ptr<ViewToken>> tokens;
};

} // namespace qb::rack::runtime
