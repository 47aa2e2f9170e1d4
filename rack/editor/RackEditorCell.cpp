#include "rack/editor/RackEditorCell.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/MacModifiers.h"
#include "rack/editor/FooterStatus.h"

namespace qb::rack::ui
{
namespace
{
constexpr float kFrameInset = 2.0f;
constexpr float kCornerRadius = 6.0f;
constexpr float kFocusOutline = 2.0f;
constexpr float kPlainOutline = 1.0f;
constexpr float kGripDot = 2.0f;
constexpr float kGripX = 8.0f;
constexpr float kGripDotsY[] = {12.0f, 17.0f, 22.0f};
constexpr int kTitleX = 17;
constexpr int kTitleY = 5;
constexpr int kTitleHeight = 26;
constexpr int kTitleRightReserve = 108; ///< power pill and remove button
constexpr float kTitleFontHeight = 14.0f;
constexpr float kDragOutline = 2.0f;
} // namespace

RackV3Editor::Impl::Cell::Cell (Impl& o, schema::Identity id, int position, RackV3Processor::EditorLease l)
    : owner (o)
    , identity (id)
    , index (position)
    , lease (std::move (l))
{
    jassert (lease.get() != nullptr);
    const auto label = modulePresentationLabel (identity);
    setName (label);
    setTitle (label);
    setTooltip ("Click to focus. Drag the grip to change processing order.");
    outlinedAsFocus = identity == owner.focus;
    paintedIndex = index;
}

RackV3Editor::Impl::Cell::~Cell()
{
    cancel();
}

void RackV3Editor::Impl::Cell::renewLease (RackV3Processor::EditorLease newer)
{
    jassert (newer.get() == lease.get());
    lease = std::move (newer);
}

void RackV3Editor::Impl::Cell::tick()
{
    // The outline and the number are the only things the card shows that a tick can change.
    const bool focused = identity == owner.focus;
    if (focused != outlinedAsFocus || index != paintedIndex)
    {
        outlinedAsFocus = focused;
        paintedIndex = index;
        repaint();
    }
}

void RackV3Editor::Impl::Cell::cancel()
{
    clickCandidate = false;
    dragArmed = false;
    dragging = false;
}

void RackV3Editor::Impl::Cell::retint()
{
    repaint();
}

juce::Rectangle<int> RackV3Editor::Impl::Cell::titleArea (int width) noexcept
{
    return {kTitleX, kTitleY, width - kTitleRightReserve, kTitleHeight};
}

juce::String RackV3Editor::Impl::Cell::titleText() const
{
    return juce::String (index + 1) + "  " + modulePresentationLabel (identity);
}

//==============================================================================
void RackV3Editor::Impl::Cell::paint (juce::Graphics& g)
{
    const auto& theme = owner.theme;
    auto frame = getLocalBounds().toFloat().reduced (kFrameInset);
    frame.setSize (std::max (frame.getWidth(), 0.0f), std::max (frame.getHeight(), 0.0f));
    g.setColour (theme.panel);
    g.fillRoundedRectangle (frame, kCornerRadius);

    const bool focused = identity == owner.focus;
    g.setColour (focused ? theme.accent : theme.hairline);
    g.drawRoundedRectangle (frame, kCornerRadius, focused ? kFocusOutline : kPlainOutline);

    g.setColour (theme.textDim);
    for (const float y : kGripDotsY)
        g.fillRect (kGripX, y, kGripDot, kGripDot);

    g.setColour (theme.text);
    g.setFont (qb::ui::type::extraBoldAt (kTitleFontHeight));
    g.drawText (titleText(), titleArea (getWidth()), juce::Justification::centredLeft, true);

    if (dragging)
    {
        g.setColour (theme.accent);
        g.drawRect (juce::Rectangle<int> (1, 1, std::max (getWidth() - 2, 0), std::max (getHeight() - 2, 0)),
                    static_cast<int> (kDragOutline));
    }
}

void RackV3Editor::Impl::Cell::mouseDown (const juce::MouseEvent& e)
{
    const bool plainLeft = e.mods.isLeftButtonDown() && !e.mods.isRightButtonDown() &&
                           !qb::ui::MacModifiers::from (e.mods).control;
    clickCandidate = plainLeft;
    dragArmed = plainLeft && e.getMouseDownY() < kDragRowHeight;
    revisionAtPress = owner.processor.revision();
    dragging = false;
}

void RackV3Editor::Impl::Cell::mouseUp (const juce::MouseEvent& e)
{
    const bool plainRelease = !e.mods.isRightButtonDown() && !qb::ui::MacModifiers::from (e.mods).control;
    if (clickCandidate && plainRelease && !dragging &&
        e.getPosition().toFloat().getDistanceFrom (e.getMouseDownPosition().toFloat()) <= kClickSlop)
        owner.processor.focusModule (identity);

    clickCandidate = false;
    dragArmed = false;
    dragging = false;
    repaint();
}

void RackV3Editor::Impl::Cell::visibilityChanged()
{
    if (isVisible())
        return;
    if (owner.dragCell == this)
        owner.cancelDrag (false);
    cancel();
}

} // namespace qb::rack::ui
