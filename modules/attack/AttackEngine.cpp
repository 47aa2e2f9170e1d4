#include "modules/attack/AttackEngine.h"

#include "foundation/dsp/Finite.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qb::attack
{
namespace
{
using qb::dsp::lanemath::abs;
using qb::dsp::lanemath::flushBelow;
using qb::dsp::lanemath::max;
using qb::dsp::lanemath::min;
using qb::dsp::lanemath::select;

/** x in all four lanes. */
[[gnu::always_inline]] inline Float4 splat (float x) noexcept
{
    return qb::dsp::lanemath::splat<Float4> (x);
}

constexpr float kSampleLimit = 1.0e6f;
constexpr float kStateFloor = 1.0e-20f;
constexpr float kEnvelopeFloor = 1.0e-15f;
constexpr float kKnee = 0.75f;
constexpr float kCeilingSpan = 0.249f;
constexpr float kCeiling = 0.999f;
constexpr float kSqrt2 = juce::MathConstants<float>::sqrt2;
constexpr double kPi = juce::MathConstants<double>::pi;

// Envelope times: the fast envelope catches the transient, the slow one the body.
constexpr float kFastAttackMs = 0.4f;
constexpr float kFastReleaseMs = 8.0f;
constexpr float kSlowAttackMs = 14.0f;
constexpr float kSlowReleaseMs = 160.0f;

// Parameter glides.
constexpr float kBandGlideMs = 8.0f;
constexpr float kMixGlideMs = 12.0f;
constexpr float kSplitGlideMs = 20.0f;

// The gain law. Sensitivity 0..1 scales both depths by 0.35..2.05; sustain follows the slow
// envelope, attack the excess of the fast one over the slow one. Each band's gain stays inside
// 0.05..8 (about -26 to +18 dB).
constexpr float kSensitivityBase = 0.35f;
constexpr float kSensitivitySpan = 1.7f;
constexpr float kSustainDepth = 3.2f;
constexpr float kAttackDepth = 14.0f;
constexpr float kMinBandGain = 0.05f;
constexpr float kMaxBandGain = 8.0f;

/** The band meter shows the fast envelope times 2.5, at most 1. */
constexpr float kLevelMeterScale = 2.5f;

// The crossover frequencies: defaults and the movement that asks for a new design (their limits
// are in the header, kLowestSplitHz and on).
constexpr float kDefaultSplit1Hz = 150.0f;
constexpr float kDefaultSplit2Hz = 800.0f;
constexpr float kDefaultSplit3Hz = 5000.0f;
constexpr float kRedesignHz = 0.4f;

/** The design frequency of one stage stays inside 10 Hz .. 0.45 x rate. */
constexpr double kLowestStageHz = 10.0;
constexpr double kHighestStagePerRate = 0.45;

/** Below this rate (Hz), or when it is not finite, prepare uses it instead. */
constexpr float kLowestRate = 8000.0f;

/** The coefficient of a one-pole glide with the given time constant. */
float onePole (float ms, float rate) noexcept
{
    return std::exp (-1.0f / (ms / 1000.0f * rate));
}

/** Soft ceiling: untouched up to 0.75, then a tanh knee toward (never past) 0.999. */
float ceiling (float y) noexcept
{
    const auto magnitude = std::abs (y);
    if (magnitude <= kKnee)
        return y;
    const auto limited =
        std::min (kCeiling, kKnee + kCeilingSpan * std::tanh ((magnitude - kKnee) / kCeilingSpan));
    return std::copysign (limited, y);
}

/** Raises (or, with lower = true, lowers) an atomic extreme without losing a concurrent take. */
void moveExtreme (std::atomic<float>& slot, float value, bool lower) noexcept
{
    auto current = slot.load (std::memory_order_relaxed);
    while (lower ? value < current : value > current)
        if (slot.compare_exchange_weak (current, value, std::memory_order_relaxed))
            return;
}

Float4 soloTargets (int mask) noexcept
{
    Float4 targets{}; // every lane set below; zeroed so no lane is ever read unset
    for (int j = 0; j < AttackEngine::kBands; ++j)
        targets[j] = mask == 0 || (mask & (1 << j)) != 0 ? 1.0f : 0.0f;
    return targets;
}

/** The lanes of `value` that belong to the other channel than `channel` come from `kept`. */
Float4 keepOtherChannel (Float4 value, Float4 kept, int channel) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        if ((lane & 1) != channel)
            value[lane] = kept[lane];
    return value;
}

/** The per-band values one output sample uses. */
struct BandControls
{
    Float4 attack, sustain, sens, on, gate;
    float mix;
};

/** One step of a band envelope toward `x`: the up coefficient while it rises, the down one
    while it falls; a tail below the floor becomes 0. */
forcedinline Float4 follow (Float4 envelope, Float4 x, Float4 up, Float4 down) noexcept
{
    envelope = x + (envelope - x) * select (x > envelope, up, down);
    return select (envelope < splat (kEnvelopeFloor), splat (0.0f), envelope);
}

/** Each band's gain from its controls and envelopes: sustain and attack gains multiplied,
    limited to the band gain range, and faded in with the band's on value. */
forcedinline Float4 bandGain (const BandControls& c, Float4 fastEnvelope, Float4 slowEnvelope) noexcept
{
    const auto scale = kSensitivityBase + kSensitivitySpan * c.sens;
    const auto sustainGain =
        max (1.0f + kSustainDepth * scale * c.sustain * slowEnvelope, splat (kMinBandGain));
    const auto attackGain =
        1.0f + kAttackDepth * scale * c.attack * max (fastEnvelope - slowEnvelope, splat (0.0f));
    const auto g = sustainGain * attackGain;
    const auto deviation =
        select (g < splat (kMinBandGain), splat (kMinBandGain - 1.0f), min (g, splat (kMaxBandGain)) - 1.0f);
    return 1.0f + c.on * deviation;
}

/** The weighted bands summed per channel: lanes 0 + 1 give the left output, 2 + 3 the right. */
forcedinline Float4 sumBands (Float4 weight, Float4 bandsLeft, Float4 bandsRight) noexcept
{
    const auto weightedLeft = weight * bandsLeft;
    const auto weightedRight = weight * bandsRight;
    return __builtin_shufflevector (weightedLeft, weightedRight, 0, 1, 4, 5) +
           __builtin_shufflevector (weightedLeft, weightedRight, 2, 3, 6, 7);
}

/** A block's meter extremes per band, handed to the meter slots once at its end. */
struct BlockExtremes
{
    Float4 levelPeak = splat (0.0f), gainMax = splat (0.0f), gainMin = splat (AttackEngine::kEmptyGainMin);

    void take (Float4 gain, Float4 fastEnvelope) noexcept
    {
        levelPeak = max (levelPeak, min (max (kLevelMeterScale * fastEnvelope, splat (0.0f)), splat (1.0f)));
        gainMax = max (gainMax, gain);
        gainMin = min (gainMin, gain);
    }

    void publish (std::array<AttackEngine::MeterSlots, AttackEngine::kBands>& meters) const noexcept
    {
        for (int j = 0; j < AttackEngine::kBands; ++j)
        {
            moveExtreme (meters[(size_t) j].levelPeak, levelPeak[j], false);
            moveExtreme (meters[(size_t) j].gainMax, gainMax[j], false);
            moveExtreme (meters[(size_t) j].gainMin, gainMin[j], true);
        }
    }
};
} // namespace

bool AttackEngine::Glides::settled() const noexcept
{
    return attack.settled() && sustain.settled() && sens.settled() && on.settled() && soloGate.settled() &&
           mix.current == mix.target && splits[0].current == splits[0].target &&
           splits[1].current == splits[1].target && splits[2].current == splits[2].target;
}

void AttackEngine::Glides::land() noexcept
{
    for (auto* s : {&attack, &sustain, &sens, &on, &soloGate})
        s->land();
    for (auto* s : {&mix, &splits[0], &splits[1], &splits[2]})
        s->land();
}

AttackEngine::AttackEngine() noexcept
{
    prepare (48000.0f);
}

void AttackEngine::prepare (float rate) noexcept
{
    sampleRate = std::isfinite (rate) && rate > kLowestRate ? rate : kLowestRate;
    const auto fs = sampleRate;

    fastAttack = splat (onePole (kFastAttackMs, fs));
    fastRelease = splat (onePole (kFastReleaseMs, fs));
    slowAttack = splat (onePole (kSlowAttackMs, fs));
    slowRelease = splat (onePole (kSlowReleaseMs, fs));

    const auto bandCoefficient = splat (onePole (kBandGlideMs, fs));
    const BandParams defaults;
    glides.attack = {splat (defaults.attack), splat (defaults.attack), bandCoefficient};
    glides.sustain = {splat (defaults.sustain), splat (defaults.sustain), bandCoefficient};
    glides.sens = {splat (defaults.sens), splat (defaults.sens), bandCoefficient};
    glides.on = {splat (1.0f), splat (1.0f), bandCoefficient};
    glides.soloGate = {soloTargets (soloMask), soloTargets (soloMask), bandCoefficient};

    for (auto& slots : meters)
    {
        slots.levelPeak.store (0.0f, std::memory_order_relaxed);
        slots.gainMax.store (0.0f, std::memory_order_relaxed);
        slots.gainMin.store (kEmptyGainMin, std::memory_order_relaxed);
    }

    glides.mix = {1.0f, 1.0f, onePole (kMixGlideMs, fs)};
    const auto splitCoefficient = onePole (kSplitGlideMs, fs);
    glides.splits[0] = {kDefaultSplit1Hz, kDefaultSplit1Hz, splitCoefficient};
    glides.splits[1] = {kDefaultSplit2Hz, kDefaultSplit2Hz, splitCoefficient};
    glides.splits[2] = {kDefaultSplit3Hz, kDefaultSplit3Hz, splitCoefficient};

    lastSplits = {-1.0f, -1.0f, -1.0f};
    applySplits (kDefaultSplit1Hz, kDefaultSplit2Hz, kDefaultSplit3Hz);

    splitCounter = 0;
    clearState();
}

void AttackEngine::clearState() noexcept
{
    for (auto* stage : stages.all())
        stage->s1 = stage->s2 = splat (0.0f);
    fastValue = slowValue = splat (0.0f);
}

void AttackEngine::snapAll (const BandParams bands[kBands], float split1, float split2, float split3,
                            float m) noexcept
{
    setTargets (bands, split1, split2, split3, m);
    for (auto* s : {&glides.attack, &glides.sustain, &glides.sens, &glides.on})
        s->current = s->target;
    for (auto* s : {&glides.mix, &glides.splits[0], &glides.splits[1], &glides.splits[2]})
        s->current = s->target;
    applySplits (glides.splits[0].current, glides.splits[1].current, glides.splits[2].current);
}

void AttackEngine::setTargets (const BandParams bands[kBands], float split1, float split2, float split3,
                               float m) noexcept
{
    const auto take = [] (Smoother4& s, int lane, float value)
    {
        if (std::isfinite (value))
            s.target[lane] = value;
    };

    for (int j = 0; j < kBands; ++j)
    {
        take (glides.attack, j, std::clamp (bands[j].attack, -1.0f, 1.0f));
        take (glides.sustain, j, std::clamp (bands[j].sustain, -1.0f, 1.0f));
        take (glides.sens, j, std::clamp (bands[j].sens, 0.0f, 1.0f));
        glides.on.target[j] = bands[j].on ? 1.0f : 0.0f;
    }

    const auto clampedMix = std::clamp (m, 0.0f, 1.0f);
    if (std::isfinite (clampedMix))
        glides.mix.target = clampedMix;

    const float values[3]{split1, split2, split3};
    for (size_t i = 0; i < 3; ++i)
        if (std::isfinite (values[i]))
            glides.splits[i].target = values[i];
}

void AttackEngine::setSoloMask (int mask) noexcept
{
    soloMask = mask & 15;
    glides.soloGate.target = soloTargets (soloMask);
}

void AttackEngine::design (Stage& stage, float frequencyHz) const noexcept
{
    const auto f = frequencyHz < (float) kLowestStageHz
                       ? kLowestStageHz
                       : std::min ((double) frequencyHz, kHighestStagePerRate * (double) sampleRate);
    const auto g = std::tan (kPi * f / (double) sampleRate);
    const auto gf = static_cast<float> (g);
    stage.g = splat (gf);
    stage.kg = splat (kSqrt2 + gf);
    stage.a = splat (static_cast<float> (1.0 / (g * g + g * (double) kSqrt2 + 1.0)));
}

void AttackEngine::applySplits (float s1, float s2, float s3) noexcept
{
    designSplits (s1, s2, s3);
}

bool AttackEngine::designSplits (float s1, float s2, float s3) noexcept
{
    const auto rate = sampleRate > 0.0f ? sampleRate : 48000.0f;
    const auto top = kHighestSplitPerRate[2] * rate;

    auto f1 = std::clamp (s1, kLowestSplitHz[0], kHighestSplitPerRate[0] * rate);
    auto f2 =
        std::max (std::clamp (s2, kLowestSplitHz[1], kHighestSplitPerRate[1] * rate), kSplitSpacing * f1);
    auto f3 = std::max (std::clamp (s3, kLowestSplitHz[2], top), kSplitSpacing * f2);
    if (f3 > top)
    {
        f3 = top;
        f2 = std::min (f2, top / kSplitSpacing);
        f1 = std::min (f1, f2 / kSplitSpacing);
    }

    if (std::abs (f1 - lastSplits[0]) < kRedesignHz && std::abs (f2 - lastSplits[1]) < kRedesignHz &&
        std::abs (f3 - lastSplits[2]) < kRedesignHz)
        return false;

    // Filter states carry over, so a gliding split never clicks.
    lastSplits = {f1, f2, f3};
    design (stages.low1, f1);
    design (stages.low2, f1);
    design (stages.mid1, f2);
    design (stages.mid2, f2);
    design (stages.high1, f3);
    design (stages.high2, f3);
    return true;
}

forcedinline AttackEngine::StageOutput AttackEngine::tick (Stage& st, Float4 u) noexcept
{
    const auto hp = (u - st.kg * st.s1 - st.s2) * st.a;
    const auto bp = st.g * hp + st.s1;
    st.s1 = st.g * hp + bp;
    const auto lp = st.g * bp + st.s2;
    st.s2 = st.g * bp + lp;
    return {hp, bp, lp};
}

forcedinline AttackEngine::SplitHalf AttackEngine::splitFront (Stages& st, float left, float right) noexcept
{
    const auto k = splat (kSqrt2);

    // Crossover 1: the fourth-order low-pass, and the rest of the first stage's allpass as the
    // fourth-order high-pass (the two sum to that allpass).
    const auto low1a = tick (st.low1, Float4{left, right, 0.0f, 0.0f});
    const auto low1b = tick (st.low2, low1a.lp);
    const auto low1 = low1b.lp;
    const auto high1 = low1a.hp + low1a.lp - k * low1a.bp - low1;

    // Crossover 2 on the high part, next to the Low band's allpass at f2.
    const auto mid1 = tick (st.mid1, __builtin_shufflevector (high1, low1, 0, 1, 4, 5));
    const auto mid1Allpass = mid1.hp + mid1.lp - k * mid1.bp;
    const auto mid2 = tick (st.mid2, mid1.lp);
    const auto low2 = mid2.lp;
    const auto high2 = mid1Allpass - low2;

    return {__builtin_shufflevector (high2, low2, 0, 1, 4, 5), mid1Allpass};
}

forcedinline void AttackEngine::splitBack (Stages& st, const SplitHalf& front, Float4& bandsLeft,
                                           Float4& bandsRight) noexcept
{
    const auto k = splat (kSqrt2);

    // Crossover 3 on the high part of crossover 2, next to the Low Mid band's and then the Low
    // band's allpass at f3.
    const auto high1Out = tick (st.high1, front.high1Input);
    const auto high1Allpass = high1Out.hp + high1Out.lp - k * high1Out.bp;
    const auto high2Out =
        tick (st.high2, __builtin_shufflevector (high1Out.lp, front.mid1Allpass, 0, 1, 6, 7));
    const auto high2Allpass = high2Out.hp + high2Out.lp - k * high2Out.bp;
    const auto low3 = high2Out.lp;
    const auto high3 = high1Allpass - low3;

    // Band order Low, Low Mid, High Mid, High for each channel.
    const Float4 upper = __builtin_shufflevector (high2Allpass, high1Allpass, 2, 6, 3, 7); // L0 L1 R0 R1
    const Float4 lower = __builtin_shufflevector (low3, high3, 0, 4, 1, 5);                // L2 L3 R2 R3
    bandsLeft = __builtin_shufflevector (upper, lower, 0, 1, 4, 5);
    bandsRight = __builtin_shufflevector (upper, lower, 2, 3, 6, 7);
}

void AttackEngine::splitChannel (int channel, float x, float* bands) noexcept
{
    channel = channel != 0 ? 1 : 0;
    const auto kept = stages;
    Float4 left, right;
    const auto front = splitFront (stages, channel == 0 ? x : 0.0f, channel == 1 ? x : 0.0f);
    splitBack (stages, front, left, right);

    // Only this channel's lanes advance; the other channel's filters stay where they were.
    const auto before = kept.all();
    const auto after = stages.all();
    for (size_t s = 0; s < after.size(); ++s)
    {
        after[s]->s1 = keepOtherChannel (after[s]->s1, before[s]->s1, channel);
        after[s]->s2 = keepOtherChannel (after[s]->s2, before[s]->s2, channel);
    }

    const auto& result = channel == 0 ? left : right;
    for (int j = 0; j < kBands; ++j)
        bands[j] = result[j];
}

void AttackEngine::copyCoefficients (const Stages& from, Stages& to) noexcept
{
    const auto source = from.all();
    const auto target = to.all();
    for (size_t s = 0; s < target.size(); ++s)
    {
        target[s]->g = source[s]->g;
        target[s]->kg = source[s]->kg;
        target[s]->a = source[s]->a;
    }
}

void AttackEngine::process (float* left, float* right, int n) noexcept
{
    if (left == nullptr || n < 1)
        return;

    const bool stereo = right != nullptr && right != left;
    BlockExtremes extremes;

    // Working copies in locals: the output buffers could otherwise alias every member, and the
    // compiler would reload and store the whole state around each written sample.
    auto st = stages;
    auto fastEnv = fastValue, slowEnv = slowValue;
    const auto fastUp = fastAttack, fastDown = fastRelease, slowUp = slowAttack, slowDown = slowRelease;
    auto g = glides;
    auto counter = splitCounter;

    // Two halves per sample, software-pipelined: the second half of sample i - 1 (crossover 3,
    // envelopes, gains, output) is issued before the first half of sample i (split smoothing,
    // crossovers 1 and 2). The halves share no data, so the processor overlaps their long
    // dependency chains, and each sample still sees exactly the values of the plain order.
    const auto runSamples = [&] (auto glideTag)
    {
        constexpr bool glide = decltype (glideTag)::value;
        const auto step = [] (auto& smoother)
        {
            if constexpr (glide)
                return smoother.step();
            else
                return smoother.current;
        };

        SplitHalf pending;
        for (int i = 0; i <= n; ++i)
        {
            if (i > 0)
            {
                const auto out = i - 1;
                const BandControls c{step (g.attack), step (g.sustain),  step (g.sens),
                                     step (g.on),     step (g.soloGate), step (g.mix)};

                Float4 bandsLeft, bandsRight;
                splitBack (st, pending, bandsLeft, bandsRight);

                // The envelopes follow the louder channel of each band.
                const auto x = max (abs (bandsLeft), abs (bandsRight));
                fastEnv = follow (fastEnv, x, fastUp, fastDown);
                slowEnv = follow (slowEnv, x, slowUp, slowDown);

                const auto gain = bandGain (c, fastEnv, slowEnv);
                extremes.take (gain, fastEnv);

                // m * wet + (1 - m) * dry, summed per band: each band's weight is
                // gate * (m * gain + 1 - m), exactly gate * gain at mix 1 and exactly gate at mix 0.
                const auto weight = (c.mix * gain + (1.0f - c.mix)) * c.gate;
                const auto pairs = sumBands (weight, bandsLeft, bandsRight);
                left[out] = ceiling (dsp::clampedFiniteOrZero (pairs[0] + pairs[1], kSampleLimit));
                if (stereo)
                    right[out] = ceiling (dsp::clampedFiniteOrZero (pairs[2] + pairs[3], kSampleLimit));
            }

            if (i < n)
            {
                if constexpr (glide)
                {
                    // The crossovers follow a split glide every eighth sample.
                    const auto split1 = g.splits[0].step();
                    const auto split2 = g.splits[1].step();
                    const auto split3 = g.splits[2].step();
                    if (counter == 0 && designSplits (split1, split2, split3))
                        copyCoefficients (stages, st);
                    counter = (counter + 1) & 7;
                }

                const auto l = dsp::clampedFiniteOrZero (left[i], kSampleLimit);
                const auto r = stereo ? dsp::clampedFiniteOrZero (right[i], kSampleLimit) : l;
                pending = splitFront (st, l, r);
            }
        }
    };

    if (g.settled())
    {
        // Nothing glides: the smoothers hold their values and the crossovers need no new design
        // (checked once here rather than every eighth sample).
        if (designSplits (g.splits[0].current, g.splits[1].current, g.splits[2].current))
            copyCoefficients (stages, st);
        runSamples (std::false_type{});
        counter = (counter + n) & 7;
    }
    else
    {
        runSamples (std::true_type{});
        // A float glide can stop one step short of its target for good; within a millionth it
        // lands, so a settled module takes the fast path again.
        g.land();
    }

    // Decayed filter states are cleared once a block (tiny values only cost time, never sound).
    for (auto* stage : st.all())
    {
        stage->s1 = flushBelow (stage->s1, kStateFloor);
        stage->s2 = flushBelow (stage->s2, kStateFloor);
    }

    stages = st;
    fastValue = fastEnv;
    slowValue = slowEnv;
    glides = g;
    splitCounter = counter;
    extremes.publish (meters);
}

} // namespace qb::attack
