#include "rack/editor/RackEditorBody.h"

#include "foundation/directory/InstanceDirectory.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/SizePresets.h"
#include "rack/editor/FooterStatus.h"
#include "rack/editor/RackLayout.h"

namespace qb::rack::ui
{
namespace
{
constexpr const char* kVersionText = "1.3.0";
constexpr float kStatusFontHeight = 12.5f;
constexpr float kBypassOnAlpha = 0.2f;

using Directory = qb::directory::InstanceDirectory<RackV3Processor>;
} // namespace

//==============================================================================
void RackV3Editor::Impl::AnalyzerBackgroundSaver::valueChanged (juce::Value& value)
{
    prefs->setAnalyzerBackground (value.toString());
}

void RackV3Editor::Impl::BandDockSaver::valueChanged (juce::Value& value)
{
    if (onChange)
        onChange (static_cast<bool> (value.getValue()));
}

//==============================================================================
RackV3Editor::Impl::Impl (RackV3Editor& w, RackV3Processor& p)
    : window (w)
    , processor (p)
    , prefs (qb::ui::brandFolder())
    , analyzerBackground (prefs.analyzerBackground())
    , bandDockSaver (
          [this] (bool docked)
          {
              prefs.setEqBandControlsDocked (docked);
              layoutFocus();
          })
    , bandDock (prefs.eqBandControlsDocked())
    , theme (qb::ui::Theme::forId (qb::ui::kDefaultTheme))
{
    // The user's choices, then the theme they give, on the window and all its children.
    themeId = prefs.themeId();
    muted = prefs.mutedColours();
    tooltipsEnabled = prefs.tooltipsEnabled();
    theme = qb::ui::Theme::forId (themeId, muted);
    lookAndFeel.applyTheme();
    window.setLookAndFeel (&lookAndFeel);
    lockup.version = kVersionText;

    buildControls();

    analyzerBackground.addListener (&analyzerBackgroundSaver);
    bandDock.addListener (&bandDockSaver);

    refresh();
}

RackV3Editor::Impl::~Impl()
{
    juce::PopupMenu::dismissAllActiveMenus();
    analyzerBackground.removeListener (&analyzerBackgroundSaver);
    bandDock.removeListener (&bandDockSaver);
    focusViewport.setViewedComponent (nullptr, false);
    stripViewport.setViewedComponent (nullptr, false);
    window.setLookAndFeel (nullptr);
}

void RackV3Editor::Impl::buildControls()
{
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &lockup, &bypassButton, &addSlot, &tooltipsButton, &gear, &instancesButton, &sizeBox, &previous,
             &chainName, &next, &footerLabel, &statusLabel})
        window.addAndMakeVisible (c);
    // The power pill shows once a module is focused and bound to it.
    window.addChildComponent (headerPower);
    window.addAndMakeVisible (focusViewport);
    window.addAndMakeVisible (stripViewport);
    focusViewport.setViewedComponent (&focusContent, false);
    focusViewport.setScrollBarsShown (true, true);
    stripViewport.setViewedComponent (&stripContent, false);
    stripViewport.setScrollBarsShown (false, true);
    stripViewport.setScrollBarThickness (layout::kStripScrollBar);

    // Rack bypass: the host parameter itself, so host automation and this button agree.
    bypassButton.setClickingTogglesState (true);
    bypassButton.setTooltip ("Bypass the complete Rozu.");
    if (auto* bypass = processor.parameter (schema::kHostBypassId))
        bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*bypass, bypassButton, nullptr);
    addSlot.setTooltip ("Add a module or restore a removed module.");

    instancesButton.getProperties().set (qb::ui::style::kQuiet, true);
    bypassButton.getProperties().set (qb::ui::style::kQuiet, true);
    sizeBox.getProperties().set (qb::ui::style::kQuiet, true);
    tooltipsButton.getProperties().set (qb::ui::style::kRound, true);
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.danger.withAlpha (kBypassOnAlpha));

    gear.setTooltip ("Settings: color theme and muted colors.");
    gear.setTitle ("Settings");

    tooltipsButton.setClickingTogglesState (true);
    tooltipsButton.setToggleState (tooltipsEnabled, juce::dontSendNotification);
    tooltipsButton.setTooltip ("Show or hide tooltips.");
    tooltipsButton.onClick = [this] { tooltipsToggled(); };
    tooltipWindow = std::make_unique<RackTooltipWindow> (&window, tooltipsEnabled);

    const auto& presets = qb::ui::model::kSizePresets;
    for (int i = 0; i < static_cast<int> (presets.size()); ++i)
        sizeBox.addItem (presets[static_cast<size_t> (i)].name, i + 1);
    sizeBox.setSelectedId (layout::clampedPresetIndex (prefs.sizePreset()) + 1, juce::dontSendNotification);
    sizeBox.setTooltip ("Window size.");
    sizeBox.onChange = [this] { sizePresetChosen(); };

    abStrip.setScopeLabel ("Rozu");
    abStrip.getFlipButton().setTooltip ("Flip the whole rack between A and B: its modules, their order and "
                                        "all settings. Each side keeps its own.");
    abStrip.getCopyButton().setTooltip ("Copy the whole rack onto the other side. Click again to confirm.");
    abStrip.getFlipButton().getProperties().set (qb::ui::style::kQuiet, true);
    abStrip.getCopyButton().getProperties().set (qb::ui::style::kQuiet, true);
    abStrip.isAActive = [this] { return processor.rackAbSideA.load(); };
    abStrip.onFlip = [this] { processor.toggleRackAB(); };
    abStrip.onCopy = [this] { processor.copyRackAbToOther(); };
    window.addAndMakeVisible (abStrip);
    abStrip.refresh();

    instancesButton.setMouseClickGrabsKeyboardFocus (false);
    instancesButton.setTooltip ("View and edit QB Racks on other tracks.");
    instancesButton.onClick = [this] { window.setInstancesOpen (!window.instancesOpen()); };

    for (auto* label : {&footerLabel, &statusLabel})
    {
        label->setFont (qb::ui::type::semiBoldAt (kStatusFontHeight));
        label->setColour (juce::Label::textColourId, theme.textDim);
    }

    headerPower.setTooltip (
        "Turn the selected module on or off. It is the same switch as the power button on "
        "its card below. Settings stay editable while off.");
    headerPower.setMouseClickGrabsKeyboardFocus (false);
}

//==============================================================================
void RackV3Editor::Impl::tooltipsToggled()
{
    tooltipsEnabled = tooltipsButton.getToggleState();
    prefs.setTooltipsEnabled (tooltipsEnabled);
    tooltipWindow->setTipsEnabled (tooltipsEnabled);
}

void RackV3Editor::Impl::sizePresetChosen()
{
    const int id = sizeBox.getSelectedId();
    if (id <= 0)
        return;
    prefs.setSizePreset (id - 1);
    const auto size = layout::presetWindowSize (id - 1);
    window.setSize (size.x + (window.instancesOpen() ? layout::kPanelWidth : 0), size.y);
}

//==============================================================================
void RackV3Editor::Impl::layout()
{
    const int width = window.getWidth();
    const int height = window.getHeight();
    const bool panelOpen = window.instancesOpen();

    // The size box names the preset the window is at, or "Custom".
    if (const int id = layout::sizeBoxIdFor (width, height, panelOpen); id > 0)
        sizeBox.setSelectedId (id, juce::dontSendNotification);
    else if (sizeBox.getSelectedId() != 0 || sizeBox.getText() != "Custom")
    {
        sizeBox.setSelectedId (0, juce::dontSendNotification);
        sizeBox.setText ("Custom", juce::dontSendNotification);
    }

    const auto header = layout::header (width, height, lockup.idealWidth (24));
    lockup.setBounds (header.lockup);
    gear.setBounds (header.gear);
    tooltipsButton.setBounds (header.tooltips);
    bypassButton.setBounds (header.bypass);
    instancesButton.setBounds (header.instances);
    abStrip.setBounds (header.abStrip);
    headerPower.setBounds (header.power);
    statusLabel.setBounds (header.status);
    fitProcessingStatus();

    const auto body = layout::body (width, height, panelOpen, stripModuleCount());
    window.panel.setBounds (body.panel);
    previous.setBounds (body.previous);
    chainName.setBounds (body.chainName);
    next.setBounds (body.next);
    instancesButton.setToggleState (panelOpen, juce::dontSendNotification);
    footerLabel.setBounds (body.footerLabel);
    sizeBox.setBounds (body.sizeBox);
    addSlot.setBounds (body.addSlot);
    stripPitch = body.strip.pitch;
    stripViewport.setBounds (body.stripViewport);
    // The strip content holds the cards side by side, each body.strip.cardWidth wide.
    stripContent.setSize (body.strip.contentWidth, layout::kCardHeight);
    focusViewport.setBounds (body.focusViewport);

    layoutFocus();
    if (window.grip != nullptr) // not yet while the window builds its body
        window.grip->setBounds (body.grip);
}

void RackV3Editor::Impl::layoutFocus()
{
    // Until a module editor is shown, the content simply fills the viewport.
    focusContent.setSize (focusViewport.getWidth(), focusViewport.getHeight());
}

void RackV3Editor::Impl::retint()
{
    theme = qb::ui::Theme::forId (themeId, muted);
    lookAndFeel.applyTheme();
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.danger.withAlpha (kBypassOnAlpha));
    window.themeCopy = theme;
    window.panel.refreshTheme();
    footerLabel.setColour (juce::Label::textColourId, theme.textDim);
    statusLabel.setColour (juce::Label::textColourId, theme.textDim);
    window.repaint();
}

void RackV3Editor::Impl::fitProcessingStatus()
{
    const auto text = statusLabel.getText();
    const auto border = statusLabel.getBorderSize();
    const auto inner = statusLabel.getWidth() - border.getLeftAndRight();
    statusLabel.setVisible (statusTextFits (text, statusLabel.getFont(), inner));
}

//==============================================================================
// The tick. It reads the processor once (commit count, revision, live order), then:
//   1. structure: the strip's modules, only when the commit count moved;
//   2. focus: the focused identity;
//   3. layout: only when the strip was rebuilt or the revision moved;
//   4. the header status label;
//   5. the footer line.
// Every step writes a value only when it differs from what is shown, so an idle tick repaints
// nothing.
void RackV3Editor::Impl::refresh()
{
    const auto commits = processor.commitCount();
    const auto revision = processor.revision();
    const auto live = processor.liveOrder();

    const bool rebuilt = refreshStructure (commits, live);
    refreshFocus();
    if (rebuilt || revision != lastLayoutRevision)
    {
        layout();
        window.repaint();
    }
    lastLayoutRevision = revision;
    refreshStatus();
    refreshFooter();
}

bool RackV3Editor::Impl::refreshStructure (std::uint64_t commits, const std::vector<schema::Identity>& live)
{
    if (primed && commits == lastCommitCount)
        return false;

    // A live identity whose module is missing from the audio plan shows nothing in the strip.
    stripModules.clear();
    for (const auto& identity : live)
        if (processor.acquireEditorModule (identity))
            stripModules.push_back (identity);

    lastCommitCount = commits;
    primed = true;
    pendingRevision = 0;
    pendingCommitCount = 0;
    return true;
}

void RackV3Editor::Impl::refreshFocus()
{
    const auto focused = processor.focusedIdentity();
    if (!(focused == focus))
        focusViewport.setViewPosition (0, 0);
    focus = focused;
}

void RackV3Editor::Impl::refreshStatus()
{
    const bool bypassed = bypassButton.getToggleState();
    statusLabel.setText (processingStatusText (bypassed), juce::dontSendNotification);
    fitProcessingStatus();
    statusLabel.setTooltip (processingStatusTooltip (bypassed));
}

void RackV3Editor::Impl::refreshFooter()
{
    // While the window shows another track's rack, the line says whose.
    const bool editingOther = &processor != &window.own;
    juce::String prefix;
    if (editingOther)
    {
        juce::String name;
        for (const auto& entry : Directory::instance().snapshot())
            if (entry.id == window.target)
                name = entry.displayName();
        prefix = "Editing: " + name + kStatusSeparator;
    }

    juce::StringArray active;
    int off = 0;
    for (const auto& identity : stripModules)
    {
        if (processor.powered (identity))
            active.add (modulePresentationLabel (identity));
        else
            ++off;
    }

    const auto text = prefix + footerStatus (active, off, stripModules.empty(), bypassButton.getToggleState(),
                                             processor.getLatencySamples(), processor.getSampleRate());
    footerLabel.setText (text, juce::dontSendNotification);
    footerLabel.setColour (juce::Label::textColourId, editingOther ? theme.accent : theme.textDim);
    instancesButton.setToggleState (window.instancesOpen(), juce::dontSendNotification);
}

} // namespace qb::rack::ui
