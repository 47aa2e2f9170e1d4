#pragma once

#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** The header's settings button: an eight-toothed gear drawn as a path (the brand font has no
    gear glyph), quiet and round. The body wires its click. Message thread only. */
class GearButton : public qb::ui::Button
{
public:
    /** `theme` is read at paint time and must outlive the button. */
    explicit GearButton (const qb::ui::Theme* theme);
    ~GearButton() override;

    /** The gear around `centre`: 32 points alternating between radius 6.4 and 4.9 two by two,
        with a hole of diameter 4.4 (even-odd winding). */
    static juce::Path gearPath (juce::Point<float> centre);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const qb::ui::Theme* theme;
};

} // namespace qb::rack::ui
