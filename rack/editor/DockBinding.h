#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioProcessorEditor;
}

namespace qb::rack
{
class Module;
}

namespace qb::rack::ui
{
/** Which of a module's parameters a card's knob and value chip control, and how the card shows
    them. Ids are the module's own parameter ids (no identity prefix). A plain value; the default
    binds nothing. */
struct DockBinding
{
    /** Parameter of the knob. */
    juce::String knobId;
    /** Parameter of the value chip; empty: the card has no chip. */
    juce::String chipId;
    /** Caption under the knob (the caption label draws it upper-cased). */
    juce::String knobCaption;
    /** Caption under the chip. */
    juce::String chipCaption;
    /** The card shows a gain-reduction bar and its readout. */
    bool hasGainReduction = false;
    /** When these resolve to two or more parameters, the knob moves all of them together. */
    juce::StringArray knobGroup;
    /** The same for the chip. */
    juce::StringArray chipGroup;

    bool operator== (const DockBinding&) const = default;
};

/** The binding of a module's card, from its kind; for the EQ also from the band selected in
    its embedded editor (`editor`, null when the body holds none): band b binds "bNN_gain" and
    "bNN_freq", no band the output gain alone. The module is asked for its band only with an
    editor. Message thread. */
DockBinding dockBindingFor (Module& module, juce::AudioProcessorEditor* editor);

} // namespace qb::rack::ui
