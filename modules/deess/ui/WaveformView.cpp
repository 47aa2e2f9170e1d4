/*
 * Draws the scrolling peak envelope with the gain reduction laid over it. Each tick drains the
 * processor's FIFO into the decimator's column history, fills in silence when blocks stop coming,
 * and asks for a repaint only if the picture or the text would differ. Painting copies a cached
 * image, which renderLayer scrolls and completes at its right edge where it can. layerValid and
 * columnsDirty link the two halves: the first says the cached pixels may be reused, the second
 * that newer columns wait to be drawn.
 */
#include "modules/deess/ui/WaveformView.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ColourContrast.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/deess/DeEssProcessor.h"

#include <cmath>

namespace deess::ui
{
namespace
{
constexpr float kEnvelopeAlpha = 0.3f;
// Holds only until the first resized(), which derives the column count from the width.
constexpr int kInitialColumns = 100;
} // namespace

float waveform::overlayAlpha (float reductionDb) noexcept
{
    // Written as a negated comparison so that NaN also gives 0. Above the start the alpha rises
    // linearly: a reduction halfway between start and full gives half the maximum, and anything
    // past full stays at the maximum.
    if (!(reductionDb > kOverlayStartDb))
        return 0.0f;
    return std::min (1.0f, (reductionDb - kOverlayStartDb) / (kOverlayFullDb - kOverlayStartDb)) *
           kOverlayMaxAlpha;
}

waveform::Colours waveform::colours (const qb::ui::Theme& theme)
{
    return {qb::ui::contrast::apartFrom (theme.textDim, theme.accent), theme.accent};
}

WaveformView::WaveformView (DeEssProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : qb::ui::RefreshClock::Client (clock)
    , processor (p)
    , theme (t)
    , decimator (0.0f, 0.0f, kInitialColumns, waveform::kSpanSeconds, qb::ui::decimation::LaneA::absolutePeak)
{
    // Being opaque obliges paint() to cover every pixel, which the layer does by filling its
    // background first.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    startRefresh (kRefreshHz);
}

WaveformView::~WaveformView()
{
    // Stops the ticks while the members they use still exist.
    stopRefresh();
}

bool WaveformView::showsNoSignal() const
{
    // With the processing display off the history is blank too, but that says nothing about the
    // signal, so no text is shown.
    return columns().isBlank() && qb::ui::isProcessingDisplayEnabled (*this);
}

void WaveformView::refreshTick (double nowMs)
{
    auto& history = decimator.columns();
    // The FIFO is drained even while the display is off; the columns are then discarded below, so
    // old audio does not appear when it is turned on again.
    const auto pulled = decimator.drain (processor.waveformFifo, processor.preparedSampleRate());
    auto changed = pulled > 0;
    if (const auto silenceMs = silence.take (refreshClock(), nowMs); silenceMs > 0.0)
    {
        // The host calls no more: scroll on at the same speed with silence, from the last block.
        const auto before = history.completedColumns();
        history.add (WaveformColumn{}, silenceMs / 1000.0);
        // Silence shorter than the rest of the current column completes none, and so causes no
        // repaint by itself.
        changed = changed || history.completedColumns() != before;
    }
    // Several ticks can pass before one paint, so the flag accumulates here and is cleared only by
    // renderLayer.
    columnsDirty = columnsDirty || changed;

    const auto displayOn = qb::ui::isProcessingDisplayEnabled (*this);
    if (!displayOn)
    {
        const auto wasBlank = history.isBlank();
        history.clear();
        if (!wasBlank)
            layerValid = false; // the columns were replaced, not scrolled
        // Replaces the earlier result: with the display off, only the tick that empties a
        // non-blank history counts as a change.
        changed = !wasBlank;
    }

    // Silent columns scrolling past silent columns change nothing on screen; the text changes
    // with the processing display.
    const auto blank = history.isBlank();
    // shownBlank still holds the previous tick's state here, so the step from signal to blank is
    // drawn once. It must be updated after this test.
    const auto pictureMoved = changed && !(shownBlank && blank);
    const auto textChanged = displayOn != shownDisplayOn;
    shownBlank = blank;
    shownDisplayOn = displayOn;
    if (pictureMoved || textChanged)
        refreshClock().repaint (*this);
}

//==============================================================================
void WaveformView::resized()
{
    decimator.columns().setColumnCount (qb::ui::decimation::columnCountFor (getWidth()));
    layerValid = false;
    repaint();
}

void WaveformView::lookAndFeelChanged()
{
    // The theme's colours are baked into the cached image, so scrolling it would keep the old
    // ones.
    layerValid = false;
    repaint();
}

void WaveformView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Repaints that bring no new columns reuse the image as it is.
    if (!layerValid || columnsDirty || layer.getWidth() != getWidth() || layer.getHeight() != getHeight())
        renderLayer();
    g.drawImageAt (layer, 0, 0);

    // The frame and the text are drawn over the layer, not into it, because scrolling would drag
    // them to the left.
    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);

    if (showsNoSignal())
    {
        g.setColour (theme.textDim);
        g.setFont (qb::ui::type::semiBoldAt (12.5f));
        g.drawText ("No signal",
                    juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (getWidth()),
                                            static_cast<float> (getHeight()) * 0.5f),
                    juce::Justification::centred, false);
    }
}

void WaveformView::renderLayer()
{
    const auto& history = decimator.columns();
    const auto w = getWidth();
    const auto h = getHeight();
    const auto completed = history.completedColumns();

    // At one column per pixel the picture moves by whole pixels: scroll it and draw again only the
    // pixels whose columns (or overlay pairs) changed: the last render's newest column and the two
    // pixels of its pair, and everything after them.
    auto from = 0;
    const auto sameSize = layer.getWidth() == w && layer.getHeight() == h;
    // The count must not have gone backwards, since the unsigned subtraction below would wrap. If
    // any condition fails, from stays 0 and everything is redrawn.
    if (layerValid && sameSize && history.size() == w && completed >= layerCompleted)
    {
        const auto shift = completed - layerCompleted;
        if (shift < static_cast<std::uint64_t> (w))
        {
            const auto s = static_cast<int> (shift);
            if (s > 0)
                layer.moveImageSection (0, 0, s, 0, w - s, h);
            // With a width of 644 and 3 new columns, from is 639: three new pixels and the two
            // before them. With no new column the last two pixels are still redrawn, as the newest
            // column may have grown.
            from = std::max (w - 2 - s, 0);
        }
    }
    // The new image is not cleared. Reuse requires an equal size, so from is 0 here and the
    // background fill covers all of it.
    if (!sameSize)
        layer = juce::Image (juce::Image::RGB, w, h, false);

    juce::Graphics g (layer);
    g.reduceClipRegion (juce::Rectangle<int> (from, 0, w - from, h));
    renderColumns (g, from);

    layerValid = true;
    columnsDirty = false;
    layerCompleted = completed;
}

void WaveformView::renderColumns (juce::Graphics& g, int fromPx) const
{
    const auto& history = decimator.columns();
    const auto w = getWidth();
    const auto h = static_cast<float> (getHeight());
    const auto half = h * 0.5f;
    const auto count = history.size();
    const auto columnWidth = static_cast<float> (w) / static_cast<float> (count);

    // The old pixels have to be painted out first; the translucent envelope and overlay would
    // otherwise build up on each redraw.
    g.setColour (theme.backgroundRaised);
    g.fillRect (fromPx, 0, w - fromPx, getHeight());

    // The envelope through the column centres, sampled at each pixel's centre (at one column per
    // pixel, exactly the columns), and the overlay of the column pair the pixel lies in.
    const auto colours = waveform::colours (theme);
    const auto envelope = colours.envelope.withAlpha (kEnvelopeAlpha);
    const auto peakAt = [&] (int i) { return std::clamp (history[i].peak, 0.0f, 1.0f); };
    for (int px = fromPx; px < w; ++px)
    {
        // Pixel centres are mapped to column centres. At one column per pixel, pixel 10 gives
        // exactly 10; with columns 4 px wide, pixel 2 gives 2.5 / 4 - 0.5 = 0.125, an eighth of
        // the way from column 0 to column 1.
        const auto t = (static_cast<float> (px) + 0.5f) / columnWidth - 0.5f;
        // Pixels outside the first and last column centres stay empty; the small tolerance keeps
        // rounding from dropping the end pixels.
        if (t < -1.0e-4f || t > static_cast<float> (count - 1) + 1.0e-4f)
            continue;
        const auto i = std::clamp (static_cast<int> (std::floor (t)), 0, count - 1);
        const auto f = std::clamp (t - static_cast<float> (i), 0.0f, 1.0f);
        const auto v = i + 1 < count ? peakAt (i) + (peakAt (i + 1) - peakAt (i)) * f : peakAt (i);
        if (v <= 0.0f)
            continue;

        // The bar is mirrored about the centre line: at height 200 a peak of 0.5 runs from 50 to
        // 150.
        const juce::Rectangle<float> span (static_cast<float> (px), half - v * half, 1.0f, 2.0f * v * half);
        g.setColour (envelope);
        g.fillRect (span);

        // The last column has no right neighbour and uses the pair before it, which needs a
        // history of at least two columns. The larger reduction of the pair counts, so a short one
        // is not averaged away.
        const auto pair = std::min (i, count - 2);
        const auto alpha =
            waveform::overlayAlpha (std::max (history[pair].reductionDb, history[pair + 1].reductionDb));
        if (alpha > 0.0f)
        {
            g.setColour (colours.overlay.withAlpha (alpha));
            g.fillRect (span);
        }
    }

    // Guides: the centre line and the half-amplitude lines.
    g.setColour (theme.hairline);
    const auto left = static_cast<float> (fromPx);
    const auto right = static_cast<float> (w);
    // At height 200 the lines lie at 100, 50 and 150. Being horizontal, they survive the layer's
    // scrolling and need drawing only from fromPx on.
    for (const auto y : {half, half * 0.5f, h - half * 0.5f})
        g.drawHorizontalLine (static_cast<int> (std::floor (y)), left, right);
}

} // namespace deess::ui
