// The Image and Attack controls' look-and-feel, painted into images: when the knob's value arc
// shows, the small and full knob forms, the disabled colours, the bipolar slider's centre mark,
// the fonts and the colour ids it takes from the Theme.

#include "foundation/ui/BipolarSliderLookAndFeel.h"
#include "foundation/ui/BrandTypefaces.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using qb::ui::BipolarSliderLookAndFeel;

namespace
{
constexpr float kStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float kEnd = 2.75f * juce::MathConstants<float>::pi;

struct LookFixture : ::testing::Test
{
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    BipolarSliderLookAndFeel look{theme};
    juce::Slider slider;

    /** The knob drawn alone on `size` × `size` at `position` (0..1 of the rotary range). */
    juce::Image knob (int size, float position)
    {
        slider.setBounds (0, 0, size, size);
        return qb::test::paintInto (
            size, size,
            [&] (juce::Graphics& g)
            { look.drawRotarySlider (g, 0, 0, size, size, position, kStart, kEnd, slider); });
    }

    /** Summed channel distance between two knob images over the ring where the track, the ticks
        and the value arc are (radius 0.36 to 0.47 of the size), away from the pointer. */
    static int ringDifference (const juce::Image& a, const juce::Image& b)
    {
        const auto size = a.getWidth();
        const auto c = (float) size * 0.5f;
        int total = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto r = std::hypot ((float) x + 0.5f - c, (float) y + 0.5f - c) / (float) size;
                if (r >= 0.36f && r <= 0.47f)
                    total += qb::test::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
            }
        return total;
    }

    /** Pixels inked over the ring of ringDifference. */
    static int ringInk (const juce::Image& image)
    {
        return ringDifference (image,
                               juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true));
    }
};
} // namespace

TEST_F (LookFixture, TheValueArcShowsOnlyBeyondFourThousandthsOfARadian)
{
    struct Case
    {
        bool bipolar;
        float offsetRadians; ///< the value's distance from where the arc starts
        bool arcDrawn;
    };
    const Case cases[] = {{false, 0.0f, false},   {false, 0.0038f, false}, {false, 0.0045f, true},
                          {false, 0.5f, true},    {true, 0.0f, false},     {true, -0.0038f, false},
                          {true, -0.0045f, true}, {true, 0.5f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bipolar ? "bipolar " : "unipolar ") + juce::String (c.offsetRadians));
        slider.getProperties().set (BipolarSliderLookAndFeel::kBipolarProperty, c.bipolar);
        const auto from = c.bipolar ? 0.5f : 0.0f;
        const auto reference = knob (120, from);
        const auto drawn = knob (120, from + c.offsetRadians / (kEnd - kStart));
        // Without an arc only the pointer moves, and it lies inside the ring.
        EXPECT_EQ (ringDifference (reference, drawn) > 200, c.arcDrawn);
    }
}

TEST_F (LookFixture, BelowFortyPixelsTheKnobHasNoTrackAndNoTicks)
{
    EXPECT_EQ (ringInk (knob (39, 0.0f)), 0);
    EXPECT_GT (ringInk (knob (40, 0.0f)), 0);
    // The small form still shows its value arc.
    EXPECT_GT (ringInk (knob (39, 1.0f)), 0);
}

TEST_F (LookFixture, ADisabledKnobDrawsItsArcInTheDimText)
{
    // Three o'clock on a full unipolar arc, on the arc's radius (0.42 of 120 px).
    const auto sample = [&] { return knob (120, 1.0f).getPixelAt (60 + 50, 60); };
    const auto enabled = sample();
    slider.setEnabled (false);
    const auto disabled = sample();

    EXPECT_LT (qb::test::colourDistance (enabled.withAlpha (1.0f), theme.accent.withAlpha (1.0f)), 60);
    EXPECT_LT (qb::test::colourDistance (disabled.withAlpha (1.0f), theme.textDim.withAlpha (1.0f)), 60);
    EXPECT_LT (disabled.getAlpha(), enabled.getAlpha());
}

TEST_F (LookFixture, ABipolarSliderMarksItsCentre)
{
    const auto paintSlider = [&] (bool bipolar)
    {
        slider.getProperties().set (BipolarSliderLookAndFeel::kBipolarProperty, bipolar);
        return qb::test::paintInto (200, 30,
                                    [&] (juce::Graphics& g) {
                                        look.drawLinearSlider (g, 0, 0, 200, 30, 10.0f, 0.0f, 200.0f,
                                                               juce::Slider::LinearHorizontal, slider);
                                    });
    };
    // Above the track, at the centre: only the 1 px mark reaches it.
    const juce::Rectangle<int> aboveTrack (99, 10, 2, 2);
    EXPECT_GT (qb::test::countInked (paintSlider (true), aboveTrack), 0);
    EXPECT_EQ (qb::test::countInked (paintSlider (false), aboveTrack), 0);
}

TEST_F (LookFixture, EveryLabelUsesTheValueFontAndTheThemesColours)
{
    juce::Label plain;
    EXPECT_EQ (look.getLabelFont (plain), qb::ui::type::semiBoldAt (12.5f));

    theme = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    look.applyTheme();
    const std::pair<int, juce::Colour> ids[] = {
        {juce::Slider::textBoxTextColourId, theme.text},
        {juce::Slider::textBoxBackgroundColourId, theme.surface},
        {juce::Label::outlineWhenEditingColourId, theme.accent},
        {juce::TextEditor::highlightColourId, theme.accentDeep},
        {juce::CaretComponent::caretColourId, theme.accentBright},
    };
    for (const auto& [id, colour] : ids)
        EXPECT_EQ (look.findColour (id), colour) << id;
}
