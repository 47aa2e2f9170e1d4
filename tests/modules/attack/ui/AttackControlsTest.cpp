// The Attack preferences and controls: the attack.xml twin of the Image file, the knob's
// describe-current word and what it repaints, the per-slider accent, and the resetInProgress flag
// around a Command-click reset.

#include "modules/attack/ui/AttackControls.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/AttackPrefs.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/attack/ui/AttackUiFixture.h"

using namespace qb::attack::ui;
using qb::test::mouseEventOn;

namespace
{
// Gives a test one live knob bound to b0Attack, with words for both directions and the
// describe-current mode already on.
struct ControlsFixture : qb::attack::test::AttackUiFixture
{
    // Declared before the knob block that refers to it, so it is built first and destroyed last.
    AttackSliderLookAndFeel lookAndFeel{theme};
    KnobBlock attack{*processor, theme, lookAndFeel, "b0Attack", "Attack", "Softer", "Punchier"};

    ControlsFixture()
    {
        // The knob and its words strip get their areas from these bounds; without a size the
        // repaint and paint checks would have nothing to look at.
        attack.setBounds (0, 0, 114, 146);
        attack.setDescribeCurrent (true);
    }
};
} // namespace

TEST (AttackPrefs, AStoredThemeOutsideTheRangeReadsAsAqua)
{
    // Comes before brandFolder() is asked for, so the file below lands in the temporary home and
    // not in the user's own.
    qb::test::TemporaryHome home;
    const auto folder = qb::ui::brandFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("attack.xml");
    ASSERT_TRUE (file.replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"themeId\" val=\"-3\"/>\n"
        "</PROPERTIES>\n"));
    const Prefs prefs (folder, false);
    EXPECT_EQ (prefs.theme(), qb::ui::ThemeId::aqua);
    // The file holds no editor size, so the default comes back; the bad theme number does not
    // disturb it.
    EXPECT_EQ (prefs.editorSize(), juce::Point<int> (980, 572));
}

TEST_F (ControlsFixture, TheKnobSaysNoChangeNearTheCentreAndAWordBeyond)
{
    struct Row
    {
        const char* label;
        double value;
        const char* word;
    };
    // The attack range is −1 … +1: 2 % of it is 0.04 either side of the centre.
    for (const auto& row : {Row{"centre", 0.0, "No change"}, Row{"inside the band", 0.039, "No change"},
                            Row{"inside below", -0.039, "No change"}, Row{"just above", 0.041, "Punchier"},
                            Row{"just below", -0.041, "Softer"}, Row{"top", 1.0, "Punchier"}})
    {
        SCOPED_TRACE (row.label);
        // The synchronous notification runs the slider's listeners before setValue() returns, so
        // the word is up to date on the next line.
        attack.knob.setValue (row.value, juce::sendNotificationSync);
        EXPECT_EQ (attack.shownWord(), row.word);
    }
}

// The word is repainted when it changes, not when the value does. The test moves the value within
// one word, then across the centre, then with the mode off and on again.
TEST_F (ControlsFixture, AValueChangeKeepingTheWordRepaintsNothingAndTheModeSwitchesTheWords)
{
    // JUCE drops the repaints of an invisible component, so without this the check for no repaint
    // would pass for the wrong reason.
    attack.setVisible (true);
    attack.knob.setValue (0.3, juce::sendNotificationSync);
    auto& repaints = qb::test::recordRepaints (attack);
    repaints.clear();
    attack.wordMaybeChanged();
    // Set silently, so that the word is checked by the direct call below. The slider still
    // repaints itself, which is why the test looks at the words area and not for an empty record.
    attack.knob.setValue (0.31, juce::dontSendNotification);
    attack.wordMaybeChanged();
    EXPECT_FALSE (repaints.area().intersects (attack.wordsArea())) << "same word, no words repaint";

    attack.knob.setValue (-0.3, juce::dontSendNotification);
    attack.wordMaybeChanged();
    EXPECT_EQ (attack.shownWord(), "Softer");
    EXPECT_TRUE (repaints.area().intersects (attack.wordsArea()));

    attack.setDescribeCurrent (false);
    EXPECT_EQ (attack.shownWord(), "");
    // The value moves while no word is shown. Switching the mode on must therefore work the word
    // out from the present 0.5 and not bring back the earlier "Softer".
    attack.knob.setValue (0.5, juce::dontSendNotification);
    attack.wordMaybeChanged();
    EXPECT_EQ (attack.shownWord(), "") << "nothing happens while the mode is off";
    attack.setDescribeCurrent (true);
    EXPECT_EQ (attack.shownWord(), "Punchier") << "switching on shows the word at once";
}

TEST_F (ControlsFixture, AKnobWithoutWordsReservesNoStrip)
{
    // Both words are empty, so the layout keeps no room for them even with the mode switched on.
    KnobBlock bare{*processor, theme, lookAndFeel, "b1Attack", "Attack", juce::String(), juce::String()};
    bare.setBounds (0, 0, 114, 146);
    bare.setDescribeCurrent (true);
    EXPECT_TRUE (bare.wordsArea().isEmpty());
}

TEST_F (ControlsFixture, TheAccentIsTheThemesUntilSetAndTextDimWhenDisabled)
{
    auto& slider = attack.knob;
    // Removes an accent that may already be set, so that accentFor() has to fall back to the
    // theme's.
    slider.getProperties().remove (AttackSliderLookAndFeel::kAccentProperty);
    EXPECT_EQ (lookAndFeel.accentFor (slider), theme.accent);
    const juce::Colour red (0xffe04030);
    attack.setAccent (red);
    EXPECT_EQ (lookAndFeel.accentFor (slider), red);
    // 0xffe04030 has its top bit set: read as a signed 32-bit number it would be −2080720, while
    // unsigned it is 4292886576. The 64-bit comparison tells the two apart.
    EXPECT_TRUE ((juce::int64) slider.getProperties()[AttackSliderLookAndFeel::kAccentProperty] > 0)
        << "stored as an unsigned 32-bit number";

    // Painted: the enabled knob carries the accent; disabled, none of it.
    const auto reddish = [&]
    {
        juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
        int n = 0;
        // Counts nearly opaque pixels close to the accent. Its red is 224 and its green 64, so it
        // passes the limits of 180 and 110, while faint antialiased edges fall out through the
        // alpha limit.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y);
                    c.getAlpha() > 200 && c.getRed() > 180 && c.getGreen() < 110)
                    ++n;
        return n;
    };
    attack.knob.setValue (0.8, juce::sendNotificationSync);
    EXPECT_GT (reddish(), 20);
    // Disables the block and not the slider: a JUCE component counts as disabled when its parent
    // is, so the slider must paint without the accent too.
    attack.setEnabled (false);
    EXPECT_EQ (reddish(), 0);
}

TEST_F (ControlsFixture, ResetInProgressIsRaisedOnlyInsideTheResetsSetValue)
{
    auto& slider = attack.knob;
    slider.setValue (0.5, juce::sendNotificationSync);
    std::vector<bool> seen;
    // Samples the flag at the moment the value changes. Reading it after the click would miss it,
    // since it is down again by then.
    slider.onValueChange = [&] { seen.push_back (slider.resetInProgress); };

    const auto command =
        juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier);
    slider.mouseDown (mouseEventOn (slider, command));
    slider.mouseUp (mouseEventOn (slider, command));
    // The reset is expected where MacModifiers reads these keys as Command; elsewhere the checks
    // inside are skipped and the flag must merely be down afterwards.
    if (qb::ui::MacModifiers::from (command).command)
    {
        // One change, from 0.5 to 0. The ASSERT guards the access to seen[0].
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_TRUE (seen[0]);
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    }
    EXPECT_FALSE (slider.resetInProgress);

    // Without a reset value the Command-click is a plain press: no flag, no value change.
    seen.clear();
    slider.resetsToDefault = false;
    slider.mouseDown (mouseEventOn (slider, command));
    slider.mouseUp (mouseEventOn (slider, command));
    EXPECT_TRUE (seen.empty());
    EXPECT_FALSE (slider.resetInProgress);
}
