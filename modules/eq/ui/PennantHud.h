#pragma once

#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"
#include "foundation/ui/ValueGesture.h"
#include "modules/eq/AnalyzerGround.h"
#include "modules/eq/ui/BandControlRules.h"
#include "modules/eq/ui/CurveViewRules.h"
#include "modules/eq/ui/DraggableValueRow.h"
#include "modules/eq/ui/PlainMenuField.h"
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
/** The floating band panel of the EQ's curve view: a pennant-shaped panel beside the node of the
    band in focus with the band dock's controls in a compact column (bypass, delta solo,
    proportional Q and remove icons beside the value rows, then type and placement) and, for
    types with dynamics, a one-line strip that unfolds the dynamics switches and rows. Like every
    button of the editors, the strip's switch and chevron take no click of the right button.

    The curve view owns it as a hidden child and decides its band, place, visibility and
    opacity; the controls follow model::bandControlsFor as in the dock. refresh() re-reads the
    band and repaints only what changed, so an idle tick paints nothing. Message thread only. */
class PennantHud : public juce::Component
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;
    using ValueKind = DraggableValueRow::ValueKind;

    static constexpr int kWidth = 176;
    static constexpr int kTipMargin = 14;
    static constexpr int kRowHeight = 24;
    static constexpr int kStripHeight = 15;
    /** Type and placement fields with 4 px above and below. */
    static constexpr int kFixedHeight = 56;

    /** One band value row (the dock's five, right-aligned). */
    struct Row
    {
        const char* param;
        ValueKind kind;
        std::unique_ptr<DraggableValueRow> row;
        /** The band's type offers the row (kept by updateVisibility). */
        bool visible = false;
    };

    /** One dynamics row (range, threshold, attack, release). */
    struct DynRow
    {
        const char* param;
        std::unique_ptr<DraggableValueRow> row;
        bool visible = false;
    };

    enum class ButtonId
    {
        bypass,
        solo,
        propQ,
        remove,
        dynamics,
        autoMode,
    };

    /** The processor and theme must outlive the panel. Hidden, no band. */
    PennantHud (Processor& processor, const Theme& theme);
    ~PennantHud() override;

    /** Shows band 0 … 23 or none (−1, hidden). The band already shown is only refreshed. */
    void showForBand (int band);
    int getShownBand() const noexcept { return shownBand; }
    /** Re-reads the band's values and visibility; repaints only what changed. */
    void refresh();
    /** The shown band is the latched delta solo: outlined in its colour. */
    void setLatched (bool latched);
    bool isLatched() const noexcept { return latched; }
    /** The analyzer background under the panel (picks its gradient). */
    void setGround (model::AnalyzerGround ground);
    /** Re-applies the theme's colours to the buttons and fields after a theme change. */
    void refreshTheme();

    /** Moves the panel to `placement` (curve-view coordinates), the tip at its anchor. */
    void setPlacement (const model::PennantPlacementResult& placement);
    bool isOnLeft() const noexcept { return onLeft; }
    juce::Point<float> getTip() const noexcept { return tip; }

    /** Width 176; height 56 + 24 per offered row, plus the dynamics strip (15) or, unfolded, the
        switch line and 24 per dynamics row. */
    juce::Point<int> preferredSize() const;
    /** The pennant outline (square corners) in local coordinates; the tip points at the node. */
    juce::Path shapePath() const;
    /** shapePath rounded by 4, in the parent's coordinates (for the parent's drop shadow). */
    juce::Path outlineInParent() const;
    /** The pointer is over the panel, one of its children or one of its buttons. */
    bool isPennantHovered() const;
    /** The user is busy with the panel wherever the pointer is: a value row is dragged, edited or
        typed into, the threshold bar is dragged, or one of its menus is open. */
    bool isInUse() const;
    /** "Dyn", "Dyn On" or "Dyn On · Auto" (painted upper-cased). */
    juce::String chevronHintText() const;
    bool isDynamicsSupported() const noexcept { return dynSupported; }
    bool isDynamicsOpen() const noexcept;
    juce::Rectangle<int> getStripArea() const noexcept { return stripArea; }

    void rebuildAttachments();
    void updateVisibility();
    void refreshGainTint();
    /** The one-click dynamics switch of the band controls, then updateVisibility and onBandEdited. */
    void toggleDynActiveOneClick();

    /** Asked by hitTest: a click at this point (local, whole pixels) belongs to what lies under
        the panel (a node). */
    std::function<bool (juce::Point<int>)> hitPassesThrough;
    /** The headphone button was clicked for the shown band. */
    std::function<void (int)> onDeltaSolo;
    /** The remove button was clicked. */
    std::function<void()> onRemoveBand;
    /** A control wrote a band value, or the dynamics section was folded or unfolded. */
    std::function<void()> onBandEdited;

    PlainMenuField& getTypeField() noexcept { return typeField; }
    PlainMenuField& getPlacementField() noexcept { return placementField; }
    juce::Button& getButton (ButtonId id) noexcept;
    /** Value row `index` in model::BandRow order. */
    Row& getRow (int index) noexcept { return rows[(size_t) index]; }
    /** Dynamics row `index`: range, threshold, attack, release. */
    DynRow& getDynRow (int index) noexcept { return dynRows[(size_t) index]; }
    ThresholdLevelSlider& getThresholdSlider() noexcept { return thresholdSlider; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    /** What paint draws besides the children, to repaint only when it changed. */
    struct DrawnState
    {
        int band = -1;
        bool latched = false, dynSupported = false, dynActive = false, dynAuto = false, open = false;
        bool operator== (const DrawnState&) const = default;
    };
    DrawnState drawnState() const;
    void repaintIfChanged();
    void repaintShadowArea();
    float readBand (const char* name) const;
    void giveAwayFocusFrom (juce::Component& c);

    Processor* processor;
    const Theme* theme;
    model::AnalyzerGround ground = model::Dark;
    int shownBand = -1;
    bool latched = false;
    bool onLeft = false;
    juce::Point<float> tip;
    bool hovered = false;
    std::array<bool, model::kCurveBands> dynOpen{};
    juce::Rectangle<int> stripArea;
    /** The press under way on the strip's switch or chevron: the right button's clicks neither. */
    ValueGesture::Press stripPress;

    PlainMenuField typeField, placementField;
    qb::ui::ShapeButton bypassButton, soloButton;
    qb::ui::TextButton propQButton, removeButton;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, propQAttachment;
    std::array<Row, 5> rows;
    qb::ui::TextButton dynButton, autoButton;
    std::unique_ptr<juce::ButtonParameterAttachment> dynActiveAttachment, autoAttachment;
    std::array<DynRow, 4> dynRows;
    ThresholdLevelSlider thresholdSlider;
    bool dynSupported = false;

    model::SlopeSnap slopeSnap = nullptr;
    DrawnState drawn;
};

/** The power icon of the band bypass buttons, in a 16-unit box. */
juce::Path powerIconPath();

} // namespace qb::ui
