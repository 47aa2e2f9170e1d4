#pragma once

#include "foundation/dsp/LaneMath.h"

namespace qb::dsp
{
/** Short spellings of the vector-lane family in LaneMath.h (the same types, not new ones; the
    operations live in qb::dsp::lanemath). New code names the family's own types,
    lanemath::Lane and lanemath::Float4. */

/** Two doubles: one sample of left and right (lanemath::Lane). */
using Double2 = lanemath::Lane;

/** Four floats (lanemath::Float4). */
using Float4 = lanemath::Float4;

} // namespace qb::dsp
