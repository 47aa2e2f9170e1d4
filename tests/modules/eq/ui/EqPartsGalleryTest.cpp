// Renders the EQ editor's parts with live data to PNG files, so a person can look at them:
// <build>/gallery/eqparts-<size>-<theme>.png. Each sheet is one editor size without its global
// bar: the analyzer at that size's plot, the meters at the right, the band dock below. Pink noise
// and a 1 kHz tone run through a dynamic +6 dB bell first, so traces, meters and the threshold bar
// show live-looking data.

#include "foundation/ui/SizePresets.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "modules/eq/ui/AnalyzerView.h"
#include "modules/eq/ui/BandDock.h"
#include "modules/eq/ui/MeterPanel.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

#include <cmath>

using namespace qb::ui;

namespace
{
constexpr int kDockHeight = 64;

/** The editor's meter column for a width: 7 % of it, at least 56 and at most 84 px. */
int metersWidthFor (int width)
{
    return std::min (std::min (std::max ((int) std::lround (width * 0.07), 56), width), 84);
}

/** Stereo pink noise (a different seed per channel) plus a 1 kHz tone, at a mix level. */
class PinkNoiseAndTone
{
public:
    float operator() (int channel, int n)
    {
        auto& s = state[(size_t) (channel & 1)];
        const float white = s.random.nextFloat() * 2.0f - 1.0f;
        s.b0 = 0.99765f * s.b0 + white * 0.0990460f;
        s.b1 = 0.96300f * s.b1 + white * 0.2965164f;
        s.b2 = 0.57000f * s.b2 + white * 1.0526913f;
        const float pink = s.b0 + s.b1 + s.b2 + white * 0.1848f;
        const auto tone = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / 48000.0);
        return 0.06f * pink + 0.2f * tone;
    }

private:
    struct Channel
    {
        juce::Random random;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    };
    std::array<Channel, 2> state{Channel{juce::Random (11)}, Channel{juce::Random (29)}};
};

/** One editor size: analyzer over the plot, meters at the right, the dock below. */
class PartsSheet : public juce::Component
{
public:
    PartsSheet (qb::plugin::QuillbrookEqAudioProcessor& p, ThemeChoice choice, int width, int height,
                int metersWidth)
        : theme (Theme::forChoice (choice))
        , analyzer (p, theme)
        , meters (p, theme)
        , dock (p, theme)
    {
        setLookAndFeel (&glass);
        setSize (width, height);
        const int plotWidth = width - metersWidth;
        const int plotHeight = height - kDockHeight;
        analyzer.setBounds (0, 0, plotWidth, plotHeight);
        meters.setBounds (plotWidth, 0, metersWidth, height);
        placeDock ({0, plotHeight, plotWidth, kDockHeight});
        for (juce::Component* c : std::initializer_list<juce::Component*>{&analyzer, &meters, &dock})
            addAndMakeVisible (c);
    }

    ~PartsSheet() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme.background); }

    Theme theme;
    StudioGlassLookAndFeel glass{theme};
    AnalyzerView analyzer;
    MeterPanel meters;
    BandDock dock;

private:
    /** The editor's rule: a strip narrower than the dock's natural width shows it scaled down and
        centred in its height, a wider one stretches it. */
    void placeDock (juce::Rectangle<int> strip)
    {
        const float w = (float) strip.getWidth();
        if (w < (float) BandDock::kNaturalWidth)
        {
            const float s = w / (float) BandDock::kNaturalWidth;
            dock.setTransform (juce::AffineTransform::scale (s));
            dock.setBounds (juce::roundToInt ((float) strip.getX() / s),
                            juce::roundToInt (
                                ((float) strip.getY() + ((float) strip.getHeight() - 64.0f * s) / 2.0f) / s),
                            juce::roundToInt (w / s), BandDock::kNaturalHeight);
        }
        else
        {
            dock.setBounds (strip);
        }
    }
};

class EqPartsGallery : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        makeBand (0, qb::Bell, 1000.0f, 6.0f);
        setBand (0, "q", 1.0f);
        setBand (0, "dyn_active", 1.0f);
        setBand (0, "dyn_range", -4.0f);
        setBand (0, "dyn_auto", 0.0f);
        setBand (0, "dyn_threshold", -24.0f);
        makeBand (1, qb::HighPass, 30.0f);

        auto ui = processor->uiState();
        ui.analyzer.source = 2;      // Pre+Post
        ui.analyzer.channelMode = 1; // Left/Right
        ui.traceMode = 2;            // Both
        processor->setUiState (ui, false);
    }

    /** Runs about 0.8 s of signal while the views tick, then writes the sheet. */
    void render (PartsSheet& sheet, const juce::String& name)
    {
        SCOPED_TRACE (name);
        sheet.analyzer.setVisible (true); // holds the capture from now on
        sheet.dock.setShownBand (0);
        double t = 1.0;
        for (int i = 0; i < 36; ++i)
        {
            run (2, signal);
            t += 1024.0 / 48000.0;
            sheet.analyzer.tick (t);
            sheet.meters.tick (t * 1000.0);
        }
        sheet.dock.refresh();

        const auto image = qb::test::paintComponent (sheet);
        EXPECT_GT (qb::test::countInked (image, sheet.analyzer.getBounds()), 0);
        EXPECT_EQ (sheet.analyzer.getWidth() + sheet.meters.getWidth(), sheet.getWidth());
        EXPECT_TRUE (sheet.analyzer.hasDisplayFrame());

        ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR), name));
    }

    PinkNoiseAndTone signal;
};

TEST_F (EqPartsGallery, RendersEverySizeInThreeThemes)
{
    const std::pair<ThemeChoice, const char*> themes[] = {{{ThemeId::aqua, false}, "aqua"},
                                                          {{ThemeId::neutral, false}, "neutral"},
                                                          {{ThemeId::amber, true}, "amber-muted"}};
    for (const auto& size : model::kSizePresets)
        for (const auto& [choice, themeName] : themes)
        {
            PartsSheet sheet (*processor, choice, size.width, size.height, metersWidthFor (size.width));
            render (sheet, "eqparts-" + juce::String (size.width) + "x" + juce::String (size.height) + "-" +
                               themeName + ".png");
        }
}

TEST_F (EqPartsGallery, RendersThePopoverAndTheLighterGround)
{
    {
        PartsSheet sheet (*processor, {ThemeId::aqua, false}, 1300, 720, metersWidthFor (1300));
        sheet.analyzer.setSettingsPopoverVisible (true);
        render (sheet, "eqparts-1300x720-aqua-popover.png");
    }
    {
        PartsSheet sheet (*processor, {ThemeId::aqua, false}, 1100, 600, metersWidthFor (1100));
        sheet.analyzer.setGround (model::Lighter);
        render (sheet, "eqparts-1100x600-aqua-lighter.png");
    }
}

} // namespace
