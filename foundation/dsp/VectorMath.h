#pragma once

namespace qb::dsp
{
/** Element-wise hyperbolic tangent of `count` doubles, to double precision.
    `out` may equal `in`. Real-time safe: no allocation, no lock. */
void vectorTanh (const double* in, double* out, int count) noexcept;

/** Element-wise e^x - 1 of `count` doubles, to double precision (accurate near 0).
    `out` may equal `in`. Real-time safe: no allocation, no lock. */
void vectorExpm1 (const double* in, double* out, int count) noexcept;

} // namespace qb::dsp
