#pragma once

#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/Theme.h"
#include "modules/image/ui/StereoFieldAnalysis.h"
#include "modules/image/ui/StereoFieldDots.h"
#include "modules/image/ui/StereoFieldGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::image
{
class QuillbrookImageAudioProcessor;
}

namespace qb::image::ui
{
/** The stereo-field display of the Image editor: the module's output with stereo position across
    (left to right) and frequency upwards on a log axis from 35 Hz to the analysis's topHz.

    A static layer (background, grid, quarter and centre lines, the walls Width and Mono Range
    allow with their shading, the dashed mono line, frequency and L/C/R labels) is drawn once per
    key into an image at device resolution (the scale capped so that 4 × its pixels plus 5 × the
    dot image's stay within 22 million) and blitted; the band dots (StereoFieldDots) go on top;
    then a centre word ("Not processing" while the module's display is off, "No signal" after 12
    quiet updates) and the "Mono Range N Hz" label where it crosses no wall.

    The analysis (StereoFieldAnalysis) runs in update, which the editor calls once per tick while
    the display is on. takeChangedArea then tells the editor what to repaint: the whole view when
    the static layer or the centre word changes, the plot when only the dots move, nothing on an
    idle tick. Message thread only. */
class StereoField : public juce::Component,
                    public juce::SettableTooltipClient,
                    public qb::ui::ReleasableLayers
{
public:
    /** Frees the cached field (rings, scales, words) and the dots' image. */
    void releaseLayers() override
    {
        staticCache = {};
        cacheValid = false;
        dotLayer.release();
    }

    /** What the editor hands in on every tick. */
    struct Inputs
    {
        float width = 1.0f;      ///< raw Width, 0..2
        float monoHz = 120.0f;   ///< raw Mono Range frequency
        bool stereoInput = true; ///< the track is not mono
        bool bypassed = false;   ///< the module's own bypass is on

        bool operator== (const Inputs&) const = default;
    };

    /** What the static layer was drawn for; it is drawn again when this changes. */
    struct StaticKey
    {
        juce::Point<int> size, pixelSize;
        float requestedScale = 0.0f, scale = 0.0f;
        float width = 0.0f, monoHz = 0.0f, topHz = 0.0f;
        bool stereoInput = false, inactive = false;
        std::array<juce::uint32, 6> colours{};

        /** Exact, except that the two scales may differ by 1e-5 × max (a, b, 1). */
        bool matches (const StaticKey& other) const noexcept;
    };

    /** The processor and `theme` must outlive the view (or the processor be replaced by retarget). */
    StereoField (QuillbrookImageAudioProcessor& processor, const qb::ui::Theme& theme);
    ~StereoField() override;

    /** One analysis step; see StereoFieldAnalysis::update. */
    void update();
    /** Stores the module-off state; switching it on resets the analysis. */
    void setModuleOff (bool off);
    bool isModuleOff() const noexcept { return moduleOff; }
    /** Reads `processor` from now on (stamp, pump, skip the backlog, reset). */
    void retarget (QuillbrookImageAudioProcessor& processor);

    void setInputs (const Inputs& newInputs) noexcept { in = newInputs; }
    const Inputs& inputs() const noexcept { return in; }

    StereoFieldAnalysis& analysis() noexcept { return fieldAnalysis; }
    const StereoFieldAnalysis& analysis() const noexcept { return fieldAnalysis; }

    /** The area (local) whose drawing changed since the last call, empty when nothing did. */
    juce::Rectangle<int> takeChangedArea();

    //==============================================================================
    /** The key for a paint at device scale `requestedScale`. */
    StaticKey currentKey (float requestedScale) const;
    /** Draws the static layer in component coordinates. */
    void drawStaticLayer (juce::Graphics& g) const;
    /** "Mono Range N Hz" with N = monoRangeShownHz. */
    juce::String monoLabelText() const;
    /** Where the Mono Range label goes; empty on a mono track or with the Mono Range off. */
    juce::Rectangle<float> monoLabelLayout() const;
    /** "Not processing", "No signal" or empty. */
    juce::String centreWord() const;
    /** The box of the centre word, centred in the plot; empty without a word. */
    juce::Rectangle<float> centreWordBox() const;
    /** The brightness of the dots for the current level: 0.45 below −60 dB, 1 from −6 dB. */
    float dotBrightness() const noexcept;
    /** Whether paint draws the dots (some signal, display on). */
    bool showsDots() const noexcept;

    FieldGeometry geometry() const noexcept;
    /** The label rectangle laid out with the last static layer. */
    juce::Rectangle<float> monoLabelArea() const noexcept { return monoLabelRect; }
    /** How many times the static layer has been drawn. */
    int staticLayerDraws() const noexcept { return staticDraws; }
    const StaticKey& staticLayerKey() const noexcept { return storedKey; }
    const StereoFieldDots& dots() const noexcept { return dotLayer; }

    /** The dot pass at scale `s` with `peak` band energy and `brightness` (paint calls it). */
    void drawDotsRasterised (juce::Graphics& g, const FieldGeometry& geometry, float s, float peak,
                             float brightness);

    void paint (juce::Graphics& g) override;
    /** A resize repaints the whole view anyway: the change tracking starts from the new size. */
    void resized() override;

private:
    struct Drawn
    {
        StaticKey key;
        bool dots = false;
        StereoFieldDots::Bands bands{};
        float brightness = 0.0f;
        juce::String word;
    };
    Drawn drawnState() const;
    void drawStaticCache (const StaticKey& key);

    StereoFieldAnalysis fieldAnalysis;
    const qb::ui::Theme* theme;
    Inputs in;
    bool moduleOff = false;

    const StereoFieldDots::Jitter jitter;
    juce::Image staticCache;
    StaticKey storedKey;
    bool cacheValid = false;
    int staticDraws = 0;
    juce::Rectangle<float> monoLabelRect;
    juce::GlyphArrangement monoLabelGlyphs;
    StereoFieldDots dotLayer;

    float lastRequestedScale = 1.0f;
    Drawn drawn;

    JUCE_DECLARE_NON_COPYABLE (StereoField)
};

} // namespace qb::image::ui
