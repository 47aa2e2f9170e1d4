#pragma once

#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"
#include "modules/eq/ui/AnalyzerView.h"
#include "modules/eq/ui/BandDock.h"
#include "modules/eq/ui/CurveView.h"
#include "modules/eq/ui/GlobalBar.h"
#include "modules/eq/ui/MeterPanel.h"
#include "modules/eq/ui/Prefs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
/** The EQ editor's layout for a size: the global bar across the top, the plot (analyzer under
    the curve view) below it, the meter column at the right reaching down to the bottom edge,
    and, while band controls are docked, the dock strip under the plot. */
struct EqEditorLayout
{
    juce::Rectangle<int> bar, plot, meters, dock;

    static constexpr int kBarHeight = 64;
    static constexpr int kDockHeight = 64;

    /** The layout of a width × height editor. */
    static EqEditorLayout compute (int width, int height, bool docked, bool metersVisible) noexcept;
    /** The meter column's width: 7 % of the editor's width, at least 56 and at most 84 px. */
    static int metersWidthFor (int width) noexcept;
};

/** Where the band dock (natural size 932 × 64) goes in its strip: narrower strips show it scaled
    down uniformly and centred in the strip's height; wider strips show it unscaled and stretched. */
struct DockPlacement
{
    juce::AffineTransform transform;
    /** The dock's bounds before the transform. */
    juce::Rectangle<int> bounds;
    bool visible = false;

    /** The placement for a strip; a strip without width or height hides the dock. */
    static DockPlacement forStrip (juce::Rectangle<int> strip) noexcept;
};

/** The EQ's editor as the rack embeds it: it owns the EQ's views, places them and wires them to
    each other and to the two values it shares with the rack (analyzer background and band-control
    dock). Its one refresh clock (qb::ui::RefreshClock) drives every view, each a client of it:
    the analyzer at 60 Hz (its settings popover's auto-close watch at 10 Hz while open), the
    curve view and meters at 30 Hz and the global bar at 15 Hz, only while the editor is shown.
    No view runs a timer of its own. Theme,
    look-and-feel and the rack's pushes live in the shared EmbeddedEditorChrome.

    A press on the plot while the analyzer's settings popover is open closes the popover and does
    nothing else; what floats over the plot keeps clear of the popover's settings button.

    It reads "eq.xml" (through the brand folder) but never writes it. Hiding or destroying it
    ends every gesture and held listening mode its views had open. Message thread only. */
class QuillbrookEqEditor : public EmbeddedEditor
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;

    /** The processor must outlive the editor (the rack's editor lease sees to it). */
    QuillbrookEqEditor (Processor& processor, const EmbedContext& context);
    ~QuillbrookEqEditor() override;

    /** Starts or stops the periodic work of every view. */
    void setViewsActive (bool active) override;
    bool areViewsActive() const noexcept { return viewsActive; }
    /** Docked band controls (dock shown, floating panel off) or floating ones. */
    void setBandControlsDockMode (bool docked);
    bool isDocked() const noexcept { return docked; }
    /** The docked band-control strip is on screen (docked, and its strip has room). */
    bool isDockShown() const noexcept { return bandDock.isVisible(); }
    int getTooltipDelayMs() const noexcept { return chrome.tooltipDelayMs(); }

    /** The curve view's selected band (the rack's EQ card follows it). */
    int selectedBand() const noexcept { return curveView.getSelectedBand(); }

    /** Fills the four layout rectangles from the current size. */
    void computeLayout();
    const EqEditorLayout& getLayout() const noexcept { return layout; }

    /** The clock that drives the views (tests give it a time source and call its tick()). */
    RefreshClock& getRefreshClock() noexcept { return clock; }

    AnalyzerView& getAnalyzerView() noexcept { return analyzerView; }
    CurveView& getCurveView() noexcept { return curveView; }
    GlobalBar& getGlobalBar() noexcept { return globalBar; }
    MeterPanel& getMeterPanel() noexcept { return meterPanel; }
    BandDock& getBandDock() noexcept { return bandDock; }
    Prefs& getPrefs() noexcept { return prefs; }
    const Theme& getTheme() const noexcept { return chrome.theme(); }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    /** The curve view's pennant HUD re-reads its icon colours; the curve repaints. */
    void embeddedThemeApplied (ThemeChoice choice) override;

    /** Calls its callback on every change of the value it listens to. */
    class ValueCallback : public juce::Value::Listener
    {
    public:
        std::function<void()> callback;
        void valueChanged (juce::Value&) override
        {
            if (callback)
                callback();
        }
    };

    void toggleBandControlsMode();
    void followDockValue();
    void changeGround (model::AnalyzerGround ground);
    void followGroundValue();
    static model::AnalyzerGround groundFrom (const juce::Value& value);

    Prefs prefs;
    RefreshClock clock;
    AnalyzerView analyzerView;
    CurveView curveView;
    GlobalBar globalBar;
    MeterPanel meterPanel;
    BandDock bandDock;
    EqEditorLayout layout;
    /** Band controls docked: the dock is shown while its strip has room. */
    bool docked = false;
    bool viewsActive = false;
    ValueCallback groundCallback;
    juce::Value groundValue;
    ValueCallback dockCallback;
    juce::Value dockValue;
};

} // namespace qb::ui
