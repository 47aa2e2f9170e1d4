#include "modules/delay/CurveBank.h"

// The four-wide helpers here (and the LaneMath templates they use) are only ever inlined into
// the 256-bit entry point, so the ABI of a 256-bit argument without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <cmath>
#include <type_traits>

namespace qbdelay_m2::aa
{
namespace packed
{
const std::array<Pair, 7> outerUp{{
    {0.0457281476240411, 0.9989539211160117},
    {0.3325011095789973, 0.9431028640222213},
    {0.6632020200404481, 0.7484404322405691},
    {0.9338558030875347, 0.35764974351719675},
    {0.16808754441343074, 0.9857720717342543},
    {0.5044857477253322, 0.8634200196545094},
    {0.8037808662021725, 0.5949254735893112},
}};

const std::array<Pair, 7> innerUp = outerUp;

const std::array<Pair, 6> outerDown{{
    {0.054217526478795686, 0.9985291482078538},
    {0.38308733089760816, 0.9237121288063329},
    {0.7487209474667138, 0.6628853164935299},
    {0.19679797212200015, 0.9804440617224673},
    {0.5731364150296908, 0.8194599744741013},
    {0.9142937109121604, 0.40505186110503416},
}};

const std::array<Pair, 8> innerDown{{
    {0.032155645854916454, 0.9994828735090132},
    {0.2491579108364976, 0.9684628725283034},
    {0.5404473798019396, 0.8413778162415497},
    {0.8074738504337031, 0.5899033656997988},
    {0.12131532047979295, 0.9926140201584229},
    {0.39445721217381147, 0.9189143092597076},
    {0.6783496582519113, 0.7347392334343499},
    {0.9340219597943215, 0.3572155912332998},
}};

const std::array<Pair, 8> guardA{{
    {-0.5045757485017557, 0.8633674270101195},
    {0.0, 0.0},
    {-0.5356663088630256, 0.8444297516947414},
    {0.4961286276279786, 0.8682490338872595},
    {-0.3012184054933484, 0.953555175220724},
    {0.8078710661857567, 0.5893592626047968},
    {-0.23241801634941556, 0.9726159908588712},
    {0.9699536068468989, 0.2432899516274202},
}};

const std::array<Pair, 6> guardB{{
    {-0.7125167222337131, 0.7016551293445425},
    {0.32771666691913, 0.9447760508298233},
    {-0.39087276376832275, 0.9204447199817564},
    {0.6716438108956975, 0.740874207462836},
    {-0.2530288929128079, 0.9674587222974941},
    {0.9021512783724319, 0.43141983140459345},
}};
} // namespace packed

namespace
{
using Values = CurveBank::Values;
using Lane = CurveBank::Lane;
using Quad = CurveBank::Quad;

constexpr double kK = 1099511627775.0 / 1099511627776.0; // (2^40 - 1) / 2^40
constexpr double kH = 1099511627775.0 / 2199023255552.0; // (2^40 - 1) / 2^41

/** A section's sine and cosine, each in four lanes: the networks read them as vectors straight
    from memory instead of broadcasting a scalar for every use. */
struct Row
{
    alignas (32) double s[4];
    alignas (32) double c[4];
};

template<std::size_t N>
std::array<Row, N> spread (const std::array<packed::Pair, N>& table) noexcept
{
    std::array<Row, N> rows{};
    for (std::size_t i = 0; i < N; ++i)
        for (int lane = 0; lane < 4; ++lane)
        {
            rows[i].s[lane] = table[i].s;
            rows[i].c[lane] = table[i].c;
        }
    return rows;
}

// The tables in lanes (made at load time, after the packed tables above).
const auto outerUpRows = spread (packed::outerUp);
const auto innerUpRows = spread (packed::innerUp);
const auto outerDownRows = spread (packed::outerDown);
const auto innerDownRows = spread (packed::innerDown);
const auto guardARows = spread (packed::guardA);
const auto guardBRows = spread (packed::guardB);

/** The first lanes of a row's sine or cosine as V (Lane or Wide). */
template<typename V>
[[gnu::always_inline]] inline V lanes (const double* v) noexcept
{
    V out;
    __builtin_memcpy (&out, v, sizeof (out));
    return out;
}

inline Quad operator+ (Quad a, Quad b) noexcept
{
    return {a.feedback + b.feedback, a.wet + b.wet};
}
inline Quad operator* (double k, Quad a) noexcept
{
    return {k * a.feedback, k * a.wet};
}

/** First-order normalised-lattice allpass on one pair. */
inline Lane firstOrder (Lane x, const Row& row, Lane& z) noexcept
{
    const auto s = lanes<Lane> (row.s), c = lanes<Lane> (row.c);
    const auto zi = z;
    z = c * x - s * zi;
    return s * x + c * zi;
}

inline Quad firstOrder (Quad x, const Row& row, Quad& z) noexcept
{
    return {firstOrder (x.feedback, row, z.feedback), firstOrder (x.wet, row, z.wet)};
}

/** Second-order nested lattice section: an outer row around an inner row. */
inline Lane secondOrder (Lane x, const Row& outer, const Row& inner, Lane& zo, Lane& zi) noexcept
{
    const auto os = lanes<Lane> (outer.s), oc = lanes<Lane> (outer.c);
    const auto is = lanes<Lane> (inner.s), ic = lanes<Lane> (inner.c);
    const auto o = zo;
    const auto n = zi;
    const auto f = oc * x - os * o;
    zi = ic * f - is * n;
    zo = ic * n + is * f;
    return oc * o + os * x;
}

inline Quad secondOrder (Quad x, const Row& outer, const Row& inner, Quad& zo, Quad& zi) noexcept
{
    return {secondOrder (x.feedback, outer, inner, zo.feedback, zi.feedback),
            secondOrder (x.wet, outer, inner, zo.wet, zi.wet)};
}

/** sign(x) min(|x|, |tanh(amount x) / amount|) per element; x itself where the quotient is
    NaN. amount > 0 (the callers pass the samples through otherwise). */
template<typename V>
[[gnu::always_inline]] inline V curveLanes (V x, double amount) noexcept
{
    using M = qb::dsp::lanemath::BitsOf<V>;
    const M absMask = M{} + 0x7FFFFFFFFFFFFFFFLL;
    // |tanh (amount x)| / amount = -e / ((2 + e) amount) with e = expm1 (-2 |amount x|): one
    // division instead of two in a row.
    const V e = qb::dsp::lanemath::expm1NonPositive (-2.0 * (V) ((M) (amount * x) & absMask));
    const V q = (V) ((M) (e / ((2.0 + e) * amount)) & absMask);
    const V m = (V) ((M) x & absMask);
    const M smaller = q < m; // false for NaN, which keeps x
    const V signedQ = (V) ((M) q | ((M) x & ~absMask));
    return (V) (((M) signedQ & smaller) | ((M) x & ~smaller));
}

/** The curve on every element (amount > 0). */
inline Quad curveOf (Quad q, double amount) noexcept
{
    return {curveLanes (q.feedback, amount), curveLanes (q.wet, amount)};
}

inline Quad toQuad (const Values& v) noexcept
{
    return {Lane{v[0], v[1]}, Lane{v[2], v[3]}};
}

inline Values toValues (Quad q) noexcept
{
    return {q.feedback[0], q.feedback[1], q.wet[0], q.wet[1]};
}
/** Four doubles in one register (feedback left, right, wet left, right): the same operations
    per element as a Quad, used where the processor has 256-bit vectors. */
using qb::dsp::lanemath::Wide;
/** A Quad memory seen as one Wide (the same 32 bytes in the same order). */
using qb::dsp::lanemath::WideInMemory;

[[gnu::always_inline]] inline Wide firstOrder (Wide x, const Row& row, WideInMemory z) noexcept
{
    const auto s = lanes<Wide> (row.s), c = lanes<Wide> (row.c);
    const Wide zi = z;
    z = c * x - s * zi;
    return s * x + c * zi;
}

[[gnu::always_inline]] inline Wide secondOrder (Wide x, const Row& outer, const Row& inner, WideInMemory zo,
                                                WideInMemory zi) noexcept
{
    const auto os = lanes<Wide> (outer.s), oc = lanes<Wide> (outer.c);
    const auto is = lanes<Wide> (inner.s), ic = lanes<Wide> (inner.c);
    const Wide o = zo;
    const Wide n = zi;
    const Wide f = oc * x - os * o;
    zi = ic * f - is * n;
    zo = ic * n + is * f;
    return oc * o + os * x;
}

[[gnu::always_inline]] inline Wide curveOf (Wide x, double amount) noexcept
{
    return curveLanes (x, amount);
}

/** Two consecutive frames' signals (a, then b): every section runs frame a and then frame b, the
    same operations in the same order as two calls one after the other, so the same bits; the
    processor overlaps the second frame's work with the first's waits on its results. */
template<typename V>
struct Two
{
    V a, b;
};

template<typename V>
[[gnu::always_inline]] inline Two<V> operator+ (Two<V> x, Two<V> y) noexcept
{
    return {x.a + y.a, x.b + y.b};
}

template<typename V>
[[gnu::always_inline]] inline Two<V> operator* (double k, Two<V> x) noexcept
{
    return {k * x.a, k * x.b};
}

template<typename V>
struct SingleOf
{
    using type = V;
};

template<typename V>
struct SingleOf<Two<V>> : SingleOf<V>
{
};

/** The memory of a section as the signal type the kernel runs on. */
template<typename V>
[[gnu::always_inline]] inline decltype (auto) at (Quad& q) noexcept
{
    if constexpr (std::is_same_v<typename SingleOf<V>::type, Quad>)
        return q;
    else
        return WideInMemory{&q};
}

template<typename V, typename Z>
[[gnu::always_inline]] inline Two<V> firstOrder (Two<V> x, const Row& row, Z&& z) noexcept
{
    x.a = firstOrder (x.a, row, z);
    x.b = firstOrder (x.b, row, z);
    return x;
}

template<typename V, typename Z>
[[gnu::always_inline]] inline Two<V> secondOrder (Two<V> x, const Row& outer, const Row& inner, Z&& zo,
                                                  Z&& zi) noexcept
{
    x.a = secondOrder (x.a, outer, inner, zo, zi);
    x.b = secondOrder (x.b, outer, inner, zo, zi);
    return x;
}

template<typename V>
[[gnu::always_inline]] inline Two<V> curveOf (Two<V> x, double amount) noexcept
{
    return {curveOf (x.a, amount), curveOf (x.b, amount)};
}

/** kH (first + the memory), then the memory takes second: the join of a down-sampler's two
    chains, whose second chain counts one call late. */
template<typename V>
[[gnu::always_inline]] inline V joined (V first, V second, Quad& previous) noexcept
{
    const V h = kH * (first + (V) at<V> (previous));
    at<V> (previous) = second;
    return h;
}

template<typename V>
[[gnu::always_inline]] inline Two<V> joined (Two<V> first, Two<V> second, Quad& previous) noexcept
{
    const auto a = joined (first.a, second.a, previous);
    return {a, joined (first.b, second.b, previous)};
}

template<typename V>
[[gnu::always_inline]] inline V load (const Values& v) noexcept
{
    if constexpr (std::is_same_v<V, Quad>)
        return toQuad (v);
    else
        return Wide{v[0], v[1], v[2], v[3]};
}

[[gnu::always_inline]] inline Values store (Quad q) noexcept
{
    return toValues (q);
}

[[gnu::always_inline]] inline Values store (Wide w) noexcept
{
    return {w[0], w[1], w[2], w[3]};
}

/** Table rows first..last-1 as a chain of first-order sections. */
template<typename V, std::size_t N>
[[gnu::always_inline]] inline V branch (V values, const std::array<Row, N>& table, Quad* memories,
                                        std::size_t first, std::size_t last) noexcept
{
    for (auto row = first; row < last; ++row)
        values = firstOrder (values, table[row], at<V> (memories[row]));
    return values;
}
} // namespace

/** The bank's networks over one signal type: Quad (two 128-bit pairs) everywhere, Wide (one
    256-bit vector) where the processor has it. Both do the same operations per element in the
    same order (no fused multiply-add), so they give the same results to the bit. */
struct CurveKernel
{
    using Memories = CurveBank::Memories;

    template<typename V>
    [[gnu::always_inline]] static V inner (Memories& m, V input, double amount) noexcept
    {
        auto even = branch (input, innerUpRows, m.innerUp, 0, 4);
        auto odd = branch (input, innerUpRows, m.innerUp, 4, 7);
        if (amount > 0.0)
        {
            // Both curves in one place, so that they share their constants.
            even = curveOf (even, amount);
            odd = curveOf (odd, amount);
        }
        const auto first = branch (even, innerDownRows, m.innerDown, 0, 4);
        const auto second = branch (odd, innerDownRows, m.innerDown, 4, 8);
        const V h = joined (first, second, m.innerDownPrevious);

        auto& ga = m.guardA;
        auto& gb = m.guardB;
        V a = firstOrder (h, guardARows[0], at<V> (ga[0]));
        a = secondOrder (a, guardARows[3], guardARows[2], at<V> (ga[3]), at<V> (ga[2]));
        a = secondOrder (a, guardARows[5], guardARows[4], at<V> (ga[5]), at<V> (ga[4]));
        a = secondOrder (a, guardARows[7], guardARows[6], at<V> (ga[7]), at<V> (ga[6]));

        V b = secondOrder (h, guardBRows[1], guardBRows[0], at<V> (gb[1]), at<V> (gb[0]));
        b = secondOrder (b, guardBRows[3], guardBRows[2], at<V> (gb[3]), at<V> (gb[2]));
        b = secondOrder (b, guardBRows[5], guardBRows[4], at<V> (gb[5]), at<V> (gb[4]));

        return kH * (a + b);
    }

    /** inner on even, then on odd, one frame after the other (V, or Two frames of V). */
    template<typename V>
    [[gnu::always_inline]] static void innerRuns (Memories& m, V even, V odd, double amount, V& first,
                                                  V& second) noexcept
    {
        const auto runs = inner (m, Two<V>{even, odd}, amount);
        first = runs.a;
        second = runs.b;
    }

    template<typename V>
    [[gnu::always_inline]] static void innerRuns (Memories& m, Two<V> even, Two<V> odd, double amount,
                                                  Two<V>& first, Two<V>& second) noexcept
    {
        const auto runs = inner (m, Two<Two<V>>{{even.a, odd.a}, {even.b, odd.b}}, amount);
        first = {runs.a.a, runs.b.a};
        second = {runs.a.b, runs.b.b};
    }

    /** The processed path of input (V, or Two frames of V). */
    template<typename V>
    [[gnu::always_inline]] static V processed (Memories& m, V input, double wetScale, double amount,
                                               bool twice) noexcept
    {
        if (twice)
            return inner (m, wetScale * input, amount);
        {
            const V path = wetScale * input;
            const auto upEven = branch (path, outerUpRows, m.outerUp, 0, 4);
            const auto upOdd = branch (path, outerUpRows, m.outerUp, 4, 7);
            // The inner networks run on the even, then the odd output of each frame, in the
            // order of the frames.
            V innerFirst, innerSecond;
            innerRuns (m, upEven, upOdd, amount, innerFirst, innerSecond);
            const auto downFirst = branch (innerFirst, outerDownRows, m.outerDown, 0, 3);
            const auto downSecond = branch (innerSecond, outerDownRows, m.outerDown, 3, 6);

            return joined (downFirst, downSecond, m.outerDownPrevious);
        }
    }

    template<typename V>
    [[gnu::always_inline]] static void process (Memories& m, Values& values, double amount, double mix,
                                                bool twice) noexcept
    {
        const auto wetScale = std::sqrt (mix) * kK;
        const V input = load<V> (values);
        values = store ((1.0 - mix) * kK * input + wetScale * processed (m, input, wetScale, amount, twice));
    }

    /** process for two consecutive frames with the same amount and mix. */
    template<typename V>
    [[gnu::always_inline]] static void processTwo (Memories& m, Values& first, Values& second, double amount,
                                                   double mix, bool twice) noexcept
    {
        const auto wetScale = std::sqrt (mix) * kK;
        const Two<V> input{load<V> (first), load<V> (second)};
        const auto out = (1.0 - mix) * kK * input + wetScale * processed (m, input, wetScale, amount, twice);
        first = store (out.a);
        second = store (out.b);
    }

    static void processQuad (Memories& m, Values& values, double amount, double mix, bool twice) noexcept
    {
        process<Quad> (m, values, amount, mix, twice);
    }

#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__ ((target ("avx2"))) static void processWide (Memories& m, Values& values, double amount,
                                                               double mix, bool twice) noexcept
    {
        process<Wide> (m, values, amount, mix, twice);
    }
#endif

    static void processTwoQuad (Memories& m, Values& first, Values& second, double amount, double mix,
                                bool twice) noexcept
    {
        processTwo<Quad> (m, first, second, amount, mix, twice);
    }

#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__ ((target ("avx2"))) static void processTwoWide (Memories& m, Values& first, Values& second,
                                                                  double amount, double mix,
                                                                  bool twice) noexcept
    {
        processTwo<Wide> (m, first, second, amount, mix, twice);
    }
#endif

    static void run (Memories& m, Values& values, double amount, double mix, bool twice) noexcept;
    static void runTwo (Memories& m, Values& first, Values& second, double amount, double mix,
                        bool twice) noexcept;
};

#if defined(__x86_64__) && defined(__GNUC__)
namespace
{
// Read once at load time; the audio thread only reads the flag.
const bool wideLanes = qb::dsp::hasAvx2();
} // namespace
#endif

void CurveKernel::run (Memories& m, Values& values, double amount, double mix, bool twice) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideLanes)
    {
        processWide (m, values, amount, mix, twice);
        return;
    }
#endif
    processQuad (m, values, amount, mix, twice);
}

void CurveKernel::runTwo (Memories& m, Values& first, Values& second, double amount, double mix,
                          bool twice) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideLanes)
    {
        processTwoWide (m, first, second, amount, mix, twice);
        return;
    }
#endif
    processTwoQuad (m, first, second, amount, mix, twice);
}

Values CurveBank::inner (const Values& input, double amount) noexcept
{
    return toValues (CurveKernel::inner (memories, toQuad (input), amount));
}

void CurveBank::process (Values& values, double amount, double mix) noexcept
{
    CurveKernel::run (memories, values, amount, mix, false);
}

void CurveBank::processTwo (Values& first, Values& second, double amount, double mix, bool at2x) noexcept
{
    CurveKernel::runTwo (memories, first, second, amount, mix, at2x);
}

void CurveBank::process2x (Values& values, double amount, double mix) noexcept
{
    CurveKernel::run (memories, values, amount, mix, true);
}

void CurveBank::reset() noexcept
{
    *this = CurveBank{};
}

} // namespace qbdelay_m2::aa
