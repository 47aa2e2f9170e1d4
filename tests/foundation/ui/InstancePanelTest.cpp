/*
 * Drives an instance panel by calling its key, mouse and edit handlers directly and checks what it
 * reports back, which rows it keeps and what it paints. The fixture owns a plain list that the
 * panel reads through its row source: a test changes the list, calls refresh and then looks at the
 * row components. Selections and renames come back through two callbacks into vectors, and a
 * derived panel catches the row menu so that a test can answer it. Return and Escape in a name
 * editor take effect through posted messages, so those tests pump the queue before they look. The
 * last test needs a real window, because it depends on keyboard focus.
 */
#include "foundation/ui/InstancePanel.h"

#include "foundation/directory/InstanceName.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

using namespace qb::ui;
using qb::directory::InstanceRow;
using qb::test::colourDistance;

namespace
{
/** A panel whose row menus are recorded instead of opened on screen. */
struct RecordingPanel : InstancePanel
{
    using InstancePanel::InstancePanel;

    // Counts the menus asked for; pending keeps the answer callback of the latest one, for the
    // test to call with an item id.
    int menusShown = 0;
    std::function<void (int)> pending;

    // Takes the place of opening a menu. The row and the menu are ignored here, and nothing
    // happens to the row until a test calls pending.
    void showRowMenu (RowComponent&, juce::PopupMenu, std::function<void (int)> onResult) override
    {
        ++menusShown;
        pending = std::move (onResult);
    }
};

// A panel wired to a list that the test controls. The panel is declared after the theme and
// look-and-feel it uses, so it is destroyed before them.
struct PanelFixture : ::testing::Test
{
    Theme theme = Theme::forId (ThemeId::aqua);
    StudioGlassLookAndFeel lf{theme};
    // What the row source returns. Tests call refresh after changing it, so that the panel takes
    // up the change.
    std::vector<InstanceRow> source;
    RecordingPanel panel{theme};
    // Every id passed to onSelect and, below, every id and name passed to onRename, in the order
    // of the calls. Their sizes show whether something was reported twice or not at all.
    std::vector<juce::Uuid> selected;
    std::vector<std::pair<juce::Uuid, juce::String>> renamed;

    void SetUp() override
    {
        panel.setLookAndFeel (&lf);
        panel.setSize (200, 300);
        panel.onSelect = [this] (juce::Uuid id) { selected.push_back (id); };
        panel.onRename = [this] (juce::Uuid id, juce::String name) { renamed.emplace_back (id, name); };
        // Returns a copy of the list as it stands at the time of the call, so later edits to the
        // list are seen by the next call.
        panel.setRowSource ([this] { return source; });
    }

    // Detaches the look-and-feel while both objects are still alive.
    void TearDown() override { panel.setLookAndFeel (nullptr); }

    // Appends n rows and refreshes. Names continue from the current count: on an empty list,
    // addRows (2) gives "Rack 1" and "Rack 2".
    void addRows (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            InstanceRow row;
            row.name = "Rack " + juce::String (source.size() + 1);
            source.push_back (row);
        }
        panel.refresh();
    }

    // Hands a key straight to the panel, so neither a window nor focus is needed. The result says
    // whether the panel used the key, which is a separate matter from whether the key changed
    // anything.
    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return panel.keyPressed (juce::KeyPress (keyCode, mods, 0));
    }
};
} // namespace

TEST_F (PanelFixture, ArrowKeysWrapAroundTheRows)
{
    addRows (4);
    EXPECT_EQ (panel.getHighlightedIndex(), -1);

    struct Step
    {
        int key;
        int expected;
    };
    // Each step starts where the previous one ended. From no highlight (-1), up goes to the last
    // row, 3; down from there wraps to 0, and up from 0 wraps back to 3.
    const Step steps[] = {
        {juce::KeyPress::upKey, 3},   {juce::KeyPress::downKey, 0}, {juce::KeyPress::upKey, 3},
        {juce::KeyPress::downKey, 0}, {juce::KeyPress::downKey, 1}, {juce::KeyPress::upKey, 0},
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE (press (step.key));
        EXPECT_EQ (panel.getHighlightedIndex(), step.expected);
        // Checks all four rows, so a highlight left behind on the previous row would show.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (panel.rowComponent (i)->isHighlighted(), i == step.expected);
    }

    // With nothing highlighted, down starts at the first row, just as up started at the last.
    panel.setHighlightedIndex (-1);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (panel.getHighlightedIndex(), 0);

    // With a modifier the arrows are not the panel's.
    EXPECT_FALSE (press (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (panel.getHighlightedIndex(), 0);
    EXPECT_FALSE (press ('a'));
}

TEST_F (PanelFixture, ReturnSelectsTheHighlightedRowAndIsUsedEvenWithoutOne)
{
    addRows (3);
    // With rows but no highlight, Return counts as used although nothing is selected.
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (selected.empty());

    panel.setHighlightedIndex (1);
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    ASSERT_EQ (selected.size(), 1u);
    EXPECT_EQ (selected[0], source[1].id);

    // The callback is optional: without it Return still counts as used.
    panel.onSelect = nullptr;
    EXPECT_TRUE (press (juce::KeyPress::returnKey));

    // With no rows at all, the panel passes on the same keys that it used before.
    source.clear();
    panel.refresh();
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    EXPECT_FALSE (press (juce::KeyPress::F2Key));
}

TEST_F (PanelFixture, F2WithAnyModifierRenamesAndCommitReportsTheTrimmedText)
{
    addRows (2);
    EXPECT_TRUE (press (juce::KeyPress::F2Key)); // no highlight: used, nothing opens
    EXPECT_EQ (panel.rowComponent (0)->editor(), nullptr);

    panel.setHighlightedIndex (1);
    // Shift does not stop F2, whereas it does stop the arrow keys.
    EXPECT_TRUE (press (juce::KeyPress::F2Key, juce::ModifierKeys::shiftModifier));
    auto* row = panel.rowComponent (1);
    ASSERT_NE (row->editor(), nullptr);
    EXPECT_EQ (row->editor()->getText(), "Rack 2");
    EXPECT_EQ (row->editor()->getBounds(), row->getLocalBounds().reduced (4, 3));
    EXPECT_EQ (row->editor()->findColour (juce::TextEditor::outlineColourId), theme.accent);

    row->editor()->setText ("  Lead vocal  ");
    row->commit();
    EXPECT_EQ (row->editor(), nullptr);
    ASSERT_EQ (renamed.size(), 1u);
    EXPECT_EQ (renamed[0].first, source[1].id);
    EXPECT_EQ (renamed[0].second, "Lead vocal");

    // An empty text is reported as a rename too, not treated as a cancelled edit.
    row->beginEdit();
    row->editor()->setText ("");
    row->commit();
    ASSERT_EQ (renamed.size(), 2u);
    EXPECT_EQ (renamed[1].second, ""); // clears the custom name

    row->commit(); // nothing open: nothing reported
    EXPECT_EQ (renamed.size(), 2u);
}

TEST_F (PanelFixture, ACommittedRenameIsTheTypedNameRulesNameAndTheFieldTakesNoMoreThanItKeeps)
{
    addRows (1);
    panel.setHighlightedIndex (0);
    const juce::String kana = juce::String::fromUTF8 ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab");
    struct Row
    {
        const char* label;
        juce::String typed, reported;
    };
    // Each row gives a typed text and the name it must become. In the first, the leading tab is
    // trimmed, the inner tab turns into a space and the control character goes, which leaves "Bass
    // DI".
    const std::vector<Row> rows = {
        {"tabs and a control character", "\tBass\tDI\x1b", "Bass DI"},
        {"any script", " " + kana + " ", kana},
        {"longer than the bound", juce::String::repeatedString ("x", 100),
         juce::String::repeatedString ("x", qb::directory::kMaxInstanceNameLength)},
        // Embeddings, overrides and isolates could show the name reversed: dropped, and not
        // counted; the direction marks reorder nothing and stay.
        {"bidirectional controls",
         juce::String::fromUTF8 ("\xe2\x80\xae"
                                 "Kcab\xe2\x80\xac Vox\xe2\x81\xa6 1\xe2\x81\xa9 \xe2\x80\xab"),
         "Kcab Vox 1"},
        {"a direction mark", juce::String::fromUTF8 ("Vox\xe2\x80\x8f 1"),
         juce::String::fromUTF8 ("Vox\xe2\x80\x8f 1")},
        {"bidirectional controls do not count towards the bound",
         juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x80\xaa"), 10) +
             juce::String::repeatedString ("x", qb::directory::kMaxInstanceNameLength),
         juce::String::repeatedString ("x", qb::directory::kMaxInstanceNameLength)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Emptied for each row, so that entry 0 is always this row's report.
        renamed.clear();
        // The highlight on row 0 lasts from one pass to the next. The fixture does not write the
        // new name into its list, so an earlier pass has no effect on the source row.
        ASSERT_TRUE (press (juce::KeyPress::F2Key));
        auto* editor = panel.rowComponent (0)->editor();
        ASSERT_NE (editor, nullptr);
        editor->setText (row.typed);
        panel.rowComponent (0)->commit();
        ASSERT_EQ (renamed.size(), 1u);
        EXPECT_EQ (renamed[0].second, row.reported);
        // Compares with the shared rule as well as with the fixed text, so the panel and
        // typedInstanceName cannot drift apart unnoticed.
        EXPECT_EQ (renamed[0].second, qb::directory::typedInstanceName (row.typed));
    }

    // Typing (or pasting) stops at the bound, so the field never shows what the name drops.
    ASSERT_TRUE (press (juce::KeyPress::F2Key));
    auto* editor = panel.rowComponent (0)->editor();
    ASSERT_NE (editor, nullptr);
    // Selects the old name so that the insertion replaces it; otherwise its characters would be
    // part of the expected text.
    editor->selectAll();
    // insertTextAtCaret goes through the editor's input filter, as typing does. setText, used in
    // the loop above, bypasses it, so there the shortening falls to the commit.
    editor->insertTextAtCaret (juce::String::repeatedString ("y", 100));
    EXPECT_EQ (editor->getText(), juce::String::repeatedString ("y", qb::directory::kMaxInstanceNameLength));
}

TEST_F (PanelFixture, EscapeDiscardsTheEditAndReportsNothing)
{
    addRows (1);
    auto* row = panel.rowComponent (0);
    row->beginEdit();
    row->editor()->setText ("Changed");
    row->editor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // JUCE's text editor announces Escape and Return through a posted message, so the edit closes
    // only once the queue has run.
    qb::test::pumpMessages();
    EXPECT_EQ (row->editor(), nullptr);
    EXPECT_TRUE (renamed.empty());

    // Return in the editor commits.
    row->beginEdit();
    row->editor()->setText ("Bus");
    row->editor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    qb::test::pumpMessages();
    EXPECT_EQ (row->editor(), nullptr);
    ASSERT_EQ (renamed.size(), 1u);
    EXPECT_EQ (renamed[0].second, "Bus");
}

TEST_F (PanelFixture, ClicksSelectAndClicksOnAnOpenEditorDoNothing)
{
    addRows (2);
    auto* row = panel.rowComponent (0);
    // Selection happens on the press itself; no release is sent.
    row->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ (selected.size(), 1u);
    EXPECT_EQ (selected[0], source[0].id);
    EXPECT_EQ (panel.getHighlightedIndex(), -1); // the highlight does not follow the mouse

    row->mouseDoubleClick (qb::test::mouseEventOn (*row, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_NE (row->editor(), nullptr);
    row->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::leftButtonModifier));
    row->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::rightButtonModifier));
    // Still one selection: neither the double click nor the two presses on the row with the open
    // editor added another, and the right press asked for no menu.
    EXPECT_EQ (selected.size(), 1u);
    EXPECT_EQ (panel.menusShown, 0);

    // The second row has no editor open, so its press takes the selecting path and must cope with
    // a missing callback.
    panel.onSelect = nullptr;
    panel.rowComponent (1)->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::leftButtonModifier));
}

TEST_F (PanelFixture, ARightClickOpensTheRenameMenu)
{
    addRows (1);
    auto* row = panel.rowComponent (0);

    // Kept in a variable because the iterator walks this menu's own items and must not outlive it.
    const auto menu = row->contextMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, 1);
    EXPECT_EQ (items.getItem().text, "Rename");
    EXPECT_TRUE (items.getItem().isEnabled);
    EXPECT_FALSE (items.getItem().isTicked);
    EXPECT_FALSE (items.next());

    row->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (selected.empty());
    ASSERT_EQ (panel.menusShown, 1);
    // JUCE gives 0 as the result of a menu closed without a choice.
    panel.pending (0); // dismissed: nothing
    EXPECT_EQ (row->editor(), nullptr);

    row->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::rightButtonModifier));
    panel.pending (1); // "Rename"
    ASSERT_NE (row->editor(), nullptr);
    EXPECT_EQ (row->editor()->getText(), source[0].name);
    // Closes the editor again, since a right press on a row with an open editor asks for no menu,
    // and the next part needs one.
    row->editor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    qb::test::pumpMessages();
    EXPECT_EQ (row->editor(), nullptr);

    // A row removed while its menu is open ignores a later "Rename".
    row->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::rightButtonModifier));
    // A copy of the callback is called after the refresh has removed its row, so the callback must
    // notice that the row is gone.
    auto pending = panel.pending;
    source.clear();
    panel.refresh();
    pending (1);
    EXPECT_EQ (panel.getNumRows(), 0);
}

TEST_F (PanelFixture, ARefreshKeepsTheSurvivingRowsWithTheirEditorsAndDropsAHighlightThatNoLongerFits)
{
    addRows (3);
    // The component addresses are kept to show below that a refresh reuses the components and does
    // not build new ones.
    auto* first = panel.rowComponent (0);
    auto* third = panel.rowComponent (2);
    third->beginEdit();
    third->editor()->setText ("typing");
    panel.setHighlightedIndex (2);

    // Changes the first row's name and, by erasing the second, the third row's position. Both
    // components must survive, so neither name nor position can be what ties a row to its
    // component.
    source[0].name = "Renamed elsewhere";
    source.erase (source.begin() + 1);
    panel.refresh();

    ASSERT_EQ (panel.getNumRows(), 2);
    EXPECT_EQ (panel.rowComponent (0), first);
    EXPECT_EQ (panel.rowComponent (1), third);
    EXPECT_EQ (panel.rowComponent (0)->shown().name, "Renamed elsewhere");
    ASSERT_NE (third->editor(), nullptr);
    EXPECT_EQ (third->editor()->getText(), "typing");
    // The highlight is an index and does not follow its row: index 2 no longer exists among two
    // rows, so it is dropped, although the row that had it lives on at index 1.
    EXPECT_EQ (panel.getHighlightedIndex(), -1);
    EXPECT_FALSE (third->isHighlighted());
    EXPECT_EQ (panel.getNumChildComponents(), 2);
    // An index past the end or below zero gives a null pointer, so callers have to check.
    EXPECT_EQ (panel.rowComponent (2), nullptr);
    EXPECT_EQ (panel.rowComponent (-1), nullptr);
}

TEST_F (PanelFixture, RowsTakeTwentyEightPixelSlotsBelowTheHeaderUntilNothingIsLeft)
{
    // Slots start at 24 + 28 * i, and a row is inset by 2 at the sides and 1 above and below, so
    // row 1 starts at 24 + 28 + 1 = 53. At a height of 100 the third slot has 20 pixels left,
    // which makes a row of 18, and the fourth has none.
    panel.setSize (200, 100);
    addRows (4);
    EXPECT_EQ (panel.rowComponent (0)->getBounds(), juce::Rectangle<int> (2, 25, 196, 26));
    EXPECT_EQ (panel.rowComponent (1)->getBounds(), juce::Rectangle<int> (2, 53, 196, 26));
    EXPECT_EQ (panel.rowComponent (2)->getBounds(), juce::Rectangle<int> (2, 81, 196, 18));
    EXPECT_EQ (panel.rowComponent (3)->getHeight(), 0);

    // Shorter than the header alone: the height must stop at zero and not turn negative.
    panel.setSize (200, 10);
    EXPECT_EQ (panel.rowComponent (0)->getHeight(), 0);
}

TEST_F (PanelFixture, TheOwnRowShowsADotAndTheEditedRowIsTintedWithAccentText)
{
    addRows (2);
    source[0].isOwn = true;
    panel.refresh();
    // Row 0 is now both own and current, so one painted image carries the dot and the tint, and
    // row 1 serves as the comparison with neither.
    panel.setCurrentUuid (source[0].id);

    EXPECT_TRUE (panel.rowAt (0).isOwn);
    EXPECT_TRUE (panel.rowAt (0).isCurrent);
    EXPECT_FALSE (panel.rowAt (1).isCurrent);

    const auto both = qb::test::paintComponent (*panel.rowComponent (0));
    const auto plain = qb::test::paintComponent (*panel.rowComponent (1));
    const auto h = both.getHeight();

    // The dot: diameter 6 at x = 8, top h/2 − 3.
    EXPECT_LT (colourDistance (both.getPixelAt (11, h / 2), theme.accent), 40);
    // Starting at x = 8 with a diameter of 6, the dot has its centre at x = 11, the pixel sampled
    // here. The other row must show no accent there.
    EXPECT_GT (colourDistance (plain.getPixelAt (11, h / 2), theme.accent), 100);
    // The tint inside the 2-pixel inset.
    EXPECT_GT (both.getPixelAt (150, 4).getAlpha(), 0);
    // A row that is not current leaves its background transparent.
    EXPECT_EQ (plain.getPixelAt (150, 4).getAlpha(), 0);

    // The name ("Rack 1" in accent, "Rack 2" in text) starts 12 pixels further right on the own row.
    const auto firstColumnNear = [] (const juce::Image& image, juce::Colour colour, int fromX)
    {
        // Scans column by column from the left and returns the first x that holds a pixel near the
        // colour, or -1 if there is none.
        for (int x = fromX; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (colourDistance (image.getPixelAt (x, y), colour) < 120)
                    return x;
        return -1;
    };
    // The search on the own row starts at 15 because the dot, also in the accent colour, covers x
    // = 8 to 14. Both names begin with the same letter, so the difference is the shift of the text
    // alone.
    EXPECT_NEAR (firstColumnNear (both, theme.accent, 15) - firstColumnNear (plain, theme.text, 0), 12, 1);
}

TEST_F (PanelFixture, PaintsItsHeaderAndABorderLine)
{
    addRows (1);
    const auto image = qb::test::paintComponent (panel);
    // With one row, whose slot ends at y = 52, this point shows the bare panel background.
    EXPECT_LT (colourDistance (image.getPixelAt (100, 200), theme.backgroundRaised.withAlpha (0.98f)), 6);
    EXPECT_GT (qb::test::countInked (image, {8, 0, 80, 24}, 0), 0);
    EXPECT_NE (image.getPixelAt (199, 200), image.getPixelAt (198, 200)); // the hairline on the right edge
}

TEST_F (PanelFixture, ARowSourceIsOptionalAndTheCurrentIdMatchesNothingAtFirst)
{
    // A panel that was never given a source must refresh to zero rows.
    InstancePanel empty (theme);
    empty.refresh();
    EXPECT_EQ (empty.getNumRows(), 0);

    addRows (2);
    EXPECT_FALSE (panel.rowAt (0).isCurrent);
    EXPECT_FALSE (panel.rowAt (1).isCurrent);

    // Outside the rows: an empty row, never a read past the list.
    for (const int index : {-1, 2, 1000})
    {
        // With two rows, index 2 is the first one past the end.
        SCOPED_TRACE (index);
        const auto row = panel.rowAt (index);
        EXPECT_TRUE (row.id.isNull());
        EXPECT_TRUE (row.name.isEmpty());
        EXPECT_FALSE (row.isOwn || row.isCurrent);
    }
}

TEST_F (PanelFixture, ANameToldOfALostFocusAfterItsFocusCameBackStaysOpenAndCommitsOnceTheFocusIsGone)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    // The window's focus can be lost and taken back before the name hears of the loss (a host's
    // window that took the focus as the press ended): the name is then still being typed.
    addRows (1);
    // Keyboard focus needs a native window, so this test puts the panel on the desktop and takes
    // it off again at the end.
    panel.addToDesktop (0);
    panel.setVisible (true);
    auto* row = panel.rowComponent (0);
    row->beginEdit();
    // Focus arrives some time after the edit begins, so wait for it, for up to 2000 ms. The editor
    // pointer is tested on every round, as it may be null.
    ASSERT_TRUE (qb::test::pumpUntil (
        [row] { return row->editor() != nullptr && row->editor()->hasKeyboardFocus (false); }, 2000));
    row->editor()->setText ("Lead");

    // Reports a loss by hand while the editor still has the focus, which is the state that late
    // news of a loss would meet.
    row->editor()->focusLost (juce::Component::focusChangedDirectly);
    qb::test::pumpMessages (50);
    ASSERT_NE (row->editor(), nullptr) << "a name with the focus closed";
    EXPECT_TRUE (renamed.empty());

    // Now the focus really goes, and the same edit must close and report its name exactly once.
    juce::Component::unfocusAllComponents();
    qb::test::pumpMessages (50);
    EXPECT_EQ (row->editor(), nullptr);
    ASSERT_EQ (renamed.size(), 1u);
    EXPECT_EQ (renamed[0].second, "Lead");
    panel.removeFromDesktop();
}
