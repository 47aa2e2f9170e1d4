#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

/** How every EQ band control reads and writes a band parameter: reads go through the processor's
    real-time readers (no lock), writes through its parameter objects, each value as one complete
    host gesture (begin, set notifying the host, end). Message thread. */
namespace qb::ui::model
{
using EqProcessor = qb::plugin::QuillbrookEqAudioProcessor;

/** Band `band`'s parameter `name` ("freq", "dyn_active" …), or null when the processor has none
    (also for a band outside 0 … 23). */
juce::RangedAudioParameter* bandParameter (const EqProcessor& processor, int band, const char* name);

/** The current plain value of band `band`'s parameter `name`; 0 when there is no such parameter. */
float readBandValue (const EqProcessor& processor, int band, const char* name);

/** A switch parameter counts as on from 0.5. */
constexpr bool isOn (float plain) noexcept
{
    return plain >= 0.5f;
}

/** Sets `parameter` to the plain value (clamped by the parameter's own range) as one complete
    gesture. */
void setPlainAsGesture (juce::RangedAudioParameter& parameter, float plain);

/** setPlainAsGesture on band `band`'s parameter `name`; false (and nothing written) when the
    processor has no such parameter. */
bool writeBandValue (const EqProcessor& processor, int band, const char* name, float plain);

} // namespace qb::ui::model
