// A bit-exact fingerprint of the Delay's core: guards refactors of the per-frame code, which must
// not change a single bit (the reference-output test allows 1e-6). One long render walks through
// every path of processFrame and setParameters: the three voices and their crossfades, all four
// routings and the fades between them, time changes during a tap fade, character glides and
// jumps (with a retarget queued behind a jump), drive with and without Grit in each anti-alias
// mode, tilt on and off, cuts, ducking, both clears, mono and one-in-two-out channel counts,
// non-finite and huge input, and 2x character. Recorded with this build's compiler and flags
// (x86-64, no floating-point contraction); a deliberate change of the sound records a new value.
#include "modules/delay/DelayCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
using qbdelay_m2::DelayCore;
using qbdelay_m2::Mode;
using qbdelay_m2::Parameters;

/** FNV-1a over the bit patterns of doubles. */
struct Fingerprint
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    void add (double value) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        for (int byte = 0; byte < 8; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
};

/** One stretch of the render: settings given every 32 frames, a channel layout, an optional
    clear at its start. */
struct Stretch
{
    Parameters parameters;
    int frames = 0;
    int numInputs = 2, numOutputs = 2;
    int clear = 0; // 1 audible, 2 silent
};

Parameters base()
{
    Parameters p;
    p.timeSeconds = p.rightTimeSeconds = 0.05;
    p.feedback = 0.7;
    p.mix = 0.6;
    p.equalPowerMix = p.pingPongGainStaging = p.stagedDrive = p.driveFollow = p.duckRelative = true;
    p.driveTrim = 1.5;
    p.driveAntiAlias = 5;
    return p;
}

std::uint64_t renderFingerprint (double rate, bool at2x)
{
    auto core = std::make_unique<DelayCore>();
    core->prepare (rate, 0.5);

    auto p = base();
    p.characterAt2x = at2x;
    std::vector<Stretch> stretches;
    const auto add = [&] (int frames, int clear = 0, int ins = 2, int outs = 2) {
        stretches.push_back ({p, frames, ins, outs, clear});
    };

    add (3000);
    p.timeSeconds = 0.031; // tap fade
    add (200);
    p.timeSeconds = 0.07; // pending behind the fade
    add (3000);
    p.mode = Mode::pingPong; // routing fade
    add (300);
    p.mode = Mode::mono; // pending behind the fade
    add (2500);
    p.mode = Mode::dual;
    p.rightTimeSeconds = 0.043;
    add (2500);
    p.mode = Mode::stereo; // Dual to Stereo switches at once
    p.stereoOffset = 0.2;
    add (2000);
    p.voice = 1; // Tape: the character fades in
    p.motion = 0.6;
    p.age = 0.8;
    p.drive = 0.5;
    p.lowCutHz = 120.0;
    p.highCutHz = 5000.0;
    add (4000);
    p.timeSeconds = 0.0712; // a near target: glide
    add (3000);
    p.timeSeconds = 0.2; // far: jump
    add (100);
    p.timeSeconds = 0.21; // during the jump: queued retarget
    add (3000);
    p.voice = 2; // Analog, after a clear, back at a short time (a jump while the lines refill)
    p.timeSeconds = 0.03;
    p.grit = true;
    p.driveAntiAlias = 4;
    p.tiltDb = 4.5;
    p.duck = 0.7;
    p.duckRecoverySeconds = 0.05;
    add (4000, 1);
    p.motion = 0.0; // positions settle on whole samples
    p.tiltDb = 0.0;
    p.driveAntiAlias = 1;
    add (3000);
    p.voice = 0; // back to Digital while the character fades out
    p.mode = Mode::pingPong;
    add (3000, 2);
    p.timeSeconds = 0.02;
    p.grit = false;
    p.drive = 0.9;
    p.driveAntiAlias = 0;
    p.tiltDb = -6.0;
    p.width = 1.4;
    add (2000, 0, 1, 2);
    p.mode = Mode::mono;
    add (2000, 0, 1, 1);
    p.voice = 1;
    p.mix = 1.0;
    add (2000, 1, 1, 1);
    p.mix = 0.0;
    p.feedback = 0.98;
    add (1500);
    p.mix = 0.35;
    p.voice = 2;
    p.mode = Mode::stereo;
    add (3000);

    Fingerprint fingerprint;
    std::uint64_t frame = 0;
    for (const auto& s : stretches)
    {
        if (s.clear == 1)
            core->clear();
        if (s.clear == 2)
            core->clearSilent();
        for (int n = 0; n < s.frames; ++n, ++frame)
        {
            if (n % 32 == 0)
                core->setParameters (s.parameters);
            const auto t = (double) frame / rate;
            auto left =
                0.5 * std::sin (2.0 * 3.14159265358979 * 220.0 * t) * (frame % 9000 < 4000 ? 1.0 : 0.05);
            auto right = 0.4 * std::sin (2.0 * 3.14159265358979 * 347.0 * t + 0.3);
            if (frame == 20000)
                left = std::numeric_limits<double>::quiet_NaN();
            if (frame == 30000)
                right = 1.0e9;
            const auto out = core->processFrame (left, right, s.numInputs, s.numOutputs);
            const auto& report = core->report();
            for (const auto v : {out.left, out.right, report.wetLeft, report.wetRight, report.duckGain,
                                 report.cleared ? 1.0 : 0.0, core->characterReadPosition (0),
                                 core->characterReadPosition (1)})
                fingerprint.add (v);
        }
    }
    return fingerprint.hash;
}
} // namespace

TEST (DelayCoreFingerprint, aRenderThroughEveryPathKeepsItsRecordedFingerprint)
{
    constexpr std::uint64_t kRecorded48k = 0x95e20a8150499872ull;
    constexpr std::uint64_t kRecorded96k2x = 0xcc396ac5cfa43cefull;
    const auto at48k = renderFingerprint (48000.0, false);
    const auto at96k = renderFingerprint (96000.0, true);
    EXPECT_EQ (at48k, kRecorded48k) << std::hex << at48k;
    EXPECT_EQ (at96k, kRecorded96k2x) << std::hex << at96k;
}
