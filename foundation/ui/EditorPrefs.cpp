/*
 * Reads and writes an editor's display settings as keys in one preference file. No setting is
 * cached in the class: a getter asks the file object each time and a setter passes the new value
 * straight to it.
 */
#include "foundation/ui/EditorPrefs.h"

#include "foundation/ui/BrandFolder.h"

namespace qb::ui
{
namespace
{
// These names are the file format: with a renamed key, values saved under the old name are no
// longer found.
constexpr const char* kWidthKey = "editorWidth";
constexpr const char* kHeightKey = "editorHeight";
constexpr const char* kThemeKey = "themeId";
constexpr const char* kPanelKey = "panelVisible";
constexpr const char* kTooltipsKey = "tooltipsEnabled";
constexpr const char* kMutedKey = "mutedColors";
} // namespace

EditorPrefs::EditorPrefs (const juce::File& folder, const Kind& k, bool shouldPersist)
    : kind (k)
    , properties (openPreferenceFile (folder, k.fileName, k.applicationName, shouldPersist))
    , persist (shouldPersist)
{
}

EditorPrefs::~EditorPrefs() = default;

juce::Point<int> EditorPrefs::editorSize() const
{
    // Each dimension falls back on its own, so a file with only a width still gets the default
    // height.
    return {properties->getIntValue (kWidthKey, kind.defaultSize.x),
            properties->getIntValue (kHeightKey, kind.defaultSize.y)};
}

ThemeId EditorPrefs::theme() const
{
    // Read as text, so a missing key arrives as an empty string and themeIdFromText settles the
    // result.
    return themeIdFromText (properties->getValue (kThemeKey));
}

bool EditorPrefs::panelVisible() const
{
    return properties->getBoolValue (kPanelKey, false);
}

bool EditorPrefs::tooltipsEnabled() const
{
    return properties->getBoolValue (kTooltipsKey, true);
}

bool EditorPrefs::mutedColors() const
{
    return properties->getBoolValue (kMutedKey, false);
}

void EditorPrefs::setEditorSize (juce::Point<int> size)
{
    // Both keys go in one call, so a new width is not stored beside an old height.
    properties->store ({{kWidthKey, size.x}, {kHeightKey, size.y}});
}

void EditorPrefs::setTheme (ThemeId theme)
{
    // The enumerator's number is what the file holds, so renumbering ThemeId would change the
    // meaning of saved files.
    store (kThemeKey, static_cast<int> (theme));
}

void EditorPrefs::setPanelVisible (bool visible)
{
    store (kPanelKey, visible);
}

void EditorPrefs::setTooltipsEnabled (bool enabled)
{
    store (kTooltipsKey, enabled);
}

void EditorPrefs::setMutedColors (bool muted)
{
    store (kMutedKey, muted);
}

juce::File EditorPrefs::file() const
{
    return properties->getFile();
}

void EditorPrefs::store (const char* key, const juce::var& value)
{
    properties->store ({{key, value}});
}

} // namespace qb::ui
