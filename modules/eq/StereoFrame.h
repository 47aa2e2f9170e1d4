#pragma once

namespace qb
{
/** One sample of two channels (left, right) as a pair of doubles that the compiler keeps in one
    vector register; the band graph works on chunks of these so that both channel recursions run
    in the same instructions. */
using StereoFrame = double __attribute__ ((vector_size (16)));

} // namespace qb
