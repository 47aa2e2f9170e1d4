/*
 * Keeps the recall brackets of the chain's modules paired, compares two plans by what is heard of
 * them, and writes the running modules' own values into captured sessions. An entry built for this
 * plan has isNew set while its creation bracket is open. The first external recall or the
 * destructor, whichever comes first, closes the bracket and clears the flag, so it is closed once.
 */
#include "rack/engine/AudioPlan.h"

#include "rack/engine/runtime/NativeCapture.h"

#include <stdexcept>

namespace qb::rack
{
RackV3Processor::AudioPlan::AudioPlan (runtime::ParameterAuthority& a, Frame& f,
                                       const schema::DescriptorTable& d)
    : authority (&a)
    , frame (&f)
    , descriptors (&d)
{
}

RackV3Processor::AudioPlan::~AudioPlan()
{
    for (auto& entry : entries)
    {
        if (entry.isNew)
        {
            entry.isNew = false;
            entry.instance->module->endExternalRecall();
        }
    }
    entries.clear();
}

bool RackV3Processor::AudioPlan::sameAudibleChain (const AudioPlan& other) const noexcept
{
    // A null power reads as 0 and so counts as off. Gain and target must both be exactly 0: an
    // entry still fading out, say at gain 0.2, is compared like an audible one.
    const auto silent = [] (const Entry& e) {
        return !isOn (e.power) && e.instance->moduleStage.gain == 0.0f &&
               e.instance->moduleStage.target == 0.0f;
    };

    size_t i = 0, j = 0;
    for (;;)
    {
        while (i < entries.size() && silent (entries[i]))
            ++i;
        while (j < other.entries.size() && silent (other.entries[j]))
            ++j;
        // Chains A, silent B, C and A, C match: B is skipped and both indices reach their ends
        // together.
        if (i == entries.size() || j == other.entries.size())
            return i == entries.size() && j == other.entries.size();
        if (entries[i].instance != other.entries[j].instance ||
            normalised (entries[i].power) != normalised (other.entries[j].power))
            return false;
        ++i;
        ++j;
    }
}

void RackV3Processor::AudioPlan::adjustCapturedState (schema::SessionState& state)
{
    for (const auto& entry : entries)
    {
        if (entry.identity.type != schema::ModuleType::Delay)
            continue;

        // Each step reads what the one before wrote: source values into the state, a tree from
        // that state, the module's changes to the tree, then the tree back into the state.
        authority->projectProcessorCapture (*entry.instance->source, *frame, state);
        auto tree = runtime::nativeStateForCapture (state, entry.identity, *descriptors);
        entry.instance->module->applyPendingConversions (tree);
        if (!runtime::projectNativeCapture (tree, entry.identity, *descriptors, state))
            throw std::logic_error ("Invalid native capture adjustment");
    }
}

void RackV3Processor::AudioPlan::beginExternalRecall (const BankFlags& banks)
{
    // Recall brackets open before creation brackets close, so a new module in a flagged bank is
    // never outside both.
    for (auto& entry : entries)
        if (banks[(size_t) bankOf (entry.identity)])
            entry.instance->module->beginExternalRecall();

    for (auto& entry : entries)
    {
        if (entry.isNew)
        {
            entry.isNew = false;
            entry.instance->module->endExternalRecall();
        }
    }
}

void RackV3Processor::AudioPlan::endExternalRecall (const BankFlags& banks)
{
    for (auto& entry : entries)
        if (banks[(size_t) bankOf (entry.identity)])
            entry.instance->module->endExternalRecall();
}

void RackV3Processor::AudioPlan::syncUiFromSource (Identity identity)
{
    for (auto& entry : entries)
    {
        if (entry.identity == identity)
        {
            entry.instance->module->syncUiFromSource();
            return;
        }
    }
}

} // namespace qb::rack
