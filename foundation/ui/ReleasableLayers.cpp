#include "foundation/ui/ReleasableLayers.h"

namespace qb::ui
{
void releaseLayers (juce::Component& root)
{
    if (auto* view = dynamic_cast<ReleasableLayers*> (&root))
        view->releaseLayers();
    if (auto* cached = root.getCachedComponentImage())
        cached->releaseResources();
    for (auto* child : root.getChildren())
        releaseLayers (*child);
}

} // namespace qb::ui
