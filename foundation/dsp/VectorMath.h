#pragma once

namespace qb::dsp
{
/** Element-wise hyperbolic tangent of `count` doubles, within 1e-12 relative of the C library
    (about 1e-15 in practice); a NaN element gives NaN. `out` may equal `in`.
    Real-time safe: no allocation, no lock, no library call. */
void vectorTanh (const double* in, double* out, int count) noexcept;

/** Element-wise e^x - 1 of `count` doubles, within 1e-12 relative of the C library (accurate
    near 0); arguments below -40 give -1 and above 700 are limited to 700. `out` may equal `in`.
    Real-time safe: no allocation, no lock, no library call. */
void vectorExpm1 (const double* in, double* out, int count) noexcept;

/** The same two functions as plain loops over std::tanh and std::expm1: the accuracy reference
    for tests and benchmarks. */
void referenceTanh (const double* in, double* out, int count) noexcept;
void referenceExpm1 (const double* in, double* out, int count) noexcept;

} // namespace qb::dsp
