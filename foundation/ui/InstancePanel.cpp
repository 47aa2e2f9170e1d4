/*
 * Keeps one child component per instance row and turns clicks, keys and inline edits into the
 * owner's onSelect and onRename callbacks. refresh pulls the rows, rebuildRowComponents matches
 * them to existing components by id, and each component gets a copy of what it shows. A rename
 * goes from the row's editor through commit to onRename, and the new name appears only once the
 * owner refreshes the rows. Either callback may rebuild the panel and delete the row that made the
 * call, so code after a callback must allow for that.
 */
#include "foundation/ui/InstancePanel.h"
#include "foundation/ui/OpenedWindows.h"

#include "foundation/directory/InstanceName.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/FocusRing.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SwallowedPress.h"

#include <algorithm>

namespace qb::ui
{
namespace
{
constexpr int kTextInset = 8;
constexpr int kOwnDotIndent = 12;

// Arrows and Return with a modifier are left unhandled by keyPressed, so a parent may use them.
bool plain (const juce::KeyPress& key)
{
    return !key.getModifiers().isAnyModifierKeyDown();
}
} // namespace

//==============================================================================
InstancePanel::InstancePanel (const Theme& t)
    : theme (t)
{
    // Its keys (arrows, Return, F2) act on the row it highlights, which shows where they go.
    setWantsKeyboardFocus (true);
    getProperties().set (kShowsKeyboardFocus, true);
    setInterceptsMouseClicks (true, true);
}

InstancePanel::~InstancePanel()
{
    // Rows go first; each deletes an open editor without reporting it.
    rowComponents.clear();
}

void InstancePanel::setRowSource (RowSource source)
{
    rowSource = std::move (source);
}

void InstancePanel::refresh()
{
    rows = rowSource ? rowSource() : Rows{};
    rebuildRowComponents();
}

void InstancePanel::setCurrentUuid (const juce::Uuid& id)
{
    currentUuid = id;
    // Each row holds a copy of its current mark, so the rows must be set again for the tint to
    // move.
    rebuildRowComponents();
}

void InstancePanel::setHighlightedIndex (int index)
{
    // The index is stored unchecked: one outside the rows highlights nothing, and keyPressed
    // checks the range before using it.
    highlightedIndex = index;
    applyHighlight();
}

void InstancePanel::refreshTheme()
{
    for (auto& c : rowComponents)
        c->repaint();
    repaint();
}

// The current mark is worked out here from currentUuid on each call and is not stored in the rows.
InstancePanel::DisplayRow InstancePanel::rowAt (int index) const
{
    if (index < 0 || index >= getNumRows())
        return {juce::Uuid::null(), {}, false, false};
    const auto& r = rows[static_cast<size_t> (index)];
    return {r.id, r.name, r.isOwn, r.id == currentUuid};
}

InstancePanel::RowComponent* InstancePanel::rowComponent (int index) const
{
    if (index < 0 || index >= static_cast<int> (rowComponents.size()))
        return nullptr;
    return rowComponents[static_cast<size_t> (index)].get();
}

// Components are reused by id, so a refresh during a rename does not close the editor or lose the
// typed text. Rows are placed in the source's order, whatever order the components had before.
void InstancePanel::rebuildRowComponents()
{
    std::vector<std::unique_ptr<RowComponent>> next;
    next.reserve (rows.size());

    for (int i = 0; i < getNumRows(); ++i)
    {
        const auto row = rowAt (i);
        // A component already taken leaves a null entry behind, hence the null check. If two rows
        // share an id, the first takes the old component and the second gets a new one.
        const auto existing =
            std::find_if (rowComponents.begin(), rowComponents.end(),
                          [&] (const auto& c) { return c != nullptr && c->shown().id == row.id; });

        std::unique_ptr<RowComponent> component;
        if (existing != rowComponents.end())
        {
            component = std::move (*existing); // keeps an open rename editor as it is
        }
        else
        {
            component = std::make_unique<RowComponent> (*this, theme);
            addAndMakeVisible (*component);
        }
        component->set (row);
        next.push_back (std::move (component));
    }

    // The new list is in place before the leftover components are deleted, so anything their
    // deletion sets off finds the panel complete.
    rowComponents.swap (next);
    next.clear(); // the components whose instance has gone

    // The highlight follows the position, not the instance. With row 4 highlighted and only three
    // rows left it is dropped; if the rows change order it stays at the same index.
    if (highlightedIndex >= getNumRows())
        highlightedIndex = -1;
    applyHighlight();
    // The panel's own size has not changed, so JUCE would not call this, and new or moved rows
    // would keep wrong bounds.
    resized();
    repaint();
}

void InstancePanel::applyHighlight()
{
    for (size_t i = 0; i < rowComponents.size(); ++i)
        rowComponents[i]->setHighlighted (static_cast<int> (i) == highlightedIndex);
}

bool InstancePanel::keyPressed (const juce::KeyPress& key)
{
    // Without rows the keys have nothing to act on and are passed on.
    if (rows.empty())
        return false;

    const auto last = getNumRows() - 1;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey && plain (key))
    {
        // Wraps upwards: with four rows, 2 goes to 1, while 0 and no highlight (-1) both go to 3.
        setHighlightedIndex (highlightedIndex > 0 ? highlightedIndex - 1 : last);
        return true;
    }
    if (code == juce::KeyPress::downKey && plain (key))
    {
        // Wraps downwards: the last row and no highlight both go to 0.
        setHighlightedIndex (highlightedIndex < 0 || highlightedIndex >= last ? 0 : highlightedIndex + 1);
        return true;
    }
    if (code == juce::KeyPress::returnKey && plain (key))
    {
        // The callback takes the id by value, so a refresh inside it cannot pull the id away.
        if (highlightedIndex >= 0 && highlightedIndex <= last && onSelect)
            onSelect (rows[static_cast<size_t> (highlightedIndex)].id);
        // Return counts as handled even when no row is highlighted.
        return true;
    }
    // Unlike the other keys, F2 works with modifiers held. Without a highlight rowComponent gives
    // null and nothing opens.
    if (code == juce::KeyPress::F2Key)
    {
        if (auto* c = rowComponent (highlightedIndex))
            c->beginEdit();
        return true;
    }
    return false;
}

void InstancePanel::paint (juce::Graphics& g)
{
    g.fillAll (theme.backgroundRaised.withAlpha (0.98f));
    g.setColour (theme.hairline);
    g.drawVerticalLine (getWidth() - 1, 0.0f, static_cast<float> (getHeight()));

    const auto header = juce::Rectangle<int> (0, 0, getWidth(), std::min (kHeaderHeight, getHeight()));
    g.setColour (theme.textDim);
    g.setFont (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.drawText (juce::String ("Instances").toUpperCase(), header.reduced (kTextInset, 0),
                juce::Justification::centredLeft, false);
}

void InstancePanel::resized()
{
    auto y = std::min (kHeaderHeight, getHeight());
    for (auto& c : rowComponents)
    {
        // Rows that do not fit are cut off, then get no height. In a panel 70 high the header
        // takes 24, the first row 28, the second the remaining 18 and any further row 0.
        const auto slot = std::max (std::min (kRowHeight, getHeight() - y), 0);
        c->setBounds (juce::Rectangle<int> (0, y, getWidth(), slot).reduced (2, 1));
        y += slot;
    }
}

void InstancePanel::showRowMenu (RowComponent& row, juce::PopupMenu menu, std::function<void (int)> onResult)
{
    qb::ui::opened_windows::showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&row),
                                      std::move (onResult));
}

//==============================================================================
InstancePanel::RowComponent::RowComponent (InstancePanel& p, const Theme& t)
    : panel (p)
    , theme (t)
{
    setInterceptsMouseClicks (true, false);
}

InstancePanel::RowComponent::~RowComponent()
{
    // The returned editor is deleted at once, after it has stopped listening to this row.
    takeEditor();
}

void InstancePanel::RowComponent::set (const DisplayRow& newRow)
{
    row = newRow;
    repaint();
}

void InstancePanel::RowComponent::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;
    highlighted = shouldBeHighlighted;
    repaint();
}

// Hands the editor to the caller and leaves nameEditor null, which is what makes commit do nothing
// and paint draw the name again.
std::unique_ptr<juce::TextEditor> InstancePanel::RowComponent::takeEditor()
{
    auto editor = std::move (nameEditor);
    if (editor != nullptr)
        editor->removeListener (this); // its focus loss while being deleted must not commit
    return editor;
}

juce::Rectangle<int> InstancePanel::RowComponent::editorBounds() const
{
    return getLocalBounds().reduced (4, 3);
}

void InstancePanel::RowComponent::beginEdit()
{
    // An open editor is dropped with its text, and the new one starts from the row's name.
    takeEditor().reset();

    nameEditor = std::make_unique<juce::TextEditor> (juce::String(), 0);
    auto& editor = *nameEditor;
    editor.setFont (type::semiBoldAt (12.5f));
    editor.setInputRestrictions (qb::directory::kMaxInstanceNameLength);
    // False keeps the editor from announcing this text as a change.
    editor.setText (row.name, false);
    editor.setColour (juce::TextEditor::backgroundColourId, theme.surface);
    editor.setColour (juce::TextEditor::textColourId, theme.text);
    editor.setColour (juce::TextEditor::outlineColourId, theme.accent);
    editor.addListener (this);
    addAndMakeVisible (editor);
    editor.setBounds (editorBounds());
    grabFocusWhenShowing (editor);
    // With the whole name selected, the first character typed replaces it.
    editor.selectAll();
    repaint();
}

void InstancePanel::RowComponent::commit()
{
    if (nameEditor == nullptr)
        return;

    // The text is read before the editor is deleted. Closing the editor before the callback means
    // that a focus loss caused by the callback finds nothing left to commit, so an edit is
    // reported once.
    const auto text = qb::directory::typedInstanceName (nameEditor->getText());
    takeEditor().reset();

    // The callback may rebuild the panel; this row may be gone when it returns.
    juce::Component::SafePointer<RowComponent> safe (this);
    if (panel.onRename)
        panel.onRename (row.id, text);
    if (safe != nullptr)
        repaint();
}

juce::PopupMenu InstancePanel::RowComponent::contextMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, "Rename", true, false);
    return menu;
}

void InstancePanel::RowComponent::showContextMenu()
{
    // A refresh may delete this row while the menu is open, so the result is checked against a
    // safe pointer.
    juce::Component::SafePointer<RowComponent> safe (this);
    panel.showRowMenu (*this, contextMenu(),
                       [safe] (int result)
                       {
                           if (result == 1 && safe != nullptr)
                               safe->beginEdit();
                       });
}

void InstancePanel::RowComponent::mouseDown (const juce::MouseEvent& event)
{
    // While the name is being edited, a press neither selects the row nor opens the menu.
    if (nameEditor != nullptr)
        return;

    // A press that opens the menu does not select the row.
    if (event.mods.isRightButtonDown() || MacModifiers::from (event.mods).control)
    {
        showContextMenu();
        return;
    }
    // Kept as the last step, since the owner may delete this row inside the callback.
    if (panel.onSelect)
        panel.onSelect (row.id);
}

// A press selects through mouseDown before the double-click arrives. If the owner rebuilds on that
// selection, the component survives because its id is unchanged, and the rename opens on the same
// row.
void InstancePanel::RowComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Its first press closed a menu: the second was a click of its own.
    if (!SwallowedPress::madeTheDoubleClick (event))
        beginEdit();
}

void InstancePanel::RowComponent::paint (juce::Graphics& g)
{
    // The open editor stands in for the tint, the dot and the name.
    if (nameEditor != nullptr)
        return;

    const auto bounds = getLocalBounds().toFloat();
    if (row.isCurrent)
    {
        g.setColour (theme.accent.withAlpha (0.18f));
        g.fillRoundedRectangle (bounds.reduced (2.0f), 4.0f);
    }
    // Drawn over the tint, so a row that is both current and highlighted shows both.
    if (highlighted)
    {
        g.setColour (theme.accent.withAlpha (0.6f));
        g.drawRoundedRectangle (bounds.reduced (1.5f), 4.0f, 1.2f);
    }

    auto textArea = getLocalBounds().reduced (kTextInset, 0);
    // The dot is 6 wide and starts at the text inset of 8. The name then moves right by 12, from 8
    // to 20, so it clears the dot.
    if (row.isOwn)
    {
        g.setColour (theme.accent);
        g.fillEllipse (static_cast<float> (textArea.getX()), static_cast<float> (getHeight() / 2 - 3), 6.0f,
                       6.0f);
        textArea.removeFromLeft (kOwnDotIndent);
    }

    g.setColour (row.isCurrent ? theme.accent : theme.text);
    g.setFont (type::semiBoldAt (12.5f));
    g.drawText (row.name, textArea, juce::Justification::centredLeft, true);
}

void InstancePanel::RowComponent::resized()
{
    if (nameEditor != nullptr)
        nameEditor->setBounds (editorBounds());
}

void InstancePanel::RowComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    commit();
}

void InstancePanel::RowComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // The typed text is dropped without a report, and the row's own name, never touched by the
    // edit, is drawn again.
    takeEditor().reset();
    repaint();
}

void InstancePanel::RowComponent::textEditorFocusLost (juce::TextEditor& editor)
{
    // Told late: a focus that came back meanwhile (the window's, taken back) keeps the name open.
    if (editor.hasKeyboardFocus (false))
        return;
    // Leaving the field keeps the typed name, just as Return does; only Escape discards it.
    commit();
}

} // namespace qb::ui
