#pragma once

#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/KnobLookAndFeel.h"
#include "foundation/ui/SuiteButtons.h"
#include "rack/editor/CardAttachments.h"
#include "rack/editor/CardSliders.h"
#include "rack/editor/DockBinding.h"
#include "rack/editor/GrBar.h"
#include "rack/editor/ModulePowerButton.h"
#include "rack/editor/RackEditorBody.h"

#include <cstdint>
#include <memory>

namespace qb::rack::ui
{
/** A module card in the strip: the module's compact face. The body makes one per live module
    whose lease found it, in chain order, and destroys them all together when the chain
    changes (except after the strip's own reorder, which only renumbers them and renews their
    leases).

    The card shows its frame, the three-dot grip, the title "n  Label", the focus outline
    (accent, 2 px, while its module is the body's focus), the power pill, the remove button
    (parks the module), a knob and usually a value chip on the module's main parameters (the
    same host parameters as the module's own editor, DockBinding.h), and for the kinds that
    reduce gain a bar with its readout. A click focuses the module (press and release within
    4 pixels, left button, no Control, no right button); touching a control focuses it too. A
    press in the top 31 pixels arms a reorder drag, which the body carries out.

    Every tick the card follows its module: its binding (for the EQ the band selected in the
    EQ's editor), power, whether it processes (alpha 0.5 and an inactive knob when not) and its
    gain reduction. It repaints only what changed, so an idle window repaints nothing.

    While the module's own controls change what it plays (a latched listen, a delta, a band
    solo, its own bypass: Module::ownPlayState), the card names that state in a badge and its
    tooltip; a module bypassed by its own switch shows as not processing, as one switched off.

    Members are declared in the order they are built; the controls' attachments are declared
    after the controls and die first, and the lease is released last. Message thread only. */
class RackV3Editor::Impl::Cell : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Builds the card; `lease` is moved in and must hold a module. */
    Cell (Impl& owner, schema::Identity identity, int index, RackV3Processor::EditorLease lease);
    ~Cell() override;

    /** The card's module, alive as long as the card (never null). */
    Module* module() const noexcept { return lease.get(); }

    /** Replaces the lease with a newer one on the same module object. */
    void renewLease (RackV3Processor::EditorLease newer);

    /** The per-tick update, called by the body on each refresh. */
    void tick();

    /** Recomputes the binding for the module (`editor`: its embedded editor or null) and, when
        the bound parameter ids changed, rebuilds the knob's and chip's attachments. */
    void rebind (juce::AudioProcessorEditor* editor);

    /** Ends every open gesture of the card's controls (a running control drag then writes
        nothing more and snaps back on release) and returns the press state to idle. */
    void cancel();

    /** Applies the body's theme after it changed. */
    void retint();

    /** Where the title is drawn in a card `width` wide. */
    static juce::Rectangle<int> titleArea (int width) noexcept;

    /** The title: the 1-based position, two blanks, and the module's label ("2  Comp 2"). */
    juce::String titleText() const;

    /** The state of the module's own controls the card shows (its badge, its tooltip): what
        the module reports while it is powered, else normal. */
    OwnPlayState shownPlayState() const noexcept { return shownState; }

    /** Where the badge of that state is drawn (empty while the state is normal). */
    juce::Rectangle<int> badgeArea() const;

    /** The badge's font; its words fit the badge of every card the strip gives (tested). */
    static juce::Font badgeFont();
    /** Room the badge keeps on each side of its word. */
    static constexpr int kBadgePadding = 3;

    /** Presses above this y (the title and grip row) may start a reorder drag. */
    static constexpr int kDragRowHeight = 31;
    /** A release at most this far from the press counts as a click. */
    static constexpr float kClickSlop = 4.0f;
    /** A drag starts once the pointer moved more than this far from the press. */
    static constexpr float kDragThreshold = 5.0f;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    //==============================================================================
    Impl& owner;
    const schema::Identity identity;
    /** 0-based position in the strip; the title shows index + 1. */
    int index;
    /** Pins the frame whose audio plan holds the module; released last. */
    RackV3Processor::EditorLease lease;

    /** The binding applied now. */
    DockBinding binding;
    qb::ui::KnobLookAndFeel knobLook;
    GroupKnob knob;
    ValueChip chip;
    ModulePowerButton power;
    GrBar grBar;
    qb::ui::TextButton removeButton;
    qb::ui::CaptionLabel knobCaption, chipCaption;
    /** The gain-reduction readout under the bar. */
    juce::Label grLabel;

    /** True while the knob (chip) is moved to follow its parameters. */
    bool knobGuard = false, chipGuard = false;
    /** The knob's (chip's) running drag was cancelled. */
    bool knobCancelled = false, chipCancelled = false;

    // A control has either a single binding (attachment and coupler) or a group binding.
    std::unique_ptr<GuardedSliderAttachment> knobAttachment, chipAttachment;
    std::unique_ptr<LinkCoupler> knobCoupler, chipCoupler;
    std::unique_ptr<GroupSliderAttachment> knobGroupAttachment, chipGroupAttachment;
    std::unique_ptr<PowerPillAttachment> powerAttachment;

    /** The current press may start a reorder drag. */
    bool dragArmed = false;
    /** This card is being dragged. */
    bool dragging = false;
    /** The current press may end as a focusing click. */
    bool clickCandidate = false;
    /** The processor's revision at the press. */
    std::uint64_t revisionAtPress = 0;

private:
    void buildControls();
    /** Binds the knob (single parameter or group) for `wanted`. */
    void bindKnob (const DockBinding& wanted);
    /** Binds the chip for `wanted` (nothing when it has no chip). */
    void bindChip (const DockBinding& wanted);
    /** The module's parameters for `ids` in order; empty when any is missing. */
    std::vector<juce::RangedAudioParameter*> resolveGroup (const juce::StringArray& ids) const;
    /** Shows whether the module processes: alpha, inactive knob, gain reduction. */
    void showActivity (bool active);
    /** Shows the state of the module's own controls: badge, tooltip, accessible description. */
    void showPlayState (OwnPlayState state);

    /** The outline shown by the last paint: focused (accent) or not. */
    bool outlinedAsFocus = false;
    /** The title shown by the last paint. */
    int paintedIndex = -1;
    /** The power state the pill's title shows; −1 before the first tick. */
    int shownPower = -1;
    /** The state of the module's own controls the last tick found. */
    OwnPlayState shownState = OwnPlayState::normal;
};

} // namespace qb::rack::ui
