#include "foundation/dsp/TwoChannelOversampler.h"

#include "foundation/dsp/VectorMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qb::dsp
{
namespace
{
/** Four floats. In the kernels below lanes 0 and 1 carry the left and right channel of a
    half-band filter's direct path and lanes 2 and 3 those of its delayed path, which run the same
    kind of all-pass sections side by side. */
using Quad = float __attribute__ ((vector_size (16)));
using QuadMask = decltype (Quad{} < Quad{});

inline Quad load4 (const float* p) noexcept
{
    Quad v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, Quad v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

inline void store2 (float* p, Quad v) noexcept
{
    std::memcpy (p, &v, 2 * sizeof (float));
}

/** Frame i of a down-sampling pass: interleaved into `out`, or else into `left` (and `right`
    when given). */
[[gnu::always_inline]] inline void storeDownFrame (Quad y, float* out, float* left, float* right,
                                                   int i) noexcept
{
    if (out != nullptr)
    {
        store2 (out + 2 * i, y);
    }
    else
    {
        left[i] = y[0];
        if (right != nullptr)
            right[i] = y[1];
    }
}

/** JUCE's snap of a filter state to zero (|x| <= 1e-8 becomes 0), lane by lane. */
inline Quad snapToZero (Quad v) noexcept
{
    const QuadMask keep = (v < -1.0e-8f) | (v > 1.0e-8f);
    return (Quad) ((QuadMask) v & keep);
}

/** The equivalent single IIR of a polyphase all-pass structure (JUCE's stage latency comes
    from its phase near DC). */
juce::dsp::IIR::Coefficients<float>
equivalentFilter (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
{
    using Polynomial = juce::dsp::Polynomial<float>;
    constexpr auto one = 1.0f;
    Polynomial numerator1 ({one}), denominator1 ({one}), numerator2 ({one}), denominator2 ({one});

    const auto multiply = [] (Polynomial& numerator, Polynomial& denominator, const auto& path)
    {
        for (auto* section : path)
        {
            const auto* c = section->getRawCoefficients();
            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Polynomial ({c[0], c[1]}));
                denominator = denominator.getProductWith (Polynomial ({one, c[2]}));
            }
            else
            {
                numerator = numerator.getProductWith (Polynomial ({c[0], c[1], c[2]}));
                denominator = denominator.getProductWith (Polynomial ({one, c[3], c[4]}));
            }
        }
    };
    multiply (numerator1, denominator1, structure.directPath);
    multiply (numerator2, denominator2, structure.delayedPath);

    auto numerator =
        numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    juce::dsp::IIR::Coefficients<float> coefficients;
    coefficients.coefficients.clear();
    const auto inversion = one / denominator[0];
    for (int i = 0; i <= numerator.getOrder(); ++i)
        coefficients.coefficients.add (numerator[i] * inversion);
    for (int i = 1; i <= denominator.getOrder(); ++i)
        coefficients.coefficients.add (denominator[i] * inversion);
    return coefficients;
}

/** Group delay near DC in samples of the stage's output rate, as JUCE measures it. */
float latencyOf (const juce::dsp::IIR::Coefficients<float>& filter)
{
    return static_cast<float> (-(filter.getPhaseForFrequency (0.0001, 1.0)) /
                               (0.0001 * juce::MathConstants<double>::twoPi));
}
} // namespace

//==============================================================================
/** The filter coefficients of a stage ladder, shared by every instance that uses the ladder. */
struct TwoChannelOversampler::Design
{
    struct Filter
    {
        std::vector<float> alphas; // direct path first, then the delayed path without its delay
        int directSections = 0;
    };
    struct StageFilters
    {
        Filter up, down;
    };

    std::vector<Stage> ladder;
    std::vector<StageFilters> stages;
    float uncompensatedLatency = 0.0f;
    float fractionalDelay = 0.0f;

    explicit Design (const std::vector<Stage>& newLadder)
        : ladder (newLadder)
    {
        using FilterDesign = juce::dsp::FilterDesign<float>;
        const auto filterOf = [] (const FilterDesign::IIRPolyphaseAllpassStructure& s)
        {
            Filter f;
            for (auto* section : s.directPath)
                f.alphas.push_back (section->coefficients[0]);
            f.directSections = (int) f.alphas.size();
            for (int i = 1; i < s.delayedPath.size(); ++i)
                f.alphas.push_back (s.delayedPath.getObjectPointer (i)->coefficients[0]);
            return f;
        };

        size_t order = 1;
        for (const auto& spec : ladder)
        {
            const auto up = FilterDesign::designIIRLowpassHalfBandPolyphaseAllpassMethod (spec.transitionUp,
                                                                                          spec.stopbandUpDb);
            const auto down = FilterDesign::designIIRLowpassHalfBandPolyphaseAllpassMethod (
                spec.transitionDown, spec.stopbandDownDb);
            stages.push_back ({filterOf (up), filterOf (down)});

            auto stageLatency = latencyOf (equivalentFilter (up));
            stageLatency += latencyOf (equivalentFilter (down));
            order *= 2;
            uncompensatedLatency += stageLatency / static_cast<float> (order);
        }

        fractionalDelay = 1.0f - (uncompensatedLatency - std::floor (uncompensatedLatency));
        if (fractionalDelay == 1.0f)
            fractionalDelay = 0.0f;
        else if (fractionalDelay < 0.618f)
            fractionalDelay += 1.0f;
    }

    /** The design of a ladder: computed on first use, then shared for the life of the process. */
    static std::shared_ptr<const Design> of (const std::vector<Stage>& ladder)
    {
        static std::mutex mutex;
        static std::vector<std::shared_ptr<const Design>> designs;
        const std::lock_guard<std::mutex> lock (mutex);
        for (const auto& d : designs)
            if (d->ladder == ladder)
                return d;
        designs.push_back (std::make_shared<const Design> (ladder));
        return designs.back();
    }
};

namespace
{
/** The sections of one half-band filter laid out for the four-lane kernels: `common` sections
    that both paths have, then at most one more that only the direct path has (JUCE puts
    ceil (n / 2) of the n sections on the direct path). Coefficients are (direct, direct, delayed,
    delayed); the extra section has 0 on the delayed lanes, which only hold their value. */
struct QuadCascade
{
    static constexpr int kMaxSections = 12;
    Quad alphas[kMaxSections]{};
    Quad states[kMaxSections]{};
    int common = 0;
    bool extra = false;

    void build (const std::vector<float>& alphasInOrder, int directSections) noexcept
    {
        const int delayed = (int) alphasInOrder.size() - directSections;
        jassert (directSections == delayed || directSections == delayed + 1);
        jassert (directSections <= kMaxSections);
        common = delayed;
        extra = directSections > delayed;
        for (int n = 0; n < directSections; ++n)
        {
            const float d = alphasInOrder[(size_t) n];
            const float e = n < delayed ? alphasInOrder[(size_t) (directSections + n)] : 0.0f;
            alphas[n] = Quad{d, d, e, e};
        }
        reset();
    }

    void reset() noexcept
    {
        for (auto& s : states)
            s = Quad{};
    }

    void snap() noexcept
    {
        for (int n = 0; n < common + (extra ? 1 : 0); ++n)
            states[n] = snapToZero (states[n]);
    }
};

/** One step of JUCE's all-pass section, `output = alpha * input + state; state = input - alpha *
    output`, in the same order, on four lanes. */
[[gnu::always_inline]] inline Quad section (Quad x, Quad alpha, Quad& state) noexcept
{
    const Quad y = alpha * x + state;
    state = x - alpha * y;
    return y;
}

/** The cascade over one quad with the section counts fixed at compile time, so the states stay
    in registers; Sections < 0 takes the counts from the cascade. */
template<int Common, bool Extra>
[[gnu::always_inline]] inline Quad runCascade (Quad x, const Quad* alphas, Quad* states,
                                               const QuadCascade& c) noexcept
{
    const int common = Common >= 0 ? Common : c.common;
    const bool extra = Common >= 0 ? Extra : c.extra;
    for (int n = 0; n < common; ++n)
        x = section (x, alphas[n], states[n]);
    if (extra)
    {
        const Quad y = section (x, alphas[common], states[common]);
        x = __builtin_shufflevector (y, x, 0, 1, 6, 7); // the direct lanes of y, the delayed of x
    }
    return x;
}

/** Up-sampling stage: each input frame (left, right) feeds both paths; the direct path gives the
    even output frame and the delayed path the odd one, which is exactly the quad's layout. */
template<int Common, bool Extra, bool Planar>
[[gnu::always_inline]] inline void upLoop (QuadCascade& c, const float* in, const float* left,
                                           const float* right, float* out, int count) noexcept
{
    Quad alphas[QuadCascade::kMaxSections], states[QuadCascade::kMaxSections];
    const int n = c.common + (c.extra ? 1 : 0);
    std::copy (c.alphas, c.alphas + n, alphas);
    std::copy (c.states, c.states + n, states);
#pragma GCC unroll 2
    for (int i = 0; i < count; ++i)
    {
        Quad x;
        if constexpr (Planar)
        {
            const float r = right != nullptr ? right[i] : 0.0f;
            x = Quad{left[i], r, left[i], r};
        }
        else
        {
            x = Quad{in[2 * i], in[2 * i + 1], in[2 * i], in[2 * i + 1]};
        }
        store4 (out + 4 * i, runCascade<Common, Extra> (x, alphas, states, c));
    }
    std::copy (states, states + n, c.states);
}

/** Two consecutive up-sampling stages in one pass, the same arithmetic as upLoop for each: every
    step of the first gives two frames (written to `mid` as well), which the second takes at once,
    so that the two cascades' recursions overlap. */
template<int Common1, bool Extra1, bool Planar, int Common2, bool Extra2>
[[gnu::always_inline]] inline void upPairLoop (QuadCascade& c1, QuadCascade& c2, const float* left,
                                               const float* right, const float* in, float* mid, float* out,
                                               int count) noexcept
{
    Quad alphas1[QuadCascade::kMaxSections], states1[QuadCascade::kMaxSections];
    Quad alphas2[QuadCascade::kMaxSections], states2[QuadCascade::kMaxSections];
    const int n1 = c1.common + (c1.extra ? 1 : 0), n2 = c2.common + (c2.extra ? 1 : 0);
    std::copy (c1.alphas, c1.alphas + n1, alphas1);
    std::copy (c1.states, c1.states + n1, states1);
    std::copy (c2.alphas, c2.alphas + n2, alphas2);
    std::copy (c2.states, c2.states + n2, states2);
    for (int i = 0; i < count; ++i)
    {
        Quad x;
        if constexpr (Planar)
        {
            const float r = right != nullptr ? right[i] : 0.0f;
            x = Quad{left[i], r, left[i], r};
        }
        else
        {
            x = Quad{in[2 * i], in[2 * i + 1], in[2 * i], in[2 * i + 1]};
        }
        const Quad y = runCascade<Common1, Extra1> (x, alphas1, states1, c1);
        store4 (mid + 4 * i, y);
        store4 (out + 8 * i, runCascade<Common2, Extra2> (__builtin_shufflevector (y, y, 0, 1, 0, 1), alphas2,
                                                          states2, c2));
        store4 (out + 8 * i + 4, runCascade<Common2, Extra2> (__builtin_shufflevector (y, y, 2, 3, 2, 3),
                                                              alphas2, states2, c2));
    }
    std::copy (states1, states1 + n1, c1.states);
    std::copy (states2, states2 + n2, c2.states);
}

/** Down-sampling stage: the even input frame runs the direct path and the odd one the delayed
    path (one quad load); output = (previous delayed output + direct output) / 2. `delay` holds
    the previous delayed output in lanes 2 and 3. */
template<int Common, bool Extra>
[[gnu::always_inline]] inline void downLoop (QuadCascade& c, Quad& delay, const float* in, float* out,
                                             float* left, float* right, int count) noexcept
{
    Quad alphas[QuadCascade::kMaxSections], states[QuadCascade::kMaxSections];
    const int n = c.common + (c.extra ? 1 : 0);
    std::copy (c.alphas, c.alphas + n, alphas);
    std::copy (c.states, c.states + n, states);
    const Quad half{0.5f, 0.5f, 0.5f, 0.5f};
    Quad previous = delay;
#pragma GCC unroll 2
    for (int i = 0; i < count; ++i)
    {
        const Quad r = runCascade<Common, Extra> (load4 (in + 4 * i), alphas, states, c);
        const Quad shifted = __builtin_shufflevector (previous, previous, 2, 3, 2, 3);
        const Quad y = (shifted + r) * half;
        previous = r;
        storeDownFrame (y, out, left, right, i);
    }
    delay = previous;
    std::copy (states, states + n, c.states);
}

/** Two consecutive down-sampling stages in one pass, the same arithmetic as downLoop for each:
    every two steps of the first (its output frames written to `mid` as well) feed one step of
    the second, so that the two cascades' recursions overlap. `count` is the second's steps. */
template<int Common1, bool Extra1, int Common2, bool Extra2>
[[gnu::always_inline]] inline void downPairLoop (QuadCascade& c1, Quad& delay1, QuadCascade& c2, Quad& delay2,
                                                 const float* in, float* mid, float* out, float* left,
                                                 float* right, int count) noexcept
{
    Quad alphas1[QuadCascade::kMaxSections], states1[QuadCascade::kMaxSections];
    Quad alphas2[QuadCascade::kMaxSections], states2[QuadCascade::kMaxSections];
    const int n1 = c1.common + (c1.extra ? 1 : 0), n2 = c2.common + (c2.extra ? 1 : 0);
    std::copy (c1.alphas, c1.alphas + n1, alphas1);
    std::copy (c1.states, c1.states + n1, states1);
    std::copy (c2.alphas, c2.alphas + n2, alphas2);
    std::copy (c2.states, c2.states + n2, states2);
    const Quad half{0.5f, 0.5f, 0.5f, 0.5f};
    Quad previous1 = delay1, previous2 = delay2;
    for (int i = 0; i < count; ++i)
    {
        const Quad ra = runCascade<Common1, Extra1> (load4 (in + 8 * i), alphas1, states1, c1);
        const Quad ya = (__builtin_shufflevector (previous1, previous1, 2, 3, 2, 3) + ra) * half;
        const Quad rb = runCascade<Common1, Extra1> (load4 (in + 8 * i + 4), alphas1, states1, c1);
        const Quad yb = (__builtin_shufflevector (ra, ra, 2, 3, 2, 3) + rb) * half;
        previous1 = rb;
        const Quad frames = __builtin_shufflevector (ya, yb, 0, 1, 4, 5);
        store4 (mid + 4 * i, frames);

        const Quad r = runCascade<Common2, Extra2> (frames, alphas2, states2, c2);
        const Quad y = (__builtin_shufflevector (previous2, previous2, 2, 3, 2, 3) + r) * half;
        previous2 = r;
        storeDownFrame (y, out, left, right, i);
    }
    delay1 = previous1;
    delay2 = previous2;
    std::copy (states1, states1 + n1, c1.states);
    std::copy (states2, states2 + n2, c2.states);
}

// Each kernel twice: for the baseline processor and for AVX2 (chosen at load time), the same
// four-lane float arithmetic in both (no fused multiply-add), so they give the same bits; the
// AVX2 one's three-operand forms save the register copies.
template<int Common, bool Extra, bool Planar>
void upKernel (QuadCascade& c, const float* in, const float* left, const float* right, float* out,
               int count) noexcept
{
    upLoop<Common, Extra, Planar> (c, in, left, right, out, count);
}

template<int Common, bool Extra>
void downKernel (QuadCascade& c, Quad& delay, const float* in, float* out, float* left, float* right,
                 int count) noexcept
{
    downLoop<Common, Extra> (c, delay, in, out, left, right, count);
}

template<int Common1, bool Extra1, int Common2, bool Extra2>
void downPairKernel (QuadCascade& c1, Quad& delay1, QuadCascade& c2, Quad& delay2, const float* in,
                     float* mid, float* out, float* left, float* right, int count) noexcept
{
    downPairLoop<Common1, Extra1, Common2, Extra2> (c1, delay1, c2, delay2, in, mid, out, left, right, count);
}

template<int Common1, bool Extra1, bool Planar, int Common2, bool Extra2>
void upPairKernel (QuadCascade& c1, QuadCascade& c2, const float* left, const float* right, const float* in,
                   float* mid, float* out, int count) noexcept
{
    upPairLoop<Common1, Extra1, Planar, Common2, Extra2> (c1, c2, left, right, in, mid, out, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
template<int Common, bool Extra, bool Planar>
__attribute__ ((target ("avx2"))) void upKernelAvx2 (QuadCascade& c, const float* in, const float* left,
                                                     const float* right, float* out, int count) noexcept
{
    upLoop<Common, Extra, Planar> (c, in, left, right, out, count);
}

template<int Common, bool Extra>
__attribute__ ((target ("avx2"))) void downKernelAvx2 (QuadCascade& c, Quad& delay, const float* in,
                                                       float* out, float* left, float* right,
                                                       int count) noexcept
{
    downLoop<Common, Extra> (c, delay, in, out, left, right, count);
}
template<int Common1, bool Extra1, bool Planar, int Common2, bool Extra2>
__attribute__ ((target ("avx2"))) void upPairKernelAvx2 (QuadCascade& c1, QuadCascade& c2, const float* left,
                                                         const float* right, const float* in, float* mid,
                                                         float* out, int count) noexcept
{
    upPairLoop<Common1, Extra1, Planar, Common2, Extra2> (c1, c2, left, right, in, mid, out, count);
}
template<int Common1, bool Extra1, int Common2, bool Extra2>
__attribute__ ((target ("avx2"))) void
downPairKernelAvx2 (QuadCascade& c1, Quad& delay1, QuadCascade& c2, Quad& delay2, const float* in, float* mid,
                    float* out, float* left, float* right, int count) noexcept
{
    downPairLoop<Common1, Extra1, Common2, Extra2> (c1, delay1, c2, delay2, in, mid, out, left, right, count);
}
const bool useAvx2 = hasAvx2();
#endif

using UpKernel = void (*) (QuadCascade&, const float*, const float*, const float*, float*, int) noexcept;
using DownKernel = void (*) (QuadCascade&, Quad&, const float*, float*, float*, float*, int) noexcept;

template<int Common, bool Extra, bool Planar>
UpKernel chosenUp() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx2)
        return upKernelAvx2<Common, Extra, Planar>;
#endif
    return upKernel<Common, Extra, Planar>;
}

template<int Common, bool Extra>
DownKernel chosenDown() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx2)
        return downKernelAvx2<Common, Extra>;
#endif
    return downKernel<Common, Extra>;
}

template<bool Planar>
UpKernel upKernelFor (const QuadCascade& c) noexcept
{
    // The section counts of the ladders in use get their own kernel; anything else the generic one.
    if (c.common == 3 && c.extra)
        return chosenUp<3, true, Planar>();
    if (c.common == 2 && c.extra)
        return chosenUp<2, true, Planar>();
    if (c.common == 2 && !c.extra)
        return chosenUp<2, false, Planar>();
    return chosenUp<-1, false, Planar>();
}

using UpPairKernel = void (*) (QuadCascade&, QuadCascade&, const float*, const float*, const float*, float*,
                               float*, int) noexcept;

template<int Common1, bool Extra1, bool Planar, int Common2, bool Extra2>
UpPairKernel chosenUpPair() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx2)
        return upPairKernelAvx2<Common1, Extra1, Planar, Common2, Extra2>;
#endif
    return upPairKernel<Common1, Extra1, Planar, Common2, Extra2>;
}

template<int Common1, bool Extra1, bool Planar>
UpPairKernel upPairKernelWith (const QuadCascade& second) noexcept
{
    if (second.common == 3 && second.extra)
        return chosenUpPair<Common1, Extra1, Planar, 3, true>();
    if (second.common == 2 && second.extra)
        return chosenUpPair<Common1, Extra1, Planar, 2, true>();
    if (second.common == 2 && !second.extra)
        return chosenUpPair<Common1, Extra1, Planar, 2, false>();
    return nullptr;
}

/** The kernel for two consecutive up-sampling stages of the ladders in use (none for others). */
template<bool Planar>
UpPairKernel upPairKernelFor (const QuadCascade& first, const QuadCascade& second) noexcept
{
    if (first.common == 3 && first.extra)
        return upPairKernelWith<3, true, Planar> (second);
    if (first.common == 2 && first.extra)
        return upPairKernelWith<2, true, Planar> (second);
    if (first.common == 2 && !first.extra)
        return upPairKernelWith<2, false, Planar> (second);
    return nullptr;
}

using DownPairKernel = void (*) (QuadCascade&, Quad&, QuadCascade&, Quad&, const float*, float*, float*,
                                 float*, float*, int) noexcept;

template<int Common1, bool Extra1, int Common2, bool Extra2>
DownPairKernel chosenDownPair() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx2)
        return downPairKernelAvx2<Common1, Extra1, Common2, Extra2>;
#endif
    return downPairKernel<Common1, Extra1, Common2, Extra2>;
}

template<int Common1, bool Extra1>
DownPairKernel downPairKernelWith (const QuadCascade& second) noexcept
{
    if (second.common == 3 && !second.extra)
        return chosenDownPair<Common1, Extra1, 3, false>();
    if (second.common == 2 && !second.extra)
        return chosenDownPair<Common1, Extra1, 2, false>();
    if (second.common == 1 && second.extra)
        return chosenDownPair<Common1, Extra1, 1, true>();
    return nullptr;
}

/** The kernel for two consecutive down-sampling stages of the ladders in use (none for others):
    `first` the higher rate's, run first. */
DownPairKernel downPairKernelFor (const QuadCascade& first, const QuadCascade& second) noexcept
{
    if (first.common == 3 && !first.extra)
        return downPairKernelWith<3, false> (second);
    if (first.common == 2 && !first.extra)
        return downPairKernelWith<2, false> (second);
    if (first.common == 1 && first.extra)
        return downPairKernelWith<1, true> (second);
    return nullptr;
}

DownKernel downKernelFor (const QuadCascade& c) noexcept
{
    if (c.common == 3 && !c.extra)
        return chosenDown<3, false>();
    if (c.common == 2 && !c.extra)
        return chosenDown<2, false>();
    if (c.common == 1 && c.extra)
        return chosenDown<1, true>();
    return chosenDown<-1, false>();
}
} // namespace

/** One stage's filters and output buffer (interleaved frames at its output rate). */
struct TwoChannelOversampler::StageState
{
    QuadCascade up, down;
    Quad delayDown{};
    std::vector<float> frames;
};

//==============================================================================
std::vector<TwoChannelOversampler::Stage> TwoChannelOversampler::maximumQualityStages (int count)
{
    std::vector<Stage> ladder;
    for (int n = 0; n < count; ++n)
        ladder.push_back ({0.10f * (n == 0 ? 0.5f : 1.0f), -90.0f + 10.0f * (float) n,
                           0.12f * (n == 0 ? 0.5f : 1.0f), -75.0f + 10.0f * (float) n});
    return ladder;
}

TwoChannelOversampler::TwoChannelOversampler() = default;
TwoChannelOversampler::~TwoChannelOversampler() = default;

void TwoChannelOversampler::prepare (const std::vector<Stage>& ladder, int channels, int maximumBlockSize,
                                     bool integerLatency)
{
    design = Design::of (ladder);
    numChannels = channels == 1 ? 1 : 2;
    const auto block = (size_t) std::max (1, maximumBlockSize);

    stages.clear();
    stages.resize (design->stages.size());
    size_t frames = block;
    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& st = stages[s];
        const auto& filters = design->stages[s];
        st.up.build (filters.up.alphas, filters.up.directSections);
        st.down.build (filters.down.alphas, filters.down.directSections);
        frames *= 2;
        st.frames.assign (frames * 2, 0.0f);
    }
    passThrough.assign (stages.empty() ? block * 2 : 0, 0.0f);
    oversamplingFactor = 1 << (int) stages.size();

    useFractionalDelay = integerLatency && design->fractionalDelay > 0.0f;
    latency = integerLatency ? design->uncompensatedLatency + design->fractionalDelay
                             : design->uncompensatedLatency;

    // JUCE's DelayLine::setDelay with a Thiran interpolator and room for 8 samples.
    const auto delay = juce::jlimit (0.0f, (float) (kDelayRing - 1), design->fractionalDelay);
    delayWhole = (int) std::floor (delay);
    delayFraction = delay - (float) delayWhole;
    if (delayFraction < 0.618f && delayWhole >= 1)
    {
        delayFraction++;
        delayWhole--;
    }
    delayAlpha = (1 - delayFraction) / (1 + delayFraction);
    for (auto& history : delayInput)
        history.assign (useFractionalDelay ? block + (size_t) delayWhole + 1 : 0, 0.0f);

    reset();
}

void TwoChannelOversampler::reset() noexcept
{
    for (auto& st : stages)
    {
        st.up.reset();
        st.down.reset();
        st.delayDown = Quad{};
    }
    for (auto& history : delayInput)
        std::fill (history.begin(), history.end(), 0.0f);
    delayState[0] = delayState[1] = 0.0f;
}

float* TwoChannelOversampler::oversampledFrames() noexcept
{
    return stages.empty() ? passThrough.data() : stages.back().frames.data();
}

float* TwoChannelOversampler::processUp (const float* const* channels, int numSamples) noexcept
{
    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : nullptr;

    if (stages.empty())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            passThrough[(size_t) (2 * i)] = left[i];
            passThrough[(size_t) (2 * i + 1)] = right != nullptr ? right[i] : 0.0f;
        }
        return passThrough.data();
    }

    // Stages in pairs from the last (the first alone with an odd count), each pair in one pass
    // where a kernel for its ladders exists.
    const float* in = nullptr;
    int count = numSamples;
    for (size_t s = 0; s < stages.size();)
    {
        auto& st = stages[s];
        float* out = st.frames.data();
        if ((stages.size() - s) % 2 == 0)
        {
            auto& next = stages[s + 1];
            const auto pair =
                s == 0 ? upPairKernelFor<true> (st.up, next.up) : upPairKernelFor<false> (st.up, next.up);
            if (pair != nullptr)
            {
                pair (st.up, next.up, left, right, in, out, next.frames.data(), count);
                st.up.snap();
                next.up.snap();
                in = next.frames.data();
                count *= 4;
                s += 2;
                continue;
            }
        }
        if (s == 0)
            upKernelFor<true> (st.up) (st.up, nullptr, left, right, out, count);
        else
            upKernelFor<false> (st.up) (st.up, in, nullptr, nullptr, out, count);
        st.up.snap();
        in = out;
        count *= 2;
        ++s;
    }
    return stages.back().frames.data();
}

void TwoChannelOversampler::processDown (float* const* channels, int numSamples) noexcept
{
    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : nullptr;

    if (stages.empty())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = passThrough[(size_t) (2 * i)];
            if (right != nullptr)
                right[i] = passThrough[(size_t) (2 * i + 1)];
        }
        return;
    }

    // With the fractional delay, the last stage writes into the delay's input history (after
    // the samples it still needs from the previous call).
    const int held = delayWhole + 1;
    float* last[2] = {left, right};
    if (useFractionalDelay)
    {
        last[0] = delayInput[0].data() + held;
        last[1] = right != nullptr ? delayInput[1].data() + held : nullptr;
    }
    // Stages in pairs from the last (the first alone with an odd count), each pair in one pass
    // where a kernel for its ladders exists.
    for (size_t s = stages.size(); s-- > 0;)
    {
        auto& st = stages[s];
        float* out = s > 0 ? stages[s - 1].frames.data() : nullptr;
        if (s >= 1 && (stages.size() - s) % 2 == 1)
        {
            auto& next = stages[s - 1];
            if (const auto pair = downPairKernelFor (st.down, next.down); pair != nullptr)
            {
                float* nextOut = s > 1 ? stages[s - 2].frames.data() : nullptr;
                pair (st.down, st.delayDown, next.down, next.delayDown, st.frames.data(), out, nextOut,
                      last[0], last[1], numSamples << (s - 1));
                st.down.snap();
                next.down.snap();
                --s;
                continue;
            }
        }
        downKernelFor (st.down) (st.down, st.delayDown, st.frames.data(), out, last[0], last[1],
                                 numSamples << s);
        st.down.snap();
    }

    if (!useFractionalDelay)
        return;

    // JUCE's DelayLine<float, Thiran>::process: sample n reads the input delayWhole samples back
    // (value1) and one more (value2), value2 + alpha (value1 - previous output), or value1 alone
    // with no fraction; the same float operations on a linear history instead of its ring. Two
    // channels' recursions run side by side, so that their latencies overlap.
    const bool together = numChannels == 2 && delayFraction != 0;
    if (together)
    {
        const float* x0 = delayInput[0].data() + held - delayWhole;
        const float* x1 = delayInput[1].data() + held - delayWhole;
        float s0 = delayState[0], s1 = delayState[1];
        const float alpha = delayAlpha;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = s0 = x0[i - 1] + alpha * (x0[i] - s0);
            right[i] = s1 = x1[i - 1] + alpha * (x1[i] - s1);
        }
        delayState[0] = s0;
        delayState[1] = s1;
    }
    for (int c = 0; c < numChannels; ++c)
    {
        if (!together)
        {
            const float* x = delayInput[c].data() + held;
            float* y = c == 0 ? left : right;
            float state = delayState[c];
            if (delayFraction == 0)
            {
                for (int i = 0; i < numSamples; ++i)
                    y[i] = state = x[i - delayWhole];
            }
            else
            {
                const float alpha = delayAlpha;
                for (int i = 0; i < numSamples; ++i)
                    y[i] = state = x[i - delayWhole - 1] + alpha * (x[i - delayWhole] - state);
            }
            delayState[c] = state;
        }
        std::memmove (delayInput[c].data(), delayInput[c].data() + numSamples,
                      (size_t) held * sizeof (float));
    }
}

} // namespace qb::dsp
