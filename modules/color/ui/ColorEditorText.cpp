#include "modules/color/ui/ColorEditorText.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/MacModifiers.h"

#include <cmath>

namespace qb::color::editor_text
{
namespace
{
/** Two words pushed to the ends of a label by `spaces` spaces. */
juce::String spread (const char* left, int spaces, const char* right)
{
    return juce::String (left) + juce::String::repeatedString (" ", spaces) + right;
}
} // namespace

int styleIndexFor (float rawStyle) noexcept
{
    if (!std::isfinite (rawStyle) || rawStyle < 0.0f || rawStyle > 2.0f)
        return 0;
    return static_cast<int> (rawStyle);
}

juce::String highCutText (double hz)
{
    return qb::ui::units::hertz (hz);
}

juce::String lowCutText (double hz)
{
    return qb::ui::units::hertz (hz);
}

juce::String characterRangeText (int styleIndex)
{
    switch (styleIndex)
    {
        case 1:
            return spread ("Clear", 23, "Rich");
        case 2:
            return spread ("Firm", 24, "Soft");
        default:
            return spread ("Open", 16, "Rounded");
    }
}

juce::String statusText (int styleIndex, bool dynamicsOn, float dynamics)
{
    static const char* const summaries[] = {"PREAMP  /  Density and edge", "TUBE  /  Rounded weight",
                                            "TAPE  /  Magnetic character"};
    auto text = juce::String (summaries[juce::jlimit (0, 2, styleIndex)]) +
                juce::String::repeatedString (" ", 25) + "Dynamics ";
    if (!dynamicsOn)
        return text + "Off";
    return text + (dynamics < 0.0f ? "Soften " : "Preserve ") +
           juce::String (std::lround (dynamics * 100.0f));
}

juce::String sliderTooltip (const juce::String& title, bool rotary)
{
    const auto sentence = title.isNotEmpty() && title == title.toUpperCase()
                              ? title.substring (0, 1) + title.substring (1).toLowerCase()
                              : title;
    // The slider adds the gestures every value control shares (qb::ui::withGestures).
    return sentence + ". Drag " + (rotary ? "vertically" : "horizontally") + "; Shift for fine adjustment.";
}

juce::String dynamicsTooltip()
{
    // The knob is dimmed while Dynamics is off and stays adjustable: it says when its value applies.
    return "Dynamics. Turn left to soften peaks and bring up body; turn right to emphasize attacks. Center "
           "is neutral. Applies while Dynamics is on. Shift for fine adjustment.";
}

juce::String dynamicsGainText (float db)
{
    return "Dynamics " + decibelText (db);
}

juce::String decibelText (float db)
{
    // A value that rounds to zero shows as "0.0 dB", never "-0.0 dB".
    return qb::ui::units::decibels (db);
}

} // namespace qb::color::editor_text
