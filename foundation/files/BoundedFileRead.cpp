#include "foundation/files/BoundedFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::files
{
bool readRegularFileBounded (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;
    // Non-blocking open: a FIFO must not wait for a writer. The descriptor is then checked to be
    // a regular file before anything is read from it.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info
    {
    };
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (std::size_t) info.st_size <= maxBytes;
    juce::MemoryBlock data;
    if (ok)
    {
        data.setSize (maxBytes + 1);
        std::size_t total = 0;
        while (total <= maxBytes)
        {
            const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, maxBytes + 1 - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            total += (std::size_t) got;
        }
        ok = ok && total <= maxBytes;
        data.setSize (total);
    }
    ::close (fd);
    if (ok)
        out = std::move (data);
    return ok;
}

} // namespace qb::files
