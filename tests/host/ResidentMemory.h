#pragma once

// What this process holds in memory, for the tests that compare what one plug-in instance costs
// with what an ordinary one does.

#include <cstdint>
#include <fstream>
#include <string>

namespace qb::test
{
inline constexpr std::int64_t kMiB = 1024 * 1024;

/** How much more than an ordinary instance one may cost before it counts as grown. AddressSanitizer
    keeps freed memory resident for a while, so its builds measure with more noise; an instance
    prepared for a whole announced million-frame block costs hundreds of MiB either way. */
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::int64_t kResidentAllowance = 48 * kMiB;
#else
inline constexpr std::int64_t kResidentAllowance = 8 * kMiB;
#endif

/** The figure /proc/self/status gives for `key` (as "VmRSS:", "RssAnon:"), in bytes; -1 when
    /proc does not say. */
inline std::int64_t statusBytes (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    std::string name;
    while (status >> name)
    {
        if (name == key)
        {
            std::int64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        std::getline (status, name);
    }
    return -1;
}

/** Resident memory of this process, in bytes (VmRSS); -1 when /proc does not say. */
inline std::int64_t residentBytes()
{
    return statusBytes ("VmRSS:");
}
} // namespace qb::test
