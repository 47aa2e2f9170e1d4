#include "modules/delay/ui/ToneRange.h"

#include "modules/delay/ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
constexpr float kLnThousand = 6.9077554f;
constexpr float kTrackHeight = 4.0f;
constexpr float kHandleSize = 10.0f;
} // namespace

ToneRange::ToneRange()
{
    setRepaintsOnMouseActivity (true);
}

ToneRange::~ToneRange() = default;

void ToneRange::bind (juce::RangedAudioParameter& lowCut, juce::RangedAudioParameter& highCut)
{
    low = &lowCut;
    high = &highCut;
    const auto changed = [this] (float)
    {
        repaint();
        if (onChange)
            onChange();
    };
    lowAttachment = std::make_unique<juce::ParameterAttachment> (lowCut, changed, nullptr);
    highAttachment = std::make_unique<juce::ParameterAttachment> (highCut, changed, nullptr);
    lowAttachment->sendInitialUpdate();
    highAttachment->sendInitialUpdate();
}

float ToneRange::xForHz (float hz, float width) noexcept
{
    const auto p = hz < 20.0f ? 0.0f : std::log (std::min (hz, 20000.0f) / 20.0f) / kLnThousand;
    return kInset + (width - 2.0f * kInset) * p;
}

void ToneRange::paint (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const auto w = (float) getWidth();
    const auto cy = (float) getHeight() * 0.5f;

    g.setColour (p.track);
    g.fillRoundedRectangle (kInset, cy - kTrackHeight * 0.5f, std::max (w - 2.0f * kInset, 0.0f),
                            kTrackHeight, kTrackHeight * 0.5f);
    if (low == nullptr || high == nullptr)
        return;

    const auto plain = [] (const juce::RangedAudioParameter& q) { return q.convertFrom0to1 (q.getValue()); };
    const auto xLow = xForHz (plain (*low), w);
    const auto xHigh = xForHz (plain (*high), w);
    g.setColour (p.accentMid);
    g.fillRoundedRectangle (std::min (xLow, xHigh), cy - kTrackHeight * 0.5f, std::abs (xHigh - xLow),
                            kTrackHeight, kTrackHeight * 0.5f);
    for (const auto x : {xLow, xHigh})
    {
        g.setColour (p.text);
        g.fillEllipse (x - kHandleSize * 0.5f, cy - kHandleSize * 0.5f, kHandleSize, kHandleSize);
    }
}

} // namespace qbdelay_m3::ui
