#include "foundation/ui/ClickFocusRule.h"

#include "foundation/ui/FocusRing.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/OpeningClicks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace qb::ui
{
namespace
{
/** `children` in the order they are drawn in: an explicit focus order first (as JUCE's), then
    row by row from the top, each row from left to right. A row is what lies beside its first
    component: the middle of one within the other's height. JUCE's own order goes by the top edge
    first, so a knob a few pixels higher than the buttons beside it came before all of them. */
void sortAsDrawn (std::vector<juce::Component*>& children)
{
    const auto explicitOrder = [] (const juce::Component* c)
    {
        const auto order = c->getExplicitFocusOrder();
        return order > 0 ? order : std::numeric_limits<int>::max();
    };
    std::stable_sort (
        children.begin(), children.end(),
        [&] (const juce::Component* a, const juce::Component* b)
        {
            return std::make_tuple (explicitOrder (a), a->isAlwaysOnTop() ? 0 : 1, a->getY(), a->getX()) <
                   std::make_tuple (explicitOrder (b), b->isAlwaysOnTop() ? 0 : 1, b->getY(), b->getX());
        });
    const auto besides = [] (const juce::Component* a, const juce::Component* b)
    {
        const auto within = [] (int y, const juce::Component* c)
        { return y >= c->getY() && y < c->getBottom(); };
        return within (a->getBounds().getCentreY(), b) || within (b->getBounds().getCentreY(), a);
    };
    for (auto row = children.begin(); row != children.end();)
    {
        auto end = std::next (row);
        while (end != children.end() && explicitOrder (*end) == explicitOrder (*row) &&
               (*end)->isAlwaysOnTop() == (*row)->isAlwaysOnTop() && besides (*end, *row))
            ++end;
        std::stable_sort (row, end,
                          [] (const juce::Component* a, const juce::Component* b)
                          { return a->getX() < b->getX(); });
        row = end;
    }
}

/** Every component below `parent` that Tab may reach, in the order drawn (sortAsDrawn, level by
    level), not below a keyboard focus container. */
void findAsDrawn (juce::Component& parent, std::vector<juce::Component*>& found)
{
    std::vector<juce::Component*> children;
    for (auto* c : parent.getChildren())
        if (c->isVisible() && c->isEnabled())
            children.push_back (c);
    sortAsDrawn (children);
    for (auto* c : children)
    {
        found.push_back (c);
        if (!c->isKeyboardFocusContainer())
            findAsDrawn (*c, found);
    }
}

/** JUCE's keyboard order for Tab taken in the order drawn, without the default child a grab is
    handed down to. */
class NoHandDownTraverser final : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    juce::Component* getNextComponent (juce::Component* current) override { return step (current, +1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }

    std::vector<juce::Component*> getAllComponents (juce::Component* container) override
    {
        std::vector<juce::Component*> found;
        if (container == nullptr)
            return found;
        findAsDrawn (*container, found);
        found.erase (std::remove_if (found.begin(), found.end(),
                                     [container] (const juce::Component* c)
                                     { return !c->getWantsKeyboardFocus() || !container->isParentOf (c); }),
                     found.end());
        return found;
    }

private:
    /** The next (+1) or previous (-1) one after `current` in its container, none past the ends
        (JUCE then goes round). */
    juce::Component* step (juce::Component* current, int direction)
    {
        if (current == nullptr)
            return nullptr;
        const auto all = getAllComponents (current->findKeyboardFocusContainer());
        const auto at = std::find (all.begin(), all.end(), current);
        if (at == all.end())
            return nullptr;
        const auto index = (std::ptrdiff_t) (at - all.begin()) + direction;
        return index >= 0 && index < (std::ptrdiff_t) all.size() ? all[(size_t) index] : nullptr;
    }
};

bool insideFocusRing (const juce::Component& c)
{
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getProperties().contains (kDrawsFocusRing))
            return true;
    return false;
}
} // namespace

ClickFocusRule::ClickFocusRule (juce::Component& r)
    : root (r)
{
    applyTo (root);
}

ClickFocusRule::~ClickFocusRule()
{
    for (auto* c : followed)
        c->removeComponentListener (this);
}

std::unique_ptr<juce::ComponentTraverser> ClickFocusRule::createTraverser()
{
    return std::make_unique<NoHandDownTraverser>();
}

void ClickFocusRule::applyToOne (juce::Component& c)
{
    // A text field shows the focus it holds (its caret); a control that draws its own focus and
    // an editor (which answers Escape only) keep theirs.
    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr || c.getProperties().contains (kShowsKeyboardFocus) ||
        dynamic_cast<juce::AudioProcessorEditor*> (&c) != nullptr)
        return;

    // A value box (and a menu box's text): its text field takes the focus while it is edited, the
    // box never, else the slider or menu box around it would take the arrow keys. A click on it
    // takes none, so none passes up to the control around it either.
    // Its text field is an open field while it is edited (followValueBox), and opens with its
    // whole text selected however it was clicked open.
    if (auto* box = dynamic_cast<juce::Label*> (&c))
    {
        c.setMouseClickGrabsKeyboardFocus (false);
        c.setWantsKeyboardFocus (false);
        followValueBox (*box);
        openWithWholeTextSelected (*box);
        return;
    }

    // Anything else that takes the focus (a button, a menu box, a knob, a scrolling view) takes
    // none from a click on itself, and none at all where nothing draws it: a focus passed up to
    // it from a click on a child would be unseen. Inside a panel that draws the ring, Tab still
    // reaches it.
    if (c.getWantsKeyboardFocus())
    {
        c.setMouseClickGrabsKeyboardFocus (false);
        if (!insideFocusRing (c))
            c.setWantsKeyboardFocus (false);
    }
}

void ClickFocusRule::applyTo (juce::Component& c)
{
    follow (c);
    if (&c != &root)
        applyToOne (c);
    for (auto* child : c.getChildren())
        applyTo (*child);
}

void ClickFocusRule::follow (juce::Component& c)
{
    if (followed.insert (&c).second)
        c.addComponentListener (this);
}

void ClickFocusRule::componentChildrenChanged (juce::Component& c)
{
    // A new child (a drawer's panel, a slider's new value box, a value box's text field as it
    // opens) and everything below it. The component itself again too: a value box that opened its
    // text field was made to take the focus by its slider meanwhile.
    applyTo (c);
}

void ClickFocusRule::componentEnablementChanged (juce::Component& c)
{
    // A slider enabled again makes its value box take the focus.
    applyTo (c);
}

void ClickFocusRule::componentVisibilityChanged (juce::Component& c)
{
    // Shown again (the rack shows a module editor it hid): whatever a kind set up while it was
    // hidden, after the rule saw it.
    if (c.isVisible())
        applyTo (c);
}

void ClickFocusRule::componentBeingDeleted (juce::Component& c)
{
    followed.erase (&c);
}

void keepClicksFromFocusing (juce::Component& root)
{
    ClickFocusRule::applyToOne (root);
    for (auto* child : root.getChildren())
        keepClicksFromFocusing (*child);
}

} // namespace qb::ui
