#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::image::ui
{
/** The rounded frame with a title row around each group of the Image editor. The header strip
    (14, 10, w − 28, up to 16) holds the title at the left and a short live text at the right
    (the field's spread, the correlation value), drawn independently. Opaque; it draws only what
    the editor gives it, and setHeaderRight repaints just the header strip, and only on a change.
    Message thread only. */
class TitledPanel : public juce::Component
{
public:
    /** `theme` must outlive the panel. */
    TitledPanel (const qb::ui::Theme& theme, const juce::String& title);
    ~TitledPanel() override;

    /** The right-hand header text in `colour`; juce::Colour() (transparent black) means the
        theme's accentBright. Nothing happens when text and colour are what is shown already. */
    void setHeaderRight (const juce::String& text, juce::Colour colour = {});

    const juce::String& headerRightText() const noexcept { return headerRight; }
    /** The colour the right-hand text is drawn in. */
    juce::Colour headerRightColour() const noexcept;
    /** The strip title and right-hand text share. */
    juce::Rectangle<int> headerStrip() const noexcept;

    void paint (juce::Graphics& g) override;

private:
    const qb::ui::Theme* theme;
    juce::String title;
    juce::String headerRight;
    juce::Colour headerColour;
    bool hasHeaderColour = false;

    JUCE_DECLARE_NON_COPYABLE (TitledPanel)
};

} // namespace qb::image::ui
