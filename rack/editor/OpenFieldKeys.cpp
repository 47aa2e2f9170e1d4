#include "rack/editor/OpenFieldKeys.h"

#include <functional>

#include "rack/editor/JuceX11.h"

namespace qb::rack::ui
{
namespace
{
/** How often an open field is looked at, to hear that it closed. */
constexpr int kOpenFieldLookMs = 50;

#if JUCE_LINUX || JUCE_BSD
bool hasProperty (::Display* display, ::Window window, ::Atom property)
{
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = juce::X11Symbols::getInstance()->xGetWindowProperty (
        display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);
    return status == Success && type != None;
}
#endif
} // namespace

OpenFieldKeys::OpenFieldKeys (juce::Component& r, bool host)
    : root (r)
    , inPluginHost (host)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    root.addKeyListener (this);
}

OpenFieldKeys::~OpenFieldKeys()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.removeKeyListener (this);
}

namespace
{
/** The open text field below `root`, focused or not, and whether it is a value box's; null
    when none is open. A value box's field is modal while it is open (juce::Label::showEditor).
    Every other field (an instance's name, a chain's name in its dialog, a module's own value
    entry) is made when its editing starts and goes when it ends: the one showing is open. */
std::pair<juce::TextEditor*, bool> findOpenField (juce::Component& root)
{
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::Label*> (juce::Component::getCurrentlyModalComponent (i)))
            if (root.isParentOf (box) && box->isShowing())
                if (auto* field = box->getCurrentTextEditor())
                    return {field, true};

    juce::TextEditor* only = nullptr;
    int count = 0;
    std::function<void (juce::Component&)> look = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (!child->isVisible())
                continue;
            if (auto* field = dynamic_cast<juce::TextEditor*> (child);
                field != nullptr && field->isEnabled() && !field->isReadOnly())
            {
                only = field;
                ++count;
            }
            look (*child);
        }
    };
    look (root);
    return {count == 1 && only->isShowing() ? only : nullptr, false};
}
} // namespace

juce::TextEditor* OpenFieldKeys::openFieldNow() const
{
    return findOpenField (root).first;
}

juce::TextEditor* OpenFieldKeys::strandedField (juce::Component& root)
{
    const auto [field, isValueBox] = findOpenField (root);
    if (field == nullptr || field->hasKeyboardFocus (true))
        return nullptr;
    // Every field but a dialog's closes when it is told it lost the focus: one still open without
    // it was never told. The focus of another window (another instance's) is left alone.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || isValueBox)
        return focused == nullptr || focused->getTopLevelComponent() == root.getTopLevelComponent() ? field
                                                                                                    : nullptr;
    if (focused->getTopLevelComponent() != root.getTopLevelComponent() ||
        dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return nullptr;
    // A dialog's field may give the focus to the dialog's own controls.
    for (auto* p = field->getParentComponent(); p != nullptr && p != &root; p = p->getParentComponent())
        if (p->isCurrentlyModal (false))
            return p->isParentOf (focused) ? nullptr : field;
    return field;
}

void OpenFieldKeys::globalFocusChanged (juce::Component*)
{
    // Told on a later turn of the message loop: whatever holds the focus by now is what counts.
    if (auto* field = strandedField (root))
        field->grabKeyboardFocus();
    followOpenField();
}

bool OpenFieldKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* field = strandedField (root);
    if (field == nullptr)
        return false;
    field->grabKeyboardFocus();
    followOpenField();
    // The key was typed for the field, whether or not the focus could be moved yet.
    return field->keyPressed (key);
}

void OpenFieldKeys::followOpenField()
{
    if (auto* field = openFieldNow())
    {
        openField = field;
        if (!isTimerRunning())
            startTimer (kOpenFieldLookMs);
    }
}

void OpenFieldKeys::timerCallback()
{
    if (auto* field = openFieldNow())
    {
        openField = field;
        return;
    }
    stopTimer();
    const bool closed = openField == nullptr || !openField->isShowing();
    openField = nullptr;
    if (closed && inPluginHost)
        giveKeysBackToHost (root);
}

bool OpenFieldKeys::giveKeysBackToHost (juce::Component& root)
{
#if JUCE_LINUX || JUCE_BSD
    // A window on its way out (its host may already be taking its windows down) is left alone.
    auto* peer = root.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || !root.isShowing() || windowSystem == nullptr ||
        windowSystem->getDisplay() == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focused = 0;
    int revert = 0;
    x11->xGetInputFocus (display, &focused, &revert);
    bool focusInWindow = false;
    for (auto w = focused; w != 0 && w != PointerRoot; w = parentOf (display, w).value_or (0))
        if (w == window)
        {
            focusInWindow = true;
            break;
        }
    if (!focusInWindow)
        return false;

    // The host's top-level window: the outermost of the window's ancestors that a window manager
    // manages (WM_STATE), or without one the outermost that takes the protocol; never a GTK
    // plug between (it would hand the keys straight back to the rack).
    const auto wmState = x11->xInternAtom (display, "WM_STATE", False);
    const auto protocols = x11->xInternAtom (display, "WM_PROTOCOLS", False);
    const auto takeFocus = x11->xInternAtom (display, "WM_TAKE_FOCUS", False);
    ::Window managed = 0, outermost = 0;
    for (auto w = parentOf (display, window).value_or (0); w != 0; w = parentOf (display, w).value_or (0))
    {
        if (hasProperty (display, w, wmState))
            managed = w;
        if (hasProperty (display, w, protocols))
            outermost = w;
    }
    const auto host = managed != 0 ? managed : outermost;
    if (host == 0)
        return false;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = host;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) takeFocus;
    event.xclient.data.l[1] = CurrentTime;
    x11->xSendEvent (display, host, False, NoEventMask, &event);
    x11->xFlush (display);
    return true;
#else
    juce::ignoreUnused (root);
    return false;
#endif
}

} // namespace qb::rack::ui
