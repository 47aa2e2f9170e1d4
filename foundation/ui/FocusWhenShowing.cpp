#include "foundation/ui/FocusWhenShowing.h"

#include "foundation/ui/ClickFocusRule.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qb::ui
{
namespace
{
/** One waiting request: listens to the component and each of its ancestors, since making any of
    them visible, or moving the component into a showing parent or onto the desktop, can be what
    shows it. */
class Waiting final : private juce::ComponentListener
{
public:
    Waiting (juce::Component& c, std::function<void()> a)
        : target (c)
        , action (std::move (a))
    {
        listen();
    }

    ~Waiting() override { stopListening(); }

    const juce::Component& component() const noexcept { return target; }

private:
    void listen()
    {
        for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        {
            c->addComponentListener (this);
            watched.push_back (c);
        }
    }

    void stopListening()
    {
        for (auto* c : watched)
            c->removeComponentListener (this);
        watched.clear();
    }

    void componentVisibilityChanged (juce::Component& c) override
    {
        // A window on the desktop tells of its new visibility before its native window is shown
        // (which a focus grab needs), and tells a hierarchy change right after: act on that.
        if (!(c.isOnDesktop() && c.isVisible()))
            runIfShowing();
    }

    void componentParentHierarchyChanged (juce::Component& c) override
    {
        // Every change of the ancestors (a new parent, a window put on the desktop) reaches the
        // component itself too: follow the new ancestors from there.
        if (&c == &target)
        {
            stopListening();
            listen();
        }
        runIfShowing();
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        if (&c == &target)
        {
            finish (false);
            return;
        }
        c.removeComponentListener (this);
        watched.erase (std::remove (watched.begin(), watched.end(), &c), watched.end());
    }

    void runIfShowing()
    {
        if (target.isShowing())
            finish (true);
    }

    /** Ends the wait (this object is deleted), then runs the action when `run`. */
    void finish (bool run);

    juce::Component& target;
    std::function<void()> action;
    std::vector<juce::Component*> watched;
};

std::vector<std::unique_ptr<Waiting>>& waitingRequests()
{
    static std::vector<std::unique_ptr<Waiting>> requests;
    return requests;
}

/** Takes the request for `component` out of the list; null when none waits. */
std::unique_ptr<Waiting> takeRequest (const juce::Component& component)
{
    auto& requests = waitingRequests();
    const auto it = std::find_if (requests.begin(), requests.end(),
                                  [&component] (const auto& w) { return &w->component() == &component; });
    if (it == requests.end())
        return nullptr;
    auto request = std::move (*it);
    requests.erase (it);
    return request;
}

void Waiting::finish (bool run)
{
    // The action may ask again for the same component, or delete it: it is moved out, and runs
    // once this request is gone.
    auto toRun = run ? std::move (action) : std::function<void()>();
    takeRequest (target).reset();
    if (toRun)
        toRun();
}
} // namespace

void whenShowing (juce::Component& component, std::function<void()> action)
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelWhenShowing (component);
    if (component.isShowing())
    {
        if (action)
            action();
        return;
    }
    waitingRequests().push_back (std::make_unique<Waiting> (component, std::move (action)));
}

void cancelWhenShowing (juce::Component& component)
{
    takeRequest (component).reset();
}

bool isWaitingToShow (const juce::Component& component)
{
    const auto& requests = waitingRequests();
    return std::any_of (requests.begin(), requests.end(),
                        [&component] (const auto& w) { return &w->component() == &component; });
}

void grabFocusWhenShowing (juce::Component& component)
{
    whenShowing (component, [&component] { component.grabKeyboardFocus(); });
}

void focusFirstWhenShowing (juce::Component& field)
{
    if (auto* parent = field.getParentComponent())
        for (auto* sibling : parent->getChildren())
            if (sibling != &field && sibling->getExplicitFocusOrder() > 0)
                sibling->setExplicitFocusOrder (sibling->getExplicitFocusOrder() + 1);
    field.setExplicitFocusOrder (1);
    grabFocusWhenShowing (field);
}

void showEditorWhenShowing (juce::Label& label)
{
    whenShowing (label, [&label] { label.showEditor(); });
}

void keepClicksFromFocusing (juce::Component& root)
{
    ClickFocusRule::applyToOne (root);
    for (auto* child : root.getChildren())
        keepClicksFromFocusing (*child);
}

} // namespace qb::ui
