#pragma once

#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** A chevron of the chain row that steps to the previous or next chain preset. The body wires
    its click. Message thread only. */
class ChainArrowButton : public qb::ui::Button
{
public:
    /** `theme` is read at paint time and must outlive the button. */
    ChainArrowButton (const qb::ui::Theme* theme, bool next);
    ~ChainArrowButton() override;

    bool isNext() const noexcept { return next; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const qb::ui::Theme* theme;
    bool next;
};

} // namespace qb::rack::ui
