#include "foundation/ui/ClickFocusRule.h"

#include "foundation/ui/FocusRing.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/OpeningClicks.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::ui
{
namespace
{
/** JUCE's keyboard order for Tab, without the default child a grab is handed down to. */
class NoHandDownTraverser final : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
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
