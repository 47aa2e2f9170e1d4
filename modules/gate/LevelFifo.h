#pragma once

#include "foundation/analysis/TwoLaneFifo.h"

namespace gate::analysis
{
/** Level stream to the Gate activity lane: lane A the detector level, lane B the detector
    level minus the block's gain reduction, both in dB. */
using LevelFifo = qb::analysis::TwoLaneFifo;
} // namespace gate::analysis
