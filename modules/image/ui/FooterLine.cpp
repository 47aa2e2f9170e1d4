/*
 * Keeps what the footer shows as two flags, a word and whole Hz, and turns it into three text
 * runs. setState() compares after rounding, so small moves of the raw value cost no repaint.
 * runs() chooses the wording and paint() sets the runs end to end by measured width.
 */
#include "modules/image/ui/FooterLine.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/image/ui/StereoFieldGeometry.h"

#include <cmath>

namespace qb::image::ui
{
namespace
{
constexpr float kLeft = 16.0f;

juce::Font capsFont()
{
    return qb::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f);
}
} // namespace

FooterLine::FooterLine (const qb::ui::Theme& t)
    : theme (&t)
{
    // Holds only as long as paint() covers the whole component, which its fillAll does.
    setOpaque (true);
}

FooterLine::~FooterLine() = default;

void FooterLine::setState (bool mono, bool bypass, const juce::String& word, float hz)
{
    const auto off = hz <= kMonoRangeOffHz;
    // 20 stands for off, so 20.3 Hz, which would round to 20, shows as 21. 119.6 and 120.4 both
    // become 120 and count as no change.
    const auto shown = off ? 20 : std::max (21, (int) std::lround (hz));
    if (mono == monoTrack && bypass == bypassed && off == monoRangeOff && word == widthWord &&
        shown == monoHz)
        return;
    monoTrack = mono;
    bypassed = bypass;
    monoRangeOff = off;
    widthWord = word;
    monoHz = shown;
    repaint();
}

juce::String FooterLine::monoRangeWords() const
{
    return monoRangeOff ? juce::String ("Mono Range off") : "Mono below " + qb::ui::units::hertz (monoHz);
}

std::array<FooterLine::Run, 3> FooterLine::runs() const
{
    const auto& t = *theme;
    const auto body = qb::ui::type::semiBoldAt (12.5f);
    const auto aside = qb::ui::type::semiBoldAt (12.0f);
    if (bypassed)
        return {{{"BYPASSED", capsFont(), t.danger},
                 {"  /  ", capsFont(), t.textDim},
                 {"Hear the dry signal", body, t.text}}};
    if (monoTrack)
        return {{{"MONO TRACK  /  ", capsFont(), t.textDim},
                 {"Nothing to widen.", body, t.text},
                 {"     Settings are kept for stereo", aside, t.textDim}}};
    return {{{"WIDTH  /  ", capsFont(), t.textDim},
             {widthWord, body, t.text},
             {"     " + monoRangeWords(), aside, t.textDim}}};
}

void FooterLine::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    g.fillAll (t.background);
    g.setColour (t.hairline);
    g.fillRect (0, 0, getWidth(), 1);

    auto x = kLeft;
    for (const auto& run : runs())
    {
        const auto width = qb::ui::type::stringWidth (run.font, run.text);
        g.setFont (run.font);
        g.setColour (run.colour);
        // The 2 spare units keep a tightly measured run from being cut to an ellipsis; x advances
        // by the bare width, so they add no gap.
        g.drawText (run.text, juce::Rectangle<float> (x, 6.0f, width + 2.0f, 32.0f),
                    juce::Justification::centredLeft, true);
        x += width;
    }
}

} // namespace qb::image::ui
