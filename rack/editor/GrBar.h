#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** A module card's gain-reduction bar: the kit's framed bar hanging from the top on a 24 dB
    scale, no hold marker. It ignores the mouse, so a click on it reaches the card. The card sets
    `valueDb` and repaints it. Message thread only. */
class GrBar : public juce::Component
{
public:
    /** Full scale of the bar, dB. */
    static constexpr float kFullScaleDb = 24.0f;

    /** `theme` is read at paint time and must outlive the bar. */
    explicit GrBar (const qb::ui::Theme& theme);
    ~GrBar() override;

    /** What the bar shows for a module's reported reduction: NaN and negative values as 0,
        more than full scale as full scale. */
    static float shownValue (float reportedDb) noexcept;

    /** Shown reduction in positive dB, 0 … kFullScaleDb. */
    float valueDb = 0.0f;

    void paint (juce::Graphics& g) override;

private:
    const qb::ui::Theme& theme;
};

} // namespace qb::rack::ui
