/*
 * Collects one block's parameter values into a plain struct.
 */
#include "modules/deess/RawParams.h"

namespace deess
{
using qb::parameters::readInto;

model::DeEssParams buildParams (const RawParams& raw) noexcept
{
    // Fields are paired by hand, so a parameter added to both structs also needs a line here;
    // without it the code still compiles and the field keeps its default.
    model::DeEssParams p;
    readInto (raw.rangeDb, p.rangeDb);
    readInto (raw.releaseMs, p.releaseMs);
    readInto (raw.character, p.character);
    readInto (raw.bandLowHz, p.bandLowHz);
    readInto (raw.bandHighHz, p.bandHighHz);
    readInto (raw.detectMode, p.detectMode);
    readInto (raw.bandMode, p.bandMode);
    readInto (raw.channelMode, p.channelMode);
    readInto (raw.thresholdDb, p.thresholdDb);
    readInto (raw.lookaheadMs, p.lookaheadMs);
    readInto (raw.attackMs, p.attackMs);
    readInto (raw.stereoLink, p.stereoLink);
    readInto (raw.mix, p.mix);
    readInto (raw.outputDb, p.outputDb);
    return p;
}
} // namespace deess
