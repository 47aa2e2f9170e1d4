#pragma once

#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** The add slot at the end of the module strip: a dashed box with a plus and "ADD MODULE". Its
    text "+ Add" names it but is not drawn. The body wires its click. Message thread only. */
class AddSlotButton : public qb::ui::TextButton
{
public:
    /** `theme` is read at paint time and must outlive the button. */
    explicit AddSlotButton (const qb::ui::Theme& theme);
    ~AddSlotButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const qb::ui::Theme& theme;
};

} // namespace qb::rack::ui
