/*
 * Turns the cached reads into one GateParams value: the fresh struct brings the defaults, then
 * each read may replace one field.
 */
#include "modules/gate/RawParams.h"

namespace gate
{
using qb::parameters::readInto;

model::GateParams buildParams (const RawParams& raw) noexcept
{
    model::GateParams p;
    readInto (raw.thresholdDb, p.thresholdDb);
    readInto (raw.ratio, p.ratio);
    readInto (raw.rangeDb, p.rangeDb);
    readInto (raw.kneeDb, p.kneeDb);
    readInto (raw.attackMs, p.attackMs);
    readInto (raw.holdMs, p.holdMs);
    readInto (raw.releaseMs, p.releaseMs);
    readInto (raw.lookaheadMs, p.lookaheadMs);
    // Names differ across this step: scLowHz and scHighHz fill the key cuts, so check the pairing
    // by hand.
    readInto (raw.scLowHz, p.keyLowCutHz);
    readInto (raw.scHighHz, p.keyHighCutHz);
    readInto (raw.scGainDb, p.sidechainGainDb);
    readInto (raw.hysteresisDb, p.hysteresisDb);
    readInto (raw.outputDb, p.outputDb);
    readInto (raw.detectMode, p.detectMode);
    readInto (raw.scSource, p.keySource);
    readInto (raw.releaseSlope, p.releaseShape);
    return p;
}
} // namespace gate
