#pragma once

#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/rack/editor/ModuleInRackFixture.h"

namespace qb::test
{
/** The EQ's editor in a real rack window, its bands written through the rack's own host
    parameters. */
class EqInRackTest : public ModuleInRackTest<qb::ui::QuillbrookEqEditor, qb::rack::schema::ModuleType::Eq>
{
protected:
    void setBand (int band, const char* part, float plain)
    {
        auto& p = hostParameter (id, qb::plugin::bandParamId (band, part));
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    /** Makes `band` an active bell at `freq` Hz and `gain` dB. */
    void makeBell (int band, float freq, float gain)
    {
        setBand (band, qb::plugin::kBandTypePart, (float) qb::Bell);
        setBand (band, qb::plugin::kBandFreqPart, freq);
        setBand (band, qb::plugin::kBandGainPart, gain);
        setBand (band, qb::plugin::kBandActivePart, 1.0f);
    }
};
} // namespace qb::test
