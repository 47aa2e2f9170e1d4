#pragma once

#include <array>

namespace qb::ui::model
{
/** One size of a module editor's area: its name in size choosers and its width and height in
    pixels. The rack window adds its own header, strip and footer around it. */
struct SizePreset
{
    const char* name;
    int width;
    int height;
};

/** The three sizes every editor offers, smallest first. */
inline constexpr std::array<SizePreset, 3> kSizePresets{{
    {"Small", 800, 480},
    {"Medium", 1100, 600},
    {"Large", 1300, 720},
}};

} // namespace qb::ui::model
