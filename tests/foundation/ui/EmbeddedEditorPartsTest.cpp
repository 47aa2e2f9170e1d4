// What the embedded module editors share: the rack's theme and tooltip pushes, the drawer's height
// rule and button text, and the held audition flag.

#include "foundation/ui/DrawerToggle.h"
#include "foundation/ui/EmbeddedEditorChrome.h"
#include "foundation/ui/HeldAudition.h"
#include "foundation/ui/KnobPanel.h"

#include <gtest/gtest.h>

using namespace qb::ui;

namespace
{
/** A child that records look-and-feel changes and paints with the editor's theme. */
struct RecordingChild : juce::Component
{
    // JUCE calls this on a component and then down through its children when a look-and-feel is
    // set or a change is sent.
    void lookAndFeelChanged() override { ++changes; }
    // Setting up the editor may already count, so tests compare with an earlier reading and not
    // with 0.
    int changes = 0;
};

struct FakeEditor : juce::Component
{
    // The context is built by a lambda called on the spot, since the chrome needs it in the
    // initialiser list. Neutral and no tooltips are the values the tests expect to find before a
    // push.
    explicit FakeEditor (bool embedded)
        : chrome (*this,
                  [embedded]
                  {
                      EmbedContext c;
                      c.embedded = embedded;
                      c.theme = ThemeId::neutral;
                      c.tooltipsEnabled = false;
                      return c;
                  }())
    {
        addAndMakeVisible (child);
        child.addAndMakeVisible (grandChild);
        chrome.attach();
    }
    // Detaching comes before the members are destroyed: the chrome holds the look-and-feel, and
    // JUCE asserts if one is deleted while a component still uses it.
    ~FakeEditor() override { chrome.detach(); }

    EmbeddedEditorChrome chrome;
    RecordingChild child, grandChild;
};
} // namespace

TEST (EmbeddedEditorChrome, TakesTheContextsThemeAndTooltipsAndSetsItsLookAndFeelOnTheEditor)
{
    FakeEditor editor (true);
    EXPECT_EQ (editor.chrome.theme(), Theme::forId (ThemeId::neutral, false));
    // Compares addresses, so an equal-looking look-and-feel inherited from elsewhere would not
    // pass.
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.chrome.lookAndFeel());
    EXPECT_FALSE (editor.chrome.tooltipsEnabled());
    EXPECT_EQ (editor.chrome.tooltipDelayMs(), EmbeddedEditorChrome::kTooltipsOffDelayMs);
}

TEST (EmbeddedEditorChrome, AThemePushRecoloursInPlaceAndReachesEveryChild)
{
    FakeEditor editor (true);
    // Children hold references to this object, so a push has to overwrite it in place; a
    // replacement would leave them with a dangling theme.
    const auto* themeObject = &editor.chrome.theme();
    const auto before = editor.grandChild.changes;

    EXPECT_TRUE (editor.chrome.applyEmbeddedTheme ({ThemeId::amber, true}));
    EXPECT_EQ (&editor.chrome.theme(), themeObject); // children's references stay valid
    EXPECT_EQ (editor.chrome.theme(), Theme::forId (ThemeId::amber, true));
    EXPECT_EQ (editor.chrome.lookAndFeel().findColour (juce::Label::textColourId),
               editor.chrome.theme().text);
    // The grandchild is checked because it is not a direct child of the editor, so the push has to
    // travel down the whole tree. The number of calls is left open.
    EXPECT_GT (editor.grandChild.changes, before);

    EXPECT_TRUE (editor.chrome.setEmbeddedTooltipsEnabled (true));
    EXPECT_EQ (editor.chrome.tooltipDelayMs(), 700);
}

TEST (EmbeddedEditorChrome, AThemePushReachesTheColoursAKnobPanelSetOnItsControls)
{
    struct Panel : KnobPanel
    {
        using KnobPanel::KnobPanel;
        // A colour set on the label itself wins over the look-and-feel's, so a new look-and-feel
        // colour cannot reach it; this method has to run again on a push. The label is not even
        // added to the panel, so nothing else could recolour it.
        void applyThemeColours() override { label.setColour (juce::Label::textColourId, theme().textDim); }
        juce::Label label;
    };

    FakeEditor editor (true);
    // Declared after the editor so that it is destroyed first, while the theme it was given still
    // exists.
    Panel panel (editor.chrome.theme());
    editor.addAndMakeVisible (panel);
    editor.chrome.applyEmbeddedTheme ({ThemeId::violet, false});
    EXPECT_EQ (panel.label.findColour (juce::Label::textColourId),
               Theme::forId (ThemeId::violet, false).textDim);
    editor.removeChildComponent (&panel);
}

TEST (EmbeddedEditorChrome, IgnoresThePushesOnAnEditorThatIsNotEmbedded)
{
    FakeEditor editor (false);
    // A copy on purpose: a reference would compare the theme with itself below and could not fail.
    const auto theme = editor.chrome.theme();
    EXPECT_FALSE (editor.chrome.applyEmbeddedTheme ({ThemeId::violet, false}));
    EXPECT_EQ (editor.chrome.theme(), theme);
    EXPECT_FALSE (editor.chrome.setEmbeddedTooltipsEnabled (true));
    EXPECT_FALSE (editor.chrome.tooltipsEnabled());
}

TEST (EmbeddedEditorChrome, DetachClearsTheEditorsLookAndFeelOnce)
{
    FakeEditor editor (true);
    editor.chrome.detach();
    EXPECT_NE (&editor.getLookAndFeel(), &editor.chrome.lookAndFeel());
    editor.chrome.detach(); // and again from the destructor: harmless
}

TEST (DrawerToggle, GrowsAndShrinksByTheDrawerButNeverBelowTheMinimum)
{
    // Opening adds the drawer and closing takes it away, with the closed minimum as the floor for
    // the part above the drawer. Closing from 560 gives 448, which is raised to 480; opening from
    // 300 gives 412, which is raised to 480 + 112 = 592.
    struct Case
    {
        int height;
        bool open;
        int drawer, closedMinimum, expected;
    } cases[] = {
        {480, true, 112, 480, 592}, // Comp at its default size
        {600, true, 112, 480, 712},  {712, false, 112, 480, 600},
        {560, false, 112, 480, 480}, {300, true, 112, 480, 592}, // an editor below the minimum grows to it
        {480, true, 96, 480, 576},                               // De-Ess
        {520, false, 96, 480, 480},
    };
    for (const auto& c : cases)
        EXPECT_EQ (drawer::heightAfterToggle (c.height, c.open, c.drawer, c.closedMinimum), c.expected)
            << c.height << (c.open ? " opening" : " closing");

    // The bytes go through CharPointer_UTF8 because a juce::String made from a plain char pointer
    // expects ASCII.
    EXPECT_EQ (drawer::advancedButtonText (false),
               juce::String (juce::CharPointer_UTF8 ("Advanced \xe2\x96\xbe")));
    EXPECT_EQ (drawer::advancedButtonText (true),
               juce::String (juce::CharPointer_UTF8 ("Advanced \xe2\x96\xb4")));
}

TEST (HeldAudition, SetsTheFlagWhileHeldAndClearsItOnReleaseOrWhenDestroyed)
{
    std::atomic<bool> flag{false};
    {
        // Holds on to the flag, which therefore has to outlive it; the inner scope ends the
        // audition first.
        HeldAudition audition (flag);
        // The result says whether the state changed, not whether the flag is set, so a second
        // begin() returns false while the flag stays true.
        EXPECT_TRUE (audition.begin());
        EXPECT_FALSE (audition.begin()); // already held: no new frame to draw
        EXPECT_TRUE (flag.load());
        EXPECT_TRUE (audition.end());
        EXPECT_FALSE (audition.end());
        EXPECT_FALSE (flag.load());

        // Held again so that the destructor has something to clear; otherwise the flag would
        // already be false and the last check would prove nothing.
        audition.begin();
    }
    EXPECT_FALSE (flag.load()); // the editor went away mid-hold
}
