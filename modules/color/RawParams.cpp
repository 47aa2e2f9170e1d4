/*
 * Turns sixteen raw floats, identified only by their position, into one record; reading through
 * callbacks first fills a local array, then takes the same conversion.
 */
#include "modules/color/RawParams.h"

#include <cmath>

namespace qb::color
{
Parameters parametersFromRaw (const float (&raw)[16]) noexcept
{
    const auto on = [] (float v) { return v >= 0.5f; };

    Parameters p;
    const float style = raw[0];
    // The range is checked before the cast because converting NaN or an out-of-range float to an
    // integer is undefined; 1.9 truncates to 1, while 2.5 falls back.
    p.style =
        (std::isfinite (style) && style >= 0.0f && style <= 2.0f) ? (std::int32_t) style : Style::preamp;
    p.drive = raw[1];
    p.character = raw[2];
    p.dynamics = raw[3];
    p.dynamicsOn = on (raw[4]);
    p.tone = raw[5];
    p.mix = raw[6];
    p.outputDb = raw[7];
    p.compensate = on (raw[8]);
    p.inputDb = raw[9];
    p.lowCutHz = raw[10];
    p.lowCutOn = on (raw[11]);
    p.highCutHz = raw[12];
    p.highCutOn = on (raw[13]);
    p.bypass = on (raw[14]);
    p.autoGain = on (raw[15]);
    return p;
}

Parameters readParameters (const std::array<qb::parameters::RawParameterRead, 16>& reads) noexcept
{
    float raw[16];
    for (size_t i = 0; i < 16; ++i)
        raw[i] = reads[i].read (reads[i].context);
    return parametersFromRaw (raw);
}

} // namespace qb::color
