// The Delay panel on a Delay processor (layout source, 48 kHz, 120 BPM): bounds at the design
// size, the controls' actions and their gestures, theme and view, the readout texts, what the
// drawing shows (checked on pixels where a rule is visual), the refresh's repaints, the intro
// and the teardown.

#include "modules/delay/ui/DelayPanel.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/delay/DelayTiming.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayReadouts.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

namespace
{
using namespace qbdelay_m3;
using qb::test::GestureLog;
using qb::test::mouseEventOn;
using Rect = juce::Rectangle<int>;

using qb::test::kLeft;

// Sets the embedded flag because a panel with a default context stays without a refresh, as the
// activation test below shows. Theme aqua applies unless a test names another.
qb::ui::EmbedContext embedded (qb::ui::ThemeId theme = qb::ui::ThemeId::aqua)
{
    qb::ui::EmbedContext c;
    c.embedded = true;
    c.theme = theme;
    return c;
}

// Each test gets a fresh processor and panel. Members are built in the order declared and
// destroyed in reverse, so the panel goes before the processor it refers to, and the temporary
// HOME outlasts both. Keep that order when adding members.
struct PanelFixture : ::testing::Test
{
    qb::test::TemporaryHome home; // the panel reads the Delay's preference file
    qb::test::DelayRig rig;
    std::unique_ptr<DelayPanel> panel = std::make_unique<DelayPanel> (*rig.processor, embedded());

    juce::RangedAudioParameter& parameter (const char* id) { return rig.parameter (id); }

    // Calls the mouse handlers directly, with `at` in the control's own coordinates. Nothing is
    // hit-tested, so hidden or covered controls react too, and a test that cares about visibility
    // has to check it separately.
    template<typename C>
    static void click (C& c, juce::Point<float> at)
    {
        c.mouseDown (mouseEventOn (c, kLeft, 1, false, at));
        c.mouseUp (mouseEventOn (c, kLeft, 1, false, at));
    }
    /** Clicks segment i of a segmented control. */
    static void choose (ui::Segmented& s, int i)
    {
        // Adds up the widths of the segments before i, then clicks 5 px inside segment i. With
        // widths 40 and 60, for example, i = 2 clicks at x = 105, and i = 0 clicks at x = 5. The
        // index must be a valid segment.
        float x = 0.0f;
        for (int k = 0; k < i; ++k)
            x += (float) s.getWidths()[(size_t) k];
        click (s, {x + 5.0f, 5.0f});
    }
    // Draws the panel as it stands now, one image pixel per panel unit, so panel coordinates can
    // be used to probe the result.
    juce::Image paint() { return qb::test::paintComponent (*panel); }
};
} // namespace

//==============================================================================
TEST_F (PanelFixture, ChildrenSitAtTheirDesignBoundsForSingleAndDualTime)
{
    ASSERT_EQ (panel->getBounds(), Rect (0, 0, 1100, 600));
    // The drawer's controls are in this table although they start at y = 608, below the 600 px
    // panel: they keep their bounds while the drawer is closed and are merely hidden.
    const std::pair<juce::Component*, Rect> fixed[] = {
        {&panel->display, {12, 60, 736, 364}},
        {&panel->voiceSelector, {26, 72, 276, 30}},
        {&panel->routingSelector, {314, 72, 282, 30}},
        {&panel->clearButton, {668, 72, 66, 30}},
        {&panel->viewSelector, {590, 386, 144, 24}},
        {&panel->previousPreset, {232, 9, 30, 30}},
        {&panel->presetName, {270, 9, 214, 30}},
        {&panel->nextPreset, {492, 9, 30, 30}},
        {&panel->abStrip, {532, 9, 146, 30}},
        {&panel->feedbackKnob, {783, 278, 70, 70}},
        {&panel->feedbackEntry, {876, 290, 124, 20}},
        {&panel->mixKnob, {783, 410, 70, 70}},
        {&panel->mixEntry, {876, 422, 124, 20}},
        {&panel->mixLock, {1008, 434, 28, 28}},
        {&panel->driveKnob, {28, 462, 48, 48}},
        {&panel->driveEntry, {88, 466, 72, 20}},
        {&panel->driveCharacterSelector, {28, 522, 132, 24}},
        {&panel->toneRange, {184, 506, 228, 24}},
        {&panel->widthKnob, {444, 462, 48, 48}},
        {&panel->widthEntry, {500, 466, 72, 20}},
        {&panel->duckKnob, {600, 462, 48, 48}},
        {&panel->duckEntry, {652, 466, 96, 20}},
        {&panel->advancedButton, {976, 569, 102, 26}},
        {&panel->duckRecoverySync, {564, 608, 62, 22}},
        {&panel->motionSlider, {16, 670, 155, 20}},
        {&panel->rateSlider, {199, 670, 155, 20}},
        {&panel->ageSlider, {381, 670, 155, 20}},
        {&panel->duckRecoverySlider, {564, 670, 155, 20}},
        {&panel->offsetSlider, {747, 670, 155, 20}},
        {&panel->tiltSlider, {929, 670, 155, 20}},
    };
    for (const auto& [c, bounds] : fixed)
        EXPECT_EQ (c->getBounds(), bounds) << c->getBounds().toString();

    // The time section is checked apart from the table because its bounds depend on the layout.
    // Single time has one 84 px knob with the sync button below it.
    EXPECT_FALSE (panel->isDualLayout());
    EXPECT_EQ (panel->timeKnob.getBounds(), Rect (776, 94, 84, 84));
    EXPECT_EQ (panel->timeSync.getBounds(), Rect (776, 196, 60, 26));
    EXPECT_EQ (panel->timeEntry.getBounds(), Rect (876, 106, 124, 20));
    EXPECT_TRUE (panel->timeSync.isVisible());
    for (auto* c : std::initializer_list<juce::Component*>{&panel->timeRightKnob, &panel->timeRightEntry,
                                                           &panel->swapButton})
        EXPECT_FALSE (c->isVisible());

    // Switches the layout directly, without writing the dual parameter or waiting for a refresh.
    // The left knob shrinks from 84 to 64 px to make room for the right one, and the sync button
    // gives way.
    panel->layoutTime (true);
    EXPECT_TRUE (panel->isDualLayout());
    const std::pair<juce::Component*, Rect> dual[] = {
        {&panel->timeKnob, {782, 98, 64, 64}},         {&panel->timeRightKnob, {936, 98, 64, 64}},
        {&panel->swapButton, {876, 115, 30, 28}},      {&panel->timeEntry, {754, 164, 120, 20}},
        {&panel->timeRightEntry, {908, 164, 120, 20}},
    };
    for (const auto& [c, bounds] : dual)
    {
        EXPECT_EQ (c->getBounds(), bounds);
        EXPECT_TRUE (c->isVisible());
    }
    EXPECT_FALSE (panel->timeSync.isVisible());
}

TEST_F (PanelFixture, TheAdvancedPillOpensAndClosesTheDrawerRow)
{
    // True when all seven drawer controls are visible. A false result therefore means that at
    // least one is hidden, not that all are.
    const auto drawerShown = [&]
    {
        for (auto* c : std::initializer_list<juce::Component*>{
                 &panel->motionSlider, &panel->rateSlider, &panel->ageSlider, &panel->duckRecoverySlider,
                 &panel->offsetSlider, &panel->tiltSlider, &panel->duckRecoverySync})
            if (!c->isVisible())
                return false;
        return true;
    };
    EXPECT_FALSE (drawerShown());
    // With no listener set, the panel resizes itself: 600 px plus a 116 px drawer row gives 716.
    // The open state is kept in the processor.
    click (panel->advancedButton, {50.0f, 13.0f});
    EXPECT_TRUE (rig.processor->advancedOpen());
    EXPECT_EQ (panel->getHeight(), 716);
    EXPECT_TRUE (drawerShown());
    EXPECT_EQ (panel->advancedButton.trailingIcon, ui::Icon::ChevronUp);

    // The editor around the panel takes over the sizing once it listens.
    std::vector<bool> told;
    panel->onAdvancedChanged = [&] (bool open) { told.push_back (open); };
    click (panel->advancedButton, {50.0f, 13.0f});
    // One click makes one call, carrying the new state. The height stays at 716 because the
    // listener here does not resize. The setSize call below then plays the editor's part, and the
    // drawer's visibility follows the height.
    EXPECT_EQ (told, std::vector<bool> ({false}));
    EXPECT_EQ (panel->getHeight(), 716);
    panel->setSize (1100, 600);
    EXPECT_FALSE (drawerShown());

    // A panel built with the drawer open starts 716 high.
    DelayPanel reopened (*rig.processor, embedded());
    // The second click left the processor's drawer state closed, so a new panel on the same
    // processor starts at the short height, whatever size the fixture's panel has had.
    EXPECT_EQ (reopened.getHeight(), 600);
    rig.processor->setAdvancedOpen (true);
    DelayPanel open (*rig.processor, embedded());
    EXPECT_EQ (open.getHeight(), 716);
    EXPECT_TRUE (open.advancedButton.on);
}

//==============================================================================
TEST_F (PanelFixture, ChoosingAVoiceBringsItsAdvancedValuesAsOneGestureEach)
{
    rig.set (kVoiceId, 1.0f); // Tape
    rig.set (kMotionPctId, 77.0f);
    // Created after the two writes above, so the log counts just what the selector does.
    GestureLog log{&parameter (kVoiceId), &parameter (kMotionPctId), &parameter (kMotionRateHzId),
                   &parameter (kAgePctId)};

    // Motion was set to 77 by hand. If choosing the current voice again loaded its advanced
    // values, that edit would be lost.
    choose (panel->voiceSelector, 1);
    EXPECT_EQ (log.writes, 0) << "the voice already chosen writes nothing";
    EXPECT_FLOAT_EQ (rig.get (kMotionPctId), 77.0f);

    choose (panel->voiceSelector, 2);
    EXPECT_FLOAT_EQ (rig.get (kVoiceId), 2.0f);
    EXPECT_FLOAT_EQ (rig.get (kMotionPctId), 30.0f);
    EXPECT_NEAR (rig.get (kMotionRateHzId), 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ (rig.get (kAgePctId), 50.0f);
    // Four gestures: one for the voice and one for each of the three advanced values it brings.
    EXPECT_EQ (log.begins, 4);
    EXPECT_EQ (log.ends, 4);
    // The vector holds four entries of 1: exactly one gesture was open at each write, so each
    // gesture is closed before the next begins. The swap test below expects the opposite.
    EXPECT_EQ (log.openAtWrite, std::vector<int> (4, 1));
}

TEST_F (PanelFixture, RoutingDualKeepsTheStereoModeAndMonoSwitchesDualOff)
{
    // Starts from a mode other than the default choice of the later steps, so that a stray write
    // to the mode by the Dual segment would show.
    rig.set (kStereoModeId, 2.0f);
    GestureLog log{&parameter (kStereoModeId), &parameter (kDualId)};
    choose (panel->routingSelector, 3);
    EXPECT_FLOAT_EQ (rig.get (kDualId), 1.0f);
    EXPECT_FLOAT_EQ (rig.get (kStereoModeId), 2.0f);
    // The gesture counts in this test are running totals. Dual adds one, as the mode is left
    // alone. Mono then adds two, for the mode and for dual, which makes 3. The last choice adds
    // one more, which makes 4.
    EXPECT_EQ (log.begins, 1);

    choose (panel->routingSelector, 0);
    EXPECT_FLOAT_EQ (rig.get (kStereoModeId), 0.0f);
    EXPECT_FLOAT_EQ (rig.get (kDualId), 0.0f);
    EXPECT_EQ (log.begins, 3);

    choose (panel->routingSelector, 1); // dual already off: only the mode is written
    EXPECT_EQ (log.begins, 4);
    EXPECT_EQ (log.ends, 4);
}

TEST_F (PanelFixture, SwapExchangesTheNotesWithBothGesturesOpen)
{
    rig.set (kTimeNoteId, 8.0f);
    rig.set (kTimeNoteRId, 7.0f);
    // The swap button belongs to the dual layout, where it measures 30 by 28, so the click below
    // lands in its centre.
    panel->layoutTime (true);
    GestureLog log{&parameter (kTimeNoteId), &parameter (kTimeNoteRId)};
    click (panel->swapButton, {15.0f, 14.0f});
    // Both notes have to be read before either is written. Writing 7 over the left 8 first and
    // then copying the left to the right would leave 7 on both sides.
    EXPECT_FLOAT_EQ (rig.get (kTimeNoteId), 7.0f);
    EXPECT_FLOAT_EQ (rig.get (kTimeNoteRId), 8.0f);
    // Two gestures are open at both writes: both begin, both values are written, then both end. A
    // host can thus take the exchange as one edit.
    EXPECT_EQ (log.openAtWrite, std::vector<int> ({2, 2}));
    EXPECT_EQ (log.ends, 2);
}

TEST_F (PanelFixture, SetChoiceSendsNothingForAnApproximatelyEqualValue)
{
    rig.set (kFeedbackPctId, 50.0f);
    GestureLog log{&parameter (kFeedbackPctId)};
    panel->setChoice (kFeedbackPctId, 50.0f);
    // nextafter gives the next float above 50, about 0.000004 higher. An exact comparison would
    // treat it as a change and send a needless gesture to the host.
    panel->setChoice (kFeedbackPctId, std::nextafter (50.0f, 60.0f));
    EXPECT_EQ (log.writes, 0);
    panel->setChoice (kFeedbackPctId, 51.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_FLOAT_EQ (rig.get (kFeedbackPctId), 51.0f);
}

TEST_F (PanelFixture, PillsActOnTheProcessorsUiStateAndTheLines)
{
    // The lock is state of the processor rather than a parameter, so the test looks at the
    // processor, the pill's lit state and its icon, which must agree after each click.
    click (panel->mixLock, {14.0f, 14.0f});
    EXPECT_TRUE (rig.processor->mixLock());
    EXPECT_TRUE (panel->mixLock.on);
    EXPECT_EQ (panel->mixLock.icon, ui::Icon::LockClosed);
    click (panel->mixLock, {14.0f, 14.0f});
    EXPECT_FALSE (rig.processor->mixLock());
    EXPECT_EQ (panel->mixLock.icon, ui::Icon::LockOpen);

    // Segment 0 is the timeline. The processor's flag, the display and the selector each hold the
    // view, and one click has to bring all three into line.
    choose (panel->viewSelector, 0);
    EXPECT_FALSE (rig.processor->spaceView());
    EXPECT_EQ (panel->display.getView(), ui::DelayDisplay::View::Timeline);
    EXPECT_EQ (panel->viewSelector.getSelected(), 0);

    click (panel->clearButton, {30.0f, 15.0f});
    EXPECT_TRUE (panel->display.repeatsCleared);

    // Switches sync on first, so that the toggle has a known direction and the expected result
    // does not rest on the default.
    rig.set (kSyncId, 1.0f);
    click (panel->timeSync, {30.0f, 13.0f});
    EXPECT_FLOAT_EQ (rig.get (kSyncId), 0.0f);
}

TEST_F (PanelFixture, TheABStripShowsAndFlipsTheSourcesLiveSide)
{
    EXPECT_TRUE (rig.processor->abActiveIsA());
    EXPECT_TRUE (panel->abStrip.isAActive());
    // Writes 70 to side A, flips, and writes 10 to side B. Flipping back must bring 70 again; if
    // both sides shared one set of values, the 10 would still be there.
    rig.set (kFeedbackPctId, 70.0f);
    panel->abStrip.onFlip();
    EXPECT_FALSE (rig.processor->abActiveIsA());
    EXPECT_FALSE (panel->abStrip.isAActive());
    rig.set (kFeedbackPctId, 10.0f);
    panel->abStrip.onFlip();
    EXPECT_TRUE (panel->abStrip.isAActive());
    EXPECT_FLOAT_EQ (rig.get (kFeedbackPctId), 70.0f);
}

TEST_F (PanelFixture, TheRefreshRunsOnlyBetweenActivations)
{
    EXPECT_FALSE (panel->viewsActive()) << "not started by the constructor";
    panel->setViewsActive (true);
    // A repeated start must not count up: the single stop below has to end the refresh, and a
    // second stop has to be harmless.
    panel->setViewsActive (true);
    EXPECT_TRUE (panel->viewsActive());
    panel->setViewsActive (false);
    EXPECT_FALSE (panel->viewsActive());
    panel->setViewsActive (false);
    EXPECT_FALSE (panel->viewsActive());

    // The default context leaves the embedded flag off, so activating this panel has no effect.
    qb::ui::EmbedContext standalone;
    DelayPanel loose (*rig.processor, standalone);
    loose.setViewsActive (true);
    EXPECT_FALSE (loose.viewsActive()) << "only an embedded panel refreshes";
}

TEST_F (PanelFixture, KnobsBindTheirParametersAndTellHowToReset)
{
    // Knob and readout of a row must share one parameter, or turning the knob and typing a value
    // would change different things. The time rows expect the note parameters because sync is on.
    const std::tuple<ui::SuiteKnob*, ui::ValueEntry*, const char*> rows[] = {
        {&panel->timeKnob, &panel->timeEntry, kTimeNoteId}, // synced by default
        {&panel->timeRightKnob, &panel->timeRightEntry, kTimeNoteRId},
        {&panel->feedbackKnob, &panel->feedbackEntry, kFeedbackPctId},
        {&panel->mixKnob, &panel->mixEntry, kMixPctId},
        {&panel->driveKnob, &panel->driveEntry, kDrivePctId},
        {&panel->widthKnob, &panel->widthEntry, kWidthPctId},
        {&panel->duckKnob, &panel->duckEntry, kDuckPctId},
    };
    // The modifier names come from the same helpers the panel's text depends on, since they differ
    // between macOS and other platforms.
    const auto suffix = ". Drag or scroll to adjust; double click, " + qb::ui::optionKeyName() +
                        " + click or " + qb::ui::commandKeyName() +
                        " + click to reset to default; double click the value to type.";
    for (const auto& [knob, entry, id] : rows)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (knob->boundParameter(), &parameter (id));
        EXPECT_EQ (entry->boundParameter(), &parameter (id));
        EXPECT_TRUE (knob->getTooltip().endsWith (suffix));
    }
    EXPECT_EQ (panel->feedbackKnob.getTooltip(), "Feedback, how long the repeats last" + suffix);

    // A double click on a knob resets it; the value is typed in its readout's number.
    auto& feedback = parameter (kFeedbackPctId);
    // These values are normalised to 0..1, not percent, and so is the tolerance below.
    feedback.setValueNotifyingHost (0.9f);
    panel->feedbackKnob.mouseDoubleClick (mouseEventOn (panel->feedbackKnob));
    EXPECT_FALSE (panel->feedbackEntry.isOpen());
    EXPECT_NEAR (feedback.getValue(), feedback.getDefaultValue(), 1.0e-5f);
}

//==============================================================================
TEST (DelayReadouts, TextsFollowTheirRules)
{
    // The rows sit at the edges of each rule. -0.04 rounds to zero and must lose its minus sign,
    // 999 stays in Hz while 1000 changes to kHz with two decimals, and the mix counts as fully wet
    // from 99.5 up. The texts with escapes are wrapped as UTF-8 because their bytes are not ASCII.
    const std::pair<juce::String, juce::String> rows[] = {
        {duckGrText (-0.04f), "0.0 dB"},
        {duckGrText (-3.24f), "-3.2 dB"},
        {duckSettingText (0.4f), "off"},
        {duckSettingText (100.0f), "up to -18.0 dB"},
        {hzLabel (20.4f, lowCutIsOff (20.4f)), "Off"},
        {hzLabel (19950.0f, highCutIsOff (19950.0f)), "Off"},
        {hzLabel (999.0f, false), "999 Hz"},
        {hzLabel (1000.0f, false), "1.00 kHz"},
        {hzLabel (9900.0f, false), "9.90 kHz"},
        {hzLabel (9950.0f, false), "9.95 kHz"},
        {mixSubText (99.5f), "wet only (send)"},
        {mixSubText (99.4f), "wet / dry"},
        {tempoText (119.6, true), juce::String (juce::CharPointer_UTF8 ("Host \xc2\xb7 120 BPM"))},
        {tempoText (90.0, false), juce::String (juce::CharPointer_UTF8 ("No host tempo \xc2\xb7 90 BPM"))},
    };
    for (const auto& [actual, expected] : rows)
        EXPECT_EQ (actual, expected);

    RawValues v;
    v.stereoMode = 1;
    // A band around 100 % counts as normal: 97.0 still reads Spread, while 96.9 falls below it and
    // 103.1 lies above it.
    const std::pair<float, const char*> widths[] = {
        {97.0f, "Spread"}, {96.9f, "Narrower"}, {103.1f, "Wider"}};
    for (const auto& [width, sub] : widths)
    {
        v.widthPct = width;
        EXPECT_EQ (widthReadout (v).sub, sub) << width;
        EXPECT_EQ (widthReadout (v).alpha, 1.0f);
    }
    v.stereoMode = 0;
    const auto mono = widthReadout (v);
    EXPECT_EQ (mono.value, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
    EXPECT_EQ (mono.sub, "Mono");
    EXPECT_FLOAT_EQ (mono.alpha, 0.45f);
    // The width is still 103.1 from the loop's last row, which is why Wider is expected.
    // Reordering the width rows would change this result.
    v.dual = true;
    EXPECT_EQ (widthReadout (v).sub, "Wider") << "dual shows the width whatever the mode";
}

TEST (DelayReadouts, AdvancedChangesCountSixSettingsWithDuckRecoveryAsOne)
{
    // The defaults serve as the reference. Each struct below is a copy with a few fields altered,
    // so a count comes from those fields alone.
    RawValues reference;
    EXPECT_EQ (advancedChangedCount (reference, reference), 0);

    auto changed = reference;
    // Motion and tilt count, which gives 2. The offset's 0.009 stays within the 0.01 tolerance
    // around zero and does not.
    changed.motionPct += 5.0f;
    changed.tiltDb = 0.011f; // beyond 1 % of (0 + 1)
    changed.lrOffsetPct = 0.009f;
    EXPECT_EQ (advancedChangedCount (changed, reference), 2);

    // Duck recovery is a note or a time depending on sync. Only the one in use is compared:
    // unsynced, a different note gives 0 and a different release time gives 1; synced, as in the
    // defaults, a different note gives 1.
    auto unsynced = reference;
    unsynced.duckRecoverySync = false;
    auto other = unsynced;
    other.duckRecoveryNote = 11;
    EXPECT_EQ (advancedChangedCount (other, unsynced), 0) << "the note is not used while unsynced";
    other.duckReleaseMs = 400.0f;
    EXPECT_EQ (advancedChangedCount (other, unsynced), 1);
    EXPECT_EQ (advancedChangedCount (unsynced, reference), 1) << "the sync switch alone";
    auto note = reference;
    note.duckRecoveryNote = 2;
    EXPECT_EQ (advancedChangedCount (note, reference), 1);

    const auto column = [] (float size) { return readoutNumberColumn (ui::archivo (size, true), false); };
    EXPECT_GT (column (14.0f), 0.0f);
    EXPECT_GT (readoutNumberColumn (ui::archivo (14.0f, true), true), column (14.0f));
}

TEST (DelayReadouts, TheDrawerDimsMotionWithDigitalAndTheOffsetOutsideStereo)
{
    struct Row
    {
        const char* label;
        int voice;
        float motionPct;
        int stereoMode;
        bool dual;
        std::array<bool, numAdvancedColumns> dimmed;
    };
    // The flags follow the drawer's sliders from left to right: motion, rate, age, duck recovery,
    // offset, tilt. Digital dims the first three, motion at 0.4 % dims just the rate, and a mode
    // other than Stereo dims the offset. The last row sets dual to show that it has no say.
    const Row rows[] = {
        {"Digital", 0, 25.0f, 1, false, {true, true, true, false, false, false}},
        {"Tape with motion, Stereo", 1, 25.0f, 1, false, {false, false, false, false, false, false}},
        {"Tape without motion", 1, 0.4f, 1, false, {false, true, false, false, false, false}},
        {"Ping-pong", 2, 25.0f, 2, false, {false, false, false, false, true, false}},
        {"Stereo in Dual: the mode decides", 2, 25.0f, 1, true, {false, false, false, false, false, false}},
    };
    for (const auto& row : rows)
    {
        RawValues v;
        v.voice = row.voice;
        v.motionPct = row.motionPct;
        v.stereoMode = row.stereoMode;
        v.dual = row.dual;
        EXPECT_EQ (advancedColumnsDimmed (v), row.dimmed) << row.label;
    }
}

//==============================================================================
TEST_F (PanelFixture, PaintingFillsTheCanvasAndBypassVeilsOnlyBetweenHeaderAndFooter)
{
    // The state is set before the panel is rebuilt, because a panel takes its starting height from
    // the processor.
    rig.processor->setAdvancedOpen (true);
    panel = std::make_unique<DelayPanel> (*rig.processor, embedded());
    ASSERT_EQ (panel->getHeight(), 716);
    const auto clear = paint();
    EXPECT_EQ (qb::test::countInked (clear, clear.getBounds(), 254), 1100 * 716) << "opaque everywhere";

    rig.set (kBypassId, 1.0f);
    // The refresh was not activated, so the tests step it by hand. A parameter set through the rig
    // reaches the drawing on such a tick.
    panel->timerCallback();
    const auto veiled = paint();
    // All probes lie in the left margin at x = 5. From the top they hit the header, the body
    // twice, the footer and the drawer. The drawer below the footer is veiled as well, so header
    // and footer alone keep their colours.
    const juce::Point<int> probes[] = {{5, 5}, {5, 100}, {5, 562}, {5, 580}, {5, 705}};
    const bool expectVeil[] = {false, true, true, false, true};
    for (size_t i = 0; i < std::size (probes); ++i)
        EXPECT_EQ (clear.getPixelAt (probes[i].x, probes[i].y) !=
                       veiled.getPixelAt (probes[i].x, probes[i].y),
                   expectVeil[i])
            << probes[i].toString();
}

TEST_F (PanelFixture, TheChangedSettingsLineShowsOnlyWithTheDrawerClosed)
{
    const Rect line{800, 574, 170, 16}; // up to the Advanced pill
    // Paints afresh at every call, so each check sees the panel's current state. The area ends at
    // x = 970, just short of the pill at 976, whose own drawing would otherwise be counted.
    const auto inked = [&] { return qb::test::countMarked (paint(), line, panel->palette().washMedium, 40); };
    EXPECT_EQ (inked(), 0) << "the factory preset as loaded";
    rig.set (kTiltDbId, 3.0f);
    panel->timerCallback();
    EXPECT_GT (inked(), 30);
    // The click hides the line without another tick. With the drawer open the changed sliders
    // themselves are in view.
    click (panel->advancedButton, {50.0f, 13.0f});
    EXPECT_EQ (inked(), 0);
}

TEST_F (PanelFixture, TheDuckStripShowsMeasuredGainReductionOnlyWhileDucking)
{
    // The bar box of the strip, in the theme's surface colour, only while ducking is measured.
    const auto barShown = [&]
    {
        // Requiring the surface colour and also a difference from the wash means the two theme
        // colours must differ. Were they equal, the check would fail instead of passing by chance.
        const auto image = paint();
        return image.getPixelAt (623, 538) == panel->theme().surface &&
               image.getPixelAt (623, 538) != panel->palette().washMedium;
    };
    // Ducking is switched on, yet without audio there is no measurement, so the setting alone must
    // not bring up the bar.
    rig.set (kDuckPctId, 50.0f);
    panel->timerCallback();
    EXPECT_FALSE (barShown()) << "no audio yet";

    rig.playDrums (540); // just past the second kick
    panel->timerCallback();
    EXPECT_TRUE (panel->measuredGr().measuring());
    EXPECT_LT (panel->measuredGr().measuredDb(), -0.5f);
    EXPECT_TRUE (barShown());

    // 0.4 % is the amount that reads as "off". The meter goes on measuring, which shows that the
    // strip looks at the setting too and not just at the meter.
    rig.set (kDuckPctId, 0.4f);
    rig.playDrums (100);
    panel->timerCallback();
    EXPECT_TRUE (panel->measuredGr().measuring());
    EXPECT_FALSE (barShown()) << "the setting text instead";
}

TEST_F (PanelFixture, AnIdleTickRepaintsNothingAndTheGainReductionRepaintsOnlyItsStrip)
{
    panel->setVisible (true);
    // Playing first gets the tempo change out of the way; arriving later, it would repaint the
    // readout and spoil the idle count.
    rig.playDrums (20); // the host's tempo arrives
    auto& repaints = qb::test::recordRepaints (*panel);
    // This tick takes up whatever is pending from the setup. After the clear, the next tick has
    // nothing new to show and must stay silent.
    panel->timerCallback();
    repaints.clear();
    panel->timerCallback();
    EXPECT_EQ (repaints.count(), 0);

    rig.set (kDuckPctId, 50.0f);
    panel->timerCallback();
    EXPECT_TRUE (repaints.area().contains (Rect (0, 0, 1100, 600))) << "a value change repaints the readouts";

    rig.playDrums (520); // just past the second kick: the repeats duck
    // Cleared after the audio and before the tick, so the area holds just what this one refresh
    // asks for.
    repaints.clear();
    panel->timerCallback();
    EXPECT_GT (repaints.count(), 0);
    // Only the live strips: the duck gain reduction and the level meters.
    const auto live = DelayPanel::duckStripArea().getUnion (DelayPanel::meterArea());
    // getUnion yields the smallest rectangle around both strips. The repainted area as a whole has
    // to stay inside it, unlike the full repaint after the value change above.
    EXPECT_TRUE (live.contains (repaints.area())) << repaints.area().toString();
}

TEST_F (PanelFixture, ARetintShowsOnTheWidgetsNextPaint)
{
    panel->voiceSelector.setVisible (true);
    // Compares addresses, not colours: the widget finds the panel's own palette object. A retint
    // of that object therefore reaches the widget without being passed on to it.
    EXPECT_EQ (&ui::paletteFor (panel->voiceSelector), &panel->palette());
    const auto before = qb::test::paintComponent (panel->voiceSelector);
    panel->applyTheme ({qb::ui::ThemeId::amber, true});
    EXPECT_EQ (panel->palette(), ui::makePalette (qb::ui::Theme::forId (qb::ui::ThemeId::amber, true)));
    EXPECT_TRUE (qb::test::differ (before, qb::test::paintComponent (panel->voiceSelector)));
}

TEST_F (PanelFixture, TheIntroStartsTheFirstTimeThePanelShowsAndNeverWithReducedMotion)
{
    ui::IntroLatch latch;
    // The arguments are whether the panel is showing and whether motion is reduced. The two
    // refusals do not use up the latch, so the third call still starts the intro; that start does,
    // and the fourth is refused.
    EXPECT_FALSE (latch.shouldStart (false, false));
    EXPECT_FALSE (latch.shouldStart (true, true));
    EXPECT_TRUE (latch.shouldStart (true, false));
    EXPECT_FALSE (latch.shouldStart (true, false));

    // Built, shown inside a parent that is not on screen: not showing yet, so no intro.
    juce::Component parent;
    // The parent does not own the panel; the fixture still does. Being visible is not enough here,
    // as JUCE counts a component as showing only when its top-level parent is on the desktop.
    parent.addAndMakeVisible (*panel);
    EXPECT_FALSE (panel->display.isIntroActive());
}

TEST_F (PanelFixture, TeardownMidDragOrWithAnOpenEntryEndsEveryGestureAndWritesNothing)
{
    GestureLog log{&parameter (kFeedbackPctId), &parameter (kMixPctId)};
    auto& knob = panel->feedbackKnob;
    const auto centre = juce::Point<float> (35.0f, 35.0f);
    // Pressed and dragged 12 px up with no release, so the feedback gesture is still open when the
    // panel goes.
    knob.mouseDown (mouseEventOn (knob, kLeft, 1, false, centre));
    knob.mouseDrag (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -12.0f)));
    // Asserted because the next line uses the editor, which exists only while the entry is open.
    // The typed text is left unconfirmed, and closing the panel must drop it rather than commit
    // it.
    ASSERT_TRUE (panel->mixEntry.open());
    panel->mixEntry.getEditor()->setText ("99 %");
    const auto mixBefore = rig.get (kMixPctId);

    // Destroys the panel while the log and the rig live on to be checked. The knob reference above
    // dangles from here and must not be used again.
    panel.reset();
    // Just the drag opened a gesture. A mix gesture, whether from opening the field or from a late
    // commit, would raise the count to 2.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_FLOAT_EQ (rig.get (kMixPctId), mixBefore);
    qb::test::pumpMessages (10); // a late deletion of the closed field must find nothing
}
