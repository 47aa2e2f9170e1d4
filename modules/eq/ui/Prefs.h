#pragma once

#include "foundation/ui/PreferenceFile.h"
#include "modules/eq/AnalyzerGround.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace qb::ui
{
// Declared by the interface kit; only converted to and from its integer value here.
enum class ThemeId : int;

/** The EQ editor's per-user choices in "eq.xml" inside the given folder. An editor embedded in the
    rack opens it with `persist` false: setters then change the values in memory only and the file
    on disk is never written. A missing or unreadable file gives the defaults. Message thread. */
class Prefs
{
public:
    Prefs (const juce::File& folder, bool persist);
    ~Prefs();

    juce::Point<int> editorSize() const;          ///< default 1100 × 600
    ThemeId theme() const;                        ///< default 1; values outside 0 … 4 read as 1
    bool metersVisible() const;                   ///< default true
    bool panelVisible() const;                    ///< default false
    bool bandControlsDock() const;                ///< default false
    bool tooltipsEnabled() const;                 ///< default true
    bool mutedColors() const;                     ///< default false
    model::AnalyzerGround analyzerGround() const; ///< "lighter" is Lighter, anything else Dark

    void setEditorSize (juce::Point<int> size);
    void setTheme (ThemeId theme);
    void setMetersVisible (bool visible);
    void setPanelVisible (bool visible);
    void setBandControlsDock (bool docked);
    void setTooltipsEnabled (bool enabled);
    void setMutedColors (bool muted);
    void setAnalyzerGround (model::AnalyzerGround ground);

private:
    void write (const juce::String& key, const juce::var& value);

    std::unique_ptr<PreferenceFile> file;
};

} // namespace qb::ui
