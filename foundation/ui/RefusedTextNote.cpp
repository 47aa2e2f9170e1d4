#include "foundation/ui/RefusedTextNote.h"

#include <functional>
#include <memory>
#include <utility>

namespace qb::ui
{
namespace
{
constexpr int kMostTypedShown = 24;
/** Between the box and the note. */
constexpr int kGapPx = 3;

juce::Component*& scopedAnchor()
{
    static juce::Component* anchor = nullptr;
    return anchor;
}

/** Where a slider's refusal is said: its value box when it shows one. */
juce::Component& anchorFor (juce::Component& box)
{
    if (auto* anchor = scopedAnchor())
        return *anchor;
    if (dynamic_cast<juce::Slider*> (&box) != nullptr)
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isShowing())
                return *label;
    return box;
}

/** Tells when `box` moves or changes size in its window (it moves, or a component around it
    does: a view that scrolls, a panel laid out anew), stops showing (it or one around it hides)
    or is put in another window, from the components' own notices. The window's own move on the
    screen is none of these. */
class BoxWatch final : private juce::ComponentMovementWatcher
{
public:
    BoxWatch (juce::Component& box, std::function<void()> onGone)
        : juce::ComponentMovementWatcher (&box)
        , watched (box)
        , gone (std::move (onGone))
        , placed (placeOf (box))
    {
    }

private:
    static juce::Rectangle<int> placeOf (juce::Component& box)
    {
        return box.getTopLevelComponent()->getLocalArea (&box, box.getLocalBounds());
    }

    // The watcher's first notice compares with no place at all: the place is checked here.
    void componentMovedOrResized (bool, bool) override
    {
        if (placeOf (watched) != placed)
            gone();
    }
    void componentPeerChanged() override { gone(); }
    void componentVisibilityChanged() override { gone(); }
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    juce::Component& watched;
    std::function<void()> gone;
    const juce::Rectangle<int> placed;
};

/** Hears every press of the program as a global mouse listener (it takes none itself). */
class Note final : public juce::Component,
                   private juce::ComponentListener,
                   private juce::Timer,
                   private juce::AsyncUpdater
{
public:
    Note (juce::Component& anchorBox, juce::Component& topLevel, const juce::String& text)
        : message (text)
        , anchor (&anchorBox)
        , window (&topLevel)
        , watch (anchorBox, [this] { endFromAWatch(); })
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        setAlwaysOnTop (true);
        setTitle (message);
        window->addChildComponent (this);
        place();
        setVisible (true);
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        anchor->addComponentListener (this);
        window->addComponentListener (this);
        startTimer (kRefusedTextNoteMs);
    }

    ~Note() override
    {
        stopTimer();
        cancelPendingUpdate();
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        if (anchor != nullptr)
            anchor->removeComponentListener (this);
        if (window != nullptr)
        {
            window->removeComponentListener (this);
            window->removeChildComponent (this);
        }
    }

    const juce::String message;
    /** Its window while it shows. */
    juce::Component* windowOf() const noexcept { return isVisible() ? window.getComponent() : nullptr; }

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawTooltip (g, message, getWidth(), getHeight());
    }

private:
    /** Below the box, centred on it, or above it when the window has no room below; always
        inside the window. */
    void place()
    {
        const auto area = window->getLocalBounds();
        const auto size = getLookAndFeel().getTooltipBounds (message, {}, {0, 0, area.getWidth(), 1 << 16});
        const auto box = window->getLocalArea (anchor.getComponent(), anchor->getLocalBounds());
        auto bounds = juce::Rectangle<int> (size.getWidth(), size.getHeight())
                          .withCentre ({box.getCentreX(), 0})
                          .withY (box.getBottom() + kGapPx);
        if (bounds.getBottom() > area.getBottom())
            bounds.setY (box.getY() - kGapPx - bounds.getHeight());
        setBounds (bounds.constrainedWithin (area));
    }

    void end();
    /** Hidden now and deleted on the next turn of the message loop: the watch that tells it is
        still at work. */
    void endFromAWatch()
    {
        setVisible (false);
        triggerAsyncUpdate();
    }
    void handleAsyncUpdate() override { end(); }

    void mouseDown (const juce::MouseEvent&) override { end(); }
    void timerCallback() override { end(); }
    void componentMovedOrResized (juce::Component& c, bool, bool) override
    {
        if (&c == anchor.getComponent())
            end();
    }
    void componentVisibilityChanged (juce::Component&) override { end(); }
    void componentParentHierarchyChanged (juce::Component&) override { end(); }
    void componentBeingDeleted (juce::Component&) override { end(); }

    juce::Component::SafePointer<juce::Component> anchor;
    juce::Component::SafePointer<juce::Component> window;
    BoxWatch watch;
};

/** The one note that shows; made on the first refusal and deleted with JUCE's other objects,
    before the desktop it listens to. */
class Notes final : private juce::DeletedAtShutdown
{
public:
    ~Notes() override
    {
        current.reset();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Notes)

    std::unique_ptr<Note> current;
};

JUCE_IMPLEMENT_SINGLETON (Notes)

void Note::end()
{
    // Deleted last in its own callbacks, which JUCE allows.
    if (auto* notes = Notes::getInstanceWithoutCreating(); notes != nullptr && notes->current.get() == this)
        notes->current.reset();
}

/** The saying of a refusal alone. */
juce::String refusalOf (const juce::String& typed)
{
    const auto text = typed.trim();
    if (text.isEmpty())
        return "Nothing was typed.";
    const auto shown =
        text.length() > kMostTypedShown
            ? text.substring (0, kMostTypedShown) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"))
            : text;
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + shown +
           juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d is not a value here."));
}
} // namespace

juce::String refusedTextMessage (const juce::String& typed, const juce::String& takes)
{
    const auto saying = refusalOf (typed);
    return takes.isEmpty() ? saying : saying + " It takes " + takes + ".";
}

void sayTypedTextRefused (juce::Component& box, const juce::String& typed, const juce::String& takes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& anchor = anchorFor (box);
    auto* window = anchor.getTopLevelComponent();
    if (!anchor.isShowing() || window == nullptr)
        return;
    auto& current = Notes::getInstance()->current;
    current.reset();
    current = std::make_unique<Note> (anchor, *window, refusedTextMessage (typed, takes));
}

juce::String refusedTextNoteIn (const juce::Component& window)
{
    auto* notes = Notes::getInstanceWithoutCreating();
    if (notes == nullptr || notes->current == nullptr || notes->current->windowOf() != &window)
        return {};
    return notes->current->message;
}

juce::Rectangle<int> refusedTextNoteBounds (const juce::Component& window)
{
    auto* notes = Notes::getInstanceWithoutCreating();
    if (notes == nullptr || notes->current == nullptr || notes->current->windowOf() != &window)
        return {};
    return notes->current->getBounds();
}

RefusedTextAnchor::RefusedTextAnchor (juce::Component& anchor)
    : previous (std::exchange (scopedAnchor(), &anchor))
{
}

RefusedTextAnchor::~RefusedTextAnchor()
{
    scopedAnchor() = previous;
}

} // namespace qb::ui
