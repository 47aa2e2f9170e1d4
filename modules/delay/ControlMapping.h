#pragma once

#include "modules/delay/CoreParameters.h"
#include "modules/delay/RawValues.h"

namespace qbdelay_m3
{
/** The core's settings for the Delay's 24 plain values at a tempo and sample rate. Pure, any
    thread: the processor calls it every 32 samples, and whatever shows a time, a cut or a
    recovery computes it the same way. Never fails; out-of-range values are clamped here (choice
    indices) or by the core. */
qbdelay_m2::Parameters toCoreParameters (const RawValues& values, double bpm, double sampleRate) noexcept;

} // namespace qbdelay_m3
