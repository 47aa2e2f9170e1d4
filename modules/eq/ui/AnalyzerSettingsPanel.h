#pragma once

#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qb::ui
{
/** The analyzer's settings popover: every analyzer option as a panel of 240 × 330 px with
    rounded corners. It lays out and colours its controls; the analyzer view that owns it sets
    their states and reacts to them (AnalyzerView wires every control). Message thread only. */
class AnalyzerSettingsPanel : public juce::Component
{
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 330;

    /** The theme must outlive the panel. */
    explicit AnalyzerSettingsPanel (const Theme& theme);
    ~AnalyzerSettingsPanel() override;

    CaptionLabel analyzerHeader{"analyzerHeader", "Analyzer"};
    CaptionLabel profileCaption{"profileCaption", "Profile"};
    CaptionLabel sourceCaption{"sourceCaption", "Source"};
    CaptionLabel channelsCaption{"channelsCaption", "Channels"};
    CaptionLabel slopeCaption{"slopeCaption", "Slope"};
    CaptionLabel traceCaption{"traceCaption", "Trace"};
    CaptionLabel rangeCaption{"rangeCaption", "Range"};
    CaptionLabel smoothingCaption{"smoothingCaption", "Smoothing"};
    CaptionLabel avgCaption{"avgCaption", "Avg"};
    CaptionLabel backgroundCaption{"backgroundCaption", "Background"};
    CaptionLabel bandControlsHeader{"bandControlsHeader", "Band controls"};

    qb::ui::DropDownBox profileBox{"Profile"}, sourceBox{"Source"}, channelsBox{"Channels"},
        slopeBox{"Slope"}, traceBox{"Trace"}, rangeBox{"Range"};
    qb::ui::TextButton filledButton{"Filled"}, freezeButton{"Freeze"};
    /** "1/3", "1/6", "1/12" octaves, in that order. */
    std::array<qb::ui::TextButton, 3> smoothingButtons;
    /** The averaging time in seconds: the one gesture rule of every value control, typed values
        read as every value box reads them ("0.5", "500 ms", "2 s"; clamped to its range). */
    SuiteSlider avgSlider;
    qb::ui::TextButton darkButton{"Dark"}, lighterButton{"Lighter"};
    qb::ui::TextButton bandControlsButton{"Band controls: Dock"};
    juce::Label versionLabel{"version", "Quillbrook EQ v1.3.0"};

    /** The smoothing widths of smoothingButtons, in octaves. */
    static constexpr std::array<float, 3> kSmoothingOctaves{1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f};

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void applyThemeColours();

    const Theme* theme;
};

} // namespace qb::ui
