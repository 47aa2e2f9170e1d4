#pragma once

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

} // namespace qb::color
