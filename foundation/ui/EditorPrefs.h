#pragma once

#include "foundation/ui/PreferenceFile.h"
#include "foundation/ui/Theme.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace qb::ui
{
/** The small per-user preference file of an editor that keeps its size, theme, side panel,
    tooltips and muted-colours choice: one class for every kind whose file has these six keys
    (the Image's "image.xml", the Attack's "attack.xml"); a kind passes its file name,
    application name and default size.

    Keys: "editorWidth" and "editorHeight" (the kind's default size), "themeId" (1, Aqua; read by
    themeIdFromText), "panelVisible" (false),
    "tooltipsEnabled" (true), "mutedColors" (false).

    The file is opened through openPreferenceFile in the folder the editor passes (normally
    brandFolder()). Every setter writes through PreferenceFile::store, the policy all preference
    classes share: the file is re-read, only that key changes, and it is saved before the setter
    returns. An embedded editor opens it with saving off: it is read when it exists, never
    written, and a missing file stays missing; the setters then change only the copy in memory.
    A missing or unreadable file reads as the defaults. Message thread only. */
class EditorPrefs
{
public:
    /** What tells one kind's file from another's. */
    struct Kind
    {
        const char* fileName;        ///< e.g. "image.xml"
        const char* applicationName; ///< e.g. "Quillbrook Image"
        juce::Point<int> defaultSize;
    };

    /** Opens `kind`'s file in `folder`; saving is off unless `persist`. */
    EditorPrefs (const juce::File& folder, const Kind& kind, bool persist);
    virtual ~EditorPrefs();

    juce::Point<int> editorSize() const;
    ThemeId theme() const;
    bool panelVisible() const;
    bool tooltipsEnabled() const;
    bool mutedColors() const;

    /** Each stores the value and saves if needed (nothing is written while saving is off). */
    void setEditorSize (juce::Point<int> size);
    void setTheme (ThemeId theme);
    void setPanelVisible (bool visible);
    void setTooltipsEnabled (bool enabled);
    void setMutedColors (bool muted);

    bool persists() const noexcept { return persist; }
    /** Where the file is (or would be). */
    juce::File file() const;

private:
    void store (const char* key, const juce::var& value);

    Kind kind;
    std::unique_ptr<PreferenceFile> properties;
    bool persist = false;

    JUCE_DECLARE_NON_COPYABLE (EditorPrefs)
};

} // namespace qb::ui
