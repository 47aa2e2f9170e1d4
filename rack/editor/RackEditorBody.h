#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/BlockWatch.h"
#include "foundation/ui/BrandLockup.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/PresetBox.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"
#include "rack/editor/AddMenu.h"
#include "rack/editor/AddSlotButton.h"
#include "rack/editor/ChainArrowButton.h"
#include "rack/editor/ChainNameButton.h"
#include "rack/editor/ChainPresetActions.h"
#include "rack/editor/GearButton.h"
#include "rack/editor/ModulePowerButton.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackTooltipWindow.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/editor/StripSnap.h"
#include "rack/editor/StripViewport.h"
#include "rack/engine/RackV3Processor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qb::rack::ui
{
/** The look-and-feel of the rack window, its children, its menus and its chain preset dialogs:
    the kit's studio glass (alert windows included, drawn as every editor's). */
class RackPopupLookAndFeel : public qb::ui::StudioGlassLookAndFeel
{
public:
    using qb::ui::StudioGlassLookAndFeel::StudioGlassLookAndFeel;
};

/** The body of the rack window for one rack (the target): every control the window shows
    except the instance panel and the grip, its wiring to the processor, the layout, the theme,
    and the 30 Hz tick that follows the rack. A body lives as long as the window shows the same
    rack; showing another rack builds a new one.

    The window, top to bottom: the 48-pixel header (lockup "RACK", the focused module's power
    pill, the status label, the rack A/B strip, "Instances", "Bypass", "?", the gear); the
    chain row (previous, chain preset name, next); the focus area with the focused module's
    own editor; the module strip with the "+ Add" slot; the 23-pixel footer with the status
    line and the size box.

    The tick never waits for the processor to tell it anything: it polls, and does structural
    work only when the processor's commit count moved (see refresh()). Idle ticks change
    nothing and so repaint nothing.

    Two kinds of per-module objects follow the chain, each holding an editor lease so that the
    module it shows stays alive while it exists:
    - `cells`: one card (Cell, RackEditorCell.h) per live module whose lease found it in the
      rack's audio plan, in chain order; rebuilt together whenever the commit count moves,
      except right after the strip's own reorder (pendingRevision / pendingCommitCount).
    - `views`: the focused modules' own editors, by bank number; made the first time a module
      is focused, kept (hidden) while another module is focused, and dropped only when their
      module object leaves the audio plan. A view's editor is destroyed before its lease.

    A card dragged by its top row reorders the chain (beginDrag, dragTo, dropDrag on the drag
    state `dragCell` … `dragGrabOffset`); a drop that commits renumbers the cards and records
    `pendingRevision`, `pendingCommitCount` and `lastLayoutRevision`, so the next tick keeps the
    cards. The add slot's menu adds a kind or restores a parked module (addMenu). The chain
    row's name button and arrows drive the chain preset controller (`chainPresets`), each click
    with a fresh chainTarget().

    Message thread only; takes no lock. */
class RackV3Editor::Impl
{
public:
    class Cell;

    Impl (RackV3Editor& window, RackV3Processor& processor);
    ~Impl();

    Impl (const Impl&) = delete;
    Impl& operator= (const Impl&) = delete;

    /** Places everything for the window's size, the panel and the number of strip modules.
        Called by the window when it resizes or opens or closes the panel, and by the tick when
        the chain or the revision changed. */
    void layout();

    /** Names in the size box the size the user chose and whether the rack is fitted to less
        of it (sizeChoice). Called by layout() and whenever the user chooses a size. */
    void showSizeChoice();

    /** Applies the theme id and muted flag everywhere (after a change in the settings). */
    void retint();

    /** One tick: follows the processor (see the steps in the implementation). Called by the
        window's clock, when the window becomes visible, and once at the end of construction. */
    void refresh();

    /** Sizes the focus content and places the focused module's editor in it: at least the
        module's smallest content size (plus what an open drawer asks, not for the EQ), scroll
        bars only where needed, fixed-proportion kinds centred. Without an editor the content
        fills the viewport. Called by the window's clock after refresh(), by layout() and when
        the band dock changes. */
    void layoutFocus();

    /** Shows the header status label only when its whole text fits (an empty text keeps it
        visible); never cuts it. */
    void fitProcessingStatus();

    /** Rereads the chain preset mark on the first tick and every eighth after it (or at once
        after a previous/next step, which resets `chainRowTick`): the name button shows the
        mark's name or "Chain presets", and the dot whether the chain was edited since. */
    void refreshChainRow();

    /** The target function handed to the chain-preset actions (the add menu keeps one too). It captures the
       window (safe pointer), the rack shown and the revision now; when called later it yields this rack only
       if the window still shows it (same targetUuid and targetGeneration), the rack is still in the instance
       directory and still at that revision; else {null, 0}. */
    ChainTargetFunction chainTarget() const;

    /** The settings menu: "Color theme" with the five themes (the current one ticked), a
        separator and "Muted colors" (ticked while muted). */
    juce::PopupMenu buildSettingsMenu();

    /** Shows the settings menu below the gear, asynchronously. */
    void settingsMenu();

    /** What the settings menu calls back with its result; holds only a safe pointer to the
        window, so a result arriving after the window closed is ignored. */
    std::function<void (int)> settingsMenuCallback() const;

    /** Item ids of the settings menu: themes are ThemeId + 1; 0 is a dismissed menu. */
    static constexpr int kMutedColoursItem = 20;

    /** Whether a module shows as processing: powered, the rack not bypassed, its own bypass
        off, and no powered module before it in the strip auditioning (the engine then fades it
        out of what is heard). */
    bool displayActive (schema::Identity identity) const;

    /** What a module's own controls make it play (normal without a card or view for it). */
    OwnPlayState ownPlayState (schema::Identity identity) const;

    /** The module of a card, else of a view, else null. */
    Module* moduleFor (schema::Identity identity) const;

    /** The embedded editor the body holds for a module, or null (never focused, or the module
        has no embedded editor). */
    juce::AudioProcessorEditor* editorFor (schema::Identity identity) const;

    /** The window was hidden: processing displays of Delay editors off, every embedded editor
        hidden (hideView), every card's gestures and any card drag cancelled, the tooltip window
        gone. */
    void windowHidden();
    /** The window shows again: the tooltip window, which goes while it is hidden (JUCE's asks
        the display where the pointer is 8 times a second), is made anew. */
    void windowShown();
    /** The window was seen at another place on the screen, under a resting pointer: a tip goes
        (its control moved away with the window), and JUCE looks again at what lies under the
        pointer. */
    void windowMovedUnderPointer();

    /** Starts a reorder drag of `cell`, pressed at x = `mouseDownX` inside it when the
        processor was at `revision`. Refused (false, nothing changed) while another drag runs,
        without cards, when the revision or the commit count moved since the cards were made,
        when the chain is not exactly the cards, or for a card not in the strip. */
    bool beginDrag (Cell& cell, int mouseDownX, std::uint64_t revision);

    /** The pointer of a drag is at `x` (strip content pixels): the card follows it and the
        others slide aside (120 ms) to make room in the slot it would drop into. A chain that
        changed meanwhile ends the drag. */
    void dragTo (int x);

    /** Ends the drag: with `commit` (the pointer was released over the visible strip) the
        chain takes the new order in one commit and the moved module is focused, keeping the
        cards; a drop on its own slot slides the cards back; a stale chain, a refused reorder or
        a drop outside the strip changes nothing and the cards jump back. */
    void dropDrag (bool commit);

    /** Ends a card drag without reordering (nothing when none is in progress); `animate`
        slides the cards back, else they jump. */
    void cancelDrag (bool animate);

    /** Cancels every card's animation, leaving it where it is or at the animation's end. */
    void cancelAnimations (bool moveToFinalPosition);

    /** Puts card i at slot i of the strip content: at once, or sliding there (120 ms). */
    void placeCards (bool animate);

    /** Shows the add menu below the add slot, asynchronously: the kinds to add and the parked
        modules to restore, as the chain is now. */
    void addMenu();

    /** What the add menu calls back with its result, for the entries and parked list it was
        built from. The choice acts only while the window still shows this rack at the revision
        read now (see chainTarget()); a dismissed menu, a disabled or unknown entry does nothing. */
    std::function<void (int)> addMenuCallback (AddMenuEntries entries,
                                               std::vector<schema::Identity> parked) const;

    /** Number of cards in the strip. */
    int stripModuleCount() const noexcept { return static_cast<int> (cells.size()); }

    /** The cards' identities in strip order. */
    std::vector<schema::Identity> stripIdentities() const;

    /** True when the chain is shown without any module (the empty-rack hint is painted). */
    bool stripIsEmpty() const noexcept { return cells.empty(); }

    /** Where the focused module's editor goes, in window coordinates. */
    juce::Rectangle<int> focusArea() const { return focusViewport.getBounds(); }

    const qb::ui::Theme& currentTheme() const noexcept { return theme; }

    //==============================================================================
    /** Stores the EQ analyzer ground whenever an embedded editor changes the shared value. */
    struct AnalyzerBackgroundSaver : juce::Value::Listener
    {
        explicit AnalyzerBackgroundSaver (RackPrefs* p)
            : prefs (p)
        {
        }
        void valueChanged (juce::Value& value) override;
        RackPrefs* prefs;
    };

    /** Stores the EQ band-control dock and re-lays the focus area when it changes. */
    struct BandDockSaver : juce::Value::Listener
    {
        explicit BandDockSaver (std::function<void (bool)> callback)
            : onChange (std::move (callback))
        {
        }
        void valueChanged (juce::Value& value) override;
        std::function<void (bool)> onChange;
    };

    /** The focused module's own editor with the lease that keeps its module alive. Destroying a
        view destroys the editor first (declared after the lease) and releases the lease after,
        so no module editor outlives its module. `editor` is null for a module without an
        embedded editor: such a view is kept (the module is not asked again every tick) and
        everything that touches editors skips it. */
    struct View
    {
        RackV3Processor::EditorLease lease;
        Module* module = nullptr;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        /** The rotary sliders inside are marked inactive. */
        bool knobsMarkedInactive = false;
    };

    /** Hides a view's editor and frees the images its views can paint again
        (qb::ui::releaseLayers): a hidden editor holds no layers. `view.editor` is not null. */
    void hideView (View& view);

    /** The header power pill's binding to the focused module's host power switch. */
    struct HeaderPowerBinding
    {
        std::unique_ptr<juce::ButtonParameterAttachment> attachment;
        schema::Identity identity;
        bool bound = false;
    };

    //==============================================================================
    // Members in construction order; the body owns every child it creates.
    RackV3Editor& window;
    RackV3Processor& processor;
    RackPrefs prefs;
    AnalyzerBackgroundSaver analyzerBackgroundSaver{&prefs};
    juce::Value analyzerBackground;
    BandDockSaver bandDockSaver;
    juce::Value bandDock;
    qb::ui::Theme theme;
    RackPopupLookAndFeel lookAndFeel{theme};
    qb::ui::BrandLockup lockup{theme, "RACK"};
    qb::ui::TextButton bypassButton{"Bypass"};
    qb::ui::TextButton tooltipsButton{"?"};
    qb::ui::TextButton instancesButton{"Instances"};
    AddSlotButton addSlot{theme};
    GearButton gear{&theme};
    /** Ticks the size the user chose, also while the rack is fitted to less of it, and takes
        that size again when chosen again (a window moved to where more of it fits). */
    qb::ui::PresetBox sizeBox;
    ChainArrowButton previous{&theme, false};
    ChainArrowButton next{&theme, true};
    ChainNameButton chainName{&theme};
    /** The chain row's actions: the chain preset controller over the user's store, its menus
        and dialogs owned by `chainName` (made in buildControls). */
    std::shared_ptr<ChainPresetActions> chainPresets;
    /** Ticks since the chain row last read the chain preset mark. */
    int chainRowTick = 0;
    juce::Viewport focusViewport;
    StripViewport stripViewport;
    juce::Component focusContent;
    juce::Component stripContent;
    juce::Label footerLabel;
    juce::Label statusLabel;
    ModulePowerButton headerPower{&theme, true};
    HeaderPowerBinding headerPowerBinding;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;
    /** Null while the window is hidden. */
    std::unique_ptr<RackTooltipWindow> tooltipWindow;
    /** Embedded module editors by bank number (type + 9 × (ordinal − 1)). */
    std::map<int, View> views;
    /** Whether the host still gives the rack blocks, looked at once per refresh. */
    qb::ui::BlockWatch blocks;
    /** The module cards in chain order. */
    std::vector<std::unique_ptr<Cell>> cells;
    std::uint64_t lastCommitCount = 0;
    std::uint64_t lastLayoutRevision = 0;
    /** A layout of the tick still owes the strip its scroll to the focused card. */
    bool revealOwed = false;
    /** The cards this tick rebuilt are the ones before less those removed: the layout keeps the
        strip where it was rather than reveal the focused card. */
    bool stripOnlyLostCards = false;
    /** The revision and commit count the strip's own reorder produced (0: none pending). */
    std::uint64_t pendingRevision = 0;
    std::uint64_t pendingCommitCount = 0;
    // Card drag state: the card being dragged (null: none), the live order, revision and
    // commit count at its start, the slots it came from and would drop into, and where in
    // the card it was grabbed.
    Cell* dragCell = nullptr;
    std::vector<schema::Identity> dragOrder;
    std::uint64_t dragRevision = 0;
    std::uint64_t dragCommitCount = 0;
    int dragFrom = -1;
    int dragTarget = -1;
    int dragGrabOffset = 0;
    /** The focused identity the last tick read. */
    schema::Identity focus{schema::ModuleType::Eq, 1};
    /** The first tick has built the strip. */
    bool primed = false;
    bool muted = false;
    bool tooltipsEnabled = true;
    /** Distance of two cards in the strip (also its scroll snap). */
    int stripPitch = 180;
    StripSnap stripSnap;
    /** Hears every press in the window as it comes, however short (a click between two ticks):
        a press stops a snap of the strip that is due, so the card it went to stays under the
        pointer. */
    struct PressWatch final : juce::MouseListener
    {
        explicit PressWatch (Impl& b)
            : body (b)
        {
        }
        void mouseDown (const juce::MouseEvent&) override
        {
            body.stripSnap.pressed (body.stripViewport.getViewPositionX());
        }
        Impl& body;
    };
    PressWatch pressWatch{*this};
    qb::ui::ThemeId themeId = qb::ui::kDefaultTheme;
    qb::ui::AbCompareStrip abStrip{theme};

private:
    void buildControls();
    /** Slot `slot` of the strip content for the cards there are now. */
    juce::Rectangle<int> slotBounds (int slot) const;
    /** Slides a card to a slot (120 ms). */
    void slideCard (Cell& cell, int slot);
    /** The revision or commit count moved since the drag started. */
    bool dragIsStale() const;
    /** Clears the drag state (the dragged card's press, the keyboard focus) without moving
        any card. */
    void endDragState();
    void tooltipsToggled();
    void sizePresetChosen();
    void chainStep (int delta);
    void settingsChosen (int result);
    qb::ui::EmbedContext embedContext();
    View* viewFor (schema::Identity identity);
    const View* viewFor (schema::Identity identity) const;

    /** Tick step: when the commit count moved (or on the first tick), keeps or rebuilds the
        cards and drops the views whose module left the audio plan. True when the cards were
        rebuilt. */
    bool refreshStructure (std::uint64_t commits, std::uint64_t revision,
                           const std::vector<schema::Identity>& live);
    /** Keeps the cards after the strip's own reorder, renewing their leases; false (nothing
        changed) when the chain is not exactly the cards, or a lease finds another module. */
    bool keepCards (std::uint64_t commits, std::uint64_t revision, const std::vector<schema::Identity>& live);
    /** Renews every view's lease, or drops the view when its module object is gone. */
    void renewViews();
    /** Tick step: follows the focused identity; makes its editor on first focus and shows it,
        hiding every other. */
    void refreshFocus (bool chainEmpty);
    /** Tick step: lays out when the cards were rebuilt or the revision moved, and scrolls the
        strip to the focused card then (not when cards were only removed: the strip stays where
        it was), or on the first later tick that finds the strip sized. */
    void refreshLayout (bool rebuilt, std::uint64_t revision);
    /** Tick step: each embedded editor's processing display, alpha and inactive knobs. */
    void refreshProcessingDisplays();
    /** Tick step: the header power pill follows the focused module. */
    void refreshHeaderPower (bool chainEmpty);
    /** Tick step: the header status label and its tooltip. */
    void refreshStatus();
    /** Tick step: the footer line and the instances button. */
    void refreshFooter();
    /** Tick step: aligns the strip to whole cards once scrolling stopped, unless a press came
        since (PressWatch). */
    void refreshStripSnap();
    /** Scrolls the strip just far enough to show the focused module's card. False, changing
        nothing, while the strip has no width to show a card in (the window not sized yet). */
    bool revealFocusedCard();
};

/** Marks every rotary slider below `component` (depth first) inactive or active through its
    qb::ui::kInactiveKnobProperty, repainting only the sliders that change. */
void markKnobsInactive (juce::Component& component, bool inactive);

} // namespace qb::rack::ui
