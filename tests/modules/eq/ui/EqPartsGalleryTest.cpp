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
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/eq/ui/EqGallerySignal.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

#include <cmath>

using namespace qb::ui;

namespace
{
constexpr int kDockHeight = 64;

/** One editor size: analyzer over the plot, meters at the right, the dock below. */
class PartsSheet : public juce::Component
{
public:
    PartsSheet (qb::plugin::QuillbrookEqAudioProcessor& p, ThemeChoice choice, int width, int height,
                int metersWidth)
        : theme (Theme::forChoice (choice))
        , analyzer (p, theme, clock)
        , meters (p, theme, clock)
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
    RefreshClock clock; // the sheet ticks its views directly
    AnalyzerView analyzer;
    MeterPanel meters;
    BandDock dock;

private:
    void placeDock (juce::Rectangle<int> strip)
    {
        const auto placement = DockPlacement::forStrip (strip);
        dock.setTransform (placement.transform);
        dock.setBounds (placement.bounds);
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

    qb::eqtest::PinkNoiseAndTone signal;
};

TEST_F (EqPartsGallery, RendersEverySizeInThreeThemes)
{
    for (const auto& size : model::kSizePresets)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            PartsSheet sheet (*processor, {look.theme, look.muted}, size.width, size.height,
                              EqEditorLayout::metersWidthFor (size.width));
            render (sheet, "eqparts-" + juce::String (size.width) + "x" + juce::String (size.height) + "-" +
                               look.name + ".png");
        }
}

TEST_F (EqPartsGallery, RendersThePopoverAndTheLighterGround)
{
    {
        PartsSheet sheet (*processor, {ThemeId::aqua, false}, 1300, 720,
                          EqEditorLayout::metersWidthFor (1300));
        sheet.analyzer.setSettingsPopoverVisible (true);
        render (sheet, "eqparts-1300x720-aqua-popover.png");
    }
    {
        PartsSheet sheet (*processor, {ThemeId::aqua, false}, 1100, 600,
                          EqEditorLayout::metersWidthFor (1100));
        sheet.analyzer.setGround (model::Lighter);
        render (sheet, "eqparts-1100x600-aqua-lighter.png");
    }
}

} // namespace
