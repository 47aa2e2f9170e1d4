// CPU cost of the Delay: the DSP core per voice, at 48 kHz stereo in 512-sample blocks.
#include "bench/support/BenchSupport.h"
#include "modules/delay/DelayCore.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

qbdelay_m2::Parameters benchParameters (int voice)
{
    qbdelay_m2::Parameters p;
    p.voice = voice;
    p.mode = qbdelay_m2::Mode::pingPong;
    p.timeSeconds = p.rightTimeSeconds = 0.375;
    p.feedback = 0.5 * 0.98;
    p.mix = 0.3;
    p.drive = 0.2;
    p.motion = 0.25;
    p.age = 0.35;
    p.motionRateHz = 0.6;
    p.lowCutHz = 150.0;
    p.highCutHz = 6000.0;
    p.duck = 0.3;
    p.duckRecoverySeconds = 0.25;
    p.equalPowerMix = p.pingPongGainStaging = p.stagedDrive = p.driveFollow = p.duckRelative = true;
    p.driveTrim = 1.5;
    p.driveAntiAlias = 5;
    return p;
}

void coreVoice (benchmark::State& state)
{
    const auto voice = (int) state.range (0);
    auto core = std::make_unique<qbdelay_m2::DelayCore>();
    core->prepare (kRate, 6.0);
    const auto parameters = benchParameters (voice);
    core->setParameters (parameters);

    std::vector<double> left (kBlock), right (kBlock);
    for (int n = 0; n < kBlock; ++n)
    {
        left[(size_t) n] = 0.3 * std::sin (2.0 * 3.14159265358979 * 220.0 * n / kRate);
        right[(size_t) n] = 0.3 * std::sin (2.0 * 3.14159265358979 * 330.0 * n / kRate);
    }

    double sink = 0.0;
    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            if (n % 32 == 0)
                core->setParameters (parameters);
            const auto f = core->processFrame (left[(size_t) n], right[(size_t) n], 2, 2);
            sink += f.left + f.right;
        }
        benchmark::DoNotOptimize (sink);
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}
} // namespace

BENCHMARK (coreVoice)->ArgName ("voice")->Arg (0)->Arg (1)->Arg (2);
