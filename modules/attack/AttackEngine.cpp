#include "modules/attack/AttackEngine.h"

#include <algorithm>
#include <cmath>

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
constexpr double kPi = 3.141592653589793;

float sanitise (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -kSampleLimit, kSampleLimit) : 0.0f;
}

float flushed (float x) noexcept
{
    return std::abs (x) < kStateFloor ? 0.0f : x;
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

struct StageOutput
{
    float hp, bp, lp;
};
} // namespace

AttackEngine::AttackEngine() noexcept
{
    prepare (48000.0f);
}

void AttackEngine::prepare (float rate) noexcept
{
    sampleRate = std::isfinite (rate) && rate > 8000.0f ? rate : 8000.0f;
    const auto fs = sampleRate;

    const auto bandCoefficient = onePole (0.008f, fs);
    for (int j = 0; j < kBands; ++j)
    {
        fast[(size_t) j] = {0.0f, onePole (0.0004f, fs), onePole (0.008f, fs)};
        slow[(size_t) j] = {0.0f, onePole (0.014f, fs), onePole (0.16f, fs)};

        attack[(size_t) j] = {0.0f, 0.0f, bandCoefficient};
        sustain[(size_t) j] = {0.0f, 0.0f, bandCoefficient};
        sens[(size_t) j] = {0.5f, 0.5f, bandCoefficient};
        on[(size_t) j] = {1.0f, 1.0f, bandCoefficient};

        const auto audible = soloMask == 0 || (soloMask & (1 << j)) != 0 ? 1.0f : 0.0f;
        soloGate[(size_t) j] = {audible, audible, bandCoefficient};

        meters[(size_t) j].levelPeak.store (0.0f, std::memory_order_relaxed);
        meters[(size_t) j].gainMax.store (0.0f, std::memory_order_relaxed);
        meters[(size_t) j].gainMin.store (kEmptyGainMin, std::memory_order_relaxed);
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
    for (auto& channel : crossoverState)
        for (auto& xo : channel)
            for (auto& stage : xo)
                stage = {};
    for (int c = 0; c < 2; ++c)
        allpassF2Band0State[c] = allpassF3Band0State[c] = allpassF3Band1State[c] = {};
    for (int j = 0; j < kBands; ++j)
        fast[(size_t) j].value = slow[(size_t) j].value = 0.0f;
}

void AttackEngine::takeBand (int j, const BandParams& p, bool snap) noexcept
{
    const auto take = [snap] (Smoother& s, float value)
    {
        if (!std::isfinite (value))
            return;
        s.target = value;
        if (snap)
            s.current = value;
    };

    take (attack[(size_t) j], std::clamp (p.attack, -1.0f, 1.0f));
    take (sustain[(size_t) j], std::clamp (p.sustain, -1.0f, 1.0f));
    take (sens[(size_t) j], std::clamp (p.sens, 0.0f, 1.0f));
    take (on[(size_t) j], p.on ? 1.0f : 0.0f);
}

void AttackEngine::snapAll (const BandParams bands[kBands], float split1, float split2, float split3,
                            float m) noexcept
{
    setTargets (bands, split1, split2, split3, m);
    for (int j = 0; j < kBands; ++j)
        takeBand (j, bands[j], true);
    for (auto* s : {&mix, &splits[0], &splits[1], &splits[2]})
        s->current = s->target;
    applySplits (splits[0].current, splits[1].current, splits[2].current);
}

void AttackEngine::setTargets (const BandParams bands[kBands], float split1, float split2, float split3,
                               float m) noexcept
{
    for (int j = 0; j < kBands; ++j)
        takeBand (j, bands[j], false);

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
    for (int j = 0; j < kBands; ++j)
        soloGate[(size_t) j].target = soloMask == 0 || (soloMask & (1 << j)) != 0 ? 1.0f : 0.0f;
}

void AttackEngine::design (Section& section, float frequencyHz) const noexcept
{
    const auto f = frequencyHz < 10.0f ? 10.0 : std::min ((double) frequencyHz, 0.45 * (double) sampleRate);
    const auto g = std::tan (kPi * f / (double) sampleRate);
    section.g = static_cast<float> (g);
    section.a = static_cast<float> (1.0 / (g * g + g * (double) section.k + 1.0));
}

void AttackEngine::applySplits (float s1, float s2, float s3) noexcept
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
        return;

    // Filter states carry over, so a gliding split never clicks.
    lastSplits = {f1, f2, f3};
    design (crossovers[0], f1);
    design (crossovers[1], f2);
    design (crossovers[2], f3);
    design (allpassF2Band0, f2);
    design (allpassF3Band0, f3);
    design (allpassF3Band1, f3);
}

namespace
{
StageOutput tick (float g, float k, float a, float u, float& s1, float& s2) noexcept
{
    const auto hp = (u - (k + g) * s1 - s2) * a;
    const auto bp = g * hp + s1;
    s1 = flushed (g * hp + bp);
    const auto lp = g * bp + s2;
    s2 = flushed (g * bp + lp);
    return {hp, bp, lp};
}
} // namespace

void AttackEngine::crossover (int index, int channel, float x, float& low, float& high) noexcept
{
    const auto& c = crossovers[(size_t) index];
    auto& states = crossoverState[channel][index];
    const auto first = tick (c.g, c.k, c.a, x, states[0].s1, states[0].s2);
    const auto second = tick (c.g, c.k, c.a, first.lp, states[1].s1, states[1].s2);
    low = second.lp;
    // The two fourth-order outputs sum to the first stage's allpass, so the rest is the high-pass.
    high = first.hp + first.lp - c.k * first.bp - low;
}

float AttackEngine::allpass (const Section& c, StageState& state, float x) const noexcept
{
    const auto out = tick (c.g, c.k, c.a, x, state.s1, state.s2);
    return out.hp + out.lp - c.k * out.bp;
}

void AttackEngine::splitChannel (int channel, float x, float* bands) noexcept
{
    float low1, high1, low2, high2, low3, high3;
    crossover (0, channel, x, low1, high1);
    crossover (1, channel, high1, low2, high2);
    crossover (2, channel, high2, low3, high3);

    bands[0] = allpass (allpassF3Band0, allpassF3Band0State[channel],
                        allpass (allpassF2Band0, allpassF2Band0State[channel], low1));
    bands[1] = allpass (allpassF3Band1, allpassF3Band1State[channel], low2);
    bands[2] = low3;
    bands[3] = high3;
}

void AttackEngine::process (float* left, float* right, int n) noexcept
{
    if (left == nullptr || n < 1)
        return;

    const bool stereo = right != nullptr && right != left;

    std::array<float, kBands> levelPeak{}, gainMax{};
    std::array<float, kBands> gainMin;
    gainMin.fill (kEmptyGainMin);

    for (int i = 0; i < n; ++i)
    {
        const auto split1 = splits[0].next();
        const auto split2 = splits[1].next();
        const auto split3 = splits[2].next();
        if (splitCounter == 0)
            applySplits (split1, split2, split3);
        splitCounter = (splitCounter + 1) & 7;

        const auto l = sanitise (left[i]);
        const auto r = stereo ? sanitise (right[i]) : l;

        float bandsLeft[kBands], bandsRight[kBands];
        splitChannel (0, l, bandsLeft);
        splitChannel (1, r, bandsRight);

        const auto m = mix.next();
        float wetL = 0.0f, wetR = 0.0f, dryL = 0.0f, dryR = 0.0f;

        for (size_t j = 0; j < (size_t) kBands; ++j)
        {
            const auto a = attack[j].next();
            const auto su = sustain[j].next();
            const auto se = sens[j].next();

            const auto x = std::max (std::abs (bandsLeft[j]), std::abs (bandsRight[j]));
            auto& f = fast[j];
            f.value = x + (f.value - x) * (x > f.value ? f.attack : f.release);
            if (f.value < kEnvelopeFloor)
                f.value = 0.0f;
            auto& s = slow[j];
            s.value = x + (s.value - x) * (x > s.value ? s.attack : s.release);
            if (s.value < kEnvelopeFloor)
                s.value = 0.0f;

            const auto scale = 0.35f + 1.7f * se;
            const auto sustainGain = std::max (1.0f + 3.2f * scale * su * s.value, 0.05f);
            const auto attackGain = 1.0f + 14.0f * scale * a * std::max (f.value - s.value, 0.0f);
            const auto g = sustainGain * attackGain;
            const auto deviation = g < 0.05f ? -0.95f : std::min (g, 8.0f) - 1.0f;
            const auto gain = 1.0f + on[j].next() * deviation;
            const auto gate = soloGate[j].next();

            levelPeak[j] = std::max (levelPeak[j], std::clamp (2.5f * f.value, 0.0f, 1.0f));
            gainMax[j] = std::max (gainMax[j], gain);
            gainMin[j] = std::min (gainMin[j], gain);

            wetL += gate * gain * bandsLeft[j];
            wetR += gate * gain * bandsRight[j];
            dryL += gate * bandsLeft[j];
            dryR += gate * bandsRight[j];
        }

        left[i] = ceiling (sanitise (m * wetL + (1.0f - m) * dryL));
        if (stereo)
            right[i] = ceiling (sanitise (m * wetR + (1.0f - m) * dryR));
    }

    for (size_t j = 0; j < (size_t) kBands; ++j)
    {
        moveExtreme (meters[j].levelPeak, levelPeak[j], false);
        moveExtreme (meters[j].gainMax, gainMax[j], false);
        moveExtreme (meters[j].gainMin, gainMin[j], true);
    }
}

} // namespace qb::attack
