#include "foundation/ui/StudioGlassLookAndFeel.h"

#include "foundation/ui/AlertDialogs.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/PopupMenuCompat.h"
#include "foundation/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
constexpr float kButtonRadius = 6.0f;
constexpr float kPillLabelHeight = 10.5f;
constexpr float kPillLabelKerning = 0.06f;
constexpr float kTooltipMaxWidth = 260.0f;
constexpr float kAlertCorner = 6.0f;
constexpr int kAlertIconGutter = 80; // JUCE's text offset for a window with an icon
constexpr int kAlertTextTop = 30;    // JUCE's top of the title
constexpr float kAlertIconSize = 30.0f;
constexpr float kAlertTitleHeight = 17.0f;
constexpr float kAlertMessageHeight = 15.0f;

/** (x + 0.5, y + 0.5, max (w − 1, 0), max (h − 1, 0)): where one-pixel outlines sit crisply. */
juce::Rectangle<float> inset (juce::Rectangle<int> r)
{
    return {static_cast<float> (r.getX()) + 0.5f, static_cast<float> (r.getY()) + 0.5f,
            static_cast<float> (std::max (r.getWidth() - 1, 0)),
            static_cast<float> (std::max (r.getHeight() - 1, 0))};
}

bool flag (const juce::Component& c, const juce::Identifier& id)
{
    return static_cast<bool> (c.getProperties().getWithDefault (id, false));
}

/** Whether `button` is the one a Return press in its dialog presses now. */
bool isDialogDefault (juce::Button& button)
{
    const auto* window = dynamic_cast<const juce::AlertWindow*> (button.getParentComponent());
    return window != nullptr && AlertDialogs::returnButton (*window) == &button;
}

juce::Font pillLabelFont()
{
    return type::semiBoldAt (kPillLabelHeight).withExtraKerningFactor (kPillLabelKerning);
}

float pillPadding (float h)
{
    return std::max (0.3f * h, 6.0f);
}

float pillDotInset (float h)
{
    return std::max (0.36f * h, 7.0f);
}

juce::Colour buttonOnColour (const juce::Button& button, const Theme& theme)
{
    return button.isColourSpecified (juce::TextButton::buttonOnColourId)
               ? button.findColour (juce::TextButton::buttonOnColourId).withAlpha (1.0f)
               : theme.accent;
}

bool showsPillDot (const juce::Button& button)
{
    const auto r = inset (button.getLocalBounds());
    return r.getWidth() + 1.5f >=
           StudioGlassLookAndFeel::togglePillWidth (button.getButtonText(), r.getHeight() + 1.0f);
}

void strokeChevron (juce::Graphics& g, juce::Point<float> centre,
                    std::initializer_list<juce::Point<float>> points, float width)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (centre + pt);
        else
            p.lineTo (centre + pt);
        first = false;
    }
    g.strokePath (p,
                  juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

StudioGlassLookAndFeel::StudioGlassLookAndFeel (const Theme& t)
    : theme (&t)
{
    // Every font made without an explicit typeface then uses the brand face.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (brandTypefaceSemiBold());
    applyTheme();
}

StudioGlassLookAndFeel::~StudioGlassLookAndFeel() = default;

void StudioGlassLookAndFeel::applyTheme()
{
    const auto& t = *theme;
    setColour (juce::ComboBox::textColourId, t.text);
    setColour (juce::ComboBox::arrowColourId, t.textDim);
    setColour (juce::PopupMenu::backgroundColourId, t.surface.withAlpha (0.99f));
    setColour (juce::PopupMenu::textColourId, t.text);
    setColour (juce::PopupMenu::headerTextColourId, t.textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, t.accent.withAlpha (0.16f));
    setColour (juce::PopupMenu::highlightedTextColourId, t.text);
    setColour (juce::Label::textColourId, t.text);
    setColour (kCaptionColourId, t.textDim);
    setColour (juce::Slider::trackColourId, t.accent);
    setColour (juce::TooltipWindow::backgroundColourId, t.surface);
    setColour (juce::TooltipWindow::textColourId, t.text);
    setColour (juce::TooltipWindow::outlineColourId, t.text.withAlpha (0.14f));
    setColour (juce::ScrollBar::thumbColourId, t.textDim.withAlpha (0.32f));
}

//==============================================================================
float StudioGlassLookAndFeel::togglePillWidth (const juce::String& text, float h)
{
    return pillPadding (h) + pillDotInset (h) + 6.0f + 4.0f +
           type::stringWidth (pillLabelFont(), text.toUpperCase()) + 2.0f;
}

void StudioGlassLookAndFeel::paintTogglePill (juce::Graphics& g, juce::Rectangle<float> area, const Theme& t,
                                              bool on, bool over, bool down, juce::Colour onColour, bool dot)
{
    const auto radius = area.getHeight() * 0.5f;

    juce::Colour fill;
    if (on)
        fill = onColour.withAlpha (over ? 0.3f : 0.22f);
    else
        fill = down ? t.panel.darker (0.2f) : (over ? t.panel.brighter (0.18f) : t.panel);
    g.setColour (fill);
    g.fillRoundedRectangle (area, radius);

    g.setColour (on ? onColour.withAlpha (0.8f) : (over ? t.text.withAlpha (0.2f) : t.hairline));
    g.drawRoundedRectangle (area, radius, 1.0f);

    if (dot)
    {
        const auto h = area.getHeight();
        g.setColour (on ? onColour : t.textDim.withAlpha (0.45f));
        g.fillEllipse (area.getX() + pillDotInset (h), area.getY() + h * 0.5f - 3.0f, 6.0f, 6.0f);
    }
}

void StudioGlassLookAndFeel::paintTogglePillText (juce::Graphics& g, juce::Rectangle<float> area,
                                                  const Theme& t, bool on, bool over, bool enabled,
                                                  const juce::String& text, bool dot)
{
    const auto h = area.getHeight();
    const auto p = pillPadding (h);

    juce::Rectangle<float> box;
    if (dot)
    {
        const auto left = area.getX() + pillDotInset (h) + 6.0f + 4.0f;
        box = {left, area.getY(), std::max (area.getRight() - p - left, 0.0f), h};
    }
    else
    {
        box = area.reduced (p, 0.0f);
    }

    g.setColour (enabled ? ((on || over) ? t.text : t.textDim) : t.textDim.withAlpha (0.45f));
    g.setFont (pillLabelFont());
    g.drawFittedText (text.toUpperCase(), box.toNearestInt(), juce::Justification::centred, 1, 0.9f);
}

//==============================================================================
void StudioGlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                   const juce::Colour&, bool over, bool down)
{
    const auto& t = *theme;
    const auto on = button.getToggleState();
    const auto onColourSet = button.isColourSpecified (juce::TextButton::buttonOnColourId);
    const auto onColour = buttonOnColour (button, t);
    const auto area = inset (button.getLocalBounds());

    if (flag (button, style::kToggle))
    {
        paintTogglePill (g, area, t, on, over, down, onColour, showsPillDot (button));
        return;
    }

    const auto radius = flag (button, style::kRound) ? area.getHeight() * 0.5f : kButtonRadius;
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    juce::Path shape;
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), radius, radius,
                               !(left || top), !(right || top), !(left || bottom), !(right || bottom));

    const auto isDefault = isDialogDefault (button);
    juce::Colour fill;
    if (isDefault)
        fill = t.accent.withAlpha (down ? 0.5f : (over ? 0.42f : 0.34f));
    else if (on && onColourSet)
    {
        const auto set = button.findColour (juce::TextButton::buttonOnColourId);
        fill = over ? set.withMultipliedAlpha (1.3f) : set;
    }
    else if (on)
        fill = t.accent.withAlpha (over ? 0.3f : 0.22f);
    else if (flag (button, style::kQuiet) && !over && !down)
        fill = juce::Colours::transparentBlack;
    else
        fill = down ? t.panel.darker (0.2f) : (over ? t.panel.brighter (0.18f) : t.panel);

    if (!button.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);

    g.setGradientFill (juce::ColourGradient (fill.brighter (0.05f), 0.0f, area.getY(), fill.darker (0.05f),
                                             0.0f, area.getBottom(), false));
    g.fillPath (shape);

    if (isDefault)
    {
        // The dialog's default: an accent fill and a firmer accent edge.
        g.setColour (t.accent);
        g.strokePath (shape, juce::PathStrokeType (1.5f));
        return;
    }
    g.setColour (on ? onColour.withAlpha (0.7f) : (over ? t.text.withAlpha (0.2f) : t.hairline));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void StudioGlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool)
{
    const auto& t = *theme;
    const auto on = button.getToggleState();

    if (flag (button, style::kToggle))
    {
        paintTogglePillText (g, inset (button.getLocalBounds()), t, on, over, button.isEnabled(),
                             button.getButtonText(), showsPillDot (button));
        return;
    }

    juce::Colour colour;
    if (!button.isEnabled())
        colour = t.textDim.withAlpha (0.45f);
    else if (on)
        colour = button.isColourSpecified (juce::TextButton::textColourOnId)
                     ? button.findColour (juce::TextButton::textColourOnId)
                     : t.text;
    else if (flag (button, style::kSegment))
        colour = over ? t.text : t.textDim;
    else
        colour = t.text;

    g.setColour (colour);
    g.setFont (type::semiBoldAt (12.5f));
    g.drawFittedText (button.getButtonText(), {2, 0, std::max (button.getWidth() - 4, 0), button.getHeight()},
                      juce::Justification::centred, 1, 0.85f);
}

//==============================================================================
int StudioGlassLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return 5;
}

void StudioGlassLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto area = inset ({0, 0, width, height});
    g.setColour (theme->surface);
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (theme->text.withAlpha (0.14f));
    g.drawRoundedRectangle (area, 8.0f, 1.0f);
}

juce::Font StudioGlassLookAndFeel::getPopupMenuFont()
{
    return type::semiBoldAt (12.5f);
}

void StudioGlassLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                                   int standardMenuItemHeight,
                                                                   int& idealWidth, int& idealHeight,
                                                                   const juce::PopupMenu::Options& options)
{
    if (compat::isSectionHeaderRequest (isSeparator, standardMenuItemHeight))
    {
        getIdealPopupMenuSectionHeaderSizeWithOptions (text, idealWidth, idealHeight, options);
        compat::preCompensateSectionHeader (idealWidth, idealHeight);
        return;
    }

    if (isSeparator)
    {
        idealWidth = 40;
        idealHeight = 9;
        return;
    }

    idealHeight = standardMenuItemHeight <= 0 ? 26 : std::max (standardMenuItemHeight, 24);
    idealWidth = static_cast<int> (std::ceil (type::stringWidth (getPopupMenuFont(), text))) + 58;
}

void StudioGlassLookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text,
                                                                            int& idealWidth, int& idealHeight,
                                                                            const juce::PopupMenu::Options&)
{
    idealHeight = 22;
    idealWidth = static_cast<int> (std::ceil (type::stringWidth (pillLabelFont(), text.toUpperCase()))) + 30;
}

void StudioGlassLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                         const juce::String& sectionName)
{
    g.setFont (pillLabelFont());
    g.setColour (theme->textDim);
    g.drawFittedText (sectionName.toUpperCase(),
                      {area.getX() + 13, area.getY(), std::max (area.getWidth() - 26, 0), area.getHeight()},
                      juce::Justification::centredLeft, 1);
}

void StudioGlassLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                bool isSeparator, bool isActive, bool isHighlighted,
                                                bool isTicked, bool hasSubMenu, const juce::String& text,
                                                const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto& t = *theme;
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fh = static_cast<float> (h);

    if (isSeparator)
    {
        g.setColour (t.text.withAlpha (0.1f));
        g.fillRect (juce::Rectangle<float> (fx + 10.0f, fy + static_cast<float> (h / 2) - 0.5f,
                                            static_cast<float> (w - 20), 1.0f));
        return;
    }

    if (isHighlighted && isActive)
    {
        const juce::Rectangle<float> r (fx + 3.0f, fy + 1.5f, static_cast<float> (std::max (w - 6, 0)),
                                        std::max (fh - 3.0f, 0.0f));
        g.setColour (t.accent.withAlpha (0.16f));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (t.accent.withAlpha (0.35f));
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
    }

    const auto c = static_cast<float> (std::max (w - 20, 0)); // content width
    const auto r = std::min (c, 18.0f);                       // leading column
    auto u = c - r;                                           // what remains for the rest
    const auto centreY = fy + fh * 0.5f;

    if (icon != nullptr)
    {
        icon->drawWithin (g, {fx + 12.0f, fy + 2.0f, std::max (r - 4.0f, 0.0f), std::max (fh - 4.0f, 0.0f)},
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        g.setColour (isActive ? t.accent : t.textDim.withAlpha (0.55f));
        strokeChevron (g, {fx + 10.0f + r * 0.5f, centreY}, {{-4.0f, 0.0f}, {-1.0f, 3.0f}, {5.0f, -4.0f}},
                       1.8f);
    }

    if (hasSubMenu)
    {
        const auto a = std::min (u, 12.0f);
        g.setColour (t.textDim.withAlpha (isActive ? 1.0f : 0.4f));
        strokeChevron (g, {fx + 10.0f + c - a * 0.5f, centreY}, {{-2.0f, -4.0f}, {2.0f, 0.0f}, {-2.0f, 4.0f}},
                       1.5f);
        u -= a;
    }

    if (shortcutKeyText.isNotEmpty())
    {
        const auto k = u / 3.0f < u ? std::min (u / 3.0f, 76.0f) : u;
        g.setFont (type::semiBoldAt (9.5f));
        g.setColour (t.textDim.withAlpha (isActive ? 0.8f : 0.4f));
        g.drawText (shortcutKeyText, juce::Rectangle<float> (fx + 10.0f + r + u - k, fy, k, fh),
                    juce::Justification::centredRight, true);
        u -= k;
    }

    g.setFont (getPopupMenuFont());
    g.setColour (isActive ? (textColour != nullptr ? *textColour : t.text) : t.textDim.withAlpha (0.55f));
    g.drawFittedText (
        text, juce::Rectangle<float> (fx + r + 14.0f, fy, std::max (u - 4.0f, 0.0f), fh).toNearestInt(),
        juce::Justification::centredLeft, 1);
}

//==============================================================================
void StudioGlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                           juce::ComboBox& box)
{
    const auto& t = *theme;
    const auto hover = box.isEnabled() && box.isMouseOver (true);
    const auto area = inset ({0, 0, width, height});

    auto fill = (flag (box, style::kQuiet) && !hover) ? juce::Colours::transparentBlack
                                                      : (hover ? t.panel.brighter (0.18f) : t.panel);
    if (!box.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, kButtonRadius);

    g.setColour (hover ? t.text.withAlpha (0.2f) : t.hairline);
    g.drawRoundedRectangle (area, kButtonRadius, 1.0f);

    g.setColour (hover ? t.text : t.textDim);
    strokeChevron (g, {static_cast<float> (width) - 13.0f, static_cast<float> (height) * 0.5f},
                   {{-3.5f, -1.75f}, {0.0f, 2.0f}, {3.5f, -1.75f}}, 1.4f);
}

juce::Font StudioGlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return type::semiBoldAt (12.5f);
}

void StudioGlassLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (8, 1, box.getWidth() - 26, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font StudioGlassLookAndFeel::getLabelFont (juce::Label& label)
{
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return type::semiBoldAt (11.5f);
    return juce::LookAndFeel_V4::getLabelFont (label);
}

//==============================================================================
void StudioGlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float minSliderPos, float maxSliderPos,
                                               juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto enabled = slider.isEnabled();
    HorizontalSliderLook look;
    look.anchor = static_cast<float> (x);
    look.fill = enabled ? slider.findColour (juce::Slider::trackColourId).withAlpha (1.0f) : theme->textDim;
    look.enabled = enabled;
    look.over = slider.isMouseOverOrDragging();
    look.thumbRadius = std::min (static_cast<float> (height) * 0.5f - 0.5f, 7.0f);
    paintHorizontalSlider (g, *theme, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos, look);
}

void StudioGlassLookAndFeel::paintHorizontalSlider (juce::Graphics& g, const Theme& t,
                                                    juce::Rectangle<float> area, float sliderPos,
                                                    const HorizontalSliderLook& look)
{
    const auto fx = area.getX();
    const auto w = area.getWidth();
    const auto cy = area.getY() + area.getHeight() * 0.5f;

    const juce::Rectangle<float> track (fx, cy - 2.5f, w, 5.0f);
    g.setColour (t.panel);
    g.fillRoundedRectangle (track, 2.5f);
    g.setColour (t.hairline);
    g.drawRoundedRectangle (track, 2.5f, 1.0f);

    const auto from = std::min (sliderPos, look.anchor);
    const auto to = std::max (sliderPos, look.anchor);
    if (to - from > 0.5f)
    {
        g.setColour (look.fill.withAlpha (look.enabled ? 0.9f : 0.4f));
        g.fillRoundedRectangle ({from, cy - 2.5f, to - from, 5.0f}, 2.5f);
    }

    if (look.centreMark)
    {
        g.setColour (t.textDim.withMultipliedAlpha (0.6f));
        g.fillRect (juce::Rectangle<float> (fx + w * 0.5f - 0.5f, cy - 5.5f, 1.0f, 11.0f));
    }

    const auto radius = look.thumbRadius;
    juce::Path thumb;
    thumb.addEllipse (sliderPos - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 3, {0, 1}).drawForPath (g, thumb);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A424A), sliderPos, cy - radius,
                                             juce::Colour (0xFF111518), sliderPos, cy + radius, false));
    g.fillPath (thumb);

    g.setColour (look.over ? look.fill : look.fill.withAlpha (look.enabled ? 0.7f : 0.3f));
    g.drawEllipse (sliderPos - radius + 0.5f, cy - radius + 0.5f, 2.0f * radius - 1.0f, 2.0f * radius - 1.0f,
                   1.2f);
}

//==============================================================================
int StudioGlassLookAndFeel::getDefaultScrollbarWidth()
{
    return 8;
}

void StudioGlassLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                            int height, bool vertical, int thumbStart, int thumbSize,
                                            bool over, bool down)
{
    if (thumbSize < 1)
        return;

    const auto thumb =
        vertical ? juce::Rectangle<float> (static_cast<float> (x) + static_cast<float> (width - 4) * 0.5f,
                                           static_cast<float> (thumbStart + 1), 4.0f,
                                           static_cast<float> (thumbSize - 2))
                 : juce::Rectangle<float> (static_cast<float> (thumbStart + 1),
                                           static_cast<float> (y) + static_cast<float> (height - 4) * 0.5f,
                                           static_cast<float> (thumbSize - 2), 4.0f);
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    if (over || down)
        colour = colour.withMultipliedAlpha (1.9f);
    g.setColour (colour);
    g.fillRoundedRectangle (thumb, 2.0f);
}

//==============================================================================
juce::TextLayout StudioGlassLookAndFeel::tooltipLayout (const juce::String& text) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append (text, type::semiBoldAt (12.5f), theme->text);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, kTooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> StudioGlassLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                               juce::Point<int> screenPos,
                                                               juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText);
    const auto w = static_cast<int> (std::ceil (layout.getWidth() + 24.0f));
    const auto h = static_cast<int> (std::ceil (layout.getHeight() + 16.0f));

    auto x = screenPos.x <= parentArea.getCentreX() ? screenPos.x + 24 : screenPos.x - w - 12;
    auto y = screenPos.y <= parentArea.getCentreY() ? screenPos.y + 6 : screenPos.y - h - 6;

    // Keep the box inside the area; where it cannot fit, the area's origin wins.
    x = std::max (std::min (x, parentArea.getRight() - w), parentArea.getX());
    y = std::max (std::min (y, parentArea.getBottom() - h), parentArea.getY());
    return {x, y, std::min (w, parentArea.getWidth()), std::min (h, parentArea.getHeight())};
}

void StudioGlassLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (theme->surface);
    g.setColour (theme->text.withAlpha (0.14f));
    g.drawRect (0, 0, width, height, 1);
    tooltipLayout (text).draw (g, {12.0f, 8.0f, static_cast<float> (std::max (width - 24, 0)),
                                   static_cast<float> (std::max (height - 16, 0))});
}

//==============================================================================
// Alert windows. JUCE lays their text out 80 px from the left edge (30 px down) whenever they
// have an icon; the icon sits in that gutter, level with the title.

void StudioGlassLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                           const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, kAlertCorner);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), kAlertCorner, 1.0f);

    const auto iconType = alert.getAlertType();
    float textLeft = 0.0f;
    if (iconType != juce::MessageBoxIconType::NoIcon)
    {
        textLeft = (float) kAlertIconGutter;
        const juce::Rectangle<float> icon ((textLeft - kAlertIconSize) * 0.5f, (float) kAlertTextTop - 2.0f,
                                           kAlertIconSize, kAlertIconSize);
        const bool warning = iconType == juce::MessageBoxIconType::WarningIcon;
        juce::Path shape;
        if (warning)
        {
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(),
                               icon.getBottom());
            shape = shape.createPathWithRoundedCorners (3.0f);
        }
        else
        {
            shape.addEllipse (icon);
        }
        g.setColour (warning ? theme->danger : theme->accent);
        g.fillPath (shape);
        g.setColour (theme->background);
        g.setFont (type::extraBoldAt (kAlertIconSize * 0.62f));
        const auto glyph = warning ? "!" : (iconType == juce::MessageBoxIconType::InfoIcon ? "i" : "?");
        g.drawText (glyph, icon.withTrimmedTop (warning ? kAlertIconSize * 0.2f : 0.0f),
                    juce::Justification::centred, false);
    }

    textLayout.draw (g, juce::Rectangle<float> (textLeft, (float) kAlertTextTop, bounds.getWidth() - textLeft,
                                                bounds.getHeight() - (float) kAlertTextTop));
}

juce::Font StudioGlassLookAndFeel::getAlertWindowTitleFont()
{
    return type::extraBoldAt (kAlertTitleHeight);
}

juce::Font StudioGlassLookAndFeel::getAlertWindowMessageFont()
{
    return type::semiBoldAt (kAlertMessageHeight);
}

} // namespace qb::ui
