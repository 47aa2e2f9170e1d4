#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <optional>

namespace qb::rack::ui
{
/** The size the rack is drawn at inside its plug-in window (from the window's top-left corner),
    and which of the sizes a host gives the window the rack takes as its own.

    The rack asks its host for a size by resizing its window (size menu, grip, instance panel).
    Some hosts answer with their own window's size instead: Ardour 7 grows an LV2 plug-in's
    window when asked but never shrinks it, and sizes the plug-in's window to its own
    allocation right after. Such an answer is not the user's choice, so the rack keeps the size
    it asked for and leaves the rest of the window to the background. An answer is recognised
    by what it is: a size that holds the asked one and, in each direction, is either the asked
    size or a size the host's window has had since the rack last took one of the host's sizes.
    Any other size the host gives (its window's edge dragged by the user) becomes the rack's
    size, as does one too small to hold the asked size.

    The opening size is a request too, and while the window opens (until the rack asks for
    another size, the host gives one of its own, or the window calls endOpening) the host's
    first own size that holds it answers it: a host that restores its saved window around a
    reopened plug-in (Ardour again) does so before the user can have dragged anything, and the
    stored size the rack opened at is the user's choice.

    Pure data; message thread (the window owns one). */
class RackArea
{
public:
    /** A rack opening at `initialSize`, the size it asks its host for first. */
    explicit RackArea (juce::Point<int> initialSize = {}) noexcept;

    /** The rack resized its window to `size` itself (a size it asks the host for). */
    void asked (juce::Point<int> size) noexcept;

    /** The host gave the window `size`. True when the rack takes it as its own size (the
        user dragged the host window's edge, or the host's window is too small for the size
        asked); false when it is the host's answer to a request, which the rack keeps out of. */
    bool hostGave (juce::Point<int> size) noexcept;

    /** The host's window around the rack has `size`, learnt without the host giving it to the
        rack (the window then covers it): remembered as one of the host's sizes, so an answer
        with it is recognised later; the rack keeps its size, and the opening ends. */
    void hostWindowIs (juce::Point<int> size) noexcept;

    /** The window has been open long enough that a size the host gives is the user's. */
    void endOpening() noexcept { opening = false; }

    /** The size the rack is drawn at. */
    juce::Point<int> size() const noexcept { return rack; }

private:
    /** Whether `size` is the host's answer to the rack's open request. */
    bool answersRequest (juce::Point<int> size) const noexcept;
    void rememberHostSize (juce::Point<int> size) noexcept;

    static constexpr size_t kRememberedHostSizes = 8;

    juce::Point<int> rack;
    std::optional<juce::Point<int>> pending;
    bool opening = true;
    /** The sizes the host's window has had since the rack last took one (the oldest dropped
        first once full). */
    std::array<juce::Point<int>, kRememberedHostSizes> hostSizes{};
    size_t hostSizeCount = 0;
};
} // namespace qb::rack::ui
