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

} // namespace qb::ui
