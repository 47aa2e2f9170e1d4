// The batched passes the stereo model kernels share, each compiled for the baseline and for AVX2
// and chosen once at load time (the same arithmetic per element, no fused multiply-add, so the
// same bits either way).

#include "modules/color/ModelMath.h"

#include "foundation/dsp/VectorMath.h"

namespace qb::color::modelmath
{
namespace
{
[[gnu::always_inline]] inline void antiderivativeLoop (const double* v, const double* t, double* f,
                                                       int count) noexcept
{
    for (int i = 0; i < count; ++i)
        f[i] = antiderivativeFromTanh (v[i], t[i]);
}

void antiderivativeBaseline (const double* v, const double* t, double* f, int count) noexcept
{
    antiderivativeLoop (v, t, f, count);
}

using Pass = void (*) (const double*, const double*, double*, int) noexcept;

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void antiderivativeAvx2 (const double* v, const double* t, double* f,
                                                           int count) noexcept
{
    antiderivativeLoop (v, t, f, count);
}
const Pass antiderivativePass = dsp::hasAvx2() ? antiderivativeAvx2 : antiderivativeBaseline;
#else
const Pass antiderivativePass = antiderivativeBaseline;
#endif
} // namespace

void vectorExp (const double* in, double* out, int count) noexcept
{
    dsp::vectorExpm1 (in, out, count);
    for (int i = 0; i < count; ++i)
        out[i] += 1.0;
}

void tanhAndAntiderivative (const double* v, double* t, double* f, int count) noexcept
{
    dsp::vectorTanh (v, t, count);
    antiderivativePass (v, t, f, count);
}
} // namespace qb::color::modelmath
