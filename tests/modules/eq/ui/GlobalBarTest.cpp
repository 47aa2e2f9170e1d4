// The EQ's global bar on a real processor: its responsive layout (the worked rectangles at 800, 1100
// and 620 px), the knobs' texts and Command-click reset, the meters choice that never reaches
// "eq.xml", the settings menu of a narrow bar, delta, the readout and re-tinting.

#include "modules/eq/ui/GlobalBar.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "modules/eq/ui/Prefs.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"
#include "tests/support/TemporaryHome.h"

using qb::ui::GlobalBar;

namespace
{
/** A bar that records its settings menu instead of showing it. */
class RecordingBar : public GlobalBar
{
public:
    using GlobalBar::GlobalBar;

    juce::StringArray itemTexts() const
    {
        // Each menu is read from the stored copy, so the texts stay available after the click that
        // built it. Separators are skipped, which lets a test compare the whole list against the
        // choices alone.
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (!it.getItem().isSeparator)
                texts.add (it.getItem().text);
        return texts;
    }

    // Answers the stored menu in the same call: the item is found by its exact text and its ID
    // goes to the stored callback. A text that is not in the menu calls nothing, so a test has to
    // check an effect of the pick to notice a mismatch.
    void pick (const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                result (it.getItem().itemID);
    }

    /** The pending menu's result callback, as the menu would still hold it. */
    std::function<void (int)> takeResult() { return std::move (result); }

    int menusShown = 0;

protected:
    void presentMenu (juce::PopupMenu m, const juce::PopupMenu::Options&,
                      std::function<void (int)> onResult) override
    {
        // Menu and callback are replaced together, so itemTexts() and pick() refer to the latest
        // menu, while the count runs on for the life of this bar.
        ++menusShown;
        menu = std::move (m);
        result = std::move (onResult);
    }

private:
    juce::PopupMenu menu;
    std::function<void (int)> result;
};

class GlobalBarTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        ASSERT_TRUE (home.ok());
        bar = std::make_unique<RecordingBar> (*processor, theme, prefs, clock);
        bar->setLookAndFeel (&glass);
        bar->onAnalyzerSettings = [this] { ++settingsOpened; };
        bar->onMetersToggled = [this] (bool visible) { metersToggles.push_back (visible); };
        bar->setBounds (0, 0, 800, 64);
    }

    void TearDown() override
    {
        // The bar is detached from glass before it is destroyed, and both happen while the
        // processor, theme and clock it was built on still exist.
        bar->setLookAndFeel (nullptr);
        bar.reset();
    }

    // Declaration order matters here: home is constructed before prefs asks for brandFolder(), and
    // bar comes after prefs and glass, so it is also destroyed before them.
    qb::test::TemporaryHome home;
    qb::ui::Prefs prefs{qb::ui::brandFolder(), false};
    qb::ui::StudioGlassLookAndFeel glass{theme};
    std::unique_ptr<RecordingBar> bar;
    int settingsOpened = 0;
    // Holds the argument of every onMetersToggled call in order, so comparing the whole vector
    // also catches a second, unwanted call.
    std::vector<bool> metersToggles;
};

TEST_F (GlobalBarTest, TheWorkedLayoutAtEightHundredPixels)
{
    struct Case
    {
        const char* label;
        juce::Rectangle<int> actual, expected;
    };
    // The actual rectangles are copied when this array is built, so they describe the 800 px bar
    // set in SetUp() and must be taken before any setSize() below.
    const Case cases[] = {
        {"undo", bar->getUndoButton().getBounds(), {7, 22, 28, 20}},
        {"redo", bar->getRedoButton().getBounds(), {37, 22, 28, 20}},
        {"A/B", bar->getAbStrip().getBounds(), {72, 22, 146, 20}},
        {"bypass", bar->getBypassButton().getBounds(), {229, 22, 58, 20}},
        {"delta", bar->getDeltaButton().getBounds(), {299, 22, 58, 20}},
        {"scale caption", bar->getScaleCaption().getBounds(), {368, 4, 58, 12}},
        {"scale knob", bar->getGainScaleKnob().getBounds(), {368, 16, 58, 44}},
        {"out caption", bar->getOutGainCaption().getBounds(), {428, 4, 58, 12}},
        {"out knob", bar->getOutGainKnob().getBounds(), {428, 16, 58, 44}},
        {"auto caption", bar->getAutoGainCaption().getBounds(), {490, 4, 66, 12}},
        {"auto", bar->getAutoButton().getBounds(), {495, 18, 56, 20}},
        {"readout", bar->getAutoGainReadout().getBounds(), {494, 46, 58, 14}},
        {"meters", bar->getMetersButton().getBounds(), {663, 22, 58, 20}},
        {"settings", bar->getSettingsButton().getBounds(), {733, 22, 58, 20}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (c.actual, c.expected);
    }
    // Each line falls in a gap between neighbours: 68, for example, lies between the right end of
    // redo (37 + 28 = 65) and the A/B strip at 72.
    EXPECT_EQ (bar->getSeparators(), (std::vector<int>{68, 223, 293, 362, 427}));

    bar->setSize (1100, 64); // only the right-hand cells move
    // Both cells keep their distance from the right edge: 300 px more width moves 663 to 963 and
    // 733 to 1033.
    EXPECT_EQ (bar->getMetersButton().getX(), 963);
    EXPECT_EQ (bar->getSettingsButton().getX(), 1033);
    EXPECT_EQ (bar->getAutoButton().getBounds(), juce::Rectangle<int> (495, 18, 56, 20));

    // Too little room: zero widths rather than overlaps.
    bar->setSize (200, 64);
    EXPECT_EQ (bar->getDeltaButton().getWidth(), 0);
    // At its full 146 px the strip would end at 72 + 146 = 218, beyond a 200 px bar, so it has to
    // shrink. The paint that follows checks that zero-width cells can be drawn.
    EXPECT_LE (bar->getAbStrip().getRight(), 194);
    (void) qb::test::paintComponent (*bar);
}

TEST_F (GlobalBarTest, ANarrowBarMovesTheMetersChoiceIntoTheSettingsMenu)
{
    bar->setSize (620, 64);
    // The right margin is the same as in the wide bar: 620 - (555 + 56) = 9, and 800 - (733 + 58)
    // = 9.
    EXPECT_EQ (bar->getSettingsButton().getBounds(), juce::Rectangle<int> (555, 22, 56, 20));
    EXPECT_FALSE (bar->getMetersButton().isVisible());

    bar->settingsClicked();
    EXPECT_EQ (settingsOpened, 0);
    ASSERT_EQ (bar->menusShown, 1);
    // The second text names what the choice will do, so it reads "Hide" while the meters are
    // showing.
    EXPECT_EQ (bar->itemTexts(),
               juce::StringArray (juce::String (juce::CharPointer_UTF8 ("Analyzer Settings\xe2\x80\xa6")),
                                  "Hide Meters"));
    bar->pick ("Hide Meters");
    EXPECT_FALSE (prefs.metersVisible());
    EXPECT_EQ (metersToggles, std::vector<bool>{false});
    // The texts are fixed when a menu is built, so a second click is needed to see the new
    // wording.
    bar->settingsClicked();
    EXPECT_TRUE (bar->itemTexts().contains ("Show Meters"));
    bar->pick (juce::String (juce::CharPointer_UTF8 ("Analyzer Settings\xe2\x80\xa6")));
    EXPECT_EQ (settingsOpened, 1);

    // A menu answered after the bar has gone does nothing.
    bar->settingsClicked();
    // The callback is moved out of the bar first, since destroying the bar would destroy it too.
    auto late = bar->takeResult();
    bar->setLookAndFeel (nullptr);
    bar.reset();
    // PopupMenu reports 0 for a dismissed menu, so a non-zero ID arrives as a real choice. The one
    // recorded toggle is still the earlier "Hide Meters".
    late (2);
    EXPECT_EQ (metersToggles.size(), 1u);
    // TearDown() dereferences bar, so a new one must take its place. Its menusShown starts again
    // at 0, while settingsOpened belongs to the fixture and carries on from 1.
    bar = std::make_unique<RecordingBar> (*processor, theme, prefs, clock);
    bar->setLookAndFeel (&glass);
    bar->onAnalyzerSettings = [this] { ++settingsOpened; };

    // With room, the button opens the analyzer settings directly.
    bar->setSize (800, 64);
    bar->settingsClicked();
    EXPECT_EQ (settingsOpened, 2);
    EXPECT_EQ (bar->menusShown, 0);
}

TEST_F (GlobalBarTest, TheMetersChoiceStaysInMemoryAndNeverWritesEqXml)
{
    EXPECT_TRUE (bar->getMetersButton().getToggleState());
    bar->getMetersButton().triggerClick();
    // triggerClick() only posts the click, so messages must run before its effects can be checked.
    qb::test::pumpMessages (20);
    EXPECT_FALSE (prefs.metersVisible());
    EXPECT_EQ (metersToggles, std::vector<bool>{false});
    EXPECT_FALSE (qb::ui::brandFolder().getChildFile ("eq.xml").exists());
    EXPECT_FALSE (bar->getMetersButton().getMouseClickGrabsKeyboardFocus());
}

TEST_F (GlobalBarTest, KnobsShowTheirUnitsAndCommandClickReturnsThemToTheirDefaults)
{
    auto& scale = bar->getGainScaleKnob();
    auto& out = bar->getOutGainKnob();
    EXPECT_EQ (scale.getTextFromValue (scale.getValue()), "100.0 %");
    EXPECT_EQ (out.getTextFromValue (out.getValue()), "0.0 dB");

    setParam ("gain_scale", 150.0f);
    setParam ("out_gain", -6.0f);
    qb::test::pumpMessages (20);
    EXPECT_EQ (out.getTextFromValue (out.getValue()), "-6.0 dB");

    // Drops what the setup above recorded, so that allClosed() judges the two resets alone.
    gestures.clear();
    const juce::ModifierKeys command (juce::ModifierKeys::leftButtonModifier |
                                      juce::ModifierKeys::ctrlModifier);
    for (auto* knob : {&scale, &out})
    {
        knob->mouseDown (qb::test::mouseEventOn (*knob, command));
        knob->mouseUp (qb::test::mouseEventOn (*knob, command));
    }
    // No messages are pumped after the clicks: the reset must reach the parameters, and the knob
    // texts below, within the mouse events themselves.
    EXPECT_EQ (source.plainValue ("gain_scale"), 100.0f);
    EXPECT_EQ (source.plainValue ("out_gain"), 0.0f);
    EXPECT_EQ (scale.getTextFromValue (scale.getValue()), "100.0 %");
    EXPECT_EQ (out.getTextFromValue (out.getValue()), "0.0 dB");
    EXPECT_TRUE (gestures.allClosed());
}

TEST_F (GlobalBarTest, DeltaAutoGainAndTheReadoutFollowTheProcessor)
{
    bar->getDeltaButton().triggerClick();
    qb::test::pumpMessages (20);
    EXPECT_TRUE (processor->globalDelta());

    bar->refresh();
    EXPECT_EQ (bar->getAutoGainReadout().getText(), "0.0 dB"); // auto gain off
    EXPECT_FALSE (bar->getUndoButton().isEnabled());           // no undo manager inside the rack
    EXPECT_FALSE (bar->getRedoButton().isEnabled());
    EXPECT_EQ (bar->getAutoButton().getTooltip(), "Spectrum-weighted auto-gain compensation");
    EXPECT_TRUE ((bool) bar->getAutoButton().getProperties()[qb::ui::style::kToggle]);

    // The opposite direction to the delta click: here the parameter changes first and the button
    // has to follow.
    setParam ("global_bypass", 1.0f);
    qb::test::pumpMessages (20);
    EXPECT_TRUE (bar->getBypassButton().getToggleState());
}

TEST_F (GlobalBarTest, AThemeChangeReachesTheColoursTheControlsKeep)
{
    EXPECT_EQ (bar->getGainScaleKnob().findColour (juce::Slider::rotarySliderFillColourId), theme.accent);
    // The theme object is overwritten in place, so the expectations below compare with the new
    // colours. The glass must take them over before the bar is told of the change.
    theme = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    glass.applyTheme();
    bar->sendLookAndFeelChange();
    EXPECT_EQ (bar->getGainScaleKnob().findColour (juce::Slider::rotarySliderFillColourId), theme.accent);
    EXPECT_EQ (bar->getScaleCaption().findColour (juce::Label::textColourId), theme.textDim);
    EXPECT_EQ (bar->getBypassButton().findColour (juce::TextButton::buttonOnColourId),
               theme.danger.withAlpha (0.2f));
}

TEST_F (GlobalBarTest, HidingTheViewsEndsAKnobDragGesture)
{
    auto& out = bar->getOutGainKnob();
    out.mouseDown (qb::test::mouseEventOn (out, juce::ModifierKeys::leftButtonModifier));
    out.mouseDrag (
        qb::test::mouseDragOn (out, out.getLocalBounds().getCentre().toFloat(),
                               out.getLocalBounds().getCentre().toFloat() + juce::Point<float> (0.0f, -20.0f),
                               juce::ModifierKeys::leftButtonModifier));
    // With a press and a 20 px upward drag but no release, the gesture is begun and still open.
    // Without that state the check after interruptGestures() would prove nothing, hence the
    // assert.
    ASSERT_EQ (gestures.of ("out_gain").first, 1);
    EXPECT_EQ (gestures.of ("out_gain").second, 0);
    bar->interruptGestures();
    EXPECT_EQ (gestures.of ("out_gain").second, 1);
    EXPECT_TRUE (gestures.allClosed());
}

} // namespace
