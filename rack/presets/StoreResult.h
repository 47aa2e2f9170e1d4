#pragma once

#include <juce_core/juce_core.h>

namespace qb::rack::presets
{
/** Outcome of every chain preset file and store operation. */
struct StoreResult
{
    // The codes, kept as plain numbers (callers and tests compare them).
    static constexpr int kDone = 0;
    static constexpr int kNameRefused = 1;
    static constexpr int kConflict = 2; ///< changed, conflicting or of another store
    static constexpr int kInvalid = 3;  ///< invalid file or content
    static constexpr int kMissing = 4;
    static constexpr int kUnreadable = 5; ///< cannot inspect or read
    static constexpr int kUnwritable = 6; ///< cannot write, lock, install or delete
    static constexpr int kNotConfirmed = 7;

    int code = kDone;
    juce::String message;           ///< user-facing text; empty on plain success
    bool cleanupIncomplete = false; ///< set when a change or a cleanup could not be fully verified

    bool ok() const noexcept { return code == kDone; }
};

/** A failed store operation: its code (StoreResult::k…) and user-facing text. */
inline StoreResult failure (int code, const juce::String& message)
{
    return {code, message, false};
}
} // namespace qb::rack::presets
