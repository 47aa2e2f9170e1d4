/*
 * Compares the split-array FFT with juce::dsp::FFT on the same complex noise, for sizes from 2 to
 * 1024 points. Real and imaginary parts live in separate arrays here, while the library takes
 * interleaved complex values, so the input is built in both forms.
 */
#include "modules/deess/SplitComplexFft.h"
#include "tests/support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <complex>
#include <vector>

TEST (SplitComplexFft, matchesTheLibraryTransformAtEverySize)
{
    for (int order : {1, 2, 3, 5, 9, 10})
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        const auto re = qb::test::noise (n, (std::uint32_t) order, 1.0f);
        const auto im = qb::test::noise (n, (std::uint32_t) order + 100, 1.0f);

        std::vector<std::complex<float>> in ((size_t) n), expected ((size_t) n);
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = {re[(size_t) i], im[(size_t) i]};
        juce::dsp::FFT (order).perform (in.data(), expected.data(), false);

        deess::dsp::SplitComplexFft fft;
        fft.prepare (order);
        ASSERT_EQ (fft.size(), n);
        // The transform overwrites its input, so it works on copies. Its results must be in
        // natural bin order and unscaled, as the library's forward transform delivers them.
        auto outRe = re, outIm = im;
        fft.perform (outRe.data(), outIm.data());
        // Float rounding grows with log2(n) stages over values of size about sqrt(n).
        const auto tolerance = 1.0e-5f * (float) n;
        for (int k = 0; k < n; ++k)
        {
            ASSERT_NEAR (outRe[(size_t) k], expected[(size_t) k].real(), tolerance) << "bin " << k;
            ASSERT_NEAR (outIm[(size_t) k], expected[(size_t) k].imag(), tolerance) << "bin " << k;
        }
    }
}
