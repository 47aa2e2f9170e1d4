#pragma once

#include "modules/delay/RawValues.h"
#include "modules/delay/ui/EchoLive.h"
#include "modules/delay/ui/EchoPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qbdelay_m3::ui
{
/** The echo display at the top of the Delay panel: the repeats the settings produce, as a
    Timeline or in Space, with the echoes sounding now laid over them.

    A passive view: the panel computes everything and writes the public fields directly, then
    calls repaint(); live frames come through setLive. It does not draw anything yet: the panel's
    drawing, layout and tests rely only on this interface. Message thread only. */
class DelayDisplay : public juce::Component
{
public:
    enum class View : int
    {
        Timeline = 0,
        Space = 1
    };

    DelayDisplay();
    ~DelayDisplay() override;

    /** Shows `view`; repaints when it changes. */
    void setView (View view);
    View getView() const noexcept { return view; }

    /** Takes the live frame (an all-zero frame shows nothing in flight). */
    void setLive (const LiveFrame& frame);
    const LiveFrame& liveFrame() const noexcept { return live; }

    /** Starts the one-time intro animation. */
    void startIntro();
    bool isIntroActive() const noexcept { return introActive; }

    void paint (juce::Graphics& g) override;

    // Written by the panel, which repaints afterwards.
    Preview preview;
    RawValues values;
    std::vector<SpaceMark> spaceMarks;
    juce::String readout;        ///< the one-line preview summary
    bool bypassed = false;       ///< dims the whole picture
    bool repeatsCleared = false; ///< shows the clear flash

private:
    View view = View::Space;
    LiveFrame live{};
    float latestActivity = 0.0f;
    bool introActive = false;
    double introStartMs = 0.0;
};

/** The display's intro plays once per panel, the first time the panel shows, and never with
    reduced motion; the panel and the editor around it both ask, whichever sees it first starts
    it. */
struct IntroLatch
{
    bool started = false;

    /** True (and latched) the first time it is asked while `showing` without `reducedMotion`. */
    bool shouldStart (bool showing, bool reducedMotion) noexcept
    {
        if (started || !showing || reducedMotion)
            return false;
        started = true;
        return true;
    }
};

} // namespace qbdelay_m3::ui
