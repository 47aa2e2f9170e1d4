// Renders every element of the interface kit in every theme (plain and muted) to PNG files, so a
// person can look at them: <build>/gallery/kit-<theme>[-muted].png.

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/BrandLockup.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/InstancePanel.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/KnobLookAndFeel.h"
#include "foundation/ui/MeterPainters.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/ThemeBox.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

using namespace qb::ui;

namespace
{
// Size of the sheet in pixels. The snapshot is taken at scale 1, so the image has the same size,
// and the positions below are absolute: anything placed past 900 by 560 is cut off.
constexpr int kSheetWidth = 900;
constexpr int kSheetHeight = 560;

/** One sheet: the kit's components laid out on the theme's background. */
class Sheet : public juce::Component
{
public:
    // Resolves the theme first, since the look-and-feels, the lockup, the strips and the panel are
    // built from it, then fills and places each child. The order of the array entries matters,
    // because later lines pick out single buttons, pills and knobs by index.
    explicit Sheet (ThemeChoice choice)
        : theme (Theme::forChoice (choice))
    {
        // Children without a look-and-feel of their own find this one through their parent, so the
        // buttons, pills, fader and theme box need no call of their own.
        setLookAndFeel (&glass);
        setSize (kSheetWidth, kSheetHeight);

        lockup.version = "1.3.0";
        add (lockup, {16, 14, lockup.idealWidth (28), 28});

        const char* names[] = {"Plain", "On", "Quiet", "Round", "Disabled"};
        // Each button is 78 wide in a step of 86, which leaves a gap of 8. The fifth starts at 16
        // + 4 * 86 = 360 and ends at 438, clear of the segments at 456.
        for (int i = 0; i < 5; ++i)
        {
            auto& b = buttons[static_cast<size_t> (i)];
            b.setButtonText (names[i]);
            add (b, {16 + i * 86, 60, 78, 26});
        }
        // The indices follow the names above: button 0 keeps its defaults for comparison, and the
        // others get one change each.
        buttons[1].setToggleState (true, juce::dontSendNotification);
        buttons[2].getProperties().set (style::kQuiet, true);
        buttons[3].getProperties().set (style::kRound, true);
        buttons[4].setEnabled (false);

        const char* segments[] = {"Soft", "Hard", "Clip"};
        for (int i = 0; i < 3; ++i)
        {
            auto& s = segmentButtons[static_cast<size_t> (i)];
            s.setButtonText (segments[i]);
            s.getProperties().set (style::kSegment, true);
            // Segments share an edge with each neighbour: the first is joined on its right, the
            // middle one on both sides, the last on its left. Their step equals their width of 60,
            // so they touch.
            s.setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) |
                                 (i < 2 ? juce::Button::ConnectedOnRight : 0));
            s.setToggleState (i == 1, juce::dontSendNotification);
            add (s, {456 + i * 60, 60, 60, 26});
        }

        pills[0].setButtonText ("Sidechain");
        pills[0].setToggleState (true, juce::dontSendNotification);
        pills[1].setButtonText ("Listen");
        // A long label in the same 120-pixel pill as the short ones, so the sheet shows what
        // becomes of text that has little room.
        pills[2].setButtonText ("Lookahead for the loudest part");
        for (int i = 0; i < 3; ++i)
        {
            pills[static_cast<size_t> (i)].getProperties().set (style::kToggle, true);
            add (pills[static_cast<size_t> (i)], {16 + i * 130, 100, 120, 24});
        }

        populateThemeBox (themeBox, choice);
        add (themeBox, {420, 100, 150, 26});

        fader.setSliderStyle (juce::Slider::LinearHorizontal);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setRange (0.0, 1.0);
        fader.setValue (0.62);
        add (fader, {590, 100, 200, 24});

        // Positions, sizes and the captions further down run parallel to the knobs. Knob 0 stands
        // at zero travel and is 32 pixels wide, under the 40 from which a knob takes its full
        // form.
        const float positions[] = {0.0f, 0.35f, 0.8f, 0.5f, 0.6f};
        const int sizes[] = {32, 72, 72, 72, 72};
        int x = 16;
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            auto& k = knobs[i];
            k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            k.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            k.setRange (0.0, 1.0);
            k.setValue (positions[i]);
            // Set on the knob itself, this wins over the sheet's look-and-feel; the destructor has
            // to undo it for each knob.
            k.setLookAndFeel (&knobLook);
            // Centres a smaller knob in the 72-pixel row: a size of 32 gives y = 150 + 20 = 170,
            // while the others start at 150.
            add (k, {x, 150 + (72 - sizes[i]) / 2, sizes[i], sizes[i]});
            x += sizes[i] + 24;
        }
        knobs[3].getProperties().set (kInactiveKnobProperty, true);
        // The level of 0.75 lies above this knob's position of 0.6, so the sheet shows a knob
        // whose detector has reached its value.
        knobs[4].getProperties().set (kDetectionLevelProperty, 0.75);

        const char* captions[] = {"Small", "Threshold", "Ratio", "Inactive", "Detector"};
        // Walks the same sizes and gaps again so that each caption sits under its knob. The
        // caption reaches 8 pixels past the knob on both sides: knob 0 spans 16 to 48, its caption
        // 8 to 56, and both are centred on 32.
        x = 16;
        for (size_t i = 0; i < captionLabels.size(); ++i)
        {
            auto& c = captionLabels[i];
            c.setText (captions[i], juce::dontSendNotification);
            c.setJustificationType (juce::Justification::centred);
            add (c, {x - 8, 226, sizes[i] + 16, 14});
            x += sizes[i] + 24;
        }

        strip.setScopeLabel ("Rozu");
        add (strip, {16, 256, 146, 26});
        armedStrip.arm();
        add (armedStrip, {180, 256, 146, 26});

        InstancePanel::Rows rows;
        for (auto name : {"Lead vocal", "Drum bus", "Bass DI", "A rack with a rather long name"})
        {
            qb::directory::InstanceRow row;
            row.name = name;
            rows.push_back (row);
        }
        rows[0].isOwn = true;
        // The lambda holds its own copy of the rows, which outlives this constructor. Changes to
        // the local list after this line would not reach the panel, so isOwn is set before it.
        panel.setRowSource ([rows] { return rows; });
        panel.refresh();
        // The copied rows keep their ids, so the local list still names the right row. Own,
        // current and highlighted fall on rows 0, 1 and 2, which keeps the three markings apart.
        panel.setCurrentUuid (rows[1].id);
        panel.setHighlightedIndex (2);
        add (panel, {kSheetWidth - 220, 150, 220, 150});
    }

    // Releases the look-and-feels before they are destroyed. The sheet's own matters most: glass
    // is a member and is gone before the Component base is, and JUCE expects no component to refer
    // to a look-and-feel that is being destroyed.
    ~Sheet() override
    {
        for (auto& k : knobs)
            k.setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    // Draws what has no component on the sheet by calling the painters directly. JUCE paints the
    // children afterwards, on top; they lie above y = 300, and the pictures drawn here start at
    // 316.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme.background);
        g.setColour (theme.backgroundRaised);
        // The raised band from y = 140 to 300 lies behind the knobs, captions, strips and panel.
        g.fillRect (0, 140, kSheetWidth, 160);

        // Meters: level bars, a peak line, a clipped bar, gain reduction, captions.
        const auto meterTop = 316.0f;
        meter::paintHeader (g, "Level", {16.0f, meterTop, 90.0f, 14.0f}, theme);
        // The third level, 2.0, exceeds the upper end of 0.0 passed to the painter, which gives
        // the clipped bar.
        const float levels[] = {-18.0f, -6.0f, 2.0f};
        const float peaks[] = {-12.0f, -3.0f, 0.0f};
        for (int i = 0; i < 3; ++i)
        {
            const juce::Rectangle<float> bar (24.0f + static_cast<float> (i) * 26.0f, meterTop + 20.0f, 14.0f,
                                              200.0f);
            g.setColour (theme.surface);
            g.fillRoundedRectangle (bar, 1.5f);
            meter::paintLevelFill (g, bar, theme, levels[i], peaks[i], -60.0f, 0.0f);
        }
        meter::paintHeader (g, "GR", {110.0f, meterTop, 60.0f, 14.0f}, theme);
        meter::paintGrBar (g, {124.0f, meterTop + 20.0f, 14.0f, 200.0f}, theme, 7.5f, 11.0f, 24.0f);
        meter::paintGrBar (g, {150.0f, meterTop + 20.0f, 14.0f, 200.0f}, theme, 30.0f, 0.0f, 24.0f);

        // A popup menu as the look-and-feel draws it.
        const juce::Rectangle<int> menu (200, 316, 230, 196);
        // Moves the origin to the menu's corner, so the drawing calls can use coordinates that
        // start at zero, and clips to its size. The matching restoreState is needed for the
        // drawings that follow.
        g.saveState();
        g.setOrigin (menu.getPosition());
        g.reduceClipRegion (menu.withZeroOrigin());
        glass.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
        int y = 5;
        glass.drawPopupMenuSectionHeader (g, {5, y, 220, 22}, "Quillbrook rack   v1.3.0");
        y += 22;
        struct Item
        {
            const char* text;
            const char* shortcut;
            bool separator, active, highlighted, ticked, sub;
        };
        // Each entry sets the flags in the order of the fields above. The last one is inactive and
        // ticked at once, so that pairing is on the sheet too.
        const Item items[] = {
            {"Load chain...", "Ctrl+O", false, true, false, false, false},
            {"Save chain", "Ctrl+S", false, true, true, false, false},
            {nullptr, nullptr, true, true, false, false, false},
            {"Show tooltips", nullptr, false, true, false, true, false},
            {"Size", nullptr, false, true, false, false, true},
            {"Unavailable", nullptr, false, false, false, true, false},
        };
        for (const auto& item : items)
        {
            // The height also advances y. After the header at 27, five items of 26 and a separator
            // of 9 end at 166, inside the menu's 196.
            const auto h = item.separator ? 9 : 26;
            glass.drawPopupMenuItem (g, {5, y, 220, h}, item.separator, item.active, item.highlighted,
                                     item.ticked, item.sub, item.text != nullptr ? item.text : "",
                                     item.shortcut != nullptr ? item.shortcut : "", nullptr, nullptr);
            y += h;
        }
        g.restoreState();

        // A tooltip, a scrollbar, and symbols the brand font lacks.
        const juce::String tip ("Copy this side onto the other. Click again to confirm.");
        // Asks the look-and-feel for the size and place of the tip near this point, within the
        // sheet, so the drawing below gets the bounds that belong to this text.
        const auto tipBounds = glass.getTooltipBounds (tip, {690, 316}, getLocalBounds());
        g.saveState();
        g.setOrigin (tipBounds.getPosition());
        g.reduceClipRegion (tipBounds.withZeroOrigin()); // a tooltip fills its whole window
        glass.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
        g.restoreState();

        // This bar is never added to the sheet, so it would not find the colours of glass through
        // a parent; the thumb colour is copied onto it for that reason.
        juce::ScrollBar bar (true);
        bar.setColour (juce::ScrollBar::thumbColourId, glass.findColour (juce::ScrollBar::thumbColourId));
        glass.drawScrollbar (g, bar, 450, 400, 8, 120, true, 420, 50, false, false);
        // Same bar with the thumb further down and the mouse-over flag set.
        glass.drawScrollbar (g, bar, 464, 400, 8, 120, true, 440, 50, true, false);

        g.setColour (theme.text);
        g.setFont (type::semiBoldAt (18.0f));
        g.drawText (
            juce::CharPointer_UTF8 ("\xe2\x96\xbe \xe2\x96\xb4 \xe2\xa4\xa2 \xe2\x86\xb6 \xe2\x86\xb7 "
                                    "\xe2\x97\x89 \xe2\x9c\x95 \xe2\x9a\x99 \xe2\x9c\x93"),
            490, 400, 260, 26, juce::Justification::centredLeft, false);
        g.setFont (type::semiBoldAt (14.0f));
        g.drawText (
            juce::CharPointer_UTF8 ("\xe2\x88\x9e \xe2\x88\x92 \xc2\xb7 \xc3\x97 \xc2\xb1 \xe2\x80\xb9 "
                                    "\xe2\x80\xba \xe2\x80\xa2 \xc2\xb0 \xc2\xb5 \xe2\x80\x93 \xe2\x80\x94 "
                                    "\xe2\x80\xa6  -12.5 dB"),
            490, 430, 380, 22, juce::Justification::centredLeft, false);
        g.setFont (type::extraBoldAt (22.0f));
        g.drawText ("ExtraBold 22", 490, 458, 300, 30, juce::Justification::centredLeft, false);
        g.setFont (type::semiBoldAt (8.0f));
        g.drawText ("semiBoldAt (8) is 9.5 high", 490, 492, 300, 14, juce::Justification::centredLeft, false);
    }

private:
    // The sheet does not take ownership here: the components passed in are its members.
    void add (juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds (bounds);
        addAndMakeVisible (c);
    }

    // Declaration order matters: the theme comes before what is built from it, and the components
    // come after the look-and-feels, so they are destroyed before them.
    Theme theme;
    StudioGlassLookAndFeel glass{theme};
    KnobLookAndFeel knobLook{theme};
    BrandLockup lockup{theme, "RACK"};
    std::array<juce::TextButton, 5> buttons;
    std::array<juce::TextButton, 3> segmentButtons;
    std::array<juce::TextButton, 3> pills;
    juce::ComboBox themeBox;
    juce::Slider fader;
    std::array<SuiteSlider, 5> knobs;
    std::array<CaptionLabel, 5> captionLabels;
    AbCompareStrip strip{theme};
    AbCompareStrip armedStrip{theme};
    InstancePanel panel{theme};
};
} // namespace

TEST (KitGallery, RendersEveryElementInEveryThemeToPngFiles)
{
    const juce::File folder (QB_GALLERY_DIR);
    // Also succeeds when the folder is already there, so the test can run repeatedly in one build
    // folder.
    ASSERT_TRUE (folder.createDirectory());

    // Ids 0 to 4, each plain and muted, give ten files. The id is cast to ThemeId and also indexes
    // kThemeNames, so the two must stay in the same order.
    for (int id = 0; id < 5; ++id)
        for (bool muted : {false, true})
        {
            const ThemeChoice choice{static_cast<ThemeId> (id), muted};
            const auto name = "kit-" + kThemeNames[id].toLowerCase() + (muted ? "-muted" : "") + ".png";
            SCOPED_TRACE (name);

            Sheet sheet (choice);
            // Renders the component straight into an image, with no window on screen.
            const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 1.0f);
            ASSERT_EQ (image.getWidth(), kSheetWidth);
            EXPECT_FALSE (qb::test::isBlank (image));
            // The sheet is opaque: its background shows in the corner.
            EXPECT_EQ (image.getPixelAt (kSheetWidth - 2, kSheetHeight - 2),
                       Theme::forChoice (choice).background);

            // Being an assertion, a failed write ends the test, and the remaining variants are not
            // rendered.
            ASSERT_TRUE (qb::test::writePng (image, folder, name));
        }
}
