#include "foundation/dsp/VectorMath.h"

#include <cmath>

namespace qb::dsp
{
// Plain loops over the C library: glibc's tanh and expm1 are correctly rounded to within an ulp,
// which is the accuracy the saturation models' antiderivative differences rely on.
void vectorTanh (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = std::tanh (in[i]);
}

void vectorExpm1 (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = std::expm1 (in[i]);
}

} // namespace qb::dsp
