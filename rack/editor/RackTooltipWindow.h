#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** The rack window's tooltip window, with tips switched on and off by the user's "?" choice.

    Off means no tip at all. A delay of the largest int is not used for that: JUCE 7 adds the
    delay to a 32-bit millisecond counter, which wraps after about 24.9 days of uptime and then
    shows every tip at once. Instead the window finds no tip for any component while off.

    A tip also goes as soon as the pointer enters, leaves or moves in another window of the
    process (another instance's rack, a dialog): JUCE's tooltip window inside a window leaves its
    tip up for as long as the pointer is elsewhere. A pointer that jumps to the same place of
    another window (the same knob of another instance's rack) brings JUCE no move, only the
    crossing.

    A tip shows only at its control while the pointer is over that control, and goes once it is
    not: JUCE asks for the tip of the component of the last pointer event a window heard, which
    may be long gone from under the pointer (a window manager's grab for a drag of the window's
    edge, a host's window that took the pointer, a control the layout moved away), and would
    show it wherever the pointer is now. Message thread only. */
class RackTooltipWindow : public juce::TooltipWindow
{
public:
    /** The delay before a tip appears while tips are on. */
    static constexpr int kDelayMs = 700;

    RackTooltipWindow (juce::Component* parent, bool tipsEnabled);
    ~RackTooltipWindow() override;

    void setTipsEnabled (bool enabled);
    bool tipsEnabled() const noexcept { return enabled; }

    /** The component's tip while tips are on and the pointer is over it; empty otherwise. */
    juce::String getTipFor (juce::Component& component) override;

    /** Whether the pointer, where the window system has it now, is over `component` (or one of
        its children) in its window, nothing lying over it there. */
    static bool isUnderThePointer (juce::Component& component);

private:
    /** Every pointer crossing and move of the process's windows (the tooltip window listens to
        them all). */
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void hideIfElsewhere (const juce::MouseEvent& event);

    bool enabled;
};

} // namespace qb::rack::ui
