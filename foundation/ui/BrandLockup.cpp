/*
 * Draws the mark and the two words at a size derived from the component's height, and runs the
 * small about menu. computeMetrics feeds both idealWidth and paint, so the width an owner reserves
 * matches what is drawn. A click passes from mouseUp to showAboutMenu, and the menu's result comes
 * back through menuClosed. The open flag and the closing time are what mouseUp consults to tell a
 * click that opens the menu from one that dismisses it.
 */
#include "foundation/ui/BrandLockup.h"
#include "foundation/ui/OpenedWindows.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
const juce::String kBrandWord{"QUILLBROOK"};
constexpr juce::uint32 kReopenGuardMs = 250;
constexpr float kWordHeight = 0.66f;
constexpr float kWordKerning = -0.01f;
} // namespace

BrandLockup::BrandLockup (const Theme& t, juce::String word)
    : clock ([] { return juce::Time::getMillisecondCounter(); })
    , theme (&t)
    , productWord (std::move (word))
{
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

BrandLockup::~BrandLockup() = default;

BrandLockup::Metrics BrandLockup::computeMetrics (int height) const
{
    const auto h = static_cast<float> (height);
    Metrics m;
    m.markSize = h;
    // At a height of 22 the gap is 8 and both fonts are 14.52 high.
    m.gap = h * 4.0f / 11.0f;
    // The lockup scales with its height, so its words have no minimum size.
    m.brandFont = juce::Font (brandTypefaceExtraBold())
                      .withHeight (kWordHeight * h)
                      .withExtraKerningFactor (kWordKerning);
    m.productFont = juce::Font (brandTypefaceSemiBold())
                        .withHeight (kWordHeight * h)
                        .withExtraKerningFactor (kWordKerning);
    m.brandWidth = type::stringWidth (m.brandFont, kBrandWord);
    // The leading space is measured with the word because it is the gap between the two words;
    // paint draws the same string, and the two must stay alike.
    m.productWidth = type::stringWidth (m.productFont, " " + productWord);
    return m;
}

int BrandLockup::idealWidth (int height) const
{
    const auto m = computeMetrics (height);
    return static_cast<int> (std::ceil (m.markSize + m.gap + m.brandWidth + m.productWidth));
}

juce::String BrandLockup::aboutTitleText() const
{
    auto title = kBrandWord + " " + productWord;
    if (version.isNotEmpty())
        title << "   v" << version;
    return title;
}

void BrandLockup::paint (juce::Graphics& g)
{
    const auto height = getHeight();
    if (height <= 0)
        return;

    const auto h = static_cast<float> (height);
    const auto s = h / 72.0f; // one unit of the mark's 72 × 72 design grid
    const auto corner = h * 19.0f / 72.0f;

    g.setColour (theme->backgroundRaised);
    g.fillRoundedRectangle (0.0f, 0.0f, h, h, corner);
    // Inset by half a pixel so that the 1 px line fills whole pixels and stays inside the square:
    // at height 22 it runs from 0.5 to 21.5.
    const auto edge = std::max (h - 1.0f, 0.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (0.5f, 0.5f, edge, edge, corner, 1.0f);

    juce::Path hill;
    hill.startNewSubPath (10 * s, 51 * s);
    hill.cubicTo (22 * s, 51 * s, 24 * s, 21 * s, 36 * s, 21 * s);
    hill.cubicTo (48 * s, 21 * s, 50 * s, 51 * s, 62 * s, 51 * s);

    const auto stroke = [&] (float alpha, float width)
    {
        g.setColour (theme->accent.withAlpha (alpha));
        g.strokePath (
            hill, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Widest and faintest first, so the solid line ends on top with a soft halo: 11, 8 and 5 px at
    // a height of 72.
    stroke (0.11f, h * 11.0f / 72.0f);
    stroke (0.18f, h * 8.0f / 72.0f);
    stroke (1.0f, h * 5.0f / 72.0f);

    const juce::Point<float> top{36 * s, 21 * s};
    // The larger disc, in the mark's own background colour, cuts the line away around the summit
    // and leaves a ring 3.4 units wide around the bright dot. It has to come after the strokes and
    // before the dot.
    g.setColour (theme->backgroundRaised);
    g.fillEllipse (juce::Rectangle<float> (14.4f * s, 14.4f * s).withCentre (top));
    g.setColour (theme->accentBright);
    g.fillEllipse (juce::Rectangle<float> (7.6f * s, 7.6f * s).withCentre (top));

    const auto m = computeMetrics (height);
    const auto x = h + m.gap;
    g.setColour (theme->text);
    g.setFont (m.brandFont);
    g.drawText (kBrandWord, juce::Rectangle<float> (x, 0.0f, m.brandWidth, h),
                juce::Justification::centredLeft, false);
    g.setColour (theme->accent);
    g.setFont (m.productFont);
    g.drawText (" " + productWord, juce::Rectangle<float> (x + m.brandWidth, 0.0f, m.productWidth, h),
                juce::Justification::centredLeft, false);
}

void BrandLockup::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    // The difference is unsigned, so it survives the millisecond counter wrapping to zero: closed
    // at 4294967200 and clicked at 100 gives 196 ms, still inside the guard.
    const auto now = clock();
    if (menuOpen || now - lastMenuCloseMs < kReopenGuardMs)
    {
        // A click on the lockup closes its menu; the click that dismissed it does not reopen it.
        qb::ui::opened_windows::closeOpenedFrom (*this);
        menuOpen = false;
        // Each swallowed click restarts the guard: one 200 ms after closing keeps the menu shut
        // until 450 ms.
        lastMenuCloseMs = now;
        return;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (aboutTitleText());

    // Set before the menu is shown, so that an override of showAboutMenu that answers at once is
    // not overwritten and the flag left stuck on.
    menuOpen = true;
    // The result can arrive after the editor and this lockup are gone; the safe pointer is then
    // null and the callback does nothing.
    juce::Component::SafePointer<BrandLockup> safe (this);
    showAboutMenu (
        menu,
        juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (190).withStandardItemHeight (
            24),
        [safe] (int)
        {
            if (auto* lockup = safe.getComponent())
                lockup->menuClosed();
        });
}

void BrandLockup::showAboutMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                 std::function<void (int)> onResult)
{
    qb::ui::opened_windows::showMenu (menu, options, std::move (onResult));
}

// Runs for a choice and a dismissal alike. The time it records lets mouseUp recognise the same
// click that closed the menu.
void BrandLockup::menuClosed()
{
    menuOpen = false;
    lastMenuCloseMs = clock();
}

} // namespace qb::ui
