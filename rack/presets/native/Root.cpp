/*
 * Does the file work of the preset folder through one open folder descriptor, so names are
 * resolved in that folder even if its path changes. stage writes and verifies a temporary file and
 * hands back a Snapshot, install renames it into place if it still matches, and cleanup removes a
 * leftover. erase likewise reads the file again before unlinking it. None of these takes the lock,
 * checks the path or flushes the folder itself, so the caller has to combine them with lock,
 * validatePath and flushDirectory.
 */
#include "rack/presets/native/Root.h"

#include "rack/presets/native/Descriptor.h"
#include "rack/presets/native/FaultInjection.h"
#include "rack/presets/native/TrustedBase.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::rack::presets::native
{
namespace
{
// 2097152 is 2 * 1024 * 1024 bytes; a file of exactly that size still passes in both read and
// stage.
constexpr std::uint64_t kMaxFileBytes = 2097152;
constexpr int kLockStepMs = 10;
constexpr int kLockBudgetMs = 2000;

FileIdentity identityOf (const struct stat& st) noexcept
{
    return {(std::int64_t) st.st_dev, (std::uint64_t) st.st_ino};
}

/** The test seam's answer: when it names an error, errno is set and true returned. */
bool injected (testing::Step step) noexcept
{
    if (const auto error = testing::fault (step); error != 0)
    {
        // Callers put this before the real call with ||, which skips that call, and may then judge
        // errno as if it had failed.
        errno = error;
        return true;
    }
    return false;
}

/** Exclusive rename within one folder: fails with EEXIST when `to` exists. Where the file system
    refuses the no-replace flag, a hard link (which never replaces) and an unlink stand in. */
int renameNoReplace (int dirFd, const char* from, const char* to) noexcept
{
#if defined(__APPLE__)
    return ::renameatx_np (dirFd, from, dirFd, to, RENAME_EXCL);
#else
    if (::renameat2 (dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    // These errors mean that the flag or the call is not supported. Others, EEXIST included, go
    // back with errno intact, because install turns EEXIST into a conflict.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    if (::linkat (dirFd, from, dirFd, to, 0) != 0)
        return -1;
    // The preset is in place; a temporary name that cannot be unlinked only leaves a second link.
    (void) ::unlinkat (dirFd, from, 0);
    return 0;
#endif
}
} // namespace

bool isSingleComponent (const std::string& name) noexcept
{
    // The explicit length of 3 brings the NUL into the set. A std::string can hold one, and
    // c_str() would then end early, so a different name would be opened.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of (std::string_view ("/\\\0", 3)) == std::string::npos;
}

struct Root::Impl
{
    std::shared_ptr<TrustedBase> base;
    Descriptor fd;
    FileIdentity identity;
};

Root::Root (std::shared_ptr<TrustedBase> base, int fd, FileIdentity identity)
    : impl (std::make_unique<Impl>())
{
    impl->base = std::move (base);
    impl->fd.reset (fd);
    impl->identity = identity;
}

Root::~Root() = default;

FileIdentity Root::identity() const noexcept
{
    return impl->identity;
}

StoreResult Root::validatePath() const
{
    StoreResult ignored;
    // The held descriptor follows the folder when it is moved, so a fresh open is needed to see
    // that the path now leads elsewhere.
    const auto fresh = impl->base->openManagedRoot (false, ignored);
    if (fresh == nullptr || fresh->identity() != impl->identity)
        return failure (StoreResult::kConflict, "Trusted base or managed root changed.");
    return {};
}

// flock ties the lock to the open folder, and no method here releases it; it ends when the Root
// closes its descriptor. The attempt does not block and is repeated after 10 ms: while the lock is
// held elsewhere, 200 sleeps bring waitedMs to 2000 and the next refusal gives up.
StoreResult Root::lock()
{
    int waitedMs = 0;
    while (true)
    {
        if (::flock (impl->fd.get(), LOCK_EX | LOCK_NB) == 0)
            return {};
        if (errno == EINTR)
        {
            waitedMs += kLockStepMs;
            continue;
        }
        if (errno != EWOULDBLOCK)
            return failure (StoreResult::kUnwritable, "Cannot lock preset directory.");
        if (waitedMs >= kLockBudgetMs)
            return failure (StoreResult::kUnwritable,
                            "Presets are being saved by another copy of QB Rozu. Try again in a moment.");
        ::usleep ((useconds_t) kLockStepMs * 1000);
        waitedMs += kLockStepMs;
    }
}

StoreResult Root::list (std::vector<std::string>& names) const
{
    // Opens the folder again for a separate read position. closedir also closes the descriptor it
    // works on, which must not be impl->fd.
    const int scanFd = ::openat (impl->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0)
        return failure (StoreResult::kUnreadable, "Cannot open preset directory scan.");

    DIR* dir = ::fdopendir (scanFd);
    if (dir == nullptr)
    {
        ::close (scanFd);
        return failure (StoreResult::kUnreadable, "Cannot list preset directory.");
    }

    // readdir returns null both at the end and on an error, so errno is cleared before every call
    // to tell them apart.
    errno = 0;
    while (const auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);
        if (name != "." && name != "..")
            names.push_back (name);
        errno = 0;
    }
    const int error = errno;
    const int closed = ::closedir (dir);
    if (error != 0 || closed != 0)
        return failure (StoreResult::kUnreadable, "Cannot finish preset directory scan.");
    return {};
}

StoreResult Root::read (const std::string& basename, Snapshot& out) const
{
    if (!isSingleComponent (basename))
        return failure (StoreResult::kUnreadable, "Invalid managed basename.");

    // No-follow: a link is refused (ELOOP). Non-blocking: a FIFO cannot stall the open.
    Descriptor fd (::openat (impl->fd.get(), basename.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
    {
        const int error = errno;
        // A missing file and a symbolic link get their own codes; the plain 5 is the value of
        // kUnreadable.
        return failure (error == ENOENT  ? StoreResult::kMissing
                        : error == ELOOP ? StoreResult::kInvalid
                                         : 5,
                        "Cannot open a regular unlinked preset file.");
    }

    struct stat st
    {
    };
    if (::fstat (fd.get(), &st) != 0)
        return failure (StoreResult::kUnreadable, "Cannot inspect preset file.");
    if (!S_ISREG (st.st_mode))
        return failure (StoreResult::kInvalid, "Preset is not a regular managed file.");
    if (st.st_size <= 0 || (std::uint64_t) st.st_size > kMaxFileBytes)
        return failure (StoreResult::kInvalid, "Preset is empty or exceeds the 2 MiB limit.");

    const auto identity = identityOf (st);
    const auto size = (size_t) st.st_size;
    juce::MemoryBlock bytes (size, false);
    auto* data = static_cast<char*> (bytes.getData());

    for (size_t done = 0; done < size;)
    {
        const auto n = ::read (fd.get(), data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // n is 0 when the file ends before its recorded size, so a file cut short meanwhile is an
        // error.
        if (n <= 0)
            return failure (StoreResult::kUnreadable, "Cannot read complete preset bytes.");
        done += (size_t) n;
    }

    (void) testing::fault (testing::Step::ReadProbe);
    // One more byte is requested after the expected size: a result other than 0 means that the
    // file grew or the read failed.
    char probe;
    ssize_t extra;
    do
        extra = ::read (fd.get(), &probe, 1);
    while (extra < 0 && errno == EINTR);

    struct stat after
    {
    };
    if (extra != 0 || ::fstat (fd.get(), &after) != 0 || identityOf (after) != identity ||
        after.st_size != st.st_size)
        return failure (StoreResult::kConflict, "Preset changed during read.");

    // out is written after the last check, so a failed read leaves it as it was.
    out.identity = identity;
    out.bytes.swapWith (bytes);
    return {};
}

StoreResult Root::stage (const juce::MemoryBlock& bytes, std::string& tempName, Snapshot& out)
{
    if (bytes.getSize() == 0 || bytes.getSize() > kMaxFileBytes)
        return failure (StoreResult::kUnwritable, "Invalid staged preset byte count.");

    // 16 random bytes give 32 hex digits, so the name has 44 characters. It is handed out before
    // the file exists, so the caller can pass it to cleanup after a failure below.
    std::uint8_t random[16];
    ::arc4random_buf (random, sizeof (random));
    tempName =
        (".qbrack-" + juce::String::toHexString (random, (int) sizeof (random), 0) + ".tmp").toStdString();

    Descriptor fd;
    if (!injected (testing::Step::CreateStaged))
        fd.reset (::openat (impl->fd.get(), tempName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st
    {
    };
    if (!fd.valid() || ::fstat (fd.get(), &st) != 0)
        return failure (StoreResult::kUnwritable, "Cannot create staged preset.");
    // Recorded before the first write, so cleanup can recognise the file when a later step fails.
    out.identity = identityOf (st);

    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t done = 0; done < bytes.getSize();)
    {
        const auto n = injected (testing::Step::WriteStaged)
                           ? (ssize_t) -1
                           : ::write (fd.get(), data + done, bytes.getSize() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failure (StoreResult::kUnwritable, "Cannot write complete staged preset.");
        done += (size_t) n;
    }

    if (injected (testing::Step::SyncStaged) || ::fsync (fd.get()) != 0)
        return failure (StoreResult::kUnwritable, "Cannot flush complete staged preset.");
    if (injected (testing::Step::CloseStaged))
        return failure (StoreResult::kUnwritable, "Cannot close staged preset.");
    // close can report a delayed write error, so its result counts.
    if (fd.reset() != 0)
        return failure (StoreResult::kUnwritable, "Cannot close staged preset.");

    Snapshot readBack;
    // Reading by name proves both that the name still leads to the file created above and that its
    // bytes match.
    if (!read (tempName, readBack).ok() || readBack.identity != out.identity || readBack.bytes != bytes)
        return failure (StoreResult::kUnwritable, "Staged preset read-back does not match.");

    out = std::move (readBack);
    return {};
}

StoreResult Root::install (const std::string& from, const Snapshot& staged, const std::string& to,
                           bool replace)
{
    if (!isSingleComponent (from) || !isSingleComponent (to))
        return failure (StoreResult::kUnwritable, "Invalid managed basename.");

    Snapshot current;
    if (!read (from, current).ok() || !(current == staged))
        return failure (StoreResult::kConflict, "Staged preset changed.");

    int result = -1;
    if (!injected (testing::Step::Rename))
        result = replace ? ::renameat (impl->fd.get(), from.c_str(), impl->fd.get(), to.c_str())
                         : renameNoReplace (impl->fd.get(), from.c_str(), to.c_str());
    // With replace false, an existing target gives EEXIST and so kConflict; with replace true, the
    // rename takes its place.
    if (result != 0)
        return failure (errno == EEXIST ? StoreResult::kConflict : StoreResult::kUnwritable,
                        "Cannot atomically install staged preset.");
    return {};
}

StoreResult Root::erase (const std::string& basename, const Snapshot& expected)
{
    Snapshot current;
    // A preset that is already gone, or cannot be read, also counts as a conflict.
    if (!read (basename, current).ok() || !(current == expected))
        return failure (StoreResult::kConflict, "Preset changed before deletion.");
    if (injected (testing::Step::Unlink) || ::unlinkat (impl->fd.get(), basename.c_str(), 0) != 0)
        return failure (StoreResult::kUnwritable, "Cannot delete preset.");
    return {};
}

bool Root::cleanup (const std::string& tempName, const Snapshot& staged) noexcept
{
    if (tempName.empty())
        return true;
    if (!isSingleComponent (tempName))
        return false;

    struct stat st
    {
    };
    // A name that no longer exists counts as success, which is the usual state after install has
    // renamed the file.
    if (::fstatat (impl->fd.get(), tempName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Compares identity without bytes, because a stage that failed midway leaves a partial file
    // that must still be removable. A different file under the same name is left alone.
    if (!S_ISREG (st.st_mode) || identityOf (st) != staged.identity)
        return false;
    return !injected (testing::Step::Unlink) && ::unlinkat (impl->fd.get(), tempName.c_str(), 0) == 0;
}

// fsync of the staged file covers its contents but not its folder entry, so a rename or unlink
// needs this step to last through a crash.
bool Root::flushDirectory() noexcept
{
    return !injected (testing::Step::SyncDirectory) && ::fsync (impl->fd.get()) == 0;
}
} // namespace qb::rack::presets::native
