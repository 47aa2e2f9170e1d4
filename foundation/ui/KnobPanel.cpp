/*
 * Keeps a panel's copied control colours in step with theme changes and paints its raised
 * background.
 */
#include "foundation/ui/KnobPanel.h"

namespace qb::ui
{
KnobPanel::KnobPanel (const Theme& t)
    : editorTheme (&t)
    , look (t)
{
}

KnobPanel::~KnobPanel() = default;

void KnobPanel::lookAndFeelChanged()
{
    applyThemeColours();
    repaint();
}

void KnobPanel::paintRaisedPanel (juce::Graphics& g, bool bottomHairline) const
{
    g.fillAll (theme().backgroundRaised);
    g.setColour (theme().hairline);
    const auto w = static_cast<float> (getWidth());
    // At y = 0.5 a 1 px line covers exactly the top pixel row rather than straddling two.
    g.drawLine (0.0f, 0.5f, w, 0.5f, 1.0f);
    if (bottomHairline)
    {
        const auto bottom = static_cast<float> (getHeight()) - 0.5f;
        g.drawLine (0.0f, bottom, w, bottom, 1.0f);
    }
}

} // namespace qb::ui
