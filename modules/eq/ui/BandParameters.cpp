/*
 * Finds a band parameter by index and name, then reads or writes it as a plain value. Both lookups
 * test the band's range before an id is built. A missing parameter reads as 0, and a write to it
 * returns false before any gesture is opened.
 */
#include "modules/eq/ui/BandParameters.h"

#include "foundation/parameters/RawParameterRead.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"

namespace qb::ui::model
{
juce::RangedAudioParameter* bandParameter (const EqProcessor& processor, int band, const char* name)
{
    if (band < 0 || band >= qb::plugin::kNumBands)
        return nullptr;
    return processor.parameterForControl (qb::plugin::bandParamId (band, name));
}

float readBandValue (const EqProcessor& processor, int band, const char* name)
{
    if (band < 0 || band >= qb::plugin::kNumBands)
        return 0.0f;
    const auto read = processor.rawParameterForControl (qb::plugin::bandParamId (band, name));
    return read.isComplete() ? read() : 0.0f;
}

void setPlainAsGesture (juce::RangedAudioParameter& parameter, float plain)
{
    parameter.beginChangeGesture();
    // The host is given normalised values, so the plain one is first converted through the
    // parameter's range.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
    parameter.endChangeGesture();
}

bool writeBandValue (const EqProcessor& processor, int band, const char* name, float plain)
{
    auto* parameter = bandParameter (processor, band, name);
    if (parameter == nullptr)
        return false;
    setPlainAsGesture (*parameter, plain);
    return true;
}

} // namespace qb::ui::model
