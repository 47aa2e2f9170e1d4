/*
 * Gives a source its A/B comparison and its listener registration, built on the calls an
 * implementation supplies: copyState, restoreState, findParameter and comparisonMemory. Both
 * operations that store a side capture the current state first and only then lock the memory. A
 * flip changes the live flag last, once the recalled tree has been accepted.
 */
#include "foundation/parameters/ExternalParameterSource.h"

namespace qb::parameters
{
void ExternalParameterSource::addRealtimeListener (const juce::String& parameterId,
                                                   juce::AudioProcessorParameter::Listener* listener)
{
    if (listener == nullptr)
        return;

    if (auto* parameter = findParameter (parameterId))
        parameter->addListener (listener);
}

void ExternalParameterSource::removeRealtimeListener (const juce::String& parameterId,
                                                      juce::AudioProcessorParameter::Listener* listener)
{
    if (listener == nullptr)
        return;

    if (auto* parameter = findParameter (parameterId))
        parameter->removeListener (listener);
}

bool ExternalParameterSource::toggleComparison()
{
    // Taken before the memory's lock: copyState and restoreState take the source's own locks,
    // and the two are never nested.
    const auto current = copyState();
    auto& memory = comparisonMemory();

    std::unique_lock lock (memory.mutex);
    const bool wasA = memory.aActive;
    auto& live = wasA ? memory.sideA : memory.sideB;
    auto& other = wasA ? memory.sideB : memory.sideA;
    // Kept even when the recall below is refused: the side that stays live then holds the values
    // just captured.
    live = current;

    if (other.isValid())
    {
        // A ValueTree is a handle to shared data, so a deep copy is what may be applied after the
        // mutex is released.
        const auto recalled = other.createCopy();
        lock.unlock();

        if (!restoreState (recalled))
            return false;

        lock.lock();
    }
    else
    {
        // First flip, say from A while B was never stored: B gets its own deep copy, so both sides
        // start equal without sharing nodes.
        other = current.createCopy();
    }

    memory.aActive = !wasA;
    return true;
}

void ExternalParameterSource::copyComparisonToOther()
{
    const auto current = copyState();
    auto& memory = comparisonMemory();

    const std::scoped_lock lock (memory.mutex);
    (memory.aActive ? memory.sideB : memory.sideA) = current;
}

bool ExternalParameterSource::isComparisonAActive()
{
    auto& memory = comparisonMemory();
    const std::scoped_lock lock (memory.mutex);
    return memory.aActive;
}

} // namespace qb::parameters
