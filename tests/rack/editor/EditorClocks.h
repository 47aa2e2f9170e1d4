#pragma once

// The refresh clock of a module editor of a known kind, for tests that tick or watch it.

#include "foundation/ui/RefreshClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::test
{
/** `editor`'s refresh clock when it is an `Editor` (whichever name that kind gives its getter);
    null otherwise. */
template<typename Editor>
qb::ui::RefreshClock* clockOf (juce::AudioProcessorEditor& editor)
{
    auto* own = dynamic_cast<Editor*> (&editor);
    if (own == nullptr)
        return nullptr;
    if constexpr (requires { own->getRefreshClock(); })
        return &own->getRefreshClock();
    else
        return &own->refreshClock();
}
} // namespace qb::test
