// The rack window's tick on a real rack whose modules are stand-ins (FakeModules.h): embedded
// editors made once per module and kept while hidden, destroyed before their module, the cards
// rebuilt only on a commit the strip did not make itself, the focus layout, the processing
// displays, the header power pill, the strip snap, the chain row, the settings menu and the
// card shell. HOME points at a temporary folder; the window's clock is replaced so no test
// waits, and ticks are called directly.

#include "foundation/directory/InstanceDirectory.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "rack/editor/ChainNameButton.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/FactoryChainPresets.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;
using qb::rack::ui::RackPrefs;
using qb::rack::ui::RackV3Editor;
using qb::test::FakeEditor;
using qb::test::fakeEditorLog;
using qb::test::fakeKind;
using Cell = RackV3Editor::Impl::Cell;
using Rect = juce::Rectangle<int>;
using Size = juce::Point<int>;

/** Chain-preset actions that record what the chain row asks of them. */
struct RecordingChainPresets : qb::rack::ui::ChainPresetActions
{
    // Recorded as 0, which the row's steps of 1 and -1 leave free, so one list holds the order of
    // both kinds of call.
    void open (qb::rack::ui::ChainTargetFunction target) override
    {
        calls.push_back (0);
        lastTarget = std::move (target);
    }
    // The call is recorded before onStep runs. The hook lets a test change the rack while the step
    // is still in progress, as a step that recalls a preset would.
    void step (qb::rack::ui::ChainTargetFunction target, int delta) override
    {
        calls.push_back (delta);
        lastTarget = std::move (target);
        if (onStep)
            onStep();
    }
    std::vector<int> calls; ///< 0 for open, else the step
    // Kept uncalled, so a test can ask for the target later and see whether it still holds.
    qb::rack::ui::ChainTargetFunction lastTarget;
    std::function<void()> onStep;
};

class RackRefreshTest : public qb::test::FakeRackWindowTest
{
};
} // namespace

//==============================================================================
TEST_F (RackRefreshTest, FocusingAThenBThenAShowsTheFirstEditorAgainHidesTheOtherAndKeepsTheCards)
{
    // The smallest size, 1400 x 900, is larger than the focus viewport, so there is something to
    // scroll. It is set before open(), which makes the EQ's editor.
    fakeKind (ModuleType::Eq).ladder = {{{1400, 900}, {1500, 950}, {1600, 1000}}};
    open();
    auto* a = fake (kEq);
    ASSERT_NE (a, nullptr) << "the focused module's editor is made at once";
    EXPECT_TRUE (a->isVisible());
    EXPECT_EQ (a->getParentComponent(), &body().focusContent);
    EXPECT_TRUE (a->context.embedded);
    const auto cardsBefore = cards();

    // The later check needs a position away from the origin; the next line makes sure the viewport
    // took it and did not clamp it to 0, 0.
    body().focusViewport.setViewPosition (100, 50);
    ASSERT_NE (body().focusViewport.getViewPosition(), juce::Point<int>());

    focus (kComp);
    auto* b = fake (kComp);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (b, a);
    EXPECT_TRUE (b->isVisible());
    EXPECT_FALSE (a->isVisible()) << "kept, hidden";
    EXPECT_EQ (body().focusViewport.getViewPosition(), juce::Point<int>()) << "a new focus scrolls home";
    EXPECT_EQ (cards(), cardsBefore) << "a focus change alone keeps the cards";

    focus (kEq);
    EXPECT_EQ (fake (kEq), a) << "the same editor object as the first time";
    EXPECT_TRUE (a->isVisible());
    EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (fakeEditorLog().created, 2);
    EXPECT_EQ (fakeEditorLog().destroyed, 0);
    EXPECT_EQ (cards(), cardsBefore);
}

TEST_F (RackRefreshTest, EmbeddedEditorsShareTheRacksAnalyzerGroundAndBandDock)
{
    open();
    focus (kComp);
    auto* eq = fake (kEq);
    auto* comp = fake (kComp);
    ASSERT_NE (eq, nullptr);
    ASSERT_NE (comp, nullptr);

    // The contexts' values share one source, so the other editor and the body read the change at
    // once, while the write to the preferences waits for the message loop.
    eq->context.analyzerBackground = "lighter";
    EXPECT_EQ (comp->context.analyzerBackground.toString(), "lighter") << "every editor sees it";
    EXPECT_EQ (body().analyzerBackground.toString(), "lighter");
    qb::test::pumpMessages (40); // value listeners are told asynchronously
    EXPECT_EQ (prefs().analyzerBackground(), "lighter");

    // The other direction and the other value: set by the Comp's editor, seen by the EQ's.
    comp->context.eqBandControlsDocked = true;
    qb::test::pumpMessages (40);
    EXPECT_TRUE (static_cast<bool> (eq->context.eqBandControlsDocked.getValue()));
    EXPECT_TRUE (prefs().eqBandControlsDocked());
}

TEST_F (RackRefreshTest,
        RemovingTheFocusedModuleDestroysItsEditorWhileItsModuleLivesAndFocusesTheFirstRemaining)
{
    open();
    focus (kComp);
    ASSERT_NE (fake (kComp), nullptr);

    // Removal takes the module out of the chain, but its editor lives until the next tick. The
    // module object has to last until then too; destroyedAfterModule would count an editor that
    // outlived it.
    ASSERT_TRUE (processor->removeModule (kComp));
    tick();
    EXPECT_EQ (body().editorFor (kComp), nullptr);
    EXPECT_EQ (fakeEditorLog().destroyed, 1) << "destroyed on the next tick";
    EXPECT_EQ (fakeEditorLog().destroyedAfterModule, 0);
    // The tick that drops the editor also moves the focus and makes the editor of the newly
    // focused module, which had none before.
    EXPECT_EQ (body().focus, kColor) << "the first remaining module";
    ASSERT_NE (fake (kColor), nullptr);
    EXPECT_TRUE (fake (kColor)->isVisible());
    EXPECT_EQ (body().stripIdentities(), (std::vector<Identity>{kColor, kEq, kLimit}));
    EXPECT_EQ (body().headerPower.getButtonText(), "Color  OFF") << "the pill rebinds";

    // Closing the window destroys every editor before any module.
    editor.reset();
    // The processor goes second, as JUCE requires an AudioProcessorEditor to be deleted before its
    // processor.
    processor.reset();
    EXPECT_EQ (fakeEditorLog().destroyed, fakeEditorLog().created);
    EXPECT_EQ (fakeEditorLog().destroyedAfterModule, 0);
}

TEST_F (RackRefreshTest, ACommitKeepsTheEditorsWhoseModuleObjectSurvivedAndRebuildsTheCards)
{
    open();
    juce::MemoryBlock session;
    // Saved before the Gate is added, so loading it later gives back the four starting modules as
    // new objects.
    processor->getStateInformation (session);
    // Visits the modules in turn so that three editors exist, and ends on the EQ. Color is not
    // visited and has none.
    focus (kComp);
    focus (kLimit);
    focus (kEq);

    /** Every editor survives exactly when its module object did; the cards are new. */
    auto commitAndCheck = [&] (const char* label, std::function<void()> commit, int expectedKept)
    {
        SCOPED_TRACE (label);
        struct Seen
        {
            Identity identity;
            // Used for comparing addresses only. What acquireEditorModule returns is not held, so
            // the test does not itself keep a module alive that the commit let go.
            qb::rack::Module* module;
            juce::AudioProcessorEditor* editor;
        };
        std::vector<Seen> before;
        for (const auto identity : {kEq, kComp, kLimit})
            before.push_back (
                {identity, processor->acquireEditorModule (identity).get(), body().editorFor (identity)});
        // A SafePointer turns null when its component is deleted, so a new card at an old address
        // is not taken for a surviving one.
        std::vector<juce::Component::SafePointer<Cell>> oldCards;
        for (auto* c : cards())
            oldCards.emplace_back (c);

        commit();
        tick();
        int kept = 0;
        for (const auto& seen : before)
        {
            SCOPED_TRACE (qb::rack::ui::modulePresentationLabel (seen.identity));
            if (processor->acquireEditorModule (seen.identity).get() == seen.module)
            {
                EXPECT_EQ (body().editorFor (seen.identity), seen.editor) << "kept with a renewed lease";
                ++kept;
            }
            else
            {
                // A replaced module must have lost its editor. The focused one is excepted because
                // the tick has already made an editor for its new module object.
                EXPECT_TRUE (body().editorFor (seen.identity) == nullptr || seen.identity == body().focus);
            }
        }
        EXPECT_EQ (kept, expectedKept);
        EXPECT_EQ (fakeEditorLog().destroyedAfterModule, 0);
        for (const auto& old : oldCards)
            EXPECT_EQ (old.getComponent(), nullptr) << "the cards are rebuilt";
    };

    // Adding the Gate also focuses it and makes a fourth editor, which the session load below then
    // destroys with the other three.
    commitAndCheck (
        "a module added: the others stay", [&] { add (ModuleType::Gate); }, 3);
    EXPECT_EQ (fakeEditorLog().destroyed, 0);
    commitAndCheck (
        "a session load replaces every module",
        [&] { processor->setStateInformation (session.getData(), static_cast<int> (session.getSize())); }, 0);
    EXPECT_EQ (fakeEditorLog().destroyed, 4) << "the Gate's too";
    EXPECT_NE (fake (kEq), nullptr) << "the focused module's new editor";
    EXPECT_EQ (body().stripIdentities(), (std::vector<Identity>{kColor, kEq, kComp, kLimit}));
}

TEST_F (RackRefreshTest, AfterTheStripsOwnReorderTheCardsStayAndAnyOtherCommitRebuildsThem)
{
    open();
    auto before = cards();
    ASSERT_EQ (before.size(), 4u);

    // What the strip does when a drop commits: reorder, move the card, renumber, focus the
    // moved module, record the counters.
    const std::vector<Identity> order{kEq, kComp, kColor, kLimit};
    ASSERT_TRUE (processor->reorderModules (order, processor->revision()));
    auto& cells = body().cells;
    // Color moves from slot 0 to slot 2. Its card is taken out first, so begin() + 2 counts in the
    // shortened list EQ, Comp, Limit and puts it between Comp and Limit.
    auto moved = std::move (cells[0]);
    cells.erase (cells.begin());
    cells.insert (cells.begin() + 2, std::move (moved));
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i]->index = static_cast<int> (i);
    // Focusing changes the revision as well, so the counters are recorded after it. Recorded
    // earlier, they would describe an older state than the tick finds.
    ASSERT_TRUE (processor->focusModule (kColor));
    body().pendingRevision = processor->revision();
    body().pendingCommitCount = processor->commitCount();
    body().lastLayoutRevision = processor->revision();
    body().placeCards (false);

    tick();
    // The old positions 1, 2, 0, 3 in the new order, by pointer, so the check is on the card
    // objects and not just on their labels.
    const std::vector<Cell*> reordered{before[1], before[2], before[0], before[3]};
    EXPECT_EQ (cards(), reordered) << "the same card objects";
    EXPECT_EQ (body().stripIdentities(), order);
    EXPECT_EQ (card (kColor).titleText(), "3  Color");
    EXPECT_EQ (card (kColor).getX(), 2 * card (kColor).getWidth()) << "at its new slot";
    // The record covers one commit. If it stayed set, a later change could pass for the strip's
    // own.
    EXPECT_EQ (body().pendingRevision, 0u) << "used once";
    for (auto* c : cards())
        EXPECT_EQ (c->module(), processor->acquireEditorModule (c->identity).get());

    // A reorder the strip did not record rebuilds them.
    std::vector<juce::Component::SafePointer<Cell>> kept (reordered.begin(), reordered.end());
    // No pendingRevision is set this time, so the tick has to treat the reorder as foreign and
    // replace the cards.
    ASSERT_TRUE (processor->reorderModules ({kColor, kEq, kComp, kLimit}, processor->revision()));
    tick();
    for (const auto& old : kept)
        EXPECT_EQ (old.getComponent(), nullptr);
    EXPECT_EQ (card (kColor).titleText(), "1  Color");
}

TEST_F (RackRefreshTest, AModuleWithoutAnEmbeddedEditorGetsAnEmptyViewAndIsAskedOnlyOnce)
{
    fakeKind (ModuleType::Comp).makesEditor = false;
    open();
    focus (kComp);
    // Several ticks on the same focus: without the view that records the missing editor, each of
    // them would ask the module again.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ (fakeEditorLog().requests, 2) << "the EQ's and the Comp's, each once";
    EXPECT_EQ (body().editorFor (kComp), nullptr);
    EXPECT_EQ (body().views.count (qb::rack::schema::bankNumber (kComp)), 1u) << "a view without an editor";
    EXPECT_EQ (body().focusContent.getBounds(), body().focusViewport.getLocalBounds())
        << "an empty focus area";
    EXPECT_FALSE (fake (kEq)->isVisible());
    EXPECT_EQ (body().headerPower.getButtonText(), "Comp  OFF");

    // Everything that reaches the editors skips it.
    body().settingsMenuCallback() (5);
    // The theme item, the tooltips button, hiding and showing the window and the power change
    // concern the embedded editors, and this view has none to pass them to.
    body().tooltipsButton.triggerClick();
    qb::test::pumpMessages (40);
    editor->setVisible (false);
    editor->setVisible (true);
    setPower (kComp, true);
    tick();
    EXPECT_EQ (fakeEditorLog().requests, 2);
}

TEST_F (RackRefreshTest, TheFocusedEditorGetsAtLeastItsSmallestSizeScrollBarsOnlyWhereNeededAndItsProportion)
{
    // An 820 × 748 window has a 820 × 492 focus viewport with 8-pixel scroll bars.
    using Ladder = qb::rack::Module::SizeLadder;
    struct Row
    {
        const char* label;
        ModuleType kind;
        Ladder ladder;
        // Height added to the smallest size by an open drawer. For the Comp 400 + 150 = 550
        // exceeds the 492 available, so a vertical bar appears and takes 8 of the 820 pixels of
        // width. For the EQ the sum would be 700 and must be ignored.
        int growth;
        // An empty size means no minimum from the constrainer. Where set, it raises the ladder's
        // smallest size: 600 x 300 becomes 900 x 500, both wider and taller than the viewport.
        Size constrainer;
        Size content;
        // Where a proportion applies, the editor takes the largest area that fits and is centred.
        // Limit: 492 x 560 / 466 is 591.2, given as 592, which leaves (820 - 592) / 2 = 114 on the
        // left. Attack uses 1000 : 400, so a width of 820 gives a height of 328 and (492 - 328) /
        // 2 = 82 above.
        Rect editorBounds;
    };
    const Row rows[] = {
        {"EQ: its open growth never counts",
         ModuleType::Eq,
         {{{800, 400}}},
         300,
         {},
         {820, 492},
         {0, 0, 820, 492}},
        {"Comp: a drawer adds height, a vertical bar",
         ModuleType::Comp,
         {{{800, 400}}},
         150,
         {},
         {812, 550},
         {0, 0, 812, 550}},
        {"Comp: its constrainer raises the minimum, both bars",
         ModuleType::Comp,
         {{{600, 300}}},
         0,
         {900, 500},
         {900, 500},
         {0, 0, 900, 500}},
        {"Limit: 560 : 466, centred",
         ModuleType::Limit,
         {{{560, 466}}},
         0,
         {},
         {820, 492},
         {114, 0, 592, 492}},
        {"Image: 760 : 472, centred",
         ModuleType::Image,
         {{{760, 472}}},
         0,
         {},
         {820, 492},
         {13, 0, 793, 492}},
        {"Attack: its second size's proportion",
         ModuleType::Attack,
         {{{700, 300}, {1000, 400}, {1200, 500}}},
         0,
         {},
         {820, 492},
         {0, 82, 820, 328}},
        {"Gate: no sizes, fills", ModuleType::Gate, {}, 40, {}, {820, 492}, {0, 0, 820, 492}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto& kind = fakeKind (row.kind);
        // These are set before the editor is made, since the layout is worked out from them.
        kind.ladder = row.ladder;
        kind.openGrowth = row.growth;
        kind.constrainerMinimum = row.constrainer;
        open();
        ASSERT_EQ (body().focusViewport.getScrollBarThickness(), 8);
        const Identity identity{row.kind, 1};
        // The starting chain has Color, EQ, Comp and Limit; Image, Attack and Gate have to be
        // added.
        if (processor->acquireEditorModule (identity).get() == nullptr)
            add (row.kind);
        focus (identity);
        EXPECT_EQ (Size (body().focusContent.getWidth(), body().focusContent.getHeight()), row.content);
        ASSERT_NE (body().editorFor (identity), nullptr);
        EXPECT_EQ (body().editorFor (identity)->getBounds(), row.editorBounds);
        // Puts the kind back to its plain settings, so this row's sizes do not stay behind for
        // modules of that kind in the windows of later rows.
        kind = {};
    }
}

TEST_F (RackRefreshTest, EmbeddedEditorsShowAsProcessingOnlyWhileTheirModuleDoesAndAnUnfocusedDelayNever)
{
    open();
    const auto delay = add (ModuleType::Delay); // added off and focused
    setPower (kComp, true);
    setPower (delay, true);
    // The Delay was focused by being added, so after these two focus changes all three editors
    // exist and the EQ is the one in front.
    focus (kComp);
    focus (kEq);
    auto* eq = fake (kEq);
    auto* comp = fake (kComp);
    auto* del = fake (delay);
    ASSERT_TRUE (eq != nullptr && comp != nullptr && del != nullptr);

    auto displayOn = [] (FakeEditor* e) { return qb::ui::isProcessingDisplayEnabled (*e); };
    // A slider without the property reads as not marked, because a missing property converts to
    // false.
    auto marked = [] (juce::Slider& s)
    { return static_cast<bool> (s.getProperties()[qb::ui::kInactiveKnobProperty]); };

    EXPECT_TRUE (displayOn (eq));
    EXPECT_TRUE (displayOn (comp)) << "powered, not focused: still processing";
    EXPECT_FALSE (displayOn (del)) << "a Delay that is not focused";
    // Two separate questions: displayActive says whether the module processes, while the display
    // flag on a Delay's editor also depends on focus.
    EXPECT_TRUE (body().displayActive (delay)) << "although it processes";
    EXPECT_EQ (comp->getAlpha(), 1.0f);

    // Power off must show in three ways after the tick: the display stops, the editor is drawn at
    // half strength and its rotary knobs are marked, the nested one included.
    setPower (kComp, false);
    tick();
    EXPECT_FALSE (displayOn (comp));
    EXPECT_NEAR (comp->getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (marked (comp->knob));
    EXPECT_TRUE (marked (comp->nestedKnob)) << "depth first, every level";
    EXPECT_FALSE (comp->fader.getProperties().contains (qb::ui::kInactiveKnobProperty))
        << "rotary sliders only";

    // All three must be undone on the same editor, as it is kept and not rebuilt.
    setPower (kComp, true);
    tick();
    EXPECT_TRUE (displayOn (comp));
    EXPECT_EQ (comp->getAlpha(), 1.0f);
    EXPECT_FALSE (marked (comp->knob));
    EXPECT_FALSE (marked (comp->nestedKnob));

    focus (delay);
    EXPECT_TRUE (displayOn (del)) << "focused";
    EXPECT_EQ (del->getAlpha(), 1.0f);

    // A rack bypass outranks power and focus: the three modules are still switched on, and the
    // Delay is focused.
    processor->parameter ("rack.bypass")->setValueNotifyingHost (1.0f);
    qb::test::pumpMessages (40);
    tick();
    for (auto* e : {eq, comp, del})
    {
        EXPECT_FALSE (displayOn (e)) << "the rack is bypassed";
        EXPECT_TRUE (marked (e->knob));
    }
}

TEST_F (RackRefreshTest, AModuleShowsInactiveWhenBypassedByItsOwnSwitchOrAfterAPoweredAuditioningModule)
{
    open();
    // The chain is now Color, EQ, Comp, Limit, Delay, so both Limit and Delay come after the Comp
    // that auditions below.
    const auto delay = add (ModuleType::Delay); // last in the chain
    setPower (delay, true);
    setPower (kLimit, true);
    setPower (kComp, true);
    tick();
    auto& b = body();
    EXPECT_TRUE (b.displayActive (delay));

    // No tick follows: displayActive looks at the modules when it is called, not at something the
    // last tick stored.
    fakeKind (ModuleType::Comp).auditioning = true;
    EXPECT_FALSE (b.displayActive (delay)) << "the powered Comp before it auditions";
    EXPECT_FALSE (b.displayActive (kLimit)) << "every kind after it is skipped by the engine";
    EXPECT_TRUE (b.displayActive (kComp)) << "the auditioning module itself plays";
    setPower (kComp, false);
    EXPECT_TRUE (b.displayActive (delay)) << "an unpowered module's audition does not count";
    setPower (kComp, true);

    // With the Delay first, the Comp still auditions but no longer has the Delay behind it.
    ASSERT_TRUE (processor->reorderModules ({delay, kColor, kEq, kComp, kLimit}, processor->revision()));
    tick();
    EXPECT_TRUE (b.displayActive (delay)) << "placed before the auditioning module";

    processor->parameter (qb::rack::schema::hostNativeId (delay, "bypass"))->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (b.displayActive (delay)) << "its own bypass";
    EXPECT_TRUE (b.displayActive (kComp)) << "another module's own switch does not matter";
    fakeKind (ModuleType::Comp).playState = qb::rack::OwnPlayState::bypassed;
    EXPECT_FALSE (b.displayActive (kComp)) << "any kind's own bypass";
    fakeKind (ModuleType::Comp).playState = qb::rack::OwnPlayState::normal;

    setPower (kLimit, false);
    EXPECT_FALSE (b.displayActive (kLimit)) << "off";
}

TEST_F (RackRefreshTest, TheHeaderPowerPillFollowsTheFocusedModuleAndHidesWithAnEmptyChain)
{
    open();
    auto& pill = body().headerPower;
    EXPECT_TRUE (pill.isVisible());
    EXPECT_EQ (pill.getButtonText(), "EQ  ON");
    EXPECT_EQ (pill.getTitle(), "EQ on");

    // Adding focuses the new module, so the pill must move from the EQ to it. As the second Comp
    // it has number 2, which shows in the label.
    const auto comp2 = add (ModuleType::Comp);
    ASSERT_EQ (comp2, (Identity{ModuleType::Comp, 2}));
    EXPECT_EQ (pill.getButtonText(), "Comp 2  OFF");
    EXPECT_EQ (pill.getTitle(), "Comp 2 off");
    EXPECT_FALSE (pill.getToggleState());
    EXPECT_TRUE (pill.dangerWhenOff);

    // Drawn lit in the danger colour while off.
    const auto& theme = body().currentTheme();
    const auto image = qb::test::paintComponent (pill);
    int danger = 0;
    // Counts pixels close to the danger colour instead of testing one, so the check does not hang
    // on where the text or the edge lies. Alpha is forced to full so that only the colour is
    // compared.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            danger += qb::test::colourDistance (image.getPixelAt (x, y).withAlpha (1.0f), theme.danger) < 60
                          ? 1
                          : 0;
    EXPECT_GT (danger, 20);

    // The pill is the module's host power switch.
    pill.triggerClick();
    qb::test::pumpMessages (40);
    // triggerClick works through the message loop, hence the pump before this. The click reaches
    // the host's parameter, and the text is checked after the next tick.
    EXPECT_FLOAT_EQ (processor->parameter ("rack.power.comp.2")->getValue(), 1.0f);
    tick();
    EXPECT_EQ (pill.getButtonText(), "Comp 2  ON");

    for (const auto& identity : processor->liveOrder())
        ASSERT_TRUE (processor->removeModule (identity));
    tick();
    EXPECT_FALSE (pill.isVisible());
    // The binding must let go of the removed module's parameter; hiding the button is not enough.
    EXPECT_EQ (body().headerPowerBinding.attachment, nullptr);
}

TEST_F (RackRefreshTest, TheStripSnapsToWholeCardsAfterScrollingStopsAndNeverWhileAButtonIsHeld)
{
    open();
    // Four more on top of the starting four: 8 cards of 183 pixels make a strip of 1464 pixels,
    // with room to scroll to the positions used below.
    for (const auto type : {ModuleType::Gate, ModuleType::DeEss, ModuleType::Image, ModuleType::Attack})
        add (type);
    ASSERT_EQ (body().stripModuleCount(), 8);
    ASSERT_EQ (body().stripPitch, 183);
    auto& strip = body().stripViewport;

    auto scrollAndIdle = [&] (int x, int ticks)
    {
        // Setting the position the strip already has is no move, so the second call with 200 just
        // adds one tick to the idle count.
        strip.setViewPosition (x, 0);
        for (int i = 0; i < ticks; ++i)
            tick();
        return strip.getViewPositionX();
    };
    EXPECT_EQ (scrollAndIdle (183, 2), 183);
    EXPECT_EQ (scrollAndIdle (200, 4), 200) << "three unchanged ticks after the move";
    // The first of the four ticks before this saw the move and the next three saw the strip at
    // rest; this is the fourth at rest, and it snaps. The direction decides and not the nearest
    // card: 200 is only 17 pixels past 183, yet it goes on to 366.
    EXPECT_EQ (scrollAndIdle (200, 1), 366) << "scrolled right from 183";
    // Coming from 366, the same 200 goes back to 183, again after one tick for the move and four
    // at rest.
    EXPECT_EQ (scrollAndIdle (200, 5), 183) << "scrolled left from 366";

    // The modifier state is global in JUCE, so the tick sees a held button, and ten ticks are
    // twice what a snap needs. It is reset at the end, or later tests in this process would run
    // with the button held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (scrollAndIdle (250, 10), 250) << "a held mouse button";
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

TEST_F (RackRefreshTest, TheChainRowShowsTheMarkedPresetAndADotOnceItWasEdited)
{
    open();
    auto& name = body().chainName;
    EXPECT_EQ (name.getButtonText(), "Chain presets");
    EXPECT_FALSE (name.dot().isVisible());

    const auto factory = qb::rack::presets::factoryChainPresets (processor->descriptorTable()).front();
    qb::rack::presets::ChainPreset preset;
    ASSERT_TRUE (qb::rack::presets::decodeChainPreset (factory.bytes.getData(), factory.bytes.getSize(),
                                                       processor->descriptorTable(), preset)
                     .wasOk());
    ASSERT_TRUE (processor->recallChainPreset (preset.state));
    // Marked after the recall, so the rack already has the preset's state when the row compares
    // the two.
    processor->markChainPreset ({preset.name, true, factory.id});

    /** Ticks until `done` holds; the number of ticks, or 99. */
    auto ticksUntil = [&] (std::function<bool()> done)
    {
        for (int n = 1; n <= 20; ++n)
        {
            tick();
            if (done())
                return n;
        }
        // Any value above the limit of 8 fails the checks below; 99 makes a wait that never ended
        // stand out in the message.
        return 99;
    };
    // The row rereads the processor on every eighth tick, so the number needed depends on where
    // its counter stands but cannot exceed 8.
    EXPECT_LE (ticksUntil ([&] { return name.getButtonText() == preset.name; }), 8);
    EXPECT_FALSE (name.dot().isVisible());

    const auto first = processor->liveOrder().front();
    const bool wasOn = processor->powered (first);
    // Flips whichever state the preset gave its first module, so this is an edit whatever the
    // preset holds.
    setPower (first, !wasOn);
    EXPECT_LE (ticksUntil ([&] { return name.dot().isVisible(); }), 8) << "an edit shows the dot";
    setPower (first, wasOn);
    // The dot goes by comparison with the preset, not by a flag that an edit sets: putting the
    // power back makes the two equal again.
    EXPECT_LE (ticksUntil ([&] { return !name.dot().isVisible(); }), 8) << "undoing it hides the dot";
    EXPECT_EQ (name.getButtonText(), preset.name);
}

TEST_F (RackRefreshTest, AUserPresetNamedLikeAFactoryOneShowsAUserTagOnTheChainRow)
{
    open();
    auto& name = body().chainName;
    /** Marks the preset (or none), ticks past the row's reread and paints the button. */
    const auto show = [&] (std::optional<RackV3Processor::ChainPresetMark> mark)
    {
        if (mark.has_value())
            processor->markChainPreset (*mark);
        else
            processor->clearChainPresetMark();
        // Eight ticks are a full round of the row's counter, so a reread falls within them
        // wherever the counter stood.
        for (int i = 0; i < 8; ++i)
            tick();
        return qb::test::paintComponent (name);
    };

    const auto factory = show (RackV3Processor::ChainPresetMark{"Vocal Clean", true, "factory:vocal-clean"});
    EXPECT_EQ (name.getButtonText(), "Vocal Clean");
    EXPECT_FALSE (name.showsUserTag());

    // The same name as the factory mark above, so the button's text cannot tell the two apart and
    // the tag has to.
    const auto user =
        show (RackV3Processor::ChainPresetMark{"Vocal Clean", false, "user:Vocal Clean.qbrackpreset"});
    EXPECT_EQ (name.getButtonText(), "Vocal Clean");
    EXPECT_TRUE (name.showsUserTag());
    const auto tag =
        qb::rack::ui::ChainNameButton::tagArea (name.getWidth(), name.getHeight(), name.dot().isVisible());
    ASSERT_FALSE (tag.isEmpty()) << "the row has room for the tag";
    int differing = 0;
    for (int y = tag.getY(); y < tag.getBottom(); ++y)
        for (int x = tag.getX(); x < tag.getRight(); ++x)
            differing += user.getPixelAt (x, y) != factory.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 40) << "the tag is drawn where the factory preset's name begins";

    show (std::nullopt);
    EXPECT_EQ (name.getButtonText(), "Chain presets");
    EXPECT_FALSE (name.showsUserTag());
}

TEST (ChainNameButtonGeometry, TheUserTagAndTheNameStayInsideTheButtonAndClearOfTheCaretAndDot)
{
    using qb::rack::ui::ChainNameButton;
    constexpr int height = 26;
    for (const int width : {0, 12, 40, 80, 100, 120, 200, 360})
        for (const bool dot : {false, true})
        {
            SCOPED_TRACE (juce::String (width) + (dot ? " with the dot" : ""));
            const juce::Rectangle<int> button (0, 0, width, height);
            // Three layouts of one button: the name alone, the tag, and the name beside the tag,
            // which the last argument asks for.
            const auto plain = ChainNameButton::textArea (width, height, dot);
            const auto tag = ChainNameButton::tagArea (width, height, dot);
            const auto text = ChainNameButton::textArea (width, height, dot, true);
            const auto caretLeft = ChainNameButton::caretCentre (width, height).x - 4.0f;
            // At small widths no room is left for the name, and the position of an empty area
            // means nothing.
            if (plain.getWidth() > 0)
            {
                EXPECT_LE ((float) plain.getRight(), caretLeft + 0.01f);
            }
            if (tag.isEmpty())
            {
                // A narrow button drops the tag and not the name, and asking for the tagged layout
                // must then give the plain one.
                EXPECT_EQ (text, plain) << "no room: the name keeps its area";
                EXPECT_LT (width, 200) << "the real row (360 wide) always has room";
                continue;
            }
            EXPECT_TRUE (button.contains (tag));
            EXPECT_GE (tag.getX(), 12);
            EXPECT_GE (text.getX(), tag.getRight() + 4) << "clear of the tag";
            EXPECT_EQ (text.getRight(), plain.getRight()) << "the caret and the dot keep their room";
            EXPECT_GE (text.getWidth(), 24) << "room for some of the name";
            if (dot)
            {
                // At width 200, for example, the name must end by 162.
                EXPECT_LE (text.getRight(), width - 38) << "clear of the dot";
            }
        }
}

TEST_F (RackRefreshTest, TheChainRowButtonsAskTheChainPresetsAndAStepShowsItsResultAtOnce)
{
    open();
    auto presets = std::make_shared<RecordingChainPresets>();
    // Replaces the window's own actions, so the clicks are recorded and no preset menu opens.
    body().chainPresets = presets;
    // Marks a preset inside the step. The row must show it after the click although the test calls
    // no tick in between.
    presets->onStep = [this] { processor->markChainPreset ({"Vocal Air", true, "vocal-air"}); };

    tick(); // the row's counter is now past its reread
    body().next.triggerClick();
    qb::test::pumpMessages (40);
    EXPECT_EQ (presets->calls, (std::vector<int>{1}));
    EXPECT_EQ (body().chainName.getButtonText(), "Vocal Air") << "at once, not on the eighth tick";

    body().previous.triggerClick();
    body().chainName.triggerClick();
    qb::test::pumpMessages (40);
    EXPECT_EQ (presets->calls, (std::vector<int>{1, -1, 0}));
    ASSERT_TRUE (presets->lastTarget);
    // The target function is called here, after the click, and must still hold because nothing has
    // moved the rack's revision since.
    const auto target = presets->lastTarget();
    EXPECT_EQ (target.processor, processor.get());
    EXPECT_EQ (target.revision, processor->revision());
}

TEST_F (RackRefreshTest, AChainTargetGivesNothingOnceTheRevisionMovedTheRackLeftOrTheWindowClosed)
{
    open();
    // The function remembers the revision of this moment. Each call checks again whether the rack
    // is still the same; if not, the result has a null processor, which its user has to test for.
    auto target = body().chainTarget();
    EXPECT_EQ (target().processor, processor.get());

    ASSERT_TRUE (processor->focusModule (kComp));
    EXPECT_EQ (target().processor, nullptr) << "a new revision";
    EXPECT_EQ (target().revision, 0u);

    target = body().chainTarget();
    ASSERT_EQ (target().processor, processor.get());
    // The processor object still exists and its revision has not moved; being gone from the
    // directory is enough to refuse it.
    qb::directory::InstanceDirectory<RackV3Processor>::instance().remove (processor->getInstanceId());
    EXPECT_EQ (target().processor, nullptr) << "the rack left the directory";

    // The function outlives the window it came from, so calling it must not reach into the
    // destroyed body.
    editor.reset();
    EXPECT_EQ (target().processor, nullptr) << "the window closed";
}

TEST_F (RackRefreshTest, TheSettingsMenuOffersTheThemesAndMutedColours)
{
    open();
    const auto menu = body().buildSettingsMenu();
    juce::StringArray items;
    // Turns the menu into one line of text: headers in brackets, separators as --, a star for a
    // ticked item and (off) for a disabled one. One comparison then covers order, ids, ticks and
    // enabled state.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.add (item.isSectionHeader ? "[" + item.text + "]"
                   : item.isSeparator   ? juce::String ("--")
                                        : juce::String (item.itemID) + " " + item.text +
                                            (item.isTicked ? " *" : "") + (item.isEnabled ? "" : " (off)"));
    }
    // The theme items' ids are the theme's index plus one, since JUCE reports 0 for a dismissed
    // menu. Aqua, index 1, is item 2.
    EXPECT_EQ (items.joinIntoString ("|"),
               "[Color theme]|1 Verdant|2 Aqua *|3 Violet|4 Amber|5 Neutral|--|20 Muted colors");
}

TEST_F (RackRefreshTest, ChoosingAThemeRecoloursEverythingInPlaceAndStoresIt)
{
    open();
    auto* eq = fake (kEq);
    ASSERT_NE (eq, nullptr);
    const auto cardsBefore = cards();
    // Held apart from the window so that it can be called after the window is gone, as a menu's
    // late result would be.
    const auto choose = body().settingsMenuCallback();
    const auto rackXml = qb::ui::brandFolder().getChildFile ("rack.xml");
    // Opens the file again for each question, so the answer comes from disk and not from the
    // window's preferences.
    auto stored = [&] (const char* key) { return juce::PropertiesFile (rackXml, {}).getValue (key); };

    choose (qb::rack::ui::RackV3Editor::Impl::kMutedColoursItem);
    EXPECT_TRUE (body().muted);
    EXPECT_EQ (stored ("mutedColors"), "1");
    EXPECT_EQ (body().currentTheme(), qb::ui::Theme::forId (qb::ui::ThemeId::aqua, true));
    EXPECT_EQ (editor->panelTheme(), body().currentTheme()) << "the instance panel";
    EXPECT_TRUE (eq->muted) << "the embedded editor";

    choose (qb::rack::ui::RackV3Editor::Impl::kMutedColoursItem);
    EXPECT_FALSE (body().muted) << "twice: plain again";
    EXPECT_EQ (stored ("mutedColors"), "0") << "written both times";
    EXPECT_EQ (body().currentTheme(), qb::ui::Theme::forId (qb::ui::ThemeId::aqua, false));

    choose (5);
    // Item 5 is index 4, which is both the theme now set and the number stored.
    EXPECT_EQ (body().themeId, qb::ui::ThemeId::neutral);
    EXPECT_EQ (stored ("themeId"), "4");
    EXPECT_EQ (eq->theme, qb::ui::ThemeId::neutral);
    // One push for each of the two muted changes and one for the theme.
    EXPECT_EQ (eq->themePushes, 3);
    EXPECT_EQ (fake (kEq), eq) << "not rebuilt";
    EXPECT_EQ (cards(), cardsBefore) << "not rebuilt";
    // Samples the middle of the card 10 pixels above its bottom, where the plain panel colour is
    // expected.
    const auto cardImage = qb::test::paintComponent (*cards().front());
    EXPECT_EQ (cardImage.getPixelAt (cardImage.getWidth() / 2, cardImage.getHeight() - 10),
               body().currentTheme().panel)
        << "the cards paint in the new theme";

    const auto written = rackXml.loadFileAsString();
    // 0 is what JUCE gives when a menu closes without a choice; less one, it must not be taken for
    // a theme index of -1.
    choose (0);
    EXPECT_EQ (rackXml.loadFileAsString(), written) << "dismissing writes nothing";
    EXPECT_EQ (body().themeId, qb::ui::ThemeId::neutral);

    editor.reset();
    choose (1);
    EXPECT_EQ (rackXml.loadFileAsString(), written) << "a result after the window closed is ignored";
}

TEST_F (RackRefreshTest, TheSettingsMenuOpensBelowTheGearOnADisplay)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    open();
    // The menu is placed from the gear's position on the screen, so the window has to be on the
    // desktop first.
    editor->addToDesktop (0);
    const int before = juce::Desktop::getInstance().getNumComponents();
    // Calls the handler directly, so the menu can be looked for as soon as it returns, without
    // running the message loop.
    body().gear.onClick();
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr) << "the menu window";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before + 1);
    EXPECT_TRUE (menu->isOnDesktop());
    EXPECT_GE (menu->getWidth(), 230);
    EXPECT_GE (menu->getScreenY(), body().gear.getScreenBounds().getBottom()) << "below the gear";
    EXPECT_EQ (&menu->getLookAndFeel(), &body().lookAndFeel);

    juce::PopupMenu::dismissAllActiveMenus();
    // Closing a menu finishes through the message loop; without the pump its window could still be
    // counted.
    qb::test::pumpMessages (100);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);
    EXPECT_EQ (body().themeId, qb::ui::ThemeId::aqua) << "dismissed: nothing chosen";
    editor->removeFromDesktop();
}

TEST_F (RackRefreshTest, HidingTheWindowHidesTheEditorsAndSwitchesADelaysDisplayOff)
{
    open();
    const auto delay = add (ModuleType::Delay);
    setPower (delay, true);
    tick();
    auto* del = fake (delay);
    ASSERT_NE (del, nullptr);
    EXPECT_TRUE (del->isVisible());
    EXPECT_TRUE (qb::ui::isProcessingDisplayEnabled (*del));

    // No tick follows this call or the one that shows the window again, so both changes must
    // happen as the visibility changes.
    editor->setVisible (false);
    EXPECT_FALSE (del->isVisible());
    EXPECT_FALSE (qb::ui::isProcessingDisplayEnabled (*del));

    editor->setVisible (true);
    EXPECT_TRUE (del->isVisible()) << "the focused editor shows again";
    EXPECT_TRUE (qb::ui::isProcessingDisplayEnabled (*del));
}

TEST_F (RackRefreshTest, TheTooltipsChoiceReachesTheEmbeddedEditors)
{
    open();
    auto* eq = fake (kEq);
    ASSERT_NE (eq, nullptr);
    EXPECT_TRUE (eq->tooltips);
    body().tooltipsButton.triggerClick();
    qb::test::pumpMessages (40);
    EXPECT_FALSE (eq->tooltips);
    // The Comp's editor does not exist until now, so the choice cannot have been sent to it; it
    // must come with the context the editor is built from.
    focus (kComp);
    EXPECT_FALSE (fake (kComp)->context.tooltipsEnabled) << "a new editor starts with the choice";
}

TEST_F (RackRefreshTest, ACardShowsItsPositionAndLabelAndAClickFocusesItsModule)
{
    open();
    // The reference stays good through the loop below because focus changes keep the cards; a
    // rebuild would leave it dangling.
    auto& comp = card (kComp);
    EXPECT_EQ (comp.titleText(), "3  Comp");
    EXPECT_EQ (comp.getName(), "Comp");
    EXPECT_EQ (comp.getTooltip(), "Click to focus. Drag the grip to change processing order.");
    EXPECT_EQ (comp.getBounds(), Rect (366, 0, 183, 130));

    struct Row
    {
        const char* label;
        juce::ModifierKeys button;
        juce::Point<float> press, release;
        bool armed, focuses;
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // The rows sit on both sides of the limits: 4 pixels of movement are still a click and 5 are
    // not; a press at 20 is in the title row that arms a drag, and one at 31 is below it.
    const Row rows[] = {
        {"a click in the title row arms a drag and focuses", left, {50, 20}, {54, 20}, true, true},
        {"a click 31 pixels down never arms a drag", left, {50, 31}, {50, 31}, false, true},
        {"a release 5 pixels away is no click", left, {50, 60}, {55, 60}, false, false},
        {"the right button neither", right, {50, 20}, {50, 20}, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Back to the EQ before each row, so the Comp's focus can only come from that row's click.
        ASSERT_TRUE (processor->focusModule (kEq));
        tick();
        comp.mouseDown (qb::test::mouseEventOn (comp, row.button, 1, false, row.press));
        EXPECT_EQ (comp.dragArmed, row.armed);
        EXPECT_EQ (comp.revisionAtPress, processor->revision());
        comp.mouseUp (qb::test::mouseDragOn (comp, row.press, row.release, row.button));
        EXPECT_FALSE (comp.dragArmed);
        // Asked of the processor, where the click must take effect without waiting for a tick.
        EXPECT_EQ (processor->focusedIdentity() == kComp, row.focuses);
    }
}

TEST_F (RackRefreshTest, TheFocusedCardIsOutlinedInTheAccentColour)
{
    open();
    const auto accent = body().currentTheme().accent;
    auto accentOnLeftEdge = [&] (Cell& c)
    {
        const auto image = qb::test::paintComponent (c);
        int n = 0;
        // Follows the column at x = 2 and leaves out 20 pixels at each end, clear of the corners.
        // On a card 130 high that is 90 pixels, so more than 50 in the accent colour mean an edge
        // line and not a stray mark.
        for (int y = 20; y < image.getHeight() - 20; ++y)
            n += qb::test::colourDistance (image.getPixelAt (2, y), accent) < 40 ? 1 : 0;
        return n;
    };
    EXPECT_GT (accentOnLeftEdge (card (kEq)), 50);
    EXPECT_EQ (accentOnLeftEdge (card (kComp)), 0);
    focus (kComp);
    EXPECT_EQ (accentOnLeftEdge (card (kEq)), 0);
    EXPECT_GT (accentOnLeftEdge (card (kComp)), 50);
}

TEST_F (RackRefreshTest, AnIdleTickWithCardsAndEmbeddedEditorsRepaintsNothing)
{
    open();
    setPower (kComp, false);
    focus (kComp); // an inactive editor: its knobs are marked on every tick
    // Back to the EQ, so the ticks have a shown, active editor and a hidden, inactive one to go
    // through.
    focus (kEq);
    auto& repaints = qb::test::recordRepaints (*editor);
    // This tick settles what the focus changes left to do; its repaints are cleared before
    // counting begins.
    tick();
    repaints.clear();
    // 16 ticks take in two rereads of the chain row, which fall on every eighth, so those must not
    // repaint either when nothing changed.
    for (int i = 0; i < 16; ++i)
        tick();
    EXPECT_EQ (repaints.count(), 0) << repaints.area().toString();

    focus (kComp);
    // Shows that the probe does record; otherwise the count of 0 above could come from a probe
    // that sees nothing.
    EXPECT_GT (repaints.count(), 0) << "a focus change is seen";
}
