#pragma once

#include "foundation/ui/PreferenceFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace qb::ui
{
// Declared by the interface kit (Theme.h); only converted to and from its integer value here.
enum class ThemeId : int;
} // namespace qb::ui

namespace qb::rack::ui
{
/** The rack editor's per-user choices in "rack.xml" inside a given folder (the brand folder in
    the editor): theme, muted colours, tooltips, the EQ analyzer ground and band-control dock
    shared by every EQ editor in the rack, the instance panel, the size preset and the last
    window size. One file for every rack window of every host of the user.

    Every setter writes the file before it returns (creating the folder), through
    PreferenceFile::store, the policy all preference classes share: several windows keep their
    own RackPrefs on the same file, so a setter first re-reads the file and then changes only its
    own key, and a save never puts back another window's older value of another key.
    Getters answer from what was read (at construction or by the last setter). A missing or
    unreadable file reads as the defaults; a failed save is not reported and the value stays in
    memory. Message thread only. */
class RackPrefs
{
public:
    /** The file name inside the folder. */
    static constexpr const char* kFileName = "rack.xml";

    /** Opens and reads folder/"rack.xml"; neither the file nor the folder is created yet. */
    explicit RackPrefs (const juce::File& folder);
    ~RackPrefs();

    RackPrefs (const RackPrefs&) = delete;
    RackPrefs& operator= (const RackPrefs&) = delete;

    /** The file behind these preferences. */
    juce::File file() const;

    qb::ui::ThemeId themeId() const;         ///< "themeId", default 1 (Aqua), read by themeIdFromText
    bool mutedColours() const;               ///< "mutedColors", default false
    bool tooltipsEnabled() const;            ///< "tooltipsEnabled", default true
    juce::String analyzerBackground() const; ///< "analyzerBackground", default "dark", as stored
    bool instancesVisible() const;           ///< "instancesVisible", default false
    bool eqBandControlsDocked() const;       ///< "eqBandControlsDock", default false
    int sizePreset() const;                  ///< "sizePreset", default 0, as stored (readers clamp)
    /** "editorWidth", default −1, width without the panel; −1 too when the stored size is
        smaller than the smallest rack (820 × 748) either way, which no user chose. */
    int editorWidth() const;
    int editorHeight() const; ///< "editorHeight", default −1, by the same rule

    void setThemeId (qb::ui::ThemeId id);
    void setMutedColours (bool muted);
    void setTooltipsEnabled (bool enabled);
    void setAnalyzerBackground (const juce::String& ground);
    void setInstancesVisible (bool visible);
    void setEqBandControlsDocked (bool docked);
    void setSizePreset (int index);
    /** These three write nothing below the smallest rack (820 wide, 748 high). */
    void setEditorWidth (int width);
    void setEditorHeight (int height);
    /** Writes the window size without the panel in one save, and with it "sizePreset": the
        preset's when the size is a preset's, else none (the key goes), so the file never names
        a preset beside another size. */
    void setEditorSize (int width, int height);

private:
    /** The stored width and height, both −1 when either is below the smallest rack. */
    std::pair<int, int> storedSize() const;
    void write (const char* key, const juce::var& value);
    void write (std::initializer_list<std::pair<const char*, juce::var>> values);

    std::unique_ptr<qb::ui::PreferenceFile> properties;
};

} // namespace qb::rack::ui
