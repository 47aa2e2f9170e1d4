/*
 * Looks up the parent chain for a display switch, so a value near the component overrides one
 * further out.
 */
#include "foundation/ui/InterfaceIds.h"

namespace qb::ui
{
bool isProcessingDisplayEnabled (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto* value = c->getProperties().getVarPointer (processingDisplayProperty))
            return static_cast<bool> (*value);
    return true;
}

} // namespace qb::ui
