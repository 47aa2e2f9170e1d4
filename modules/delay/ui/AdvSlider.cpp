#include "modules/delay/ui/AdvSlider.h"

#include "modules/delay/ui/Palette.h"

#include <algorithm>

namespace qbdelay_m3::ui
{
namespace
{
constexpr float kTrackHeight = 4.0f;
constexpr float kDimmedAlpha = 0.45f;
} // namespace

AdvSlider::AdvSlider (bool isCentred)
    : centred (isCentred)
{
    setRepaintsOnMouseActivity (true);
}

AdvSlider::~AdvSlider()
{
    if (dragging && attachment != nullptr)
        attachment->endGesture();
}

void AdvSlider::bind (juce::RangedAudioParameter& p)
{
    if (dragging)
    {
        pendingParameter = &p;
        return;
    }
    parameter = &p;
    auto next = std::make_unique<juce::ParameterAttachment> (
        p,
        [this] (float)
        {
            repaint();
            if (onChange)
                onChange();
        },
        nullptr);
    attachment = std::move (next);
    attachment->sendInitialUpdate();
}

void AdvSlider::setInactive (bool shouldBeInactive)
{
    if (inactive == shouldBeInactive)
        return;
    inactive = shouldBeInactive;
    repaint();
}

void AdvSlider::paint (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const auto alpha = inactive ? kDimmedAlpha : 1.0f;
    const auto w = (float) getWidth();
    const auto y = (float) getHeight() * 0.5f - kTrackHeight * 0.5f;

    g.setColour (p.track.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (0.0f, y, w, kTrackHeight, kTrackHeight * 0.5f);
    if (parameter == nullptr)
        return;

    const auto v = std::clamp (parameter->getValue(), 0.0f, 1.0f);
    const auto from = centred ? 0.5f * w : 0.0f;
    const auto to = v * w;
    g.setColour (p.accentMid.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (std::min (from, to), y, std::abs (to - from), kTrackHeight, kTrackHeight * 0.5f);
    g.setColour (p.text.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (std::clamp (to - 1.5f, 0.0f, std::max (w - 3.0f, 0.0f)), y - 4.0f, 3.0f,
                            kTrackHeight + 8.0f, 1.5f);
}

} // namespace qbdelay_m3::ui
