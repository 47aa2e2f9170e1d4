#pragma once

#include "foundation/ui/ClickFocusRule.h"
#include "foundation/ui/InstancePanel.h"
#include "foundation/ui/MenuClickShield.h"
#include "foundation/ui/MovedControlShield.h"
#include "foundation/ui/Theme.h"
#include "foundation/ui/WheelGesture.h"
#include "rack/editor/MenusGoWithWindow.h"
#include "rack/editor/OpenFieldKeys.h"
#include "rack/editor/RackArea.h"
#include "rack/editor/UncoveredRepaint.h"
#include "rack/editor/WindowSeen.h"
#include "rack/editor/WindowSystemErrors.h"
#include "rack/editor/WindowSystemNotices.h"
#include "rack/engine/schema/SessionLabels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qb::rack
{
class RackV3Processor;
}

namespace qb::rack::ui
{
/** The plug-in window of one rack: a thin shell around the editor body (Impl, which builds and
    lays out everything inside the window and follows the rack on every tick), the instance
    panel and the corner grip. It runs the editor's one 30 Hz clock, chooses and remembers the
    window size (preset, saved size, grip, panel) and handles visibility and Escape.

    The window keeps two racks apart: its own processor (the rack that created it; never
    changes) and the target (the rack it shows, named by targetUuid). The instance panel lists
    every rack of the process (from the instance directory; a host that runs plug-ins in
    separate processes shows only the racks of this one) and a row's selection shows that rack
    in place (selectRack). The window listens to the directory: when the rack shown goes away,
    it returns to its own rack within that notification.

    Sizes: a size preset's editor area plus 20 × 268; 820 … 1600 × 748 … 1138, and 220 wider
    with the instance panel open. The rack is laid out at its own size (rackSize) from the
    window's top-left corner: the window's size, except where the host answered a size the rack
    asked for with a larger window of its own (RackArea), which the rack then does not fill.
    The window paints the rest of its area with the theme's background. When the opening ends
    (kOpeningMs after the window first shows), the rack keeps the size chosen, drawn at the
    host's window where that holds less (the size box then says "· fitted"); a host's saved
    window restored larger around it is left to the background, never filled nor stored: the
    rack fills a larger host window only for what the user did in this window (the instance
    panel closed). Where a host kept its
    own window around the plug-in's larger after the rack asked for a smaller size, without
    resizing the plug-in's window (Ardour 7 with an LV2), the window grows over that area itself,
    without asking the host: once per request, and never beyond the display's user area. The
    size menu names the rack's size and the grip sits at its corner.

    The window opens at the size and with the panel its own rack keeps with its session
    (RackV3Processor::windowChoice: what its user left it at, in this session); a rack that keeps
    none (a new instance, a session of a build before) opens as rack.xml says, and keeps that.
    Each choice of the user's is the rack's at once, and rack.xml's for the next new instance.

    Only a size the user chose is stored in rack.xml (always without the panel): the size
    menu's (at once, with its preset), the grip's, and a size of the host's window that the
    rack takes as its own (its edge dragged while no request of the rack's waits for the host's
    answer, and the window has opened), 500 ms after the last change (also when the window
    hides or closes before that). A size the screen or the host forced, the host's answer to a
    request however late it comes, any size the host gives while the window opens (its window
    mapped, its saved window restored), a size below the smallest rack, the opening size and its
    fit on screen are never stored. Under the Audio Unit wrapper no size is stored,
   and a saved size is not used there.

    Under VST3 and LV2 the window opens at the smallest size (820 × 748) without the panel, and
    on the first tick it shows opens the panel where it is kept open and asks for the stored
    size, as the opening size: a host may keep the size it first sees as its window's minimum
    (Ardour 7 does), which would leave every smaller size out of the user's reach, and the
    rack without its panel narrower than the host's window.

    On screen: a size the rack asks for (and the opening size, on the first tick the window
    shows) is limited to what the user area of the window's display holds, panels and docks
    left out (userAreaOf), so the footer with its size menu stays within reach. A top-level
    window of the program's own (the Standalone) is moved into the user area first, and the
    rack limited only where the whole area is too small. A host's window is the host's, the
    window manager's or the user's to move: there the rack is limited by the user area's height
    less what the host's window adds around the rack (its title bar, a toolbar) wherever the
    window is, and in width by the room from the window's left edge to the area's right edge
    (a host may put a reopened session's window back near that edge). Where the screen held
    less than the size chosen, the size box says so ("Large · fitted"); choosing it again, once
    the window is moved, asks for it anew; so does closing the instance panel, which may have
    made the screen hold less of it.

    The host learns the size the rack asks for through the wrapper (VST3's resizeView, LV2's
    ui:resize) and, in an X window embedded in a host's, through the window's size hints
    (giveHostSizeHints), which agree with it at every size, the panel open or closed.

    Message thread only. The processor must outlive the window. */
class RackV3Editor : public juce::AudioProcessorEditor, private juce::Timer, private juce::ComponentListener
{
    /** Made first: from the first window on, no X error of the plug-in's connection reaches the
        host (WindowSystemErrors.h). */
    ScopedWindowSystemErrors windowSystemErrors;

public:
    class Impl;
    class WindowResizeGrip;

    /** How long after the last size change the size is written. */
    static constexpr int kSizeSaveDelayMs = 500;

    explicit RackV3Editor (RackV3Processor& processor);
    ~RackV3Editor() override;

    /** Shows or hides the instance panel, widening or narrowing the window by 220 and storing
        the choice (the preference for new windows, and this instance's with its session).
        Nothing when already so. */
    void setInstancesOpen (bool open);

    /** Shows the rack registered under `id` in this window: the body is replaced by a new one
        for that rack (its embedded editors, leases, cards and menus go with the old body) and
        targetGeneration grows, so actions started before the switch are dropped. The window's
        size, panel and user settings stay. True when the rack is shown (also when it already
        was, which changes nothing); false, changing nothing, when the directory has no such
        rack. */
    bool selectRack (const juce::Uuid& id);
    bool instancesOpen() const noexcept { return panelOpen; }

    /** The size the rack is laid out and drawn at (panel included), from the window's top-left
        corner; never larger than the window. */
    juce::Point<int> rackSize() const noexcept;

    /** The size the user chose last (window size without the panel): the stored one the
        window opened with, or one chosen since (size menu, grip, host window's edge). The
        rack may be drawn smaller where the screen or the host's window holds less. */
    juce::Point<int> userSize() const noexcept { return userChoice; }

    /** The rack that created the window. */
    RackV3Processor& ownProcessor() const noexcept { return own; }
    /** Instance-directory id of the rack shown. */
    const juce::Uuid& targetUuid() const noexcept { return target; }
    /** Counts the switches to another rack; actions started before one are dropped. */
    std::uint64_t targetGeneration() const noexcept { return generation; }

    /** The body for the rack shown. */
    Impl& body() noexcept { return *impl; }
    qb::ui::InstancePanel& instancePanel() noexcept { return panel; }
    WindowResizeGrip& resizeGrip() noexcept { return *grip; }
    /** The theme the instance panel paints with (a copy of the body's). */
    const qb::ui::Theme& panelTheme() const noexcept { return themeCopy; }

    /** True when the plug-in runs under the Audio Unit (version 2) wrapper. */
    bool underAudioUnit() const noexcept;

    /** Whether the 30 Hz clock runs (it stops while the window is hidden: it, a parent or the
        host's window around it; WindowSeen). */
    bool isTicking() const noexcept { return isTimerRunning(); }

    /** Whether the window can be seen (WindowSeen): visible with its parents and, in a native
        window, viewable on the display. While it cannot, nothing of the window's own runs: no
        clock, no tooltip window, no look for uncovered areas, no embedded editor. */
    bool isSeen() const noexcept;

    /** Milliseconds now; juce::Time::currentTimeMillis by default. Tests replace it. */
    std::function<juce::int64()> clock;

    /** Whether the window shows on the screen: isShowing() by default. Tests of a window kept
        off the desktop replace it, as they do the clock. */
    std::function<bool()> showing;

    /** How long after it first shows the window counts as opening (RackArea): a host restoring
        its saved window size around a reopened plug-in does so within this. A host may make
        the window long before it shows it. */
    static constexpr int kOpeningMs = 2000;
    /** Ticks between two looks at the host's window around this one (about 4 Hz). */
    static constexpr int kHostAreaCheckTicks = 8;
    /** Looks at the host's window after the rack asked for a smaller size (about 2 s). */
    static constexpr int kHostAreaLooks = 8;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The window's own visibility; WindowSeen follows it with its parents' and the display's. */
    void visibilityChanged() override;
    /** In the Standalone, the controls of JUCE's window around the rack take no keyboard focus
        (keepWrapperControlsOffTheKeyboard). */
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** A grab never passes down to a child (ClickFocusRule). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** One tick of the 30 Hz clock: the grip's anchor, the body's refresh and focus layout, the
        delayed size save, the end of the opening, the fit on screen once the window shows, the
        size hints once the display said they changed, and for a while after the rack asked for
        a smaller size, every kHostAreaCheckTicks, a look at the host's window around this one.
        An idle tick asks the display nothing. Public so tests can tick without a message loop. */
    void timerCallback() override;

private:
    /** setInstancesOpen, storing the choice only when `userChose` (not the state a window opens
        with). */
    void showInstances (bool open, bool userChose);
    /** Shows or hides the panel and applies its limits, without resizing or storing anything. */
    void setPanelShown (bool open);
    /** Resizes the window to `size`, limited to what the screen holds (sizeOnScreen), as the
        rack's own request to its host, and lays the rack out at that size whatever the host
        answers (at the window the host answers with, larger too, when `fillHostWindow`); a
        top-level window of the program's own is then kept on screen. Stores nothing: the
        callers that carry out a choice of the user's say so (chooseSize). A request `ofItsOwn`
        (a fit on screen, a size grown back towards the one chosen) is answered by whatever the
        host gives until it holds it (RackArea::asked): none of that is the user's. */
    void resizeRack (juce::Point<int> size, bool fillHostWindow = false, bool ofItsOwn = false);
    /** resizeRack for a `size` already limited to the screen, the window resized to `window`
        (at least `size`; more where the host keeps its window larger), the rack drawn at
        `size` inside it. */
    void askForSize (juce::Point<int> size, juce::Point<int> window, bool fillHostWindow, bool ofItsOwn);
    /** The user chose `size` (window size without the panel): written kSizeSaveDelayMs after
        the last choice, or at once when `writeNow`. */
    void chooseSize (juce::Point<int> size, bool writeNow);
    /** `asked` limited to the room the window's display leaves it; `asked` itself while the
        window is not on screen. */
    juce::Point<int> sizeOnScreen (juce::Point<int> asked) const;
    /** What the host's windows add on each side of the rack window (a wrapper's or host's bar
        above it, the host window's title bar and frame's borders), in the window's pixels: what
        the user area must hold beside the rack. Nothing in a window of the program's own. */
    juce::BorderSize<int> hostFrame() const;
    /** Whether the host has answered the rack's last request by holding exactly the size asked:
        the rack window has it and so has the area the host gives it. */
    bool hostHoldsRequest() const;
    /** The area the host gives the rack window, from its top-left corner to the right and
        bottom edges of the host's window around it (asked of the display); nothing in a window
        of the program's own or when the window is its own top level. */
    std::optional<juce::Point<int>> areaHostGives() const;
    /** The top-level window of the program's own around this one (the Standalone's), which the
        rack may move; null in a host's window or when the window is its own top level. */
    juce::TopLevelWindow* ownTopLevelWindow() const;
    /** Moves a top-level window of the program's own into the user area of its display. */
    void keepOwnWindowOnScreen();
    /** The plug-in's top-level component inside a host's window whose area beyond it the rack
        may cover; null in a window of the program's own, when the window is its own top level,
        while it does not show, and under wrappers whose hosts always tell the plug-in their
        window's size (VST3's onSize; the Audio Unit's). */
    juce::Component* coverableTopLevel() const;
    /** Before the rack asks for `size`: when that is smaller than the plug-in's top-level
        component, remembers the host's window around it as it is, and looks at it again for a
        while (a host that keeps it leaves the area beyond the plug-in's window to nobody). */
    void watchHostAreaFor (juce::Point<int> size);
    /** One look at the host's window: grows the plug-in's top-level component over it where the
        host kept it larger than that component after the rack asked for a smaller size (no
        smaller than it was then; grown, where the rack asked for more in one direction) and it
        has not changed for two looks in a row (a host that follows resizes the plug-in's window
        itself, and has had the time to); at most up to the display's user area, and once per
        request. A host that shrank its window or resized the plug-in's answered the request
        itself: the looks end. */
    void coverHostArea();
    /** Grows the plug-in's top-level component `top` over the host's window around it, of
        `hostArea`, up to the display's user area, without asking the host. */
    void growOverHostArea (juce::Component& top, juce::Point<int> hostArea);
    /** When the opening has ended: the plug-in's window grows over a larger host window (as
        coverHostArea does), and the rack keeps the size it asked for, drawn at the host's
        window only where that holds less; nothing is stored. */
    void drawAtHostWindow();
    /** In a host's window, once the display said a window on the screen moved or was shown:
        where the host's window shows (mapped, so placed by the window manager) after it was
        placed (a move of it that kept its size: WindowSeen::placings) or shown (fitOnShowDue),
        the rack is fitted to the room from there (fitToScreen); while a request of the rack's
        waits for the host's answer, once it has answered. A move that came with a change of the
        window's size (the window manager keeping the window the rack grew on the screen) starts
        no fit: the window settles within one resize. Once the opening ended (frameCheckDue),
        the rack is made smaller where the host's whole frame holds less, never larger. Asks the
        display nothing on a tick without such a notice. */
    void followHostWindowOnScreen();
    /** The resize of the window's first showing was fitted from where the host's window shows
        now: that is the fit of its showing. */
    void noteFittedWhereShown();
    /** The host's window was seen at another place on the screen than before. */
    void movedOnScreen();
    /** Asks for the size the user chose (with the panel as it is), limited to what the screen
        holds from where the window is (sizeOnScreen), unless the rack holds to that already:
        a window placed where the screen holds more gets back as much of the size chosen as fits
        (only when `mayGrow`; else the rack is only made smaller where the screen holds less).
        Never smaller in a direction where the host keeps its window larger than the size the
        rack holds to: that window would keep its size, and the rack stays as it is there; a
        larger size is drawn inside it, the plug-in's window left as large as it is.
        The request is the rack's own: nothing is stored, nor is the host's answer. */
    void fitToScreen (bool mayGrow);
    void applyResizeLimits();
    /** Tells the host whose window holds the plug-in's top-level component the size the rack
        asks for and the largest it takes, with the panel as it is (giveSizeHints), so they agree
        with what the rack asked through the wrapper. Follows that component's resizes from
        here on, and the timer looks again on the tick after the display said the hints changed
        (JUCE rewrites them whenever it places the window, at its size too; SizeHintsNotices).
        Nothing in a window of the program's own or when the window is its own top level. */
    void giveHostSizeHints();
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;
    /** The instance directory changed: returns to the own rack when the rack shown left it,
        then brings the body and the panel up to date. */
    void directoryChanged();
    void startGripResize (juce::Point<float> screenPosition);
    void dragGripResize (juce::Point<float> screenPosition);
    void endGripResize();
    /** The window became seen (the clock and the rest start again, and it is brought up to
        date and repainted whole at once) or hidden (in this order: the
        clock stops, a grip resize ends, the body hides what it shows and cancels gestures, a
        pending size is written). */
    void seenChanged (bool seen);
    /** Writes the window size when a save is due (or `force` and one is pending). */
    void saveSizeIfDue (bool force);
    juce::int64 now() const;

    //==============================================================================
    RackV3Processor& own;
    juce::Uuid target;
    std::uint64_t generation = 0;
    int directoryToken = 0;
    qb::ui::Theme themeCopy;
    qb::ui::InstancePanel panel;
    bool panelOpen = false;
    std::unique_ptr<WindowResizeGrip> grip;
    bool gripResizing = false;
    juce::Point<float> gripStartPosition;
    int gripStartWidth = 0;
    int gripStartHeight = 0;
    juce::Point<int> anchor;
    float gripScale = 1.0f;
    void* capturedWindow = nullptr;
    std::unique_ptr<Impl> impl;
    RackArea area;
    /** Set while the window resizes itself (resizeRack, the construction): such sizes are the
        rack's own, not the host's. */
    bool resizingItself = false;
    /** Set while new limits apply: the size they clamp to is not the host's either. */
    bool applyingLimits = false;
    /** Set while the window grows over the host's window around it: a size of the host's
        window, not one it gave. */
    bool coveringHostArea = false;
    /** The first shown tick's time plus kOpeningMs; 0 before the window first shows. */
    juce::int64 openingEndsAt = 0;
    bool openingEnded = false;
    /** The plug-in's top-level component whose size hints the window keeps (giveHostSizeHints). */
    juce::Component* hintedTopLevel = nullptr;
    bool hintsAgainDue = false;
    /** Whether the display said the hints of the plug-in's top-level window changed. */
    SizeHintsNotices hintsNotices;
    /** Set when the opening ends: the rack is drawn within the host's window once no request
        of its own waits for the host's answer. */
    bool drawAtHostWindowDue = false;
    /** Whether the user chose a size or toggled the panel before the opening ended. */
    bool userAskedWhileOpening = false;
    /** The stored size (without the panel) a window that opened at the smallest asks for once it
        shows. */
    std::optional<juce::Point<int>> sizeOnceShown;
    /** Whether such a window opens its panel then too (it opened without it). */
    bool panelOnceShown = false;
    /** Whether the window has been fitted on screen since it was made (a window of the
        program's own, or one without a window around it). */
    bool fittedOnScreen = false;
    /** In a host's window: the display's notices of moved and shown windows seen so far, where
        the host's window showed at the last fit (none while it does not show), and whether a
        fit is due once it shows (the window shown, or its opening ended). */
    std::uint64_t screenMovesSeen = 0, screenMapsSeen = 0;
    std::optional<juce::Point<int>> hostWindowFittedAt;
    bool fitOnShowDue = true;
    /** The placings of the host's window seen so far (WindowSeen::placings), whether one came
        since the last fit, and whether the fit is checked against the host's whole frame (the
        opening ended). */
    std::uint64_t placingsSeen = 0;
    bool placedSinceFit = false;
    bool frameCheckDue = false;
    /** Whether the size hints last given carry the request waiting for the host's answer as their
        minimum (giveHostSizeHints). */
    bool hintsHoldRequest = false;
    /** userSize(). */
    juce::Point<int> userChoice;
    /** The size (without the panel) and panel the window opened with, which its rack keeps as
        its own once the window shows, unless it keeps one already. */
    schema::SessionLabels::Window openedWith;
    /** The size the user chose last (without the panel), not written yet, and when it is due
        (window clock, ms). */
    std::optional<juce::Point<int>> chosenSize;
    juce::int64 chosenSizeDueAt = 0;
    /** Looks at the host's window still to come, and the ticks to the next. */
    int hostAreaLooksLeft = 0;
    int ticksToHostAreaCheck = 0;
    /** The host's window around the plug-in's when the rack asked for a smaller size. */
    std::optional<juce::Point<int>> hostAreaAtRequest;
    /** The host's window at the last look, while it was kept larger than the plug-in's. */
    std::optional<juce::Point<int>> lastHostArea;
    /** Made first in the constructor and gone first: no click leaves an unseen focus below. */
    std::unique_ptr<qb::ui::ClickFocusRule> clickFocusRule;
    /** Keeps typed keys on an open value box, and hands them back to a host when it closes. */
    std::unique_ptr<OpenFieldKeys> openFieldKeys;
    /** Set while the window is being destroyed: late directory notifications do nothing. */
    bool closing = false;
    /** Over everything: a press meant for a control that has moved under the pointer since the
        gesture began (a double click's second press) does nothing. */
    std::unique_ptr<qb::ui::MovedControlShield> movedControlShield;
    /** Over everything while a menu is open: the click that closes it does nothing else. */
    std::unique_ptr<qb::ui::MenuClickShield> menuClickShield;
    /** Repaints the window as soon as a dialog, menu or popup over it closes. */
    std::unique_ptr<UncoveredRepaint> uncoveredRepaint;
    /** Closes the menus this window opened once it is no longer seen (also as it goes). */
    std::unique_ptr<MenusGoWithWindow> menusGoWithWindow;
    /** Held while the window can be seen: the program hears the desktop's wheel events then. */
    std::optional<qb::ui::WheelGesture::ShownWindow> wheelsHeard;
    /** Whether the window can be seen; made last, once everything it stops and starts is. */
    std::unique_ptr<WindowSeen> windowSeen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackV3Editor)
};

/** The corner grip that resizes the window (18 × 18 at its bottom-right corner, always on top):
    a left-button drag changes the size by the mouse's movement, within the window's limits. */
class RackV3Editor::WindowResizeGrip : public juce::Component
{
public:
    explicit WindowResizeGrip (RackV3Editor& window);
    ~WindowResizeGrip() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    RackV3Editor& window;
};

/** The host's floating window around `component` while it holds little more than the editor,
    so that a grip resize can keep the editor's top-left corner in place; null when there is
    none. Only macOS has such windows to move: null elsewhere. */
void* captureFloatingWindow (juce::Component& component);

/** Moves `window` so that `component`'s top-left corner is back at `anchor` (screen) after a
    size change shifted it. True when `window` is the component's current floating window.
    Does nothing and returns false off macOS. */
bool restoreFloatingWindowAnchor (juce::Component& component, void* window, juce::Point<int> anchor);

} // namespace qb::rack::ui
