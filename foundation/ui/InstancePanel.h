#pragma once

#include "foundation/directory/InstanceRow.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qb::ui
{
/** The list of plug-in instances at the side of an editor (in the rack: the racks on all
    tracks). A dot marks the instance owning the window, a tint the one being edited, and a
    keyboard highlight moves with the arrow keys. A click or Return selects, a double-click, F2
    or the "Rename" menu item renames inline. The panel pulls its rows from the owner's row
    source on refresh and reports choices through onSelect and onRename; it knows nothing of
    the directory itself. Message thread only. */
class InstancePanel : public juce::Component
{
public:
    using Rows = std::vector<qb::directory::InstanceRow>;
    using RowSource = std::function<Rows()>;

    /** What one row shows. */
    struct DisplayRow
    {
        juce::Uuid id;
        juce::String name;
        bool isOwn = false;     ///< the instance whose window this is
        bool isCurrent = false; ///< the instance being edited
    };

    class RowComponent;

    /** `theme` is read at every paint and must outlive the panel. */
    explicit InstancePanel (const Theme& theme);
    ~InstancePanel() override;

    /** Replaces the row source; nothing shows until refresh. */
    void setRowSource (RowSource source);
    /** Pulls the rows from the source (none without one) and rebuilds the row components. */
    void refresh();
    /** Marks the instance being edited and rebuilds (without pulling rows). */
    void setCurrentUuid (const juce::Uuid& id);
    /** Moves the keyboard highlight (−1 for none). */
    void setHighlightedIndex (int index);
    int getHighlightedIndex() const noexcept { return highlightedIndex; }
    /** Repaints the rows and the panel after the owner changed its Theme in place. */
    void refreshTheme();

    int getNumRows() const noexcept { return static_cast<int> (rows.size()); }
    /** The row at `index` (0 … getNumRows() − 1); an empty row (null id, no name) outside. */
    DisplayRow rowAt (int index) const;
    /** The component of row `index`, or null outside the rows. */
    RowComponent* rowComponent (int index) const;

    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called with a row's id on a click or on Return over the highlighted row. */
    std::function<void (juce::Uuid)> onSelect;
    /** Called with a row's id and the typed text under the instance name rule
        (qb::directory::typedInstanceName) when a rename is committed (also when empty). */
    std::function<void (juce::Uuid, juce::String)> onRename;

    static constexpr int kHeaderHeight = 24;
    static constexpr int kRowHeight = 28;

protected:
    /** Shows a row's context menu; `onResult` gets the chosen item id (0 when dismissed). Tests
        replace this to run without a display. */
    virtual void showRowMenu (RowComponent& row, juce::PopupMenu menu, std::function<void (int)> onResult);

private:
    friend class RowComponent;

    void rebuildRowComponents();
    void applyHighlight();

    const Theme& theme;
    RowSource rowSource;
    Rows rows;
    juce::Uuid currentUuid;
    std::vector<std::unique_ptr<RowComponent>> rowComponents;
    int highlightedIndex = -1;
};

/** One row of the panel: shows a DisplayRow, and owns the inline rename editor while open. */
class InstancePanel::RowComponent : public juce::Component, private juce::TextEditor::Listener
{
public:
    RowComponent (InstancePanel& panel, const Theme& theme);
    ~RowComponent() override;

    /** Copies what the row shows and repaints. */
    void set (const DisplayRow& row);
    /** The row as shown now. */
    const DisplayRow& shown() const noexcept { return row; }
    /** Stores the keyboard highlight; repaints only on a change. */
    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    /** Opens the inline rename editor on the row's name (replacing an open one unreported). */
    void beginEdit();
    /** Closes the editor and reports its text under the instance name rule; nothing when none is
        open. */
    void commit();
    /** The rename editor while open, else null. */
    juce::TextEditor* editor() const noexcept { return nameEditor.get(); }

    /** The row's context menu: one item, 1 "Rename". */
    juce::PopupMenu contextMenu() const;
    /** Shows the context menu; choosing "Rename" begins an edit if the row still exists. */
    void showContextMenu();

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Detaches the open editor (if any) from the row, so it can be deleted unreported. */
    std::unique_ptr<juce::TextEditor> takeEditor();
    juce::Rectangle<int> editorBounds() const;

    InstancePanel& panel;
    const Theme& theme;
    DisplayRow row;
    bool highlighted = false;
    std::unique_ptr<juce::TextEditor> nameEditor;
};

} // namespace qb::ui
