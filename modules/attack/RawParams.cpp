/*
 * Turns the cached parameter reads into one plain struct of values that the processor can use for
 * a whole block. Each field is overwritten only when its read is complete.
 */
#include "modules/attack/RawParams.h"

namespace qb::attack
{
namespace
{
void readInto (const qb::parameters::RawParameterRead& read, float& field) noexcept
{
    if (read.isComplete())
        field = read();
}

// A value of exactly 0.5 counts as on; 0.49 counts as off.
void readInto (const qb::parameters::RawParameterRead& read, bool& field) noexcept
{
    if (read.isComplete())
        field = read() >= 0.5f;
}
} // namespace

ParamsSnapshot buildParamsSnapshot (const RawParams& raw) noexcept
{
    // Starts with the struct's defaults, so an incomplete split1 read leaves 150 Hz.
    ParamsSnapshot s;
    for (size_t b = 0; b < 4; ++b)
    {
        readInto (raw.bands[b].attack, s.bands[b].attack);
        readInto (raw.bands[b].sustain, s.bands[b].sustain);
        readInto (raw.bands[b].sens, s.bands[b].sens);
        readInto (raw.bands[b].on, s.bands[b].on);
    }
    readInto (raw.split1, s.split1);
    readInto (raw.split2, s.split2);
    readInto (raw.split3, s.split3);
    readInto (raw.mix, s.mix);
    readInto (raw.bypass, s.bypass);
    return s;
}
} // namespace qb::attack
