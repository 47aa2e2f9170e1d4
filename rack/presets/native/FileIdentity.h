#pragma once

#include <cstdint>

namespace qb::rack::presets::native
{
/** Identity of a file or folder as the system reports it (st_dev, st_ino). Identity alone never
    proves a file unchanged; it is always paired with the file's bytes. */
struct FileIdentity
{
    std::int64_t device = 0;
    std::uint64_t inode = 0;

    bool operator== (const FileIdentity&) const = default;
};
} // namespace qb::rack::presets::native
