// The echo display: live-frame filter, intro, the static layer cache and the paint order. The
// two views' drawing steps are in DelayDisplay_Views.cpp.

#include "modules/delay/ui/DelayDisplay.h"

#include "modules/delay/ui/DisplayGeometry.h"
#include "modules/delay/ui/Palette.h"

#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
constexpr float kMaxPixelScale = 8.0f;
constexpr float kBypassOpacity = 0.4f;
constexpr float kCorner = 10.0f;
constexpr float kRestHaze = 0.07f;  // Space haze with no input
constexpr float kHazeRange = 0.05f; // added at full input level

/** Shown in place of the live frame while the intro hides it. */
const LiveFrame kNothingLive{};

// Flattens the palette into plain words for StaticKey, so that a change in one of these colours
// makes the cached layer rebuild.
std::array<std::uint32_t, 17> coloursOf (const Palette& p)
{
    return {p.background.getARGB(), p.backgroundRaised.getARGB(),
            p.surface.getARGB(),    p.text.getARGB(),
            p.textDim.getARGB(),    p.accent.getARGB(),
            p.accentDeep.getARGB(), p.accentBright.getARGB(),
            p.outline.getARGB(),    p.panel.getARGB(),
            p.edge.getARGB(),       p.edgeStrong.getARGB(),
            p.track.getARGB(),      p.accentMid.getARGB(),
            p.washMedium.getARGB(), p.washStrong.getARGB(),
            p.washLight.getARGB()};
}

/** round(scale × size), halves to even; at least one pixel. */
int pixelsFor (float scale, int size)
{
    return std::max (1, (int) std::nearbyint ((double) scale * size));
}
} // namespace

DelayDisplay::DelayDisplay()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    setInterceptsMouseClicks (false, false);
}

DelayDisplay::~DelayDisplay()
{
    // The driver's callback uses this object, so it goes before the other members are destroyed.
    vblank.reset();
}

void DelayDisplay::setClock (std::function<double()> c)
{
    clock = std::move (c);
}

double DelayDisplay::introElapsedMs() const
{
    return clock() - introStartMs;
}

//==============================================================================
void DelayDisplay::setView (View v)
{
    if (v == view)
        return;
    view = v;
    // A change of activity within 1/255 was not taken over; the lanes show the newest one.
    live.inputHalo = latestActivity;
    repaint();
}

void DelayDisplay::setLive (const LiveFrame& frame)
{
    latestActivity = frame.inputHalo;
    const auto timeline = view == View::Timeline;
    // An Unchanged frame does not replace the held one, so slow drift adds up against the last
    // frame taken. With 0.500 held, 0.502 is within 1/255 (about 0.0039), but a following 0.504 is
    // not and repaints.
    switch (compareLive (live, frame, timeline))
    {
        case LiveChange::Quiet:
            live = frame;
            break;
        case LiveChange::Unchanged:
            // The Space view does not draw the activity, but keeps it for a switch to Timeline.
            if (!timeline)
                live.inputHalo = frame.inputHalo;
            break;
        case LiveChange::Changed:
            live = frame;
            repaint();
            break;
    }
}

void DelayDisplay::startIntro()
{
    // The flag must be set before syncDriver, which creates the driver only while it is true.
    introActive = true;
    introStartMs = clock();
    syncDriver();
    repaint();
}

void DelayDisplay::syncDriver()
{
    // Safe to repeat: an existing driver is kept, and dropping an absent one does nothing. The
    // callback only asks for a repaint; paint decides when the intro is over.
    if (introActive && vblank == nullptr)
        vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { repaint(); });
    else if (!introActive)
        vblank.reset();
}

//==============================================================================
void DelayDisplay::paint (juce::Graphics& g)
{
    if (introActive)
    {
        // Clearing the flag before syncDriver lets this same paint drop the driver and already
        // show the live frame.
        if (introElapsedMs() >= display::kIntroMs)
            introActive = false;
        syncDriver();
        // Redirects shown() for the rest of this paint, so the input level read below is zero as
        // well and the haze stays at its resting strength.
        if (introActive)
            shownLive = &kNothingLive;
    }

    const auto level = shown().inputLevel;
    // A level of 0.5 gives 0.07 + 0.05 × 0.5 = 0.095. This value serves direct drawing; the cached
    // layer gets the level itself and blends its images instead.
    const auto haze = kRestHaze + kHazeRange * level;
    if (drawStaticLayer (g, level))
    {
        if (bypassed)
        {
            // While bypassed the cached image holds the background alone. The scene and its marks
            // share one transparency layer, so they fade to 40 % as a single picture instead of
            // showing through each other where they overlap.
            g.beginTransparencyLayer (kBypassOpacity);
            paintStaticStep (g, haze);
            paintMarksStep (g);
            g.endTransparencyLayer();
        }
        else
        {
            paintMarksStep (g);
        }
    }
    else
    {
        // The direct path keeps the same order, with the background outside the dimmed group so
        // that it stays at full strength.
        paintBackground (g);
        if (bypassed)
            g.beginTransparencyLayer (kBypassOpacity);
        paintStaticStep (g, haze);
        paintMarksStep (g);
        if (bypassed)
            g.endTransparencyLayer();
    }

    // Both settings last for one paint. The next one must start from the live frame and without a
    // claim that the glows are already drawn. The text comes last, outside the bypass dimming.
    shownLive = &live;
    glowsInLayer = false;
    paintOverlayText (g);
}

void DelayDisplay::paintStaticStep (juce::Graphics& g, float haze) const
{
    if (view == View::Space)
        paintSpaceStatic (g, haze);
    else
        paintTimelineStatic (g);
}

void DelayDisplay::paintMarksStep (juce::Graphics& g) const
{
    if (view == View::Space)
        paintSpaceMarks (g);
    else
        paintTimelineMarks (g);
}

//==============================================================================
DelayDisplay::StaticKey DelayDisplay::staticKeyFor (float scale) const
{
    StaticKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.scale = scale;
    key.view = (std::int32_t) view;
    key.bypassed = bypassed;
    // Zero in Space, so a change of the Timeline's span does not rebuild a picture that does not
    // use it.
    key.span = view == View::Timeline ? preview.windowBeats : 0.0;
    key.colours = coloursOf (paletteFor (*this));
    return key;
}

bool DelayDisplay::drawStaticLayer (juce::Graphics& g, float level)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The test is phrased so that a NaN scale fails it too. The upper limit bounds memory: at 8, a
    // 736 × 364 display needs 5888 × 2912 pixels, about 69 MB for one ARGB image. An empty display
    // would make the transforms below divide by zero.
    if (!(scale > 0.0f && scale <= kMaxPixelScale) || getWidth() < 1 || getHeight() < 1)
        return false;

    const auto key = staticKeyFor (scale);
    // The validity test is needed besides the key: releaseLayers empties the images but leaves
    // staticKey as it was.
    const auto rebuild = !staticImage.isValid() || key != staticKey;
    if (rebuild)
        buildStaticImages (key, view == View::Space && !bypassed);

    const auto* image = &staticImage;
    const auto weight = hazeBlendWeight (level);
    // Timeline and bypassed layers have no haze image, and at weight 0 the resting image is
    // already the right one, so those cases skip the blend.
    if (hazeImage.isValid() && weight > 0)
    {
        // Not cleared on creation, because a new image is certain to be filled below: the rebuild
        // left blendWeight at -1, and the weight here is above 0.
        if (!blendImage.isValid())
            blendImage = juce::Image (juce::Image::ARGB, staticImage.getWidth(), staticImage.getHeight(),
                                      false, juce::SoftwareImageType());
        // Input levels that map to the same weight reuse the held blend, so a steady signal costs
        // no pixel work.
        if (weight != blendWeight)
        {
            const juce::Image::BitmapData a (staticImage, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (hazeImage, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData out (blendImage, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < a.height; ++y)
                blendBytes (a.getLinePointer (y), b.getLinePointer (y), out.getLinePointer (y),
                            a.width * a.pixelStride, weight);
            blendWeight = weight;
            ++blends;
        }
        image = &blendImage;
    }
    else if (view == View::Timeline && !bypassed && !introActive)
    {
        // During the intro the repeats are still fading in, and under bypass the glows have to dim
        // with the marks, so neither case uses this layer.
        image = &glowLayerOver (*image, rebuild);
        glowsInLayer = true;
    }

    // The layer is at physical resolution, so the whole transform is all but 1:1: nearest-pixel
    // sampling shows the same picture at a fraction of the bilinear filter's cost (a scaled editor
    // leaves a fractional offset, which would otherwise take the filtered path every frame).
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Undoes the layer's own scale: at 1.25 the image is 920 px wide, and 736 / 920 = 0.8 cancels
    // the context's 1.25.
    g.drawImageTransformed (*image,
                            juce::AffineTransform::scale ((float) getWidth() / (float) image->getWidth(),
                                                          (float) getHeight() / (float) image->getHeight()));
    return true;
}

void DelayDisplay::buildStaticImages (const StaticKey& key, bool blending)
{
    const auto w = pixelsFor (key.scale, getWidth());
    const auto h = pixelsFor (key.scale, getHeight());
    const auto draw = [&] (float haze)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Uses the rounded pixel size rather than key.scale, so the drawing reaches the image's
        // edges. At scale 1.3 the width 956.8 rounds to 957, which gives a factor of about 1.3003.
        g.addTransform (
            juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
        paintBackground (g);
        // Left out under bypass, because paint then draws this step inside its dimmed group.
        if (!bypassed)
            paintStaticStep (g, haze);
        return image;
    };

    // The two ends of the haze range, 0.07 and 0.12; levels between them are mixed from these
    // images without drawing the scene again.
    staticImage = draw (kRestHaze);
    hazeImage = blending ? draw (kRestHaze + kHazeRange) : juce::Image();
    blendImage = {};
    // Marks the blend as stale, so the next positive weight is computed from the new images.
    blendWeight = -1;
    staticKey = key;
    ++builds;
}

const juce::Image& DelayDisplay::glowLayerOver (const juce::Image& layer, bool layerChanged)
{
    collectRepeatGlows (currentGlows);
    // The redraw depends on the static layer and the list of glows, not on live data, so ordinary
    // live frames reuse the image.
    if (glowLayer.isValid() && !layerChanged && currentGlows == layerGlows)
        return glowLayer;

    // An empty image has empty bounds, so this also allocates on first use and after
    // releaseLayers.
    if (glowLayer.getBounds() != layer.getBounds())
        glowLayer = juce::Image (juce::Image::ARGB, layer.getWidth(), layer.getHeight(), false,
                                 juce::SoftwareImageType());
    // The layer's rounded corners are transparent, so old pixels would show through them if the
    // reused image were not cleared.
    glowLayer.clear (glowLayer.getBounds());
    juce::Graphics g (glowLayer);
    // Copied before the transform is added, pixel for pixel; the glows after it are in display
    // units and need the scale.
    g.drawImageAt (layer, 0, 0);
    g.addTransform (juce::AffineTransform::scale ((float) layer.getWidth() / (float) getWidth(),
                                                  (float) layer.getHeight() / (float) getHeight()));
    paintRepeatGlows (g, currentGlows);
    // Remembers what was drawn and hands the old vector back for the next collection, so its
    // storage can be reused.
    std::swap (layerGlows, currentGlows);
    ++glowBuilds;
    return glowLayer;
}

//==============================================================================
void DelayDisplay::paintBackground (juce::Graphics& g) const
{
    const auto& p = paletteFor (*this);
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (p.washStrong, 0.0f, 0.0f, p.washLight, 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, kCorner);

    // A soft accent glow, slightly flattened, behind the middle of the picture.
    const juce::Point<float> centre (0.5f * w, 0.45f * h);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (1.0f, 0.86666662f, centre.x, centre.y));
        g.setGradientFill (juce::ColourGradient (p.accent.withAlpha (0.1f), centre, p.accent.withAlpha (0.0f),
                                                 centre.translated (0.525f * w, 0.0f), true));
        // Taller than the display because the transform squeezes it around 0.45 h. A fill from 0
        // to h would end up at about 0.06 h to 0.93 h and cut the glow off in strips at the top
        // and bottom.
        g.fillRect (juce::Rectangle<float> (0.0f, -h, w, 3.0f * h));
    }

    g.setColour (p.edgeStrong);
    // Inset by half a unit so that the 1-unit stroke, centred on its path, lies wholly inside the
    // bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, kCorner, 1.0f);
}

void DelayDisplay::paintOverlayText (juce::Graphics& g) const
{
    const auto& p = paletteFor (*this);

    g.setColour (p.textDim);
    g.setFont (archivo (10.5f, false).withExtraKerningFactor (0.06f));
    g.drawText ("PREVIEW", OverlayText::caption(), juce::Justification::centredLeft, true);

    const auto font = archivo (11.5f, false);
    g.setFont (font);
    g.setColour (p.text);
    g.drawText (readout, OverlayText::readout(), juce::Justification::centredLeft, true);

    g.setColour (p.textDim);
    if (preview.routing == 1)
        g.drawText (offsetLabel (values.lrOffsetPct, preview.offsetLimited), OverlayText::offset(),
                    juce::Justification::centredLeft, true);
    if (repeatsCleared)
        g.drawText ("Repeats cleared", OverlayText::cleared(), juce::Justification::centredRight, true);
}

} // namespace qbdelay_m3::ui
