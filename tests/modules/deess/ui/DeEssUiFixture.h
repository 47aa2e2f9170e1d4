#pragma once

// What the De-Ess editor tests share: a De-Ess processor on a layout source (the rack's shape),
// prepared stereo at 48 kHz in 512-sample blocks; a temporary HOME for the preference file; a
// hand-driven clock; signals fed through the processor.

#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterLayout.h"
#include "tests/support/ModuleUiFixture.h"

namespace qb::test
{
struct DeEssUiFixture : ModuleUiFixture<deess::DeEssProcessor, deess::createParameterLayout>
{
};
} // namespace qb::test
