/*
 * Runs the floating pennant-shaped panel that edits one band. showForBand() selects the band and
 * rebuilds the bindings, and refresh() follows later parameter changes; both end in
 * updateVisibility(), which derives from the band's type and switches what is shown and then lays
 * it out. resized(), preferredSize() and paint() rely on the flags set there, so those must be
 * current first. The owner places the panel through setPlacement() and hears of edits through
 * callbacks. The dynamics strip is not a child control: paint() draws it and mouseUp() handles its
 * clicks.
 */
#include "modules/eq/ui/PennantHud.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/FocusRing.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/ValueGesture.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/BandPanelParts.h"
#include "modules/eq/ui/BandParameters.h"

namespace qb::ui
{
namespace
{
const juce::String kTimes = juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));           // ×
const juce::String kMiddleDot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7"));       // ·
const juce::String kChevronOpen = juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbe")); // ▾
const juce::String kChevronShut = juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb8")); // ▸

/** The floating panel's proportional-Q tooltip also names the invert key (it has no invert button). */
const juce::String kPropQTooltip = juce::String (bandpanel::kPropQTooltip) + " Invert gain: press i";

/** Boosts in the HUD's gain row: the fourth band colour. */
const juce::Colour kGainPositive = kBandColours[3];

constexpr int kIconSize = 20;
constexpr int kIconPitch = 24;
constexpr float kCorner = 4.0f;
// How far in from the tip the slanted edges meet the top and bottom edges.
constexpr float kTipDepth = 18.0f;
/** The parent repaints this much around the panel: its drop shadow. */
constexpr int kShadowMargin = 22;
constexpr int kChevronWidth = 14;

} // namespace

// Both strokes are turned into outlines and joined, so the icon is a single path that can be drawn
// by filling it.
juce::Path powerIconPath()
{
    juce::Path arc;
    // JUCE measures arc angles clockwise from the top. Running from 0.55 to 2 pi - 0.55 radians
    // leaves about 31 degrees open on each side of the top, where the stem passes through.
    arc.addCentredArc (8.0f, 8.96f, 4.8f, 4.8f, 0.0f, 0.55f, 5.7331853f, true);
    juce::Path icon;
    juce::PathStrokeType (1.3f).createStrokedPath (icon, arc);

    juce::Path line;
    // The ring's top would be at 8.96 - 4.8 = 4.16, so the stem starts above it and ends inside
    // the ring.
    line.startNewSubPath (8.0f, 2.96f);
    line.lineTo (8.0f, 8.24f);
    juce::Path stem;
    juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stem, line);
    icon.addPath (stem);
    return icon;
}

PennantHud::PennantHud (Processor& p, const Theme& t)
    : processor (&p)
    , theme (&t)
    , typeField (model::kTypeNames)
    , placementField (model::kPlacementNames)
    , bypassButton ("bypass", t.textDim, t.danger, t.danger)
    , soloButton ("headphone", t.textDim, t.accent, t.accent)
    , propQButton ("PQ")
    , removeButton (bandpanel::removeSymbol())
    , dynButton ("Dyn")
    , autoButton ("Auto")
    , thresholdSlider (t)
{
    setInterceptsMouseClicks (true, true);

    bypassButton.setShape (powerIconPath(), false, true, false);
    bypassButton.setOnColours (t.danger, t.danger, t.danger);
    bypassButton.shouldUseOnColours (true);
    bypassButton.setClickingTogglesState (true);
    bypassButton.setTooltip (bandpanel::kBypassTooltip);

    bandpanel::setUpDeltaSoloButton (soloButton);
    // The click only reports the wish; the lit state is set through setLatched().
    soloButton.onClick = [this]
    {
        if (shownBand >= 0 && onDeltaSolo)
            onDeltaSolo (shownBand);
    };
    propQButton.setClickingTogglesState (true);
    removeButton.setTooltip (bandpanel::kRemoveTooltip);
    removeButton.onClick = [this]
    {
        if (onRemoveBand)
            onRemoveBand();
    };
    dynButton.setClickingTogglesState (true);
    dynButton.setTooltip (bandpanel::kDynamicsTooltip);
    autoButton.setClickingTogglesState (true);
    autoButton.getProperties().set (style::kToggle, true);
    autoButton.setTooltip (bandpanel::autoTooltip (false));

    // The callback is looked up when an edit happens, so it may be assigned after construction.
    const auto edited = [this]
    {
        if (onBandEdited)
            onBandEdited();
    };
    // Rows take the order of kValueRows, which is why model::gainRow and model::slopeRow can index
    // them elsewhere in the class.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& spec = bandpanel::kValueRows[i];
        auto& r = rows[i];
        r = {spec.param, spec.kind, bandpanel::makeRow (p, t, spec, DraggableValueRow::RightAligned)};
        // The gain row updates its tint before reporting the edit, since the colour depends on the
        // sign of the value just applied.
        if (i == model::gainRow)
            r.row->onValueApplied = [this, edited]
            {
                refreshGainTint();
                edited();
            };
        else
            r.row->onValueApplied = edited;
    }
    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        const auto& spec = bandpanel::kDynamicsRows[i];
        dynRows[i] = {spec.param, bandpanel::makeRow (p, t, spec, DraggableValueRow::RightAligned)};
        dynRows[i].row->onValueApplied = edited;
    }
    // Starts without a band; rebuildAttachments() supplies the real target.
    thresholdSlider.setTarget (processor, -1);

    for (juce::Button* b : std::initializer_list<juce::Button*>{&bypassButton, &soloButton, &propQButton,
                                                                &removeButton, &dynButton, &autoButton})
        b->setMouseClickGrabsKeyboardFocus (false);
    qb::ui::markDrawsFocusRing (*this);

    // Children are added hidden, and updateVisibility() later shows those that suit the band.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &typeField, &placementField, &bypassButton, &soloButton, &propQButton, &removeButton, &dynButton,
             &autoButton, &thresholdSlider})
        addChildComponent (c);
    for (auto& r : rows)
        addChildComponent (*r.row);
    for (auto& r : dynRows)
        addChildComponent (*r.row);

    refreshTheme();
}

PennantHud::~PennantHud()
{
    thresholdSlider.flushActiveDrag();
}

// autoMode leaves the switch and shares the final return, so every path returns a button. With no
// default label, compilers can warn when a new id is not handled.
juce::Button& PennantHud::getButton (ButtonId id) noexcept
{
    switch (id)
    {
        case ButtonId::bypass:
            return bypassButton;
        case ButtonId::solo:
            return soloButton;
        case ButtonId::propQ:
            return propQButton;
        case ButtonId::remove:
            return removeButton;
        case ButtonId::dynamics:
            return dynButton;
        case ButtonId::autoMode:
            break;
    }
    return autoButton;
}

// Callers check that shownBand is not negative before they read.
float PennantHud::readBand (const char* name) const
{
    return model::readBandValue (*processor, shownBand, name);
}

// Used before something is hidden. The check includes children, so focus inside a row's text
// editor counts too. Component::setVisible (false) would otherwise try to pass the focus to the
// parent.
void PennantHud::giveAwayFocusFrom (juce::Component& c)
{
    if (c.hasKeyboardFocus (true))
        c.giveAwayKeyboardFocus();
}

//==============================================================================
void PennantHud::showForBand (int band)
{
    // The same band again needs no new bindings, so a drag or an open menu on its controls is not
    // disturbed by rebinding.
    if (band == shownBand)
    {
        refresh();
        return;
    }

    // Set first, because the bindings and visibility below read it.
    shownBand = band;
    if (band >= 0)
    {
        bandpanel::colourDeltaSoloButton (soloButton, *theme, band);
        const auto name = bandpanel::bandTitle (band);
        bypassButton.setTitle ("Bypass " + name);
        soloButton.setTitle ("Delta solo " + name);
        propQButton.setTitle ("Proportional Q for " + name);
        removeButton.setTitle ("Remove " + name);
    }
    // Runs before setVisible(), so the panel appears with the new band's values and rows already
    // in place.
    rebuildAttachments();
    if (band < 0)
        giveAwayFocusFrom (*this);
    setVisible (band >= 0);
    repaint();
    // A full repaint is already requested, so the snapshot is brought level with it and the next
    // repaintIfChanged() does not ask again.
    drawn = drawnState();
}

void PennantHud::refresh()
{
    if (shownBand < 0)
        return;
    // Values are refreshed ahead of updateVisibility(), because the gain tint computed there is
    // read from the gain row.
    for (auto& r : rows)
        r.row->refreshValue();
    for (auto& r : dynRows)
        r.row->refreshValue();
    updateVisibility();
    // Comes after updateVisibility(), which decides whether the threshold slider shows at all.
    if (thresholdSlider.isVisible())
        thresholdSlider.refreshLevel();
}

void PennantHud::setLatched (bool shouldBeLatched)
{
    if (shouldBeLatched == latched)
        return;
    latched = shouldBeLatched;
    // A notification here would run onClick and ask for the delta solo again.
    soloButton.setToggleState (latched, juce::dontSendNotification);
    repaintIfChanged();
}

void PennantHud::setGround (model::AnalyzerGround g)
{
    if (g == ground)
        return;
    ground = g;
    // The ground is not part of DrawnState, so a change has to request its repaint directly.
    repaint();
}

// Buttons and fields keep copies of the theme's colours, which are renewed here. The placement
// field's text colour depends on the band's placement and is left to updateVisibility().
void PennantHud::refreshTheme()
{
    const auto& t = *theme;
    bypassButton.setColours (t.textDim, t.danger, t.danger);
    bypassButton.setOnColours (t.danger, t.danger, t.danger);
    bandpanel::colourDeltaSoloButton (soloButton, t, shownBand);
    typeField.textColour = t.text;
    for (auto* field : {&typeField, &placementField})
    {
        field->arrowColour = t.textDim;
        field->arrowHoverColour = t.text;
        field->repaint();
    }
    repaint();
}

//==============================================================================
void PennantHud::rebuildAttachments()
{
    // The old attachments go before new ones are made. Assigning over them would build the new one
    // while the old still held the same button, and setting the new band's state could then be
    // written into the old band.
    bypassAttachment.reset();
    propQAttachment.reset();
    dynActiveAttachment.reset();
    autoAttachment.reset();

    const int b = shownBand;
    auto* undo = processor->parameterUndoManager();
    typeField.bind (model::bandParameter (*processor, b, qb::plugin::kBandTypePart), undo);
    placementField.bind (model::bandParameter (*processor, b, qb::plugin::kBandPlacementPart), undo);
    // Without a band the switches stay unattached, while the fields, rows and threshold slider are
    // still passed the negative index so that they leave the previous band.
    if (b >= 0)
    {
        bypassAttachment = bandpanel::attachSwitch (*processor, b, qb::plugin::kBandBypassPart, bypassButton);
        propQAttachment = bandpanel::attachSwitch (*processor, b, qb::plugin::kBandPropQPart, propQButton);
        dynActiveAttachment =
            bandpanel::attachSwitch (*processor, b, qb::plugin::kBandDynActivePart, dynButton);
        autoAttachment = bandpanel::attachSwitch (*processor, b, qb::plugin::kBandDynAutoPart, autoButton);
    }
    for (auto& r : rows)
        r.row->setSlot (b);
    for (auto& r : dynRows)
        r.row->setSlot (b);
    thresholdSlider.setTarget (processor, b);
    // Follows the rebinding, since the gain tint needs the new band's value.
    updateVisibility();
}

bool PennantHud::isDynamicsOpen() const noexcept
{
    // The fold is remembered per band, and the range check guards the array index. A band whose
    // type has no dynamics reads as closed, but its stored choice stays and applies again once the
    // type supports them.
    return dynSupported && shownBand >= 0 && shownBand < model::kCurveBands && dynOpen[(size_t) shownBand];
}

// The steps depend on their order: the rows' visible flags come before the gain tint, and
// dynSupported before isDynamicsOpen(). Without a band, type and placement are -1 and the control
// set is empty, so everything is hidden.
void PennantHud::updateVisibility()
{
    const bool shown = shownBand >= 0;
    const int type = shown ? (int) readBand (qb::plugin::kBandTypePart) : -1;
    const auto controls = shown ? model::bandControlsFor (type) : model::BandControlSet{};
    const auto setShown = [this] (juce::Component& c, bool visible)
    {
        if (!visible)
            giveAwayFocusFrom (c);
        c.setVisible (visible);
    };

    // 1. Slope snap, reinstalled only when the type's rule changes.
    const auto snap = model::slopeSnapFor (type);
    // Comparing first avoids reinstalling the same snap on each refresh.
    if (snap != slopeSnap)
    {
        slopeSnap = snap;
        rows[model::slopeRow].row->setSnap (snap);
    }

    // 2. Band switches.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &typeField, &placementField, &bypassButton, &soloButton, &removeButton, &propQButton})
        setShown (*c, shown);
    propQButton.setEnabled (shown);
    propQButton.setTooltip (kPropQTooltip);

    // 3. Field colours: the placement in its own colour.
    const int placement = shown ? (int) readBand (qb::plugin::kBandPlacementPart) : -1;
    const auto placementColour = shown ? model::curveColourFor (placement) : theme->textDim;
    // Refreshes come often, so the field is repainted only when its colour really changes.
    if (placementField.textColour != placementColour)
    {
        placementField.textColour = placementColour;
        placementField.repaint();
    }
    if (typeField.textColour != theme->text)
    {
        typeField.textColour = theme->text;
        typeField.repaint();
    }

    // 4. - 5. Value rows by type, then the gain tint.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The flag is stored as well as applied, because preferredSize() and resized() count rows
        // by it.
        rows[i].visible = shown && controls.offers ((int) i);
        setShown (*rows[i].row, rows[i].visible);
    }
    refreshGainTint();

    // 6. - 10. Dynamics: nothing at all for a type without them; switches and rows when unfolded.
    dynSupported = shown && controls.dynamics;
    const bool open = isDynamicsOpen();
    setShown (dynButton, open);
    setShown (autoButton, open);
    const bool autoOn = shown && model::isOn (readBand (qb::plugin::kBandDynAutoPart));
    autoButton.setTooltip (bandpanel::autoTooltip (autoOn));
    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        auto& r = dynRows[i];
        r.visible = open;
        setShown (*r.row, open);
        // A row that does not apply stays in place but is disabled, dimmed and given a reason, so
        // switching auto mode does not move the rows.
        const bool enabled = bandpanel::dynamicsRowEnabled ((int) i, true, autoOn);
        r.row->setEnabled (enabled);
        r.row->setOffReason (enabled ? juce::String() : bandpanel::dynamicsRowOffReason (true));
        r.row->setAlpha (enabled ? 1.0f : bandpanel::kDisabledRowAlpha);
    }
    setShown (thresholdSlider, open);
    thresholdSlider.setEnabled (open);

    // Called directly because the set of rows can change while the panel's size does not, in which
    // case JUCE would not call it.
    resized();
    repaintIfChanged();
}

void PennantHud::refreshGainTint()
{
    auto& gain = rows[model::gainRow];
    // Left empty for a gain of exactly 0, for no band and for a hidden gain row, which means no
    // tint. A gain of -3 takes the danger colour and +3 the boost colour.
    std::optional<juce::Colour> tint;
    if (shownBand >= 0 && gain.visible)
    {
        const double v = gain.row->getValue();
        if (v < 0.0)
            tint = theme->danger;
        else if (v > 0.0)
            tint = kGainPositive;
    }
    gain.row->setValueTint (tint);
}

void PennantHud::toggleDynActiveOneClick()
{
    // Stops when there is no band or when the model reports that it changed nothing, so no edit is
    // announced then.
    if (shownBand < 0 || !model::toggleDynamicsOneClick (*processor, shownBand))
        return;
    // Done before the callback, so a listener that asks for preferredSize() gets the size for the
    // new state.
    updateVisibility();
    if (onBandEdited)
        onBandEdited();
}

// paint() shows this in capitals, for example DYN ON with a middle dot and AUTO when both switches
// are on.
juce::String PennantHud::chevronHintText() const
{
    if (shownBand < 0 || !model::isOn (readBand (qb::plugin::kBandDynActivePart)))
        return "Dyn";
    if (model::isOn (readBand (qb::plugin::kBandDynAutoPart)))
        return "Dyn On " + kMiddleDot + " Auto";
    return "Dyn On";
}

// Gathers the state behind the panel's own painting that can change without a call to repaint().
// Anything new that paint() takes from a parameter belongs here too, or its changes would not
// show.
PennantHud::DrawnState PennantHud::drawnState() const
{
    DrawnState s;
    s.band = shownBand;
    s.latched = latched;
    s.dynSupported = dynSupported;
    s.open = isDynamicsOpen();
    if (shownBand >= 0)
    {
        s.dynActive = model::isOn (readBand (qb::plugin::kBandDynActivePart));
        s.dynAuto = model::isOn (readBand (qb::plugin::kBandDynAutoPart));
    }
    return s;
}

void PennantHud::repaintIfChanged()
{
    const auto now = drawnState();
    if (now == drawn)
        return;
    drawn = now;
    repaint();
}

//==============================================================================
juce::Point<int> PennantHud::preferredSize() const
{
    // Counts the same flags that resized() lays out by, so the two must be changed together.
    // Folded dynamics add one strip; unfolded, they add the strip, an equally high line for the
    // two switches and one row height per visible row.
    int n = 0;
    for (const auto& r : rows)
        n += r.visible ? 1 : 0;
    int d = 0;
    if (dynSupported)
    {
        if (shownBand > 23 || !isDynamicsOpen())
        {
            d = kStripHeight;
        }
        else
        {
            int m = 0;
            for (const auto& r : dynRows)
                m += r.visible ? 1 : 0;
            d = 2 * kStripHeight + kRowHeight * m;
        }
    }
    return {kWidth, kFixedHeight + kRowHeight * n + d};
}

void PennantHud::resized()
{
    // The tip's side is kept free of controls, so the content moves when the panel changes sides.
    auto b = getLocalBounds();
    if (onLeft)
        b.removeFromRight (kTipMargin);
    else
        b.removeFromLeft (kTipMargin);

    int n = 0;
    for (const auto& r : rows)
        n += r.visible ? 1 : 0;
    // Moves the icon column down as value rows are added: one row gives 0, two give 2, three give
    // 14 and four give 26.
    const int o = std::max (0, 12 * n - 22);
    const int x = b.getX() + 4;
    int y = b.getY() + o + 4;
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&bypassButton, &soloButton, &propQButton, &removeButton})
    {
        c->setBounds (x, y, kIconSize, kIconSize);
        y += kIconPitch;
    }

    // The rows start 28 px into the body: 4 px inset, 20 px of icons and another 4 px gap.
    auto c = b.reduced (4);
    c.removeFromLeft (kIconSize);
    c.removeFromLeft (4);
    for (auto& r : rows)
        if (r.visible)
            r.row->setBounds (c.removeFromTop (kRowHeight));
    typeField.setBounds (c.removeFromTop (kRowHeight));
    placementField.setBounds (c.removeFromTop (kRowHeight));

    if (!dynSupported)
    {
        // An empty strip keeps paint() from drawing it and mouseUp() from finding a click in it.
        stripArea = {};
        return;
    }
    stripArea = c.removeFromTop (kStripHeight);
    // The dynamics controls are hidden while folded, so their old bounds do no harm.
    if (!isDynamicsOpen())
        return;

    auto line = c.removeFromTop (kStripHeight);
    dynButton.setBounds (line.removeFromLeft (line.getWidth() / 2).reduced (1));
    autoButton.setBounds (line.reduced (1));
    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        auto& r = dynRows[i];
        if (!r.visible)
            continue;
        auto slot = c.removeFromTop (kRowHeight);
        // The threshold row gives up to 8 px at its left to the level slider, and the row itself
        // takes what remains.
        if (i == bandpanel::thresholdRow)
            thresholdSlider.setBounds (slot.removeFromLeft (std::min (8, slot.getWidth())).reduced (0, 3));
        r.row->setBounds (slot);
    }
}

// A five-cornered outline whose tip lies on the side edge facing the anchor: the right edge when
// onLeft is set, the left edge otherwise. The tip's height is clamped to the panel, so an anchor
// above or below it puts the tip in a corner. hitTest() uses this sharp shape, while painting
// rounds its corners.
juce::Path PennantHud::shapePath() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float ty = juce::jlimit (0.0f, h, tip.y);
    juce::Path p;
    if (!onLeft)
    {
        p.startNewSubPath (0.0f, ty);
        p.lineTo (kTipDepth, 0.0f);
        p.lineTo (w, 0.0f);
        p.lineTo (w, h);
        p.lineTo (kTipDepth, h);
    }
    else
    {
        p.startNewSubPath (w, ty);
        p.lineTo (w - kTipDepth, 0.0f);
        p.lineTo (0.0f, 0.0f);
        p.lineTo (0.0f, h);
        p.lineTo (w - kTipDepth, h);
    }
    p.closeSubPath();
    return p;
}

// Moves the painted outline by the panel's position, giving it in the parent's coordinates.
juce::Path PennantHud::outlineInParent() const
{
    auto outline = shapePath().createPathWithRoundedCorners (kCorner);
    outline.applyTransform (juce::AffineTransform::translation ((float) getX(), (float) getY()));
    return outline;
}

bool PennantHud::isPennantHovered() const
{
    // The flag covers the panel's own surface. Moving onto a child ends the panel's own hover,
    // which is why the children are checked below.
    if (hovered)
        return true;
    // The component the last mouse event found, not the pointer's live position: that lags on a
    // busy display, and events replayed through the window's peer never move it.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse(); under == this || isParentOf (under))
            return true;
    for (const juce::Button* b : std::initializer_list<const juce::Button*>{
             &bypassButton, &soloButton, &propQButton, &removeButton, &dynButton, &autoButton})
        if (b->isOver())
            return true;
    return false;
}

// True while a field's menu is open, the threshold is being dragged or a row reports that it is in
// use.
bool PennantHud::isInUse() const
{
    if (typeField.isMenuOpen() || placementField.isMenuOpen() || thresholdSlider.isDragging())
        return true;
    for (const auto& r : rows)
        if (r.row->isInUse())
            return true;
    for (const auto& r : dynRows)
        if (r.row->isInUse())
            return true;
    return false;
}

//==============================================================================
void PennantHud::setPlacement (const model::PennantPlacementResult& p)
{
    const juce::Rectangle<int> bounds (juce::roundToInt (p.bounds.getX()), juce::roundToInt (p.bounds.getY()),
                                       juce::roundToInt (p.bounds.getWidth()),
                                       juce::roundToInt (p.bounds.getHeight()));
    // The anchor relative to the unrounded panel corner. An anchor at (100, 80) with bounds
    // starting at (118, 40) gives a tip of (-18, 40), of which shapePath() uses the y.
    const auto newTip = p.anchor - p.bounds.getPosition();
    const bool sideChanged = onLeft != p.onLeft;
    if (!sideChanged && bounds == getBounds() && newTip == tip)
        return;

    // The parent repaints the old and the new place with the shadow's margin.
    repaintShadowArea();
    onLeft = p.onLeft;
    tip = newTip;
    setBounds (bounds);
    // setBounds() calls resized() only when the size changes, but a switch of sides moves the
    // content even at equal size.
    if (sideChanged)
        resized();
    // getBounds() now gives the new place; the call before the move covered the old one.
    repaintShadowArea();
    repaint();
}

void PennantHud::repaintShadowArea()
{
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds().expanded (kShadowMargin));
}

void PennantHud::visibilityChanged()
{
    // The shadow lies outside this component, so the parent has to draw or clear it when the panel
    // comes or goes.
    repaintShadowArea();
    if (!isVisible())
        thresholdSlider.flushActiveDrag();
}

// JUCE asks a parent before its children, so a point refused here reaches no control inside the
// panel either. That holds for the corners beside the tip and for points hitPassesThrough lets
// through; without that callback the whole shape takes the mouse.
bool PennantHud::hitTest (int x, int y)
{
    if (shownBand < 0 || !shapePath().contains ((float) x, (float) y))
        return false;
    return !(hitPassesThrough && hitPassesThrough ({x, y}));
}

void PennantHud::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
}

void PennantHud::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
}

void PennantHud::mouseDown (const juce::MouseEvent& e)
{
    stripPress.begin (e);
}

void PennantHud::mouseUp (const juce::MouseEvent& e)
{
    // The strip's switch and chevron are buttons: the right button clicks neither.
    if (!dynSupported || shownBand < 0 || !stripArea.contains (e.getPosition()) ||
        !stripPress.mayChangeValue())
        return;
    const int cw = std::min (stripArea.getWidth(), kChevronWidth);
    // The last 14 px of the strip are the chevron: with the strip ending at x 200, a release from
    // 186 on folds or unfolds, and one further left switches the dynamics.
    if (e.getPosition().x >= stripArea.getRight() - cw)
    {
        // The fold is view state kept in the panel, not a parameter, so it takes no part in undo.
        // Bands from kCurveBands up have no entry, and the chevron leaves them as they are.
        if (shownBand < model::kCurveBands)
            dynOpen[(size_t) shownBand] = !dynOpen[(size_t) shownBand];
        // The new rows are laid out before the owner is told, so preferredSize() already includes
        // them.
        updateVisibility();
        if (onBandEdited)
            onBandEdited();
    }
    else
    {
        toggleDynActiveOneClick();
    }
}

void PennantHud::paint (juce::Graphics& g)
{
    if (shownBand < 0)
        return;
    const auto& t = *theme;
    const auto outline = shapePath().createPathWithRoundedCorners (kCorner);
    const auto area = outline.getBounds();

    const bool lighter = ground == model::Lighter;
    g.setGradientFill (juce::ColourGradient (
        t.panel.brighter (lighter ? 0.20f : 0.07f).withAlpha (0.97f), 0.0f, area.getY(),
        t.panel.brighter (lighter ? 0.14f : 0.02f).withAlpha (0.97f), 0.0f, area.getBottom(), false));
    g.fillPath (outline);

    // A latched delta solo is marked by a 2 px outline in the band's colour in place of the faint
    // 1 px one.
    if (latched)
    {
        g.setColour (t.bandColour (shownBand));
        g.strokePath (outline, juce::PathStrokeType (2.0f));
    }
    else
    {
        g.setColour (t.text.withAlpha (0.13f));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }

    if (!dynSupported || stripArea.isEmpty())
        return;
    g.setFont (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.setColour (model::isOn (readBand (qb::plugin::kBandDynActivePart)) ? t.accent : t.textDim);
    // Split as in mouseUp(), so the drawn chevron matches the area that reacts to it.
    auto strip = stripArea;
    const auto chevron = strip.removeFromRight (std::min (strip.getWidth(), kChevronWidth));
    g.drawText (chevronHintText().toUpperCase(), strip, juce::Justification::centredLeft, false);
    g.drawText (isDynamicsOpen() ? kChevronOpen : kChevronShut, chevron, juce::Justification::centred, false);
}

void PennantHud::paintOverChildren (juce::Graphics& g)
{
    paintFocusRing (g, *this, *theme);
}

} // namespace qb::ui
