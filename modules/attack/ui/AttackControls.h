#pragma once

// The Attack editor's control family: the suite's twin-editor controls in foundation/ui (the
// Image editor's family), bound to the Attack processor's parameters. The band cards use what
// the family offers beyond the Image's needs: a per-control accent, the knob's describe-current
// word, its "bipolar" setter and the slider's resetInProgress flag during a Command-click reset.

#include "foundation/ui/BipolarSliderLookAndFeel.h"
#include "foundation/ui/KnobBlock.h"
#include "foundation/ui/SliderRow.h"
#include "foundation/ui/TypeableSlider.h"

namespace qb::attack
{
class QuillbrookAttackAudioProcessor;
}

namespace qb::attack::ui
{
/** Knob, horizontal sliders and value boxes of the Attack editor, with per-slider accents. */
using AttackSliderLookAndFeel = qb::ui::BipolarSliderLookAndFeel;
/** A slider whose value text opens on a double click only; resetInProgress during a reset. */
using TypeableSlider = qb::ui::TypeableSlider;
/** Caption, knob with value box, end words or the describe-current word; one Attack parameter. */
using KnobBlock = qb::ui::ProcessorKnobBlock<QuillbrookAttackAudioProcessor>;
/** Caption with value label, horizontal slider, end words; bound to one Attack parameter. */
using SliderRow = qb::ui::ProcessorSliderRow<QuillbrookAttackAudioProcessor>;
} // namespace qb::attack::ui
