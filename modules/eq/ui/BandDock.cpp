/*
 * Binds one strip of controls to whichever band is selected and keeps their state in step with
 * that band's parameters. A change of band goes through setShownBand to rebuildAttachments, which
 * rebinds every control and ends in updateVisibility; a tick on the same band takes the lighter
 * path through refresh. Edits reach the parameters through attachments, value rows and the
 * threshold bar, while actions that concern the whole editor leave through callbacks. shownBand
 * drives all of this: at −1 the band's own controls are hidden and a prompt is painted instead.
 */
#include "modules/eq/ui/BandDock.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/BandPanelParts.h"
#include "modules/eq/ui/BandParameters.h"

namespace qb::ui
{
namespace
{
// The symbols are spelled as UTF-8 bytes and wrapped in CharPointer_UTF8, because juce::String
// expects plain ASCII from a bare char pointer.
const juce::String kPrevious = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9")); // ‹
const juce::String kNext = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xba"));     // ›
const juce::String kPlusMinus = juce::String (juce::CharPointer_UTF8 ("\xc2\xb1"));    // ±

} // namespace

BandDock::BandDock (Processor& p, const Theme& t)
    : processor (&p)
    , theme (&t)
    , soloButton ("headphone", t.textDim, t.accent, t.accent)
    , bypassButton ("On")
    , removeButton (bandpanel::removeSymbol())
    , prevButton (kPrevious)
    , nextButton (kNext)
    , propQButton ("Q")
    , invertButton (kPlusMinus)
    , thresholdSlider (t)
    , dynButton ("Dyn")
    , autoButton ("Auto")
{
    // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected". The attachments
    // work by item index, so the names must stay in the parameters' choice order.
    typeBox.addItemList (model::kTypeNames, 1);
    placementBox.addItemList (model::kPlacementNames, 1);

    bandpanel::setUpDeltaSoloButton (soloButton);
    // This button does not toggle itself: a click only asks the owner, and setLatched later shows
    // the result.
    soloButton.onClick = [this]
    {
        if (shownBand >= 0 && onDeltaSolo)
            onDeltaSolo (shownBand);
    };
    // The attachment writes the button's toggle state to the parameter, so a click has to flip
    // that state first. The proportional Q and Auto buttons need the same.
    bypassButton.setClickingTogglesState (true);
    bypassButton.setTooltip (bandpanel::kBypassTooltip);
    removeButton.setTooltip (bandpanel::kRemoveTooltip);
    removeButton.onClick = [this]
    {
        if (shownBand >= 0 && onRemoveBand)
            onRemoveBand (shownBand);
    };
    prevButton.setTooltip ("Previous band");
    prevButton.onClick = [this]
    {
        if (onStepBand)
            onStepBand (-1);
    };
    nextButton.setTooltip ("Next band");
    nextButton.onClick = [this]
    {
        if (onStepBand)
            onStepBand (1);
    };
    propQButton.setClickingTogglesState (true);
    invertButton.setTooltip ("Invert gain (i)");
    invertButton.onClick = [this]
    {
        if (shownBand >= 0 && onInvertGain)
            onInvertGain (shownBand);
    };
    dynButton.setTooltip (bandpanel::kDynamicsTooltip);
    // No attachment and no self-toggling here: one click may write three parameters, and
    // updateVisibility then sets the lit state from the parameter.
    dynButton.onClick = [this] { toggleDynActiveOneClick(); };
    autoButton.setClickingTogglesState (true);
    autoButton.setTooltip (bandpanel::autoTooltip (false));
    autoButton.getProperties().set (style::kToggle, true);

    // Looks up onBandEdited when an edit happens, so the owner may assign the callback after
    // construction.
    const auto edited = [this]
    {
        if (onBandEdited)
            onBandEdited();
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& spec = bandpanel::kValueRows[i];
        rows[i] = {spec.param, spec.label, spec.kind,
                   bandpanel::makeRow (p, t, spec, DraggableValueRow::LabelAbove)};
        rows[i].row->onValueApplied = edited;
    }
    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        const auto& spec = bandpanel::kDynamicsRows[i];
        dynRows[i] = {spec.param, spec.label, bandpanel::makeRow (p, t, spec, DraggableValueRow::LabelAbove)};
        dynRows[i].row->onValueApplied = edited;
    }
    thresholdSlider.setTarget (processor, -1);

    // Added hidden, since no band is shown yet; updateVisibility reveals what the band offers. The
    // two step buttons further down stay visible even without a band.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &typeBox, &placementBox, &soloButton, &bypassButton, &removeButton, &propQButton, &invertButton,
             &thresholdSlider, &dynButton, &autoButton})
        addChildComponent (c);
    for (auto& r : rows)
        addChildComponent (*r.row);
    for (auto& r : dynRows)
        addChildComponent (*r.row);
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    // Must come after the rows are made: setSize calls resized() at once, and that dereferences
    // every row.
    setSize (kNaturalWidth, kNaturalHeight);
}

BandDock::~BandDock()
{
    // Ends a threshold drag that is still in progress while the slider and the processor both
    // exist.
    thresholdSlider.flushActiveDrag();
}

juce::Button& BandDock::getButton (ButtonId id) noexcept
{
    switch (id)
    {
        case ButtonId::solo:
            return soloButton;
        case ButtonId::bypass:
            return bypassButton;
        case ButtonId::remove:
            return removeButton;
        case ButtonId::previous:
            return prevButton;
        case ButtonId::next:
            return nextButton;
        case ButtonId::propQ:
            return propQButton;
        case ButtonId::invert:
            return invertButton;
        case ButtonId::dynamics:
            return dynButton;
        case ButtonId::autoMode:
            break;
    }
    // Reached for autoMode; the return sits after the switch so that every path yields a button.
    return autoButton;
}

//==============================================================================
void BandDock::setShownBand (int band)
{
    // Called on every tick, so the unchanged case must stay cheap and leave the bindings alone.
    if (band == shownBand)
    {
        refresh();
        return;
    }

    shownBand = band;
    if (band >= 0)
    {
        bandpanel::colourDeltaSoloButton (soloButton, *theme, band);
        soloButton.setTitle ("Delta solo " + bandpanel::bandTitle (band));
        removeButton.setTitle ("Remove " + bandpanel::bandTitle (band));
    }
    // Runs after shownBand is set, because the rebinding reads the band from there.
    rebuildAttachments();
    repaint();
}

void BandDock::setLatched (bool shouldBeLatched)
{
    if (shouldBeLatched == latched)
        return;
    latched = shouldBeLatched;
    // Sent without notification, as this reports a state decided elsewhere and must not act like a
    // click.
    soloButton.setToggleState (latched, juce::dontSendNotification);
    repaint();
}

bool BandDock::refresh()
{
    if (shownBand < 0)
        return false;
    // Goes first because the threshold bar's visibility, tested below, depends on the band's
    // current type.
    updateVisibility();
    bool changed = false;
    // The row is refreshed on the left of ||, so it runs even when an earlier row has changed.
    // With the operands swapped, the first change would stop all later rows from updating.
    for (auto& r : rows)
        changed = r.row->refreshValue() || changed;
    for (auto& r : dynRows)
        changed = r.row->refreshValue() || changed;
    if (thresholdSlider.isVisible())
        changed = thresholdSlider.refreshLevel() || changed;
    return changed;
}

void BandDock::rebuildAttachments()
{
    // The old attachments go before new ones are made. A new attachment pushes its parameter's
    // value into the control, and an old one still listening would write that value into the
    // previous band.
    typeAttachment.reset();
    placementAttachment.reset();
    bypassAttachment.reset();
    propQAttachment.reset();
    autoAttachment.reset();

    // Rows and threshold bar also take −1, so deselecting passes through the same calls and leaves
    // no control on the old band.
    const int b = shownBand;
    for (auto& r : rows)
        r.row->setSlot (b);
    for (auto& r : dynRows)
        r.row->setSlot (b);
    thresholdSlider.setTarget (processor, b);

    if (b >= 0)
    {
        auto* undo = processor->parameterUndoManager();
        const auto param = [this, b] (const char* name)
        { return model::bandParameter (*processor, b, name); };
        // A missing parameter leaves its attachment null, and the control is then simply unbound.
        if (auto* p = param (qb::plugin::kBandTypePart))
            typeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*p, typeBox, undo);
        if (auto* p = param (qb::plugin::kBandPlacementPart))
            placementAttachment =
                std::make_unique<juce::ComboBoxParameterAttachment> (*p, placementBox, undo);
        bypassAttachment = bandpanel::attachSwitch (*processor, b, qb::plugin::kBandBypassPart, bypassButton);
        propQAttachment = bandpanel::attachSwitch (*processor, b, qb::plugin::kBandPropQPart, propQButton);
        autoAttachment = bandpanel::attachSwitch (*processor, b, qb::plugin::kBandDynAutoPart, autoButton);
    }
    updateVisibility();
}

void BandDock::updateVisibility()
{
    const bool shown = shownBand >= 0;
    const auto read = [this] (const char* name)
    { return model::readBandValue (*processor, shownBand, name); };
    // Without a band the default set offers nothing, so controls.dynamics and controls.gainType
    // are already false.
    const auto controls =
        shown ? model::bandControlsFor ((int) read (qb::plugin::kBandTypePart)) : model::BandControlSet{};

    // 1. Slope snap, reinstalled only when the type's rule changes.
    const auto snap = model::slopeSnapFor (shown ? (int) read (qb::plugin::kBandTypePart) : -1);
    // slopeSnap starts as null, so the first pass installs a rule. Going from Low Shelf to High
    // Pass keeps snapSlope6 and installs nothing; going to Bell does.
    if (snap != slopeSnap)
    {
        slopeSnap = snap;
        rows[model::slopeRow].row->setSnap (snap);
    }

    // 2. - 4. Band switches and buttons.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&typeBox, &placementBox, &soloButton,
                                                                      &bypassButton, &removeButton})
        c->setVisible (shown);
    propQButton.setVisible (shown);
    propQButton.setEnabled (shown);
    propQButton.setTooltip (bandpanel::kPropQTooltip);
    prevButton.setEnabled (shown);
    nextButton.setEnabled (shown);
    invertButton.setVisible (shown);
    invertButton.setEnabled (shown && controls.gainType);
    // The caption names the band's state, not the action: a bypassed band reads "Off".
    bypassButton.setButtonText (shown && model::isOn (read (qb::plugin::kBandBypassPart)) ? "Off" : "On");

    // 5. Value rows by type.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].row->setVisible (shown && controls.offers ((int) i));

    // 6. Dynamics switches.
    const bool dyn = shown && model::isOn (read (qb::plugin::kBandDynActivePart));
    const bool autoOn = shown && model::isOn (read (qb::plugin::kBandDynAutoPart));
    // Both stay visible for a type without dynamics and are only disabled, so the strip keeps its
    // layout when the type changes.
    for (auto* b : {&dynButton, &autoButton})
    {
        b->setVisible (shown);
        b->setEnabled (shown && controls.dynamics);
    }
    dynButton.setToggleState (dyn, juce::dontSendNotification);
    autoButton.setTooltip (bandpanel::autoTooltip (autoOn));

    // 7. Dynamics rows: set up before dynamics are switched on; attack and release follow auto.
    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        auto& row = *dynRows[i].row;
        row.setVisible (shown);
        // With Auto on, a Bell keeps range and threshold enabled and dims attack and release; a
        // High Pass dims all four.
        const bool enabled = bandpanel::dynamicsRowEnabled ((int) i, controls.dynamics, autoOn);
        row.setEnabled (enabled);
        row.setOffReason (enabled ? juce::String() : bandpanel::dynamicsRowOffReason (controls.dynamics));
        row.setAlpha (enabled ? 1.0f : kDisabledRowAlpha);
    }

    // 8. Threshold bar.
    thresholdSlider.setVisible (controls.dynamics);
    thresholdSlider.setEnabled (controls.dynamics);
}

void BandDock::toggleDynActiveOneClick()
{
    // The band test comes first, so the toggle is not called with −1. A false result means nothing
    // was written, and no edit is reported.
    if (shownBand < 0 || !model::toggleDynamicsOneClick (*processor, shownBand))
        return;
    // Brings the dock up to date before the owner hears of the edit, so the callback finds the
    // controls in their new state.
    updateVisibility();
    if (onBandEdited)
        onBandEdited();
}

//==============================================================================
void BandDock::resized()
{
    // Each removeFrom call shrinks r, so the order of these blocks is the layout. At the natural
    // size r is 920 × 52, and the widths use it up exactly: 138 + 10 + 78 + 92 + 4 × 60 + 10 + 92
    // + 4 + 4 × 64 = 920. Widening one block therefore takes space from the release row, which is
    // placed last.
    auto r = getLocalBounds().reduced (6);

    // Right cluster: remove, solo, bypass.
    auto c = r.removeFromRight (138);
    removeButton.setBounds (c.removeFromLeft (26).reduced (1, 10));
    c.removeFromLeft (10);
    soloButton.setBounds (c.removeFromLeft (48).reduced (11));
    c.removeFromLeft (6);
    bypassButton.setBounds (c.reduced (10, 10));
    r.removeFromRight (10);

    // Left column: band number over proportional Q, invert, previous and next.
    auto l = r.removeFromLeft (78);
    // The 78-pixel strip gives 24 each to Q and invert, leaving 30 that the step buttons share as
    // 15 and 15.
    auto strip = l.removeFromBottom (20);
    propQButton.setBounds (strip.removeFromLeft (24).reduced (1));
    invertButton.setBounds (strip.removeFromLeft (24).reduced (1));
    prevButton.setBounds (strip.removeFromLeft (strip.getWidth() / 2).reduced (1));
    nextButton.setBounds (strip.reduced (1));
    numberArea = l;

    auto k = r.removeFromLeft (92);
    typeBox.setBounds (k.removeFromTop (k.getHeight() / 2).reduced (1));
    placementBox.setBounds (k.reduced (1));

    // Value rows; shape and slope share one place (never offered together).
    for (auto index : {model::freqRow, model::gainRow, model::qRow})
        rows[(size_t) index].row->setBounds (r.removeFromLeft (60));
    const auto shapeOrSlope = r.removeFromLeft (60);
    rows[model::shapeRow].row->setBounds (shapeOrSlope);
    rows[model::slopeRow].row->setBounds (shapeOrSlope);

    r.removeFromLeft (10);
    auto d = r.removeFromLeft (92);
    dynButton.setBounds (d.removeFromLeft (34).reduced (2, 10));
    autoButton.setBounds (d.reduced (2, 10));

    r.removeFromLeft (4);
    dynRows[bandpanel::rangeRow].row->setBounds (r.removeFromLeft (64));
    // The bar takes 8 of the slot's 64 pixels, so the threshold row is 56 wide and sits directly
    // beside its level.
    auto thresholdSlot = r.removeFromLeft (64);
    thresholdSlider.setBounds (thresholdSlot.removeFromRight (8).reduced (0, 3));
    dynRows[bandpanel::thresholdRow].row->setBounds (thresholdSlot);
    dynRows[bandpanel::attackRow].row->setBounds (r.removeFromLeft (64));
    dynRows[bandpanel::releaseRow].row->setBounds (r.removeFromLeft (64));
}

void BandDock::paint (juce::Graphics& g)
{
    g.fillAll (theme->backgroundRaised);
    g.setColour (theme->hairline);
    // Centred on y = 0.5, a line of thickness 1 covers exactly the top pixel row and stays sharp.
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);

    if (shownBand >= 0)
    {
        // The number is drawn one-based in the area left by resized(), so band index 0 reads "1".
        g.setColour (theme->bandColour (shownBand));
        g.setFont (type::extraBoldAt (22.0f));
        g.drawText (juce::String (shownBand + 1), numberArea, juce::Justification::centred, false);
    }
    else
    {
        g.setColour (theme->textDim);
        g.setFont (type::semiBoldAt (12.5f));
        g.drawText ("Select a band", getLocalBounds(), juce::Justification::centred, false);
    }
}

void BandDock::lookAndFeelChanged()
{
    // The button holds copies of its colours and has to be given them again, whereas paint() reads
    // the theme afresh each time. Without a band only the resting colours are renewed.
    bandpanel::colourDeltaSoloButton (soloButton, *theme, shownBand);
}

void BandDock::visibilityChanged()
{
    // A dock hidden mid-drag (band controls switched to floating) ends the threshold gesture.
    if (!isVisible())
        thresholdSlider.flushActiveDrag();
}

} // namespace qb::ui
