#pragma once

#include "foundation/ui/KnobLookAndFeel.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** A panel of an editor whose knobs and sliders are drawn by its own KnobLookAndFeel over the
    editor's theme (a control strip, a saturation cluster, a drawer).

    The knob faces read the theme at every paint, but the colours a panel sets on its controls
    (value boxes, tracks, label texts) are copies: a kind implements applyThemeColours(), calls it
    once its controls exist, and the panel calls it again on every look-and-feel change, which is
    how an editor's theme push (EmbeddedEditorChrome::applyEmbeddedTheme) reaches them. The kind
    sets knobLook() on its sliders and takes it off again in its destructor. Message thread. */
class KnobPanel : public juce::Component
{
public:
    /** `theme` (the editor's) must outlive the panel. */
    explicit KnobPanel (const Theme& theme);
    ~KnobPanel() override;

    /** Applies the theme colours again and repaints. */
    void lookAndFeelChanged() override;

protected:
    /** Sets the colours of the panel's controls from theme(). */
    virtual void applyThemeColours() = 0;

    const Theme& theme() const noexcept { return *editorTheme; }
    KnobLookAndFeel& knobLook() noexcept { return look; }

    /** The panel's background: the raised surface with a hairline along the top edge, and along
        the bottom edge too when `bottomHairline`. */
    void paintRaisedPanel (juce::Graphics& g, bool bottomHairline) const;

private:
    const Theme* editorTheme;
    KnobLookAndFeel look;
};

} // namespace qb::ui
