/*
 * Supplies the shared pieces from which a band panel is put together: texts, value rows, switch
 * bindings and the delta-solo button's look. The functions keep no state; rows and attachments are
 * handed to the caller, who owns them. The delta-solo button is set up once, then coloured again
 * whenever its band or the theme changes.
 */
#include "modules/eq/ui/BandPanelParts.h"

#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/BandControlRules.h"
#include "modules/eq/ui/BandParameters.h"

namespace qb::ui::bandpanel
{
const char* autoTooltip (bool autoOn) noexcept
{
    return autoOn ? "Auto threshold/attack/release (uncheck to set them manually) - the greyed rows show the "
                    "values manual mode will use"
                  : "Auto threshold/attack/release (uncheck to set them manually)";
}

juce::String removeSymbol()
{
    return juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));
}

juce::String bandTitle (int band)
{
    return "Band " + juce::String (band + 1);
}

bool dynamicsRowEnabled (int row, bool typeHasDynamics, bool autoOn) noexcept
{
    if (!typeHasDynamics)
        return false;
    // Only attack and release depend on Auto; any other row index counts as enabled once the type
    // has dynamics.
    return (row == attackRow || row == releaseRow) ? !autoOn : true;
}

juce::String dynamicsRowOffReason (bool typeHasDynamics)
{
    // Meant for a row that is already disabled: if the type has dynamics, Auto is the only cause
    // left.
    return typeHasDynamics
               ? "set automatically while Auto is on; the value shown applies once Auto is off."
               : "this band type has no dynamics; the value applies only to a type that has them.";
}

std::unique_ptr<DraggableValueRow> makeRow (qb::plugin::QuillbrookEqAudioProcessor& processor,
                                            const Theme& theme, const RowSpec& spec,
                                            DraggableValueRow::RowLayout layout)
{
    return std::make_unique<DraggableValueRow> (processor, theme, spec.param, spec.label, spec.kind, layout);
}

std::unique_ptr<juce::ButtonParameterAttachment>
attachSwitch (qb::plugin::QuillbrookEqAudioProcessor& processor, int band, const char* name,
              juce::Button& button)
{
    auto* parameter = model::bandParameter (processor, band, name);
    // The attachment takes the parameter by reference, so a missing one must be caught before it
    // is dereferenced.
    if (parameter == nullptr)
        return nullptr;
    return std::make_unique<juce::ButtonParameterAttachment> (*parameter, button,
                                                              processor.parameterUndoManager());
}

void setUpDeltaSoloButton (juce::ShapeButton& button)
{
    // The flags keep the button's own bounds, preserve the icon's proportions and leave out the
    // shadow, so the panel's layout decides the size.
    button.setShape (model::headphoneIconPath(), false, true, false);
    button.shouldUseOnColours (true);
    button.setTooltip (kDeltaSoloTooltip);
}

void colourDeltaSoloButton (juce::ShapeButton& button, const Theme& theme, int band)
{
    button.setColours (theme.textDim, theme.accent, theme.accent);
    // With band −1 there is no band colour to look up, and the on-colours stay as they were.
    if (band >= 0)
    {
        const auto colour = theme.bandColour (band);
        button.setOnColours (colour, colour, colour);
    }
}

} // namespace qb::ui::bandpanel
