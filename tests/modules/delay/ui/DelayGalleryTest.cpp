// Paints the Delay panel at its two design sizes (drawer closed and open) in Aqua, Neutral and
// Amber muted after a few hundred milliseconds of a drum loop (Tape, 1/4 synced at 120 BPM, duck
// 50 %), and one sheet of the Delay widgets; checks each paint and writes
// <build>/gallery/delay-panel-<w>x<h>-<theme>.png and delay-widgets-aqua.png for a person to look at.

#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayKnobLookAndFeel.h"
#include "modules/delay/ui/DelayPanel.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using namespace qbdelay_m3;
using qb::ui::ThemeId;

// ASSERT_TRUE leaves the function it stands in by a bare return, so it needs a void function. A
// failed write marks the test as failed but ends only this helper: the caller carries on with its
// next look.
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR), name));
}

/** A sheet that hands its widgets the palette of one theme. */
class WidgetSheet : public juce::Component, public ui::PaletteProvider
{
public:
    // The palette is made from the theme, so `theme` has to stay declared ahead of `own` and
    // `knobLook`: members are initialised in declaration order, whatever this list says.
    explicit WidgetSheet (ThemeId id)
        : theme (qb::ui::Theme::forId (id))
        , own (ui::makePalette (theme))
    {
        // Opaque promises JUCE that every pixel gets painted; paint() keeps that promise by
        // filling the whole sheet first.
        setOpaque (true);
        setSize (760, 420);

        const float drives[] = {0.0f, 50.0f, 100.0f};
        // The three drives run twice, first with grit off and then with grit on. Knob 4, for
        // example, takes drives[1] = 50, a warmth of 0.5 and grit true, and sits at x = 24 + 4 *
        // 84 = 360.
        for (int i = 0; i < 6; ++i)
        {
            auto& k = knobs[(size_t) i];
            k.setLookAndFeel (&knobLook);
            k.setRange (0.0, 100.0);
            k.setValue (i < 3 ? drives[i] : drives[i - 3], juce::dontSendNotification);
            k.getProperties().set (ui::kWarmthProperty, k.getValue() / 100.0);
            k.getProperties().set (ui::kGritProperty, i >= 3);
            add (k, {24 + i * 84, 40, 70, 70});
        }
        knobs[2].markProportion = 0.6666667f;

        voice.setSelected (1);
        routing.setSelected (3);
        character.setSelected (1);
        // Each segmented control is as wide as the sum of its segment widths: 3 * 92 = 276 here,
        // and 62 + 70 + 90 + 60 = 282 for the routing. Change the two together.
        add (voice, {24, 150, 276, 30});
        add (routing, {320, 150, 282, 30});
        add (view, {24, 196, 144, 24});
        add (character, {190, 196, 132, 24});

        const char* texts[] = {"Sync", "Sync", "Sync"};
        for (int i = 0; i < 3; ++i)
        {
            auto& p = pills[(size_t) i];
            p.text = texts[i];
            add (p, {24 + i * 72, 250, 62, 26});
        }
        // All three pills carry the same text, so only their state differs. The middle one keeps
        // its defaults and stands for OFF in the caption.
        pills[0].on = true;
        pills[2].inactive = true;
        preset.text = "Quarter-note drift";
        preset.trailingIcon = ui::Icon::ChevronDown;
        preset.showDot = true;
        add (preset, {250, 250, 214, 30});
        advanced.text = "Advanced";
        advanced.trailingIcon = ui::Icon::ChevronUp;
        advanced.on = true;
        add (advanced, {480, 250, 102, 26});

        // Icons are picked by number, starting at 1, so value 0 is left out and slot i - 1 holds
        // icon i. A new icon needs a larger array, a higher limit here and a wider probe in
        // PaintsTheWidgets.
        for (int i = 1; i <= 11; ++i)
        {
            auto& p = icons[(size_t) i - 1];
            p.icon = (ui::Icon) i;
            add (p, {24 + (i - 1) * 40, 320, 30, 30});
        }

        // The entry is bound before it is opened, so that it has a parameter to show. `source`
        // owns the layout and is declared before `entry`, so it is destroyed after it.
        entry.bind (*source.findParameter (kFeedbackPctId));
        add (entry, {620, 150, 124, 30});
        entry.open();
    }

    ~WidgetSheet() override
    {
        // Knobs only point at the look-and-feel, they don't own it. Clearing it here, while all
        // members are still alive, means no knob refers to it during teardown.
        for (auto& k : knobs)
            k.setLookAndFeel (nullptr);
    }

    const ui::Palette& palette() const override { return own; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (own.background);
        g.setColour (own.textDim);
        g.setFont (ui::archivo (10.5f, false).withExtraKerningFactor (0.06f));
        // Each number is the y of a caption, 22 to 24 px above its row: KNOBS at 16 for knobs at
        // 40, ICONS at 298 for icons at 320. Move a row and its caption together.
        const std::pair<const char*, int> captions[] = {{"KNOBS  WARM 0 / 50 / 100   GRIT 0 / 50 / 100", 16},
                                                        {"SEGMENTED", 126},
                                                        {"PILLS  ON / OFF / INACTIVE", 228},
                                                        {"ICONS", 298}};
        for (const auto& [text, y] : captions)
            g.drawText (text, 24, y, 600, 14, juce::Justification::centredLeft);
        g.drawText ("VALUE ENTRY (OPEN)", 620, 126, 140, 14, juce::Justification::centredLeft);
    }

private:
    // addAndMakeVisible takes no ownership, so whatever is passed here must be a member of the
    // sheet.
    void add (juce::Component& c, juce::Rectangle<int> bounds)
    {
        addAndMakeVisible (c);
        c.setBounds (bounds);
    }

    qb::ui::Theme theme;
    ui::Palette own;
    ui::DelayKnobLookAndFeel knobLook{theme};
    qb::test::LayoutParameterSource source{createParameterLayout()};
    std::array<ui::SuiteKnob, 6> knobs;
    ui::Segmented voice{{"Digital", "Tape", "Analog"}, {92, 92, 92}, 12.5f};
    ui::Segmented routing{{"Mono", "Stereo", "Ping-pong", "Dual"}, {62, 70, 90, 60}, 12.5f};
    ui::Segmented view{{"Timeline", "Space"}, {72, 72}, 11.5f};
    ui::Segmented character{{"Warm", "Grit"}, {66, 66}, 11.5f};
    std::array<ui::PillButton, 3> pills;
    ui::PillButton preset, advanced;
    std::array<ui::PillButton, 11> icons;
    ui::ValueEntry entry;
};
} // namespace

TEST (DelayGallery, PaintsThePanelClosedAndOpenInThreeThemesWithADrumLoopPlaying)
{
    qb::test::TemporaryHome home;
    for (const auto open : {false, true})
        for (const auto& look : qb::test::kGalleryLooks)
        {
            // A fresh rig for each picture keeps audio and parameter state from leaking between
            // looks. It is declared before the panel, which refers to its processor and so must be
            // destroyed first.
            qb::test::DelayRig rig;
            rig.tapeQuarterDucked();
            // The drawer state is set on the processor before the panel is built; the height check
            // below confirms that the panel took it up.
            rig.processor->setAdvancedOpen (open);

            qb::ui::EmbedContext context;
            context.embedded = true;
            context.theme = look.theme;
            context.mutedColours = look.muted;
            DelayPanel panel (*rig.processor, context);
            // The panel shows telemetry only while it is fresh (200 ms): play right before the tick.
            rig.playDrums (540); // just past the second kick: the repeats duck
            // The tick is called by hand, so the paint doesn't depend on a running message loop or
            // on when a timer fires.
            panel.timerCallback();

            const auto name =
                juce::String ("delay-panel-1100x") + (open ? "716" : "600") + "-" + look.name + ".png";
            SCOPED_TRACE (name);
            // The probes below use fixed panel coordinates, which mean nothing at another size, so
            // a wrong height ends the whole test, including the looks still to come.
            ASSERT_EQ (panel.getHeight(), open ? 716 : 600);
            EXPECT_LT (panel.measuredGr().measuredDb(), -0.5f) << "the drum loop is ducked";
            const auto image = qb::test::paintComponent (panel);
            const auto& p = panel.palette();
            // The counts are low floors, here 400 in an area of 240 * 150 = 36000 pixels: they
            // show that something was drawn there, not that it looks right. That is left to the
            // person viewing the PNG.
            EXPECT_GT (qb::test::countMarked (image, {776, 74, 240, 150}, p.washMedium), 400)
                << "time section";
            EXPECT_GT (qb::test::countMarked (image, panel.feedbackKnob.getBounds(), p.washMedium), 400)
                << "feedback knob";
            EXPECT_NE (image.getPixelAt (1048, 500), panel.theme().surface) << "meters lit by the drum loop";
            EXPECT_GT (qb::test::countMarked (image, {600, 530, 148, 16}, p.washMedium), 40) << "duck strip";
            EXPECT_GT (qb::test::countMarked (image, {14, 572, 300, 20}, p.washMedium), 60) << "footer";
            if (open)
            {
                // This strip starts at y = 636, below the closed panel's 600 px, so it exists only
                // with the drawer open.
                EXPECT_GT (qb::test::countMarked (image, {16, 636, 1080, 60}, p.washMedium), 400) << "drawer";
            }
            // The EXPECT checks above don't stop the test, so the picture is still written when
            // one of them fails.
            writePng (image, name);
        }
}

TEST (DelayGallery, PaintsDualTimeAndBypass)
{
    qb::test::TemporaryHome home;
    qb::test::DelayRig rig;
    rig.set (kDualId, 1.0f);
    rig.set (kStereoModeId, 1.0f);
    // At 30 BPM a beat lasts 2 s, so a bar of four beats asks for 8 s.
    rig.set (kTimeNoteId, 13.0f); // 1 bar at 30 BPM: past the lines' 6 s
    rig.set (kTimeNoteRId, 7.0f);
    rig.set (kBypassId, 1.0f);
    rig.head.bpm = 30.0;
    qb::ui::EmbedContext context;
    context.embedded = true;
    context.theme = ThemeId::aqua;
    DelayPanel panel (*rig.processor, context);
    rig.playDrums (200);
    panel.timerCallback();
    // The probe below covers the place of the two note readouts, so it has meaning only in the
    // dual layout.
    ASSERT_TRUE (panel.isDualLayout());
    const auto image = qb::test::paintComponent (panel);
    EXPECT_GT (qb::test::countMarked (image, {754, 164, 274, 40}, panel.palette().washMedium), 300)
        << "both note readouts";
    writePng (image, "delay-panel-1100x600-aqua-dual-bypassed.png");
}

// The sheet needs no processor or audio: its one bound parameter comes from the layout source it
// owns. The probe spans the whole icon row, so its floor of 500 is for the eleven icons together.
TEST (DelayGallery, PaintsTheWidgets)
{
    WidgetSheet sheet (ThemeId::aqua);
    const auto image = qb::test::paintComponent (sheet);
    EXPECT_GT (qb::test::countMarked (image, {24, 320, 440, 30}, sheet.palette().background), 500) << "icons";
    writePng (image, "delay-widgets-aqua.png");
}
