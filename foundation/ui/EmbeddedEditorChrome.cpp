/*
 * Gates both pushes on the copied context, so a refused one changes nothing, and pairs attach()
 * with detach() through one flag.
 */
#include "foundation/ui/EmbeddedEditorChrome.h"
#include "foundation/ui/OpenedWindows.h"

namespace qb::ui
{
EmbeddedEditorChrome::EmbeddedEditorChrome (juce::Component& e, const EmbedContext& context)
    : editor (e)
    , embed (context)
    , editorTheme (Theme::forId (context.theme, context.mutedColours))
    , glass (editorTheme)
    , tooltipsOn (context.tooltipsEnabled)
{
}

EmbeddedEditorChrome::~EmbeddedEditorChrome()
{
    detach();
}

bool EmbeddedEditorChrome::applyEmbeddedTheme (ThemeChoice choice)
{
    if (!embed.embedded)
        return false;
    editorTheme = Theme::forId (choice.id, choice.muted);
    // The look-and-feel re-reads the theme before the change is sent, since children handling it
    // may look colours up there.
    glass.applyTheme();
    editor.sendLookAndFeelChange();
    editor.repaint();
    return true;
}

bool EmbeddedEditorChrome::setEmbeddedTooltipsEnabled (bool enabled)
{
    if (!embed.embedded)
        return false;
    tooltipsOn = enabled;
    return true;
}

void EmbeddedEditorChrome::attach()
{
    attached = true;
    editor.setLookAndFeel (&glass);
}

void EmbeddedEditorChrome::detach (Menus menus)
{
    if (!attached)
        return;
    // Cleared before the menus close, so a nested detach() returns at once.
    attached = false;
    if (menus == Menus::dismissAll)
        qb::ui::opened_windows::closeOpenedFrom (editor);
    // The editor must not keep a pointer to the look-and-feel, which is destroyed with this
    // object.
    editor.setLookAndFeel (nullptr);
}

} // namespace qb::ui
