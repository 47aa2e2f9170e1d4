// The band scope (what one meter frame records, when a push asks for a repaint, the readout and
// its colours) and the band card (range texts, power and solo looks, what tick repaints).

#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/BandCard.h"
#include "modules/attack/ui/BandScope.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/attack/ui/AttackUiFixture.h"

using namespace qb::attack::ui;

namespace
{
// Holds band 1's scope at 204 by 92 pixels. The theme is declared first because the scope is
// constructed from it, and members are initialised in declaration order.
struct ScopeFixture : ::testing::Test
{
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    BandScope scope{theme, 1};

    ScopeFixture() { scope.setBounds (0, 0, 204, 92); }

    // The newest frame sits at the highest index, so this reads back what the latest pushFrame
    // recorded.
    float lastMove() const { return scope.moveAt (BandScope::kHistory - 1); }
};

// The cards are local to each test, so they are destroyed before the look and theme they were
// constructed with.
struct CardFixture : qb::attack::test::AttackUiFixture
{
    qb::ui::BipolarSliderLookAndFeel look{theme};
    std::array<float, 3> splits{150.0f, 800.0f, 5000.0f};

    // JUCE ignores repaint calls on an invisible or empty component, so a card needs bounds and
    // visibility before a test can count its repaints. No tick has run yet on return.
    std::unique_ptr<BandCard> makeCard (int band)
    {
        auto c = std::make_unique<BandCard> (*processor, theme, look, band);
        c->setBounds (0, 0, 228, 372);
        c->setVisible (true);
        return c;
    }
};
} // namespace

TEST_F (ScopeFixture, AFrameRecordsTheGainFurthestFromUnity)
{
    struct Row
    {
        const char* label;
        bool valid;
        float gainMin, gainMax, move;
    };
    // The rows share one scope without clearing it. That works because lastMove reads only the
    // newest entry.
    for (const auto& row : {Row{"invalid records 0 dB", false, 0.1f, 4.0f, 0.0f},
                            Row{"the minimum is further away", true, 0.5f, 1.2f, -6.0206f},
                            Row{"the maximum is further away", true, 0.9f, 2.0f, 6.0206f},
                            Row{"a tie keeps the maximum's value", true, 0.5f, 2.0f, 6.0206f},
                            Row{"a gain of 0 floors at -80 dB", true, 0.0f, 1.0f, -80.0f}})
    {
        SCOPED_TRACE (row.label);
        scope.pushFrame (0.5f, row.valid, row.gainMin, row.gainMax);
        EXPECT_NEAR (lastMove(), row.move, 0.001f);
    }
}

// The return value of pushFrame says whether the scope needs a repaint. One move of +6 dB takes
// kHistory further frames to slide out, and the frame that pushes it out still returns true
// because the picture changes once more. After that silent frames return false, until a level
// arrives.
TEST_F (ScopeFixture, ASilentHistoryStopsAskingForRepaints)
{
    EXPECT_TRUE (scope.pushFrame (0.0f, true, 1.0f, 2.0f));
    for (int i = 0; i < BandScope::kHistory; ++i)
        EXPECT_TRUE (scope.pushFrame (0.0f, false, 1.0f, 1.0f)) << "frame " << i << " still shows the move";
    EXPECT_EQ (scope.activeFrames(), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (scope.pushFrame (0.0f, false, 1.0f, 1.0f));
    EXPECT_TRUE (scope.pushFrame (0.1f, false, 1.0f, 1.0f)) << "a level arrives";
}

TEST_F (ScopeFixture, TheReadoutRoundsSmallMovesToPlusZeroAndTurnsDangerBeyondTheScale)
{
    // −0.1 dB once: the smoothed readout is −0.04 dB.
    scope.pushFrame (0.0f, true, juce::Decibels::decibelsToGain (-0.1f), 1.0f);
    // The first push after a start from 0 shows 0.4 of the move: -0.1 dB gives -0.04, -80 dB gives
    // -32 and +6.02 dB gives +2.4. A value that rounds to zero takes a plus sign and the dim
    // colour.
    EXPECT_NEAR (scope.readout(), -0.04f, 1.0e-4f);
    EXPECT_EQ (scope.readoutText(), "+0.0 dB");
    EXPECT_EQ (scope.readoutColour(), theme.textDim.withMultipliedAlpha (0.6f));

    scope.clearHistory();
    scope.pushFrame (0.0f, true, 0.0f, 1.0f); // −80 dB: the readout is −32 dB at once
    EXPECT_EQ (scope.readoutText(), "-32.0 dB");
    EXPECT_EQ (scope.readoutColour(), theme.danger);

    // Clearing returns the smoothed readout to 0. Without it the next value would start from -32
    // dB and not reach +2.4 dB in one push.
    scope.clearHistory();
    scope.pushFrame (0.0f, true, 1.0f, 2.0f);
    EXPECT_EQ (scope.readoutText(), "+2.4 dB");
    EXPECT_EQ (scope.readoutColour(), scope.colour);
    scope.bypassed = true;
    EXPECT_EQ (scope.readoutColour(), scope.colour.withMultipliedAlpha (0.5f));

    // The flags have an order: "off" replaces the number, and notProcessing blanks the text even
    // while the band is off.
    scope.on = false;
    EXPECT_EQ (scope.readoutText(), "off");
    scope.notProcessing = true;
    EXPECT_EQ (scope.readoutText(), "");
}

TEST_F (ScopeFixture, NotProcessingDrawsOnlyThePillAndAZeroSizedScopeNothing)
{
    for (int i = 0; i < 60; ++i)
        scope.pushFrame (0.8f, true, 0.5f, 3.0f);
    // Counts pixels close to the band colour. The distance of 40 also accepts pixels slightly
    // blended with the background.
    const auto bandInk = [&] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (qb::test::colourDistance (image.getPixelAt (x, y), scope.colour) < 40)
                    ++n;
        return n;
    };
    EXPECT_GT (bandInk (qb::test::paintComponent (scope)), 50);
    scope.notProcessing = true;
    EXPECT_EQ (bandInk (qb::test::paintComponent (scope)), 0);

    // This scope never gets bounds, so its size is 0 by 0. Calling paint directly reaches the code
    // that a JUCE parent would skip for an empty component.
    BandScope empty (theme, 0);
    const auto image = qb::test::paintInto (10, 10, [&] (juce::Graphics& g) { empty.paint (g); });
    EXPECT_TRUE (qb::test::isBlank (image));
}

TEST (BandCardText, RangesReadAsTheSplitsDo)
{
    // Three splits make four bands: band 0 has only an upper edge, band 3 only a lower one, and
    // the two between take a split on each side. Below 1 kHz the text is in whole Hz, above it in
    // kHz with three digits, as in 5.00 and 12.0.
    const std::array<float, 3> defaults{150.0f, 800.0f, 5000.0f};
    EXPECT_EQ (rangeText (0, defaults), "below 150 Hz");
    EXPECT_EQ (rangeText (1, defaults), "150 Hz to 800 Hz");
    EXPECT_EQ (rangeText (2, defaults), "800 Hz to 5.00 kHz");
    EXPECT_EQ (rangeText (3, defaults), "above 5.00 kHz");
    EXPECT_EQ (rangeText (3, {150.0f, 800.0f, 12000.0f}), "above 12.0 kHz");
    EXPECT_TRUE (withReset ("Low attack.").startsWith ("Low attack. "));
    EXPECT_TRUE (withReset ("x").endsWith (" + click to reset to default."));
}

TEST_F (CardFixture, TheFirstTickBuildsTheRangeEvenForZeroSplits)
{
    // Zero splits are the awkward first input: a card that merely compared them with a zeroed
    // cache would see no change and leave the text empty. The first tick has to build the text
    // whatever the values are.
    auto card = makeCard (0);
    EXPECT_EQ (card->shownRange(), "");
    card->tick ({0.0f, 0.0f, 0.0f});
    EXPECT_EQ (card->shownRange(), "below 0 Hz");
    card->tick (splits);
    EXPECT_EQ (card->shownRange(), "below 150 Hz");
}

TEST_F (CardFixture, ABandSwitchedOffDimsAndDisablesItsControls)
{
    auto card = makeCard (1);
    card->tick (splits);
    EXPECT_TRUE (card->attackKnob.isEnabled());
    // Changing the parameter does not touch the card by itself; the next tick reads it and updates
    // the button, the controls and the scope together.
    set ("b1On", 0.0f);
    card->tick (splits);
    EXPECT_EQ (card->powerButton.getButtonText(), "OFF");
    EXPECT_FALSE (card->attackKnob.isEnabled());
    EXPECT_FALSE (card->sustainKnob.isEnabled());
    EXPECT_FALSE (card->sensitivityRow.isEnabled());
    EXPECT_FALSE (card->scope.on);
    EXPECT_FALSE (card->showsPowerOn());

    // A card built for a band that is already off starts dimmed.
    auto late = makeCard (1);
    EXPECT_FALSE (late->showsPowerOn());
    EXPECT_FALSE (late->sensitivityRow.isEnabled());
}

TEST_F (CardFixture, AnotherBandsSoloMutesThisOneAndOutsideSoloChangesReachSWithoutOnSolo)
{
    auto low = makeCard (0);
    int soloCalls = 0;
    low->onSolo = [&] (int, bool) { ++soloCalls; };
    low->tick (splits);
    // The recorder is attached after the first tick and then cleared, so that it holds only the
    // repaints caused by the solo change.
    auto& repaints = qb::test::recordRepaints (*low);
    repaints.clear();

    processor->setSolo (2, true);
    low->tick (splits);
    EXPECT_FALSE (low->showsAudible());
    EXPECT_FALSE (low->scope.audible);
    EXPECT_TRUE (repaints.area().contains (low->headerArea()));

    // Band 0 is now soloed itself, so it is audible again. The S button follows changes made
    // elsewhere through tick, and soloCalls must stay 0, or the card would send the same solo back
    // to its owner.
    processor->setSolo (0, true);
    low->tick (splits);
    EXPECT_TRUE (low->soloButton.getToggleState());
    EXPECT_TRUE (low->showsAudible());
    processor->clearSolo();
    low->tick (splits);
    EXPECT_FALSE (low->soloButton.getToggleState());
    EXPECT_EQ (soloCalls, 0);

    // A click on S asks the editor (the card never writes the solo).
    low->onSolo = [&] (int band, bool soloed)
    {
        ++soloCalls;
        EXPECT_EQ (band, 0);
        EXPECT_TRUE (soloed);
    };
    // Imitates a click in the order JUCE uses: the toggle state changes first, then onClick runs.
    // The handler here only counts, so the processor still has no solo on band 0 afterwards.
    low->soloButton.setToggleState (true, juce::dontSendNotification);
    low->soloButton.onClick();
    EXPECT_EQ (soloCalls, 1);
    EXPECT_FALSE (processor->isSoloed (0));
}

TEST_F (CardFixture, AnIdleTickRepaintsNothing)
{
    auto card = makeCard (3);
    card->tick (splits);
    auto& repaints = qb::test::recordRepaints (*card);
    repaints.clear();
    card->tick (splits);
    EXPECT_EQ (repaints.count(), 0);
    // Only the third split moves, and it is the lower edge of band 3. The recorded area must equal
    // the range text's area exactly, so a repaint of the whole card would fail.
    card->tick ({150.0f, 800.0f, 12000.0f});
    EXPECT_EQ (card->shownRange(), "above 12.0 kHz");
    EXPECT_EQ (repaints.area(), card->rangeArea());
}

TEST_F (CardFixture, TheControlsTakeTheBandColourAndFollowATheme)
{
    auto card = makeCard (2);
    EXPECT_EQ (card->colour(), theme.bandColour (kBandColourSlots[2]));
    EXPECT_EQ (look.accentFor (card->attackKnob.knob), card->colour());
    EXPECT_EQ (look.accentFor (card->sensitivityRow.slider), card->colour());
    EXPECT_TRUE (qb::ui::BipolarSliderLookAndFeel::isBipolar (card->sustainKnob.knob));
    EXPECT_TRUE (card->attackKnob.describesCurrent());

    // applyTheme takes no argument, so the card reads this same theme object again. The call then
    // has to carry the new colour on to the scope and to the accents stored in the look.
    theme = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    card->applyTheme();
    EXPECT_EQ (card->colour(), theme.bandColour (kBandColourSlots[2]));
    EXPECT_EQ (card->scope.colour, card->colour());
    EXPECT_EQ (look.accentFor (card->sustainKnob.knob), card->colour());
}
