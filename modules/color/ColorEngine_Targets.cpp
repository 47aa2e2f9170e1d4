#include "modules/color/ColorEngine.h"

#include "modules/color/ColorEngine_Impl.h"
#include "modules/color/GainCalibration.h"

#include <cmath>

namespace qb::color
{
namespace
{
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

float limited (float v, float fallback, float lo, float hi) noexcept
{
    return std::clamp (finiteOr (v, fallback), lo, hi);
}

Parameters sanitise (const Parameters& p) noexcept
{
    Parameters s = p;
    s.style = (p.style >= 0 && p.style <= 2) ? p.style : 0;
    s.drive = limited (p.drive, 0.25f, 0.0f, 1.0f);
    s.character = limited (p.character, 0.0f, -1.0f, 1.0f);
    s.tone = limited (p.tone, 0.0f, -1.0f, 1.0f);
    s.dynamics = limited (p.dynamics, 0.0f, -1.0f, 1.0f);
    s.mix = limited (p.mix, 1.0f, 0.0f, 1.0f);
    s.inputDb = limited (p.inputDb, 0.0f, -18.0f, 18.0f);
    s.outputDb = limited (p.outputDb, 0.0f, -18.0f, 18.0f);
    s.lowCutHz = limited (p.lowCutHz, 20.0f, 20.0f, 350.0f);
    s.highCutHz = limited (p.highCutHz, 20000.0f, 3000.0f, 20000.0f);
    return s;
}

// Whether moving from `o` to `n` changes what the saturation hears (and so restarts the auto
// gain's fast adaptation). Output trim, bypass and the auto gain switch alone do not.
bool audibleChange (const Parameters& n, const Parameters& o) noexcept
{
    if (n.style != o.style || n.drive != o.drive || n.character != o.character || n.tone != o.tone ||
        n.mix != o.mix || n.inputDb != o.inputDb || n.lowCutOn != o.lowCutOn || n.highCutOn != o.highCutOn)
        return true;
    if (n.dynamicsOn != o.dynamicsOn)
        return true;
    if (n.dynamics != o.dynamics && (n.dynamicsOn || o.dynamicsOn))
        return true;
    if (n.lowCutHz != o.lowCutHz && (n.lowCutOn || o.lowCutOn))
        return true;
    if (n.highCutHz != o.highCutHz && (n.highCutOn || o.highCutOn))
        return true;
    return n.compensate != o.compensate;
}
} // namespace

void ColorEngine::setParameters (const Parameters& raw) noexcept
{
    auto& s = *impl;
    const Parameters p = sanitise (raw);

    if (audibleChange (p, s.params))
        s.autoGain.rearm();

    s.params = p;

    s.driveRamp.setTarget (p.drive);
    s.characterRamp.setTarget (p.character);
    s.toneRamp.setTarget (p.tone);
    s.mixRamp.setTarget (p.mix);
    s.inputDbRamp.setTarget (p.inputDb);
    s.outputDbRamp.setTarget (p.outputDb);
    s.bypassRamp.setTarget (p.bypass ? 1.0 : 0.0);
    s.lowCutHzRamp.setTarget (p.lowCutHz);
    s.highCutHzRamp.setTarget (p.highCutHz);
    s.lowCutOnRamp.setTarget (p.lowCutOn ? 1.0 : 0.0);
    s.highCutOnRamp.setTarget (p.highCutOn ? 1.0 : 0.0);
    s.compensateRamp.setTarget (p.compensate ? 1.0 : 0.0);

    s.dynamics.setAmount (p.dynamics < -1.0f ? -1.0 : std::min ((double) p.dynamics, 1.0));
    s.dynamics.setEnable (p.dynamicsOn ? 1.0 : 0.0);

    const double wanted = (p.autoGain && p.mix > 0.0f && !p.bypass) ? 1.0 : 0.0;
    if (wanted != s.autoGain.amountTarget)
    {
        s.autoGain.switchOn (wanted == 1.0);
        if (wanted == 1.0)
            s.autoGain.rearm();
    }
}

float ColorEngine::Impl::calibration (std::int32_t style, float d, float c) noexcept
{
    if (d == calibrationDrive[style] && c == calibrationCharacter[style])
        return calibrationGain[style];

    if (d != calibrationDrive[style])
    {
        constexpr float lift[3] = {3.0f, 6.0f, 2.0f};
        const float h = std::clamp (std::isfinite (d) ? d : 0.25f, 0.0f, 1.0f);
        const float m = std::max (0.0f, (h - 0.25f) / 0.75f);
        const float o = std::clamp (4.0f * h, 0.0f, 1.0f);
        const float db = (float) (lift[style] * m * m + (3.0f - 2.0f * o) * o * o);
        driveTrim[style] = (float) std::pow (10.0, (double) db / 20.0);
    }

    calibrationDrive[style] = d;
    calibrationCharacter[style] = c;

    const auto& t = gainCalibration[style];
    const float a = 32.0f * d;
    const int row = std::min ((int) a, 31);
    const float fa = a - (float) row;
    const float b = 2.0f * (c + 1.0f);
    const int col = std::min ((int) b, 3);
    const float fb = b - (float) col;
    const float lower = t[row][col] + (t[row][col + 1] - t[row][col]) * fb;
    const float upper = t[row + 1][col] + (t[row + 1][col + 1] - t[row + 1][col]) * fb;
    const float gain = upper * fa + (1.0f - fa) * lower;
    calibrationGain[style] = gain;
    return gain;
}

} // namespace qb::color
