#pragma once

namespace qb::ui
{
/** Has the C library's allocator give the system back the whole free pages it holds (in every
    arena of the process), a moment after the last of a run of calls: for a window that closed
    or was hidden by its host. Its images (1 to 5 MB each at Large) are freed into the host's
    heap, where glibc keeps them resident for reuse: after a large block mapped on its own is
    freed it serves blocks of that size from the heap, and it gives back only what lies at the
    heap's top. The pages are handed back on the message thread, from a timer, never while a
    window closes, and never from the audio thread. Elsewhere than glibc it does nothing.
    Message thread only. */
void giveBackFreedMemorySoon();

/** How long after the last call the pages are handed back: after JUCE's Linux window frees its
    own image, three seconds after its last paint (kept in the heap where the display shares no
    memory with the program). */
inline constexpr int kGiveBackDelayMs = 3500;

} // namespace qb::ui
