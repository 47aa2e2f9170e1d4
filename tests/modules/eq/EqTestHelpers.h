#pragma once

#include "modules/eq/Snapshot.h"

#include <vector>

namespace qb::eqtest
{
/** An active band with the given type and values (everything else at its default). */
inline BandState band (int type, double freq, double gain, double q = 0.7071,
                       int placement = Placement::Stereo, double slope = 12.0)
{
    BandState b;
    b.active = true;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.placement = placement;
    b.slope = slope;
    return b;
}

/** Runs `process (ptrs, channels, n)` over two channel vectors in blocks of `block` samples. */
template<typename Processor>
void runBlocks (Processor&& process, std::vector<float>& left, std::vector<float>& right, int block)
{
    const int total = (int) left.size();
    for (int pos = 0; pos < total; pos += block)
    {
        float* ptrs[2] = {left.data() + pos, right.data() + pos};
        process (ptrs, 2, std::min (block, total - pos));
    }
}
} // namespace qb::eqtest
