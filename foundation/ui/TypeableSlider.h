#pragma once

#include "foundation/ui/SuiteSlider.h"

#include <functional>

namespace qb::ui
{
/** The slider of KnobBlock and SliderRow (Image and Attack editors): a SuiteSlider whose value text
    is edited after a double click only, never a single one (also after a look-and-feel change
    or a disable/enable, which make JUCE's value box edit on a single click again). A double
    click on the slider itself resets it like an Option-click (the double-click value its
    binding sets), unless it is given another action.

    resetInProgress is true only while a reset (Command-click, Option-click or double click) sets
    the value (listeners called from that setValue see it); the Attack band link reads it to tell
    a reset from a drag. Message thread only. */
class TypeableSlider : public SuiteSlider
{
public:
    using SuiteSlider::SuiteSlider;
    ~TypeableSlider() override;

    /** Run by a double click instead of the reset; empty by default. */
    std::function<void()> onDoubleClick;

    /** True only during a Command-click reset's own setValue. */
    bool resetInProgress = false;

    void lookAndFeelChanged() override;
    void enablementChanged() override;

protected:
    /** SuiteSlider's press, with resetInProgress raised around a reset. */
    void valueMouseDown (const juce::MouseEvent& event) override;
    /** Nothing when disabled; otherwise onDoubleClick, or, when it is empty, the reset to the
        double-click value. */
    void valueMouseDoubleClick (const juce::MouseEvent& event) override;

private:
    void editOnDoubleClickOnly();
};

} // namespace qb::ui
