#pragma once

#include <unistd.h>

namespace qb::rack::presets::native
{
/** Owns one raw file descriptor and closes it (when not negative) on every way out. */
class Descriptor
{
public:
    Descriptor() noexcept = default;
    explicit Descriptor (int fdToOwn) noexcept
        : fd (fdToOwn)
    {
    }
    ~Descriptor() { reset(); }

    Descriptor (Descriptor&& other) noexcept
        : fd (other.release())
    {
    }
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        if (this != &other)
            reset (other.release());
        return *this;
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int get() const noexcept { return fd; }
    bool valid() const noexcept { return fd >= 0; }

    /** Gives up ownership without closing. */
    int release() noexcept
    {
        const auto f = fd;
        fd = -1;
        return f;
    }

    /** Closes the held descriptor (if any) and takes `fdToOwn`. Returns the close result. */
    int reset (int fdToOwn = -1) noexcept
    {
        int result = 0;
        if (fd >= 0)
            result = ::close (fd);
        fd = fdToOwn;
        return result;
    }

private:
    int fd = -1;
};
} // namespace qb::rack::presets::native
