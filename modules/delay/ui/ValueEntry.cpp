#include "modules/delay/ui/ValueEntry.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/OpeningClicks.h"
#include "foundation/ui/RefusedTextNote.h"
#include "foundation/ui/ValueGesture.h"
#include "modules/delay/ui/Palette.h"

namespace qbdelay_m3::ui
{
/** Closes the entry on a press anywhere but on its field. */
class ValueEntry::OutsideClickWatcher : public juce::MouseListener
{
public:
    explicit OutsideClickWatcher (ValueEntry& e)
        : entry (e)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }
    ~OutsideClickWatcher() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        auto* field = entry.editor.get();
        if (field == nullptr || (e.eventComponent != field && !field->isParentOf (e.eventComponent)))
            entry.closeLater();
    }

private:
    ValueEntry& entry;
};

ValueEntry::ValueEntry()
{
    setTooltip ("Double-click the number to type a value.");
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

ValueEntry::~ValueEntry()
{
    closeNow();
}

void ValueEntry::bind (juce::RangedAudioParameter& p)
{
    if (parameter == &p)
        return;
    closeNow();
    parameter = &p;
    attachment = std::make_unique<juce::ParameterAttachment> (
        p, [] (float) {}, nullptr);
}

bool ValueEntry::open()
{
    if (parameter == nullptr || opened || !isEnabled())
        return false;

    const auto& p = paletteFor (*this);
    editor = std::make_unique<juce::TextEditor>();
    editor->setFont (archivo (14.0f, true));
    editor->setColour (juce::TextEditor::backgroundColourId, p.surface);
    editor->setColour (juce::TextEditor::textColourId, p.text);
    editor->setColour (juce::TextEditor::outlineColourId, p.edgeStrong);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
    editor->setText (parameter->getCurrentValueAsText(), false);
    editor->onReturnKey = [this]
    {
        const auto typed = editor->getText();
        closeLater();
        if (!commitText (typed))
            qb::ui::sayTypedTextRefused (*this, typed,
                                         parameter != nullptr ? qb::parameters::typedTextTaken (*parameter)
                                                              : juce::String());
    };
    editor->onEscapeKey = [this] { closeLater(); };
    editor->onFocusLost = [this]
    {
        // Told late: a focus that came back meanwhile (the window's, taken back) keeps it open.
        if (editor != nullptr && editor->hasKeyboardFocus (false))
            return;
        closeLater();
    };
    addAndMakeVisible (*editor);
    editor->setBounds (getLocalBounds());
    qb::ui::selectWholeTextThroughOpeningClicks (*editor);
    qb::ui::grabFocusWhenShowing (*editor);

    opened = true;
    ++openCount;
    outsideClicks = std::make_unique<OutsideClickWatcher> (*this);
    return true;
}

void ValueEntry::closeLater()
{
    if (!opened)
        return;
    opened = false;
    stopListening();
    if (editor != nullptr)
        editor->setVisible (false);

    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<ValueEntry> (this), reopenedAfter = openCount]
        {
            if (auto* self = weak.get(); self != nullptr && !self->opened && self->openCount == reopenedAfter)
                self->editor.reset();
        });
}

void ValueEntry::closeNow()
{
    opened = false;
    stopListening();
    editor.reset();
}

void ValueEntry::stopListening()
{
    outsideClicks.reset();
}

juce::String ValueEntry::ownUnit() const
{
    if (parameter == nullptr)
        return {};
    const auto current = parameter->getCurrentValueAsText().trim();
    const auto lastNumeric = current.lastIndexOfAnyOf ("0123456789.");
    return current.substring (lastNumeric + 1).trim();
}

bool ValueEntry::commitText (const juce::String& typed)
{
    if (parameter == nullptr || attachment == nullptr)
        return false;
    const auto text = typed.trim();
    if (text.isEmpty() || text.length() > kMaxTypedLength)
        return false;

    // A choice shows names, never numbers: a number alone is no choice here (a host may still
    // set one by its index). Told by what it is, not by its class: in the rack the entry is bound
    // to the engine's own parameter object, which mirrors a choice without being a
    // juce::AudioParameterChoice.
    if (parameter->isDiscrete() && !parameter->isBoolean() &&
        qb::parameters::readTypedValue (text, qb::parameters::readings::plain).has_value())
        return false;

    // Everything through the parameter's own reading: a choice's names (a note also as a note
    // value, "1/1", "3/16"), a number with a unit it knows ("2s", "1.5k", "R +12 %", "Off"); text
    // that holds no value writes nothing.
    const auto value = qb::parameters::typedPlainValue (*parameter, text);
    if (!value.has_value())
        return false;
    attachment->setValueAsCompleteGesture (*value);
    return true;
}

void ValueEntry::mouseDoubleClick (const juce::MouseEvent& event)
{
    // As a value box: not for the right button, nor after a press the window swallowed.
    if (qb::ui::ValueGesture::isValueDoubleClick (event))
        open();
}

void ValueEntry::enablementChanged()
{
    // The number it types over is no longer shown: what was typed so far is dropped.
    if (!isEnabled())
        closeLater();
}

juce::String ValueEntry::getTooltip()
{
    return isEnabled() ? juce::SettableTooltipClient::getTooltip() : juce::String();
}

void ValueEntry::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

} // namespace qbdelay_m3::ui
