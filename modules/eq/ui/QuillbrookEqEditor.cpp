/*
 * Places the EQ's views, routes actions between them and keeps two settings in step with values
 * shared with the rack. The constructor joins the views by callbacks, so that an action in one
 * reaches another through the editor. The dock mode and the analyzer ground can change from a view
 * or from the shared value, and both routes end in the same view calls. Layout changes go through
 * resized(), which works out the rectangles afresh, while setViewsActive() starts the periodic
 * work or stops it and closes open drags.
 */
#include "modules/eq/ui/QuillbrookEqEditor.h"

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"

#include <cmath>

namespace qb::ui
{
//==============================================================================
int EqEditorLayout::metersWidthFor (int width) noexcept
{
    // The cap by width comes after the minimum of 56, so the column is never wider than the
    // editor. Width 760 gives 53, raised to 56; 1100 gives 77; 1400 gives 98, cut to 84 below; 40
    // gives 40.
    const int m = std::min (std::max ((int) std::lround (width * 0.07), 56), width);
    return std::min (m, 84);
}

EqEditorLayout EqEditorLayout::compute (int width, int height, bool docked, bool metersVisible) noexcept
{
    // Each strip is cut from the height still left, so an editor shorter than the bar gets empty
    // strips instead of negative ones. Docked at 760 × 504 with meters, the plot is 704 × 376, the
    // meters 56 × 440 and the dock 704 × 64 at y 440.
    const int barHeight = std::min (height, kBarHeight);
    const int below = height - barHeight;
    const int dockHeight = docked ? std::min (below, kDockHeight) : 0;
    const int metersWidth = metersVisible ? metersWidthFor (width) : 0;

    EqEditorLayout l;
    l.bar = {0, 0, width, barHeight};
    l.plot = {0, barHeight, width - metersWidth, below - dockHeight};
    l.meters = {width - metersWidth, barHeight, metersWidth, below};
    if (docked)
        l.dock = {0, height - dockHeight, width - metersWidth, dockHeight};
    return l;
}

DockPlacement DockPlacement::forStrip (juce::Rectangle<int> strip) noexcept
{
    DockPlacement p;
    // A strip without width would scale by 0 (a singular transform): the dock is hidden instead.
    if (strip.getWidth() <= 0 || strip.getHeight() <= 0)
        return p;
    p.visible = true;
    const auto w = (float) strip.getWidth();
    constexpr auto natural = (float) BandDock::kNaturalWidth;
    constexpr auto height = (float) BandDock::kNaturalHeight;
    if (w >= natural)
    {
        p.bounds = strip;
        return p;
    }
    const float s = w / natural;
    p.transform = juce::AffineTransform::scale (s);
    // The transform scales the position as well as the size, so the bounds are divided by s
    // beforehand. For a strip 704 wide at y 440, s is about 0.755: the height shrinks to 48.3,
    // which leaves 7.8 above it, and 447.8 / s gives y 593 at width 932.
    p.bounds = {
        juce::roundToInt ((float) strip.getX() / s),
        juce::roundToInt (((float) strip.getY() + ((float) strip.getHeight() - height * s) / 2.0f) / s),
        juce::roundToInt (w / s), BandDock::kNaturalHeight};
    return p;
}

//==============================================================================
QuillbrookEqEditor::QuillbrookEqEditor (Processor& p, const EmbedContext& context)
    : EmbeddedEditor (p, context)
    , prefs (brandFolder(), false)
    , analyzerView (p, chrome.theme(), clock)
    , curveView (p, chrome.theme(), clock)
    , globalBar (p, chrome.theme(), prefs, clock)
    , meterPanel (p, chrome.theme(), clock)
    , bandDock (p, chrome.theme())
{
    chrome.attach();
    clock.watchBlocks (context.blockCount);
    addAndMakeVisible (analyzerView);
    addAndMakeVisible (curveView);
    // The curve view lies over the analyzer with the same bounds, so it would cover the analyzer's
    // own controls; a point needs no conversion between the two.
    curveView.passThroughAt = [this] (juce::Point<int> point)
    { return analyzerView.interactiveAreaContains (point); };
    curveView.readoutSource = [this] (float x) { return analyzerView.readoutAt (x); };
    curveView.closePopoverOverPlot = [this]
    {
        if (!analyzerView.isSettingsPopoverVisible())
            return false;
        analyzerView.setSettingsPopoverVisible (false);
        return true;
    };
    curveView.controlsOverPlot = [this]
    {
        return std::vector<juce::Rectangle<int>>{
            curveView.getLocalArea (&analyzerView, analyzerView.getGearButton().getBounds())};
    };

    addAndMakeVisible (globalBar);
    addChildComponent (meterPanel);

    // Band controls: the rack's shared value decides; without one, the stored choice.
    addChildComponent (bandDock);
    dockValue.referTo (chrome.context().eqBandControlsDocked);
    // Only a void shared value falls back to the stored choice; a shared false counts as a choice
    // and gives floating controls.
    docked = dockValue.getValue().isVoid() ? prefs.bandControlsDock() : (bool) dockValue.getValue();

    // The analyzer's popover floats above the curve view and the dock.
    addChildComponent (analyzerView.getPopover());

    // Set here directly because setBandControlsDockMode() returns early when the mode does not
    // change.
    curveView.setHudEnabled (!docked);

    curveView.onFocusBandChanged = [this] (int band)
    {
        bandDock.setShownBand (band);
        // The test for a negative band keeps the latch off when no band has the focus.
        bandDock.setLatched (band >= 0 && band == curveView.getAuditionedBand());
    };
    bandDock.onDeltaSolo = [this] (int band) { curveView.toggleLatchedAudition (band); };
    bandDock.onRemoveBand = [this] (int band) { curveView.deleteBand (band); };
    bandDock.onInvertGain = [this] (int band) { curveView.invertGain (band); };
    // The dock has already made the edit; the curve and the HUD's target are brought up to date at
    // once instead of at a later refresh.
    bandDock.onBandEdited = [this]
    {
        curveView.refreshFromParameters();
        curveView.updateHudTarget();
    };
    bandDock.onStepBand = [this] (int step) { curveView.cycleSelectedBand (step); };

    analyzerView.setBandControlsModeLabel (docked);
    analyzerView.onBandControlsToggle = [this] { toggleBandControlsMode(); };
    dockCallback.callback = [this] { followDockValue(); };
    dockValue.addListener (&dockCallback);

    groundValue.referTo (chrome.context().analyzerBackground);
    const auto ground = groundFrom (groundValue);
    analyzerView.setGround (ground);
    curveView.getHud().setGround (ground);
    groundCallback.callback = [this] { followGroundValue(); };
    groundValue.addListener (&groundCallback);
    // Assigned after the first setGround() above, so applying the initial ground cannot come back
    // through changeGround() and write the shared value.
    analyzerView.onGroundChanged = [this] (model::AnalyzerGround g) { changeGround (g); };

    globalBar.setExplicitFocusOrder (1);
    curveView.setExplicitFocusOrder (2);
    analyzerView.setExplicitFocusOrder (3);

    globalBar.onAnalyzerSettings = [this]
    { analyzerView.setSettingsPopoverVisible (!analyzerView.isSettingsPopoverVisible()); };
    // The flag is ignored: resized() reads the visibility from prefs, so the new choice must be
    // stored there before this callback runs.
    globalBar.onMetersToggled = [this] (bool) { resized(); };

    // This runs resized(), so the dock mode must be settled by now. The extra dock height leaves
    // the plot 376 high in both modes: 440 - 64, or 504 - 64 - 64.
    setSize (760, 440 + (docked ? EqEditorLayout::kDockHeight : 0));
    setViewsActive (isVisible());
}

QuillbrookEqEditor::~QuillbrookEqEditor()
{
    // Comes first, while the views and the clock still exist, so that open gestures are closed
    // before anything is torn down.
    setViewsActive (false);
    chrome.detach();
    dockValue.removeListener (&dockCallback);
    groundValue.removeListener (&groundCallback);
}

//==============================================================================
void QuillbrookEqEditor::setViewsActive (bool active)
{
    viewsActive = active;
    // Each view starts or stops its turn on the clock: the analyzer and meters while also
    // visible themselves (the meters may be switched off).
    analyzerView.setActive (active);
    curveView.setViewsActive (active);
    meterPanel.setActive (active);
    if (active)
    {
        globalBar.startRefresh (GlobalBar::kRefreshHz);
    }
    else
    {
        globalBar.stopRefresh();
        // Drags whose mouse-up may never arrive: the host sees every gesture closed.
        globalBar.interruptGestures();
        bandDock.getThresholdSlider().flushActiveDrag();
        curveView.getHud().getThresholdSlider().flushActiveDrag();
    }
}

//==============================================================================
void QuillbrookEqEditor::toggleBandControlsMode()
{
    const bool next = !docked;
    // Listeners of a juce::Value are called later, from the message loop. By then docked already
    // equals the new value, so the return trip through followDockValue() changes nothing.
    dockValue = next;
    analyzerView.setBandControlsModeLabel (next);
    setBandControlsDockMode (next);
}

// Takes over a change of the shared value without writing it back. A void value reads as false
// here, with no fallback to the stored choice.
void QuillbrookEqEditor::followDockValue()
{
    const bool next = (bool) dockValue.getValue();
    analyzerView.setBandControlsModeLabel (next);
    setBandControlsDockMode (next);
}

// Changes only this editor's views; the callers see to the shared value and the mode label.
void QuillbrookEqEditor::setBandControlsDockMode (bool shouldDock)
{
    if (shouldDock == docked)
        return;
    docked = shouldDock;
    curveView.setHudEnabled (!docked);
    resized();
}

model::AnalyzerGround QuillbrookEqEditor::groundFrom (const juce::Value& value)
{
    return value.toString() == "lighter" ? model::Lighter : model::Dark;
}

// The views change at once, then the value is shared. The later notification reaches
// followGroundValue(), which only applies the ground and never writes it, so no loop arises.
void QuillbrookEqEditor::changeGround (model::AnalyzerGround g)
{
    analyzerView.setGround (g);
    curveView.getHud().setGround (g);
    groundValue = juce::String (g == model::Lighter ? "lighter" : "dark");
}

void QuillbrookEqEditor::followGroundValue()
{
    const auto g = groundFrom (groundValue);
    analyzerView.setGround (g);
    curveView.getHud().setGround (g);
}

//==============================================================================
void QuillbrookEqEditor::embeddedThemeApplied (ThemeChoice)
{
    // The theme changed in place and a look-and-feel change reached every view, so the ones that
    // copied colours into their controls re-read them; the panel's icon buttons are set here.
    curveView.getHud().refreshTheme();
    curveView.repaint();
}

//==============================================================================
void QuillbrookEqEditor::computeLayout()
{
    layout = EqEditorLayout::compute (getWidth(), getHeight(), docked, prefs.metersVisible());
}

void QuillbrookEqEditor::resized()
{
    // Also called when the dock mode or the meters' visibility changes, so it must work out
    // everything anew and not rely on a new size.
    computeLayout();
    globalBar.setBounds (layout.bar);
    analyzerView.setBounds (layout.plot);
    curveView.setBounds (layout.plot);

    meterPanel.setVisible (prefs.metersVisible());
    if (meterPanel.isVisible())
        meterPanel.setBounds (layout.meters);

    // While the controls float, the dock strip is empty and the placement comes back invisible.
    const auto placement = DockPlacement::forStrip (layout.dock);
    bandDock.setVisible (docked && placement.visible);
    if (bandDock.isVisible())
    {
        // Transform and bounds belong together: the bounds are in unscaled coordinates, and
        // without the transform a y of 593 would lie below an editor 504 high.
        bandDock.setTransform (placement.transform);
        bandDock.setBounds (placement.bounds);
    }
}

void QuillbrookEqEditor::paint (juce::Graphics& g)
{
    const auto& theme = chrome.theme();
    g.fillAll (theme.background);
    g.setColour (theme.hairline);
    const auto bar = layout.bar.toFloat();
    // Half a pixel up, the 1 px line fills exactly the bar's last row: y 63.5 covers 63 to 64.
    g.drawLine (bar.getX(), bar.getBottom() - 0.5f, bar.getRight(), bar.getBottom() - 0.5f, 1.0f);
}

void QuillbrookEqEditor::paintOverChildren (juce::Graphics& g)
{
    // The plot's outline: the opaque analyzer covers the plot, so it is drawn over the views.
    g.setColour (chrome.theme().hairline);
    g.drawRect (layout.plot, 1);
}

bool QuillbrookEqEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && MacModifiers::from (key.getModifiers()).none())
    {
        // A plain Escape is consumed even when nothing is latched; other keys return false and can
        // go on to the parent.
        curveView.escapeLatch();
        return true;
    }
    return false;
}

} // namespace qb::ui
