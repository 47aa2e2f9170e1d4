#include "rack/engine/HostTempoHold.h"

#include <cmath>

namespace qb::rack
{
void HostTempoHold::update (juce::AudioPlayHead* host) noexcept
{
    position = host != nullptr ? host->getPosition() : juce::Optional<PositionInfo>();
    if (!position.hasValue())
        return;
    // An unusable tempo the host sends (0, negative, not finite) passes through to the modules,
    // which keep their own last tempo for it, but is not held.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        heldBpm = bpm;
    if (const auto signature = position->getTimeSignature(); signature.hasValue())
        heldTimeSignature = signature;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostTempoHold::getPosition() const
{
    if (!heldBpm.hasValue())
        return position;
    auto info = position.hasValue() ? *position : PositionInfo();
    if (!info.getBpm().hasValue())
        info.setBpm (heldBpm);
    if (!info.getTimeSignature().hasValue())
        info.setTimeSignature (heldTimeSignature);
    return info;
}

} // namespace qb::rack
