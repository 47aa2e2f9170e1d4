#pragma once

#include "foundation/parameters/RawParameterRead.h"

#include <array>
#include <cstdint>

namespace qb::color
{
/** The saturation style. */
enum Style : std::int32_t
{
    preamp = 0,
    tube = 1,
    tape = 2
};

/** The sixteen Color values of one block, in plain units, built on the stack once per block
    and handed to the engine (which sanitises them). */
struct Parameters
{
    std::int32_t style = Style::preamp;
    float drive = 0.25f;
    float character = 0.0f;
    float tone = 0.0f;
    float dynamics = 0.0f;
    bool dynamicsOn = false;
    float mix = 1.0f;
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    float lowCutHz = 20.0f;
    float highCutHz = 20000.0f;
    bool compensate = false;
    bool lowCutOn = false;
    bool highCutOn = false;
    bool bypass = false;
    bool autoGain = false;
};

/** The raw values in layout order (see ParameterLayout.h) turned into one record: style
    truncated when finite and within 0..2, else Preamp; switches on at 0.5 and above (NaN off);
    continuous values copied unchanged. */
Parameters parametersFromRaw (const float (&raw)[16]) noexcept;

/** Calls each of the sixteen readers once, in layout order, and converts as parametersFromRaw.
    Audio thread: no allocation, no lock. Every reader must be complete. */
Parameters readParameters (const std::array<qb::parameters::RawParameterRead, 16>& reads) noexcept;

} // namespace qb::color
