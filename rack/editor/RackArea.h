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
    Hosts answer in their own way and in their own time: one follows inside the call, one a few
    turns of its message loop later (Ardour 7), and some answer with their own window's size
    instead (Ardour 7 grows an LV2 plug-in's window when asked but never shrinks it, and sizes
    the plug-in's window to its own allocation later). No answer of the host is the user's
    choice: the rack keeps the size it asked for (or as much of it as a smaller answer holds)
    and leaves the rest of a larger window to the background.

    A request waits for its answer from the moment the rack asks (asked): every size the host
    gives while it waits is the answer, however it differs from the size asked. It stops waiting
    kAnswerSettleMs after the host's last answer (a host may answer twice), once the host's
    window is seen to hold exactly the size asked (hostFollowed), or kAnswerWaitMs after the
    request when the host stays silent (it followed inside the call, or never answers), so a
    later drag of the host window's edge is the user's again. Beyond that an answer is still
    recognised by what it is: a size that is, in each direction, the asked size or a size the
    host's window has had since the rack last took one of the host's sizes (the window's size
    when the rack asked included). Any other size the host gives once the window has opened and
    no request waits (its window's edge dragged by the user) becomes the rack's size and is the
    user's.

    While the window opens (until the window calls endOpening) no size the host gives is the
    user's, larger or smaller than the rack: a host sizes its window while it maps it (Ardour 7
    gives a VST3's 1 x 1 first) and restores its saved window around a reopened plug-in, all
    before the user can have dragged anything. When the opening ends, the rack keeps the size it
    asked for (the size the user chose), drawn at less only where the host's window then holds
    less: a host's window restored larger is never filled, as nothing the user did in this
    window asked for that. Nor, ever, is a size below the smallest rack (setSmallest): the
    host's window is not shown at that size, so no user chose it.

    Where the host's window holds less than the rack asked for, the rack is drawn at what it
    holds (a window manager's limit, a host's restored smaller window) and keeps its request.

    Times are the window's clock in milliseconds. Pure data; message thread (the window owns
    one). */
class RackArea
{
public:
    /** How long a request waits for a host that says nothing. */
    static constexpr int kAnswerWaitMs = 2000;
    /** How long after its last answer a request still takes another one. */
    static constexpr int kAnswerSettleMs = 300;

    /** A rack opening at `initialSize`, the size it asks its host for first. */
    explicit RackArea (juce::Point<int> initialSize = {}) noexcept;

    /** The smallest rack (window pixels): a size the host gives below it in either direction
        is never the user's. */
    void setSmallest (juce::Point<int> size) noexcept { smallest = size; }

    /** The rack resized its window to `size` itself at `nowMs` (a size it asks the host for),
        from a window of `windowBefore` (a size the host's window holds). When `fillWindow`, the
        rack is drawn at whatever window the host answers with, larger too (the instance panel
        closed: a host that keeps its window wider would leave the panel's place empty); else a
        larger answer is left to the background.

        A request `ofItsOwn` is none of the user's: the rack fitted its size to the screen, or
        grew back towards the size chosen. Every size the host gives after it is its answer,
        however late it comes, until the host is seen holding exactly the size asked
        (hostFollowed) or the rack asks again: the host's window answers it as the window
        manager lets it (a grown window kept within the screen comes back smaller), and nothing
        the user did caused it. */
    void asked (juce::Point<int> size, juce::int64 nowMs, juce::Point<int> windowBefore,
                bool fillWindow = false, bool ofItsOwn = false) noexcept;

    /** The host gave the window `size` at `nowMs`. True when the rack takes it as its own, the
        user's (the user dragged the host window's edge, or the host's window is too small for
        the size asked); false when it is the host's answer to a request, which the rack keeps
        out of (a smaller answer is drawn at but still not the user's). */
    bool hostGave (juce::Point<int> size, juce::int64 nowMs) noexcept;

    /** Whether a request of the rack's waits for the host's answer at `nowMs`. */
    bool awaitingAnswer (juce::int64 nowMs) const noexcept;

    /** The host's window holds exactly the size asked: the request has been answered. */
    void hostFollowed() noexcept
    {
        answerDueBy.reset();
        ownRequest = false;
    }

    /** Whether the rack's own request (asked) has yet to be seen held by the host: every size
        the host gives is its answer until it is. */
    bool ownRequestUnheld() const noexcept { return ownRequest && pending.has_value(); }

    /** The host's window around the rack has `size`, learnt without the host giving it to the
        rack (the window then covers it): remembered as one of the host's sizes, so an answer
        with it is recognised later; the rack keeps its size, but for a request that fills the
        window (asked), whose rack is drawn at it. */
    void hostWindowIs (juce::Point<int> size) noexcept;

    /** The window has been open long enough that a size the host gives may be the user's.
        With `window`, the size the host's window around the rack then has (at least the
        smallest rack): the rack keeps the size it asked for, drawn at the window's where that
        is smaller (a host's restored smaller window), never at a larger one; the window's size
        is the host's, and an answer with it later is the host's too. */
    void endOpening (std::optional<juce::Point<int>> window = std::nullopt) noexcept;

    /** The size the rack is drawn at. */
    juce::Point<int> size() const noexcept { return rack; }

    /** The size the rack asked for last and still holds to, if any. */
    std::optional<juce::Point<int>> request() const noexcept { return pending; }

private:
    /** Whether `size` is recognisably the host's answer to the rack's request, or its window's
        own size again. */
    bool answersRequest (juce::Point<int> size) const noexcept;
    void rememberHostSize (juce::Point<int> size) noexcept;

    static constexpr size_t kRememberedHostSizes = 8;

    juce::Point<int> rack;
    std::optional<juce::Point<int>> pending;
    /** Until when (window clock, ms) the rack's request waits for the host's answer. */
    std::optional<juce::int64> answerDueBy;
    bool opening = true;
    /** Whether the request waiting is drawn at whatever window the host answers with. */
    bool filling = false;
    /** Whether the last request was the rack's own, not yet seen held by the host. */
    bool ownRequest = false;
    juce::Point<int> smallest;
    /** The sizes the host's window has had since the rack last took one (the oldest dropped
        first once full). */
    std::array<juce::Point<int>, kRememberedHostSizes> hostSizes{};
    size_t hostSizeCount = 0;
};
} // namespace qb::rack::ui
