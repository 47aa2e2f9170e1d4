#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/BrandLockup.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/Theme.h"
#include "rack/editor/AddSlotButton.h"
#include "rack/editor/ChainArrowButton.h"
#include "rack/editor/ChainNameButton.h"
#include "rack/editor/GearButton.h"
#include "rack/editor/ModulePowerButton.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackTooltipWindow.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qb::rack::ui
{
/** The look-and-feel of the rack window, its children and its menus: the kit's studio glass,
    unchanged, under the rack's own name. */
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

    Extending it: the members and steps below are laid out in the order of the full editor.
    The module cards take the place of `stripModules` (one card per entry, made in the
    structural step), the embedded module editors live in the focus content and are placed by
    layoutFocus(), and the header power pill is bound in the tick once a module is focused.

    Message thread only; takes no lock. */
class RackV3Editor::Impl
{
public:
    Impl (RackV3Editor& window, RackV3Processor& processor);
    ~Impl();

    Impl (const Impl&) = delete;
    Impl& operator= (const Impl&) = delete;

    /** Places everything for the window's size, the panel and the number of strip modules.
        Called by the window when it resizes or opens or closes the panel, and by the tick when
        the chain or the revision changed. */
    void layout();

    /** Applies the theme id and muted flag everywhere (after a change in the settings). */
    void retint();

    /** One tick: follows the processor (see the steps in the implementation). Called by the
        window's clock, when the window becomes visible, and once at the end of construction. */
    void refresh();

    /** Sizes the focus content to the focus viewport (the focused module's editor, once it
        exists, is placed in it). */
    void layoutFocus();

    /** Shows the header status label only when its whole text fits (an empty text keeps it
        visible); never cuts it. */
    void fitProcessingStatus();

    /** Number of modules the strip shows (the cards it mirrors). */
    int stripModuleCount() const noexcept { return static_cast<int> (stripModules.size()); }

    /** The strip's modules: the live identities, in chain order, whose lease found a module
        in the rack's audio plan. Rebuilt only when the commit count changes. */
    const std::vector<schema::Identity>& stripIdentities() const noexcept { return stripModules; }

    /** True when the chain is shown without any module (the empty-rack hint is painted). */
    bool stripIsEmpty() const noexcept { return stripModules.empty(); }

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

    //==============================================================================
    // Members in construction order; the body owns every child it creates.
    RackV3Editor& window;
    RackV3Processor& processor;
    RackPrefs prefs;
    AnalyzerBackgroundSaver analyzerBackgroundSaver{&prefs};
    juce::Value analyzerBackground;
    BandDockSaver bandDockSaver;
    juce::Value bandDock;
    /** When the window size is due to be written (window clock, ms); 0 for none. */
    juce::int64 sizeSaveDeadline = 0;
    qb::ui::Theme theme;
    RackPopupLookAndFeel lookAndFeel{theme};
    qb::ui::BrandLockup lockup{theme, "RACK"};
    juce::TextButton bypassButton{"Bypass"};
    juce::TextButton tooltipsButton{"?"};
    juce::TextButton instancesButton{"Instances"};
    AddSlotButton addSlot{theme};
    GearButton gear{&theme};
    juce::ComboBox sizeBox;
    ChainArrowButton previous{&theme, false};
    ChainArrowButton next{&theme, true};
    ChainNameButton chainName{&theme};
    /** Ticks since the chain row last read the chain preset mark. */
    int chainRowTick = 0;
    juce::Viewport focusViewport;
    juce::Viewport stripViewport;
    juce::Component focusContent;
    juce::Component stripContent;
    juce::Label footerLabel;
    juce::Label statusLabel;
    ModulePowerButton headerPower{&theme, true};
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;
    std::unique_ptr<RackTooltipWindow> tooltipWindow;
    std::vector<schema::Identity> stripModules;
    std::uint64_t lastCommitCount = 0;
    std::uint64_t lastLayoutRevision = 0;
    /** The revision and commit count the strip's own reorder produced (0: none pending). */
    std::uint64_t pendingRevision = 0;
    std::uint64_t pendingCommitCount = 0;
    /** The focused identity the last tick read. */
    schema::Identity focus{schema::ModuleType::Eq, 1};
    /** The first tick has built the strip. */
    bool primed = false;
    bool muted = false;
    bool tooltipsEnabled = true;
    /** Distance of two cards in the strip (also its scroll snap). */
    int stripPitch = 180;
    qb::ui::ThemeId themeId = qb::ui::kDefaultTheme;
    qb::ui::AbCompareStrip abStrip{theme};

private:
    void buildControls();
    void tooltipsToggled();
    void sizePresetChosen();

    /** Tick step: rebuilds the strip's module list when the commit count moved (or on the
        first tick). True when it was rebuilt. */
    bool refreshStructure (std::uint64_t commits, const std::vector<schema::Identity>& live);
    /** Tick step: follows the focused identity; a new one scrolls the focus area home. */
    void refreshFocus();
    /** Tick step: the header status label and its tooltip. */
    void refreshStatus();
    /** Tick step: the footer line and the instances button. */
    void refreshFooter();
};

} // namespace qb::rack::ui
