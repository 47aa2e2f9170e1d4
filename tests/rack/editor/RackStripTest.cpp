// The module strip of a real rack window of stand-in modules: reordering the chain by dragging a
// card (where a drag starts, which slot it drops into, the one commit it sends, every way it ends
// without an edit) and the add menu (adding a kind, restoring a parked module, every stale choice
// ignored). Cards are 183 wide in an 820-wide window with four modules (slot centres 91, 274,
// 457 and 640); events are synthesised on the cards in their own coordinates.

#include "foundation/directory/InstanceDirectory.h"
#include "rack/editor/RackLayout.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

namespace
{
using Cell = qb::rack::ui::RackV3Editor::Impl::Cell;
using qb::test::mouseDragOn;
using qb::test::mouseEventOn;

using qb::test::kLeft;

/** A press on a card and the pointer's later positions, given in strip content pixels (the card
    moves under the pointer while it is dragged). */
struct CardPress
{
    Cell& card;
    // The default press lies 15 pixels down, a height from which a drag can start. The x of 60
    // sets the offset between pointer and card edge, so a pointer at 457 puts the card's left edge
    // at 397.
    juce::Point<float> press{60.0f, 15.0f}; ///< in the card, at the press

    void down() { card.mouseDown (mouseEventOn (card, kLeft, 1, false, press)); }
    juce::MouseEvent at (juce::Point<int> content) const
    {
        // The position is converted with where the card is now, because each drag step moves it,
        // while the press stays fixed in card coordinates. With the card at 140, content x 457
        // becomes 317 in the card. That is 257 past the press, so the card's left edge moves on to
        // 397.
        return mouseDragOn (card, press, (content - card.getPosition()).toFloat(), kLeft);
    }
    void moveTo (juce::Point<int> content) { card.mouseDrag (at (content)); }
    void upAt (juce::Point<int> content) { card.mouseUp (at (content)); }
};

// Adds slot geometry and add menu helpers to the window fixture. Tests drive the cards and the
// menu callback directly, then compare the window's state with the processor's order, focus and
// commit count.
class RackStripTest : public qb::test::FakeRackWindowTest
{
protected:
    // JUCE's desktop-wide animator. While a card slides, its bounds are in between positions, so
    // tests ask here for its destination instead.
    juce::ComponentAnimator& animator() { return juce::Desktop::getInstance().getAnimator(); }
    // Slots are laid side by side in strip content coordinates: slot 2 spans 366 to 549, with its
    // centre near 457.
    Rect slot (int i) { return {i * 183, 0, 183, 130}; }

    /** Every card sits at its slot, not moving. */
    void expectCardsAtTheirSlots()
    {
        // Checks for an immediate jump, not a slide: a card still animating fails even if its
        // destination is right. Each card is compared with the slot of its own index, so callers
        // check the card order separately.
        for (auto* c : cards())
        {
            EXPECT_FALSE (animator().isAnimating (c)) << c->getName();
            EXPECT_EQ (c->getBounds(), slot (c->index)) << c->getName();
        }
    }

    /** The add menu's callback for the chain as it is now. */
    std::function<void (int)> addMenuNow()
    {
        // The entries and the callback must share one parked list, since a restore choice is a
        // position in it. The entries are built in their own statement because the list is moved
        // away in the return. The callback belongs to the chain at this moment, so tests ask for a
        // new one after each change.
        auto parked = processor->parkedModules();
        auto entries = qb::rack::ui::addMenuEntries (processor->liveOrder().size(),
                                                     processor->sessionSnapshot().reserved, parked);
        return body().addMenuCallback (std::move (entries), std::move (parked));
    }
};
} // namespace

//==============================================================================
TEST_F (RackStripTest, ADragStartsFromTheTitleRowOnlyAfterMoreThanFivePixels)
{
    open();
    auto& color = card (kColor);
    CardPress grip{color};
    grip.down();
    // The press was at x 60, so 65 is exactly 5 pixels away, which is still no drag; one more
    // pixel starts it.
    grip.moveTo ({65, 15});
    EXPECT_EQ (body().dragCell, nullptr) << "5 pixels";
    grip.moveTo ({66, 15});
    EXPECT_EQ (body().dragCell, &color) << "6 pixels";
    EXPECT_TRUE (color.dragging);
    EXPECT_EQ (color.getX(), 6) << "the card follows the pointer";
    grip.upAt ({66, 15});
    EXPECT_EQ (body().dragCell, nullptr) << "dropped on its own slot";

    // The press is too low to start a drag, and the move of 240 pixels is far past the threshold,
    // so only the press height can be what prevents it. Focus staying on the EQ shows that the
    // release did not count as a click on Color either.
    CardPress low{color, {60.0f, 31.0f}};
    low.down();
    low.moveTo ({300, 31});
    EXPECT_EQ (body().dragCell, nullptr) << "a press 31 pixels down never drags";
    low.upAt ({300, 31});
    EXPECT_EQ (processor->focusedIdentity(), kEq) << "nor is it a click";
}

TEST_F (RackStripTest, DroppingTheFirstOfFourOnSlotTwoReordersInOneCommitFocusesItAndKeepsTheCards)
{
    open();
    const auto before = cards();
    const auto commits = processor->commitCount();
    CardPress grip{*before[0]};
    grip.down();
    // The pointer is now in slot 1, which spans 183 to 366. Going on to 457 shows that the target
    // is worked out again during the drag and not fixed at the first slot crossed.
    grip.moveTo ({200, 15});
    EXPECT_EQ (body().dragTarget, 1);
    grip.moveTo ({457, 15});
    EXPECT_EQ (body().dragTarget, 2);
    EXPECT_EQ (before[0]->getX(), 397) << "grabbed 60 pixels from its left edge";
    // The neighbours already slide to where they would end up: with Color aimed at slot 2, the
    // cards from slots 1 and 2 each shift one to the left, and the one in slot 3 is unaffected.
    EXPECT_EQ (animator().getComponentDestination (before[1]), slot (0)) << "the second moves left";
    EXPECT_EQ (animator().getComponentDestination (before[2]), slot (1)) << "the third too";
    EXPECT_EQ (animator().getComponentDestination (before[3]), slot (3)) << "the fourth stays";
    EXPECT_EQ (processor->commitCount(), commits) << "nothing sent while dragging";

    grip.upAt ({457, 15});
    EXPECT_EQ (processor->liveOrder(), (std::vector<Identity>{kEq, kComp, kColor, kLimit}));
    EXPECT_EQ (processor->commitCount(), commits + 1) << "one commit";
    EXPECT_EQ (processor->focusedIdentity(), kColor) << "the moved module is focused";
    // Pointers are compared, so this requires the same card objects in a new order, renumbered in
    // their titles, and not new cards with equal content.
    EXPECT_EQ (cards(), (std::vector<Cell*>{before[1], before[2], before[0], before[3]}));
    EXPECT_EQ (before[0]->titleText(), "3  Color");
    EXPECT_EQ (before[1]->titleText(), "1  EQ");
    EXPECT_EQ (animator().getComponentDestination (before[0]), slot (2));

    // The window reordered its cards at the drop, ahead of the processor's news. The tick must
    // recognise that change as its own: no rebuild, and no revision left pending.
    tick();
    EXPECT_EQ (cards(), (std::vector<Cell*>{before[1], before[2], before[0], before[3]})) << "not rebuilt";
    EXPECT_EQ (body().pendingRevision, 0u);
    EXPECT_EQ (body().focus, kColor);
}

TEST_F (RackStripTest,
        ADragThatEndsOutsideTheStripOnAStaleChainOrAHiddenWindowSendsNothingAndTheCardsJumpBack)
{
    juce::MemoryBlock session;
    struct Row
    {
        const char* label;
        std::function<void (CardPress&)> end;
    };
    // Each row ends the same drag, Color held over slot 2, in its own way. The last row sends no
    // release at all, so hiding the window has to end the drag by itself.
    const Row rows[] = {
        {"released below the strip",
         [] (CardPress& g) {
             g.upAt ({457, 200});
         }},
        {"released after the strip scrolled it out of view",
         [] (CardPress& g) {
             g.upAt ({800, 15});
         }},
        {"the revision moved (a focus elsewhere)",
         [this] (CardPress& g)
         {
             // Focusing changes the revision but not the order, so the drop has to be refused
             // because of the revision alone.
             ASSERT_TRUE (processor->focusModule (kLimit));
             g.upAt ({457, 15});
         }},
        {"the host loaded a session",
         [&] (CardPress& g)
         {
             // The session loaded is the one saved at the start of this row, so the chain comes
             // back in the same order. A check that compared only the order would miss the load
             // and let the drop through.
             processor->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
             g.upAt ({457, 15});
         }},
        {"the window was hidden", [this] (CardPress&) { editor->setVisible (false); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        open();
        // Filled before the row's action runs; the load row captures this block by reference and
        // reads it then.
        processor->getStateInformation (session);
        const auto order = processor->liveOrder();
        const auto before = cards();
        CardPress grip{*before[0]};
        grip.down();
        grip.moveTo ({457, 15});
        ASSERT_EQ (body().dragCell, before[0]);
        const auto commits = processor->commitCount();

        row.end (grip);
        EXPECT_EQ (body().dragCell, nullptr);
        EXPECT_EQ (processor->liveOrder(), order) << "no reorder";
        // The load may add one commit of its own, so the count has an upper bound here, and the
        // unchanged order is what proves that no reorder was sent.
        EXPECT_LE (processor->commitCount(), commits + 1) << "only the host's own load";
        EXPECT_EQ (cards(), before);
        expectCardsAtTheirSlots();
        EXPECT_FALSE (before[0]->dragging);
    }
}

TEST_F (RackStripTest, AHostLoadDuringADragEndsItAtTheNextTick)
{
    open();
    juce::MemoryBlock session;
    processor->getStateInformation (session);
    CardPress grip{card (kColor)};
    grip.down();
    grip.moveTo ({457, 15});
    // No release follows the load, so the tick alone has to notice that the chain was replaced
    // under the drag and drop it.
    processor->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    tick();
    EXPECT_EQ (body().dragCell, nullptr);
    EXPECT_EQ (processor->liveOrder(), (std::vector<Identity>{kColor, kEq, kComp, kLimit}));
}

TEST_F (RackStripTest, EscapeSlidesTheCardsBackAndASecondEscapeClosesThePanel)
{
    open();
    // The panel is opened first so that Escape has two things it could end, which makes the order
    // between them visible.
    editor->setInstancesOpen (true);
    const auto before = cards();
    const auto commits = processor->commitCount();
    CardPress grip{*before[0]};
    grip.down();
    grip.moveTo ({457, 15});
    ASSERT_NE (body().dragCell, nullptr);

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (body().dragCell, nullptr);
    EXPECT_TRUE (editor->instancesOpen()) << "the first Escape ends the drag only";
    for (auto* c : before)
        EXPECT_EQ (animator().getComponentDestination (c), slot (c->index)) << "sliding home";
    EXPECT_EQ (processor->commitCount(), commits);

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->instancesOpen());
}

//==============================================================================
TEST_F (RackStripTest, TheAddMenuAddsAKindAtItsLowestFreeOrdinalOffAndFocusedAndRestoresAParkedModule)
{
    open();
    // Choice 4 is the Gate entry. No Gate exists yet, so the new one gets ordinal 1.
    addMenuNow() (4); // Gate
    const Identity gate{ModuleType::Gate, 1};
    EXPECT_EQ (processor->liveOrder().back(), gate);
    EXPECT_FALSE (processor->powered (gate)) << "new modules start inactive";
    EXPECT_EQ (processor->focusedIdentity(), gate);

    // The value is set before the module is parked, so that the restore further down can be seen
    // to bring it back.
    hostParameter (kComp, "threshold_db").setValueNotifyingHost (0.25f);
    ASSERT_TRUE (processor->removeModule (kComp));
    tick();
    addMenuNow() (2); // Comp: the first is parked, so it is reserved
    // Ordinal 1 still belongs to the parked Comp although it has left the chain. Reusing it would
    // give two modules the same identity once the parked one is restored.
    EXPECT_EQ (processor->liveOrder().back(), (Identity{ModuleType::Comp, 2}));

    addMenuNow() (qb::rack::ui::kFirstRestoreId); // the parked Comp
    EXPECT_EQ (processor->liveOrder().back(), kComp);
    EXPECT_FLOAT_EQ (hostParameter (kComp, "threshold_db").getValue(), 0.25f) << "with its settings";
    EXPECT_TRUE (processor->parkedModules().empty());
}

TEST_F (RackStripTest, AnAddMenuChoiceDoesNothingOnceTheRackMovedTheWindowShowsAnotherOrTheEntryIsOff)
{
    open();
    qb::rack::RackV3Processor other;
    struct Row
    {
        const char* label;
        std::function<void()> meanwhile;
        int choice;
    };
    // The first two rows and the last change something between opening the menu and choosing. The
    // others leave the rack alone and pass an id that has nothing to act on; with nothing parked,
    // even the first restore id is beyond the list.
    const Row rows[] = {
        {"the revision moved", [this] { ASSERT_TRUE (processor->focusModule (kLimit)); }, 4},
        {"the window shows another rack", [&] { ASSERT_TRUE (editor->selectRack (other.getInstanceId())); },
         4},
        {"the menu was dismissed", [] {}, 0},
        {"the note line", [] {}, qb::rack::ui::kNoteId},
        {"a restore entry beyond the parked list", [] {}, qb::rack::ui::kFirstRestoreId},
        {"the window closed", [this] { editor.reset(); }, 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        open();
        // The callback is taken before the row acts, so it holds the earlier state, as an open
        // menu would. In the last row it outlives the window and must not touch it.
        const auto choose = addMenuNow();
        const auto commits = processor->commitCount();
        const auto otherCommits = other.commitCount();
        row.meanwhile();
        choose (row.choice);
        EXPECT_EQ (processor->commitCount(), commits);
        // The other rack is counted too, since a choice made for the first rack must not land in
        // the one now shown.
        EXPECT_EQ (other.commitCount(), otherCommits);
    }

    // A full chain: every entry is off.
    open();
    for (const auto type : {ModuleType::Gate, ModuleType::DeEss, ModuleType::Delay, ModuleType::Attack})
        add (type);
    // Four modules plus four make eight. Parking Comp and adding Image brings the chain back to
    // eight with one module parked, so the restore id now names a real entry and is refused only
    // because the chain is full.
    ASSERT_TRUE (processor->removeModule (kComp));
    add (ModuleType::Image);
    ASSERT_EQ (processor->liveOrder().size(), 8u);
    const auto commits = processor->commitCount();
    for (const int choice : {1, 9, qb::rack::ui::kFirstRestoreId})
        addMenuNow() (choice);
    EXPECT_EQ (processor->commitCount(), commits);
}

TEST_F (RackStripTest, TheAddSlotOpensItsMenuOnADisplay)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    open();
    editor->addToDesktop (0);
    const auto commits = processor->commitCount();
    body().addSlot.onClick();
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    EXPECT_GE (menu->getWidth(), 250);
    EXPECT_EQ (&menu->getLookAndFeel(), &body().lookAndFeel);
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu reports its dismissal through the message loop, so messages must run before the
    // commit count means anything.
    qb::test::pumpMessages (100);
    EXPECT_EQ (processor->commitCount(), commits) << "dismissed: nothing added";
    editor->removeFromDesktop();
}

TEST_F (RackStripTest, TheFocusedCardIsInViewAfterEverySizePresetResizeAndPanelChange)
{
    // Eight cards need 1464 pixels and the last one starts at 1281, so the strip has to scroll to
    // show it.
    const auto large = qb::rack::ui::layout::presetWindowSize (2);
    open ({large.x, large.y});
    for (const auto type : {ModuleType::Gate, ModuleType::DeEss, ModuleType::Image, ModuleType::Attack})
        add (type);
    ASSERT_EQ (body().stripModuleCount(), 8);
    const auto last = cards().back()->identity;
    focus (last);

    auto& strip = body().stripViewport;
    /** How many pixels of the focused card the strip hides (0: the whole card shows). */
    auto hiddenOfFocused = [&]
    {
        // The card is looked up by identity on each call, so a rebuilt strip leaves no stale
        // pointer. Card and view are both in content coordinates: a view ending at 1400 would hide
        // 64 pixels of a card ending at 1464.
        const auto& c = card (last);
        const auto view = strip.getViewArea();
        return c.getWidth() - c.getBounds().getIntersection (view).getWidth();
    };
    ASSERT_EQ (hiddenOfFocused(), 0) << "a new focus is revealed";
    ASSERT_GT (strip.getViewPositionX(), 0) << "by scrolling";

    struct Step
    {
        const char* label;
        std::function<void()> act;
    };
    // Item ids are the preset index plus one, because JUCE keeps id 0 for no selection. The
    // synchronous notification resizes the window before the call returns.
    auto choosePreset = [&] (int index)
    { body().sizeBox.setSelectedId (index + 1, juce::sendNotificationSync); };
    // The steps build on each other, starting from Large, so each choice is a real change; the
    // order should be kept.
    const Step steps[] = {
        {"Large to Medium in the size box", [&] { choosePreset (1); }},
        {"Medium to Small", [&] { choosePreset (0); }},
        {"Small to Large", [&] { choosePreset (2); }},
        {"the window made narrower",
         [&] { editor->setSize (editor->getWidth() - 250, editor->getHeight()); }},
        {"the instance panel opened", [&] { body().instancesButton.triggerClick(); }},
        {"the instance panel closed", [&] { body().instancesButton.triggerClick(); }},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        step.act();
        // A triggered click is delivered as a message, so the panel has not changed until the loop
        // runs; the tick then lets the window catch up before the view is measured.
        qb::test::pumpMessages (20);
        tick();
        EXPECT_EQ (hiddenOfFocused(), 0) << "view " << strip.getViewArea().toString().toStdString()
                                         << ", card " << card (last).getBounds().toString().toStdString();
    }
}
