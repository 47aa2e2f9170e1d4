#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace qb::ui
{
/** A listen mode held by a mouse button: the Comp's audition (processed − dry) and the Limit's
    delta solo. It writes the processor's flag, an atomic the audio thread reads once per block.

    Held from the press to the next release or Escape. The rack hides unfocused editors and
    destroys them with their module, so the owner also ends it when its views go inactive, and
    the destructor ends a hold that is still on (the processor outlives its editor). Message
    thread only. */
class HeldAudition
{
public:
    /** `flag` must outlive this object. */
    explicit HeldAudition (std::atomic<bool>& flag) noexcept
        : target (flag)
    {
    }

    ~HeldAudition() { end(); }

    /** Starts (or keeps) holding and sets the flag. True when it was not held before, so the owner
        repaints the frame it draws while holding. */
    bool begin() noexcept
    {
        const auto started = !held;
        held = true;
        target.store (true, std::memory_order_relaxed);
        return started;
    }

    /** Stops holding and clears the flag. True when it was held, so the owner repaints. */
    bool end() noexcept
    {
        const auto ended = held;
        held = false;
        target.store (false, std::memory_order_relaxed);
        return ended;
    }

    bool isHeld() const noexcept { return held; }

private:
    std::atomic<bool>& target;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (HeldAudition)
};

} // namespace qb::ui
