#pragma once

#include "rack/presets/StoreResult.h"
#include "rack/presets/native/FileIdentity.h"
#include "rack/presets/native/Snapshot.h"

#include <memory>
#include <string>
#include <vector>

namespace qb::rack::presets::native
{
class TrustedBase;

/** The managed preset folder, opened for one store operation. Every name is one path component
    relative to the folder's descriptor. Destroying the root closes the descriptor, which also
    releases a lock taken with lock(). One thread at a time; blocking file I/O (message thread). */
class Root
{
public:
    ~Root();

    /** Identity of the managed folder as opened. */
    FileIdentity identity() const noexcept;

    /** Code 2 when the folder reopened through the base is no longer this folder. */
    StoreResult validatePath() const;

    /** Exclusive advisory lock on the folder, retried every 10 ms for about 2 s. */
    StoreResult lock();

    /** Appends every entry name except "." and ".." in directory order. */
    StoreResult list (std::vector<std::string>& names) const;

    /** Reads a regular, unlinked file of 1 byte to 2 MiB whole; `out` is written on success only. */
    StoreResult read (const std::string& basename, Snapshot& out) const;

    /** Writes `bytes` to a fresh private temporary file, syncs it and reads it back. `tempName`
        is set before the file is created, `out.identity` as soon as it exists. */
    StoreResult stage (const juce::MemoryBlock& bytes, std::string& tempName, Snapshot& out);

    /** Re-checks the staged file and renames it to `to` atomically (replacing only when asked). */
    StoreResult install (const std::string& from, const Snapshot& staged, const std::string& to,
                         bool replace);

    /** Re-reads `basename`, and unlinks it only when it still equals `expected`. */
    StoreResult erase (const std::string& basename, const Snapshot& expected);

    /** Removes the staged file when it is still the one staged; true when it is gone. */
    bool cleanup (const std::string& tempName, const Snapshot& staged) noexcept;

    /** fsync of the managed folder. */
    bool flushDirectory() noexcept;

    Root (const Root&) = delete;
    Root& operator= (const Root&) = delete;

private:
    friend class TrustedBase;
    Root (std::shared_ptr<TrustedBase> base, int fd, FileIdentity identity);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** The single-component rule: not empty, not "." or "..", no "/", "\" or NUL. */
bool isSingleComponent (const std::string& name) noexcept;
} // namespace qb::rack::presets::native
