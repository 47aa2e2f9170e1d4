#pragma once

#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** A module's power pill (the header's, for the focused module, and each card's). Lit in the
    accent colour while on; with `dangerWhenOff`, lit in the danger colour while off, so a
    focused module that is switched off stands out. Message thread only. */
class ModulePowerButton : public qb::ui::ToggleButton
{
public:
    /** `theme` is read at paint time and must outlive the button. */
    ModulePowerButton (const qb::ui::Theme* theme, bool dangerWhenOff);
    ~ModulePowerButton() override;

    bool dangerWhenOff;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const qb::ui::Theme* theme;
};

} // namespace qb::rack::ui
