#pragma once

#include "tests/support/LayoutParameterSource.h"

namespace qb::bench
{
/** The tests' parameter source over a module kind's own layout, so a module processor can be
    benchmarked without the rack, with the short setter the benchmarks use. Values stay at their
    defaults unless set. Not for the audio thread except through the raw reads. */
class LayoutSource final : public qb::test::LayoutParameterSource
{
public:
    using LayoutParameterSource::LayoutParameterSource;

    /** Sets a parameter's plain value and notifies the host (no gesture); unknown ids are
        ignored. */
    void set (const juce::String& id, float plain)
    {
        if (auto* p = findParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
};
} // namespace qb::bench
