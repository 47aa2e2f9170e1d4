#include "modules/deess/SplitComplexFft.h"

#include <cmath>
#include <utility>

namespace deess::dsp
{
void SplitComplexFft::prepare (int order)
{
    n = 1 << order;
    bitReversed.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < order; ++b)
            r |= ((i >> b) & 1) << (order - 1 - b);
        bitReversed[(size_t) i] = r;
    }

    twiddleRe.clear();
    twiddleIm.clear();
    for (int half = 1; half < n; half *= 2)
    {
        for (int j = 0; j < half; ++j)
        {
            const auto angle = -3.14159265358979323846 * j / half;
            twiddleRe.push_back ((float) std::cos (angle));
            twiddleIm.push_back ((float) std::sin (angle));
        }
    }
}

void SplitComplexFft::perform (float* re, float* im) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto r = bitReversed[(size_t) i];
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

    const float* stageRe = twiddleRe.data() + 1;
    const float* stageIm = twiddleIm.data() + 1;
    for (int half = 2; half < n; half *= 2)
    {
        for (int start = 0; start < n; start += 2 * half)
        {
            float* __restrict aRe = re + start;
            float* __restrict aIm = im + start;
            float* __restrict bRe = re + start + half;
            float* __restrict bIm = im + start + half;
            for (int j = 0; j < half; ++j)
            {
                const auto vr = bRe[j] * stageRe[j] - bIm[j] * stageIm[j];
                const auto vi = bRe[j] * stageIm[j] + bIm[j] * stageRe[j];
                const auto ur = aRe[j], ui = aIm[j];
                aRe[j] = ur + vr;
                aIm[j] = ui + vi;
                bRe[j] = ur - vr;
                bIm[j] = ui - vi;
            }
        }
        stageRe += half;
        stageIm += half;
    }
}
} // namespace deess::dsp
