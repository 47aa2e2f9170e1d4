#pragma once

namespace qb::dsp
{
/** Small fixed-width vectors in the compiler's vector extension: arithmetic and comparisons work
    element-wise in one SSE register, so a stereo recursion or a few running sums run in the same
    instructions. Element access is v[i]; a scalar operand is broadcast. */

/** Two doubles: one sample of left and right, so both channel recursions share an instruction. */
using Double2 = double __attribute__ ((vector_size (16)));

/** Four floats: up to four running values updated together (unused lanes carry zero). */
using Float4 = float __attribute__ ((vector_size (16)));

} // namespace qb::dsp
