#pragma once

#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>

namespace qb::ui
{
/** What every embedded module editor (Comp, De-Ess, Gate, Limit) keeps of the rack's context and
    does with the rack's pushes, in one place: the copied EmbedContext, the editor's Theme (owned
    by value, changed in place so every child's reference sees the new colours), the studio-glass
    look-and-feel on it, and the tooltip setting.

    The editor declares it as its first member after the processor reference, so the theme and the
    look-and-feel outlive every child, and calls attach() in its constructor's body (not earlier:
    setting a look-and-feel calls the editor's lookAndFeelChanged, which may touch its members).
    In the editor's destructor call detach() first (it closes popup menus while the children that
    opened them still exist, then clears the editor's look-and-feel); the destructor does it too.

    Message thread only. */
class EmbeddedEditorChrome
{
public:
    /** The tooltip delay while tooltips are on, and the "never" delay while they are off. */
    static constexpr int kTooltipDelayMs = 700;
    static constexpr int kTooltipsOffDelayMs = std::numeric_limits<int>::max();

    /** Copies `context` and builds the theme it names and the look-and-feel on it, for `editor`
        (which owns this object as a member). */
    EmbeddedEditorChrome (juce::Component& editor, const EmbedContext& context);
    ~EmbeddedEditorChrome();

    /** The context the rack handed the editor. */
    const EmbedContext& context() const noexcept { return embed; }
    bool isEmbedded() const noexcept { return embed.embedded; }

    /** The editor's theme; children keep a reference to it. */
    Theme& theme() noexcept { return editorTheme; }
    const Theme& theme() const noexcept { return editorTheme; }
    StudioGlassLookAndFeel& lookAndFeel() noexcept { return glass; }

    /** The rack's theme push: when embedded, replaces the theme in place with Theme::forId (id,
        muted), has the look-and-feel re-read it, sends a look-and-feel change down the editor's
        hierarchy (children re-apply the colours they set themselves) and repaints the editor.
        Ignored (false) when the editor is not embedded. */
    bool applyEmbeddedTheme (ThemeChoice choice);

    /** The rack's tooltip push: when embedded, records the setting (delay 700 ms when on, never when
        off); the rack's own tooltip window shows the tooltips. Ignored (false) when not embedded. */
    bool setEmbeddedTooltipsEnabled (bool enabled);

    bool tooltipsEnabled() const noexcept { return tooltipsOn; }
    int tooltipDelayMs() const noexcept { return tooltipsOn ? kTooltipDelayMs : kTooltipsOffDelayMs; }

    /** Sets the look-and-feel on the editor; the editor's constructor calls it once its members exist. */
    void attach();

    /** What detach does with open popup menus. */
    enum class Menus
    {
        dismissAll, ///< every popup menu opened from the editor (other windows' menus stay)
        keep        ///< none: the editor has closed its own already (another window's menu stays)
    };
    /** Closes the popup menus opened from the editor (unless `menus` is keep) and clears the editor's
       look-and-feel; idempotent. The editor's destructor calls it before its children go. */
    void detach (Menus menus = Menus::dismissAll);

private:
    juce::Component& editor;
    EmbedContext embed;
    Theme editorTheme;
    StudioGlassLookAndFeel glass;
    bool tooltipsOn = true;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedEditorChrome)
};

} // namespace qb::ui
