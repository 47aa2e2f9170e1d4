#pragma once

namespace qb::ui::compat
{
/** JUCE 7 asks a look-and-feel for a popup-menu section header's size through its item-size
    call with a standard item height of −1, then enlarges the answer (height + height/2,
    width + width/4, in integers). */
inline constexpr int kSectionHeaderItemHeight = -1;

/** True when an item-size request is really a section-header request. */
constexpr bool isSectionHeaderRequest (bool isSeparator, int standardItemHeight) noexcept
{
    return !isSeparator && standardItemHeight == kSectionHeaderItemHeight;
}

/** The smallest value v with v + v / divisor ≥ target (exactly target whenever reachable). */
constexpr int preCompensate (int target, int divisor) noexcept
{
    if (target <= 0)
        return target;
    int v = target * divisor / (divisor + 1);
    while (v + v / divisor < target)
        ++v;
    while (v > 0 && (v - 1) + (v - 1) / divisor >= target)
        --v;
    return v;
}

/** Turns a wanted header size into what JUCE 7 must be told so that, after its enlargement, the
    header ends up that size (one pixel larger where no exact value exists). */
constexpr void preCompensateSectionHeader (int& width, int& height) noexcept
{
    width = preCompensate (width, 4);
    height = preCompensate (height, 2);
}

} // namespace qb::ui::compat
