#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The suite's main look-and-feel: buttons, toggle pills, segmented controls, combo boxes, popup
    menus, horizontal sliders, scrollbars, slider text boxes and tooltips, drawn from the owner's
    Theme (read at every paint). Buttons pick their look through the style properties of
    InterfaceIds.h. Rotary knobs use KnobLookAndFeel. Message thread only. */
class StudioGlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Keeps a pointer to `theme` (which must outlive this), makes the semi-bold brand face the
        process-wide default sans-serif typeface, then applies the theme's colours. */
    explicit StudioGlassLookAndFeel (const Theme& theme);
    ~StudioGlassLookAndFeel() override;

    /** Writes the colour table from the current Theme; owners call it after every re-tint. */
    void applyTheme();

    /** The theme it draws with. */
    const Theme& currentTheme() const noexcept { return *theme; }

    /** The width a toggle pill of height h needs to show its dot and its label. */
    static float togglePillWidth (const juce::String& text, float h);

    /** How paintHorizontalSlider draws one horizontal slider. */
    struct HorizontalSliderLook
    {
        float anchor = 0.0f;      ///< where the value fill starts (x)
        juce::Colour fill;        ///< value fill and thumb ring
        bool enabled = true;      ///< fill alpha 0.9 and ring 0.7, else 0.4 and 0.3
        bool over = false;        ///< the ring at full colour
        float thumbRadius = 7.0f; ///< the round thumb's radius
        bool centreMark = false;  ///< a 1 px mark at the middle (bipolar sliders)
    };

    /** The suite's horizontal slider in `area` (this look-and-feel's and the bipolar one's): a
        5 px rounded track in panel with a hairline, the value fill from look.anchor to
        `sliderPos` when longer than 0.5 px, the optional centre mark in textDim × 0.6, and a round
        thumb with a drop shadow, a dark vertical gradient and a 1.2 px ring. */
    static void paintHorizontalSlider (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area,
                                       float sliderPos, const HorizontalSliderLook& look);

    /** Draws a toggle pill's body, outline and (with `dot`) its dot. */
    static void paintTogglePill (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme, bool on,
                                 bool over, bool down, juce::Colour onColour, bool dot);

    /** Draws a toggle pill's upper-cased label. */
    static void paintTogglePillText (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme,
                                     bool on, bool over, bool enabled, const juce::String& text, bool dot);

    /** The tooltip text laid out as getTooltipBounds and drawTooltip use it. */
    juce::TextLayout tooltipLayout (const juce::String& text) const;

    /** The size of a popup-menu section header. JUCE 7 has no such call; its item-size request
        with a standard height of −1 is routed here and pre-compensated for JUCE's enlargement. */
    virtual void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int& idealWidth,
                                                                int& idealHeight,
                                                                const juce::PopupMenu::Options& options);

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                               int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    /** Every dialog's box (the editors' and the rack window's alike): a small icon in the
        80 px gutter JUCE leaves left of the text when there is one, level with the title, instead
        of JUCE's large icon that runs off the window's top-left corner and under the title; the
        brand fonts for the title and message. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

private:
    const Theme* theme;
};

} // namespace qb::ui
