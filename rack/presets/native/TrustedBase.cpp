/*
 * Pins the application-data folder as an open descriptor and reaches the managed preset folder
 * from it one component at a time. Pinning stores the path, the descriptor and the folder's
 * identity together. Each later opening first compares what the path names now with that stored
 * identity, then walks from a duplicate of the pinned descriptor, so the path serves for the
 * comparison and for messages but not for the walk. The last descriptor of the walk passes to the
 * Root, along with shared ownership of the base.
 */
#include "rack/presets/native/TrustedBase.h"

#include "rack/presets/native/Descriptor.h"
#include "rack/presets/native/Root.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>

namespace qb::rack::presets::native
{
namespace
{
constexpr const char* kComponents[] = {"QuillbrookRack", "Chain Presets"};

FileIdentity identityOf (const struct stat& st) noexcept
{
    // Device and inode together identify a folder whatever path led to it. While a descriptor to
    // it stays open the inode cannot be given to another folder, so equal pairs mean the same
    // folder.
    return {(std::int64_t) st.st_dev, (std::uint64_t) st.st_ino};
}

/** `text` followed by the folder's path in quotation marks, for messages the user reads. */
juce::String quoted (const char* text, const juce::File& folder)
{
    return juce::String (text) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) +
           folder.getFullPathName() + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}

/** Opens the base by its path exactly as pin does and reports its identity. */
bool openBaseByPath (const juce::File& path, Descriptor& fd, FileIdentity& identity)
{
    fd.reset (::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st
    {
    };
    if (::fstat (fd.get(), &st) != 0)
        return false;
    identity = identityOf (st);
    return true;
}
} // namespace

struct TrustedBase::Impl
{
    juce::File path;
    Descriptor fd;
    FileIdentity identity;
    std::mutex mutex;
};

TrustedBase::TrustedBase()
    : impl (std::make_unique<Impl>())
{
}
TrustedBase::~TrustedBase() = default;

std::shared_ptr<TrustedBase> TrustedBase::pin (const juce::File& base, StoreResult& out)
{
    std::shared_ptr<TrustedBase> pinned (new TrustedBase());
    pinned->impl->path = base;
    // The error is copied before the message is built, since building strings may change errno. It
    // may come from open or from fstat.
    errno = 0;
    if (!openBaseByPath (base, pinned->impl->fd, pinned->impl->identity))
    {
        const int error = errno;
        out = error == ENOENT
                  ? failure (StoreResult::kMissing, quoted ("The folder ", base) + " does not exist yet.")
                  : failure (StoreResult::kUnreadable, quoted ("Cannot open the folder ", base) + " (" +
                                                           juce::String (std::strerror (error)) + ").");
        return {};
    }
    out = {};
    return pinned;
}

std::unique_ptr<Root> TrustedBase::openManagedRoot (bool create, StoreResult& out)
{
    const std::lock_guard<std::mutex> guard (impl->mutex);

    {
        // This second descriptor serves only the comparison and ends with the block. If the folder
        // was renamed and another now stands at the path, the inodes differ and the result is a
        // conflict; a path that no longer opens gives the same result.
        Descriptor again;
        FileIdentity identity;
        if (!openBaseByPath (impl->path, again, identity) || identity != impl->identity)
        {
            out = failure (StoreResult::kConflict, "Trusted application-data base changed.");
            return {};
        }
    }

    // The walk replaces `current` at each component, so it starts from a duplicate and the pinned
    // descriptor stays open for the next call.
    Descriptor current (::fcntl (impl->fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid())
    {
        out = failure (StoreResult::kUnreadable, "Cannot duplicate pinned directory handle.");
        return {};
    }

    auto createdPath = impl->path;
    for (const auto* component : kComponents)
    {
        if (!isSingleComponent (component))
        {
            out = failure (StoreResult::kUnreadable, "Invalid managed directory component.");
            return {};
        }

        const auto openComponent = [&]
        { return ::openat (current.get(), component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
        Descriptor next (openComponent());
        int error = next.valid() ? 0 : errno;
        if (error == ENOENT && create)
        {
            // EEXIST is accepted because another process may create the folder between the two
            // calls. The reopening below then decides, and still refuses a link or a plain file.
            if (::mkdirat (current.get(), component, 0700) != 0 && errno != EEXIST)
            {
                const int mkdirError = errno;
                out = failure (StoreResult::kUnwritable,
                               quoted ("Cannot create the folder ", createdPath.getChildFile (component)) +
                                   " (" + juce::String (std::strerror (mkdirError)) + ").");
                return {};
            }
            next.reset (openComponent());
            error = next.valid() ? 0 : errno;
        }
        if (!next.valid())
        {
            out = failure (error == ENOENT ? StoreResult::kMissing : StoreResult::kUnreadable,
                           "Managed directory is missing, linked, or unreadable.");
            return {};
        }
        current = std::move (next);
        createdPath = createdPath.getChildFile (component);
    }

    struct stat st
    {
    };
    // Identity is taken from the open descriptor, not from a path, so it describes the very folder
    // handed to the Root.
    if (::fstat (current.get(), &st) != 0)
    {
        out = failure (StoreResult::kUnreadable, "Cannot identify managed preset root.");
        return {};
    }

    out = {};
    return std::unique_ptr<Root> (new Root (shared_from_this(), current.release(), identityOf (st)));
}
} // namespace qb::rack::presets::native
