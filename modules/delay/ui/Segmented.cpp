/*
 * Shows a row of labelled segments and maps the pointer's x to one of them. With a writing
 * parameter, a press sends the index to the attachment, whose callback selects the segment;
 * otherwise the press selects it directly. Host changes arrive through the same callback, so the
 * highlight follows them too. Layout is nothing but the running sum of `widths`, which segmentAt()
 * and paint() each add up from x 0 and must keep doing alike.
 */
#include "modules/delay/ui/Segmented.h"

#include "foundation/ui/ValueGesture.h"
#include "modules/delay/ui/Palette.h"

#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
constexpr float kCorner = 5.0f;
constexpr float kInnerCorner = 3.5f;
} // namespace

Segmented::Segmented (juce::StringArray l, std::vector<int> w, float size)
    : labels (std::move (l))
    , widths (std::move (w))
    , fontSize (size)
{
    // paint() counts by labels and indexes `widths`, while segmentAt() counts by widths, so the
    // two must have the same length.
    jassert ((int) widths.size() == labels.size());
    setRepaintsOnMouseActivity (true);
}

Segmented::~Segmented() = default;

void Segmented::bind (juce::RangedAudioParameter& p)
{
    attach (p, true);
}

void Segmented::follow (juce::RangedAudioParameter& p)
{
    attach (p, false);
}

void Segmented::attach (juce::RangedAudioParameter& p, bool writes)
{
    // A null boundParameter is what marks a followed parameter: the attachment still listens, but
    // mouseDown() then selects locally.
    boundParameter = writes ? &p : nullptr;
    // Exact halves go to the even index, as the processor reads its choices.
    auto next = std::make_unique<juce::ParameterAttachment> (
        p, [this] (float value) { setSelected ((int) std::nearbyint (value)); }, nullptr);
    attachment = std::move (next);
    // Calls setSelected() at once with the parameter's present value; onChange is not run, as it
    // belongs to clicks.
    attachment->sendInitialUpdate();
}

void Segmented::setSelected (int index)
{
    if (index == selected)
        return;
    // The index is not checked against the segments: one outside them, such as -1, simply
    // highlights none.
    selected = index;
    repaint();
}

void Segmented::setHovered (int index)
{
    if (index == hovered)
        return;
    hovered = index;
    repaint();
}

int Segmented::segmentAt (float x) const noexcept
{
    int left = 0;
    for (int i = 0; i < (int) widths.size(); ++i)
    {
        // The left edge belongs to the segment and the right edge to the next one, so no x hits
        // two. With widths 40 and 60, x 39.9 gives 0, x 40 gives 1 and x 100 gives -1.
        if (x >= (float) left && x < (float) (left + widths[(size_t) i]))
            return i;
        left += widths[(size_t) i];
    }
    return -1;
}

// Acts on the press, not the release. onChange runs even when the segment was already selected.
void Segmented::mouseDown (const juce::MouseEvent& e)
{
    const auto i = segmentAt (e.position.x);
    if (i < 0 || !qb::ui::ValueGesture::isValuePress (e))
        return;
    // The index itself is the parameter's plain value. `selected` changes through the attachment's
    // callback, before onChange runs.
    if (boundParameter != nullptr && attachment != nullptr)
        attachment->setValueAsCompleteGesture ((float) i);
    else
        setSelected (i);
    if (onChange)
        onChange (i);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    setHovered (segmentAt (e.position.x));
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    setHovered (-1);
}

void Segmented::paint (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const auto h = (float) getHeight();
    g.setColour (p.panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kCorner);

    // `hovered` counts only while the pointer is over an enabled control. The selected segment
    // shows no hover, since its case is tested first.
    const auto hover = isEnabled() && isMouseOverOrDragging (true) ? hovered : -1;
    g.setFont (archivo (fontSize, false));
    int x = 0;
    for (int i = 0; i < labels.size(); ++i)
    {
        const auto w = widths[(size_t) i];
        // The highlight leaves 2 pixels free all round, so a 30-pixel segment gets a 26-pixel one;
        // very narrow segments stop at 0.
        const juce::Rectangle<float> inner ((float) x + 2.0f, 2.0f, (float) std::max (w - 4, 0),
                                            std::max (h - 4.0f, 0.0f));
        auto textColour = p.textDim;
        if (i == selected)
        {
            g.setColour (p.accent.withAlpha (0.17f));
            g.fillRoundedRectangle (inner, kInnerCorner);
            textColour = p.text;
        }
        else if (i == hover)
        {
            g.setColour (p.text.withAlpha (0.04f));
            g.fillRoundedRectangle (inner, kInnerCorner);
            textColour = p.text.withAlpha (0.85f);
        }
        g.setColour (textColour);
        g.drawText (labels[i], juce::Rectangle<float> ((float) x, 0.0f, (float) w, h),
                    juce::Justification::centred, true);
        x += w;
    }

    // Drawn last so that no highlight covers the border; the half-pixel inset keeps the 1-pixel
    // line inside the bounds.
    g.setColour (p.edge);
    const auto outline = getLocalBounds().toFloat().reduced (0.5f);
    g.drawRoundedRectangle (
        outline.withSize (std::max (outline.getWidth(), 0.0f), std::max (outline.getHeight(), 0.0f)), kCorner,
        1.0f);
}

} // namespace qbdelay_m3::ui
