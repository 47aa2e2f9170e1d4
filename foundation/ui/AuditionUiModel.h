#pragma once

#include <functional>

namespace qb::ui::model
{
/** What the user asked to hear of a module that offers a listen selector (the De-Ess: −1 none,
    0 the removed signal, 1 the detection band), shared by the controls that ask for it (a latched
    Listen pill, a momentary right-button hold).

    Every writer goes through request(), which forwards the requested selector to the processor
    (`send`) only when it differs from what was last forwarded, so the processor's selector is
    written only on a real change. Message thread only. */
struct AuditionUiModel
{
    enum class Mode
    {
        off,       ///< nothing requested
        momentary, ///< held by a mouse button; ends with the release, or when the editor hides
        latched    ///< switched on deliberately; stays until switched off
    };

    static constexpr int kNone = -1;

    /** Forwards a selector to the processor; installed by the editor. */
    std::function<void (int)> send;
    Mode mode = Mode::off;
    int requestedBand = kNone;
    /** The selector last forwarded. */
    int sentBand = kNone;

    /** Sets the mode and the requested selector, then forwards it if it differs from sentBand. */
    void request (Mode newMode, int band)
    {
        mode = newMode;
        requestedBand = band;
        if (requestedBand == sentBand)
            return;
        sentBand = requestedBand;
        if (send)
            send (requestedBand);
    }

    /** Nothing requested (mode off, no selector), forwarded if needed. */
    void cancel() { request (Mode::off, kNone); }

    /** Ends a momentary request; a latched one stays. True when one ended. */
    bool endMomentary()
    {
        if (mode != Mode::momentary)
            return false;
        cancel();
        return true;
    }
};

} // namespace qb::ui::model
