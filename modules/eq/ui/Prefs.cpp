/*
 * Keeps the EQ editor's choices as named values in one preference file. Getters look a value up by
 * its key and give the default when the key is absent; setters end in write(), which stores one
 * value and then asks the file to save. Each key is spelled out in the getter and again in the
 * setter, so a rename must change both or the choice no longer reads back.
 */
#include "modules/eq/ui/Prefs.h"

#include "foundation/ui/BrandFolder.h"

namespace qb::ui
{
Prefs::Prefs (const juce::File& folder, bool persist)
    : file (openPreferenceFile (folder, "eq.xml", "Quillbrook EQ", persist))
{
}

Prefs::~Prefs() = default;

juce::Point<int> Prefs::editorSize() const
{
    return {file->getIntValue ("editorWidth", 1100), file->getIntValue ("editorHeight", 600)};
}

ThemeId Prefs::theme() const
{
    const int id = file->getIntValue ("themeId", 1);
    // The range is checked before the cast: a stored 4 is kept, while 5 or -1 gives theme 1.
    return static_cast<ThemeId> (id >= 0 && id <= 4 ? id : 1);
}

bool Prefs::metersVisible() const
{
    return file->getBoolValue ("metersVisible", true);
}
bool Prefs::panelVisible() const
{
    return file->getBoolValue ("panelVisible", false);
}
bool Prefs::bandControlsDock() const
{
    return file->getBoolValue ("bandControlsDock", false);
}
bool Prefs::tooltipsEnabled() const
{
    return file->getBoolValue ("tooltipsEnabled", true);
}
bool Prefs::mutedColors() const
{
    return file->getBoolValue ("mutedColors", false);
}

model::AnalyzerGround Prefs::analyzerGround() const
{
    return file->getValue ("analyzerBackground", "dark") == "lighter" ? model::Lighter : model::Dark;
}

void Prefs::write (const juce::String& key, const juce::var& value)
{
    file->setValue (key, value);
    file->saveIfNeeded(); // does nothing when the file was opened without saving
}

void Prefs::setEditorSize (juce::Point<int> size)
{
    // Stored without a save of its own; the write() of the height then saves both, so one resize
    // asks for one save.
    file->setValue ("editorWidth", size.x);
    write ("editorHeight", size.y);
}

void Prefs::setTheme (ThemeId theme)
{
    write ("themeId", static_cast<int> (theme));
}
void Prefs::setMetersVisible (bool visible)
{
    write ("metersVisible", visible);
}
void Prefs::setPanelVisible (bool visible)
{
    write ("panelVisible", visible);
}
void Prefs::setBandControlsDock (bool docked)
{
    write ("bandControlsDock", docked);
}
void Prefs::setTooltipsEnabled (bool enabled)
{
    write ("tooltipsEnabled", enabled);
}
void Prefs::setMutedColors (bool muted)
{
    write ("mutedColors", muted);
}

void Prefs::setAnalyzerGround (model::AnalyzerGround ground)
{
    write ("analyzerBackground", ground == model::Lighter ? "lighter" : "dark");
}

} // namespace qb::ui
