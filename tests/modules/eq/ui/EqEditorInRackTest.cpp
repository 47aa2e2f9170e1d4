// The EQ editor as the rack makes it: the EQ adapter's embedded editor on a real rack, so every
// band value goes through the rack's own parameter proxies. Driven by synthesised mouse and key
// events in JUCE's order (a double click is press, release, press, release, then the double click):
// a double click on empty plot space (anywhere across its width and height), the floating band panel kept
// inside the plot whatever its height, the panel kept while it is in use with typed text applied only by
// Return, and the "BYPASSED" cover over the view's own controls. HOME is a temporary folder; the editor's
// clocks are injected and ticked by hand. The typing test puts the editor in a window on the (virtual)
// display, where the keyboard focus is real.

#include "foundation/ui/SizePresets.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <memory>

using qb::test::mouseDragOn;
using qb::test::mouseEventOn;
using qb::ui::QuillbrookEqEditor;
namespace model = qb::ui::model;

namespace
{
using qb::test::kLeft;

class EqEditorInRackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        rack.prepareToPlay (48000.0, 512);
        lease = rack.acquireEditorModule (kEq);
        ASSERT_TRUE (lease) << "a new rack holds an EQ";
    }

    void TearDown() override
    {
        editor.reset(); // before the lease that keeps its module alive
        lease = {};
        rack.releaseResources();
    }

    /** The adapter's embedded editor, `width` × `height`, shown (its views ticking). */
    QuillbrookEqEditor& open (int width, int height)
    {
        editor.reset();
        qb::ui::EmbedContext context;
        context.embedded = true;
        context.analyzerBackground.referTo (background);
        context.eqBandControlsDocked.referTo (docked);
        editor.reset (lease.get()->createEmbeddedEditor (context));
        auto* eq = dynamic_cast<QuillbrookEqEditor*> (editor.get());
        EXPECT_NE (eq, nullptr) << "the rack embeds the EQ's own editor";
        eq->getCurveView().clockMs = [this] { return nowMs; };
        eq->getRefreshClock().setTimeSource ([this] { return nowMs; });
        eq->setSize (width, height);
        eq->setVisible (true);
        return *eq;
    }

    QuillbrookEqEditor& eq() { return *dynamic_cast<QuillbrookEqEditor*> (editor.get()); }
    qb::ui::CurveView& curve() { return eq().getCurveView(); }
    qb::ui::PennantHud& hud() { return curve().getHud(); }

    /** The host parameter of band `band`'s `name` ("eq.b00_gain"). */
    juce::RangedAudioParameter& hostBand (int band, const char* name)
    {
        auto* p = rack.parameter ("eq." + qb::plugin::bandParamId (band, name));
        EXPECT_NE (p, nullptr);
        return *p;
    }

    /** Sets a band value as the host would. */
    void setBand (int band, const char* name, float plain)
    {
        auto& p = hostBand (band, name);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    float band (int b, const char* name)
    {
        return hostBand (b, name).convertFrom0to1 (hostBand (b, name).getValue());
    }

    void makeBand (int b, int type, float freq, float gain)
    {
        setBand (b, qb::plugin::kBandTypePart, (float) type);
        setBand (b, qb::plugin::kBandFreqPart, freq);
        setBand (b, qb::plugin::kBandGainPart, gain);
        setBand (b, qb::plugin::kBandActivePart, 1.0f);
    }

    int activeBands()
    {
        int n = 0;
        for (int b = 0; b < model::kCurveBands; ++b)
            n += band (b, qb::plugin::kBandActivePart) >= 0.5f ? 1 : 0;
        return n;
    }

    /** `ms` of the editor's clock at its base rate, ticking every view whose turn it is. */
    void advance (double ms)
    {
        for (double done = 0.0; done < ms; done += 1000.0 / qb::ui::RefreshClock::kBaseRateHz)
        {
            nowMs += 1000.0 / qb::ui::RefreshClock::kBaseRateHz;
            eq().getRefreshClock().tick();
        }
    }

    void press (juce::Point<float> p, int clicks = 1)
    {
        curve().mouseDown (mouseEventOn (curve(), kLeft, clicks, false, p));
    }

    void release (juce::Point<float> p, int clicks = 1)
    {
        curve().mouseUp (mouseEventOn (curve(), kLeft, clicks, false, p));
    }

    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }

    /** A double click as JUCE delivers it. */
    void doubleClick (juce::Point<float> p)
    {
        click (p);
        press (p, 2);
        release (p, 2);
        curve().mouseDoubleClick (mouseEventOn (curve(), kLeft, 2, false, p));
    }

    /** A click on the panel's dynamics chevron (the right end of its strip). */
    void clickChevron()
    {
        const auto strip = hud().getStripArea();
        const juce::Point<float> at ((float) strip.getRight() - 4.0f, (float) strip.getCentreY());
        hud().mouseUp (mouseEventOn (hud(), kLeft, 1, false, at));
    }

    /** The editor at 800 × 480 in a window of its own on the display, a bell at 1 kHz, -6 dB and
        one at 150 Hz, +4 dB. */
    void openInWindowWithTwoBells()
    {
        open (800, 480);
        eq().addToDesktop (0);
        makeBand (0, qb::Bell, 1000.0f, -6.0f);
        makeBand (1, qb::Bell, 150.0f, 4.0f);
        advance (50.0);
    }

    static constexpr qb::rack::schema::Identity kEq{qb::rack::schema::ModuleType::Eq, 1};

    qb::test::TemporaryHome home;
    qb::rack::RackV3Processor rack;
    qb::rack::RackV3Processor::EditorLease lease;
    juce::Value background{juce::var ("dark")};
    juce::Value docked{juce::var (false)};
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double nowMs = 100000.0;
};

//==============================================================================
TEST_F (EqEditorInRackTest, ADoubleClickOnEmptyPlotSpaceLeavesOneActiveBand)
{
    open (800, 480);
    advance (50.0);
    ASSERT_EQ (activeBands(), 0);

    const juce::Point<float> at (300.0f, 150.0f);
    doubleClick (at);
    EXPECT_EQ (activeBands(), 1);
    const int made = curve().getSelectedBand();
    ASSERT_GE (made, 0);
    EXPECT_EQ (band (made, qb::plugin::kBandBypassPart), 0.0f) << "the new band sounds";
    EXPECT_EQ (band (made, qb::plugin::kBandTypePart), (float) qb::Bell);
    advance (50.0);
    EXPECT_LT (curve().getNodePosition (made).getDistanceFrom (at), 1.0f);
    EXPECT_NE (curve().getStaticModel().bandDb[(size_t) made], (std::array<float, 1024>{})) << "its curve";

    // A double click on a node that was there before still bypasses it, and the next one brings
    // it back; neither makes a band.
    doubleClick (curve().getNodePosition (made));
    EXPECT_EQ (band (made, qb::plugin::kBandBypassPart), 1.0f);
    doubleClick (curve().getNodePosition (made));
    EXPECT_EQ (band (made, qb::plugin::kBandBypassPart), 0.0f);
    EXPECT_EQ (activeBands(), 1);

    // A second double click elsewhere makes a second sounding band.
    doubleClick ({500.0f, 250.0f});
    EXPECT_EQ (activeBands(), 2);
    EXPECT_EQ (band (curve().getSelectedBand(), qb::plugin::kBandBypassPart), 0.0f);
}

TEST_F (EqEditorInRackTest, ADoubleClickAnywhereOnEmptyPlotSpaceMakesOneBand)
{
    // Below 60 Hz and above 17 kHz the first click makes a pass band, whose node sits on the 0 dB
    // line whatever the height clicked; the second press of the same double click must not make
    // another one beside it.
    for (const auto& size : model::kSizePresets)
    {
        open (size.width, size.height);
        const auto bounds = curve().getLocalBounds().toFloat().reduced (3.0f);
        constexpr int kColumns = 15, kRows = 9;
        for (int column = 0; column < kColumns; ++column)
            for (int row = 0; row < kRows; ++row)
            {
                const juce::Point<float> at (bounds.getX() +
                                                 bounds.getWidth() * (float) column / (kColumns - 1),
                                             bounds.getY() + bounds.getHeight() * (float) row / (kRows - 1));
                const auto pixel = at.roundToInt();
                if (!curve().hitTest (pixel.x, pixel.y) || curve().getComponentAt (pixel) != &curve())
                    continue; // the analyzer's or the range box's own controls
                SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + " at " +
                              at.toString());
                for (int b = 0; b < model::kCurveBands; ++b)
                    setBand (b, qb::plugin::kBandActivePart, 0.0f);
                advance (50.0);

                doubleClick (at);
                EXPECT_EQ (activeBands(), 1);
                const int made = curve().getSelectedBand();
                EXPECT_GE (made, 0);
                if (made >= 0)
                {
                    EXPECT_EQ (band (made, qb::plugin::kBandActivePart), 1.0f);
                    EXPECT_EQ (band (made, qb::plugin::kBandBypassPart), 0.0f) << "the new band sounds";
                }
            }
    }
}

//==============================================================================
TEST_F (EqEditorInRackTest, TheBandPanelStaysInsideThePlotForEveryTypeWithDynamicsOpenOrClosedAtEverySize)
{
    struct Node
    {
        const char* label;
        float freq, gain;
    };
    // Low in the plot (the reported case and lower), high, and near the right edge (panel on the
    // left of its node).
    const Node nodes[] = {{"1 kHz -6 dB", 1000.0f, -6.0f},
                          {"1 kHz -11 dB", 1000.0f, -11.0f},
                          {"300 Hz +11 dB", 300.0f, 11.0f},
                          {"16 kHz -10 dB", 16000.0f, -10.0f}};

    for (const auto& size : model::kSizePresets)
        for (const auto& node : nodes)
        {
            SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + ", " + node.label);
            open (size.width, size.height);
            makeBand (0, qb::Notch, node.freq, node.gain); // shown with the fewest rows
            advance (50.0);
            click (curve().getNodePosition (0));
            ASSERT_EQ (hud().getShownBand(), 0);

            const auto expectInside = [&] (const juce::String& when)
            {
                SCOPED_TRACE (when);
                EXPECT_TRUE (hud().isVisible());
                EXPECT_TRUE (curve().getLocalBounds().contains (hud().getBounds()))
                    << hud().getBounds().toString() << " in " << curve().getLocalBounds().toString();
                EXPECT_EQ (hud().getHeight(), hud().preferredSize().y) << "every row of the panel is there";
                for (auto* child : hud().getChildren())
                    EXPECT_TRUE (!child->isVisible() || hud().getLocalBounds().contains (child->getBounds()))
                        << child->getBounds().toString();
            };

            for (int type = 0; type < 8; ++type)
            {
                // The type as the user picks it in the panel's menu.
                auto& field = hud().getTypeField();
                field.applyMenuResult (type + 1, field.getBoundParameter());
                ASSERT_EQ (band (0, qb::plugin::kBandTypePart), (float) type);
                const auto typeName = "type " + juce::String (type);
                advance (34.0);
                expectInside (typeName);
                if (!hud().isDynamicsSupported())
                    continue;

                // Unfolded, then folded again: the next type starts folded.
                for (int fold = 0; fold < 2; ++fold)
                {
                    clickChevron();
                    const auto state = hud().isDynamicsOpen() ? ", dynamics open" : ", dynamics closed";
                    expectInside (typeName + state + " (at the click)");
                    advance (34.0);
                    expectInside (typeName + state);
                }
            }
        }
}

//==============================================================================
TEST_F (EqEditorInRackTest, ThePanelStaysWhileTextIsTypedIntoItAndOnlyReturnAppliesTheText)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display for the keyboard focus";
    openInWindowWithTwoBells();

    auto& gainRow = *hud().getRow (model::gainRow).row;
    const auto typeHalfway = [&] (const char* text)
    {
        click (curve().getNodePosition (0));
        EXPECT_TRUE (hud().isVisible());
        gainRow.mouseDoubleClick (mouseEventOn (gainRow, {}, 2));
        auto* entry = gainRow.getTextEntry();
        EXPECT_NE (entry, nullptr);
        if (entry == nullptr)
            return entry;
        EXPECT_TRUE (entry->hasKeyboardFocus (false));
        for (const char* c = text; *c != 0; ++c)
            entry->keyPressed (juce::KeyPress (*c, {}, (juce::juce_wchar) *c));
        EXPECT_EQ (entry->getText(), text);
        return entry;
    };
    // The entry reports its keys and focus changes by message; each of these closes it.
    const auto entryClosed = [&]
    { return qb::test::pumpUntil ([&] { return gainRow.getTextEntry() == nullptr; }); };
    const auto pressKey = [&] (juce::TextEditor& entry, int code)
    {
        entry.keyPressed (juce::KeyPress (code));
        EXPECT_TRUE (entryClosed());
    };

    // Return applies the text.
    auto* entry = typeHalfway ("-9");
    ASSERT_NE (entry, nullptr);
    pressKey (*entry, juce::KeyPress::returnKey);
    EXPECT_EQ (band (0, qb::plugin::kBandGainPart), -9.0f);

    // Leaving the entry any other way (a click on the curve takes the keyboard focus) drops it.
    entry = typeHalfway ("-3");
    ASSERT_NE (entry, nullptr);
    curve().grabKeyboardFocus();
    EXPECT_TRUE (entryClosed());
    EXPECT_EQ (band (0, qb::plugin::kBandGainPart), -9.0f);

    // Half-typed, the pointer still: the panel stays as long as it takes, and so does the text.
    entry = typeHalfway ("-1");
    ASSERT_NE (entry, nullptr);
    advance (2000.0);
    qb::test::pumpMessages (20); // a focus change would report itself by message
    EXPECT_TRUE (hud().isVisible());
    EXPECT_EQ (hud().getAlpha(), 1.0f);
    ASSERT_EQ (gainRow.getTextEntry(), entry) << "the entry is still open";
    EXPECT_EQ (band (0, qb::plugin::kBandGainPart), -9.0f);

    // Passing over another node does not take the panel, nor the text, away.
    curve().mouseMove (mouseEventOn (curve(), {}, 1, false, curve().getNodePosition (1)));
    EXPECT_EQ (hud().getShownBand(), 0);
    ASSERT_EQ (gainRow.getTextEntry(), entry) << "the entry is still open";
    curve().mouseExit (mouseEventOn (curve(), {}, 1, false, juce::Point<float> (-10.0f, -10.0f)));

    // Escape drops the text; the panel then fades as usual.
    pressKey (*entry, juce::KeyPress::escapeKey);
    EXPECT_EQ (band (0, qb::plugin::kBandGainPart), -9.0f);
    advance (900.0);
    EXPECT_FALSE (hud().isVisible());
}

TEST_F (EqEditorInRackTest, TypedGainReadsUnitsAndExponentsAndTextWithoutANumberChangesNothing)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display for the keyboard focus";
    openInWindowWithTwoBells();

    auto& gainRow = *hud().getRow (model::gainRow).row;
    struct Case
    {
        const char* typed;
        float gain;
        const char* shown;
    };
    const Case cases[] = {
        {"-9", -9.0f, "-9.0 dB"},   {"abc", -9.0f, "-9.0 dB"},    {"-", -9.0f, "-9.0 dB"},
        {"", -9.0f, "-9.0 dB"},     {"2 ms", -9.0f, "-9.0 dB"},   {"-3 dB", -3.0f, "-3.0 dB"},
        {"1e9", 30.0f, "+30.0 dB"}, {"-1e9", -30.0f, "-30.0 dB"}, {"5e-1", 0.5f, "+0.5 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed '") + c.typed + "'");
        click (curve().getNodePosition (0));
        gainRow.mouseDoubleClick (mouseEventOn (gainRow, {}, 2));
        auto* entry = gainRow.getTextEntry();
        ASSERT_NE (entry, nullptr);
        entry->selectAll();
        if (*c.typed == 0)
            entry->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
        for (const char* k = c.typed; *k != 0; ++k)
            entry->keyPressed (juce::KeyPress (*k, {}, (juce::juce_wchar) *k));
        entry->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (qb::test::pumpUntil ([&] { return gainRow.getTextEntry() == nullptr; }));
        EXPECT_NEAR (band (0, qb::plugin::kBandGainPart), c.gain, 1e-6f);
        EXPECT_EQ (gainRow.displayText(), c.shown);
    }
}

TEST_F (EqEditorInRackTest, ThePanelStaysWhileOneOfItsMenusIsOpen)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display for the menus";
    openInWindowWithTwoBells();

    auto& typeField = hud().getTypeField();
    auto& slopeRow = *hud().getRow (model::slopeRow).row;
    slopeRow.scheduleAfter = [] (int, std::function<void()> f) { f(); }; // no double-click wait
    struct Case
    {
        const char* label;
        std::function<void()> openMenu;
    };
    const Case cases[] = {
        {"the type menu", [&] { typeField.mouseUp (mouseEventOn (typeField, kLeft)); }},
        {"the slope menu",
         [&]
         {
             slopeRow.mouseDown (mouseEventOn (slopeRow, kLeft));
             slopeRow.mouseUp (mouseEventOn (slopeRow, kLeft));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        click (curve().getNodePosition (0));
        c.openMenu();
        ASSERT_TRUE (
            qb::test::pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; }))
            << "the menu is shown";
        advance (2000.0);
        EXPECT_TRUE (hud().isVisible());
        EXPECT_EQ (hud().getAlpha(), 1.0f);

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (qb::test::pumpUntil ([&] { return !hud().isInUse(); })) << "the menu's answer came back";
        advance (900.0);
        EXPECT_FALSE (hud().isVisible());
    }
    EXPECT_EQ (band (0, qb::plugin::kBandTypePart), (float) qb::Bell);
}

//==============================================================================
TEST_F (EqEditorInRackTest, TheBypassCoverDimsTheRangeBoxThePanelAndTheDeletePill)
{
    open (1100, 600);
    makeBand (0, qb::Bell, 1000.0f, 6.0f);
    makeBand (1, qb::Bell, 200.0f, -4.0f);
    makeBand (2, qb::HighShelf, 6000.0f, 3.0f);
    advance (50.0);
    const auto ground = eq().getTheme().background;

    /** How far the area's pixels lie from the background colour, on average (RGB). */
    const auto inkIn = [&] (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += qb::test::colourDistance (image.getPixelAt (x, y).withAlpha (1.0f), ground);
        return sum / (double) std::max (1, area.getWidth() * area.getHeight());
    };
    const auto expectDimmed = [&] (const juce::String& what, juce::Component& overlay)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (overlay.isVisible());
        const auto area = eq().getLocalArea (&curve(), overlay.getBounds());
        rack.parameter ("eq.global_bypass")->setValueNotifyingHost (0.0f);
        advance (34.0);
        const auto on = qb::test::paintComponent (eq());
        rack.parameter ("eq.global_bypass")->setValueNotifyingHost (1.0f);
        advance (34.0);
        ASSERT_TRUE (overlay.isVisible());
        const auto covered = qb::test::paintComponent (eq());
        rack.parameter ("eq.global_bypass")->setValueNotifyingHost (0.0f);
        advance (34.0);
        // The cover is the background at alpha 0.65: what shows through keeps 0.35 of its ink.
        EXPECT_LT (inkIn (covered, area), 0.5 * inkIn (on, area));
    };

    click (curve().getNodePosition (0));
    expectDimmed ("the band panel", hud());
    expectDimmed ("the level range box", curve().getLevelRangeBox());

    // Two nodes lassoed: the pill that deletes them.
    const auto a = curve().getNodePosition (1), b = curve().getNodePosition (0);
    const juce::Point<float> from (a.x - 20.0f, std::min (a.y, b.y) - 20.0f);
    const juce::Point<float> to (b.x + 20.0f, std::max (a.y, b.y) + 20.0f);
    press (from);
    curve().mouseDrag (mouseDragOn (curve(), from, to, kLeft));
    release (to);
    ASSERT_EQ (curve().getController().multiSelectionCount(), 2);
    expectDimmed ("the delete pill", curve().getDeleteSelectedPill());
}

} // namespace
