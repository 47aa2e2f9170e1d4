/*
 * Maps each editor choice to a string key in one preference file. Getters read the loaded
 * properties directly, with a fallback for a missing key, while setters pass through the two write
 * overloads into a single store call. The window size is handled more strictly: values below the
 * layout's minimum are refused on writing and discarded again on reading, because the file can
 * hold sizes that did not come through these setters.
 */
#include "rack/editor/RackPrefs.h"

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/Theme.h"
#include "rack/editor/RackLayout.h"

namespace qb::rack::ui
{
namespace
{
constexpr const char* kApplicationName = "Quillbrook Rozu";

// These strings are the file format: renaming one orphans the value already stored under it, and
// the getter falls back to its default.
constexpr const char* kThemeIdKey = "themeId";
constexpr const char* kMutedColoursKey = "mutedColors";
constexpr const char* kTooltipsEnabledKey = "tooltipsEnabled";
constexpr const char* kAnalyzerBackgroundKey = "analyzerBackground";
constexpr const char* kInstancesVisibleKey = "instancesVisible";
constexpr const char* kBandDockKey = "eqBandControlsDock";
constexpr const char* kSizePresetKey = "sizePreset";
constexpr const char* kEditorWidthKey = "editorWidth";
constexpr const char* kEditorHeightKey = "editorHeight";
} // namespace

RackPrefs::RackPrefs (const juce::File& folder)
    : properties (qb::ui::openPreferenceFile (folder, kFileName, kApplicationName, true))
{
}

RackPrefs::~RackPrefs() = default;

juce::File RackPrefs::file() const
{
    return properties->getFile();
}

qb::ui::ThemeId RackPrefs::themeId() const
{
    return qb::ui::themeIdFromText (properties->getValue (kThemeIdKey));
}

bool RackPrefs::mutedColours() const
{
    return properties->getBoolValue (kMutedColoursKey, false);
}

bool RackPrefs::tooltipsEnabled() const
{
    return properties->getBoolValue (kTooltipsEnabledKey, true);
}

juce::String RackPrefs::analyzerBackground() const
{
    return properties->getValue (kAnalyzerBackgroundKey, "dark");
}

bool RackPrefs::instancesVisible() const
{
    return properties->getBoolValue (kInstancesVisibleKey, false);
}

bool RackPrefs::eqBandControlsDocked() const
{
    return properties->getBoolValue (kBandDockKey, false);
}

int RackPrefs::sizePreset() const
{
    return properties->getIntValue (kSizePresetKey, 0);
}

std::pair<int, int> RackPrefs::storedSize() const
{
    const int width = properties->getIntValue (kEditorWidthKey, -1);
    const int height = properties->getIntValue (kEditorHeightKey, -1);
    // Here −1 means not stored and passes the check, so 900 with no height gives {900, −1}, while
    // 800 × 900 gives {−1, −1}. Upper limits are left to layout::initialWindowSize.
    if ((width != -1 && width < layout::kMinWidth) || (height != -1 && height < layout::kMinHeight))
        return {-1, -1};
    return {width, height};
}

int RackPrefs::editorWidth() const
{
    return storedSize().first;
}

int RackPrefs::editorHeight() const
{
    return storedSize().second;
}

void RackPrefs::write (const char* key, const juce::var& value)
{
    // The inner braces build a one-entry list, which selects the overload below.
    write ({{key, value}});
}

void RackPrefs::write (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    properties->store (values);
}

void RackPrefs::setThemeId (qb::ui::ThemeId id)
{
    // Stored as the enum's integer, so renumbering ThemeId would change what existing files mean.
    write (kThemeIdKey, static_cast<int> (id));
}

void RackPrefs::setMutedColours (bool muted)
{
    write (kMutedColoursKey, muted);
}

void RackPrefs::setTooltipsEnabled (bool enabled)
{
    write (kTooltipsEnabledKey, enabled);
}

void RackPrefs::setAnalyzerBackground (const juce::String& ground)
{
    write (kAnalyzerBackgroundKey, ground);
}

void RackPrefs::setInstancesVisible (bool visible)
{
    write (kInstancesVisibleKey, visible);
}

void RackPrefs::setEqBandControlsDocked (bool docked)
{
    write (kBandDockKey, docked);
}

void RackPrefs::setSizePreset (int index)
{
    write (kSizePresetKey, index);
}

void RackPrefs::setEditorWidth (int width)
{
    // Changes the width alone and leaves the stored preset as it is, unlike setEditorSize.
    if (width >= layout::kMinWidth)
        write (kEditorWidthKey, width);
}

void RackPrefs::setEditorHeight (int height)
{
    if (height >= layout::kMinHeight)
        write (kEditorHeightKey, height);
}

void RackPrefs::setEditorSize (int width, int height)
{
    // One short side drops the whole write: 819 × 900 stores neither value.
    if (width < layout::kMinWidth || height < layout::kMinHeight)
        return;
    // A size that is no preset's names none: the preset chosen before is not this size.
    const int id = layout::sizeBoxIdFor (width, height, false);
    // Box ids start at 1 and preset indices at 0, so id 2 stores index 1. Id 0 stores a void var,
    // after which sizePreset() answers 0.
    write ({{kEditorWidthKey, width},
            {kEditorHeightKey, height},
            {kSizePresetKey, id > 0 ? juce::var (id - 1) : juce::var()}});
}

} // namespace qb::rack::ui
