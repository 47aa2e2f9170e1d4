#pragma once

#include <type_traits>

/** 1 where a Wide's x86 builtins (the AVX forms) may stand in a function compiled without the AVX
    target that is only ever inlined into an AVX2 pass: GCC takes them there, clang refuses them
    (and AVX vectors passed to or from a function of another target), so under clang such a
    helper takes its plain lane-by-lane form, which gives the same bits. */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QB_WIDE_X86_BUILTINS 1
#else
#define QB_WIDE_X86_BUILTINS 0
#endif

/** The vector-lane family: small fixed-width vectors in the compiler's vector extension (GCC and
    Clang; SSE on x86-64, NEON on ARM), so that two channels, four bands or a few running sums run
    in one register. Arithmetic and comparisons work lane by lane, a scalar operand is broadcast,
    v[i] reads one lane, and a comparison gives a mask (BitsOf<V>) with all bits set where it
    holds. Every operation here works lane by lane with the arithmetic of the scalar form it
    replaces, so a module that runs its channels or bands in lanes keeps the bits of its scalar
    description. Header only, inline, no state: safe on the audio thread.
    Lanes.h gives the short spellings qb::dsp::Double2 and qb::dsp::Float4 of the same types. */
namespace qb::dsp::lanemath
{
/** Two doubles side by side (SSE2): the left and right channel of a stereo recursion, so that
    both run in one register (the EQ's band graph, the Delay's drive stage and curve bank, the
    Color models, the De-Ess chain pairs). Every math function here also takes a Wide. */
using Lane = double __attribute__ ((vector_size (16)));

/** Four doubles (AVX2), for passes compiled for AVX2 and chosen at load time (see hasAvx2). */
using Wide = double __attribute__ ((vector_size (32)));

/** Four floats in one SSE register: the Attack's four bands (or the left and right channel of two
    filters side by side), the Image's correlation sums. */
using Float4 = float __attribute__ ((vector_size (16)));

/** The integer vector of the same shape as V (what comparisons of two V give). */
template<typename V>
using BitsOf = decltype (V{} < V{});

/** A vector of the extension (not a scalar, pointer, array or class): what the element-wise
    operations below take, so that a scalar call never picks them by accident. */
template<typename V>
concept LaneVector = !std::is_class_v<V> && !std::is_pointer_v<V> && !std::is_array_v<V> && requires (V v)
{
    v[0];
    v < v;
};

/** The type of one lane of V. */
template<LaneVector V>
using ElementOf = std::remove_cvref_t<decltype (V{}[0])>;

/** The number of lanes of V. */
template<LaneVector V>
inline constexpr int kLanesOf = (int) (sizeof (V) / sizeof (ElementOf<V>));

/** x in every lane: splat<Float4> (0.5f). Each lane is x itself (unlike V{} + x, which turns
    -0 into +0). */
template<LaneVector V>
[[gnu::always_inline]] inline V splat (ElementOf<V> x) noexcept
{
    static_assert (kLanesOf<V> == 2 || kLanesOf<V> == 4 || kLanesOf<V> == 8);
    if constexpr (kLanesOf<V> == 2)
        return V{x, x};
    else if constexpr (kLanesOf<V> == 4)
        return V{x, x, x, x};
    else
        return V{x, x, x, x, x, x, x, x};
}

/** Per lane: `whenTrue` where the mask is set, else `whenFalse` (masks come from comparisons).
    Kernels use this rather than lambdas: a lambda is a function of its own that an AVX2 entry
    point's target does not reach, while this is always inlined into it. */
template<LaneVector V>
[[gnu::always_inline]] inline V select (BitsOf<V> mask, V whenTrue, V whenFalse) noexcept
{
    using Bits = BitsOf<V>;
    return (V) ((mask & (Bits) whenTrue) | (~mask & (Bits) whenFalse));
}

/** |x| per lane: the sign bit cleared (exact, as std::abs; NaN stays NaN). */
template<LaneVector V>
[[gnu::always_inline]] inline V abs (V x) noexcept
{
    using Bits = BitsOf<V>;
    using Element = std::remove_cvref_t<decltype (Bits{}[0])>;
    constexpr auto magnitudeBits = (Element) (~(std::make_unsigned_t<Element>) 0 >> 1);
    return (V) ((Bits) x & splat<Bits> (magnitudeBits));
}

/** The larger of each lane pair; b where they are unordered (NaN), like std::max (b, a). */
template<LaneVector V>
[[gnu::always_inline]] inline V max (V a, V b) noexcept
{
    return select (a > b, a, b);
}

/** The smaller of each lane pair; b where they are unordered (NaN), like std::min (b, a). */
template<LaneVector V>
[[gnu::always_inline]] inline V min (V a, V b) noexcept
{
    return select (a < b, a, b);
}

/** Lanes whose magnitude is below `floor` become +0 (a decayed state or envelope tail). */
template<LaneVector V>
[[gnu::always_inline]] inline V flushBelow (V x, ElementOf<V> floor) noexcept
{
    return select (abs (x) < splat<V> (floor), V{}, x);
}

/** Whether every lane of the mask is set. */
template<LaneVector M>
[[gnu::always_inline]] inline bool allSet (M mask) noexcept
{
    auto all = mask[0];
    for (int k = 1; k < kLanesOf<M>; ++k)
        all &= mask[k];
    return all != 0;
}

/** Each lane rounded to float and back, as a scalar path that keeps a value in a float does.
    Written with __builtin_convertvector: GCC 12 folds the element-wise form
    Lane{(double) (float) v[0], (double) (float) v[1]} into nothing, dropping the rounding. */
[[gnu::always_inline]] inline Lane roundedToFloat (Lane v) noexcept
{
    using Floats = float __attribute__ ((vector_size (8)));
    return __builtin_convertvector(__builtin_convertvector(v, Floats), Lane);
}

/** 32 bytes of memory holding two Lanes, read and written as one Wide with unaligned moves: the
    memory is only 16-byte aligned, and clang ignores an alignment lowered on a vector type (it
    would move it as 32-byte aligned and fault). A handle, passed by value; inlined to one load
    or store. */
struct WideInMemory
{
    void* bytes;

    [[gnu::always_inline]] operator Wide() const noexcept
    {
        Wide value;
        __builtin_memcpy (&value, bytes, sizeof (value));
        return value;
    }

    [[gnu::always_inline]] WideInMemory& operator= (Wide value) noexcept
    {
        __builtin_memcpy (bytes, &value, sizeof (value));
        return *this;
    }
};

namespace detail
{
/** y = n ln 2 + r with |r| <= 0.347: returns expm1 (r) and sets scale = 2^n. y in -60..0. */
template<typename V>
[[gnu::always_inline]] inline V reducedExpm1 (V y, V& scale) noexcept
{
    constexpr double invLn2 = 1.44269504088896338700;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // low 32 bits zero: n * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    using Bits = BitsOf<V>;
    const V shifted = y * invLn2 + shift;
    const V n = shifted - shift;
    const V r = (y - n * ln2Hi) - n * ln2Lo;

    // Taylor series of expm1 around 0: r + r^2 (1/2! + r/3! + ... + r^11/13!), the bracket in
    // Estrin's scheme (pairs, then powers r^2 and r^4) so the chain of dependent operations
    // stays short; the terms fall fast enough on |r| <= 0.347 that the order costs no accuracy.
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V q0 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const V q1 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const V q2 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const V q3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const V q4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const V q5 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const V p = (q0 + r2 * q1) + r4 * ((q2 + r2 * q3) + r4 * (q4 + r2 * q5));

    scale = (V) (((Bits) shifted - (Bits) (V{} + shift) + 1023) << 52);
    return r + r2 * p;
}

/** Below -60 both exp and expm1 are settled to the last bit (0 + tiny, -1); clamping keeps
    2^n a normal number. NaN passes. */
template<typename V>
[[gnu::always_inline]] inline V clampLow (V y) noexcept
{
    const V low = V{} - 60.0;
    return y < low ? low : y;
}
} // namespace detail

/** expm1 of both lanes for arguments <= 0 (the callers only need that side). Range reduction
    by ln 2 in two parts and a degree-13 Taylor polynomial on |r| <= 0.347; within 2 units in
    the last place of std::expm1 over that range. Audio thread, no branches. */
template<typename V>
[[gnu::always_inline]] inline V expm1NonPositive (V y) noexcept
{
    V scale;
    const auto em1 = detail::reducedExpm1 (detail::clampLow (y), scale);
    // expm1 (y) = 2^n expm1 (r) + (2^n - 1); both terms exact up to the final sum.
    return scale * em1 + (scale - 1.0);
}

/** exp of both lanes for arguments <= 0, relative error within 2 units in the last place down
    to exp (-60) ~ 8.8e-27; below that it returns exp (-60) (callers add it to 1 or more). */
template<typename V>
[[gnu::always_inline]] inline V expNonPositive (V y) noexcept
{
    V scale;
    const auto em1 = detail::reducedExpm1 (detail::clampLow (y), scale);
    return scale * em1 + scale;
}

/** log1p of both lanes for arguments in 0..1: 2 atanh (f / (2 + f)) series on the argument or,
    from 0.5 up, on (e - 1) / 2 (exact there) plus ln 2; within 2 units in the last place of
    std::log1p over that range. */
template<typename V>
[[gnu::always_inline]] inline V log1pUnit (V e) noexcept
{
    using Bits = BitsOf<V>;
    constexpr double ln2 = 0.69314718055994530942;
    const Bits upper = e >= V{} + 0.5;
    const V f = (V) (((Bits) ((e - 1.0) * 0.5) & upper) | ((Bits) e & ~upper));
    const V s = f / (2.0 + f);
    const V z = s * s;
    // 2 atanh s = 2 s (1 + z / 3 + z^2 / 5 + ... + z^12 / 25); |s| <= 0.2, so z <= 0.04. The
    // bracket in Estrin's scheme (short dependency chain), as for expm1.
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V q0 = 1.0 / 3.0 + z * (1.0 / 5.0);
    const V q1 = 1.0 / 7.0 + z * (1.0 / 9.0);
    const V q2 = 1.0 / 11.0 + z * (1.0 / 13.0);
    const V q3 = 1.0 / 15.0 + z * (1.0 / 17.0);
    const V q4 = 1.0 / 19.0 + z * (1.0 / 21.0);
    const V q5 = 1.0 / 23.0 + z * (1.0 / 25.0);
    const V p = (q0 + z2 * q1) + z4 * ((q2 + z2 * q3) + z4 * (q4 + z2 * q5));
    const V twoS = 2.0 * s;
    const V atanhPart = twoS + (twoS * z) * p;
    return atanhPart + (V) ((Bits) (V{} + ln2) & upper);
}

/** tanh of both lanes, within a few units in the last place of std::tanh (the tests bound
    it); odd, exactly 0 at 0, exactly +-1 beyond +-22, NaN for NaN. */
template<typename V>
[[gnu::always_inline]] inline V tanh (V x) noexcept
{
    using Bits = BitsOf<V>;
    const Bits signMask = Bits{} + (long long) 0x8000000000000000ULL;
    const Bits sign = (Bits) x & signMask;
    const V t = (V) ((Bits) x & ~signMask);
    const V e = expm1NonPositive (-2.0 * t);                      // -1 < e <= 0
    const V magnitude = (V) ((Bits) (e / (2.0 + e)) & ~signMask); // also turns -0 into 0
    return (V) ((Bits) magnitude | sign);
}
} // namespace qb::dsp::lanemath
