// The Delay panel's drawing and layout, at the 1100 × 600 (716) design size: section cards,
// captions, readouts, meters, the duck gain-reduction strip, the footer line, the Advanced
// drawer's captions and values, the bypass veil, and the bounds of every child.

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/MeterPainters.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/DelayTiming.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/delay/ui/DelayReadouts.h"
#include "modules/delay/ui/ToneRange.h"

#include <cmath>

namespace qbdelay_m3
{
namespace
{
using R = juce::Rectangle<float>;

constexpr float kCardCorner = 10.0f;
// Both level meters use this floor, so a level at or below −60 dB has reached the bottom of its
// bar.
constexpr float kMeterFloorDb = -60.0f;
// Serves twice in the duck strip: it scales the bar and the held mark, and it is the full
// reduction from which the "max" figure is derived.
constexpr float kDuckRangeDb = 18.0f;
constexpr float kDimmedAlpha = 0.45f;
constexpr float kOneKilohertzPlace = 0.5663233f; // ln 50 / ln 1000 on the 20 Hz … 20 kHz scale
// Six columns start at 16 and step by this much, giving 16, 198.67, 381.33, 564, 746.67 and
// 929.33. The sliderX table in resized() holds the same positions rounded to whole pixels, so
// change both together.
constexpr float kDrawerColumnStep = 182.6667f;

// The bytes go through CharPointer_UTF8 because a plain char literal handed to juce::String is
// expected to be ASCII.
const juce::String kMiddleDot (juce::CharPointer_UTF8 ("\xc2\xb7"));
const juce::String kEnDash (juce::CharPointer_UTF8 ("\xe2\x80\x93"));

// Indexed by the voice value, as is kVoiceDescriptions. Both tables must keep the order Digital,
// Tape, Analog and hold three entries, the range paintFooter clamps to.
const char* const kVoiceNames[] = {"Digital", "Tape", "Analog"};
const char* const kVoiceDescriptions[] = {"clean, exact repeats", "warm, drifting repeats",
                                          "dark repeats that narrow as they fade"};
// paintDrawer uses one index for the caption, the AdvancedColumn value and the dimming flag, and
// resized() lists the sliders in this order. A new or moved column has to change in all of these
// places.
const char* const kDrawerCaptions[] = {"MOTION", "RATE", "AGE", "DUCK RECOVERY", "L/R OFFSET", "TILT"};

// The tracking is a share of the font height, here about 0.63 px per character. paintFooter also
// measures text with this font to place what follows, so drawing and measuring must go on sharing
// it.
juce::Font captionFont()
{
    return ui::archivo (10.5f, false).withExtraKerningFactor (0.06f);
}

juce::Font labelFont()
{
    return ui::archivo (9.5f, false).withExtraKerningFactor (0.06f);
}

// Draws with whatever colour and font g holds at the time, so callers set both first. The final
// true shortens text that doesn't fit with an ellipsis.
void text (juce::Graphics& g, const juce::String& s, R area, juce::Justification j)
{
    g.drawText (s, area, j, true);
}

void card (juce::Graphics& g, const ui::Palette& p, R area)
{
    g.setColour (p.washMedium);
    g.fillRoundedRectangle (area, kCardCorner);
    g.setColour (p.edge);
    // A 1 px stroke is centred on its path, so the path is shrunk by a pixel and moved by half a
    // pixel to land on whole pixels inside the fill. The bottom card at (12, 434, 736, 118) gets
    // an outline path at (12.5, 434.5, 735, 117).
    g.drawRoundedRectangle (area.withTrimmedRight (1.0f).withTrimmedBottom (1.0f).translated (0.5f, 0.5f),
                            kCardCorner, 1.0f);
}

juce::String noteName (int note)
{
    // The note is clamped before the cast to size_t, since a negative value cast first would turn
    // into a huge index.
    return kNoteNames[(size_t) clampNote (note)];
}

/** A note's length at the tempo, "500 ms", or "6.0 s max" past the lines' 6 s. */
juce::String noteLengthText (int note, double bpm)
{
    if (dualSideClamped (note, bpm))
        return "6.0 s max";
    // A quarter lasts 60000 / bpm ms, so a note of 1.0 quarters at 120 bpm gives 500 ms and one of
    // 0.75 gives 375 ms. The tempo must not be zero.
    return juce::String (juce::roundToInt (kNoteQuarters[(size_t) clampNote (note)] * 60000.0 / bpm)) + " ms";
}
} // namespace

//==============================================================================
void DelayPanel::paintCaption (juce::Graphics& g, const juce::String& s, float x, float y) const
{
    // Leaves its colour and font set in g, so code that draws its own text afterwards has to
    // choose both again.
    g.setColour (currentPalette.textDim);
    g.setFont (captionFont());
    text (g, s, {x, y, 240.0f, 14.0f}, juce::Justification::centredLeft);
}

// The value row shares its top-left corner with the matching ValueEntry placed in resized() or
// layoutTime(), for example (876, 290) for feedback. Move the two together, or the entry field no
// longer sits over the number.
void DelayPanel::paintReadout (juce::Graphics& g, R area, const juce::String& value, const juce::String& sub,
                               bool compact, float alpha) const
{
    const auto& p = currentPalette;
    const auto ix = compact ? 8.0f : 10.0f;
    const auto iy = compact ? 6.0f : 7.0f;
    const auto x = area.getX() + ix;
    const auto y = area.getY() + iy;
    const auto inner = area.getWidth() - 2.0f * ix;
    const auto big = ui::archivo (14.0f, true);
    const auto small = ui::archivo (11.5f, false);

    // Splits at the last space: "35 %" yields the number "35" and the unit "%". Text without a
    // space gives −1, hence an empty unit, and is drawn whole by the other branch.
    const auto space = value.lastIndexOfChar (' ');
    const auto unit = space > 0 ? value.substring (space + 1) : juce::String();
    if (unit == "%" || unit == "ms")
    {
        // The number is right-aligned in a column of fixed width, so the unit keeps its place
        // while the count of digits changes. Milliseconds have a column of their own.
        const auto w = unit == "ms" ? wideNumberColumn : numberColumn;
        g.setColour (p.text.withMultipliedAlpha (alpha));
        g.setFont (big);
        text (g, value.substring (0, space), {x, y, w, 17.0f}, juce::Justification::centredRight);
        g.setColour (p.textDim.withMultipliedAlpha (alpha));
        g.setFont (small);
        text (g, unit, {x + w + 4.0f, y + 2.0f, 24.0f, 15.0f}, juce::Justification::centredLeft);
    }
    else
    {
        g.setColour (p.text.withMultipliedAlpha (alpha));
        g.setFont (big);
        text (g, value, {x, y, inner, 17.0f}, juce::Justification::centredLeft);
    }
    g.setColour (p.textDim.withMultipliedAlpha (alpha));
    g.setFont (small);
    text (g, sub, {x, y + 20.0f, inner, 14.0f}, juce::Justification::centredLeft);
}

//==============================================================================
void DelayPanel::paint (juce::Graphics& g)
{
    const auto& p = currentPalette;
    // Has to come first because it covers the whole panel. The child controls are drawn after this
    // method returns, on top of everything painted here.
    g.fillAll (p.background);

    // Header.
    g.setColour (p.washMedium);
    g.fillRect (R (0.0f, 0.0f, 1100.0f, 48.0f));
    g.setColour (p.edge);
    g.fillRect (R (0.0f, 47.0f, 1100.0f, 1.0f));
    g.fillRect (R (776.0f, 13.0f, 1.0f, 22.0f));

    // The right column (time, feedback, mix, meters) and the bottom-left card (drive, tone,
    // width, duck); the echo display sits above the card.
    card (g, p, {760.0f, 60.0f, 328.0f, 492.0f});
    card (g, p, {12.0f, 434.0f, 736.0f, 118.0f});

    paintTimeSection (g);

    g.setColour (p.edge);
    g.fillRect (R (776.0f, 242.0f, 256.0f, 1.0f));
    paintCaption (g, "FEEDBACK", 776.0f, 256.0f);
    // The value comes from the refresh's cache and the tail text from the preview, not from the
    // live parameter, so both lines belong to the same refresh.
    paintReadout (g, {876.0f, 290.0f, 124.0f, 47.0f}, qb::ui::units::percent (shownValues.feedbackPct),
                  tailText (preview), false, 1.0f);

    g.setColour (p.edge);
    g.fillRect (R (776.0f, 374.0f, 256.0f, 1.0f));
    paintCaption (g, "MIX", 776.0f, 388.0f);
    paintReadout (g, {876.0f, 422.0f, 124.0f, 47.0f}, qb::ui::units::percent (shownValues.mixPct),
                  mixSubText (shownValues.mixPct), false, 1.0f);

    paintMeters (g);
    paintBottomCard (g);
    paintFooter (g);
    // The drawer is drawn below y = 600, so it shows only once the panel has also grown to its
    // open height.
    if (processor.advancedOpen())
        paintDrawer (g);
}

void DelayPanel::paintTimeSection (juce::Graphics& g) const
{
    const auto& p = currentPalette;
    const auto& v = shownValues;
    const auto tempo = tempoText (shownBpm, shownTempoValid);
    const auto small = ui::archivo (11.5f, false);

    if (v.dual)
    {
        paintCaption (g, "TIME  L / R", 776.0f, 74.0f);
        const std::pair<const char*, int> sides[] = {{"L ", v.timeNote}, {"R ", v.timeNoteR}};
        // Left edges of the 120 px text boxes, equal to the two time entries in layoutTime(). They
        // centre the text under the knobs: 754 + 60 = 814, and the left knob's centre is 782 + 32
        // = 814.
        const float xs[] = {754.0f, 908.0f};
        for (size_t i = 0; i < 2; ++i)
        {
            const auto x = xs[i];
            const auto note = sides[i].second;
            g.setColour (p.text);
            g.setFont (ui::archivo (14.0f, true));
            text (g, sides[i].first + noteName (note), {x, 166.0f, 120.0f, 17.0f},
                  juce::Justification::centred);
            // The accent colour marks a side whose note is longer than the delay can hold, the
            // same test that makes noteLengthText show the maximum.
            g.setColour (dualSideClamped (note, shownBpm) ? p.accentMid : p.textDim);
            g.setFont (small);
            text (g, noteLengthText (note, shownBpm), {x, 185.0f, 120.0f, 14.0f},
                  juce::Justification::centred);
        }
        g.setColour (p.textDim);
        g.setFont (small);
        text (g, tempo, {776.0f, 212.0f, 200.0f, 16.0f}, juce::Justification::centredLeft);
        // The single-time readout must not follow, as its box at (876, 106) would run under the
        // swap button and the right knob of the Dual layout.
        return;
    }

    paintCaption (g, "TIME", 776.0f, 74.0f);
    // With sync on the note is the value and its length the line below, which can also read "6.0 s
    // max". With sync off the time itself is the value.
    const auto value = v.sync ? noteName (v.timeNote) : qb::ui::units::fixedMilliseconds (v.timeMs, 0);
    const auto sub = v.sync ? noteLengthText (v.timeNote, shownBpm) : juce::String ("free time");
    paintReadout (g, {876.0f, 106.0f, 124.0f, 47.0f}, value, sub, false, 1.0f);
    // In free time the tempo doesn't set the delay, so its text takes the outline colour instead
    // of the usual dim text colour.
    g.setColour (v.sync ? p.textDim : p.outline);
    g.setFont (small);
    text (g, tempo, {848.0f, 201.0f, 170.0f, 16.0f}, juce::Justification::centredLeft);
}

void DelayPanel::paintMeters (juce::Graphics& g) const
{
    // Everything drawn in this method has to stay inside meterArea(), x 1040 to 1084 and y 74 to
    // 544, so that repainting that area alone renews the meters completely.
    qb::ui::meter::paintHeader (g, "IN", {1040.0f, 74.0f, 20.0f, 12.0f}, currentTheme);
    qb::ui::meter::paintHeader (g, "OUT", {1060.0f, 74.0f, 22.0f, 12.0f}, currentTheme);
    const std::tuple<float, float, float> sides[] = {{1044.0f, meters.in.levelDb, meters.in.hold.shown},
                                                     {1064.0f, meters.out.levelDb, meters.out.hold.shown}};
    for (const auto& [x, level, hold] : sides)
    {
        g.setColour (currentTheme.surface);
        g.fillRoundedRectangle ({x, 92.0f, 8.0f, 438.0f}, 2.0f);
        g.setColour (currentTheme.hairline);
        g.drawRoundedRectangle ({x + 0.5f, 92.5f, 7.0f, 437.0f}, 2.0f, 1.0f);
        // The fill sits 1 px inside the 8 × 438 track on every side, which keeps the hairline
        // around it visible.
        qb::ui::meter::paintLevelFill (g, {x + 1.0f, 93.0f, 6.0f, 436.0f}, currentTheme, level, hold,
                                       kMeterFloorDb, 0.0f);
    }
}

void DelayPanel::paintBottomCard (juce::Graphics& g) const
{
    const auto& p = currentPalette;
    const auto& v = shownValues;
    // A section's content starts 16 px to the right of its divider: 168 leads to 184, 428 to 444
    // and 584 to 600.
    const auto divider = [&] (float x)
    {
        g.setColour (p.edge);
        g.fillRect (R (x, 448.0f, 1.0f, 90.0f));
    };

    paintCaption (g, "DRIVE", 28.0f, 446.0f);
    // Only character 1 reads as "Grit"; any other value falls back to "Warm".
    paintReadout (g, {88.0f, 466.0f, 72.0f, 42.0f}, qb::ui::units::percent (v.drivePct),
                  v.driveCharacter == 1 ? "Grit" : "Warm", true, 1.0f);
    divider (168.0f);

    paintCaption (g, "TONE", 184.0f, 446.0f);
    g.setColour (p.textDim);
    g.setFont (labelFont());
    text (g, "LOW CUT", {184.0f, 468.0f, 100.0f, 12.0f}, juce::Justification::centredLeft);
    text (g, "HIGH CUT", {312.0f, 468.0f, 100.0f, 12.0f}, juce::Justification::centredRight);
    g.setColour (p.text);
    g.setFont (ui::archivo (14.0f, true));
    text (g, hzLabel (v.lowCutHz, lowCutIsOff (v.lowCutHz)), {184.0f, 480.0f, 120.0f, 18.0f},
          juce::Justification::centredLeft);
    text (g, hzLabel (v.highCutHz, highCutIsOff (v.highCutHz)), {292.0f, 480.0f, 120.0f, 18.0f},
          juce::Justification::centredRight);
    g.setColour (p.textDim);
    g.setFont (ui::archivo (9.5f, false));
    const auto rangeWidth = (float) toneRange.getWidth();
    // Puts the label's centre where 1 kHz falls on the slider's logarithmic track. The track is
    // the slider's width less an inset at both ends, and the last 30 px are half of the 60 px
    // label box. The 184 repeats the slider's x from resized(), so the two must move together.
    const auto kiloLeft = 184.0f + ui::ToneRange::kInset +
                          (rangeWidth - 2.0f * ui::ToneRange::kInset) * kOneKilohertzPlace - 30.0f;
    text (g, "20 Hz", {184.0f, 528.0f, 60.0f, 12.0f}, juce::Justification::centredLeft);
    text (g, "1 kHz", {kiloLeft, 528.0f, 60.0f, 12.0f}, juce::Justification::centred);
    text (g, "20 kHz", {352.0f, 528.0f, 60.0f, 12.0f}, juce::Justification::centredRight);
    divider (428.0f);

    paintCaption (g, "WIDTH", 444.0f, 446.0f);
    // The alpha comes with the texts, so widthReadout decides both what the width shows and how
    // strongly it is drawn.
    const auto width = widthReadout (v);
    paintReadout (g, {500.0f, 466.0f, 72.0f, 42.0f}, width.value, width.sub, true, width.alpha);
    divider (584.0f);

    paintCaption (g, "DUCK", 600.0f, 446.0f);
    paintReadout (g, {652.0f, 466.0f, 96.0f, 42.0f}, qb::ui::units::percent (v.duckPct), "Make room", true,
                  1.0f);
    paintDuckStrip (g);
}

void DelayPanel::paintDuckStrip (juce::Graphics& g) const
{
    const auto& p = currentPalette;
    const auto duckPct = shownValues.duckPct;
    // Without a measurement, or with the amount under half a percent, there is no reduction worth
    // a bar, so the strip describes the setting in words. Both forms must stay within
    // duckStripArea(), which is repainted alone.
    if (!(duckGr.measuring() && duckPct >= 0.5f))
    {
        g.setColour (p.textDim);
        g.setFont (ui::archivo (11.5f, false));
        text (g, duckSettingText (duckPct), {600.0f, 530.0f, 140.0f, 16.0f},
              juce::Justification::centredLeft);
        return;
    }

    const auto& t = currentTheme;
    g.setColour (p.textDim);
    g.setFont (labelFont());
    text (g, "GR", {600.0f, 532.0f, 18.0f, 12.0f}, juce::Justification::centredLeft);
    g.setColour (t.surface);
    g.fillRoundedRectangle ({620.0f, 534.0f, 26.0f, 8.0f}, 2.0f);
    g.setColour (t.hairline);
    g.drawRoundedRectangle ({620.5f, 534.5f, 25.0f, 7.0f}, 2.0f, 1.0f);

    // The bar grows leftward from the right end, over the duck's full 18 dB.
    const auto measured = duckGr.measuredDb();
    // The measured reduction is negative, so dividing by −18 gives a share from 0 to 1. At −9 dB,
    // f is 0.5 and the bar is 12 of 24 px, from x = 633 to 645. A positive reading is clamped to
    // no bar.
    const auto f = juce::jlimit (0.0f, 1.0f, measured / -kDuckRangeDb);
    if (f > 0.0f)
    {
        const auto w = std::min (24.0f * f, 24.0f);
        // The gradient spans the full track from 621 to 645 rather than the bar, so a given spot
        // keeps its colour as the bar changes length.
        g.setGradientFill (juce::ColourGradient (t.accent.darker (0.2f), 621.0f, 0.0f,
                                                 t.accent.brighter (0.15f), 645.0f, 0.0f, false));
        g.fillRoundedRectangle ({645.0f - w, 535.0f, w, 6.0f}, 1.5f);
    }
    const auto held = duckGr.displayedDb();
    if (held > 0.05f)
    {
        // The held value is a positive amount, unlike the measured one. At 9 dB the 2 px mark
        // starts at 645 − 1 − 12 = 632, centred on the end of a −9 dB bar. The limits keep the
        // whole mark inside the track at both extremes.
        const auto x =
            juce::jlimit (621.0f, 643.0f, 645.0f - 1.0f - 24.0f * std::min (1.0f, held / kDuckRangeDb));
        g.setColour (t.accent.brighter (0.4f));
        g.fillRect (R (x, 535.0f, 2.0f, 6.0f));
    }

    g.setColour (p.text);
    g.setFont (ui::archivo (11.5f, false));
    text (g, duckGrText (measured), {650.0f, 530.0f, 48.0f, 16.0f}, juce::Justification::centredLeft);
    g.setColour (p.textDim);
    g.setFont (ui::archivo (9.5f, false));
    // The deepest reduction for the current amount follows a 1.5 power curve: 100 % gives 18 dB,
    // 50 % gives about 6.4, shown as 6, and 25 % gives 2.25, shown as 2.
    const auto full = juce::roundToInt (kDuckRangeDb * std::pow (duckPct / 100.0f, 1.5f));
    text (g, "max " + juce::String (full), {700.0f, 532.0f, 48.0f, 12.0f}, juce::Justification::centredLeft);
}

void DelayPanel::paintFooter (juce::Graphics& g) const
{
    const auto& p = currentPalette;
    g.setColour (p.washMedium);
    g.fillRect (R (0.0f, 564.0f, 1100.0f, 36.0f));
    g.setColour (p.edge);
    g.fillRect (R (0.0f, 564.0f, 1100.0f, 1.0f));

    // Clamped because the value indexes two tables of three entries.
    const auto voice = (size_t) std::clamp ((int) shownValues.voice, 0, 2);
    const auto name = juce::String (kVoiceNames[voice]).toUpperCase();
    g.setColour (p.accentMid);
    g.setFont (captionFont());
    text (g, name, {14.0f, 575.0f, 80.0f, 14.0f}, juce::Justification::centredLeft);
    // The description starts 6 px after the voice name, whose width varies. The name is measured
    // in capitals and in the caption font, exactly as drawn.
    const auto x = 14.0f + qb::ui::type::stringWidth (captionFont(), name) + 6.0f;
    g.setColour (p.textDim);
    g.setFont (ui::archivo (12.5f, false));
    text (g, kMiddleDot + " " + kVoiceDescriptions[voice], {x, 574.0f, 400.0f, 16.0f},
          juce::Justification::centredLeft);

    // The count stands in for the drawer while it is closed; with the drawer open the settings can
    // be read there directly.
    if (processor.advancedOpen())
        return;
    const auto changed = advancedChangedCount (shownValues, processor.currentPresetReference());
    if (changed <= 0)
        return;
    g.setColour (p.accentMid);
    g.fillEllipse (800.0f, 579.0f, 6.0f, 6.0f);
    g.setColour (p.textDim);
    // Still uses the 12.5 px font set for the voice description above, so a font change in between
    // would alter this line too.
    text (g,
          juce::String (changed) +
              (changed == 1 ? " advanced setting changed" : " advanced settings changed"),
          {812.0f, 574.0f, 166.0f, 16.0f}, juce::Justification::centredLeft);
}

void DelayPanel::paintDrawer (juce::Graphics& g) const
{
    const auto& p = currentPalette;
    const auto& v = shownValues;
    g.setColour (p.washMedium);
    g.fillRect (R (0.0f, 600.0f, 1100.0f, 116.0f));
    g.setColour (p.edge);
    g.fillRect (R (0.0f, 600.0f, 1100.0f, 1.0f));
    paintCaption (g, "ADVANCED", 16.0f, 612.0f);

    const auto dimmed = advancedColumnsDimmed (v);
    const auto valueFont = ui::archivo (11.5f, false);
    // The captions table has six entries, so numAdvancedColumns must not exceed that.
    for (int i = 0; i < numAdvancedColumns; ++i)
    {
        const auto column = (AdvancedColumn) i;
        const auto alpha = dimmed[(size_t) i] ? kDimmedAlpha : 1.0f;
        const auto x = 16.0f + (float) i * kDrawerColumnStep;

        g.setColour (p.textDim.withMultipliedAlpha (alpha));
        g.setFont (captionFont());
        text (g, kDrawerCaptions[i], {x, 641.0f, 240.0f, 14.0f}, juce::Justification::centredLeft);
        g.setColour (p.text.withMultipliedAlpha (alpha));
        g.setFont (valueFont);
        text (g, advancedValueText (column, v), {x + 99.6667f, 636.0f, 48.0f, 22.0f},
              juce::Justification::centredRight);

        if (column == columnRate)
        {
            g.setColour (p.outline.withMultipliedAlpha (alpha));
            g.setFont (ui::archivo (9.5f, false));
            // Placed by a fixed x, not by the loop's: 236.67 is the Rate column's 198.67 plus 38,
            // just past its short caption. It has to be moved by hand if the columns change.
            text (g, "0.1" + kEnDash + "1.5 Hz", {236.6667f, 642.0f, 70.0f, 12.0f},
                  juce::Justification::centredLeft);
        }
        if (column == columnDuckRecovery && v.duckRecoverySync)
        {
            const auto ms = duckRecoveryMs (v, shownBpm);
            // This is the plain length of the note, worked out again to compare with the time
            // duckRecoveryMs returns. When they differ by more than 0.01 ms, a margin for
            // rounding, the text adds "(limited)".
            const auto noteMs = kNoteQuarters[(size_t) clampNote (v.duckRecoveryNote)] * 60000.0 / shownBpm;
            g.setColour (p.textDim.withMultipliedAlpha (alpha));
            g.setFont (ui::archivo (10.0f, false));
            text (g,
                  juce::String (juce::roundToInt (ms)) + " ms" +
                      (std::abs (ms - noteMs) > 0.01 ? " (limited)" : ""),
                  {564.0f, 693.0f, 154.0f, 16.0f}, juce::Justification::centredLeft);
        }
    }
}

void DelayPanel::paintOverChildren (juce::Graphics& g)
{
    if (!shownValues.bypass)
        return;
    // The controls show through a veil; the header and footer stay clear.
    g.setColour (currentPalette.background.withAlpha (0.14f));
    // Runs from the header's lower edge at 48 to the footer's upper edge at 48 + 516 = 564.
    g.fillRect (0, 48, getWidth(), 516);
    // Starts one pixel down to spare the drawer's top line at y = 600. At the open height of 716
    // it covers 601 to 716.
    if (getHeight() > kClosedHeight)
        g.fillRect (0, kClosedHeight + 1, getWidth(), getHeight() - kClosedHeight - 1);
}

//==============================================================================
void DelayPanel::resized()
{
    // These are design pixels, repeated by hand in the paint methods, so a control and its caption
    // or readout move together. The voice, routing, clear and view controls lie within the
    // display's rectangle and must stay in front of it.
    display.setBounds (12, 60, 736, 364);
    voiceSelector.setBounds (26, 72, 276, 30);
    routingSelector.setBounds (314, 72, 282, 30);
    clearButton.setBounds (668, 72, 66, 30);
    viewSelector.setBounds (590, 386, 144, 24);
    previousPreset.setBounds (232, 9, 30, 30);
    presetName.setBounds (270, 9, 214, 30);
    nextPreset.setBounds (492, 9, 30, 30);
    abStrip.setBounds (532, 9, 146, 30);
    // Passes the cached mode back in, so a resize keeps the current single or Dual arrangement.
    layoutTime (dualLayout);
    feedbackKnob.setBounds (783, 278, 70, 70);
    feedbackEntry.setBounds (876, 290, 124, 20);
    mixKnob.setBounds (783, 410, 70, 70);
    mixEntry.setBounds (876, 422, 124, 20);
    mixLock.setBounds (1008, 434, 28, 28);
    driveKnob.setBounds (28, 462, 48, 48);
    driveEntry.setBounds (88, 466, 72, 20);
    driveCharacterSelector.setBounds (28, 522, 132, 24);
    toneRange.setBounds (184, 506, 228, 24);
    widthKnob.setBounds (444, 462, 48, 48);
    widthEntry.setBounds (500, 466, 72, 20);
    duckKnob.setBounds (600, 462, 48, 48);
    duckEntry.setBounds (652, 466, 96, 20);
    advancedButton.setBounds (976, 569, 102, 26);
    duckRecoverySync.setBounds (564, 608, 62, 22);

    const int sliderX[] = {16, 199, 381, 564, 747, 929};
    ui::AdvSlider* sliders[] = {&motionSlider,       &rateSlider,   &ageSlider,
                                &duckRecoverySlider, &offsetSlider, &tiltSlider};
    // The sliders go by the panel's height, while paint() asks the processor whether the drawer is
    // open. The two agree only if the panel is resized whenever that state changes.
    const auto drawer = getHeight() > kClosedHeight;
    for (size_t i = 0; i < std::size (sliders); ++i)
    {
        sliders[i]->setBounds (sliderX[i], 670, 155, 20);
        sliders[i]->setVisible (drawer);
    }
    duckRecoverySync.setVisible (drawer);
}

void DelayPanel::layoutTime (bool dual)
{
    // Remembered so that resized() can apply the same arrangement again.
    dualLayout = dual;
    if (dual)
    {
        timeKnob.setBounds (782, 98, 64, 64);
        timeRightKnob.setBounds (936, 98, 64, 64);
        swapButton.setBounds (876, 115, 30, 28);
        timeEntry.setBounds (754, 164, 120, 20);
        timeRightEntry.setBounds (908, 164, 120, 20);
    }
    else
    {
        // The right knob, its entry and the swap button keep their old bounds here, which does no
        // harm because they are hidden below. The sync button is likewise left unplaced in Dual.
        timeKnob.setBounds (776, 94, 84, 84);
        timeSync.setBounds (776, 196, 60, 26);
        timeEntry.setBounds (876, 106, 124, 20);
    }
    timeSync.setVisible (!dual);
    timeRightKnob.setVisible (dual);
    timeRightEntry.setVisible (dual);
    swapButton.setVisible (dual);
    // The captions and readouts of the time section are painted by the panel itself, so moving the
    // children alone would leave the previous mode's text in places.
    repaint();
}

} // namespace qbdelay_m3
