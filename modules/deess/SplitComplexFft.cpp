/*
 * Computes an in-place forward FFT by putting the input into bit-reversed order and then merging
 * ever longer sub-transforms, from pairs up to the full length. prepare builds the index table and
 * the twiddles that perform only reads, so it has to run first, and again for a new size. One
 * template serves both vector widths, and a function pointer set during static initialisation
 * selects the entry point.
 */
#include "modules/deess/SplitComplexFft.h"

#include "foundation/dsp/VectorMath.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace deess::dsp
{
namespace
{
using Floats4 = float __attribute__ ((vector_size (16)));
using Floats8 = float __attribute__ ((vector_size (32)));

/** One group of butterflies a[j], b[j] <- a[j] + w[j] b[j], a[j] - w[j] b[j] for j < half, as many
    at once as the float vector V holds. */
template<typename V>
[[gnu::always_inline]] inline void butterflies (float* aRe, float* aIm, float* bRe, float* bIm,
                                                const float* wRe, const float* wIm, int half) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    int j = 0;
    for (; j + width <= half; j += width)
    {
        V ar, ai, br, bi, wr, wi;
        // Copying through memcpy lets the arrays start at any float address; a direct vector load
        // would require 16- or 32-byte alignment.
        std::memcpy (&ar, aRe + j, sizeof ar);
        std::memcpy (&ai, aIm + j, sizeof ai);
        std::memcpy (&br, bRe + j, sizeof br);
        std::memcpy (&bi, bIm + j, sizeof bi);
        std::memcpy (&wr, wRe + j, sizeof wr);
        std::memcpy (&wi, wIm + j, sizeof wi);
        const V vr = br * wr - bi * wi;
        const V vi = br * wi + bi * wr;
        const V sumRe = ar + vr, sumIm = ai + vi, differenceRe = ar - vr, differenceIm = ai - vi;
        std::memcpy (aRe + j, &sumRe, sizeof sumRe);
        std::memcpy (aIm + j, &sumIm, sizeof sumIm);
        std::memcpy (bRe + j, &differenceRe, sizeof differenceRe);
        std::memcpy (bIm + j, &differenceIm, sizeof differenceIm);
    }
    // Takes what does not fill a vector: the stage with half 2 runs wholly here, and with eight
    // floats so does half 4. Beyond that half is a multiple of the width and nothing is left over.
    for (; j < half; ++j)
    {
        const auto vr = bRe[j] * wRe[j] - bIm[j] * wIm[j];
        const auto vi = bRe[j] * wIm[j] + bIm[j] * wRe[j];
        const auto ur = aRe[j], ui = aIm[j];
        aRe[j] = ur + vr;
        aIm[j] = ui + vi;
        bRe[j] = ur - vr;
        bIm[j] = ui - vi;
    }
}

/** The transform itself, inlined into a baseline and an AVX2 entry point: the inner loops are the
    same float operations per element either way (no fused multiply-add), so both give the same
    bits and the wider one is chosen once at load time. */
template<typename V>
[[gnu::always_inline]] inline void transform (int n, const int* bitReversed, const float* twiddleRe,
                                              const float* twiddleIm, float* re, float* im) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto r = bitReversed[i];
        // Swaps each pair once: for n = 8, index 1 trades with 4, and at index 4 the test fails,
        // which keeps the pair from being swapped back.
        if (r > i)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    // First stage: butterflies of two without twiddles.
    for (int i = 0; i + 1 < n; i += 2)
    {
        const auto ur = re[i], ui = im[i];
        const auto vr = re[i + 1], vi = im[i + 1];
        re[i] = ur + vr;
        im[i] = ui + vi;
        re[i + 1] = ur - vr;
        im[i + 1] = ui - vi;
    }

    // The first table entry belongs to the half 1 stage done above, so the remaining stages start
    // one past it.
    const float* stageRe = twiddleRe + 1;
    const float* stageIm = twiddleIm + 1;
    for (int half = 2; half < n; half *= 2)
    {
        for (int start = 0; start < n; start += 2 * half)
            butterflies<V> (re + start, im + start, re + start + half, im + start + half, stageRe, stageIm,
                            half);
        stageRe += half;
        stageIm += half;
    }
}

void performBaseline (int n, const int* bitReversed, const float* twiddleRe, const float* twiddleIm,
                      float* re, float* im) noexcept
{
    transform<Floats4> (n, bitReversed, twiddleRe, twiddleIm, re, im);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The attribute enables AVX2 for this function alone, so it may only be reached after the
// processor check below.
__attribute__ ((target ("avx2"))) void performAvx2 (int n, const int* bitReversed, const float* twiddleRe,
                                                    const float* twiddleIm, float* re, float* im) noexcept
{
    transform<Floats8> (n, bitReversed, twiddleRe, twiddleIm, re, im);
}
using Perform = void (*) (int, const int*, const float*, const float*, float*, float*) noexcept;
const Perform performChosen = qb::dsp::hasAvx2() ? performAvx2 : performBaseline;
#else
const auto performChosen = performBaseline;
#endif
} // namespace

void SplitComplexFft::prepare (int order)
{
    n = 1 << order;
    bitReversed.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // Mirrors the lowest order bits of i: with order 3, index 3 (011) becomes 6 (110).
        int r = 0;
        for (int b = 0; b < order; ++b)
            r |= ((i >> b) & 1) << (order - 1 - b);
        bitReversed[(size_t) i] = r;
    }

    // The loop below appends, so stages from an earlier prepare must go first.
    twiddleRe.clear();
    twiddleIm.clear();
    for (int half = 1; half < n; half *= 2)
    {
        for (int j = 0; j < half; ++j)
        {
            // Steps clockwise through half a turn: half 2 gives 1 and −i. All stages together hold
            // n − 1 entries, 7 for n = 8.
            const auto angle = -3.14159265358979323846 * j / half;
            twiddleRe.push_back ((float) std::cos (angle));
            twiddleIm.push_back ((float) std::sin (angle));
        }
    }
}

void SplitComplexFft::perform (float* re, float* im) noexcept
{
    performChosen (n, bitReversed.data(), twiddleRe.data(), twiddleIm.data(), re, im);
}
} // namespace deess::dsp
