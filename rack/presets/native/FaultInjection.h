#pragma once

namespace qb::rack::presets::native::testing
{
/** Points in the file operations where tests can act (move folders, replace files) or make the
    next system call fail. Never set in the product. */
enum class Step
{
    ReadProbe,    ///< after a read has its bytes, before it probes for more (answer ignored)
    CreateStaged, ///< before the temporary file is created
    WriteStaged,  ///< before each write of staged bytes
    SyncStaged,   ///< before fsync of the staged file
    CloseStaged,  ///< before close of the staged file
    Rename,       ///< before the staged file is renamed into place
    Unlink,       ///< before a preset or temporary file is unlinked
    SyncDirectory ///< before fsync of the managed folder
};

/** Returns 0 to let the call run, or an errno value to make it fail with that error. */
using FaultHook = int (*) (Step step, void* context);

/** Installs (or, with null, removes) the hook. Tests only; not thread-safe. */
void setFaultHook (FaultHook hook, void* context) noexcept;

/** The hook's answer for `step` (0 without a hook). */
int fault (Step step) noexcept;
} // namespace qb::rack::presets::native::testing
