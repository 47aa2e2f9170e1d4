// Telling colours apart: the CIELAB distance and the rule for pairs drawn together, the way a
// reference colour gives way to a signal colour, and the table of the colour pairs the dynamics
// editors draw together (Comp output against detector, De-Ess reduction overlay against the
// envelope, Gate gated level against the detector level) in every theme and muted variant.

#include "foundation/ui/ColourContrast.h"
#include "foundation/ui/Theme.h"
#include "modules/comp/ui/LevelHistoryModel.h"
#include "modules/deess/ui/WaveformView.h"
#include "modules/gate/ui/ActivityLane.h"

#include <gtest/gtest.h>

namespace
{
using namespace qb::ui;

// Checks the measure first, then the rule built on it, with each table pair tried in both orders.
TEST (ColourContrast, DistancesAndTheRuleForPairsDrawnTogether)
{
    // Black and white are the two ends of the CIELAB lightness axis, 0 and 100, with no chroma, so
    // their distance is the whole axis.
    EXPECT_NEAR (contrast::distance (juce::Colours::black, juce::Colours::white), 100.0f, 0.1f);
    EXPECT_NEAR (contrast::distance (juce::Colour (0xFF38BDF8), juce::Colour (0x2038BDF8)), 0.0f, 1e-4f)
        << "alpha is not a colour";

    // The greys bracket the rule for colours that differ in lightness alone: a gap of about 29 is
    // refused and one of about 42 is accepted, so a limit moved outside that band fails a row. The
    // blue and the grey B0B0B0 both have a lightness near 72 and pass on chroma.
    struct Row
    {
        const char* label;
        juce::Colour first, second;
        bool distinguishable;
    } rows[] = {
        {"black and white", juce::Colours::black, juce::Colours::white, true},
        {"a blue and a light grey of about the same lightness", juce::Colour (0xFF38BDF8),
         juce::Colour (0xFFB0B0B0), true},
        {"two light greys (Neutral's accent and text)", juce::Colour (0xFFD8DADC), juce::Colour (0xFFEDEDEE),
         false},
        {"greys 30 apart in lightness: far, but lightness alone", juce::Colour (0xFFD8DADC),
         juce::Colour (0xFF8C8C8C), false},
        {"greys over 40 apart in lightness", juce::Colour (0xFFD8DADC), juce::Colour (0xFF6A6A6A), true},
        {"two close blues", juce::Colour (0xFF38BDF8), juce::Colour (0xFF40C0F0), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (contrast::distinguishable (row.first, row.second), row.distinguishable);
        EXPECT_EQ (contrast::distinguishable (row.second, row.first), row.distinguishable) << "symmetric";
    }
}

TEST (ColourContrast, AReferenceGivesWayOnlyAsFarAsNeededAndKeepsItsAlpha)
{
    const juce::Colour blue (0xFF38BDF8), grey (0xFFE9F1F4);
    // Exact equality, alpha included: a reference that is already far enough comes back untouched
    // rather than recomputed.
    EXPECT_EQ (contrast::apartFrom (grey.withAlpha (0.62f), blue), grey.withAlpha (0.62f)) << "already apart";

    const juce::Colour lightGrey (0xFFD8DADC), text (0xFFEDEDEE);
    const auto moved = contrast::apartFrom (text.withAlpha (0.62f), lightGrey);
    // The expected alpha is read back from a colour because JUCE stores it in 8 bits: 0.62 becomes
    // 158/255, about 0.6196, which would not equal 0.62f here.
    EXPECT_FLOAT_EQ (moved.getFloatAlpha(), text.withAlpha (0.62f).getFloatAlpha());
    EXPECT_TRUE (contrast::distinguishable (moved, lightGrey));
    // The light grey has a lightness of about 87, so even white is only about 13 away, and the
    // only way out is down.
    EXPECT_LT (moved.getPerceivedBrightness(), lightGrey.getPerceivedBrightness())
        << "no lighter step reaches it, so it darkens";
    // At 45 % towards black the text is about 130 of 255 in each channel, still too close to the
    // light grey, so a darkening along this blend has to go further than that.
    EXPECT_FALSE (contrast::distinguishable (text.interpolatedWith (juce::Colours::black, 0.45f), lightGrey))
        << "no farther than needed";

    // A mid grey beside itself: black is the nearer end that is far enough.
    const auto mid = contrast::apartFrom (juce::Colour (0xFF777777), juce::Colour (0xFF777777));
    EXPECT_TRUE (contrast::distinguishable (mid, juce::Colour (0xFF777777)));
    // The grey starts at a brightness of 0x77/255, about 0.47, so a value under 0.2 shows that it
    // moved towards black and not white.
    EXPECT_LT (mid.getPerceivedBrightness(), 0.2f);
}

TEST (ColourContrast, TheDynamicsEditorsTracesAndOverlaysStayDistinguishableInEveryTheme)
{
    // The themes are listed by hand, so a new ThemeId is covered only once it is added here.
    for (const auto id : {ThemeId::verdant, ThemeId::aqua, ThemeId::violet, ThemeId::amber, ThemeId::neutral})
        for (const auto muted : {false, true})
        {
            const auto theme = Theme::forId (id, muted);
            // The names are indexed by the enum's value, so their order has to follow ThemeId or a
            // failure names the wrong theme.
            SCOPED_TRACE (kThemeNames[static_cast<int> (id)] + (muted ? " muted" : ""));
            // The colours come from the modules' own functions instead of being repeated here, so
            // a change to a module's palette is tested as well.
            const auto comp = qb::comp::ui::model::traceColours (theme);
            const auto deEss = deess::ui::waveform::colours (theme);
            const auto gate = gate::ui::LaneColours::of (theme);
            const struct
            {
                const char* pair;
                juce::Colour signal, reference;
            } pairs[] = {
                {"Comp output against detector", comp.output, comp.detector},
                {"De-Ess reduction overlay against the envelope", deEss.overlay, deEss.envelope},
                {"Gate gated level against the detector level", gate.gated, gate.detector},
            };
            for (const auto& p : pairs)
            {
                EXPECT_TRUE (contrast::distinguishable (p.signal, p.reference))
                    << p.pair << ": " << p.signal.toDisplayString (false) << " / "
                    << p.reference.toDisplayString (false);
                // Distance alone is not enough: the reference has to be the one that moves, so a
                // pair separated by shifting the signal fails here.
                EXPECT_EQ (p.signal, theme.accent) << p.pair << ": the signal keeps the theme's accent";
            }
        }
}
} // namespace
