#pragma once

#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"
#include "modules/eq/ui/BandControlRules.h"
#include "modules/eq/ui/BandPanelParts.h"
#include "modules/eq/ui/DraggableValueRow.h"
#include "modules/eq/ui/ThresholdLevelSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
/** The docked band-control strip of the EQ editor (natural size 932 × 64): filter type and
    placement, the value rows of the band, bypass, proportional Q, the dynamic-EQ switches and
    rows with the threshold bar, and buttons to remove the band, invert its gain, audition it as
    a latched delta solo and step to the previous or next band.

    Which band it shows is decided outside (setShownBand, called on every selection change and on
    every curve-view tick); requests beyond the band's own parameters go back through the
    callbacks. The controls a band offers follow model::bandControlsFor. refresh() re-reads the
    values and repaints only the controls whose values moved, so an idle tick paints nothing.
    Message thread only. */
class BandDock : public juce::Component
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;
    using ValueKind = DraggableValueRow::ValueKind;

    static constexpr int kNaturalWidth = 932;
    static constexpr int kNaturalHeight = 64;
    static constexpr float kDisabledRowAlpha = bandpanel::kDisabledRowAlpha;

    /** One band value row. */
    struct Row
    {
        const char* param;
        const char* label;
        ValueKind kind;
        std::unique_ptr<DraggableValueRow> row;
    };

    /** One dynamics value row. */
    struct DynRow
    {
        const char* param;
        const char* label;
        std::unique_ptr<DraggableValueRow> row;
    };

    /** The dock's buttons, for owners and tests that need to reach one. */
    enum class ButtonId
    {
        solo,
        bypass,
        remove,
        previous,
        next,
        propQ,
        invert,
        dynamics,
        autoMode,
    };

    /** The processor and theme must outlive the dock. Shows no band. */
    BandDock (Processor& processor, const Theme& theme);
    ~BandDock() override;

    /** Shows band 0 … 23 or none (−1). The band already shown is only refreshed (nothing is
        rebound, so an open text entry survives). */
    void setShownBand (int band);
    int getShownBand() const noexcept { return shownBand; }

    /** Mirrors the editor's latched delta solo of the shown band on the headphone button. */
    void setLatched (bool latched);
    bool isLatched() const noexcept { return latched; }

    /** Re-reads the shown band: visibility, row values, threshold bar. Returns true when anything
        was repainted. Nothing without a band. */
    bool refresh();

    /** Rebinds every control to the shown band (or unbinds them). */
    void rebuildAttachments();
    /** Applies the band control rules for the shown band's type and switches. */
    void updateVisibility();
    /** The one-click "Dyn" switch (model::toggleDynamicsOneClick), then updateVisibility and
        onBandEdited. */
    void toggleDynActiveOneClick();

    /** The headphone button was clicked for the shown band. */
    std::function<void (int)> onDeltaSolo;
    /** The remove button was clicked for the shown band. */
    std::function<void (int)> onRemoveBand;
    /** The invert button was clicked for the shown band. */
    std::function<void (int)> onInvertGain;
    /** A control of the dock wrote a band value. */
    std::function<void()> onBandEdited;
    /** Previous (−1) or next (+1) band was asked for. */
    std::function<void (int)> onStepBand;

    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    juce::ComboBox& getPlacementBox() noexcept { return placementBox; }
    juce::Button& getButton (ButtonId id) noexcept;
    /** Value row `index` in model::BandRow order (freq, gain, q, shape, slope). */
    DraggableValueRow& getRow (int index) noexcept { return *rows[(size_t) index].row; }
    /** Dynamics row `index`: range, threshold, attack, release. */
    DraggableValueRow& getDynRow (int index) noexcept { return *dynRows[(size_t) index].row; }
    ThresholdLevelSlider& getThresholdSlider() noexcept { return thresholdSlider; }
    juce::Rectangle<int> getNumberArea() const noexcept { return numberArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    /** A theme change reaches the dock as a look-and-feel change: the headphone button's
        colours follow it. */
    void lookAndFeelChanged() override;

private:
    Processor* processor;
    const Theme* theme;
    int shownBand = -1;
    bool latched = false;

    qb::ui::DropDownBox typeBox, placementBox;
    qb::ui::ShapeButton soloButton;
    qb::ui::TextButton bypassButton, removeButton, prevButton, nextButton, propQButton, invertButton;
    ThresholdLevelSlider thresholdSlider;
    std::unique_ptr<juce::ComboBoxParameterAttachment> typeAttachment, placementAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, propQAttachment;
    std::array<Row, 5> rows;
    qb::ui::TextButton dynButton, autoButton;
    std::unique_ptr<juce::ButtonParameterAttachment> autoAttachment;
    std::array<DynRow, 4> dynRows;
    juce::Rectangle<int> numberArea;
    /** The slope snap the slope row has now, so a refresh does not reinstall it. */
    model::SlopeSnap slopeSnap = nullptr;
};

} // namespace qb::ui
