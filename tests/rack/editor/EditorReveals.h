#pragma once

// What the walks over a module editor open before they walk it, as a user does: the controls an
// editor hides at first (a band's controls, drawers, panels). Each reveal leaves what is already
// open as it is, so a walk may call it again after every press.

#include "modules/delay/ui/DelayEditor.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/support/TestSettings.h"

namespace qb::test
{
/** Holds the EQ's floating band panel for a walk. It fades on the curve view's clock a while
    after the pointer left it, and a walk leaves the pointer off it (where a drag ended, over a
    menu) for as long as a loaded machine takes between two presses: from now on the view's clock
    stands still, so the panel goes only when a press closes it or chooses another band (the
    display range, which glides on that clock, then jumps to where it goes). */
inline void holdFloatingPanel (qb::ui::QuillbrookEqEditor& eq)
{
    auto& curve = eq.getCurveView();
    if (curve.clockMs)
        return;
    curve.clockMs = [heldAt = eq.getRefreshClock().nowMs()] { return heldAt; };
}

/** A band made and selected, its controls docked under the plot or floating beside its node,
    and the analyzer's settings open. */
inline void revealEq (juce::Component& e, PeerMouse& mouse, bool docked)
{
    auto& eq = dynamic_cast<qb::ui::QuillbrookEqEditor&> (e);
    auto& curve = eq.getCurveView();
    // A click on empty plot space makes a band and selects it: its controls show.
    if (curve.getSelectedBand() < 0)
    {
        mouse.pause();
        mouse.click (curve, kLeft,
                     juce::Point<float> ((float) curve.getWidth() * 0.4f, (float) curve.getHeight() * 0.3f));
        mouse.pause();
    }
    if (eq.isDocked() != docked)
        eq.getAnalyzerView().getPopover().bandControlsButton.triggerClick();
    if (!eq.getAnalyzerView().isSettingsPopoverVisible())
        eq.getAnalyzerView().setSettingsPopoverVisible (true);
    if (docked || curve.getSelectedBand() < 0)
        return;
    // The floating panel, held, goes only when a press closed it: the pointer over the band's
    // node brings it back. Its dynamics unfold from the chevron at the right end of its strip.
    holdFloatingPanel (eq);
    if (!curve.isHudShowing())
        mouse.pause();
    mouse.moveTo (curve, curve.getNodePosition (curve.getSelectedBand()));
    auto& hud = curve.getHud();
    if (hud.isShowing() && hud.isDynamicsSupported() && !hud.isDynamicsOpen())
    {
        const auto strip = hud.getStripArea();
        mouse.pause();
        mouse.click (hud, kLeft,
                     juce::Point<float> ((float) strip.getRight() - 4.0f, (float) strip.getCentreY()));
        mouse.pause();
    }
}

/** The Delay's advanced controls open. */
inline void revealDelay (juce::Component& e, PeerMouse& mouse)
{
    auto& button = dynamic_cast<qbdelay_m3::DelayEditor&> (e).delayPanel().advancedButton;
    if (!button.on)
    {
        mouse.pause();
        mouse.click (button, kLeft);
        mouse.pause();
    }
}

} // namespace qb::test
