#pragma once

#include "foundation/analysis/TwoLaneFifo.h"

namespace deess::analysis
{
/** Waveform stream to the De-Ess waveform view: lane A the mono input sample, lane B the
    block's gain reduction in dB. */
using WaveformFifo = qb::analysis::TwoLaneFifo;
} // namespace deess::analysis
