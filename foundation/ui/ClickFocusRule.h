#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_set>

namespace qb::ui
{
/** The one keyboard-focus rule of an editor root (the rack window and every module editor): a
    mouse click never leaves an unseen keyboard focus that a later key acts on.

    - JUCE hands a click on a component that takes no focus (a card, a knob, a panel) to the
      first child that takes it (a slider's value box, a menu box), and so does a grab asked of a
      container or a parent whose focused child hides. The root's traverser (createTraverser)
      never hands a grab down: the focus goes up to the nearest component that takes it itself
      (the root answers Escape only), and a text field being edited loses it as usual.
    - No knob, slider, chip, card, plot, preset box, button, view or container below the root
      takes the focus from a click on itself; and where nothing draws the focus (kDrawsFocusRing)
      none of them takes it at all, so none is handed it from a click on a child either. A value
      box never takes it: its text field holds it while the text is edited, and is an open field
      then (followValueBox).
    - Text fields and the controls that draw their own focus (kShowsKeyboardFocus) keep theirs.

    The rule follows the tree: it is applied to every component added below the root later, to a
    value box again as its text field opens, again when a control's enablement changes (a slider
    makes its value box take the focus again then), and to a component and everything below it
    again whenever it is shown (the root too), for whatever was set up anew while it was hidden.
    That last one hangs on JUCE's component listeners, so an editor that overrides
    visibilityChanged cannot skip it. Message thread only. */
class ClickFocusRule final : private juce::ComponentListener
{
public:
    /** Applies the rule to `root`'s tree now and follows it; `root` must outlive this. */
    explicit ClickFocusRule (juce::Component& root);
    ~ClickFocusRule() override;

    /** The traverser the root returns from createKeyboardFocusTraverser: JUCE's keyboard order for
        Tab, but no default child, so no grab is ever handed down to a child. */
    static std::unique_ptr<juce::ComponentTraverser> createTraverser();

    /** Applies the rule to `component` and everything below it (the root's own flags are left
        as they are when `component` is the root). */
    void applyTo (juce::Component& component);

    /** The rule for one component below a root, without following the tree. */
    static void applyToOne (juce::Component& component);

private:
    void follow (juce::Component& component);

    void componentChildrenChanged (juce::Component& component) override;
    void componentEnablementChanged (juce::Component& component) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component& root;
    std::unordered_set<juce::Component*> followed;
};

/** Applies the click focus rule (ClickFocusRule::applyToOne) once to `root` and everything below
    it: no button, menu box, value box or knob takes the keyboard focus from a click. The editor
    roots follow their trees with a ClickFocusRule; this is for a tree built or re-configured
    outside one. */
void keepClicksFromFocusing (juce::Component& root);

} // namespace qb::ui
