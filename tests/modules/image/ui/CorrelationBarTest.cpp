// The correlation bar: verdicts, colours and value texts, the recent range, what it draws without
// signal, and the glow cache.

#include "modules/image/ui/CorrelationBar.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/image/ui/ImageUiFixture.h"

using qb::image::ui::CorrelationBar;

namespace
{
struct BarFixture : qb::image::test::ImageUiFixture
{
    CorrelationBar bar{*processor, theme};

    BarFixture() { bar.setBounds (0, 0, 448, 86); }

    /** Opaque pixels in the marker's column around the value (the bar itself is translucent). */
    int markerInk (const juce::Image& image, float value)
    {
        const auto x = (int) std::round (448.0f * 0.5f * (value + 1.0f));
        return qb::test::countInked (image, {x - 2, 22, 5, 22}, 200);
    }
};
} // namespace

TEST_F (BarFixture, ReadsAsAVerdictAColourAndASignedValue)
{
    struct Row
    {
        float value;
        juce::Colour colour;
        const char* status;
        const char* text;
    } rows[] = {
        {0.5f, theme.accent, "Check in mono: mostly survives", "+0.50"},
        {0.85f, theme.accent, "Check in mono: mostly survives", "+0.85"},
        {0.0f, theme.text, "Check in mono: some width lost", "+0.00"},
        {0.49f, theme.text, "Check in mono: some width lost", "+0.49"},
        {-0.3f, theme.danger, "Check in mono: cancellation", "-0.30"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.value);
        bar.update (true, r.value);
        EXPECT_EQ (bar.colourFor (r.value, true), r.colour);
        EXPECT_EQ (bar.statusText(), r.status);
        EXPECT_EQ (bar.valueText(), r.text);
    }

    bar.update (false, 0.7f);
    EXPECT_EQ (bar.statusText(), "No signal");
    EXPECT_EQ (bar.valueText(), "");
    EXPECT_EQ (bar.colourFor (0.7f, false), theme.textDim.withMultipliedAlpha (0.6f));

    bar.monoTrack = true;
    EXPECT_EQ (bar.statusText(), "Mono track: already mono");
    bar.notProcessing = true;
    EXPECT_EQ (bar.statusText(), "Not processing");
}

TEST_F (BarFixture, TheRangeWidensAtOnceAndNarrowsFourPercentATick)
{
    bar.update (true, 0.5f); // first with signal: collapses to the value
    EXPECT_FLOAT_EQ (bar.rangeLow(), 0.5f);
    EXPECT_FLOAT_EQ (bar.rangeHigh(), 0.5f);
    bar.update (true, 0.1f);
    EXPECT_FLOAT_EQ (bar.rangeLow(), 0.1f);
    EXPECT_FLOAT_EQ (bar.rangeHigh(), 0.5f - 0.04f * 0.4f);
    bar.update (true, 0.9f);
    EXPECT_FLOAT_EQ (bar.rangeHigh(), 0.9f);
    EXPECT_FLOAT_EQ (bar.rangeLow(), 0.1f + 0.04f * 0.8f);

    bar.update (false, 0.2f); // silence: the range collapses and is not carried over
    bar.update (true, 0.6f);
    EXPECT_FLOAT_EQ (bar.rangeLow(), 0.6f);
    EXPECT_FLOAT_EQ (bar.rangeHigh(), 0.6f);
}

TEST_F (BarFixture, WithoutSignalThereIsNoMarkerOrRangeBand)
{
    bar.update (true, 0.6f);
    const auto live = qb::test::paintComponent (bar);
    EXPECT_GT (markerInk (live, 0.6f), 20);

    bar.update (false, 0.6f);
    const auto silent = qb::test::paintComponent (bar);
    EXPECT_EQ (markerInk (silent, 0.6f), 0);
}

TEST_F (BarFixture, TheReadingComesFromTheProcessorsOutputCorrelation)
{
    const auto noise = qb::test::noise ((int) sampleRate, 2, 0.3f);
    feed ({noise, noise}, [] {});
    bar.update (true);
    EXPECT_NEAR (bar.value(), 1.0f, 0.01f);
    EXPECT_EQ (bar.valueText(), "+1.00");
}

TEST_F (BarFixture, GlowsAreDrawnOnlyForANewColourOrScale)
{
    const auto& a = bar.glowFor (theme.accent, 2.0f);
    EXPECT_EQ (bar.glowDraws(), 1);
    EXPECT_EQ (a.getWidth(), 50);
    EXPECT_EQ (a.getHeight(), 84);
    bar.glowFor (theme.accent, 2.0f * (1.0f + 5.0e-6f));
    EXPECT_EQ (bar.glowDraws(), 1);
    bar.glowFor (theme.text, 2.0f);
    bar.glowFor (theme.danger, 2.0f);
    EXPECT_EQ (bar.glowDraws(), 3);
    bar.glowFor (theme.accent, 2.0f);
    EXPECT_EQ (bar.glowDraws(), 3); // all three colours are kept

    bar.glowFor (theme.accent, 1.0f); // a new scale redraws that colour's slot in place
    EXPECT_EQ (bar.glowDraws(), 4);

    // A theme change brings new colours: the slots are reused round-robin.
    const auto violet = qb::ui::Theme::forId (qb::ui::ThemeId::violet);
    bar.glowFor (violet.accent, 1.0f);
    bar.glowFor (violet.accent, 1.0f);
    EXPECT_EQ (bar.glowDraws(), 5);

    // Painting with signal twice draws no new glow.
    bar.update (true, 0.2f);
    qb::test::paintComponent (bar);
    const auto after = bar.glowDraws();
    qb::test::paintComponent (bar);
    EXPECT_EQ (bar.glowDraws(), after);
}

TEST_F (BarFixture, TicksAskToRepaintOnlyWhenTheDrawingChanges)
{
    bar.update (false, 0.3f);
    EXPECT_TRUE (bar.takeChangedArea().isEmpty()); // no signal before or after
    bar.update (false, -0.4f);
    EXPECT_TRUE (bar.takeChangedArea().isEmpty()); // the hidden value does not matter
    bar.update (true, -0.4f);
    EXPECT_EQ (bar.takeChangedArea(), bar.getLocalBounds());
    bar.update (true, -0.4f);
    bar.update (true, -0.4f);
    bar.takeChangedArea();
    bar.update (true, -0.4f); // nothing moves
    EXPECT_TRUE (bar.takeChangedArea().isEmpty());
    bar.monoTrack = true;
    EXPECT_FALSE (bar.takeChangedArea().isEmpty());
}
