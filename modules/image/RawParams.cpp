/*
 * Samples the four parameter reads into one by-value snapshot; the isComplete() guards run first,
 * so an incomplete read is never called.
 */
#include "modules/image/RawParams.h"

namespace qb::image
{
ParamsSnapshot buildParamsSnapshot (const RawParams& raw) noexcept
{
    ParamsSnapshot s;
    if (raw.width.isComplete())
        s.width = raw.width();
    if (raw.monoHz.isComplete())
        s.monoHz = raw.monoHz();
    if (raw.balance.isComplete())
        s.balance = raw.balance();
    if (raw.bypass.isComplete())
        s.bypass = raw.bypass() >= 0.5f;
    return s;
}
} // namespace qb::image
