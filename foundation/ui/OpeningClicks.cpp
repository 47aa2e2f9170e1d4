#include "foundation/ui/OpeningClicks.h"

namespace qb::ui
{
namespace
{
/** Hears the field's presses after the field's own handlers, and puts the whole selection back
    after those that continue the opening multi-click. Deletes itself with the field. */
class OpeningClicks final : private juce::MouseListener, private juce::ComponentListener
{
public:
    explicit OpeningClicks (juce::TextEditor& f)
        : field (f)
        , pressesAtOpening (juce::Desktop::getInstance().getMouseButtonClickCounter())
    {
        field.addMouseListener (this, false);
        field.addComponentListener (this);
    }

    ~OpeningClicks() override
    {
        field.removeMouseListener (this);
        field.removeComponentListener (this);
    }

private:
    void mouseDown (const juce::MouseEvent& e) override
    {
        const auto pressesSince =
            juce::Desktop::getInstance().getMouseButtonClickCounter() - pressesAtOpening;
        opening = e.getNumberOfClicks() > pressesSince;
        keepWhole();
    }
    void mouseDrag (const juce::MouseEvent&) override { keepWhole(); }
    void mouseUp (const juce::MouseEvent&) override { keepWhole(); }
    void mouseDoubleClick (const juce::MouseEvent&) override { keepWhole(); }

    void keepWhole()
    {
        if (opening)
            field.selectAll();
    }

    void componentBeingDeleted (juce::Component&) override { delete this; }

    juce::TextEditor& field;
    const int pressesAtOpening;
    /** The press under way continues the multi-click that opened the field. */
    bool opening = false;
};

/** Hears every box that opens its field with the whole text selected. One for the program: the
    boxes keep a pointer to it. */
class OpeningBoxes final : public juce::Label::Listener
{
public:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& field) override
    {
        selectWholeTextThroughOpeningClicks (field);
    }
};
} // namespace

void selectWholeTextThroughOpeningClicks (juce::TextEditor& field)
{
    JUCE_ASSERT_MESSAGE_THREAD
    field.selectAll();
    new OpeningClicks (field);
}

void openWithWholeTextSelected (juce::Label& box)
{
    static OpeningBoxes boxes;
    box.addListener (&boxes);
}

} // namespace qb::ui
