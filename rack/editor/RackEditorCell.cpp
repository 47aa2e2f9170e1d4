/*
 * Drives one module card of the rack strip: its controls, its painting and its mouse presses. The
 * constructor builds the child controls once, then binds them to the module held by the lease.
 * After that, tick polls the processor and the module, compares the answers with the values shown
 * last, and passes on what differs. A changed knob or chip parameter id makes rebind end open
 * gestures, drop the old attachments and create new ones. Mouse handlers turn a press into a
 * focusing click or a reorder drag; owner.dragCell, shared with the body, tells whether that drag
 * is still running.
 */
#include "rack/editor/RackEditorCell.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ClickFocusRule.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/ValueGesture.h"
#include "rack/editor/FooterStatus.h"
#include "rack/editor/RackLayout.h"

namespace qb::rack::ui
{
namespace
{
constexpr float kFrameInset = 2.0f;
constexpr float kCornerRadius = 6.0f;
constexpr float kFocusOutline = 2.0f;
constexpr float kPlainOutline = 1.0f;
// The dots span x 8 to 10 and y 12 to 24, so they stay left of the title, which starts at x 17,
// and within the 31 pixel row where a press arms a drag.
constexpr float kGripDot = 2.0f;
constexpr float kGripX = 8.0f;
constexpr float kGripDotsY[] = {12.0f, 17.0f, 22.0f};
constexpr int kTitleX = 17;
constexpr int kTitleY = 5;
constexpr int kTitleHeight = 26;
constexpr int kTitleRightReserve = 108; ///< power pill and remove button
constexpr float kTitleFontHeight = 14.0f;
constexpr float kReadoutFontHeight = 11.5f;
/** How far a card caption may narrow to fit its box before JUCE cuts it short. */
constexpr float kCaptionMinimumScale = 0.75f;
constexpr float kDragOutline = 2.0f;
constexpr float kInactiveAlpha = 0.5f;
constexpr float kBadgeFontHeight = 9.5f;
constexpr float kBadgeCorner = 3.0f;
constexpr float kBadgeFillAlpha = 0.25f;
constexpr int kAutoScrollBorder = 24;
constexpr int kAutoScrollSpeed = 8;
const juce::String kCardTip = "Click to focus. Drag the grip to change processing order.";

} // namespace

RackV3Editor::Impl::Cell::Cell (Impl& o, schema::Identity id, int position, RackV3Processor::EditorLease l)
    : owner (o)
    , identity (id)
    , index (position)
    , lease (std::move (l))
    , knobLook (o.theme)
    , chip (o.theme)
    , power (&o.theme, false)
    , grBar (o.theme)
    , removeButton (juce::String::charToString (0x00d7)) // ×
{
    jassert (lease.get() != nullptr);
    buildControls();
    // Must follow buildControls, which makes every child visible: binding then hides the chip and
    // the gain-reduction bar for modules without them. No embedded editor is passed yet; the first
    // tick supplies it.
    rebind (nullptr);
    retint();
    setTooltip (kCardTip);
    // Records the state the first paint will show, so the first tick does not request another
    // repaint for the same focus and position.
    outlinedAsFocus = identity == owner.focus;
    paintedIndex = index;
}

RackV3Editor::Impl::Cell::~Cell()
{
    // Open gestures have to end while the sliders and their attachments still exist; the members
    // are destroyed only after this body returns.
    cancel();
    knob.setLookAndFeel (nullptr);
}

void RackV3Editor::Impl::Cell::buildControls()
{
    // The knob keeps a plain pointer to knobLook, so the destructor detaches it again before the
    // members go.
    knob.setLookAndFeel (&knobLook);
    // The knob's drawing (arcs, shadows) is the costliest part of a card and changes only with
    // its value, state or theme: kept as an image, redrawn when it repaints.
    knob.setBufferedToImage (true);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &knob, &chip, &power, &removeButton, &grBar, &knobCaption, &chipCaption, &grLabel})
        addAndMakeVisible (c);

    removeButton.setTooltip ("Remove this module; restore it later from + Add.");
    removeButton.getProperties().set (qb::ui::style::kQuiet, true);
    // Parks the module; the next tick rebuilds the strip without this card.
    removeButton.onClick = [this] { owner.processor.removeModule (identity); };

    const auto label = modulePresentationLabel (identity);
    setName (label);
    setTitle (label);
    power.setName (label + " power");
    power.setTooltip ("Turn this module on or off. Settings remain editable while off; inactive modules add "
                      "no latency.");

    // Touching a control focuses its module; on the pill the power changes first (its
    // attachment hears the click before onClick runs).
    auto focusModule = [this] { owner.processor.focusModule (identity); };
    knob.onDragStart = focusModule;
    chip.onDragStart = focusModule;
    power.onClick = focusModule;
    // The pill stays without an attachment when the processor has no power parameter for this
    // module.
    if (auto* parameter = owner.processor.parameter (schema::hostPowerId (identity)))
        powerAttachment = std::make_unique<PowerPillAttachment> (*parameter, power);

    for (auto* text :
         {static_cast<juce::Label*> (&knobCaption), static_cast<juce::Label*> (&chipCaption), &grLabel})
    {
        // Captions let the mouse through to the card, so a press on one can still focus the
        // module.
        text->setInterceptsMouseClicks (false, false);
        text->setJustificationType (juce::Justification::centred);
        // A caption a little wider than its box narrows rather than losing its end ("FEEDBA…").
        text->setMinimumHorizontalScale (kCaptionMinimumScale);
    }
    grLabel.setFont (qb::ui::type::semiBoldAt (kReadoutFontHeight));
    // A click on the pill or the remove button leaves no keyboard focus for Return to act on.
    qb::ui::keepClicksFromFocusing (*this);
}

void RackV3Editor::Impl::Cell::renewLease (RackV3Processor::EditorLease newer)
{
    // The attachments were built from this module's parameters and are not rebuilt here, so a
    // lease on another module object would leave them bound to the old one.
    jassert (newer.get() == lease.get());
    lease = std::move (newer);
}

//==============================================================================
void RackV3Editor::Impl::Cell::rebind (juce::AudioProcessorEditor* editor)
{
    // Called every tick, so the usual result is an early return. Only the two ids are compared: a
    // binding that differs just in its captions or groups counts as unchanged and is not applied.
    auto wanted = dockBindingFor (*module(), editor);
    if (wanted.knobId == binding.knobId && wanted.chipId == binding.chipId)
        return;

    // A reorder drag of this card is ended at the body first, because cancel resets only the
    // card's own press flags.
    if (owner.dragCell == this)
        owner.cancelDrag (false);
    // Runs before the resets below because it asks the old attachments whether a gesture is open.
    // The cancelled flags it sets belong to the card, so they outlive those attachments.
    cancel();
    knobCoupler.reset();
    chipCoupler.reset();
    knobAttachment.reset();
    chipAttachment.reset();
    knobGroupAttachment.reset();
    chipGroupAttachment.reset();
    // The reset settings belong to the sliders, not to the attachments. Left in place, a group's
    // reset action would survive a change to a single parameter.
    knob.resetAction = nullptr;
    chip.resetAction = nullptr;
    knob.resetsToDefault = false;
    chip.resetsToDefault = false;

    // Stored before the controls are bound, since the couplers read the ids from this member and
    // resized picks the layout from it.
    binding = std::move (wanted);
    bindKnob (binding);
    bindChip (binding);
    grBar.setVisible (binding.hasGainReduction);
    grLabel.setVisible (binding.hasGainReduction);
    // Called directly because the card's size has not changed, so JUCE would not call it, yet a
    // chip or gain bar that came or went moves the other controls.
    resized();
    // The badge sits after the chip or the lone knob, so it moved with them.
    if (shownState != OwnPlayState::normal)
        repaint();
}

std::vector<juce::RangedAudioParameter*>
RackV3Editor::Impl::Cell::resolveGroup (const juce::StringArray& ids) const
{
    std::vector<juce::RangedAudioParameter*> group;
    for (const auto& id : ids)
    {
        // One missing id discards the whole group: if the third of four is unknown, the two
        // already found are dropped and the empty result makes the caller fall back to its single
        // parameter.
        auto* parameter = module()->parameter (id);
        if (parameter == nullptr)
            return {};
        group.push_back (parameter);
    }
    return group;
}

void RackV3Editor::Impl::Cell::bindKnob (const DockBinding& wanted)
{
    auto group = resolveGroup (wanted.knobGroup);
    // An empty group or a group of one takes the single-parameter path; linked control of several
    // parameters starts at two.
    if (group.size() < 2)
    {
        // A parameter the module does not have leaves the knob unbound.
        if (auto* parameter = module()->parameter (wanted.knobId))
        {
            knobAttachment =
                std::make_unique<GuardedSliderAttachment> (*parameter, knob, knobGuard, knobCancelled);
            // The coupler receives functions rather than values, so it sees the current lease and
            // binding whenever it asks.
            knobCoupler = std::make_unique<LinkCoupler> ([this] { return module(); },
                                                         [this] { return binding.knobId; }, knob, knobGuard);
        }
        // The knob has no value box: a double click, an Option-click (the attachment's
        // double-click value) and a Command-click return it to its default.
        if (auto* parameter = module()->parameter (wanted.knobId))
        {
            // getDefaultValue is normalised to 0 to 1 while the slider works in the parameter's
            // own units: on a linear range of -12 to 12, a default of 0.5 becomes 0.
            knob.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
            knob.resetsToDefault = true;
        }
        // The kit slider adds the gestures after the caption.
        knob.setTooltip (wanted.knobCaption + ":");
    }
    else
    {
        knobGroupAttachment =
            std::make_unique<GroupSliderAttachment> (std::move (group), knob, knobGuard, knobCancelled);
        // A group has no single default value to return to, so the reset goes through the
        // attachment, which handles its parameters together. The module is focused first, as with
        // any other touch of the knob.
        knob.resetAction = [this]
        {
            owner.processor.focusModule (identity);
            if (knobGroupAttachment != nullptr)
                knobGroupAttachment->resetAll();
        };
        knob.setTooltip (wanted.knobCaption + ", all four bands:");
    }
    knobCaption.setText (wanted.knobCaption, juce::dontSendNotification);
}

void RackV3Editor::Impl::Cell::bindChip (const DockBinding& wanted)
{
    // An empty chip id means the module has no chip. Returning early leaves nothing attached,
    // because rebind has already dropped the previous attachments.
    const bool shown = wanted.chipId.isNotEmpty();
    chip.setVisible (shown);
    chipCaption.setVisible (shown);
    if (!shown)
        return;

    auto group = resolveGroup (wanted.chipGroup);
    if (group.size() < 2)
    {
        if (auto* parameter = module()->parameter (wanted.chipId))
        {
            // The attachment first: bindTo replaces the text function it installs.
            chipAttachment =
                std::make_unique<GuardedSliderAttachment> (*parameter, chip, chipGuard, chipCancelled);
            chip.bindTo (*parameter);
            chipCoupler = std::make_unique<LinkCoupler> ([this] { return module(); },
                                                         [this] { return binding.chipId; }, chip, chipGuard);
        }
        chip.setTooltip (wanted.chipCaption + ":");
    }
    else
    {
        chipGroupAttachment =
            std::make_unique<GroupSliderAttachment> (std::move (group), chip, chipGuard, chipCancelled);
        chip.resetAction = [this]
        {
            owner.processor.focusModule (identity);
            if (chipGroupAttachment != nullptr)
                chipGroupAttachment->resetAll();
        };
        chip.setTooltip (wanted.chipCaption + ", all four bands:");
    }
    chipCaption.setText (wanted.chipCaption, juce::dontSendNotification);
}

//==============================================================================
void RackV3Editor::Impl::Cell::tick()
{
    // The EQ's card follows the band selected in its editor, also while another module is
    // focused (the body keeps that editor hidden).
    rebind (owner.editorFor (identity));

    const bool on = owner.processor.powered (identity);
    power.setButtonText (on ? "ON" : "OFF");
    // shownPower starts at -1, which matches neither 0 nor 1, so the first tick sets the title
    // whatever the power state is.
    if (shownPower != static_cast<int> (on))
    {
        shownPower = static_cast<int> (on);
        power.setTitle (powerPillTitle (module()->displayName(), on));
    }
    showActivity (owner.displayActive (identity));
    // A module that is switched off is shown as normal, so a listen or solo still set in its
    // controls puts no badge on the card.
    showPlayState (on ? module()->ownPlayState() : OwnPlayState::normal);

    // Children repaint themselves when what they show changes; the card's own paint shows only
    // the outline and the title.
    const bool focused = identity == owner.focus;
    // The title contains the position, so a card renumbered after a reorder needs a repaint just
    // as a change of focus does.
    if (focused != outlinedAsFocus || index != paintedIndex)
    {
        outlinedAsFocus = focused;
        paintedIndex = index;
        repaint();
    }
}

void RackV3Editor::Impl::Cell::showActivity (bool active)
{
    const float alpha = active ? 1.0f : kInactiveAlpha;
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&knob, &chip, &grBar, &knobCaption, &chipCaption, &grLabel})
        c->setAlpha (alpha);

    auto& knobProperties = knob.getProperties();
    // The property stores the opposite of active, so equal values mean it is out of date. With
    // active true and a stored true, it becomes false and the knob repaints; a new knob on an
    // active module reads the default false and is left alone.
    if (static_cast<bool> (knobProperties.getWithDefault (qb::ui::kInactiveKnobProperty, false)) == active)
    {
        knobProperties.set (qb::ui::kInactiveKnobProperty, !active);
        // Changing a property does not repaint a component by itself, and the knob's buffered
        // image would keep the old look.
        knob.repaint();
    }

    // An inactive module reduces nothing, and neither does one the host gives no more blocks
    // (its last block's reduction would stand still); the bar shows 0 … 24 dB.
    const float reduction =
        active && !owner.blocks.audioStopped() ? GrBar::shownValue (module()->gainReductionDb()) : 0.0f;
    if (reduction != grBar.valueDb)
    {
        grBar.valueDb = reduction;
        grBar.repaint();
    }
    // Taken from the bar's value rather than the module's, so bar and number agree; 3.14 reads as
    // 3.1.
    grLabel.setText (juce::String (grBar.valueDb, 1), juce::dontSendNotification);
}

void RackV3Editor::Impl::Cell::showPlayState (OwnPlayState state)
{
    if (state == shownState)
        return;
    // badgeArea depends on shownState, so the old area must be read before the assignment. The
    // union then covers the badge that disappears as well as the one that appears; an empty area
    // on either side adds nothing.
    const auto before = badgeArea();
    shownState = state;
    setTooltip (ownStateTooltip (state, kCardTip));
    setDescription (moduleStatePhrase (modulePresentationLabel (identity), state, false));
    repaint (before.getUnion (badgeArea()));
}

juce::Rectangle<int> RackV3Editor::Impl::Cell::badgeArea() const
{
    if (shownState == OwnPlayState::normal)
        return {};
    // Uses the same layout call and arguments as resized, which keeps the badge in step with the
    // controls around it.
    return layout::card (getWidth(), getHeight(), binding.chipId.isNotEmpty(), binding.hasGainReduction)
        .badge;
}

juce::Font RackV3Editor::Impl::Cell::badgeFont()
{
    return qb::ui::type::extraBoldAt (kBadgeFontHeight);
}

void RackV3Editor::Impl::Cell::cancel()
{
    // Gestures must be checked before they are ended below. A flag already set is kept: a second
    // cancel during the same drag finds no open gesture and would otherwise clear it.
    knobCancelled = knobCancelled || (knobAttachment != nullptr && knobAttachment->isGestureOpen()) ||
                    (knobGroupAttachment != nullptr && knobGroupAttachment->isGestureOpen());
    chipCancelled = chipCancelled || (chipAttachment != nullptr && chipAttachment->isGestureOpen()) ||
                    (chipGroupAttachment != nullptr && chipGroupAttachment->isGestureOpen());

    for (auto* coupler : {knobCoupler.get(), chipCoupler.get()})
        if (coupler != nullptr)
            coupler->release();
    for (auto* attachment : {knobAttachment.get(), chipAttachment.get()})
        if (attachment != nullptr)
            attachment->endGesture();
    for (auto* attachment : {knobGroupAttachment.get(), chipGroupAttachment.get()})
        if (attachment != nullptr)
            attachment->endGesture();

    // With these cleared, further movement of a button still held down starts no drag, and its
    // release focuses nothing.
    clickCandidate = false;
    dragArmed = false;
    dragging = false;
}

void RackV3Editor::Impl::Cell::retint()
{
    const auto& palette = owner.theme;
    chip.applyTheme (palette);
    knob.setColour (juce::Slider::rotarySliderFillColourId, palette.accent);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, palette.outline);
    knob.repaint(); // its cached image holds the old theme
    for (auto* label :
         {static_cast<juce::Label*> (&knobCaption), static_cast<juce::Label*> (&chipCaption), &grLabel})
        label->setColour (juce::Label::textColourId, palette.textDim);
    repaint();
}

juce::Rectangle<int> RackV3Editor::Impl::Cell::titleArea (int width) noexcept
{
    // The reserve is taken from the full width, not from what remains after the left offset: a 200
    // pixel card gives a title 92 wide, from x 17 to 109, leaving 91 pixels on the right.
    return {kTitleX, kTitleY, width - kTitleRightReserve, kTitleHeight};
}

juce::String RackV3Editor::Impl::Cell::titleText() const
{
    return juce::String (index + 1) + "  " + modulePresentationLabel (identity);
}

//==============================================================================
void RackV3Editor::Impl::Cell::resized()
{
    const auto c =
        layout::card (getWidth(), getHeight(), binding.chipId.isNotEmpty(), binding.hasGainReduction);
    knob.setBounds (c.knob);
    knobCaption.setBounds (c.knobCaption);
    chip.setBounds (c.chip);
    chipCaption.setBounds (c.chipCaption);
    grBar.setBounds (c.grBar);
    grLabel.setBounds (c.readout);
    power.setBounds (c.power);
    removeButton.setBounds (c.remove);
}

void RackV3Editor::Impl::Cell::paint (juce::Graphics& g)
{
    const auto& palette = owner.theme;
    // The inset leaves room for the outline: the 2 pixel focus stroke is centred on the frame's
    // edge, so it reaches 1 pixel outwards and is not clipped by the card's bounds.
    auto frame = getLocalBounds().toFloat().reduced (kFrameInset);
    frame.setSize (std::max (frame.getWidth(), 0.0f), std::max (frame.getHeight(), 0.0f));
    g.setColour (palette.panel);
    g.fillRoundedRectangle (frame, kCornerRadius);

    const bool focused = identity == owner.focus;
    g.setColour (focused ? palette.accent : palette.hairline);
    g.drawRoundedRectangle (frame, kCornerRadius, focused ? kFocusOutline : kPlainOutline);

    g.setColour (palette.textDim);
    for (const float y : kGripDotsY)
        g.fillRect (kGripX, y, kGripDot, kGripDot);

    g.setColour (palette.text);
    g.setFont (qb::ui::type::extraBoldAt (kTitleFontHeight));
    g.drawText (titleText(), titleArea (getWidth()), juce::Justification::centredLeft, true);

    // The badge: a listening state lit in the accent, the module's own bypass in dim text (the
    // card's controls are dimmed then too).
    if (const auto badge = badgeArea().toFloat(); !badge.isEmpty())
    {
        const bool bypassed = shownState == OwnPlayState::bypassed;
        const auto tint = bypassed ? palette.textDim : palette.accent;
        g.setColour (tint.withAlpha (kBadgeFillAlpha));
        g.fillRoundedRectangle (badge, kBadgeCorner);
        g.setColour (tint);
        // Half a pixel inwards puts the centre of the 1 pixel stroke on pixel centres and keeps it
        // within the filled badge.
        g.drawRoundedRectangle (badge.reduced (0.5f), kBadgeCorner, 1.0f);
        g.setColour (palette.text);
        g.setFont (badgeFont());
        g.drawText (ownStateBadge (shownState), badge.reduced ((float) kBadgePadding, 0.0f),
                    juce::Justification::centred, false);
    }

    // Painted last so that the drag outline lies over the frame and the badge.
    if (dragging)
    {
        g.setColour (palette.accent);
        g.drawRect (juce::Rectangle<int> (1, 1, std::max (getWidth() - 2, 0), std::max (getHeight() - 2, 0)),
                    static_cast<int> (kDragOutline));
    }
}

//==============================================================================
void RackV3Editor::Impl::Cell::mouseDown (const juce::MouseEvent& e)
{
    const bool plainLeft = qb::ui::ValueGesture::isMainButtonPress (e);
    clickCandidate = plainLeft;
    // A press at y 30 can start a drag, one at y 31 cannot; either can still end as a click that
    // focuses the module.
    dragArmed = plainLeft && e.getMouseDownY() < kDragRowHeight;
    // Read at the press rather than when the drag starts, so beginDrag gets the revision the press
    // was made on, even if it has advanced before the pointer passes the threshold.
    revisionAtPress = owner.processor.revision();
    dragging = false;
}

void RackV3Editor::Impl::Cell::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragArmed)
        return;
    if (!dragging)
    {
        // The threshold lies above the click slop, leaving a gap that does neither: a move of 3
        // across and 4 down is exactly 5, too short for a drag and too far for a click. If the
        // body refuses the drag, the next movement asks again.
        if (e.position.getDistanceFrom (e.mouseDownPosition) > kDragThreshold)
            dragging = owner.beginDrag (*this, e.getMouseDownX(), revisionAtPress);
        if (!dragging)
            return;
    }
    // The body may have ended the drag while the button is still down; the remaining movement is
    // then ignored.
    if (owner.dragCell != this)
        return;

    // Two coordinate spaces are needed: auto-scrolling reacts to the pointer's distance from the
    // visible viewport's edges, whereas the drag position is measured along the whole strip
    // content.
    const auto inViewport = e.getEventRelativeTo (&owner.stripViewport).getPosition();
    owner.stripViewport.autoScroll (inViewport.x, inViewport.y, kAutoScrollBorder, kAutoScrollSpeed);
    owner.dragTo (static_cast<int> (e.getEventRelativeTo (&owner.stripContent).position.x));
}

void RackV3Editor::Impl::Cell::mouseUp (const juce::MouseEvent& e)
{
    if (clickCandidate && qb::ui::ValueGesture::isValuePress (e))
    {
        if (dragging && owner.dragCell == this)
        {
            const auto inContent = e.getEventRelativeTo (&owner.stripContent).position.roundToInt();
            // Applies the release position before the drop, which may differ from the last drag
            // event. The drop is also told whether the pointer was released over the visible part
            // of the strip.
            owner.dragTo (inContent.x);
            owner.dropDrag (owner.stripViewport.getViewArea().contains (inContent));
        }
        else if (e.position.getDistanceFrom (e.mouseDownPosition) <= kClickSlop)
        {
            owner.processor.focusModule (identity);
        }
    }

    // The card is still used after the drop or focus call above, so neither may destroy it before
    // returning.
    clickCandidate = false;
    dragArmed = false;
    dragging = false;
    repaint();
}

void RackV3Editor::Impl::Cell::visibilityChanged()
{
    if (isVisible())
        return;
    // A hidden card can no longer follow the pointer, so the body's drag is abandoned first and
    // the card's gestures and press flags are cleared after it.
    if (owner.dragCell == this)
        owner.cancelDrag (false);
    cancel();
}

} // namespace qb::rack::ui
