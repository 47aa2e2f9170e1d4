#pragma once

#include "foundation/module/Identity.h"

#include <juce_graphics/juce_graphics.h>

namespace qb::rack::ui::layout
{
/** The rack window's geometry as pure functions of its size, so every rectangle can be checked
    without a window. All values are in the window's pixels.

    The window is the focused module's editor area (a size preset) plus a fixed frame: a header,
    the chain row, the module strip and the footer above and below it (268 high) and a margin
    (20 wide). While the instance panel is open it adds a column at the left of everything below
    the header. */

inline constexpr int kPanelWidth = 220;  ///< instance panel column while open
inline constexpr int kFrameWidth = 20;   ///< window width − editor area width
inline constexpr int kFrameHeight = 268; ///< window height − editor area height
inline constexpr int kMinWidth = 820;    ///< without the panel
inline constexpr int kMaxWidth = 1600;   ///< without the panel
inline constexpr int kMinHeight = 748;
inline constexpr int kMaxHeight = 1138;

inline constexpr int kHeaderHeight = 48;
inline constexpr int kChainRowHeight = 38;
inline constexpr int kStripHeight = 147;
inline constexpr int kFooterHeight = 23;
inline constexpr int kGripSize = 18;
inline constexpr int kCardHeight = 130; ///< strip content height
inline constexpr int kMinCardWidth = 180;
inline constexpr int kAddSlotColumn = 88; ///< strip row width kept for the add slot
inline constexpr int kStripScrollBar = 8;

/** Size limits of the window. */
struct Limits
{
    int minWidth, maxWidth, minHeight, maxHeight;
};

/** The limits with the panel open or closed (the panel widens both width limits by 220). */
Limits limits (bool panelOpen) noexcept;

/** A stored size-preset index as the window uses it: clamped to 0 … 2. */
int clampedPresetIndex (int index) noexcept;

/** The window size of a size preset (index clamped), panel not included. */
juce::Point<int> presetWindowSize (int presetIndex) noexcept;

/** The window size (panel not included) the editor opens at: the preset's, or the saved size
    when saved sizes are used (not under the Audio Unit wrapper) and both saved values lie
    within the limits without the panel. */
juce::Point<int> initialWindowSize (int presetIndex, int savedWidth, int savedHeight,
                                    bool useSavedSize) noexcept;

/** The window width after opening or closing the panel: the width without the panel, clamped
    to the limits without it, plus the panel when open. */
int widthAfterPanelChange (int currentWidth, bool wasOpen, bool open) noexcept;

/** The size box's item for a window size: 1 … 3 when the width without the panel and the
    height are exactly a preset's window size, else 0 ("Custom"). */
int sizeBoxIdFor (int width, int height, bool panelOpen) noexcept;

/** The window size while the corner grip is dragged by `delta` (already divided by the
    window's scale) from `startSize`: rounded, then clamped to the limits. */
juce::Point<int> gripDragSize (juce::Point<int> startSize, juce::Point<float> delta, bool panelOpen) noexcept;

/** Who places the window that holds the rack, which decides what limits the rack's size on
    screen. */
enum class Placement
{
    /** A top-level window of the program's own (the Standalone's) that the rack may move into
        the user area. */
    ownWindow,
    /** The same window while the grip is dragged: it must not move under the pointer. */
    ownWindowHeld,
    /** A host's window: the host or the window manager places it, and the rack may not move
        it. It may take the user area's height less what the host's window adds around the rack
        (title bar, toolbar), and no more than keeps the host's window with its frame within the
        area's right and bottom edges from where it is. */
    hostWindow,
};

/** The room the screen leaves the rack window (panel included) on the user area of its
    display (without panels and docks), for `outer`, the screen bounds of what must stay inside
    that area around `rackWindow`, the rack window's screen bounds:
    - ownWindow (`outer`: the window with its title bar, notices and the system's frame): the
      user area's size less what that window adds around the rack window, wherever the window
      is;
    - hostWindow (`outer`: the host's window with the window manager's frame where it is, as
      large as it is around a rack window of `rackWindow`'s size): the same, and no more than
      keeps `outer` within the user area's right and bottom edges from where it is, or than the
      rack window has where it lies wholly on the area and `outer` past those edges already;
    - ownWindowHeld: up to the user area's right and bottom edges from where the window is.
    Never negative. */
juce::Point<int> roomOnScreen (juce::Rectangle<int> userArea, juce::Rectangle<int> outer,
                               juce::Rectangle<int> rackWindow, Placement placement) noexcept;

/** `asked` made to fit `room`: each side at most the room's, and still within the limits (a
    screen too small for the smallest rack gets the smallest). */
juce::Point<int> sizeWithin (juce::Point<int> asked, juce::Point<int> room, bool panelOpen) noexcept;

//==============================================================================
/** The header row: lockup at the left, the fixed controls from the right edge leftwards, and
    the focused module's power pill with the status label in between. */
struct Header
{
    juce::Rectangle<int> lockup, gear, tooltips, bypass, instances, abStrip, power, status;
};

/** The power pill's width for the width that remains for it and the status label: 110 below
    218, then one more per pixel, 150 from 258 on. */
int headerPowerWidth (int remaining) noexcept;

/** The header of a W × H window whose lockup wants `lockupIdealWidth` at a height of 24. */
Header header (int width, int height, int lockupIdealWidth) noexcept;

//==============================================================================
/** How the strip lays out n cards in S pixels: as many as fit at 180 or more side by side;
    beyond that the strip scrolls by whole cards. */
struct Strip
{
    int pitch = 0;         ///< distance of two cards, also the scroll snap
    int viewportWidth = 0; ///< visible width of the strip
    int contentWidth = 0;  ///< width of all cards together
    int cardWidth = 0;     ///< width of one card
};

Strip strip (int availableWidth, int cardCount) noexcept;

/** Everything below the header. */
struct Body
{
    juce::Rectangle<int> panel;
    juce::Rectangle<int> previous, chainName, next;
    juce::Rectangle<int> focusViewport;
    juce::Rectangle<int> stripViewport;
    juce::Rectangle<int> addSlot;
    juce::Rectangle<int> footerLabel, sizeBox;
    juce::Rectangle<int> grip;
    Strip strip;
};

/** The body of a W × H window with the panel open or closed and `cardCount` cards. */
Body body (int width, int height, bool panelOpen, int cardCount) noexcept;

//==============================================================================
/** The size of the focus content for a focus viewport of `viewport` (width, height) with
    scroll bars `scrollBarThickness` thick, when the focused editor needs at least `minimum`:
    it fills the viewport, less a scroll bar only on the side that needs one, and grows past
    the viewport only as far as the minimum asks. */
juce::Point<int> focusContentSize (juce::Point<int> viewport, int scrollBarThickness,
                                   juce::Point<int> minimum) noexcept;

/** Where the focused editor of kind `type` sits in focus content of `content` (width, height).
    Kinds drawn at a fixed proportion keep it, as large as fits and centred: the Limit
    560 : 466, the Image 760 : 472, the Attack its second content size (`attackSecondSize`,
    when both its sides are positive). Every other kind fills the content. */
juce::Rectangle<int> focusEditorBounds (schema::ModuleType type, juce::Point<int> attackSecondSize,
                                        juce::Point<int> content) noexcept;

//==============================================================================
/** Where a module card of `width` × `height` puts its controls, in card pixels. A card with a
    gain-reduction bar keeps a 22-pixel column at its right for it; a chip shares the rest with the
    knob (which then sits at the left), else the knob is centred alone. The badge that names a
    state of the module's own controls (Cell::paint) sits above the chip, or right of a lone
    knob, level with the knob's top. */
struct Card
{
    juce::Rectangle<int> knob, knobCaption, chip, chipCaption, grBar, readout, power, remove, badge;
};

Card card (int width, int height, bool hasChip, bool hasGainReduction) noexcept;

/** Slot i of a strip with `cardCount` cards in content `contentWidth` × `contentHeight`: the
    rectangle (i × w, 0, w, height) with w = contentWidth / max(1, cardCount). */
juce::Rectangle<int> cardSlot (int index, int cardCount, int contentWidth, int contentHeight) noexcept;

/** The slot a dragged card would drop into with the pointer at `x` (strip content pixels): the
    slot whose centre is nearest, the lower one on a tie; 0 without cards. */
int dropSlot (int x, int cardCount, int contentWidth) noexcept;

/** The slot card `index` (not the dragged one) makes room in while the card from slot `from` is
    over slot `target`: one to the right when target ≤ index < from, one to the left when
    from < index ≤ target, else its own. */
int slotDuringDrag (int index, int from, int target) noexcept;

} // namespace qb::rack::ui::layout
