#include "modules/attack/AttackEngine.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qb::attack
{
namespace
{
constexpr float kSampleLimit = 1.0e6f;
constexpr float kStateFloor = 1.0e-20f;
constexpr float kEnvelopeFloor = 1.0e-15f;
constexpr float kKnee = 0.75f;
constexpr float kCeilingSpan = 0.249f;
constexpr float kCeiling = 0.999f;
constexpr float kSqrt2 = 1.4142135f;
constexpr double kPi = 3.141592653589793;

float sanitise (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -kSampleLimit, kSampleLimit) : 0.0f;
}

float onePole (float seconds, float rate) noexcept
{
    return std::exp (-1.0f / (seconds * rate));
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
} // namespace

AttackEngine::AttackEngine() noexcept
{
    prepare (48000.0f);
}

void AttackEngine::prepare (float rate) noexcept
{
    sampleRate = std::isfinite (rate) && rate > 8000.0f ? rate : 8000.0f;
    const auto fs = sampleRate;

    fastAttack = splat (onePole (0.0004f, fs));
    fastRelease = splat (onePole (0.008f, fs));
    slowAttack = splat (onePole (0.014f, fs));
    slowRelease = splat (onePole (0.16f, fs));

    const auto bandCoefficient = splat (onePole (0.008f, fs));
    attack = {splat (0.0f), splat (0.0f), bandCoefficient};
    sustain = {splat (0.0f), splat (0.0f), bandCoefficient};
    sens = {splat (0.5f), splat (0.5f), bandCoefficient};
    on = {splat (1.0f), splat (1.0f), bandCoefficient};
    soloGate = {soloTargets (soloMask), soloTargets (soloMask), bandCoefficient};

    for (auto& slots : meters)
    {
        slots.levelPeak.store (0.0f, std::memory_order_relaxed);
        slots.gainMax.store (0.0f, std::memory_order_relaxed);
        slots.gainMin.store (kEmptyGainMin, std::memory_order_relaxed);
    }

    mix = {1.0f, 1.0f, onePole (0.012f, fs)};
    const auto splitCoefficient = onePole (0.02f, fs);
    splits[0] = {150.0f, 150.0f, splitCoefficient};
    splits[1] = {800.0f, 800.0f, splitCoefficient};
    splits[2] = {5000.0f, 5000.0f, splitCoefficient};

    lastSplits = {-1.0f, -1.0f, -1.0f};
    applySplits (150.0f, 800.0f, 5000.0f);

    splitCounter = 0;
    clearState();
}

void AttackEngine::clearState() noexcept
{
    for (auto* stage : {&stages.low1, &stages.low2, &stages.mid1, &stages.mid2, &stages.high1, &stages.high2})
        stage->s1 = stage->s2 = splat (0.0f);
    fastValue = slowValue = splat (0.0f);
}

void AttackEngine::snapAll (const BandParams bands[kBands], float split1, float split2, float split3,
                            float m) noexcept
{
    setTargets (bands, split1, split2, split3, m);
    for (auto* s : {&attack, &sustain, &sens, &on})
        s->current = s->target;
    for (auto* s : {&mix, &splits[0], &splits[1], &splits[2]})
        s->current = s->target;
    applySplits (splits[0].current, splits[1].current, splits[2].current);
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
        take (attack, j, std::clamp (bands[j].attack, -1.0f, 1.0f));
        take (sustain, j, std::clamp (bands[j].sustain, -1.0f, 1.0f));
        take (sens, j, std::clamp (bands[j].sens, 0.0f, 1.0f));
        on.target[j] = bands[j].on ? 1.0f : 0.0f;
    }

    const auto clampedMix = std::clamp (m, 0.0f, 1.0f);
    if (std::isfinite (clampedMix))
        mix.target = clampedMix;

    const float values[3]{split1, split2, split3};
    for (size_t i = 0; i < 3; ++i)
        if (std::isfinite (values[i]))
            splits[i].target = values[i];
}

void AttackEngine::setSoloMask (int mask) noexcept
{
    soloMask = mask & 15;
    soloGate.target = soloTargets (soloMask);
}

void AttackEngine::design (Stage& stage, float frequencyHz) const noexcept
{
    const auto f = frequencyHz < 10.0f ? 10.0 : std::min ((double) frequencyHz, 0.45 * (double) sampleRate);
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
    const auto top = 0.45f * rate;

    auto f1 = std::clamp (s1, 30.0f, 0.22f * rate);
    auto f2 = std::max (std::clamp (s2, 80.0f, 0.32f * rate), 1.4f * f1);
    auto f3 = std::max (std::clamp (s3, 400.0f, top), 1.4f * f2);
    if (f3 > top)
    {
        f3 = top;
        f2 = std::min (f2, top / 1.4f);
        f1 = std::min (f1, f2 / 1.4f);
    }

    if (std::abs (f1 - lastSplits[0]) < 0.4f && std::abs (f2 - lastSplits[1]) < 0.4f &&
        std::abs (f3 - lastSplits[2]) < 0.4f)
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
    const Stage* before[]{&kept.low1, &kept.low2, &kept.mid1, &kept.mid2, &kept.high1, &kept.high2};
    Stage* after[]{&stages.low1, &stages.low2, &stages.mid1, &stages.mid2, &stages.high1, &stages.high2};
    for (int s = 0; s < 6; ++s)
    {
        after[s]->s1 = keepOtherChannel (after[s]->s1, before[s]->s1, channel);
        after[s]->s2 = keepOtherChannel (after[s]->s2, before[s]->s2, channel);
    }

    const auto& result = channel == 0 ? left : right;
    for (int j = 0; j < kBands; ++j)
        bands[j] = result[j];
}

void AttackEngine::process (float* left, float* right, int n) noexcept
{
    if (left == nullptr || n < 1)
        return;

    const bool stereo = right != nullptr && right != left;

    auto levelPeak = splat (0.0f), gainMax = splat (0.0f), gainMin = splat (kEmptyGainMin);
    const auto zero = splat (0.0f), one = splat (1.0f);

    // Working copies in locals: the output buffers could otherwise alias every member, and the
    // compiler would reload and store the whole state around each written sample.
    auto st = stages;
    auto fastEnv = fastValue, slowEnv = slowValue;
    const auto fastUp = fastAttack, fastDown = fastRelease, slowUp = slowAttack, slowDown = slowRelease;
    auto attackS = attack, sustainS = sustain, sensS = sens, onS = on, gateS = soloGate;
    auto mixS = mix;
    auto splitS = splits;
    auto counter = splitCounter;

    // Copies freshly designed crossover coefficients into the working stages.
    const auto takeDesign = [&]
    {
        const Stage* designed[]{&stages.low1, &stages.low2,  &stages.mid1,
                                &stages.mid2, &stages.high1, &stages.high2};
        Stage* working[]{&st.low1, &st.low2, &st.mid1, &st.mid2, &st.high1, &st.high2};
        for (int s = 0; s < 6; ++s)
        {
            working[s]->g = designed[s]->g;
            working[s]->kg = designed[s]->kg;
            working[s]->a = designed[s]->a;
        }
    };

    // Two halves per sample, software-pipelined: the second half of sample i - 1 (crossover 3,
    // envelopes, gains, output) is issued before the first half of sample i (split smoothing,
    // crossovers 1 and 2). The halves share no data, so the processor overlaps their long
    // dependency chains, and each sample still sees exactly the values of the plain order.
    const auto runSamples = [&] (auto glideTag)
    {
        constexpr bool glide = decltype (glideTag)::value;
        SplitHalf pending;
        for (int i = 0; i <= n; ++i)
        {
            if (i > 0)
            {
                const auto out = i - 1;
                const auto a = glide ? attackS.next() : attackS.current;
                const auto su = glide ? sustainS.next() : sustainS.current;
                const auto se = glide ? sensS.next() : sensS.current;
                const auto m = glide ? mixS.next() : mixS.current;

                Float4 bandsLeft, bandsRight;
                splitBack (st, pending, bandsLeft, bandsRight);

                // The envelopes follow the louder channel of each band.
                const auto x = max4 (abs4 (bandsLeft), abs4 (bandsRight));
                fastEnv = x + (fastEnv - x) * select (x > fastEnv, fastUp, fastDown);
                fastEnv = select (fastEnv < splat (kEnvelopeFloor), zero, fastEnv);
                slowEnv = x + (slowEnv - x) * select (x > slowEnv, slowUp, slowDown);
                slowEnv = select (slowEnv < splat (kEnvelopeFloor), zero, slowEnv);

                const auto scale = 0.35f + 1.7f * se;
                const auto sustainGain = max4 (1.0f + 3.2f * scale * su * slowEnv, splat (0.05f));
                const auto attackGain = 1.0f + 14.0f * scale * a * max4 (fastEnv - slowEnv, zero);
                const auto g = sustainGain * attackGain;
                const auto deviation =
                    select (g < splat (0.05f), splat (-0.95f), min4 (g, splat (8.0f)) - 1.0f);
                const auto gain = 1.0f + (glide ? onS.next() : onS.current) * deviation;
                const auto gate = glide ? gateS.next() : gateS.current;

                levelPeak = max4 (levelPeak, min4 (max4 (2.5f * fastEnv, zero), one));
                gainMax = max4 (gainMax, gain);
                gainMin = min4 (gainMin, gain);

                // m * wet + (1 - m) * dry, summed per band: each band's weight is
                // gate * (m * gain + 1 - m), exactly gate * gain at mix 1 and exactly gate at mix 0.
                const auto weight = (m * gain + (1.0f - m)) * gate;
                const auto weightedLeft = weight * bandsLeft;
                const auto weightedRight = weight * bandsRight;
                const Float4 pairs = __builtin_shufflevector (weightedLeft, weightedRight, 0, 1, 4, 5) +
                                     __builtin_shufflevector (weightedLeft, weightedRight, 2, 3, 6, 7);
                left[out] = ceiling (sanitise (pairs[0] + pairs[1]));
                if (stereo)
                    right[out] = ceiling (sanitise (pairs[2] + pairs[3]));
            }

            if (i < n)
            {
                if constexpr (glide)
                {
                    const auto split1 = splitS[0].next();
                    const auto split2 = splitS[1].next();
                    const auto split3 = splitS[2].next();
                    if (counter == 0 && designSplits (split1, split2, split3))
                        takeDesign();
                    counter = (counter + 1) & 7;
                }

                const auto l = sanitise (left[i]);
                const auto r = stereo ? sanitise (right[i]) : l;
                pending = splitFront (st, l, r);
            }
        }
    };

    const auto settled = attackS.settled() && sustainS.settled() && sensS.settled() && onS.settled() &&
                         gateS.settled() && mixS.current == mixS.target &&
                         splitS[0].current == splitS[0].target && splitS[1].current == splitS[1].target &&
                         splitS[2].current == splitS[2].target;
    if (settled)
    {
        // Nothing glides: the smoothers hold their values and the crossovers need no new design
        // (checked once here rather than every eighth sample).
        if (designSplits (splitS[0].current, splitS[1].current, splitS[2].current))
            takeDesign();
        runSamples (std::false_type{});
        counter = (counter + n) & 7;
    }
    else
    {
        runSamples (std::true_type{});
        // A float glide can stop one step short of its target for good; within a millionth it
        // lands, so a settled module takes the fast path again.
        for (auto* s : {&attackS, &sustainS, &sensS, &onS, &gateS})
            s->land();
        for (auto* s : {&mixS, &splitS[0], &splitS[1], &splitS[2]})
            s->land();
    }

    // Decayed filter states are cleared once a block (tiny values only cost time, never sound).
    for (auto* stage : {&st.low1, &st.low2, &st.mid1, &st.mid2, &st.high1, &st.high2})
    {
        stage->s1 = flushBelow (stage->s1, kStateFloor);
        stage->s2 = flushBelow (stage->s2, kStateFloor);
    }

    stages = st;
    fastValue = fastEnv;
    slowValue = slowEnv;
    attack = attackS;
    sustain = sustainS;
    sens = sensS;
    on = onS;
    soloGate = gateS;
    mix = mixS;
    splits = splitS;
    splitCounter = counter;

    for (int j = 0; j < kBands; ++j)
    {
        moveExtreme (meters[(size_t) j].levelPeak, levelPeak[j], false);
        moveExtreme (meters[(size_t) j].gainMax, gainMax[j], false);
        moveExtreme (meters[(size_t) j].gainMin, gainMin[j], true);
    }
}

} // namespace qb::attack
