#pragma once

#include <cstdint>

namespace qbdelay_m2::lanemath
{
/** Two doubles side by side (SSE2), as the drive stage and the curve bank use them. */
using Lane = double __attribute__ ((vector_size (16)));
using Bits = long long __attribute__ ((vector_size (16)));

namespace detail
{
/** y = n ln 2 + r with |r| <= 0.347: returns expm1 (r) and sets scale = 2^n. y in -60..0. */
inline Lane reducedExpm1 (Lane y, Lane& scale) noexcept
{
    constexpr double invLn2 = 1.44269504088896338700;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // low 32 bits zero: n * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    const Lane shifted = y * invLn2 + shift;
    const Lane n = shifted - shift;
    const Lane r = (y - n * ln2Hi) - n * ln2Lo;

    // Taylor series of expm1 around 0, Horner from the highest term (1/13! .. 1/2!).
    Lane p = Lane{} + 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;

    scale = (Lane) (((Bits) shifted - (Bits) Lane{shift, shift} + 1023) << 52);
    return r + (r * r) * p;
}

/** Below -60 both exp and expm1 are settled to the last bit (0 + tiny, -1); clamping keeps
    2^n a normal number. NaN passes. */
inline Lane clampLow (Lane y) noexcept
{
    return y < Lane{-60.0, -60.0} ? Lane{-60.0, -60.0} : y;
}
} // namespace detail

/** expm1 of both lanes for arguments <= 0 (the callers only need that side). Range reduction
    by ln 2 in two parts and a degree-13 Taylor polynomial on |r| <= 0.347; within 2 units in
    the last place of std::expm1 over that range. Audio thread, no branches. */
inline Lane expm1NonPositive (Lane y) noexcept
{
    Lane scale;
    const auto em1 = detail::reducedExpm1 (detail::clampLow (y), scale);
    // expm1 (y) = 2^n expm1 (r) + (2^n - 1); both terms exact up to the final sum.
    return scale * em1 + (scale - 1.0);
}

/** exp of both lanes for arguments <= 0, relative error within 2 units in the last place down
    to exp (-60) ~ 8.8e-27; below that it returns exp (-60) (callers add it to 1 or more). */
inline Lane expNonPositive (Lane y) noexcept
{
    Lane scale;
    const auto em1 = detail::reducedExpm1 (detail::clampLow (y), scale);
    return scale * em1 + scale;
}

/** log1p of both lanes for arguments in 0..1: 2 atanh (f / (2 + f)) series on the argument or,
    from 0.5 up, on (e - 1) / 2 (exact there) plus ln 2; within 2 units in the last place of
    std::log1p over that range. */
inline Lane log1pUnit (Lane e) noexcept
{
    constexpr double ln2 = 0.69314718055994530942;
    const Bits upper = e >= Lane{0.5, 0.5};
    const Lane f = (Lane) (((Bits) ((e - 1.0) * 0.5) & upper) | ((Bits) e & ~upper));
    const Lane s = f / (2.0 + f);
    const Lane z = s * s;
    // 2 atanh s = 2 s (1 + z / 3 + z^2 / 5 + ... + z^12 / 25); |s| <= 0.2, so z <= 0.04.
    Lane p = Lane{} + 1.0 / 25.0;
    p = p * z + 1.0 / 23.0;
    p = p * z + 1.0 / 21.0;
    p = p * z + 1.0 / 19.0;
    p = p * z + 1.0 / 17.0;
    p = p * z + 1.0 / 15.0;
    p = p * z + 1.0 / 13.0;
    p = p * z + 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z + 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z + 1.0 / 3.0;
    const Lane twoS = 2.0 * s;
    const Lane atanhPart = twoS + (twoS * z) * p;
    return atanhPart + (Lane) ((Bits) Lane{ln2, ln2} & upper);
}

/** tanh of both lanes, within a few units in the last place of std::tanh (the tests bound
    it); odd, exactly 0 at 0, exactly +-1 beyond +-22, NaN for NaN. */
inline Lane tanh (Lane x) noexcept
{
    const Bits signMask{(long long) 0x8000000000000000ULL, (long long) 0x8000000000000000ULL};
    const Bits sign = (Bits) x & signMask;
    const Lane t = (Lane) ((Bits) x & ~signMask);
    const Lane e = expm1NonPositive (-2.0 * t); // -1 < e <= 0
    const Lane magnitude = (Lane) ((Bits) (e / (2.0 + e)) & ~signMask); // also turns -0 into 0
    return (Lane) ((Bits) magnitude | sign);
}
} // namespace qbdelay_m2::lanemath
