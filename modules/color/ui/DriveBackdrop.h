#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::color
{
/** The round disc behind the Drive knob that sets it apart from the ribbon's glow underneath:
    an ellipse over its bounds in the theme's backgroundRaised. Takes no clicks (the editor turns
    them off). Message thread only. */
class DriveBackdrop final : public juce::Component
{
public:
    /** `theme` must outlive the backdrop. */
    explicit DriveBackdrop (const qb::ui::Theme& theme);
    ~DriveBackdrop() override;

    void paint (juce::Graphics& g) override;

private:
    const qb::ui::Theme& theme;
};

} // namespace qb::color
