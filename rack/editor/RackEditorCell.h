#pragma once

#include "rack/editor/RackEditorBody.h"

#include <cstdint>

namespace qb::rack::ui
{
/** A module card in the strip: the module's compact face. The body makes one per live module
    whose lease found it, in chain order, and destroys them all together when the chain
    changes (except after the strip's own reorder, which only renumbers them and renews their
    leases).

    What the card does so far: it holds the lease that keeps its module alive; paints its
    frame, the three-dot grip, the title "n  Label" and the focus outline (accent, 2 px, while
    its module is the body's focus); and focuses its module on a click (press and release
    within 4 pixels, left button, no Control, no right button). A press in the top 31 pixels
    arms a reorder drag; the drag itself belongs to the body's drag functions.

    Extending it: the controls (power pill, remove button, knob, chip, captions, gain-reduction
    bar) and their parameter attachments are members declared between `lease` and the press
    flags, so they are destroyed before the lease; they are built in the constructor, laid out
    in resized(), brought up to date in tick(), recoloured in retint(), and every open gesture
    ends in cancel(). The title leaves the card's right 108 pixels to the pill and the remove
    button. tick() repaints only what changed, so an idle window repaints nothing.

    Message thread only. */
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

    /** Ends every open gesture and returns the press state to idle. */
    void cancel();

    /** Applies the body's theme after it changed. */
    void retint();

    /** Where the title is drawn in a card `width` wide. */
    static juce::Rectangle<int> titleArea (int width) noexcept;

    /** The title: the 1-based position, two blanks, and the module's label ("2  Comp 2"). */
    juce::String titleText() const;

    /** Presses above this y (the title and grip row) may start a reorder drag. */
    static constexpr int kDragRowHeight = 31;
    /** A release at most this far from the press counts as a click. */
    static constexpr float kClickSlop = 4.0f;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    //==============================================================================
    Impl& owner;
    const schema::Identity identity;
    /** 0-based position in the strip; the title shows index + 1. */
    int index;
    /** Pins the frame whose audio plan holds the module; released last. */
    RackV3Processor::EditorLease lease;

    /** The current press may start a reorder drag. */
    bool dragArmed = false;
    /** This card is being dragged. */
    bool dragging = false;
    /** The current press may end as a focusing click. */
    bool clickCandidate = false;
    /** The processor's revision at the press. */
    std::uint64_t revisionAtPress = 0;

private:
    /** The outline shown by the last paint: focused (accent) or not. */
    bool outlinedAsFocus = false;
    /** The title shown by the last paint. */
    int paintedIndex = -1;
};

} // namespace qb::rack::ui
