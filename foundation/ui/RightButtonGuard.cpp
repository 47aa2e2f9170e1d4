#include "foundation/ui/RightButtonGuard.h"

#include "foundation/ui/ValueGesture.h"

namespace qb::ui
{
namespace
{
const juce::Identifier kGuarded{"qbRightButtonGuard"};

/** One listener for every guarded button: it keeps no state, so it lives as long as the program
    and a button holds it until the button goes. */
class Guard final : public juce::Button::Listener
{
public:
    void buttonClicked (juce::Button*) override {}

    void buttonStateChanged (juce::Button* button) override
    {
        // JUCE sets the pressed-down state from the press itself and again from every drag, focus
        // change or enablement change while it lasts: undone each time, the release finds the
        // button up and clicks nothing. Setting the state here calls this again, with the state
        // no longer down.
        if (button->getState() == juce::Button::buttonDown && heldByAPressThatChangesNoValue (*button))
            button->setState (juce::Button::buttonOver);
    }

private:
    /** True when a mouse button is held down on `button` (or on a child of it) and what is held
        may change no value. A key that pushed the button down is no mouse press. */
    static bool heldByAPressThatChangesNoValue (const juce::Button& button)
    {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            auto* under = source.getComponentUnderMouse();
            if (source.isDragging() && under != nullptr && (under == &button || button.isParentOf (under)))
                return !ValueGesture::isValuePress (source.getCurrentModifiers());
        }
        return false;
    }
};

Guard& guard()
{
    static Guard instance;
    return instance;
}
} // namespace

void RightButtonGuard::attach (juce::Button& button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isAttached (button))
        return;
    button.getProperties().set (kGuarded, true);
    button.addListener (&guard());
}

bool RightButtonGuard::isAttached (const juce::Button& button)
{
    return button.getProperties().contains (kGuarded);
}

} // namespace qb::ui
