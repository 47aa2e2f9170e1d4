#pragma once

#include <cstdint>

namespace qbdelay_m2::lanemath
{
/** Two doubles side by side (SSE2), as the drive stage and the curve bank use them. */
using Lane = double __attribute__ ((vector_size (16)));
using Bits = long long __attribute__ ((vector_size (16)));

/** expm1 of both lanes for arguments in -745..0 (the callers only need that side). Range
    reduction by ln 2 in two parts and a degree-13 Taylor polynomial on |r| <= 0.347; within
    2 units in the last place of std::expm1 over that range. Audio thread, no branches. */
inline Lane expm1NonPositive (Lane y) noexcept
{
    constexpr double invLn2 = 1.44269504088896338700;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // low 32 bits zero: n * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    // Below -60 the result is -1 to the last bit; clamping keeps 2^n a normal number.
    y = y < Lane{-60.0, -60.0} ? Lane{-60.0, -60.0} : y;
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
    const Lane em1 = r + (r * r) * p; // expm1 (r)

    // expm1 (y) = 2^n expm1 (r) + (2^n - 1); both terms exact up to the final sum.
    const Bits exponent = ((Bits) shifted - (Bits) Lane{shift, shift} + 1023) << 52;
    const Lane scale = (Lane) exponent;
    return scale * em1 + (scale - 1.0);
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
