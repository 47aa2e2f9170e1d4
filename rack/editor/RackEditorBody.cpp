#include "rack/editor/RackEditorBody.h"
#include "foundation/ui/OpenedWindows.h"

#include "foundation/directory/InstanceDirectory.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ClickFocusRule.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/SizePresets.h"
#include "rack/editor/FooterStatus.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackLayout.h"
#include "rack/presets/ChainPresetStore.h"
#include "rack/presets/ui/ChainPresetController.h"

#include <algorithm>

namespace qb::rack::ui
{
namespace
{
constexpr const char* kVersionText = "1.3.0";
constexpr float kStatusFontHeight = 12.5f;
constexpr float kBypassOnAlpha = 0.2f;
constexpr float kInactiveAlpha = 0.5f;
constexpr int kChainRowRereadTicks = 8;
constexpr int kSettingsMenuMinWidth = 230;
constexpr int kCardAnimationMs = 120;
constexpr int kAddMenuMinWidth = 250;

using Directory = qb::directory::InstanceDirectory<RackV3Processor>;

/** Whether `after` is `before` with some of its modules gone and none added or moved. */
bool onlyLeft (const std::vector<schema::Identity>& before, const std::vector<schema::Identity>& after)
{
    if (after.size() >= before.size())
        return false;
    auto it = before.begin();
    for (const auto& identity : after)
    {
        it = std::find (it, before.end(), identity);
        if (it == before.end())
            return false;
        ++it;
    }
    return true;
}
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
    // Clicking a header button leaves the keyboard focus where it was (cards and module editors
    // do the same for theirs).
    qb::ui::keepClicksFromFocusing (window);

    analyzerBackground.addListener (&analyzerBackgroundSaver);
    bandDock.addListener (&bandDockSaver);
    window.addMouseListener (&pressWatch, true);
    blocks.watch ([&rack = processor] { return rack.blockCount(); });

    refresh();
}

RackV3Editor::Impl::~Impl()
{
    // Only this window's: other instances' windows keep theirs.
    qb::ui::opened_windows::closeOpenedFrom (window);
    window.removeMouseListener (&pressWatch);
    cancelDrag (false);
    cancelAnimations (false);
    analyzerBackground.removeListener (&analyzerBackgroundSaver);
    bandDock.removeListener (&bandDockSaver);
    focusViewport.setViewedComponent (nullptr, false);
    stripViewport.setViewedComponent (nullptr, false);
    for (auto& [bank, view] : views)
        if (view.editor != nullptr)
            view.editor->setVisible (false);
    while (!cells.empty())
        cells.pop_back();
    // Each view destroys its editor before it releases its lease.
    views.clear();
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
    addSlot.onClick = [this] { addMenu(); };

    instancesButton.getProperties().set (qb::ui::style::kQuiet, true);
    bypassButton.getProperties().set (qb::ui::style::kQuiet, true);
    sizeBox.getProperties().set (qb::ui::style::kQuiet, true);
    tooltipsButton.getProperties().set (qb::ui::style::kRound, true);
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.danger.withAlpha (kBypassOnAlpha));

    gear.setTooltip ("Settings: color theme and muted colors.");
    gear.setTitle ("Settings");
    gear.onClick = [this] { settingsMenu(); };

    // Chain presets: the menus drop down from the name button and every dialog takes its look.
    // Open dialogs hold the controller weakly, so an answer after the window closed is dropped.
    chainPresets =
        ChainPresetController::create (qb::rack::presets::makeDefaultUserStore (processor.descriptorTable()),
                                       ChainPresetController::defaultPresenters (chainName));
    chainName.onClick = [this] { chainPresets->open (chainTarget()); };
    previous.onClick = [this] { chainStep (-1); };
    next.onClick = [this] { chainStep (+1); };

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
    if (tooltipWindow != nullptr)
        tooltipWindow->setTipsEnabled (tooltipsEnabled);
    for (auto& [bank, view] : views)
        if (view.editor != nullptr)
            view.module->pushEmbeddedTooltipsEnabled (*view.editor, tooltipsEnabled);
}

void RackV3Editor::Impl::sizePresetChosen()
{
    const int id = sizeBox.getSelectedId();
    if (id <= 0)
        return;
    const auto size = layout::presetWindowSize (id - 1);
    // The preset's name and its size are stored together (the size only where sizes are kept):
    // the preset chosen, also where the screen holds less of it.
    if (window.underAudioUnit())
        prefs.setSizePreset (id - 1);
    window.chooseSize (size, true);
    window.resizeRack ({size.x + (window.instancesOpen() ? layout::kPanelWidth : 0), size.y});
}

void RackV3Editor::Impl::showSizeChoice()
{
    const auto rack =
        window.rackSize() - juce::Point<int> (window.instancesOpen() ? layout::kPanelWidth : 0, 0);
    const auto shown = sizeChoice (window.userSize(), rack);
    // Each item carries its text in the box while ticked: JUCE ticks an item only while the
    // box shows its text.
    const auto& presets = qb::ui::model::kSizePresets;
    for (int i = 0; i < static_cast<int> (presets.size()); ++i)
        sizeBox.changeItemText (
            i + 1, i + 1 == shown.id ? shown.text : juce::String (presets[static_cast<size_t> (i)].name));
    if (shown.id > 0)
        sizeBox.setSelectedId (shown.id, juce::dontSendNotification);
    else if (sizeBox.getSelectedId() != 0 || sizeBox.getText() != shown.text)
    {
        sizeBox.setSelectedId (0, juce::dontSendNotification);
        sizeBox.setText (shown.text, juce::dontSendNotification);
    }
}

//==============================================================================
void RackV3Editor::Impl::layout()
{
    cancelDrag (false);
    cancelAnimations (false);

    // The rack's own size: a host's larger window is left empty beyond it.
    const int width = window.rackSize().x;
    const int height = window.rackSize().y;
    const bool panelShown = window.instancesOpen();

    showSizeChoice();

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

    const auto body = layout::body (width, height, panelShown, stripModuleCount());
    window.panel.setBounds (body.panel);
    previous.setBounds (body.previous);
    chainName.setBounds (body.chainName);
    next.setBounds (body.next);
    instancesButton.setToggleState (panelShown, juce::dontSendNotification);
    footerLabel.setBounds (body.footerLabel);
    sizeBox.setBounds (body.sizeBox);
    addSlot.setBounds (body.addSlot);
    stripPitch = body.strip.pitch;
    stripViewport.setPitch (stripPitch);
    stripViewport.setBounds (body.stripViewport);
    stripContent.setSize (body.strip.contentWidth, layout::kCardHeight);
    placeCards (false);
    focusViewport.setBounds (body.focusViewport);

    layoutFocus();
    if (window.grip != nullptr) // not yet while the window builds its body
        window.grip->setBounds (body.grip);

    // Every new size of the strip (a size preset, a resize, the instance panel) may have moved
    // the focused card out of view; a strip not sized yet owes the reveal to a later tick. A strip
    // that only lost cards stays where it was (as far as its shorter content reaches): the focus
    // that fell to another module when its own was removed is no reason to scroll, and the card
    // next to the removed one comes under the pointer, not one from elsewhere.
    if (stripOnlyLostCards)
        revealOwed = false;
    else
        revealOwed = !revealFocusedCard();
}

void RackV3Editor::Impl::layoutFocus()
{
    const juce::Point<int> viewport (focusViewport.getWidth(), focusViewport.getHeight());
    const auto* view = viewFor (focus);
    if (view == nullptr || view->editor == nullptr)
    {
        focusContent.setSize (viewport.x, viewport.y);
        return;
    }

    auto& editor = *view->editor;
    const auto ladder = view->module->contentSizeLadder();
    auto minimum = ladder[0];
    // The EQ's dock opens inside its own area; every other kind's drawer adds height.
    if (focus.type != schema::ModuleType::Eq)
        minimum.y += view->module->openGrowth (editor);
    if (const auto* limits = editor.getConstrainer())
    {
        minimum.x = std::max (minimum.x, limits->getMinimumWidth());
        minimum.y = std::max (minimum.y, limits->getMinimumHeight());
    }

    const auto content = layout::focusContentSize (viewport, focusViewport.getScrollBarThickness(), minimum);
    focusContent.setSize (content.x, content.y);
    editor.setBounds (layout::focusEditorBounds (focus.type, ladder[1], content));
}

juce::Rectangle<int> RackV3Editor::Impl::slotBounds (int slot) const
{
    return layout::cardSlot (slot, stripModuleCount(), stripContent.getWidth(), stripContent.getHeight());
}

void RackV3Editor::Impl::slideCard (Cell& cell, int slot)
{
    juce::Desktop::getInstance().getAnimator().animateComponent (&cell, slotBounds (slot), 1.0f,
                                                                 kCardAnimationMs, false, 1.0, 1.0);
}

void RackV3Editor::Impl::placeCards (bool animate)
{
    for (int i = 0; i < stripModuleCount(); ++i)
    {
        auto& cell = *cells[(size_t) i];
        if (animate)
            slideCard (cell, i);
        else
            cell.setBounds (slotBounds (i));
    }
}

bool RackV3Editor::Impl::beginDrag (Cell& cell, int mouseDownX, std::uint64_t revision)
{
    if (dragCell != nullptr || cells.empty())
        return false;
    // Cards made before the last commit, or a chain that is no longer the cards, are stale.
    if (revision != processor.revision() || processor.commitCount() != lastCommitCount)
        return false;
    auto order = processor.liveOrder();
    if (order != stripIdentities())
        return false;
    const auto it =
        std::find_if (cells.begin(), cells.end(), [&cell] (const auto& c) { return c.get() == &cell; });
    if (it == cells.end())
        return false;

    cancelAnimations (true);
    // The next tick must not lay the strip out again (which would end this drag).
    lastLayoutRevision = revision;
    dragCell = &cell;
    dragFrom = dragTarget = static_cast<int> (it - cells.begin());
    dragOrder = std::move (order);
    dragRevision = revision;
    dragCommitCount = lastCommitCount;
    dragGrabOffset = juce::jlimit (0, cell.getWidth(), mouseDownX);

    cell.dragging = true;
    cell.toFront (false);
    cell.repaint();
    // Escape reaches the window while the drag runs.
    qb::ui::grabFocusWhenShowing (window);
    return true;
}

bool RackV3Editor::Impl::dragIsStale() const
{
    return processor.revision() != dragRevision || processor.commitCount() != dragCommitCount;
}

void RackV3Editor::Impl::dragTo (int x)
{
    if (dragCell == nullptr)
        return;
    if (dragIsStale())
    {
        cancelDrag (false);
        return;
    }

    const int contentWidth = stripContent.getWidth();
    dragCell->setTopLeftPosition (
        juce::jlimit (0, std::max (0, contentWidth - dragCell->getWidth()), x - dragGrabOffset),
        dragCell->getY());

    // The pointer chooses the slot, not the card's edge.
    const int landing = layout::dropSlot (x, stripModuleCount(), contentWidth);
    if (landing == dragTarget)
        return;
    dragTarget = landing;
    for (int i = 0; i < stripModuleCount(); ++i)
        if (i != dragFrom)
            slideCard (*cells[(size_t) i], layout::slotDuringDrag (i, dragFrom, dragTarget));
}

void RackV3Editor::Impl::dropDrag (bool commit)
{
    if (dragCell == nullptr)
        return;
    if (!commit || dragIsStale() || processor.liveOrder() != dragOrder)
    {
        cancelDrag (false);
        return;
    }
    if (dragTarget == dragFrom)
    {
        cancelDrag (true);
        return;
    }

    auto order = dragOrder;
    const auto moved = order[(size_t) dragFrom];
    order.erase (order.begin() + dragFrom);
    order.insert (order.begin() + dragTarget, moved);

    // Done only when the processor took exactly this edit.
    const bool done = processor.reorderModules (order, dragRevision) &&
                      processor.revision() == dragRevision + 1 &&
                      processor.commitCount() == dragCommitCount + 1 && processor.liveOrder() == order;
    if (!done)
    {
        cancelDrag (false);
        return;
    }

    const int from = dragFrom, to = dragTarget;
    endDragState();
    auto cell = std::move (cells[(size_t) from]);
    cells.erase (cells.begin() + from);
    cells.insert (cells.begin() + to, std::move (cell));
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i]->index = static_cast<int> (i);

    // Best effort: when the focus lands as expected the next tick recognises this reorder and
    // keeps the cards; otherwise it rebuilds them.
    const auto before = processor.revision();
    if (processor.focusModule (moved) && processor.revision() == before + 1 && processor.liveOrder() == order)
    {
        pendingRevision = processor.revision();
        pendingCommitCount = processor.commitCount();
        lastLayoutRevision = processor.revision();
    }
    placeCards (true);
}

void RackV3Editor::Impl::endDragState()
{
    dragCell->dragArmed = false;
    dragCell->dragging = false;
    dragCell->repaint();
    dragCell = nullptr;
    dragOrder.clear();
    dragFrom = dragTarget = -1;
    dragRevision = dragCommitCount = 0;

    window.giveAwayKeyboardFocus();
}

void RackV3Editor::Impl::cancelDrag (bool animate)
{
    if (dragCell == nullptr)
        return;

    endDragState();
    if (!animate)
        cancelAnimations (false);
    placeCards (animate);
}

void RackV3Editor::Impl::cancelAnimations (bool moveToFinalPosition)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (auto& cell : cells)
        animator.cancelAnimation (cell.get(), moveToFinalPosition);
}

void RackV3Editor::Impl::retint()
{
    theme = qb::ui::Theme::forId (themeId, muted);
    lookAndFeel.applyTheme();
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.danger.withAlpha (kBypassOnAlpha));
    window.themeCopy = theme;
    window.panel.refreshTheme();
    for (auto& cell : cells)
        cell->retint();
    for (auto& [bank, view] : views)
        if (view.editor != nullptr)
            view.module->pushEmbeddedTheme (*view.editor, themeId, muted);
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
// Chain row and settings.

void RackV3Editor::Impl::refreshChainRow()
{
    // Counts 1 … 8 and reads the mark on 1: the first tick, then every eighth.
    chainRowTick = chainRowTick % kChainRowRereadTicks + 1;
    if (chainRowTick != 1)
        return;

    const auto mark = processor.chainPresetMark();
    const auto text = mark.has_value() ? mark->name : juce::String ("Chain presets");
    const bool edited = mark.has_value() && processor.currentChainPresetEdited();
    const bool user = mark.has_value() && !mark->isFactory;
    if (chainName.getButtonText() == text && chainName.dot().isVisible() == edited &&
        chainName.showsUserTag() == user)
        return;
    chainName.setButtonText (text);
    chainName.setUserTag (user);
    chainName.dot().setVisible (edited);
    chainName.repaint();
}

void RackV3Editor::Impl::chainStep (int delta)
{
    chainPresets->step (chainTarget(), delta);
    chainRowTick = 0;
    refreshChainRow();
}

ChainTargetFunction RackV3Editor::Impl::chainTarget() const
{
    return [safe = juce::Component::SafePointer<RackV3Editor> (&window), uuid = window.target,
            generation = window.generation, revision = processor.revision()]() -> ChainTarget
    {
        auto* w = safe.getComponent();
        if (w == nullptr || w->targetUuid() != uuid || w->targetGeneration() != generation)
            return {};
        auto& rack = w->body().processor;
        if (Directory::instance().find (uuid) != &rack || rack.revision() != revision)
            return {};
        return {&rack, revision};
    };
}

juce::PopupMenu RackV3Editor::Impl::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Color theme");
    for (int i = 0; i < qb::ui::kThemeNames.size(); ++i)
        menu.addItem (i + 1, qb::ui::kThemeNames[i], true, static_cast<int> (themeId) == i);
    menu.addSeparator();
    menu.addItem (kMutedColoursItem, "Muted colors", true, muted);
    return menu;
}

void RackV3Editor::Impl::settingsMenu()
{
    qb::ui::opened_windows::showMenu (
        buildSettingsMenu(),
        juce::PopupMenu::Options().withTargetComponent (&gear).withMinimumWidth (kSettingsMenuMinWidth),
        settingsMenuCallback());
}

std::function<void (int)> RackV3Editor::Impl::settingsMenuCallback() const
{
    // The body may have been replaced (another rack shown) by the time the menu answers; the
    // choice is the user's, so it goes to whatever body the window has then.
    return [safe = juce::Component::SafePointer<RackV3Editor> (&window)] (int result)
    {
        if (auto* w = safe.getComponent())
            w->body().settingsChosen (result);
    };
}

void RackV3Editor::Impl::settingsChosen (int result)
{
    if (result == kMutedColoursItem)
        muted = !muted;
    else if (result >= 1 && result <= qb::ui::kThemeNames.size())
        themeId = static_cast<qb::ui::ThemeId> (result - 1);
    else
        return; // dismissed

    prefs.setThemeId (themeId);
    prefs.setMutedColours (muted);
    retint();
}

//==============================================================================
// Add menu.

void RackV3Editor::Impl::addMenu()
{
    auto parked = processor.parkedModules();
    auto entries =
        addMenuEntries (processor.liveOrder().size(), processor.sessionSnapshot().reserved, parked);
    auto menu = buildAddMenu (entries);
    menu.setLookAndFeel (&lookAndFeel);
    qb::ui::opened_windows::showMenu (
        menu, juce::PopupMenu::Options().withTargetComponent (&addSlot).withMinimumWidth (kAddMenuMinWidth),
        addMenuCallback (std::move (entries), std::move (parked)));
}

std::function<void (int)> RackV3Editor::Impl::addMenuCallback (AddMenuEntries entries,
                                                               std::vector<schema::Identity> parked) const
{
    // The target yields the rack only while the window shows it, it is registered and it is
    // still at the revision the menu was built from.
    return [target = chainTarget(), entries = std::move (entries), parked = std::move (parked)] (int choice)
    {
        const auto rack = target();
        if (rack.processor == nullptr)
            return;
        auto enabled = [choice] (const std::vector<AddMenuEntry>& list)
        {
            return std::any_of (list.begin(), list.end(),
                                [choice] (const AddMenuEntry& e) { return e.id == choice && e.enabled; });
        };
        if (choice >= 1 && choice <= schema::kTypeCount && enabled (entries.add))
            rack.processor->addModule (static_cast<schema::ModuleType> (choice - 1), rack.revision);
        else if (choice >= kFirstRestoreId && choice - kFirstRestoreId < static_cast<int> (parked.size()) &&
                 enabled (entries.restore))
            rack.processor->restoreModule (parked[(size_t) (choice - kFirstRestoreId)], rack.revision);
    };
}

//==============================================================================
// Views and cards.

RackV3Editor::Impl::View* RackV3Editor::Impl::viewFor (schema::Identity identity)
{
    const auto it = views.find (schema::bankNumber (identity));
    return it != views.end() ? &it->second : nullptr;
}

const RackV3Editor::Impl::View* RackV3Editor::Impl::viewFor (schema::Identity identity) const
{
    const auto it = views.find (schema::bankNumber (identity));
    return it != views.end() ? &it->second : nullptr;
}

juce::AudioProcessorEditor* RackV3Editor::Impl::editorFor (schema::Identity identity) const
{
    const auto* view = viewFor (identity);
    return view != nullptr ? view->editor.get() : nullptr;
}

std::vector<schema::Identity> RackV3Editor::Impl::stripIdentities() const
{
    std::vector<schema::Identity> identities;
    identities.reserve (cells.size());
    for (const auto& cell : cells)
        identities.push_back (cell->identity);
    return identities;
}

qb::ui::EmbedContext RackV3Editor::Impl::embedContext()
{
    qb::ui::EmbedContext context;
    context.embedded = true;
    context.theme = themeId;
    context.mutedColours = muted;
    context.tooltipsEnabled = tooltipsEnabled;
    // Both refer to the body's values, so every embedded editor shares them with the rack.
    context.analyzerBackground.referTo (analyzerBackground);
    context.eqBandControlsDocked.referTo (bandDock);
    // The module editors live inside this window, which the rack outlives.
    context.blockCount = [&rack = processor] { return rack.blockCount(); };
    return context;
}

Module* RackV3Editor::Impl::moduleFor (schema::Identity identity) const
{
    for (const auto& cell : cells)
        if (cell->identity == identity)
            return cell->module();
    const auto* view = viewFor (identity);
    return view != nullptr ? view->module : nullptr;
}

OwnPlayState RackV3Editor::Impl::ownPlayState (schema::Identity identity) const
{
    const auto* module = moduleFor (identity);
    return module != nullptr ? module->ownPlayState() : OwnPlayState::normal;
}

bool RackV3Editor::Impl::displayActive (schema::Identity identity) const
{
    if (!processor.powered (identity) || bypassButton.getToggleState())
        return false;
    if (ownPlayState (identity) == OwnPlayState::bypassed)
        return false;

    // A powered module before this one that auditions makes the engine fade this one out of
    // what is heard.
    for (const auto& cell : cells)
    {
        if (cell->identity == identity)
            break;
        if (processor.powered (cell->identity) && cell->module()->skipsLaterModules())
            return false;
    }
    return true;
}

void RackV3Editor::Impl::windowHidden()
{
    cancelDrag (false);
    cancelAnimations (false);
    for (auto& [bank, view] : views)
    {
        if (view.editor == nullptr)
            continue;
        if (view.module->key() == schema::ModuleType::Delay)
            view.editor->getProperties().set (qb::ui::processingDisplayProperty, false);
        hideView (view);
    }
    for (auto& cell : cells)
        cell->cancel();
    tooltipWindow.reset();
}

void RackV3Editor::Impl::windowShown()
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<RackTooltipWindow> (&window, tooltipsEnabled);
}

void RackV3Editor::Impl::windowMovedUnderPointer()
{
    if (tooltipWindow != nullptr)
        tooltipWindow->hideTip();
    if (auto mouse = juce::Desktop::getInstance().getMainMouseSource(); !mouse.isDragging())
        mouse.triggerFakeMove();
}

void RackV3Editor::Impl::hideView (View& view)
{
    view.editor->setVisible (false);
    // A hidden editor ticks nothing and paints nothing: the images its views rebuild are freed
    // until it shows again (the rack keeps every editor it has shown).
    qb::ui::releaseLayers (*view.editor);
}

void markKnobsInactive (juce::Component& component, bool inactive)
{
    for (auto* child : component.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isRotary())
        {
            auto& properties = slider->getProperties();
            if (static_cast<bool> (properties.getWithDefault (qb::ui::kInactiveKnobProperty, false)) !=
                inactive)
            {
                properties.set (qb::ui::kInactiveKnobProperty, inactive);
                slider->repaint();
            }
        }
        markKnobsInactive (*child, inactive);
    }
}

//==============================================================================
// The tick. It reads the processor once (commit count, revision, live order), then:
//    1. chain row: the chain preset name and its edited dot (every eighth tick);
//    2. structure: cards and views, only when the commit count moved;
//    3. focus: the focused module's editor made on first focus, shown; the others hidden;
//    4. layout: only when the cards were rebuilt or the revision moved;
//    5. processing displays of the embedded editors;
//    6. the header power pill on the focused module;
//    7. the header status label;
//    8. every card's tick;
//    9. the footer line;
//   10. the strip snap.
// Every step writes a value only when it differs from what is shown, so an idle tick repaints
// nothing.
void RackV3Editor::Impl::refresh()
{
    blocks.look ((double) window.clock());
    refreshChainRow();

    const auto commits = processor.commitCount();
    const auto revision = processor.revision();
    const auto live = processor.liveOrder();

    const bool rebuilt = refreshStructure (commits, revision, live);
    refreshFocus (live.empty());
    refreshLayout (rebuilt, revision);
    refreshProcessingDisplays();
    refreshHeaderPower (live.empty());
    refreshStatus();
    for (auto& cell : cells)
        cell->tick();
    refreshFooter();
    refreshStripSnap();
}

bool RackV3Editor::Impl::refreshStructure (std::uint64_t commits, std::uint64_t revision,
                                           const std::vector<schema::Identity>& live)
{
    if (primed && commits == lastCommitCount)
        return false;

    const bool rebuild = !keepCards (commits, revision, live);
    stripOnlyLostCards = primed && rebuild && onlyLeft (stripIdentities(), live);
    if (rebuild)
    {
        cancelDrag (false);
        cancelAnimations (false);
        while (!cells.empty())
            cells.pop_back();
    }

    renewViews();

    // A live identity whose module is missing from the audio plan gets no card.
    if (rebuild)
        for (const auto& identity : live)
            if (auto lease = processor.acquireEditorModule (identity))
            {
                auto cell = std::make_unique<Cell> (*this, identity, static_cast<int> (cells.size()),
                                                    std::move (lease));
                stripContent.addAndMakeVisible (*cell);
                cells.push_back (std::move (cell));
            }

    lastCommitCount = commits;
    primed = true;
    pendingRevision = 0;
    pendingCommitCount = 0;
    return rebuild;
}

bool RackV3Editor::Impl::keepCards (std::uint64_t commits, std::uint64_t revision,
                                    const std::vector<schema::Identity>& live)
{
    // Only the state the strip recorded right after its own reorder keeps the cards.
    if (!primed || revision != pendingRevision || commits != pendingCommitCount || live != stripIdentities())
        return false;

    std::vector<RackV3Processor::EditorLease> leases;
    leases.reserve (live.size());
    for (size_t i = 0; i < live.size(); ++i)
    {
        auto lease = processor.acquireEditorModule (live[i]);
        if (lease.get() == nullptr || lease.get() != cells[i]->module())
            return false;
        leases.push_back (std::move (lease));
    }
    for (size_t i = 0; i < leases.size(); ++i)
        cells[i]->renewLease (std::move (leases[i]));
    return true;
}

void RackV3Editor::Impl::renewViews()
{
    for (auto it = views.begin(); it != views.end();)
    {
        auto& view = it->second;
        const auto identity = schema::identityOfBank (it->first);
        auto lease =
            identity.has_value() ? processor.acquireEditorModule (*identity) : RackV3Processor::EditorLease();
        if (lease.get() != nullptr && lease.get() == view.module)
        {
            view.lease = std::move (lease);
            ++it;
            continue;
        }

        // The module object is gone or replaced: its editor goes first, then its lease.
        if (view.editor != nullptr)
        {
            view.editor->getProperties().set (qb::ui::processingDisplayProperty, false);
            view.editor->setVisible (false);
        }
        it = views.erase (it);
    }
}

void RackV3Editor::Impl::refreshFocus (bool chainEmpty)
{
    const auto focused = processor.focusedIdentity();
    if (!(focused == focus))
        focusViewport.setViewPosition (0, 0);
    focus = focused;

    const int focusBank = schema::bankNumber (focus);
    for (auto& [bank, view] : views)
        if (bank != focusBank && view.editor != nullptr && view.editor->isVisible())
            hideView (view);
    if (chainEmpty || focusBank < 0)
        return;

    if (views.find (focusBank) == views.end())
        if (auto lease = processor.acquireEditorModule (focus))
        {
            // Made once per module; a module without an embedded editor keeps a view without
            // one, so it is not asked again on every tick.
            auto* module = lease.get();
            std::unique_ptr<juce::AudioProcessorEditor> editor (
                module->createEmbeddedEditor (embedContext()));
            if (editor != nullptr)
                focusContent.addChildComponent (*editor);
            views.emplace (focusBank, View{std::move (lease), module, std::move (editor), false});
        }

    if (auto* view = viewFor (focus); view != nullptr && view->editor != nullptr)
    {
        view->editor->getProperties().set (qb::ui::processingDisplayProperty, displayActive (focus));
        view->editor->setVisible (window.isSeen());
    }
}

void RackV3Editor::Impl::refreshLayout (bool rebuilt, std::uint64_t revision)
{
    if (rebuilt || revision != lastLayoutRevision)
    {
        layout();
        window.repaint();
    }
    lastLayoutRevision = revision;
    stripOnlyLostCards = false;
    // The body's first tick runs before the window has a size, so the strip it lays out shows
    // nothing to scroll to; the reveal waits for the first tick that finds the strip sized.
    if (revealOwed)
        revealOwed = !revealFocusedCard();
}

bool RackV3Editor::Impl::revealFocusedCard()
{
    const int visible = stripViewport.getMaximumVisibleWidth();
    if (visible <= 0)
        return false;
    for (const auto& cell : cells)
    {
        if (!(cell->identity == focus))
            continue;
        const int viewX = stripViewport.getViewPositionX();
        if (cell->getX() < viewX)
            stripViewport.setViewPosition (cell->getX(), 0);
        else if (cell->getRight() > viewX + visible)
            stripViewport.setViewPosition (cell->getRight() - visible, 0);
        break;
    }
    return true;
}

void RackV3Editor::Impl::refreshProcessingDisplays()
{
    for (auto& [bank, view] : views)
    {
        if (view.editor == nullptr)
            continue;
        const auto identity = *schema::identityOfBank (bank);
        // A Delay's display (its scope) runs only while it is the module shown.
        const bool active =
            displayActive (identity) && (identity.type != schema::ModuleType::Delay || identity == focus);
        auto& editor = *view.editor;
        editor.getProperties().set (qb::ui::processingDisplayProperty, active);
        editor.setAlpha (active ? 1.0f : kInactiveAlpha);
        if (active && view.knobsMarkedInactive)
        {
            markKnobsInactive (editor, false);
            view.knobsMarkedInactive = false;
        }
        else if (!active)
        {
            markKnobsInactive (editor, true);
            view.knobsMarkedInactive = true;
        }
    }
}

void RackV3Editor::Impl::refreshHeaderPower (bool chainEmpty)
{
    auto& binding = headerPowerBinding;
    if (chainEmpty)
    {
        binding.attachment.reset();
        binding.bound = false;
        headerPower.setVisible (false);
        return;
    }

    if (!binding.bound || !(binding.identity == focus))
    {
        binding.attachment.reset();
        binding.bound = false;
        if (auto* power = processor.parameter (schema::hostPowerId (focus)))
        {
            binding.attachment =
                std::make_unique<juce::ButtonParameterAttachment> (*power, headerPower, nullptr);
            binding.identity = focus;
            binding.bound = true;
        }
    }
    headerPower.setVisible (binding.bound);
    if (!binding.bound)
        return;

    const auto* view = viewFor (focus);
    const auto label =
        focusedModuleLabel (focus, view != nullptr ? view->module->displayName() : juce::String());
    const bool on = processor.powered (focus);
    headerPower.setButtonText (powerPillText (label, on));
    if (const auto title = powerPillTitle (label, on); headerPower.getTitle() != title)
        headerPower.setTitle (title);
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

    juce::StringArray active, states;
    int off = 0;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto& cell = *cells[i];
        if (!processor.powered (cell.identity))
        {
            ++off;
            continue;
        }
        const auto label = modulePresentationLabel (cell.identity);
        const auto state = cell.module()->ownPlayState();
        if (state != OwnPlayState::bypassed)
            active.add (label);
        if (state == OwnPlayState::normal)
            continue;
        // The engine skips the processing of every module after one that auditions.
        const bool skipsLater =
            cell.module()->skipsLaterModules() &&
            std::any_of (cells.begin() + (std::ptrdiff_t) i + 1, cells.end(),
                         [this] (const auto& c) { return processor.powered (c->identity); });
        states.add (moduleStatePhrase (label, state, skipsLater));
    }

    const auto text =
        prefix + footerStatus (active, off, cells.empty(), bypassButton.getToggleState(),
                               processor.displayedLatencySamples(), processor.displayedSampleRate(), states);
    footerLabel.setText (text, juce::dontSendNotification);
    footerLabel.setColour (juce::Label::textColourId, editingOther ? theme.accent : theme.textDim);
    instancesButton.setToggleState (window.instancesOpen(), juce::dontSendNotification);
}

void RackV3Editor::Impl::refreshStripSnap()
{
    const bool held = dragCell != nullptr || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    const int maxViewX = std::max (0, stripContent.getWidth() - stripViewport.getMaximumVisibleWidth());
    if (const auto snapX = stripSnap.advance (stripViewport.getViewPositionX(), stripPitch, held, maxViewX))
    {
        const auto snap = [this, x = *snapX] { stripViewport.setViewPosition (x, 0); };
        // A snap from where the user's scroll left the strip is the end of that scroll: what it
        // brings under the pointer was scrolled there, not moved (a press acts on it at once).
        // From where the program put the strip, it is the program's move.
        if (stripViewport.userScrolledLast() && window.movedControlShield != nullptr)
            window.movedControlShield->carryOnUsersScroll (snap);
        else
            snap();
    }
    stripSnap.settle (stripViewport.getViewPositionX(), stripPitch);
}

} // namespace qb::rack::ui
