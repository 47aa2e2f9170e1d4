#pragma once

#include <vector>

namespace deess::dsp
{
/** Forward complex FFT of a power-of-two size on split real/imaginary arrays, unnormalised
    (X[k] = Σ x[n] e^(−2πikn/N)). Iterative radix-2 with per-stage contiguous twiddles, so the
    inner loops run over plain float arrays the compiler can vectorise.

    `prepare` allocates; `perform` is allocation- and lock-free (audio thread). */
class SplitComplexFft
{
public:
    /** Sizes for 2^order points (order 1 .. 16) and builds the tables. */
    void prepare (int order);

    int size() const noexcept { return n; }

    /** Transforms in place: `re` and `im` hold size() values each. */
    void perform (float* re, float* im) noexcept;

private:
    int n = 0;
    std::vector<int> bitReversed;
    std::vector<float> twiddleRe, twiddleIm; // stage by stage: 1, 2, 4, ... n/2 entries
};
} // namespace deess::dsp
