#pragma once

#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/Ramps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace qb::attack
{
/** Four floats in one register: the engine runs its four bands, and its left/right filter pairs,
    lane by lane with the same per-lane arithmetic as the scalar description. */
using qb::dsp::lanemath::Float4;

/** One band's shaping controls: attack and sustain -1..1, sensitivity 0..1, shaping on. */
struct BandParams
{
    float attack = 0.0f;
    float sustain = 0.0f;
    float sens = 0.5f;
    bool on = true;
};

/** The Attack module's signal path, a four-band transient shaper.

    Each channel is split at three fourth-order Linkwitz-Riley crossovers whose bands are
    phase-matched by allpasses, so the bands sum flat. Per band a fast (0.4 / 8 ms) and a slow
    (14 / 160 ms) envelope of the louder channel set a gain of 0.05..8 from attack, sustain and
    sensitivity; the shaped sum is mixed against the plain crossover sum and passes a soft
    ceiling above 0.75 that never exceeds 0.999.

    Threads: the audio thread runs everything (prepare from the preparing thread, never during
    processing); the meter slots are shared with the message thread through atomics. No call
    allocates, locks or throws. */
class AttackEngine
{
public:
    static constexpr int kBands = 4;

    /** The extremes of one band since the meter pump last took them. */
    struct MeterSlots
    {
        std::atomic<float> levelPeak{0.0f};
        std::atomic<float> gainMax{0.0f};
        std::atomic<float> gainMin{kEmptyGainMin};
    };

    /** The value of an untouched gain minimum. */
    static constexpr float kEmptyGainMin = 1.0e9f;

    /** Prepared at 48 kHz. */
    AttackEngine() noexcept;

    /** Sets the rate (floor 8 kHz), returns every parameter to its default and clears filters,
        envelopes and meters. The solo gates start at the targets of the current solo mask. */
    void prepare (float sampleRate) noexcept;

    /** Jumps every parameter to the given values and designs the crossovers for the splits. */
    void snapAll (const BandParams bands[kBands], float split1, float split2, float split3,
                  float mix) noexcept;

    /** The values the parameters glide to: 8 ms for band controls, 12 ms for mix, 20 ms for the
        splits. Attack and sustain are clamped to -1..1, sensitivity and mix to 0..1; a value
        that is not finite is ignored. */
    void setTargets (const BandParams bands[kBands], float split1, float split2, float split3,
                     float mix) noexcept;

    /** Bits 0..3 solo bands 0..3; 0 lets every band through. The gates glide over 8 ms. */
    void setSoloMask (int mask) noexcept;

    /** Processes n samples in place; `right` may be null or equal to `left` for mono. */
    void process (float* left, float* right, int n) noexcept;

    /** The crossover limits at a rate: split i is kept within kLowestSplitHz[i] ..
        kHighestSplitPerRate[i] x rate, and each split at least kSplitSpacing x its lower
        neighbour (the top one wins when they collide). The editor shows the splits by the same
        limits. */
    static constexpr std::array<float, 3> kLowestSplitHz{30.0f, 80.0f, 400.0f};
    static constexpr std::array<float, 3> kHighestSplitPerRate{0.22f, 0.32f, 0.45f};
    static constexpr float kSplitSpacing = 1.4f;

    /** Limits and spaces the split frequencies (at least x1.4 apart, inside the usable range at
        the rate) and re-designs the crossovers when one moved by 0.4 Hz or more. */
    void applySplits (float split1, float split2, float split3) noexcept;

    /** One sample of one channel (0 left, 1 right) through the band split. */
    void splitChannel (int channel, float x, float* bands) noexcept;

    /** Per band meter extremes, raised by process and taken by the processor's meter pump. */
    std::array<MeterSlots, kBands> meters;

    /** The split frequencies the crossovers were last designed for, Hz. */
    std::array<float, 3> designedSplits() const noexcept { return lastSplits; }

    float preparedSampleRate() const noexcept { return sampleRate; }

private:
    /** Four per-band glides in one register: qb::dsp::OnePoleGlide's verbs and landing rule, lane
        by lane. */
    struct Smoother4
    {
        Float4 current{}, target{}, coefficient{};

        Float4 step() noexcept { return current = target + (current - target) * coefficient; }

        bool settled() const noexcept { return qb::dsp::lanemath::allSet (current == target); }

        /** Lanes within a millionth of their target (relative to max (1, |target|)) jump to it. */
        void land() noexcept
        {
            namespace lanes = qb::dsp::lanemath;
            const auto near = lanes::abs (current - target) <=
                              lanes::max (lanes::abs (target), lanes::splat<Float4> (1.0f)) * 1.0e-6f;
            current = lanes::select (near, target, current);
        }
    };

    /** One trapezoidal state-variable stage (k = sqrt 2) on four lanes: per-lane coefficients g,
        k + g and a = 1 / (g^2 + g k + 1), and the two states of each lane. */
    struct Stage
    {
        Float4 g{}, kg{}, a{};
        Float4 s1{}, s2{};
    };

    struct StageOutput
    {
        Float4 hp, bp, lp;
    };

    // The band split runs six four-lane stages per sample. Lanes 0 and 1 carry the left and right
    // channel of a crossover; lanes 2 and 3 the left and right channel of an allpass that shares
    // the crossover's frequency and runs at the same depth of the cascade:
    //   low1, low2   crossover at f1 (lanes 2, 3 unused)
    //   mid1         crossover at f2, stage 1 | Low band through the f2 allpass
    //   mid2         crossover at f2, stage 2 (lanes 2, 3 unused)
    //   high1        crossover at f3, stage 1 | Low Mid band through the f3 allpass
    //   high2        crossover at f3, stage 2 | Low band through the f3 allpass
    // So channel c always lives in lanes c and c + 2.
    struct Stages
    {
        Stage low1, low2, mid1, mid2, high1, high2;

        /** The six stages in cascade order, for the work that treats them alike. */
        std::array<Stage*, 6> all() noexcept { return {&low1, &low2, &mid1, &mid2, &high1, &high2}; }
        std::array<const Stage*, 6> all() const noexcept
        {
            return {&low1, &low2, &mid1, &mid2, &high1, &high2};
        }
    };

    /** Every gliding parameter: the per-band controls, the solo gates, the mix and the splits. */
    struct Glides
    {
        Smoother4 attack, sustain, sens, on, soloGate;
        qb::dsp::OnePoleGlide<float> mix; // step() per sample, land() once a block
        std::array<qb::dsp::OnePoleGlide<float>, 3> splits;

        /** Nothing moves: every value sits on its target. */
        bool settled() const noexcept;

        /** Glides that stopped within a millionth of their target jump to it. */
        void land() noexcept;
    };

    static StageOutput tick (Stage& stage, Float4 u) noexcept;
    /** What crossovers 1 and 2 hand to crossover 3: its input (lanes 0, 1) with the Low Mid band
        (lanes 2, 3), and the Low band after the f2 allpass (lanes 2, 3 of the second). */
    struct SplitHalf
    {
        Float4 high1Input{}, mid1Allpass{};
    };

    static SplitHalf splitFront (Stages& stages, float left, float right) noexcept;
    static void splitBack (Stages& stages, const SplitHalf& front, Float4& bandsLeft,
                           Float4& bandsRight) noexcept;
    /** Copies the crossover coefficients (not the states) of every stage. */
    static void copyCoefficients (const Stages& from, Stages& to) noexcept;
    void design (Stage& stage, float frequencyHz) const noexcept;
    bool designSplits (float split1, float split2, float split3) noexcept;
    void clearState() noexcept;

    float sampleRate = 48000.0f;
    int splitCounter = 0;
    int soloMask = 0;
    std::array<float, 3> lastSplits{-1.0f, -1.0f, -1.0f};

    Stages stages;

    Float4 fastValue{}, slowValue{};
    Float4 fastAttack{}, fastRelease{}, slowAttack{}, slowRelease{};
    Glides glides;
};

} // namespace qb::attack
