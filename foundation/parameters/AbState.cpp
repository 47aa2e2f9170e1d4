/*
 * Makes switching between two stored parameter states, and copying the live one over the other,
 * undoable. Both operations snapshot the live parameters, then hand the undo manager an action
 * whose perform makes the change. The current values live in the parameters, not in the active
 * side's slot, which a toggle refreshes as it leaves. The actions refer to this object, so it must
 * outlive the undo history.
 */
#include "foundation/parameters/AbState.h"

namespace qb::parameters
{
namespace
{
std::uint8_t otherIndex (std::uint8_t index) noexcept
{
    return index == 0 ? 1 : 0;
}
} // namespace

void AbState::toggle (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager)
{
    auto before = abdetail::snapshot (state);
    const auto recalledIndex = static_cast<std::uint8_t> (aActive ? 1 : 0);
    auto recalled = sides[recalledIndex];

    undoManager.beginNewTransaction ("Toggle A/B");
    undoManager.perform (
        new ToggleAction (state, *this, std::move (before), std::move (recalled), recalledIndex));
}

void AbState::copyToOther (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager)
{
    auto snap = abdetail::snapshot (state);
    const auto liveIndex = static_cast<std::uint8_t> (aActive ? 0 : 1);

    undoManager.beginNewTransaction ("Copy A/B");
    undoManager.perform (new CopyAction (*this, liveIndex, std::move (snap)));
}

//==============================================================================
AbState::ToggleAction::ToggleAction (juce::AudioProcessorValueTreeState& s, AbState& a, juce::ValueTree b,
                                     juce::ValueTree r, std::uint8_t index)
    : state (s)
    , ab (a)
    , before (std::move (b))
    , recalled (std::move (r))
    , recalledIndex (index)
{
}

bool AbState::ToggleAction::perform()
{
    // With A live, recalledIndex is 1: the live values go into slot 0, slot 1 is applied and
    // aActive becomes false.
    ab.sides[otherIndex (recalledIndex)] = before;
    abdetail::applyTreeToParameters (state, recalled);
    ab.aActive = recalledIndex == 0;
    return true;
}

bool AbState::ToggleAction::undo()
{
    // The slot perform wrote is not put back: it belongs to the side that is live again, and the
    // next toggle overwrites it.
    abdetail::applyTreeToParameters (state, before);
    ab.aActive = otherIndex (recalledIndex) == 0;
    return true;
}

AbState::CopyAction::CopyAction (AbState& a, std::uint8_t index, juce::ValueTree snap)
    : ab (a)
    , liveIndex (index)
    , snapshot (std::move (snap))
{
}

bool AbState::CopyAction::perform()
{
    auto& other = ab.sides[otherIndex (liveIndex)];
    // Taken when the action runs, so a redo saves what that side holds then.
    previous = other;
    other = snapshot;
    return true;
}

bool AbState::CopyAction::undo()
{
    ab.sides[otherIndex (liveIndex)] = previous;
    return true;
}

//==============================================================================
namespace abdetail
{
juce::ValueTree snapshot (juce::AudioProcessorValueTreeState& state)
{
    juce::ValueTree snap ("AbSnapshot");
    snap.appendChild (state.copyState().createCopy(), nullptr);
    return snap;
}

void applyTreeToParameters (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& snap)
{
    // An invalid tree changes nothing, so toggling to a side that holds one keeps the current
    // values.
    if (!snap.isValid())
        return;

    const auto values = snap.getChildWithName (state.state.getType());
    if (!values.isValid())
        return;

    for (const auto& child : values)
    {
        if (!child.hasProperty ("value"))
            continue;

        if (auto* parameter = state.getParameter (child.getProperty ("id").toString()))
        {
            // The tree holds plain values while the host call takes 0 to 1: on a linear 0 to 10
            // range, 5 is sent as 0.5.
            const auto plain = static_cast<float> (static_cast<double> (child.getProperty ("value")));
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }
    }
}
} // namespace abdetail

} // namespace qb::parameters
