#include "rack/editor/RackLayout.h"

#include "foundation/ui/SizePresets.h"

#include <algorithm>
#include <cmath>

namespace qb::rack::ui::layout
{
namespace
{
constexpr int kMargin = 12;      ///< inner margin of header, chain row and footer
constexpr int kControlRowY = 11; ///< top of the header's control row
constexpr int kLockupHeight = 24;
constexpr int kButtonSize = 26;    ///< square header and chain-row buttons
constexpr int kChainNameMax = 360; ///< widest chain name button
constexpr int kSizeBoxWidth = 116; ///< holds "Medium · fitted" in the box's 12.5 font
constexpr int kSizeBoxHeight = 20;
constexpr int kSizeBoxRightInset = 24; ///< keeps the size box clear of the grip
constexpr int kAddSlotWidth = 80;
constexpr int kAddSlotHeight = 126;

/** Takes widths off one end of a row, never more than what is left. */
struct RowCursor
{
    int start;     ///< left edge of what remains
    int remaining; ///< width that remains

    int takeLeft (int wanted) noexcept
    {
        const int w = std::clamp (wanted, 0, remaining);
        const int x = start;
        start += w;
        remaining -= w;
        return x;
    }

    /** Both return the x of the taken piece. */
    int takeRight (int wanted) noexcept
    {
        const int w = std::clamp (wanted, 0, remaining);
        remaining -= w;
        return start + remaining;
    }
};
} // namespace

Limits limits (bool panelOpen) noexcept
{
    const int extra = panelOpen ? kPanelWidth : 0;
    return {kMinWidth + extra, kMaxWidth + extra, kMinHeight, kMaxHeight};
}

int clampedPresetIndex (int index) noexcept
{
    return std::clamp (index, 0, static_cast<int> (qb::ui::model::kSizePresets.size()) - 1);
}

juce::Point<int> presetWindowSize (int presetIndex) noexcept
{
    const auto& preset = qb::ui::model::kSizePresets[static_cast<size_t> (clampedPresetIndex (presetIndex))];
    return {preset.width + kFrameWidth, preset.height + kFrameHeight};
}

juce::Point<int> initialWindowSize (int presetIndex, int savedWidth, int savedHeight,
                                    bool useSavedSize) noexcept
{
    const auto l = limits (false);
    if (useSavedSize && savedWidth >= l.minWidth && savedWidth <= l.maxWidth && savedHeight >= l.minHeight &&
        savedHeight <= l.maxHeight)
        return {savedWidth, savedHeight};
    return presetWindowSize (presetIndex);
}

int widthAfterPanelChange (int currentWidth, bool wasOpen, bool open) noexcept
{
    const int content = currentWidth - (wasOpen ? kPanelWidth : 0);
    return std::clamp (content, kMinWidth, kMaxWidth) + (open ? kPanelWidth : 0);
}

int sizeBoxIdFor (int width, int height, bool panelOpen) noexcept
{
    const int content = width - (panelOpen ? kPanelWidth : 0);
    for (int i = 0; i < static_cast<int> (qb::ui::model::kSizePresets.size()); ++i)
        if (presetWindowSize (i) == juce::Point<int> (content, height))
            return i + 1;
    return 0;
}

juce::Point<int> gripDragSize (juce::Point<int> startSize, juce::Point<float> delta, bool panelOpen) noexcept
{
    const auto l = limits (panelOpen);
    const int w = startSize.x + static_cast<int> (std::lround (delta.x));
    const int h = startSize.y + static_cast<int> (std::lround (delta.y));
    return {std::clamp (w, l.minWidth, l.maxWidth), std::clamp (h, l.minHeight, l.maxHeight)};
}

juce::Point<int> roomOnScreen (juce::Rectangle<int> userArea, juce::Rectangle<int> outer,
                               juce::Rectangle<int> rackWindow, Placement placement) noexcept
{
    const auto sizeOf = [] (juce::Rectangle<int> r)
    { return juce::Point<int> (r.getWidth(), r.getHeight()); };
    juce::Point<int> room;
    switch (placement)
    {
        case Placement::ownWindow:
            room = sizeOf (userArea) - sizeOf (outer) + sizeOf (rackWindow);
            break;
        case Placement::hostWindow:
        {
            // A host may put its window back where it was (Ardour does in a reopened session):
            // the rack grows no further than the host's window with its frame reaches the
            // area's right and bottom edges from there. Not even by a border's pixel: a window
            // manager pushes a window that grew past the edge back onto the screen, and the
            // next fit, from there, would find that pixel more room.
            auto reach = userArea.getBottomRight() - outer.getBottomRight() + sizeOf (rackWindow);
            // A rack window wholly on the area whose frame's border lies past an edge already
            // (placed so by the user or the window manager) keeps its size there, no more.
            if (rackWindow.getRight() <= userArea.getRight())
                reach.x = std::max (reach.x, rackWindow.getWidth());
            if (rackWindow.getBottom() <= userArea.getBottom())
                reach.y = std::max (reach.y, rackWindow.getHeight());
            room = sizeOf (userArea) - sizeOf (outer) + sizeOf (rackWindow);
            room = {std::min (room.x, reach.x), std::min (room.y, reach.y)};
            break;
        }
        case Placement::ownWindowHeld:
            room = userArea.getBottomRight() - outer.getBottomRight() + sizeOf (rackWindow);
            break;
    }
    return {std::max (0, room.x), std::max (0, room.y)};
}

juce::Point<int> sizeWithin (juce::Point<int> asked, juce::Point<int> room, bool panelOpen) noexcept
{
    const auto l = limits (panelOpen);
    return {std::clamp (std::min (asked.x, room.x), l.minWidth, l.maxWidth),
            std::clamp (std::min (asked.y, room.y), l.minHeight, l.maxHeight)};
}

//==============================================================================
int headerPowerWidth (int remaining) noexcept
{
    constexpr int kNarrow = 110, kGrowFrom = 218, kGrowTo = 258;
    return remaining < kGrowFrom ? kNarrow : std::min (remaining, kGrowTo) - (kGrowFrom - kNarrow);
}

Header header (int width, int height, int lockupIdealWidth) noexcept
{
    Header h;
    const int headerHeight = std::min (height, kHeaderHeight);
    const int controlHeight = std::max (0, headerHeight - 2 * kControlRowY);
    const int inner = std::max (0, width - 2 * kMargin);

    // The lockup keeps its ideal width; when less is available it stays centred on what is.
    const int lockupWidth = std::min (inner, lockupIdealWidth);
    h.lockup = {kMargin + (lockupWidth - lockupIdealWidth) / 2, kMargin, lockupIdealWidth, kLockupHeight};

    RowCursor row{kMargin + lockupWidth, inner - lockupWidth};
    // From the right edge leftwards: each control takes at most what remains, then its gap.
    struct Item
    {
        juce::Rectangle<int>* target;
        int width;
        int gapAfter;
    };
    const Item items[] = {
        {&h.gear, kButtonSize, 6}, {&h.tooltips, kButtonSize, 8}, {&h.bypass, 70, 6},
        {&h.instances, 68, 8},     {&h.abStrip, 146, 0},
    };
    for (const auto& item : items)
    {
        const int w = std::min (item.width, row.remaining);
        const int x = row.takeRight (w);
        *item.target = {x, kControlRowY, w, controlHeight};
        row.takeRight (item.gapAfter);
    }

    // From the left, after the lockup: a gap, the power pill, then the status label.
    row.takeLeft (kMargin);
    const int remaining = row.remaining;
    const int desired = headerPowerWidth (remaining);
    const int actual = std::min (remaining, desired);
    h.power = {row.start + (actual - desired) / 2, kMargin, desired, kLockupHeight};
    h.status = {row.start + actual + 6, kControlRowY, std::max (0, remaining - actual - kMargin),
                controlHeight};
    return h;
}

//==============================================================================
Strip strip (int availableWidth, int cardCount) noexcept
{
    const int s = std::max (0, availableWidth);
    const int n = std::max (0, cardCount);
    const int fit = std::max (1, s / kMinCardWidth);
    Strip result;
    if (fit < n)
    {
        result.pitch = s / fit;
        result.viewportWidth = fit * result.pitch;
        result.contentWidth = n * result.pitch;
    }
    else
    {
        result.pitch = n > 0 ? s / n : s;
        result.viewportWidth = s;
        result.contentWidth = s;
    }
    result.cardWidth = result.contentWidth / std::max (1, n);
    return result;
}

Body body (int width, int height, bool panelOpen, int cardCount) noexcept
{
    Body b;
    const int panel = std::min (panelOpen ? kPanelWidth : 0, width);
    const int top = std::min (height, kHeaderHeight);
    const int bodyWidth = width - panel;
    b.panel = {0, top, panel, height - top};

    // Chain row: previous, name (at most 360, leaving at least 32), next.
    const int rowHeight = std::min (height - top, kChainRowHeight);
    const int buttonY = top + 6;
    const int buttonHeight = std::max (0, rowHeight - 12);
    RowCursor row{panel + kMargin, std::max (0, bodyWidth - 2 * kMargin)};
    const int previousWidth = std::min (kButtonSize, row.remaining);
    b.previous = {row.takeLeft (previousWidth), buttonY, previousWidth, buttonHeight};
    row.takeLeft (6);
    const int nameWidth =
        std::max (0, std::min (row.remaining, std::min (row.remaining, kChainNameMax + 32) - 32));
    b.chainName = {row.takeLeft (nameWidth), buttonY, nameWidth, buttonHeight};
    row.takeLeft (6);
    const int nextWidth = std::min (kButtonSize, row.remaining);
    b.next = {row.takeLeft (nextWidth), buttonY, nextWidth, buttonHeight};

    // Footer at the bottom: the status line, then the size box clear of the grip.
    const int rest = std::max (0, height - top - rowHeight);
    const int footerHeight = std::min (rest, kFooterHeight);
    const int footerY = height - footerHeight;
    const int sizeBoxRoom = std::max (0, bodyWidth - kSizeBoxRightInset);
    const int sizeBoxX = sizeBoxRoom >= kSizeBoxWidth ? panel + bodyWidth - kSizeBoxRightInset - kSizeBoxWidth
                                                      : panel + (sizeBoxRoom - kSizeBoxWidth) / 2;
    b.sizeBox = {sizeBoxX, footerY + (footerHeight - kSizeBoxHeight) / 2, kSizeBoxWidth, kSizeBoxHeight};
    b.footerLabel = {panel + kMargin, footerY,
                     std::max (0, bodyWidth - kSizeBoxRightInset - kSizeBoxWidth - 8 - kMargin),
                     footerHeight};

    // Between chain row and footer: the strip at the bottom, the focus area above it.
    const int middle = std::max (0, rest - footerHeight);
    const int stripHeight = std::min (middle, kStripHeight);
    const int focusTop = top + rowHeight;
    const int focusHeight = middle - stripHeight;
    const int stripTop = focusTop + focusHeight;
    const int addColumn = std::min (bodyWidth, kAddSlotColumn);
    b.addSlot = {width - addColumn + 4, stripTop + 2, kAddSlotWidth, kAddSlotHeight};
    b.strip = strip (bodyWidth - addColumn, cardCount);
    b.stripViewport = {panel, stripTop, b.strip.viewportWidth, stripHeight};
    b.focusViewport = {panel, focusTop, bodyWidth, focusHeight};

    b.grip = {width - kGripSize, height - kGripSize, kGripSize, kGripSize};
    return b;
}

//==============================================================================
juce::Point<int> focusContentSize (juce::Point<int> viewport, int t, juce::Point<int> minimum) noexcept
{
    // Each bar is assumed only when the content cannot fit beside the other one.
    bool vertical = minimum.y > viewport.y;
    bool horizontal = minimum.x > viewport.x - (vertical ? t : 0);
    vertical = vertical || minimum.y > viewport.y - (horizontal ? t : 0);

    const int width = std::max (viewport.x - (vertical ? t : 0), minimum.x);
    horizontal = horizontal || minimum.x > viewport.x - (vertical ? t : 0);
    const int height = std::max (viewport.y - (horizontal ? t : 0), minimum.y);
    return {width, height};
}

juce::Rectangle<int> focusEditorBounds (schema::ModuleType type, juce::Point<int> attackSecondSize,
                                        juce::Point<int> content) noexcept
{
    juce::Point<int> aspect;
    if (type == schema::ModuleType::Limit)
        aspect = {560, 466};
    else if (type == schema::ModuleType::Image)
        aspect = {760, 472};
    else if (type == schema::ModuleType::Attack && attackSecondSize.x > 0 && attackSecondSize.y > 0)
        aspect = attackSecondSize;

    const juce::Rectangle<int> all (0, 0, content.x, content.y);
    if (aspect.x <= 0 || aspect.y <= 0)
        return all;

    const auto w = static_cast<juce::int64> (std::max (0, content.x));
    const int height = static_cast<int> (std::min<juce::int64> (w * aspect.y / aspect.x, content.y));
    const int width =
        static_cast<int> ((static_cast<juce::int64> (height) * aspect.x + aspect.y - 1) / aspect.y);
    return all.withSizeKeepingCentre (width, height);
}

//==============================================================================
Card card (int width, int height, bool hasChip, bool hasGainReduction) noexcept
{
    constexpr int kKnobTop = 36;
    constexpr int kBelowKnob = 65;    ///< the knob's height is the card's less this
    constexpr int kCaptionAbove = 23; ///< captions and readout start this far above the bottom
    constexpr int kCaptionHeight = 18;
    constexpr int kCaptionGap = 2; ///< between the chip's caption and the readout beside it
    constexpr int kGrColumn = 22;
    constexpr int kCardMargin = 8;
    constexpr int kLoneKnob = 74;
    constexpr int kWideKnob = 82;
    constexpr int kNarrowKnob = 60;
    constexpr int kWideFrom = 120; ///< usable width from which the knob may be up to kWideKnob
    constexpr int kChipGap = 6;
    constexpr int kChipTop = 58;
    constexpr int kChipHeight = 28;
    constexpr int kChipMinimum = 50; ///< before its 10-pixel trim: a chip is never below 40

    Card c;
    c.remove = {width - 25, 7, 19, 20};
    c.power = {width - 82, 7, 52, 20};

    const int usable = width - (hasGainReduction ? kGrColumn : kCardMargin);
    int knobX = 0, knobWidth = 0;
    if (hasChip)
    {
        knobX = kCardMargin;
        knobWidth = usable >= kWideFrom ? std::min (usable / 2, kWideKnob) : kNarrowKnob;
    }
    else
    {
        knobWidth = kLoneKnob;
        knobX = (usable - kLoneKnob) / 2;
    }
    const int captionY = height - kCaptionAbove;
    c.knob = {knobX, kKnobTop, knobWidth, height - kBelowKnob};
    c.knobCaption = {knobX - 2, captionY, knobWidth + 4, kCaptionHeight};
    c.chip = {knobX + knobWidth + kChipGap, kChipTop,
              std::max (usable - knobX - knobWidth, kChipMinimum) - 10, kChipHeight};
    c.grBar = {width - 15, 37, 6, height - kBelowKnob};
    c.readout = {width - 34, captionY, 30, kCaptionHeight};
    constexpr int kBadgeHeight = 16;
    constexpr int kBadgeGap = 4; ///< between a lone knob and the badge
    if (hasChip)
        c.badge = {c.chip.getX(), kKnobTop, c.chip.getWidth(), kBadgeHeight};
    else
        c.badge = {c.knob.getRight() + kBadgeGap, kKnobTop,
                   std::max (0, usable - c.knob.getRight() - kBadgeGap), kBadgeHeight};
    // The chip's caption shares the bottom row with the gain-reduction readout: it ends short of
    // the readout, so a long caption ("FEEDBACK") narrows instead of running into the number
    // (on a card too narrow to leave it half the chip, below any width the strip gives a card,
    // it keeps the chip's width).
    c.chipCaption = {c.chip.getX(), captionY, c.chip.getWidth(), kCaptionHeight};
    const int clearOfReadout = c.readout.getX() - kCaptionGap;
    if (hasGainReduction && clearOfReadout - c.chip.getX() >= c.chip.getWidth() / 2)
        c.chipCaption.setRight (std::min (c.chipCaption.getRight(), clearOfReadout));
    return c;
}

juce::Rectangle<int> cardSlot (int index, int cardCount, int contentWidth, int contentHeight) noexcept
{
    const int w = contentWidth / std::max (1, cardCount);
    return {index * w, 0, w, contentHeight};
}

int dropSlot (int x, int cardCount, int contentWidth) noexcept
{
    if (cardCount <= 0)
        return 0;
    const int w = contentWidth / cardCount;
    int best = 0;
    for (int i = 1; i < cardCount; ++i)
        if (std::abs (x - w / 2 - i * w) < std::abs (x - w / 2 - best * w))
            best = i;
    return best;
}

int slotDuringDrag (int index, int from, int target) noexcept
{
    if (target <= index && index < from)
        return index + 1;
    if (from < index && index <= target)
        return index - 1;
    return index;
}

} // namespace qb::rack::ui::layout
