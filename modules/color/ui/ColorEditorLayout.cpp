/*
 * Turns the editor's width and height into the rectangles that its resized() hands to the
 * controls. Fixed rows hang from the top, the knob row and status line are measured from the
 * bottom, and the ribbon takes the height between. The Drive knob is centred on the ribbon, and
 * the cut controls and Utilities halves are then placed around it, so the ribbon has to be
 * computed first. Nothing is kept between calls.
 */
#include "modules/color/ui/ColorEditorLayout.h"

#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "modules/color/ui/ColorRibbon.h"

#include <algorithm>
#include <cmath>

namespace qb::color
{
namespace
{
constexpr int kMargin = 16;
constexpr int kHeaderY = 7;
constexpr int kHeaderHeight = 26;
constexpr int kStyleRowY = 42;
constexpr int kStyleRowHeight = 29;
constexpr int kRibbonY = 80;
constexpr int kBaseHeight = 480;
constexpr int kKnobRowBase = 93;
constexpr int kUtilitiesMeterGap = 7; // between a ribbon meter and the Utilities half beside it

// Negative sizes become 0, so a very small editor gives empty rectangles instead of inverted ones.
juce::Rectangle<int> rect (int x, int y, int w, int h)
{
    return {x, y, std::max (w, 0), std::max (h, 0)};
}
} // namespace

// The three cases meet without a jump: a ribbon of 148 px gives 88, 201 gives 141, and from 202 on
// the span stays at 142.
int driveKnobSpan (int ribbonHeight) noexcept
{
    if (ribbonHeight < 148)
        return 88;
    return ribbonHeight < 202 ? ribbonHeight - 60 : 142;
}

int pillWidth (const juce::String& text, int height, int floor)
{
    // Rounded up so the text is not clipped by a fraction of a pixel: a width of 70.2 becomes 71,
    // and anything below the floor takes the floor.
    const auto w = qb::ui::StudioGlassLookAndFeel::togglePillWidth (text, static_cast<float> (height));
    return std::max (static_cast<int> (std::ceil (w)), floor);
}

ColorEditorLayout layoutColorEditor (int width, int height)
{
    ColorEditorLayout l;
    const int a = std::max (width, 0);
    const int b = std::max (height, 0);
    const int e = std::max (a - 2 * kMargin, 0);

    // Header: presets, A/B from the left; Bypass and Utilities from the right.
    const int h = std::min (e, kHeaderHeight);
    const int m = std::min (e - h, 166);
    const int o = e - h - m;
    const int n = std::min (o, kHeaderHeight);
    const int g = std::min (o - n, 10);
    l.previous = rect (kMargin, kHeaderY, h, kHeaderHeight);
    l.presetBox = rect (h + kMargin, kHeaderY, m, kHeaderHeight);
    l.next = rect (h + m + kMargin, kHeaderY, n, kHeaderHeight);
    l.abStrip = rect (h + m + n + g + kMargin, kHeaderY, std::min (o - n - g, 146), kHeaderHeight);
    l.bypass = rect (a - 178, kHeaderY, 76, kHeaderHeight);
    l.utilities = rect (a - 95, kHeaderY, 79, kHeaderHeight);

    // Each width is the difference of two rounded thirds, so no pixel is lost: 770 splits into
    // 256, 257 and 257.
    l.preamp = rect (kMargin, kStyleRowY, e / 3, kStyleRowHeight);
    l.tube = rect (e / 3 + kMargin, kStyleRowY, 2 * e / 3 - e / 3, kStyleRowHeight);
    l.tape = rect (2 * e / 3 + kMargin, kStyleRowY, e - 2 * e / 3, kStyleRowHeight);

    // Growth beyond 480 px goes to the knob row (up to 20 px) and the ribbon.
    const int v = b < 475 ? 0 : std::clamp ((b - kBaseHeight) / 6, 0, 20);
    const int d = b - v;

    l.ribbon = rect (kMargin, kRibbonY, e, d - 275);
    const int r = l.ribbon.getHeight();
    const int c = (r + 5) / 2 + kRibbonY;
    const int A = driveKnobSpan (r);
    l.ribbonCentreY = c;
    l.knobSpan = A;

    // The knob's top is the top of the span, and its extra 22 px of height fall below, where the
    // value box sits. The backdrop instead extends 10 px on every side and stays centred on c.
    l.driveKnob = rect ((a - (A + 22)) / 2, c - A / 2, A + 22, A + 22);
    l.driveCaption = rect ((a - 70) / 2, c - A / 2 - 22, 70, 19);
    l.driveBackdrop = rect ((a - A - 20) / 2, c - A / 2 - 10, A + 20, A + 20);

    for (int i = 0; i < ColorEditorLayout::kColumns; ++i)
    {
        const int x0 = e * i / 5;
        const int w = e * (i + 1) / 5 - x0;
        // The two cases meet at a 124 px column, where both give 100; a 153 px column gives 129.
        const int s = w < 124 ? 100 : std::min (w - 24, 148);
        l.captions[(size_t) i] = rect (x0 + kMargin, d - 187, w, 19);
        // The row starts v higher above the bottom and is v taller, so its lower edge stays at b -
        // 54.
        l.knobs[(size_t) i] = rect (x0 + (w - s) / 2 + kMargin, d - 147, s, v + kKnobRowBase);
        l.rangeLabels[(size_t) i] = rect (x0 + 19, b - 47, w - 6, 16);

        if (i == 1)
        {
            // Sized for the wider of the two words, so the button keeps its width when it switches
            // between "On" and "Off".
            const int H = std::max (pillWidth ("On", 19, 40), pillWidth ("Off", 19, 40));
            l.dynamicsOn = rect (x0 + w / 2 + kMargin - H / 2, d - 168, H, 19);
        }
    }

    // The cut controls flank the Drive knob just below its span.
    const int kx = l.driveKnob.getX();
    const int kw = l.driveKnob.getWidth();
    // Both groups reach from 14 to 222 px beside the knob, so a wider pill shortens its slider.
    // The slider is 4 px taller and starts 2 px higher, which keeps the two centred on one line.
    const int K = c + A / 2 + 6;
    const int L = pillWidth ("Low Cut", 24, 65);
    l.lowCutToggle = rect (kx - 222, K, L, 24);
    l.lowCutSlider = rect (kx - 214 + L, K - 2, 200 - L, 28);
    const int M = pillWidth ("High Cut", 24, 65);
    l.highCutToggle = rect (kx + kw + 14, K, M, 24);
    l.highCutSlider = rect (kx + kw + 22 + M, K - 2, 200 - M, 28);

    // The Utilities panel over the ribbon, in two halves either side of the Drive knob. They stop
    // short of the ribbon's In and Out meters, which stay whole; the left half's contents keep
    // their place on it.
    const int P = a / 2;
    const auto ribbonDrawing = RibbonGeometry::forSize (l.ribbon.getWidth(), l.ribbon.getHeight());
    const int left = l.ribbon.getX() +
                     static_cast<int> (std::ceil (ribbonDrawing.inMeterX + RibbonGeometry::kMeterWidth)) +
                     kUtilitiesMeterGap;
    const int right =
        l.ribbon.getX() + static_cast<int> (std::floor (ribbonDrawing.outMeterX)) - kUtilitiesMeterGap;
    // The contents are written for a left edge of 30 and moved by the difference. The Input slider
    // loses the same amount in width, so its right end stays at P - 110.
    const int shift = left - 30;
    l.utilitiesLeft = rect (left, c - 50, P - 104 - left, 68);
    l.utilitiesRight = rect (P + 104, c - 50, right - (P + 104), 68);
    l.inputCaption = rect (34 + shift, c - 44, 38, 24);
    l.inputSlider = rect (72 + shift, c - 46, P - 182 - shift, 28);
    l.animation = rect (34 + shift, c - 12, 116, 24);
    l.compensate = rect (P + 110, c - 44, 174, 24);
    const int G = pillWidth ("Auto Gain", 24, 92);
    l.autoGain = rect (P + 110, c - 12, G, 24);
    l.autoGainReadout = rect (P + G + 118, c - 12, 70, 24);

    l.status = rect (kMargin, b - 25, e, 22);
    return l;
}

} // namespace qb::color
