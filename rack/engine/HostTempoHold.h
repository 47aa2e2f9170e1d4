#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qb::rack
{
/** The play head the rack's modules read: the host's position for the block, with the last
    tempo and time signature the host gave filled in when the block brings none.

    An LV2 host may send its position only with a block in which the transport changed: Ardour 7,
    stopped, sends one as the transport stops or moves and none in the blocks between, and JUCE's
    LV2 wrapper then has no position at all. A module made or shown meanwhile (a Delay added
    while the transport is stopped) would otherwise find no host tempo although the host gave
    one. Only the tempo and time signature are held: a stale time or playing state would be
    wrong, so a held position carries nothing else.

    Audio thread only: update() once per host block, then the modules' getPosition(); no lock,
    no allocation. */
class HostTempoHold final : public juce::AudioPlayHead
{
public:
    /** Takes the host's position for this block (`host` may be null). */
    void update (juce::AudioPlayHead* host) noexcept;

    /** The host's position, its missing tempo and time signature filled in with the last ones
        the host gave; none when the host gives none and never gave a tempo. */
    juce::Optional<PositionInfo> getPosition() const override;

private:
    juce::Optional<PositionInfo> position;
    juce::Optional<double> heldBpm;
    juce::Optional<TimeSignature> heldTimeSignature;
};

} // namespace qb::rack
