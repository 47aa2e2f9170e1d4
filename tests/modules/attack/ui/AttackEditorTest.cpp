// The Attack editor: layout at the three content sizes, presets ("<", ">", the box naming the
// preset the values are),
// hiding (solo cleared, gestures balanced), the processing display, meter pulls in batches, LINK
// BANDS, theme pushes, an idle tick repainting nothing, the preference file left alone, and the
// adapter handing the editor to the rack.

#include "modules/attack/ui/AttackEditor.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/attack/ui/AttackUiFixture.h"

using namespace qb::attack::ui;
using juce::Rectangle;
using qb::test::GestureCounter;

namespace
{
// Holds one embedded editor on the fixture's processor. The tests call timerCallback() themselves
// and move nowMs by hand, so meter time advances just as far as a test says.
struct EditorFixture : qb::attack::test::AttackUiFixture
{
    std::unique_ptr<AttackEditor> editor;

    void SetUp() override
    {
        // The base goes first, because make() dereferences the processor.
        AttackUiFixture::SetUp();
        editor = make();
    }
    // The editor refers to the processor and to this fixture's clock, so it is destroyed while
    // both still exist.
    void TearDown() override { editor.reset(); }

    std::unique_ptr<AttackEditor> make (qb::ui::ThemeId id = qb::ui::ThemeId::aqua, bool muted = false)
    {
        qb::ui::EmbedContext context;
        context.embedded = true;
        context.theme = id;
        context.mutedColours = muted;
        auto e = std::make_unique<AttackEditor> (*processor, context);
        // Captures the fixture and reads nowMs at the time of the call, so a later change of nowMs
        // reaches an editor that already exists.
        e->meterClock = [this] { return nowMs; };
        // The design size, at which the canvas scale is exactly 1.
        e->setSize (980, 572);
        return e;
    }

    /** Where `c` sits in design pixels. */
    static Rectangle<int> design (juce::Component& c) { return c.getBoundsInParent(); }
};
} // namespace

// Positions inside the canvas are the same at the three sizes; resizing changes the scale alone.
// At 764 × 446 it is 446 / 572, about 0.78.
TEST_F (EditorFixture, TheLayoutIsTheDesignCanvasScaledByHeight)
{
    for (const auto& size : {juce::Point<int> (764, 446), {980, 572}, {1176, 686}})
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        EXPECT_FLOAT_EQ (editor->canvasScale(), (float) size.y / 572.0f);
        EXPECT_EQ (design (editor->previousButton()), Rectangle<int> (8, 2, 22, 20));
        EXPECT_EQ (design (editor->presetBox()), Rectangle<int> (32, 2, 160, 20));
        EXPECT_EQ (design (editor->nextButton()), Rectangle<int> (194, 2, 22, 20));
        EXPECT_EQ (design (editor->abCompareStrip()), Rectangle<int> (222, 2, 146, 20));
        EXPECT_EQ (design (editor->crossoverRail()), Rectangle<int> (16, 36, 948, 76));
        // Cards are 228 wide with gaps of 12, hence the step of 240. The last one starts at 736
        // and ends at 964, which leaves the same margin of 16 on the right as on the left.
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (design (editor->card (b)), Rectangle<int> (16 + 240 * b, 124, 228, 372));
        EXPECT_EQ (design (editor->footerLine()), Rectangle<int> (0, 504, 980, 68));
        EXPECT_EQ (design (editor->ceilingChip()), Rectangle<int> (560, 522, 92, 24));
        EXPECT_EQ (design (editor->mixRow()), Rectangle<int> (660, 514, 140, 40));
        EXPECT_EQ (design (editor->linkButton()), Rectangle<int> (868, 522, 96, 26));
        // Maps the fourth card from the canvas to the editor, to show that the scale really is
        // applied. At the smallest size its right edge is 964 × 0.78, about 752; the tolerance of
        // 1 covers rounding to whole pixels.
        const auto onScreen =
            editor->getLocalArea (&editor->designCanvas(), Rectangle<int> (736, 124, 228, 372));
        EXPECT_NEAR (onScreen.getRight(), 964.0f * editor->canvasScale(), 1.0f);
    }
}

// Two things are tracked apart: the index the arrows step from, and the name in the box, which
// follows from the values. There are ten presets, so stepping back from 0 gives 9 and stepping on
// from 9 gives 0.
TEST_F (EditorFixture, PresetButtonsStepAndWrapAndTheBoxNamesThePresetTheValuesAre)
{
    EXPECT_EQ (editor->presetBox().getText(), "Flat") << "a new module holds the flat preset's values";
    EXPECT_EQ (editor->currentPresetIndex(), 0);
    editor->nextButton().onClick();
    EXPECT_EQ (editor->currentPresetIndex(), 1);
    editor->previousButton().onClick();
    EXPECT_EQ (editor->currentPresetIndex(), 0);
    editor->previousButton().onClick();
    EXPECT_EQ (editor->currentPresetIndex(), 9);
    editor->nextButton().onClick();
    EXPECT_EQ (editor->currentPresetIndex(), 0);

    editor->loadPreset (3);
    EXPECT_EQ (editor->presetBox().getText(), "Drum Bus Punch");
    const auto before = plain ("b2Attack");
    set ("b2Attack", 0.8f);
    // The tick compares the values with the presets, so a change from outside shows in the box
    // after it.
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox().getText(), "") << "no preset holds these values";
    EXPECT_EQ (editor->presetBox().getTextWhenNothingSelected(), "Presets");
    editor->nextButton().onClick();
    EXPECT_EQ (editor->currentPresetIndex(), 4) << "the arrows step from the preset last loaded";
    editor->loadPreset (3);
    // A difference of 0.0002 is a fifth of the parameter's 0.001 step and still counts as the
    // preset's value.
    set ("b2Attack", before + 0.0002f);
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox().getText(), "Drum Bus Punch") << "within the preset's tolerance";

    // A new editor names the preset the values are; a refused preset changes nothing.
    auto another = make();
    EXPECT_EQ (another->presetBox().getText(), "Drum Bus Punch");
    // The index of a new editor comes from the matching values too, so its arrows start from 3 and
    // not from 0.
    EXPECT_EQ (another->currentPresetIndex(), 3);
    // 42 lies outside 0 to 9 and must leave the index, the name and the values alone.
    another->loadPreset (42);
    EXPECT_EQ (another->currentPresetIndex(), 3);
    EXPECT_EQ (another->presetBox().getText(), "Drum Bus Punch");
}

// Hiding in mid-drag sends no mouse-up, so the editor itself has to close the dragged knob's
// gesture and those of the linked bands. A gesture left open would keep the host believing that
// the parameter is still being held.
TEST_F (EditorFixture, HidingClearsTheSoloAndEndsEveryGestureAlsoTheFollowers)
{
    editor->setVisible (true);
    EXPECT_TRUE (editor->isTicking());
    processor->setSolo (2, true);
    // Must come before the press, because the link is read when a drag starts.
    processor->setBandsLinked (true);
    std::vector<std::unique_ptr<GestureCounter>> gestures;
    for (const auto* id : qb::attack::kAttackIds)
        gestures.push_back (std::make_unique<GestureCounter> (&parameter (id)));

    auto& knob = editor->card (0).attackKnob.knob;
    knob.mouseDown (qb::test::mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier));
    knob.setValue (0.4, juce::sendNotificationSync);
    // The last band followed the first by 0.4, which shows that the link was active and the
    // followers had moved when the editor is hidden.
    EXPECT_NEAR (plain ("b3Attack"), 0.4f, 1.0e-4f);

    editor->setVisible (false);
    EXPECT_FALSE (editor->isTicking());
    EXPECT_FALSE (processor->isSoloed (2));
    for (auto& g : gestures)
        EXPECT_TRUE (g->balanced()) << g->parameter->getName (20);
}

// Destroys the editor with the button still down, after the host has moved the dragged parameter,
// so the gestures have to be ended on the way out.
TEST_F (EditorFixture, ADestroyedOrHostMovedDragLeavesBalancedGestures)
{
    processor->setBandsLinked (true);
    std::vector<std::unique_ptr<GestureCounter>> gestures;
    for (const auto* id : qb::attack::kSustainIds)
        gestures.push_back (std::make_unique<GestureCounter> (&parameter (id)));
    auto& knob = editor->card (1).sustainKnob.knob;
    knob.mouseDown (qb::test::mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier));
    knob.setValue (0.3, juce::sendNotificationSync);
    source.setPlainValueAsHost ("b1Sustain", -0.5f); // the host writes mid-drag
    editor.reset();
    // Each gesture that began (the dragged band's and its linked followers') ended exactly once.
    for (auto& g : gestures)
    {
        SCOPED_TRACE (g->parameter->getName (20).toStdString());
        EXPECT_EQ (g->ends, g->begins);
        // A follower may have begun no gesture or one, but not a second one because of the host's
        // write.
        EXPECT_LE (g->begins, 1);
    }
    // Index 1 is the dragged band. Without this check the loop above would also pass if no gesture
    // had ever begun.
    EXPECT_EQ (gestures[1]->begins, 1);
}

TEST_F (EditorFixture, TheDisplayPropertyStopsPullsAndRestartsTheScopesAtThePresent)
{
    // The editor finds the property on its parent, so a plain component stands in for the rack. It
    // is local and the editor outlives it, hence the removal at the end.
    juce::Component holder;
    holder.getProperties().set (qb::ui::processingDisplayProperty, false);
    holder.addAndMakeVisible (*editor);
    // A gain of 2 is loud enough to light the ceiling chip, as the second half shows, so a dark
    // chip here means that the meters were not pulled.
    feed (drums (0.5, 2.0f), [&] { editor->timerCallback(); });
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_TRUE (editor->card (b).scope.notProcessing);
        EXPECT_EQ (editor->card (b).scope.activeFrames(), 0);
    }
    EXPECT_FALSE (editor->ceilingChip().isLit());

    holder.getProperties().set (qb::ui::processingDisplayProperty, true);
    editor->timerCallback();
    EXPECT_FALSE (editor->card (0).scope.notProcessing);
    // Frames that arrived during the pause are skipped and not drawn late; the scope fills again
    // from the audio that follows.
    EXPECT_EQ (editor->card (0).scope.activeFrames(), 0) << "empty at the present";
    feed (drums (0.5, 2.0f), [&] { editor->timerCallback(); });
    EXPECT_GT (editor->card (0).scope.activeFrames(), 0);
    EXPECT_TRUE (editor->ceilingChip().isLit());
    holder.removeChildComponent (editor.get());
}

TEST_F (EditorFixture, MoreThanSixteenWaitingFramesArePulledInOneTick)
{
    editor->timerCallback();
    const auto slice = juce::AudioBuffer<float> (drums (1.0 / 30.0));
    // Forty slices of 33 ms make 1320 ms, about 44 frames at one per 30 ms, and the editor does
    // not tick meanwhile. At least 33 must arrive in the single tick below, more than two batches
    // of 16, so one batch per tick would fail.
    for (int i = 0; i < 40; ++i)
    {
        // A fresh copy per turn, so that each slice starts from the same signal and not from
        // processed audio.
        auto copy = slice;
        run (copy);
        nowMs += 33;
        processor->meterCursorAt (nowMs); // the processor pumps a frame per 30 ms
    }
    editor->timerCallback();
    EXPECT_GE (editor->card (0).scope.activeFrames(), 33);
}

TEST_F (EditorFixture, AnIdleTickRepaintsNothing)
{
    editor->setVisible (true);
    // 130 ticks are about 4.3 s of meter time without audio, long enough for the drawing that
    // follows the start to settle before repaints are recorded.
    for (int i = 0; i < 130; ++i)
    {
        nowMs += 33;
        editor->timerCallback();
    }
    auto& repaints = qb::test::recordRepaints (*editor);
    repaints.clear();
    nowMs += 33;
    editor->timerCallback();
    EXPECT_EQ (repaints.count(), 0);
}

TEST_F (EditorFixture, LinkBandsStoresTheLinkAndFollowsIt)
{
    processor->setBandsLinked (true);
    // The tick carries the processor's link state to the button, which is how a change made
    // elsewhere becomes visible.
    editor->timerCallback();
    EXPECT_TRUE (editor->linkButton().getToggleState());
    // Imitates a click in two steps: the state flips silently, then the handler runs and stores
    // what the button now shows.
    editor->linkButton().setToggleState (false, juce::dontSendNotification);
    editor->linkButton().onClick();
    EXPECT_FALSE (processor->bandsLinked());
    processor->setBandsLinked (true);
    editor->timerCallback();
    EXPECT_TRUE (editor->linkButton().getToggleState());
}

TEST_F (EditorFixture, AThemePushRetintsTheBandColours)
{
    editor->applyEmbeddedTheme ({qb::ui::ThemeId::amber, true});
    const auto amber = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (editor->card (b).colour(), amber.bandColour (kBandColourSlots[b]));
        // The scope has a colour field of its own, so a theme change has to reach it as well as
        // the card, or the two would differ.
        EXPECT_EQ (editor->card (b).scope.colour, editor->card (b).colour());
    }
    EXPECT_EQ (editor->theme().background, amber.background);
}

TEST_F (EditorFixture, ThePreferenceFileIsNeitherWrittenNorCreated)
{
    const auto file = qb::ui::brandFolder().getChildFile ("attack.xml");
    // SetUp has already built this editor, so its whole life from construction to destruction must
    // leave no file behind.
    editor.reset();
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The stored width of 1234 matches neither 980 nor 1176, so writing either size would alter
    // the file.
    const juce::String text (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorWidth\" "
        "val=\"1234\"/>\n</PROPERTIES>\n");
    ASSERT_TRUE (file.replaceWithText (text));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    editor = make();
    editor->setSize (1176, 686);
    editor.reset();
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    // Compares the bytes, so a rewrite with the same values in another layout is noticed too.
    EXPECT_EQ (after, before);
}

TEST_F (EditorFixture, TheAdapterHandsTheEditorToTheRack)
{
    // Declared in the order bank, module, editor and so destroyed in reverse: the editor goes
    // before its module, and the module before the parameters it reads.
    qb::test::LayoutParameterSource bank{qb::attack::createParameterLayout()};
    auto module = qb::rack::makeAttackModule (&bank);
    qb::ui::EmbedContext context;
    context.embedded = true;
    std::unique_ptr<juce::AudioProcessorEditor> embedded (module->createEmbeddedEditor (context));
    // The adapter hands out the general editor type; the cast shows that it is this module's own
    // editor.
    auto* own = dynamic_cast<AttackEditor*> (embedded.get());
    ASSERT_NE (own, nullptr);
    module->pushEmbeddedTheme (*embedded, qb::ui::ThemeId::neutral, false);
    EXPECT_EQ (own->theme().background, qb::ui::Theme::forId (qb::ui::ThemeId::neutral, false).background);
}
