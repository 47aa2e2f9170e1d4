#include "rack/editor/RackV3Editor.h"

#include "foundation/directory/InstanceDirectory.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/FreedMemory.h"
#include "foundation/ui/ValueGesture.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackLayout.h"
#include "rack/editor/WindowSystemAreas.h"
#include "rack/editor/WrapperWindowKeys.h"
#include "rack/engine/RackV3Processor.h"

#include <utility>

namespace qb::rack
{
juce::AudioProcessorEditor* RackV3Processor::createEditor()
{
    return new ui::RackV3Editor (*this);
}
} // namespace qb::rack

namespace qb::rack::ui
{
namespace
{
static_assert (schema::kMinWindowWidth == layout::kMinWidth && schema::kMaxWindowWidth == layout::kMaxWidth &&
                   schema::kMinWindowHeight == layout::kMinHeight &&
                   schema::kMaxWindowHeight == layout::kMaxHeight,
               "a session's window sizes are the rack's own limits");

constexpr int kTicksPerSecond = 30;
constexpr int kHairlineY = 47;
constexpr float kEmptyHintFontHeight = 14.0f;

using Directory = qb::directory::InstanceDirectory<RackV3Processor>;

/** The panel's rows: every rack of the process in registration order, the own one flagged. */
qb::ui::InstancePanel::Rows instanceRows (const RackV3Processor& own)
{
    qb::ui::InstancePanel::Rows rows;
    for (const auto& entry : Directory::instance().snapshot())
    {
        qb::directory::InstanceRow row;
        row.id = entry.id;
        row.name = entry.displayName();
        row.colour = entry.trackColour;
        row.isOwn = entry.processor == &own;
        rows.push_back (row);
    }
    return rows;
}

/** The screen bounds of `top` with the system's frame around it, if it has one. */
juce::Rectangle<int> framedScreenBounds (juce::Component& top, juce::BorderSize<int>& frame)
{
    frame = {};
    if (auto* peer = top.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    return frame.addedTo (top.getScreenBounds());
}
} // namespace

//==============================================================================
void* captureFloatingWindow (juce::Component& component)
{
    // Only an AppKit host window can be moved back under the mouse; there is none here.
    juce::ignoreUnused (component);
    return nullptr;
}

bool restoreFloatingWindowAnchor (juce::Component& component, void* window, juce::Point<int> anchor)
{
    juce::ignoreUnused (component, window, anchor);
    return false;
}

//==============================================================================
RackV3Editor::RackV3Editor (RackV3Processor& rack)
    : juce::AudioProcessorEditor (rack)
    , clock ([] { return juce::Time::currentTimeMillis(); })
    , showing ([this] { return isShowing(); })
    , own (rack)
    , target (rack.getInstanceId())
    , themeCopy (qb::ui::Theme::forId (qb::ui::kDefaultTheme))
    , panel (themeCopy)
{
    // Before any child, so the rule follows each. The window itself takes the focus a click
    // leaves (it answers Escape only), so the focus never passes on to the host's window and
    // from there down to a control.
    clickFocusRule = std::make_unique<qb::ui::ClickFocusRule> (*this);
    setWantsKeyboardFocus (true);
    impl = std::make_unique<Impl> (*this, own);
    // The rack's size before anything lays it out (the limits below already resize the window):
    // the one its user left this instance's window at (with the session), else the one chosen
    // last in any window, for a new instance.
    const auto kept = underAudioUnit() ? std::nullopt : own.windowChoice();
    const auto stored = kept.has_value()
                            ? juce::Point<int> (kept->width, kept->height)
                            : layout::initialWindowSize (impl->prefs.sizePreset(), impl->prefs.editorWidth(),
                                                         impl->prefs.editorHeight(), !underAudioUnit());
    const bool instancesShown = kept.has_value() ? kept->instancesOpen : impl->prefs.instancesVisible();
    userChoice = stored;
    openedWith = {stored.x, stored.y, instancesShown};
    // A host may keep the size the plug-in first shows at as its window's minimum (Ardour 7 does
    // for a VST3 and an LV2), and that size comes before the rack knows the display it shows on:
    // in a plug-in host the window opens at the smallest size and asks for the stored one once
    // shown, fitted to the screen, so every smaller size stays within reach and the host's window
    // never starts taller than the screen.
    const auto smallest = juce::Point<int> (layout::kMinWidth, layout::kMinHeight);
    const bool inPluginHost = own.wrapperType == juce::AudioProcessor::wrapperType_VST3 ||
                              own.wrapperType == juce::AudioProcessor::wrapperType_LV2;
    // The panel too opens once shown: a host that keeps the first size as its window's minimum
    // would otherwise keep the panel's width after the panel closes.
    const auto size = inPluginHost ? smallest : stored;
    openFieldKeys = std::make_unique<OpenFieldKeys> (*this, inPluginHost);
    panelOnceShown = inPluginHost && instancesShown;
    if (size != stored || panelOnceShown)
        sizeOnceShown = stored;
    area = RackArea (size);

    grip = std::make_unique<WindowResizeGrip> (*this);
    addAndMakeVisible (*grip);
    applyResizeLimits();

    themeCopy = impl->theme;
    addChildComponent (panel);
    panel.setRowSource ([this] { return instanceRows (own); });
    // A selection is carried out after the click that made it, so the row clicked is not
    // destroyed inside its own event handling; the window may be gone by then.
    panel.onSelect = [safe = juce::Component::SafePointer<RackV3Editor> (this)] (juce::Uuid id)
    {
        juce::MessageManager::callAsync (
            [safe, id]
            {
                if (auto* window = safe.getComponent())
                    window->selectRack (id);
            });
    };
    // The directory tells every window (this one included) through its listeners; the renamed
    // instance tells its host, as the name is kept with its session.
    panel.onRename = [] (juce::Uuid id, juce::String name)
    {
        auto& directory = Directory::instance();
        directory.rename (id, name);
        directory.withProcessor (id, [] (RackV3Processor& renamed) { renamed.tellHostOfEdit(); });
    };

    // The opening size is a request the host may still answer with its own restored window
    // while the window opens.
    resizeRack (size);

    showInstances (instancesShown && !panelOnceShown, false);
    panel.refresh();
    panel.setCurrentUuid (target);

    // The directory calls a copy of its listeners, so this one may be called after its removal:
    // it holds a safe pointer to the window, never the window itself.
    directoryToken = Directory::instance().addListener (
        [safe = juce::Component::SafePointer<RackV3Editor> (this)]
        {
            if (auto* window = safe.getComponent())
                window->directoryChanged();
        });

    movedControlShield = std::make_unique<qb::ui::MovedControlShield> (*this);
    menuClickShield = std::make_unique<qb::ui::MenuClickShield> (*this);
    uncoveredRepaint = std::make_unique<UncoveredRepaint> (*this);
    windowSystemNotices::follow();
    menusGoWithWindow = std::make_unique<MenusGoWithWindow> (*this, [this] { return isSeen(); });
    windowSeen = std::make_unique<WindowSeen> (*this, [this] (bool seen) { seenChanged (seen); });
    // A window made hidden (they all are, until a wrapper or a test shows them) starts its clock
    // once it shows.
    if (isSeen())
    {
        wheelsHeard.emplace();
        startTimerHz (kTicksPerSecond);
    }
    else
        uncoveredRepaint->setActive (false);
}

RackV3Editor::~RackV3Editor()
{
    closing = true;
    stopTimer();
    windowSeen.reset();
    menusGoWithWindow.reset();
    uncoveredRepaint.reset();
    if (hintedTopLevel != nullptr)
        hintedTopLevel->removeComponentListener (this);
    Directory::instance().removeListener (directoryToken);
    // A size change less than the save delay ago is written now rather than lost.
    saveSizeIfDue (true);
    menuClickShield.reset();
    movedControlShield.reset();
    impl.reset();
    grip.reset();
    qb::ui::giveBackFreedMemorySoon();
}

bool RackV3Editor::isSeen() const noexcept
{
    return windowSeen != nullptr ? windowSeen->isSeen() : isVisible();
}

bool RackV3Editor::underAudioUnit() const noexcept
{
    return own.wrapperType == juce::AudioProcessor::wrapperType_AudioUnit;
}

juce::int64 RackV3Editor::now() const
{
    return clock ? clock() : juce::Time::currentTimeMillis();
}

juce::Point<int> RackV3Editor::rackSize() const noexcept
{
    const auto size = area.size();
    return {std::min (size.x, getWidth()), std::min (size.y, getHeight())};
}

void RackV3Editor::resizeRack (juce::Point<int> asked, bool fillHostWindow, bool ofItsOwn)
{
    const auto size = sizeOnScreen (asked);
    askForSize (size, size, fillHostWindow, ofItsOwn);
}

void RackV3Editor::askForSize (juce::Point<int> size, juce::Point<int> window, bool fillHostWindow,
                               bool ofItsOwn)
{
    watchHostAreaFor (window);
    area.asked (size, now(), {getWidth(), getHeight()}, fillHostWindow, ofItsOwn);
    {
        const juce::ScopedValueSetter<bool> itself (resizingItself, true);
        setSize (window.x, window.y);
    }
    // Without a window around it, or in the program's own, nobody else answers.
    if (getTopLevelComponent() == this || ownTopLevelWindow() != nullptr)
        area.hostFollowed();
    // The window may already have had that size (a host's larger window kept): lay out anyway.
    if (impl != nullptr)
        impl->layout();
    keepOwnWindowOnScreen();
    giveHostSizeHints();
    repaint();
}

void RackV3Editor::chooseSize (juce::Point<int> size, bool writeNow)
{
    userAskedWhileOpening = userAskedWhileOpening || !openingEnded;
    userChoice = size;
    own.setWindowChoice ({size.x, size.y, panelOpen});
    chosenSize = size;
    chosenSizeDueAt = now() + kSizeSaveDelayMs;
    if (impl != nullptr)
        impl->showSizeChoice();
    if (writeNow)
        saveSizeIfDue (true);
}

juce::TopLevelWindow* RackV3Editor::ownTopLevelWindow() const
{
    auto* top = getTopLevelComponent();
    return top != this ? dynamic_cast<juce::TopLevelWindow*> (top) : nullptr;
}

juce::Point<int> RackV3Editor::sizeOnScreen (juce::Point<int> asked) const
{
    auto* top = getTopLevelComponent();
    if (top == nullptr || top->getPeer() == nullptr || !isShowing())
        return asked;

    // A window of the program's own must fit with its title bar and frame; a host's window with
    // what it adds around the rack (its title bar, a toolbar), wherever it is.
    auto* window = ownTopLevelWindow();
    juce::BorderSize<int> frame;
    auto rackWindow = getScreenBounds();
    // In a host's window, where the window system has it: the host's window may have been moved
    // since JUCE last heard (a window manager placing it as it maps it says nothing to the
    // plug-in's window inside).
    if (window == nullptr && top != this)
        if (const auto at = screenPositionOf (*top))
            rackWindow.setPosition (*at + top->getLocalPoint (this, juce::Point<int>()));
    const auto outer =
        window != nullptr ? framedScreenBounds (*top, frame) : hostFrame().addedTo (rackWindow);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr)
        return asked;

    // The screen's pixels are the window's times its scale (a host's or the user's zoom).
    const auto placement = window == nullptr ? layout::Placement::hostWindow
                           : gripResizing    ? layout::Placement::ownWindowHeld
                                             : layout::Placement::ownWindow;
    const auto room = layout::roomOnScreen (userAreaOf (*display), outer, rackWindow, placement);
    const float scale = std::max (0.01f, juce::Component::getApproximateScaleFactorForComponent (this));
    return layout::sizeWithin (asked, (room.toFloat() / scale).toInt(), panelOpen);
}

juce::BorderSize<int> RackV3Editor::hostFrame() const
{
    auto* top = getTopLevelComponent();
    if (top == nullptr || ownTopLevelWindow() != nullptr)
        return {};
    // Inside the plug-in's top-level component (a wrapper's bar above the rack, say), then the
    // host's windows around that.
    const auto inside = top->getLocalPoint (this, juce::Point<int>());
    const auto around = hostFrameAround (*top).value_or (juce::BorderSize<int>());
    return {std::max (0, inside.y + around.getTop()), std::max (0, inside.x + around.getLeft()),
            around.getBottom(), around.getRight()};
}

bool RackV3Editor::hostHoldsRequest() const
{
    const auto asked = area.request();
    if (!asked.has_value())
        return true;
    if (getWidth() != asked->x || getHeight() != asked->y)
        return false;
    // No window around the rack's own (a bare window), or the program's own window, which the
    // rack resizes itself: held once the rack window has the size.
    const auto given = areaHostGives();
    return !given.has_value() || *given == *asked;
}

std::optional<juce::Point<int>> RackV3Editor::areaHostGives() const
{
    auto* top = getTopLevelComponent();
    if (top == this || top == nullptr || ownTopLevelWindow() != nullptr)
        return std::nullopt;
    // The plug-in's top-level component beyond the rack window, and the host's native window
    // beyond that component.
    auto given =
        juce::Point<int> (top->getWidth(), top->getHeight()) - top->getLocalPoint (this, juce::Point<int>());
    if (const auto around = hostAreaAround (*top))
        given += *around - juce::Point<int> (top->getWidth(), top->getHeight());
    return given;
}

void RackV3Editor::keepOwnWindowOnScreen()
{
    // Never while the grip is dragged: the window would move away under the pointer.
    auto* window = ownTopLevelWindow();
    if (window == nullptr || window->getPeer() == nullptr || gripResizing)
        return;
    juce::BorderSize<int> frame;
    const auto bounds = framedScreenBounds (*window, frame);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
    if (display == nullptr)
        return;
    const auto placed = bounds.constrainedWithin (userAreaOf (*display));
    if (placed.getPosition() != bounds.getPosition())
        window->setTopLeftPosition (frame.subtractedFrom (placed).getPosition());
}

juce::Component* RackV3Editor::coverableTopLevel() const
{
    if (own.wrapperType == juce::AudioProcessor::wrapperType_VST3 || underAudioUnit())
        return nullptr;
    auto* top = getTopLevelComponent();
    return top != this && ownTopLevelWindow() == nullptr && isShowing() ? top : nullptr;
}

void RackV3Editor::watchHostAreaFor (juce::Point<int> size)
{
    auto* top = coverableTopLevel();
    if (top == nullptr || (size.x >= top->getWidth() && size.y >= top->getHeight()))
        return;
    // A grip dragged inwards asks at every step: the host's window is taken once, before the
    // first, and looked at again from the last.
    if (hostAreaLooksLeft == 0)
        hostAreaAtRequest = hostAreaAround (*top);
    if (!hostAreaAtRequest.has_value())
        return;
    hostAreaLooksLeft = kHostAreaLooks;
    ticksToHostAreaCheck = kHostAreaCheckTicks;
    lastHostArea.reset();
}

void RackV3Editor::coverHostArea()
{
    auto* top = coverableTopLevel();
    const auto hostArea = top != nullptr ? hostAreaAround (*top) : std::optional<juce::Point<int>>();
    // A host that made its window smaller than it was, towards the size asked, follows the
    // rack (with any chrome of its own around it); one that resized the plug-in's window has
    // left nothing to cover. Either answers the request itself.
    if (!hostArea.has_value() || !hostAreaAtRequest.has_value() || hostArea->x < hostAreaAtRequest->x ||
        hostArea->y < hostAreaAtRequest->y ||
        (hostArea->x <= top->getWidth() && hostArea->y <= top->getHeight()))
    {
        hostAreaLooksLeft = 0;
        return;
    }
    if (lastHostArea != hostArea)
    {
        lastHostArea = hostArea;
        return;
    }

    hostAreaLooksLeft = 0;
    growOverHostArea (*top, *hostArea);
}

void RackV3Editor::growOverHostArea (juce::Component& top, juce::Point<int> hostArea)
{
    // The plug-in wrapper lays this window out over its whole top-level component, as it does
    // for a size from the host, and asks the host for nothing.
    auto limit = hostArea;
    if (const auto* display =
            juce::Desktop::getInstance().getDisplays().getDisplayForRect (top.getScreenBounds()))
    {
        const float scale = std::max (0.01f, juce::Component::getApproximateScaleFactorForComponent (&top));
        const auto user = userAreaOf (*display);
        limit = {std::min (limit.x, (int) ((float) user.getWidth() / scale)),
                 std::min (limit.y, (int) ((float) user.getHeight() / scale))};
    }
    const juce::ScopedValueSetter<bool> covering (coveringHostArea, true);
    top.setSize (std::max (limit.x, top.getWidth()), std::max (limit.y, top.getHeight()));
}

void RackV3Editor::drawAtHostWindow()
{
    // A host that kept its own window larger than the plug-in's (Ardour 7 restoring an LV2's
    // saved window) leaves that area to the plug-in: the window grows over it first, and the
    // rack keeps its size at the window's top-left corner inside it.
    if (auto* top = coverableTopLevel())
        if (const auto hostArea = hostAreaAround (*top);
            hostArea.has_value() && (hostArea->x > top->getWidth() || hostArea->y > top->getHeight()))
            growOverHostArea (*top, *hostArea);
    const auto l = layout::limits (panelOpen);
    area.endOpening (
        juce::Point<int> (std::min (getWidth(), l.maxWidth), std::min (getHeight(), l.maxHeight)));
    if (impl != nullptr)
        impl->layout();
    repaint();
}

void RackV3Editor::applyResizeLimits()
{
    const juce::ScopedValueSetter<bool> clamping (applyingLimits, true);
    const auto l = layout::limits (panelOpen);
    area.setSmallest ({l.minWidth, l.minHeight});
    setResizeLimits (l.minWidth, l.minHeight, l.maxWidth, l.maxHeight);
    // JUCE's setResizeLimits makes the window host-resizable whenever the limits differ; the
    // Audio Unit wrapper must never resize it, and no built-in corner is used (we draw our own).
    setResizable (!underAudioUnit(), false);
    giveHostSizeHints();
}

void RackV3Editor::giveHostSizeHints()
{
    auto* top = getTopLevelComponent();
    if (top == this || top == nullptr || ownTopLevelWindow() != nullptr || top->getPeer() == nullptr)
        top = nullptr;
    if (top != hintedTopLevel)
    {
        if (hintedTopLevel != nullptr)
            hintedTopLevel->removeComponentListener (this);
        hintedTopLevel = top;
        if (top != nullptr)
            top->addComponentListener (this);
    }
    if (top == nullptr)
        return;
    // The size the rack holds to (its last request, or the host's size it took), within the
    // limits with the panel as it is; a wrapper's own bar around the rack window counts in the
    // plug-in's window.
    const juce::Point<int> around (std::max (0, top->getWidth() - getWidth()),
                                   std::max (0, top->getHeight() - getHeight()));
    const auto l = layout::limits (panelOpen);
    const auto held = area.request().value_or (area.size());
    const juce::Point<int> asked (std::clamp (held.x, l.minWidth, l.maxWidth),
                                  std::clamp (held.y, l.minHeight, l.maxHeight));
    // While a request waits for the host's answer, the minimum is the size asked: a GTK host
    // lays its window out again after the request and grows it to hold its minimum. Once
    // answered there is none to speak of: suil never sizes the plug-in's window below the
    // minimum and centres it in a smaller allocation, past the allocation's top-left corner. A
    // host window dragged smaller is so followed down to the smallest rack, and below that the
    // plug-in's window is the allocation, the rack at its top-left corner.
    hintsHoldRequest = area.awaitingAnswer (now());
    const auto minimum = hintsHoldRequest ? asked : juce::Point<int> (1, 1);
    giveSizeHints (*top, minimum + around, asked + around,
                   juce::Point<int> (l.maxWidth, l.maxHeight) + around);
}

void RackV3Editor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (!wasResized || &component != hintedTopLevel)
        return;
    giveHostSizeHints();
    // A wrapper may place its native window once more after the resize (the VST3 wrapper's
    // onSize does), and JUCE rewrites the hints with it: they are given again after that.
    if (hintsAgainDue)
        return;
    hintsAgainDue = true;
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<RackV3Editor> (this)]
        {
            if (auto* window = safe.getComponent())
            {
                window->hintsAgainDue = false;
                window->giveHostSizeHints();
            }
        });
}

void RackV3Editor::componentBeingDeleted (juce::Component& component)
{
    if (&component == hintedTopLevel)
    {
        component.removeComponentListener (this);
        hintedTopLevel = nullptr;
    }
}

//==============================================================================
void RackV3Editor::setInstancesOpen (bool open)
{
    showInstances (open, true);
}

void RackV3Editor::showInstances (bool open, bool userChose)
{
    if (open == panelOpen)
        return;

    const bool wasOpen = panelOpen;
    if (!open && panel.hasKeyboardFocus (true))
        panel.giveAwayKeyboardFocus();

    // Taken before the new limits apply: they may already clamp the width. The panel opens
    // beside the rack as it is drawn where the screen fitted it to less than the size the user
    // chose, beside that size where it is drawn larger (filling a host's window that stayed
    // wider after the panel closed: opening beside that fill would grow the window by the
    // panel's width at each opening); once it closes, the rack asks for the size the user chose
    // again, which the screen and the host may hold now (the panel's width may have made the
    // screen fit it to less).
    const int width =
        open ? layout::widthAfterPanelChange (std::min (rackSize().x, userChoice.x), wasOpen, open)
             : userChoice.x;
    const int height = open ? std::min (rackSize().y, userChoice.y) : userChoice.y;

    if (openingEndsAt != 0 && !openingEnded)
        userAskedWhileOpening = true;
    if (userChose)
    {
        impl->prefs.setInstancesVisible (open);
        own.setWindowChoice ({userChoice.x, userChoice.y, open});
    }
    setPanelShown (open);
    // Once the panel closes, a host that keeps its window wider than the rack asks for (one
    // that holds the first size it saw, or never shrinks its window) is filled.
    resizeRack ({width, height}, !open);
}

void RackV3Editor::setPanelShown (bool open)
{
    panelOpen = open;
    panel.setVisible (open);
    impl->instancesButton.setToggleState (open, juce::dontSendNotification);
    panel.refresh();
    panel.setCurrentUuid (target);
    applyResizeLimits();
    if (open)
        qb::ui::grabFocusWhenShowing (panel);
}

//==============================================================================
bool RackV3Editor::selectRack (const juce::Uuid& id)
{
    auto* rack = Directory::instance().find (id);
    if (rack == nullptr)
        return false;
    if (id == target)
        return true;

    stopTimer();
    ++generation;
    impl.reset();
    target = id;
    impl = std::make_unique<Impl> (*this, *rack);
    themeCopy = impl->theme;
    panel.refreshTheme();
    panel.refresh();
    panel.setCurrentUuid (target);
    impl->layout();
    repaint();
    if (isSeen())
        startTimerHz (kTicksPerSecond);
    return true;
}

void RackV3Editor::directoryChanged()
{
    if (closing || impl == nullptr)
        return;

    // The rack shown went away (its host track was closed): back to the own rack before any
    // tick can touch it.
    if (Directory::instance().find (target) == nullptr)
        selectRack (own.getInstanceId());

    impl->refresh();
    panel.refresh();
    panel.setCurrentUuid (target);
}

//==============================================================================
void RackV3Editor::paint (juce::Graphics& g)
{
    const auto& theme = impl->theme;
    const auto rack = rackSize();
    g.fillAll (theme.background);
    g.setColour (theme.hairline);
    g.fillRect (0, kHairlineY, rack.x, 1);
    // Where the host's window is larger than the rack, a hairline shows where the rack ends.
    if (rack.x < getWidth())
        g.fillRect (rack.x, 0, 1, rack.y);
    if (rack.y < getHeight())
        g.fillRect (0, rack.y, rack.x, 1);

    if (impl->stripIsEmpty())
    {
        g.setColour (theme.textDim);
        g.setFont (qb::ui::type::extraBoldAt (kEmptyHintFontHeight));
        g.drawText ("Add a module to start your rack", impl->focusArea(), juce::Justification::centred, true);
    }
}

void RackV3Editor::resized()
{
    // A size the window did not give itself is the host's: RackArea decides whether the rack
    // takes it or keeps the size it asked for. One the rack takes is the user's (the host
    // window's edge dragged). The host's answer to a request of the rack's never is, however
    // late it comes, nor a size given inside the rack's own request (a window manager's limit).
    const juce::Point<int> size (getWidth(), getHeight());
    bool taken = false;
    if (coveringHostArea)
        area.hostWindowIs (size);
    else if (!applyingLimits && !(resizingItself && size == area.size()))
        taken = area.hostGave (size, now()) && !resizingItself;
    if (impl == nullptr)
        return;
    impl->layout();
    if (taken)
        chooseSize ({rackSize().x - (panelOpen ? layout::kPanelWidth : 0), rackSize().y}, false);
}

void RackV3Editor::timerCallback()
{
    if (gripResizing)
        restoreFloatingWindowAnchor (*this, capturedWindow, anchor);

    impl->refresh();
    impl->layoutFocus();
    saveSizeIfDue (false);
    // The wrapper puts the window into its own top-level component after making it; JUCE may
    // rewrite the hints at any time after, and the display says so: only then are they read
    // again (and written again only when they differ), never on an idle tick.
    if (auto* top = getTopLevelComponent();
        top != this && getPeer() != nullptr && hintsNotices.changedFor (*top))
        giveHostSizeHints();

    // A host may make the window long before it shows it: the opening counts from then.
    if (openingEndsAt == 0)
    {
        if (showing == nullptr || showing())
        {
            openingEndsAt = now() + kOpeningMs;
            // What the window first shows with is the instance's from here on: a later choice in
            // another window changes the preference, not this session's window. Not before it
            // shows: a host may make a window only to learn that there is one (Ardour does for
            // a VST3) while the user chooses sizes in another.
            if (!own.windowChoice().has_value() && !underAudioUnit())
                own.setWindowChoice (openedWith);
        }
    }
    else if (!openingEnded && now() >= openingEndsAt)
    {
        openingEnded = true;
        area.endOpening();
        // A size the user asked for while the window opened (the menu, the grip, the panel)
        // stays the rack's however the host answered it.
        drawAtHostWindowDue = !userAskedWhileOpening;
        // A window manager may frame the host's window only after the rack first showed in it:
        // the fit on screen is checked once more with the host's whole frame, which may hold
        // less. Never more: the host's window was not placed anew, and where it is now may be
        // where the window manager kept it as the rack grew.
        frameCheckDue = true;
    }

    // Once the opening has ended and no request of the rack's waits for its answer, the rack is
    // drawn within the host's window as it now is: a smaller one holds less of the size asked;
    // a larger one (a host's restored window) is left to the background. Not the user's
    // choice: nothing is stored, and the size box says where it differs.
    if (drawAtHostWindowDue && !area.awaitingAnswer (now()))
    {
        drawAtHostWindowDue = false;
        drawAtHostWindow();
    }

    if (sizeOnceShown.has_value() && openingEndsAt != 0)
    {
        // A request like any other, made while the window opens: whatever the host gives now,
        // its answer or its restored window, is the host's.
        if (std::exchange (panelOnceShown, false))
            setPanelShown (true);
        const auto stored = *sizeOnceShown + juce::Point<int> (panelOpen ? layout::kPanelWidth : 0, 0);
        sizeOnceShown.reset();
        // Fitted to where the window shows, this is the fit of its showing: the one resize it
        // gets for it. Where the host's window holds less of it, the screen did, not the user.
        const bool fitted = sizeOnScreen (stored) != stored;
        resizeRack (stored, false, fitted);
        noteFittedWhereShown();
    }

    // The display is known once the window is on screen: the opening size may not fit it. The
    // fitted size is the screen's, not the user's: it is not stored.
    auto* top = getTopLevelComponent();
    const bool inHostWindow = top != this && top != nullptr && ownTopLevelWindow() == nullptr;
    if (inHostWindow)
        followHostWindowOnScreen();
    else if (!fittedOnScreen && isShowing())
    {
        fittedOnScreen = true;
        const auto rack = rackSize();
        if (const auto fitted = sizeOnScreen (rack); fitted != rack)
            resizeRack (fitted);
        else
            keepOwnWindowOnScreen();
    }

    // A host seen holding exactly the size asked has answered: a size it gives from here on is
    // the user's.
    if (area.awaitingAnswer (now()) && hostHoldsRequest())
        area.hostFollowed();
    // The request answered: the hints' minimum goes back to the smallest rack.
    if (hintsHoldRequest && !area.awaitingAnswer (now()))
        giveHostSizeHints();

    if (hostAreaLooksLeft > 0 && --ticksToHostAreaCheck <= 0)
    {
        ticksToHostAreaCheck = kHostAreaCheckTicks;
        --hostAreaLooksLeft;
        coverHostArea();
    }
}

void RackV3Editor::followHostWindowOnScreen()
{
    // The display says when any window on the screen moved or was shown: only then is it asked
    // where the host's window is (isShowing asks it too).
    const auto moves = windowSystemNotices::screenMoves();
    const auto maps = windowSystemNotices::screenMaps();
    if (moves == screenMovesSeen && maps == screenMapsSeen && !fitOnShowDue && !frameCheckDue &&
        !placedSinceFit)
        return;
    screenMovesSeen = moves;
    screenMapsSeen = maps;
    // Only a placing of the host's window starts a fit: a move of it that kept its size (the
    // user's drag of its title bar, a move another program asked for, the window manager
    // placing it), or its showing. A move that came with a change of its size is the window
    // manager's answer to a resize (the larger window kept on the screen), the rack's own
    // request's or a drag of the window's edge: the window stays where that left it.
    if (const auto placings = windowSeen != nullptr ? windowSeen->placings() : 0; placings != placingsSeen)
    {
        placingsSeen = placings;
        placedSinceFit = true;
    }
    // The host's window may hold the rack's own request now.
    if (area.ownRequestUnheld() && hostHoldsRequest())
        area.hostFollowed();
    // While the host has yet to answer a request, its window may have grown around a plug-in's
    // window that has not (its frame would read too large): the fit is judged once it answered.
    if (area.awaitingAnswer (now()))
        return;
    auto* top = getTopLevelComponent();
    if (top == nullptr || top->getPeer() == nullptr || !isShowing())
        return;
    // Not shown yet (a window manager maps the frame once it has placed the host's window), or
    // hidden by the host: its next showing, which the display tells, is a placing, and the fit
    // is judged there.
    if (!isViewableOnScreen (*top))
    {
        hostWindowFittedAt.reset();
        return;
    }
    const auto at = screenPositionOf (*top);
    if (!at.has_value())
        return;
    const bool shown = std::exchange (fitOnShowDue, false) || !hostWindowFittedAt.has_value();
    const bool placed = std::exchange (placedSinceFit, false) && hostWindowFittedAt != at;
    const bool frameCheck = std::exchange (frameCheckDue, false);
    if (hostWindowFittedAt != at)
        movedOnScreen();
    hostWindowFittedAt = at;
    if (shown || placed)
        fitToScreen (true);
    else if (frameCheck)
        fitToScreen (false);
}

void RackV3Editor::noteFittedWhereShown()
{
    auto* top = getTopLevelComponent();
    if (top == this || top == nullptr || ownTopLevelWindow() != nullptr || top->getPeer() == nullptr ||
        !isViewableOnScreen (*top))
        return;
    fitOnShowDue = false;
    placedSinceFit = false;
    placingsSeen = windowSeen != nullptr ? windowSeen->placings() : 0;
    hostWindowFittedAt = screenPositionOf (*top);
}

void RackV3Editor::movedOnScreen()
{
    // What lay under the resting pointer may have moved away with the window: JUCE looks again.
    if (impl != nullptr)
        impl->windowMovedUnderPointer();
}

void RackV3Editor::fitToScreen (bool mayGrow)
{
    const auto wanted = userChoice + juce::Point<int> (panelOpen ? layout::kPanelWidth : 0, 0);
    const auto held = area.request().value_or (area.size());
    auto fitted = sizeOnScreen (wanted);
    if (!mayGrow)
        fitted = {std::min (fitted.x, held.x), std::min (fitted.y, held.y)};
    if (fitted == held)
        return;
    // A host that keeps its window larger than the size the rack holds to (one that never
    // shrinks its window, or holds the first size it saw) keeps it for a smaller size too: the
    // screen gains no room from asking, and the user would only see the plug-in's window shrink
    // and the host's window covered again. In that direction the rack stays as it is, and a
    // larger size that window holds is drawn inside it without shrinking the plug-in's window.
    juce::Point<int> window = fitted;
    if (const auto given = areaHostGives())
    {
        if (given->x > held.x)
        {
            fitted.x = std::max (fitted.x, held.x);
            window.x = std::max (fitted.x, getWidth());
        }
        if (given->y > held.y)
        {
            fitted.y = std::max (fitted.y, held.y);
            window.y = std::max (fitted.y, getHeight());
        }
    }
    if (fitted != held)
        askForSize (fitted, window, false, true);
}

void RackV3Editor::saveSizeIfDue (bool force)
{
    if (impl == nullptr || !chosenSize.has_value() || (!force && now() < chosenSizeDueAt))
        return;

    const auto size = *chosenSize;
    chosenSize.reset();
    if (!underAudioUnit())
        impl->prefs.setEditorSize (size.x, size.y);
}

void RackV3Editor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    if (own.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        keepWrapperControlsOffTheKeyboard (*this);
}

void RackV3Editor::visibilityChanged()
{
    // WindowSeen hears it too (a listener of the window), and calls seenChanged on a change.
}

void RackV3Editor::seenChanged (bool seen)
{
    if (impl == nullptr || closing)
        return;

    if (seen)
    {
        // Shown again: the fit on screen is judged where the window now is.
        fitOnShowDue = true;
        startTimerHz (kTicksPerSecond);
        uncoveredRepaint->setActive (true);
        movedControlShield->setWatching (true);
        menuClickShield->setWatching (true);
        if (!wheelsHeard.has_value())
            wheelsHeard.emplace();
        impl->windowShown();
        impl->refresh();
        impl->layoutFocus();
        // Nothing was drawn while hidden: what the window last drew is out of date.
        repaint();
        return;
    }

    // In answer to the notice itself: a menu left open would take the clicks meant for what
    // lies below it and answer for a window nobody sees.
    menusGoWithWindow->windowUnseen();
    stopTimer();
    if (gripResizing)
        restoreFloatingWindowAnchor (*this, capturedWindow, anchor);
    endGripResize();
    uncoveredRepaint->setActive (false);
    movedControlShield->setWatching (false);
    menuClickShield->setWatching (false);
    wheelsHeard.reset();
    impl->windowHidden();
    saveSizeIfDue (true);
    // The hidden window's module editors freed their images (the host keeps the window).
    qb::ui::giveBackFreedMemorySoon();
}

std::unique_ptr<juce::ComponentTraverser> RackV3Editor::createKeyboardFocusTraverser()
{
    return qb::ui::ClickFocusRule::createTraverser();
}

bool RackV3Editor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && impl->dragCell != nullptr)
    {
        impl->cancelDrag (true);
        return true;
    }
    if (key == juce::KeyPress::escapeKey && panelOpen)
    {
        setInstancesOpen (false);
        return true;
    }
    return false;
}

//==============================================================================
void RackV3Editor::startGripResize (juce::Point<float> screenPosition)
{
    gripStartPosition = screenPosition;
    capturedWindow = captureFloatingWindow (*this);
    gripResizing = true;
    gripStartWidth = rackSize().x;
    gripStartHeight = rackSize().y;
    anchor = getScreenPosition();
    gripScale = std::max (0.01f, juce::Component::getApproximateScaleFactorForComponent (this));
}

void RackV3Editor::dragGripResize (juce::Point<float> screenPosition)
{
    if (!gripResizing)
        return;
    const auto delta = (screenPosition - gripStartPosition) / gripScale;
    resizeRack (layout::gripDragSize ({gripStartWidth, gripStartHeight}, delta, panelOpen));
    // What the grip shows is the user's choice, as far as the screen let the window go.
    chooseSize ({rackSize().x - (panelOpen ? layout::kPanelWidth : 0), rackSize().y}, false);
    restoreFloatingWindowAnchor (*this, capturedWindow, anchor);
}

void RackV3Editor::endGripResize()
{
    if (gripResizing)
        restoreFloatingWindowAnchor (*this, capturedWindow, anchor);
    gripResizing = false;
    capturedWindow = nullptr;
}

//==============================================================================
RackV3Editor::WindowResizeGrip::WindowResizeGrip (RackV3Editor& w)
    : window (w)
{
    setAlwaysOnTop (true);
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
}

RackV3Editor::WindowResizeGrip::~WindowResizeGrip() = default;

void RackV3Editor::WindowResizeGrip::paint (juce::Graphics& g)
{
    getLookAndFeel().drawCornerResizer (g, getWidth(), getHeight(), isMouseOverOrDragging(),
                                        isMouseButtonDown());
}

void RackV3Editor::WindowResizeGrip::mouseDown (const juce::MouseEvent& e)
{
    if (qb::ui::ValueGesture::isMainButtonPress (e))
        window.startGripResize (e.getScreenPosition().toFloat());
}

void RackV3Editor::WindowResizeGrip::mouseDrag (const juce::MouseEvent& e)
{
    window.dragGripResize (e.getScreenPosition().toFloat());
}

void RackV3Editor::WindowResizeGrip::mouseUp (const juce::MouseEvent&)
{
    window.endGripResize();
}

} // namespace qb::rack::ui
