#pragma once

#include "modules/attack/ParameterLayout.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "tests/support/ModuleProcessorFixture.h"

namespace qb::attack::test
{
/** An Attack processor on a layout-backed source, prepared stereo at 48 kHz with 512-sample
    blocks unless a test prepares it again. */
class AttackProcessorFixture
    : public qb::test::ModuleProcessorFixture<QuillbrookAttackAudioProcessor, createParameterLayout>
{
};

} // namespace qb::attack::test
