#pragma once

#include <juce_core/juce_core.h>

namespace qb::rack::presets
{
/** Outcome of every chain preset file and store operation. Codes: 0 done, 1 name refused,
    2 changed, conflicting or of another store, 3 invalid file or content, 4 missing, 5 cannot
    inspect or read, 6 cannot write, lock, install or delete, 7 not confirmed. */
struct StoreResult
{
    int code = 0;
    juce::String message;           ///< user-facing text; empty on plain success
    bool cleanupIncomplete = false; ///< set when a change or a cleanup could not be fully verified

    bool ok() const noexcept { return code == 0; }
};
} // namespace qb::rack::presets
