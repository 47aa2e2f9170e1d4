#pragma once

// What the Gate editor tests share: a Gate processor on a layout source (the rack's shape),
// prepared stereo at 48 kHz in 512-sample blocks with the sidechain off; a temporary HOME for the
// preference file; a hand-driven clock; drum hits over a noise floor fed through the processor.

#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterLayout.h"
#include "tests/support/ModuleUiFixture.h"

#include <vector>

namespace qb::test
{
struct GateUiFixture : ModuleUiFixture<gate::GateProcessor, gate::createParameterLayout, true>
{
    /** Drum hits peaking near −12 dBFS over a −55 dBFS noise floor: the gate opens on each hit and
        closes between them. */
    std::vector<float> drums (double seconds) const
    {
        auto signal = kickBursts (seconds, rate, 0.75);
        const auto floor = noise ((int) signal.size(), 7, (float) dbToGain (-55.0));
        const auto hits = (float) dbToGain (-10.0);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = signal[i] * hits + floor[i];
        return signal;
    }
};
} // namespace qb::test
