#pragma once

#include "foundation/ui/ReleasableLayers.h"
#include "modules/delay/RawValues.h"
#include "modules/delay/ui/EchoLive.h"
#include "modules/delay/ui/EchoPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qbdelay_m3::ui
{
/** The echo display at the top of the Delay panel: the repeats the settings produce, as lanes on
    a beat axis (Timeline) or as marks on a perspective floor (Space), with the echoes sounding
    now glowing over them, and a 600 ms intro the first time the panel shows.

    A passive view: the panel computes everything, writes the public fields directly and calls
    repaint(); live frames come through setLive, which repaints only when the picture would
    change. The unchanging layer (background, grid or floor, haze) is cached as an image at the
    physical pixel resolution and rebuilt only when its key changes; the Space haze follows the
    input level by blending two cached images. Drawn in the panel's 736 × 364 design units.

    Message thread only; holds no locks. */
class DelayDisplay : public juce::Component, public qb::ui::ReleasableLayers
{
public:
    /** Frees the cached scenes and the glow layer over them. */
    void releaseLayers() override
    {
        staticImage = {};
        hazeImage = {};
        blendImage = {};
        glowLayer = {};
    }

    enum class View : int
    {
        Timeline = 0,
        Space = 1
    };

    /** What the cached static layer was drawn for; a difference in any field rebuilds it. */
    struct StaticKey
    {
        std::int32_t width = 0, height = 0;
        float scale = 0.0f; ///< physical pixels per unit
        std::int32_t view = 1;
        bool bypassed = false;
        double span = 0.0;                       ///< the Timeline's span in beats, 0 in Space
        std::array<std::uint32_t, 17> colours{}; ///< the palette's ARGB words, in palette order

        /** Field by field; a NaN never equals anything, so a NaN scale always rebuilds. */
        bool operator== (const StaticKey&) const = default;
    };

    /** Where the display writes its texts over the picture (display units): the "PREVIEW"
        caption, the readout line, the Stereo offset line (left) and "Repeats cleared" (right, on
        the offset's row, just under the panel's Clear button and clear of the controls above). */
    struct OverlayText
    {
        static juce::Rectangle<float> caption() noexcept { return {16.0f, 332.0f, 70.0f, 14.0f}; }
        static juce::Rectangle<float> readout() noexcept { return {80.0f, 332.0f, 490.0f, 14.0f}; }
        static juce::Rectangle<float> offset() noexcept { return {16.0f, 48.0f, 300.0f, 14.0f}; }
        static juce::Rectangle<float> cleared() noexcept { return {522.0f, 48.0f, 200.0f, 14.0f}; }
    };

    DelayDisplay();
    ~DelayDisplay() override;

    /** Shows `view`; when it changes, the held frame takes the newest lane activity and the display
        repaints. The panel then hands it an all-zero frame. */
    void setView (View view);
    View getView() const noexcept { return view; }

    /** Takes the panel's live frame (about 30 a second): repaints only when the picture changes
        (nothing moved by more than 1/255 means no repaint). */
    void setLive (const LiveFrame& frame);
    const LiveFrame& liveFrame() const noexcept { return live; }

    /** Starts the intro: repeats fade in one after another while live activity stays hidden; the
        display repaints on every vertical blank until the first paint 600 ms in. The panel calls
        it once, never with reduced motion. */
    void startIntro();
    bool isIntroActive() const noexcept { return introActive; }
    /** True while the intro's vertical-blank driver exists. */
    bool hasIntroDriver() const noexcept { return vblank != nullptr; }

    /** Creates the vertical-blank driver while the intro runs, drops it once it has ended. */
    void syncDriver();

    /** The clock the intro reads, in milliseconds (juce::Time::getMillisecondCounterHiRes by
        default); tests inject their own. */
    void setClock (std::function<double()> clock);

    void paint (juce::Graphics& g) override;

    //==============================================================================
    // The static layer cache.

    /** The key of the layer as it would be drawn now at `scale` physical pixels per unit. */
    StaticKey staticKeyFor (float scale) const;

    /** Draws the cached layer (rebuilding it when its key changed), blended toward full haze by
        `level` in the Space view. False, drawing nothing, when the context's pixel scale is not in
        (0, 8] or the display is empty: the caller then draws every layer directly. */
    bool drawStaticLayer (juce::Graphics& g, float level);

    /** How often the static layer has been built, and the blend weight the blended image holds
        (−1 when stale): for tests and the benchmark. */
    int staticLayerBuilds() const noexcept { return builds; }
    int heldBlendWeight() const noexcept { return blendWeight; }
    int hazeBlends() const noexcept { return blends; }
    /** How often the Timeline's layer with the repeats' glows has been drawn. */
    int glowLayerBuilds() const noexcept { return glowBuilds; }

    //==============================================================================
    // Drawing steps (the views' steps are in DelayDisplay_Views.cpp).

    void paintBackground (juce::Graphics& g) const;
    void paintOverlayText (juce::Graphics& g) const;
    void paintTimelineStatic (juce::Graphics& g) const;
    void paintTimelineMarks (juce::Graphics& g) const;
    void paintSpaceHaze (juce::Graphics& g, float alpha) const;
    void paintSpaceStatic (juce::Graphics& g, float haze) const;
    void paintSpaceMarks (juce::Graphics& g) const;

    //==============================================================================
    // Written by the panel, which repaints afterwards.
    Preview preview;
    RawValues values;
    std::vector<SpaceMark> spaceMarks;
    juce::String readout;        ///< the one-line preview summary
    bool bypassed = false;       ///< dims the whole picture to 40 %
    bool repeatsCleared = false; ///< shows "Repeats cleared"

private:
    /** Milliseconds since the intro started. */
    double introElapsedMs() const;
    /** The live frame the steps draw: all zero while the intro hides it. */
    const LiveFrame& shown() const noexcept { return *shownLive; }
    void paintStaticStep (juce::Graphics& g, float haze) const;
    void paintMarksStep (juce::Graphics& g) const;
    void buildStaticImages (const StaticKey& key, bool blending);

    /** The soft glow under one Timeline repeat (it does not depend on live data). */
    struct RepeatGlow
    {
        juce::Rectangle<float> block;
        float spread = 0.0f, alpha = 0.0f;
        bool operator== (const RepeatGlow&) const = default;
    };
    /** The glows of the preview's shown repeats, outside the intro. */
    void collectRepeatGlows (std::vector<RepeatGlow>& out) const;
    void paintRepeatGlows (juce::Graphics& g, const std::vector<RepeatGlow>& glows) const;
    /** The static layer with the repeats' glows drawn over it, redrawn when either changes. */
    const juce::Image& glowLayerOver (const juce::Image& layer, bool layerChanged);

    LiveFrame live{};
    float latestActivity = 0.0f;
    View view = View::Space;
    bool introActive = false;
    double introStartMs = 0.0;
    std::unique_ptr<juce::VBlankAttachment> vblank;
    juce::Image staticImage, hazeImage, blendImage;
    std::int32_t blendWeight = -1;
    StaticKey staticKey;

    // The Timeline's repeat glows are static outside the intro: drawn once over the static layer
    // instead of as three fills per repeat on every paint.
    std::vector<RepeatGlow> layerGlows, currentGlows;
    juce::Image glowLayer;
    bool glowsInLayer = false; ///< set during a paint whose layer holds the glows

    std::function<double()> clock;
    const LiveFrame* shownLive = &live;
    int builds = 0, blends = 0, glowBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayDisplay)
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
