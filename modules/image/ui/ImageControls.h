#pragma once

// The Image editor's control family. The classes are the suite's twin-editor controls in
// foundation/ui (shared with the Attack editor, which adds its band accents and describe-current
// words to the same classes); here they get the Image's names and are bound to the Image
// processor's parameters.

#include "foundation/ui/BipolarSliderLookAndFeel.h"
#include "foundation/ui/KnobBlock.h"
#include "foundation/ui/SliderRow.h"
#include "foundation/ui/TypeableSlider.h"

namespace qb::image
{
class QuillbrookImageAudioProcessor;
}

namespace qb::image::ui
{
/** Knob, horizontal sliders and value boxes of the Image editor. */
using ImageSliderLookAndFeel = qb::ui::BipolarSliderLookAndFeel;
/** A slider whose value text opens on a double click only. */
using TypeableSlider = qb::ui::TypeableSlider;
/** Caption, knob with value box, end words; bound to one Image parameter. */
using KnobBlock = qb::ui::ProcessorKnobBlock<QuillbrookImageAudioProcessor>;
/** Caption with value label, horizontal slider, end words; bound to one Image parameter. */
using SliderRow = qb::ui::ProcessorSliderRow<QuillbrookImageAudioProcessor>;
} // namespace qb::image::ui
