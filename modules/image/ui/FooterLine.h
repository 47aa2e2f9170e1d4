#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qb::image::ui
{
/** The status line along the bottom of the Image editor: "BYPASSED / Hear the dry signal" while
    the module's own bypass is on, "MONO TRACK / Nothing to widen. Settings are kept for stereo"
    on a mono track, otherwise "WIDTH / <word>" and the Mono Range ("Mono below N Hz" or "Mono
    Range off"). Three runs on one line, each as wide as its text (spaces included) in its own
    font. Opaque; setState repaints only on a change. Message thread only. */
class FooterLine : public juce::Component
{
public:
    /** One run of the line. */
    struct Run
    {
        juce::String text;
        juce::Font font;
        juce::Colour colour;
    };

    /** `theme` must outlive the footer. */
    explicit FooterLine (const qb::ui::Theme& theme);
    ~FooterLine() override;

    /** `monoHz` is the raw Mono Range: 20.05 Hz or less is off, otherwise shown rounded, never
        below 21. Repaints only when something shown changes. */
    void setState (bool monoTrack, bool bypassed, const juce::String& widthWord, float monoHz);

    /** "Mono Range off" or "Mono below N Hz". */
    juce::String monoRangeWords() const;
    /** The three runs as paint draws them (the first case that applies: bypassed, mono, width). */
    std::array<Run, 3> runs() const;

    void paint (juce::Graphics& g) override;

private:
    const qb::ui::Theme* theme;
    bool monoTrack = false;
    bool bypassed = false;
    bool monoRangeOff = false;
    juce::String widthWord;
    int monoHz = 120;

    JUCE_DECLARE_NON_COPYABLE (FooterLine)
};

} // namespace qb::image::ui
