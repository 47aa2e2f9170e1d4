/*
 * Serves parameter lookups, state trees and plain-value writes from a JUCE layout attached to a
 * processor that does no audio work. The parameter objects hold the values: copyState reads them
 * into a new tree, and restoreState checks such a tree completely before writing to the same
 * objects. One mutex covers both of these and the separate UI tree, while single lookups, reads
 * and writes do not take it. restoreState and the plain-value methods look parameters up through
 * the virtual findParameter, so an override of it affects them too.
 */
#include "tests/support/LayoutParameterSource.h"

#include <cmath>
#include <mutex>
#include <set>

namespace qb::test
{
namespace
{
/** The value tree state needs a processor to attach to; this one does nothing else. */
class StandInProcessor final : public juce::AudioProcessor
{
public:
    StandInProcessor() = default;
    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "LayoutParameterSource"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Text and booleans are refused although a var would convert them to a number, so a tree whose
// values were read from XML as strings does not pass restoreState.
bool isNumber (const juce::var& v)
{
    return v.isDouble() || v.isInt() || v.isInt64();
}
} // namespace

struct LayoutParameterSource::Impl
{
    explicit Impl (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (processor, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    juce::RangedAudioParameter* ranged (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    // Declared before state, which is constructed on it and must be destroyed first.
    StandInProcessor processor;
    juce::AudioProcessorValueTreeState state;
    // Recursive: restoreState notifies realtime listeners, which may read the state again.
    mutable std::recursive_mutex mutex;
    // An invalid tree until the first accepted storeUiState, and copyUiState returns an invalid
    // tree until then.
    juce::ValueTree ui;
};

LayoutParameterSource::LayoutParameterSource (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : impl (std::make_unique<Impl> (std::move (layout)))
{
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
LayoutParameterSource::~LayoutParameterSource() = default;

juce::RangedAudioParameter* LayoutParameterSource::findParameter (const juce::String& parameterId) const
{
    return impl->state.getParameter (parameterId);
}

qb::parameters::RawParameterRead
LayoutParameterSource::findRawParameter (const juce::String& parameterId) const
{
    return qb::parameters::RawParameterRead (impl->state.getRawParameterValue (parameterId));
}

juce::ValueTree LayoutParameterSource::copyState() const
{
    const std::scoped_lock lock (impl->mutex);
    juce::ValueTree tree ("PARAMETERS");
    const auto& params = parameters();
    for (int i = 0; i < params.size(); ++i)
    {
        if (auto* p = impl->ranged (i))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", p->getParameterID(), nullptr);
            // Plain units; a float widened to double comes back unchanged when restoreState
            // narrows it.
            child.setProperty ("value", static_cast<double> (p->convertFrom0to1 (p->getValue())), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
    return tree;
}

bool LayoutParameterSource::restoreState (const juce::ValueTree& nativeTree)
{
    const std::scoped_lock lock (impl->mutex);
    const auto& params = parameters();
    if (!nativeTree.hasType ("PARAMETERS") || nativeTree.getNumChildren() != params.size())
        return false;

    // Validate everything first: the tree is applied whole or not at all.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    // With the child count already equal to the parameter count, refusing repeats also proves that
    // none is missing: for three parameters, a, b, b has the right count but fails at the second
    // b.
    std::set<juce::RangedAudioParameter*> seen;
    for (const auto& child : nativeTree)
    {
        const auto& idVar = child.getProperty ("id");
        const auto& valueVar = child.getProperty ("value");
        if (!child.hasType ("PARAM") || !idVar.isString() || !isNumber (valueVar))
            return false;

        auto* p = findParameter (idVar.toString());
        const auto value = static_cast<float> (static_cast<double> (valueVar));
        // The range test below cannot replace the finite check, because NaN makes both of its
        // comparisons false.
        if (p == nullptr || !seen.insert (p).second || !std::isfinite (value))
            return false;

        const auto& range = p->getNormalisableRange();
        if (value < range.start || value > range.end)
            return false;
        // Choice indices and integers are whole numbers; a boolean takes any value in 0..1.
        const bool whole =
            (p->isDiscrete() && !p->isBoolean()) || dynamic_cast<juce::AudioParameterInt*> (p) != nullptr;
        // A choice index of 1.5 rounds to 2 and is refused, while 2.0 passes.
        if (whole && value != std::round (value))
            return false;

        values.emplace_back (p, value);
    }

    // Listeners run inside this loop with the mutex held, and an early one still sees the old
    // values of later parameters.
    for (auto& [p, value] : values)
        p->setValueNotifyingHost (p->convertTo0to1 (value));

    return true;
}

juce::ValueTree LayoutParameterSource::copyUiState() const
{
    const std::scoped_lock lock (impl->mutex);
    return impl->ui.createCopy();
}

void LayoutParameterSource::storeUiState (const juce::ValueTree& ui)
{
    if (!ui.hasType ("UI"))
        return;

    const std::scoped_lock lock (impl->mutex);
    // A ValueTree is a shared handle, so copying here and in copyUiState keeps a caller's later
    // edits out of the stored tree.
    impl->ui = ui.createCopy();
}

const juce::Array<juce::AudioProcessorParameter*>& LayoutParameterSource::parameters() const
{
    return impl->processor.getParameters();
}

void LayoutParameterSource::setPlainValue (const juce::String& parameterId, float plainValue)
{
    if (auto* p = findParameter (parameterId))
    {
        p->beginChangeGesture();
        // Unlike restoreState, this does not refuse a value outside the range: 12 on a range of 0
        // to 10 sets 10.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        p->endChangeGesture();
    }
}

void LayoutParameterSource::setPlainValueAsHost (const juce::String& parameterId, float plainValue)
{
    if (auto* p = findParameter (parameterId))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

float LayoutParameterSource::plainValue (const juce::String& parameterId) const
{
    if (auto* p = findParameter (parameterId))
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

juce::AudioProcessorValueTreeState& LayoutParameterSource::valueTreeState()
{
    return impl->state;
}

} // namespace qb::test
