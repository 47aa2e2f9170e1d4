#include "rack/engine/runtime/UiDelivery.h"

#include <juce_events/juce_events.h>

namespace qb::rack::runtime
{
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
        std::lock_guard<std::mutex> lock (mutex);
        if (owner == nullptr)
            return;
        target = owner;
        ++inFlight;
    }

    struct Admission
    {
        UiDelivery& delivery;
        ~Admission()
        {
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
    idle.wait (lock, [this] { return inFlight == 0; });
}

} // namespace qb::rack::runtime
