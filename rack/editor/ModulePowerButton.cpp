/*
 * Paints a toggle as a pill, choosing light and colour from its state and `dangerWhenOff` and
 * leaving the drawing to StudioGlassLookAndFeel.
 */
#include "rack/editor/ModulePowerButton.h"

#include "foundation/ui/StudioGlassLookAndFeel.h"

namespace qb::rack::ui
{
ModulePowerButton::ModulePowerButton (const qb::ui::Theme* t, bool danger)
    : qb::ui::ToggleButton ("OFF")
    , dangerWhenOff (danger)
    , theme (t)
{
}

ModulePowerButton::~ModulePowerButton() = default;

void ModulePowerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using Glass = qb::ui::StudioGlassLookAndFeel;

    auto bounds = getLocalBounds().toFloat().translated (0.5f, 0.5f);
    // With the half-pixel shift, a 40 x 20 button gives a pill from 0.5 to 39.5 across and 0.5 to
    // 19.5 down; an empty button gives size 0, not a negative one.
    bounds.setSize (std::max (bounds.getWidth() - 1.0f, 0.0f), std::max (bounds.getHeight() - 1.0f, 0.0f));

    const bool on = getToggleState();
    const bool warnOff = dangerWhenOff && !on;
    const bool lit = on || warnOff;
    // A plain off state also passes the accent, with `lit` false.
    const auto colour = warnOff ? theme->danger : theme->accent;
    // The pill's dot shows only when the label still fits beside it.
    const bool dot =
        bounds.getWidth() + 1.5f >= Glass::togglePillWidth (getButtonText(), bounds.getHeight() + 1.0f);

    Glass::paintTogglePill (g, bounds, *theme, lit, highlighted, down, colour, dot);
    Glass::paintTogglePillText (g, bounds, *theme, lit, highlighted, isEnabled(), getButtonText(), dot);
}

} // namespace qb::rack::ui
