/*
 * Tests how a caption picks its colour, and the A/B strip's two-click copy, its flip and its
 * layout. The strip asks callbacks for the time and the live side, and the fixture answers from
 * `now` and `aLive`, so no test has to wait. A first click on the copy button arms it; what the
 * next click does depends on the time since: too soon restarts the wait, in time copies, too late
 * arms again. Copies and flips reach the fixture as counters.
 */
#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

using namespace qb::ui;

TEST (CaptionLabel, ItsOwnColourWinsThenTheCaptionColourThenTheLabelColour)
{
    auto theme = Theme::forId (ThemeId::violet);
    // Both looks are declared before the caption so that they outlive it: setLookAndFeel does not
    // take ownership.
    StudioGlassLookAndFeel glass (theme);
    juce::LookAndFeel_V4 plain;

    CaptionLabel caption ("c", "Threshold");
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (caption.getFont().getExtraKerningFactor(), 0.06f);
    EXPECT_EQ (caption.getBorderSize(), juce::BorderSize<int> (1, 0, 1, 0));

    caption.setLookAndFeel (&glass);
    EXPECT_EQ (caption.captionColour(), theme.textDim);

    caption.setLookAndFeel (&plain);
    // This look is not the studio glass one and offers no caption colour, so the ordinary label
    // colour is used.
    EXPECT_EQ (caption.captionColour(), plain.findColour (juce::Label::textColourId));

    caption.setLookAndFeel (&glass);
    // The glass look is set again first, so this shows the label's own colour beating a caption
    // colour that is present.
    caption.setColour (juce::Label::textColourId, juce::Colours::orange);
    EXPECT_EQ (caption.captionColour(), juce::Colours::orange);

    caption.setEnabled (false);
    EXPECT_EQ (caption.captionColour(), juce::Colours::orange.withMultipliedAlpha (0.5f));

    // Drawn upper-cased in one line within the label's bounds.
    caption.setEnabled (true);
    caption.setSize (120, 14);
    const auto image = qb::test::paintComponent (caption);
    EXPECT_GT (qb::test::countInked (image, image.getBounds(), 128), 10);
    caption.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
// Gives each test a visible strip, 146 by 24, with side A live. The strip is declared after the
// look and the theme it uses, so it is destroyed before them.
struct StripFixture : ::testing::Test
{
    Theme theme = Theme::forId (ThemeId::aqua);
    StudioGlassLookAndFeel lf{theme};
    juce::uint32 now = 50000;
    bool aLive = true;
    int copies = 0, flips = 0;
    std::unique_ptr<AbCompareStrip> strip;

    void SetUp() override
    {
        // The timeout is shared by the whole process and sets the strip's guard time, so it is
        // pinned here for the 399 and 400 ms steps below.
        juce::MouseEvent::setDoubleClickTimeout (400);
        strip = std::make_unique<AbCompareStrip> (theme);
        strip->setLookAndFeel (&lf);
        strip->clock = [this] { return now; };
        strip->isAActive = [this] { return aLive; };
        strip->onCopy = [this] { ++copies; };
        // The owner changes the live side, not the strip, which learns of it only by asking
        // isAActive.
        strip->onFlip = [this]
        {
            ++flips;
            aLive = !aLive;
        };
        strip->setBounds (0, 0, 146, 24);
        strip->setVisible (true);
        // Called once the callbacks are in place, so the strip starts from the fixture's live
        // side.
        strip->refresh();
    }

    void TearDown() override
    {
        strip->setLookAndFeel (nullptr);
        // Put back because the guard time test changes it for the whole process.
        juce::MouseEvent::setDoubleClickTimeout (400);
    }

    // Calls the handler directly, so its effect is there when the call returns; JUCE's
    // triggerClick() would only post a message.
    void clickCopy() { strip->getCopyButton().onClick(); }
    void clickFlip() { strip->getFlipButton().onClick(); }
    juce::String copyText() { return strip->getCopyButton().getButtonText(); }
};
} // namespace

TEST_F (StripFixture, ACopyNeedsASecondClickAfterTheGuardTime)
{
    clickCopy();
    EXPECT_TRUE (strip->isArmed());
    // The label names the side that would be overwritten: A is live, so B.
    EXPECT_EQ (copyText(), "Copy to B?");
    EXPECT_TRUE (strip->getCopyButton().getToggleState());
    EXPECT_EQ (strip->getCopyButton().findColour (juce::TextButton::buttonOnColourId),
               theme.danger.withAlpha (0.2f));

    now += 150; // part of a double click: the wait restarts
    clickCopy();
    EXPECT_EQ (copies, 0);
    EXPECT_TRUE (strip->isArmed());

    // This is 549 ms after arming but only 399 after the last click, so no copy shows that the
    // early click restarted the wait. This click restarts it too, and the next comes exactly 400
    // ms later, which is enough.
    now += 399;
    clickCopy();
    EXPECT_EQ (copies, 0);

    now += 400;
    clickCopy();
    EXPECT_EQ (copies, 1);
    EXPECT_FALSE (strip->isArmed());
    EXPECT_EQ (copyText(), "Copy");
    EXPECT_FALSE (strip->getCopyButton().getToggleState());
}

TEST_F (StripFixture, TheGuardTimeIsTheDoubleClickTimeoutClampedToThreeHundredToOneThousand)
{
    // 2000 is cut to 1000, 100 is raised to 300, and 500 lies within the range and stays.
    for (const auto& [timeout, guard] : {std::pair{2000, 1000}, {100, 300}, {500, 500}})
    {
        juce::MouseEvent::setDoubleClickTimeout (timeout);
        EXPECT_EQ (AbCompareStrip::confirmGuardMs(), static_cast<juce::uint32> (guard)) << timeout;
    }
}

TEST_F (StripFixture, ALateSecondClickReArmsInsteadOfCopying)
{
    clickCopy();
    // Past the 3000 ms for which an armed copy stands, so the click counts as a first one.
    now += 3500;
    clickCopy();
    EXPECT_EQ (copies, 0);
    EXPECT_TRUE (strip->isArmed());
    EXPECT_EQ (copyText(), "Copy to B?");

    // Measured from the re-arm, 500 ms is past the 400 ms guard and well before the lapse.
    now += 500; // the re-arm started a fresh confirmation
    clickCopy();
    EXPECT_EQ (copies, 1);
}

TEST_F (StripFixture, AnArmedCopyLapsesOnATickWhenTheStripIsNotOnScreen)
{
    // (The 3000 ms lapse of a strip on screen needs a window; a late click covers that rule.)
    clickCopy();
    // The tick is called by hand; the strip was never put in a window, so it is not on screen.
    strip->timerCallback();
    EXPECT_FALSE (strip->isArmed());
    EXPECT_EQ (copyText(), "Copy");
}

TEST_F (StripFixture, AnArmedCopyLapsesWhenTheLiveSideChangesOrTheStripIsHidden)
{
    strip->arm();
    aLive = false; // the owner's memory flips by itself
    // The strip notices the change here. Staying armed would be harmful: the user was asked about
    // copying to B, but a confirming click would now overwrite A.
    strip->refresh();
    EXPECT_FALSE (strip->isArmed());
    EXPECT_EQ (copyText(), "Copy");
    EXPECT_EQ (strip->getFlipButton().getDescription(), "B is active");
    EXPECT_EQ (strip->armedLabel(), "Copy to A?");

    strip->arm();
    strip->setVisible (false);
    EXPECT_FALSE (strip->isArmed());
}

TEST_F (StripFixture, FlippingDisarmsCallsTheOwnerAndShowsTheNewLiveSide)
{
    clickCopy();
    clickFlip();
    EXPECT_EQ (flips, 1);
    EXPECT_FALSE (strip->isArmed());
    // The fixture's onFlip set aLive to false, and the strip took up the new side without a
    // separate refresh() from the test.
    EXPECT_FALSE (strip->getFlipButton().aActive);
    EXPECT_EQ (strip->getFlipButton().getDescription(), "B is active");

    clickCopy();
    EXPECT_EQ (copyText(), "Copy to A?");

    // Without a live-side callback, A counts as live.
    strip->isAActive = nullptr;
    // aLive is still false from the flip above, so the true below can only come from the default.
    strip->refresh();
    EXPECT_TRUE (strip->getFlipButton().aActive);
}

TEST_F (StripFixture, ScopeLabelAndLayout)
{
    EXPECT_EQ (strip->getFlipButton().getButtonText(), "A / B");
    strip->setScopeLabel ("Rozu");
    EXPECT_EQ (strip->getFlipButton().getButtonText(), "Rozu A / B");
    // The button's text keeps the scope as given, while the drawn label puts it in capitals.
    EXPECT_EQ (AbCompareStrip::flipLabel (theme, "Rozu", true).getText(), "ROZU A / B");
    strip->setScopeLabel ({});
    EXPECT_EQ (strip->getFlipButton().getButtonText(), "A / B");
    EXPECT_EQ (AbCompareStrip::flipLabel (theme, {}, false).getText(), "A / B");

    // The live side is bright, the other dim.
    const auto colourAt = [] (const juce::AttributedString& s, int index)
    {
        // Finds the coloured run that covers the character at `index`.
        for (int i = 0; i < s.getNumAttributes(); ++i)
            if (s.getAttribute (i).range.contains (index))
                return s.getAttribute (i).colour;
        return juce::Colour();
    };
    const auto bLive = AbCompareStrip::flipLabel (theme, {}, false);
    EXPECT_EQ (colourAt (bLive, 0), theme.textDim); // "A"
    EXPECT_EQ (colourAt (bLive, 2), theme.textDim); // "/"
    EXPECT_EQ (colourAt (bLive, 4), theme.text);    // "B"
    const auto scoped = AbCompareStrip::flipLabel (theme, "Rozu", true);
    // In "ROZU A / B" the scope starts at 0, the A is at 5 and the B at 9; the scope stays dim
    // even when A is live.
    EXPECT_EQ (colourAt (scoped, 0), theme.textDim);
    EXPECT_EQ (colourAt (scoped, 5), theme.text);
    EXPECT_EQ (colourAt (scoped, 9), theme.textDim);

    // The 146 px are shared as 72 for the flip button, a gap of 10 and 64 for the copy button.
    EXPECT_EQ (strip->getFlipButton().getBounds(), juce::Rectangle<int> (0, 0, 72, 24));
    EXPECT_EQ (strip->getCopyButton().getBounds(), juce::Rectangle<int> (82, 0, 64, 24));
    // Narrower than the flip button's 72: it takes the whole width and the copy button shrinks to
    // nothing, not to a negative width.
    strip->setSize (60, 24);
    EXPECT_EQ (strip->getFlipButton().getWidth(), 60);
    EXPECT_EQ (strip->getCopyButton().getWidth(), 0);

    // A mouse click on either button leaves the keyboard focus where it was.
    EXPECT_FALSE (strip->getFlipButton().getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (strip->getCopyButton().getMouseClickGrabsKeyboardFocus());
    EXPECT_EQ (strip->getFlipButton().getTooltip(),
               "Flip between A and B. Each side keeps its own settings.");
    EXPECT_EQ (strip->getCopyButton().getTooltip(), "Copy this side onto the other. Click again to confirm.");
}
