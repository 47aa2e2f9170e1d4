/*
 * Assembles the limiter's editor: it lays out three faders, a gain-reduction meter, a control
 * cluster and a few buttons on a fixed design surface, and scales that surface to the window
 * height. On each refresh pumpMeters copies the processor's published levels into the views, which
 * decide for themselves what to repaint. setViewsActive is the switch for all running work: it
 * starts the refreshes, or stops them and also closes open gestures and the delta solo. That solo
 * is held by the right mouse button and can end by release, by Escape or by the views stopping,
 * all through endDelta.
 */
#include "modules/limit/ui/LimitEditor.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/limit/ParameterIds.h"
#include "modules/limit/ParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace qb::limit::ui
{
namespace
{
constexpr int kInitialWidth = 480;
constexpr int kInitialHeight = 400;
// The meters advance by this nominal time per tick, not by a measured one.
constexpr double kTickSeconds = 1.0 / LimitEditor::kRefreshHz;
constexpr float kHintHeightPx = 9.5f;
constexpr int kHintMargin = 6;
constexpr float kHintAlpha = 0.7f;
constexpr int kDeltaFrame = 2;

constexpr const char* kLinkTooltip = "Gang Thresh and Out so a drag on either preserves their dB offset.";
constexpr const char* kHqTooltip =
    "Oversamples the limiting stage to reduce aliasing. It costs CPU, so it is off by default.";
constexpr const char* kInTooltip =
    "Trim applied before the limiter. The input meter shown here is after the trim.";
constexpr const char* kThresholdTooltip = "The level above which the limiter starts holding the ceiling.";
constexpr const char* kOutTooltip = "The hard output ceiling. The limiter's output never exceeds it.";
constexpr const char* kGrTooltip = "Gain reduction, left and right channels.";

float louder (const std::atomic<float>& a, const std::atomic<float>& b)
{
    // Relaxed loads are enough because each level is a number on its own and no other data is read
    // on the strength of it. The two channels may come from different blocks, which a meter can
    // tolerate.
    return std::max (a.load (std::memory_order_relaxed), b.load (std::memory_order_relaxed));
}
} // namespace

// All numbers are in design units and do not depend on the window; resized() applies one scale to
// the whole surface.
DesignLayout designLayout()
{
    DesignLayout l;
    l.abStrip = {8, 2, 146, 20};
    l.hqLabel = {300, 4, 24, 16};
    l.hqBox = {326, 2, 92, 20};
    l.inColumn = {54, 0, 72, 420};
    l.thresholdColumn = {144, 0, 72, 420};
    l.outColumn = {234, 0, 72, 420};
    l.grMeter = {316, 0, 72, 420};
    l.cluster = {390, 0, ControlCluster::kWidth, 420};
    // The pill's width is measured from its text and rounded up, so the caption fits. It is then
    // centred on x 219: a width of 60 would start at 189.
    const auto w =
        static_cast<int> (std::ceil (qb::ui::StudioGlassLookAndFeel::togglePillWidth ("Link", 20.0f)));
    l.linkButton = {219 - w / 2, 398, w, 20};
    return l;
}

float designScale (int height) noexcept
{
    // Only the height counts. Raising it to at least 1 keeps the scale above zero, since a zero
    // scale would give a transform that cannot be inverted.
    return static_cast<float> (std::max (height, 1)) / static_cast<float> (LimitEditor::kDesignHeight);
}

juce::Rectangle<int> hintArea (int width, int height) noexcept
{
    // A strip 14 px high that ends 6 px above the bottom edge. It is in window pixels, not design
    // units, as the editor paints it itself outside the scaled surface.
    return {0, height - 20, std::max (width, 0), 14};
}

juce::String helpHint()
{
    // The separator is not ASCII, so its bytes have to be marked as UTF-8; a plain char literal
    // passed to juce::String is expected to be ASCII.
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    return "Right click: delta solo " + dot + " Double click, " + qb::ui::optionKeyName() + " + click or " +
           qb::ui::commandKeyName() + " + click: reset to default " + dot +
           " With Link on, dragging Threshold or Out moves both";
}

juce::Font hintFont (int width)
{
    const auto font = qb::ui::type::semiBoldAt (kHintHeightPx);
    const auto natural = qb::ui::type::stringWidth (font, helpHint());
    // Text wider than the room is squeezed horizontally and keeps its height. At a width of 480
    // the room is 468, so a hint 585 px wide is drawn at a scale of 0.8. The minimum of 1 keeps
    // the factor positive in a very narrow window.
    const auto room = static_cast<float> (std::max (width - 2 * kHintMargin, 1));
    return natural > room ? font.withHorizontalScale (room / natural) : font;
}

//==============================================================================
LimitEditor::LimitEditor (QuillbrookLimitAudioProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , limitProcessor (p)
    , abStrip (chrome.theme())
    , inColumn (p, kInGainId, chrome.theme(), clock, "In", ThumbScale::trim, true)
    , thresholdFader (p, kThresholdId, chrome.theme(), clock, "Threshold", ThumbScale::level, true)
    , outColumn (p, kOutCeilingId, chrome.theme(), clock, "Out", ThumbScale::level, true)
    , gainReduction (chrome.theme(), clock)
    , cluster (p, chrome.theme(), clock)
    , delta (p.deltaSolo)
    , linkRead (p.rawParameterForControl (kLinkId))
{
    chrome.attach();
    clock.watchBlocks (context.blockCount);
    setWantsKeyboardFocus (true);

    // The design surface passes clicks to its children only.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);
    for (auto* view : std::initializer_list<juce::Component*>{&inColumn, &thresholdFader, &outColumn,
                                                              &gainReduction, &cluster})
        content.addAndMakeVisible (view);

    // The row is hidden only for a mono input, where there is no second channel to link.
    cluster.setStereoLinkRowVisible (p.getMainBusNumInputChannels() != 1);

    // If the link parameter cannot be read the faders count as linked; otherwise a raw value of
    // 0.5 or more means on.
    const auto linkOn = [this] { return !linkRead.isComplete() || linkRead() >= 0.5f; };
    // Each fader names the other, so a drag on either one carries both. The predicate captures
    // this and reads linkRead, so it must not be called once the editor is gone.
    thresholdFader.setLinkPartner (outColumn, linkOn);
    outColumn.setLinkPartner (thresholdFader, linkOn);

    link.getProperties().set (qb::ui::style::kToggle, true);
    link.setClickingTogglesState (true);
    link.setMouseClickGrabsKeyboardFocus (false);
    link.setTooltip (kLinkTooltip);
    content.addAndMakeVisible (link);

    abStrip.isAActive = [this] { return limitProcessor.abActiveIsA(); };
    abStrip.onFlip = [this] { limitProcessor.toggleAB(); };
    abStrip.onCopy = [this] { limitProcessor.copyAbToOther(); };
    content.addAndMakeVisible (abStrip);
    abStrip.refresh();

    // Item ids start at 1 because a juce::ComboBox keeps 0 for no selection. The list is filled
    // before the box is bound to its parameter below.
    hq.addItemList (hqChoices(), 1);
    hq.setTooltip (kHqTooltip);
    rebuildControlAttachments (p);
    content.addAndMakeVisible (hq);
    hqText.setJustificationType (juce::Justification::centredRight);
    hqText.setColour (juce::Label::textColourId, chrome.theme().textDim);
    content.addAndMakeVisible (hqText);

    // The columns have no value box; their gestures are those of every value control.
    const qb::ui::ControlGestures noTyping{qb::ui::ControlGestures::Typing::none};
    inColumn.setTooltip (qb::ui::withGestures (kInTooltip, noTyping));
    thresholdFader.setTooltip (qb::ui::withGestures (kThresholdTooltip, noTyping));
    outColumn.setTooltip (qb::ui::withGestures (kOutTooltip, noTyping));
    gainReduction.setTooltip (kGrTooltip);

    // Calls resized() straight away, so every child must be set up and added by this point.
    setSize (kInitialWidth, kInitialHeight);
    // Every press and release over the editor, on any child, reaches mouseDown / mouseUp (those on
    // the editor itself arrive twice; both handlers are idempotent).
    addMouseListener (this, true);
    setViewsActive (isVisible());
}

LimitEditor::~LimitEditor()
{
    // Popup menus close and the look-and-feel goes while the children still exist; the fader
    // columns end open gestures and the held delta solo ends with their members.
    chrome.detach();
    removeMouseListener (this);
    feed.stopRefresh();
}

void LimitEditor::rebuildControlAttachments (QuillbrookLimitAudioProcessor& p)
{
    auto* undo = p.parameterUndoManager();
    qb::ui::bindToggle (link, linkAttachment, p.parameterForControl (kLinkId), undo);
    qb::ui::bindChoice (hq, hqAttachment, p.parameterForControl (kHqId), undo);
}

void LimitEditor::setViewsActive (bool active)
{
    if (active)
    {
        // The meters and the cluster run on separate refreshes with their own rates, so both have
        // to be started here and stopped below.
        feed.startRefresh (kRefreshHz);
        cluster.startRefresh (ControlCluster::kRefreshHz);
        return;
    }

    feed.stopRefresh();
    // Shown again, the meters start empty: what they held is history by then.
    for (auto* column : {&inColumn, &thresholdFader, &outColumn})
        column->resetMeter();
    gainReduction.resetMeter();
    // A view that is no longer shown may never get its mouse release. Ending the drags here keeps
    // the host from being left with an open gesture, and endDelta() below does the same for the
    // held solo.
    for (auto* column : {&inColumn, &thresholdFader, &outColumn})
        column->interruptGesture();
    cluster.stopRefresh();
    cluster.interruptGestures();
    endDelta();
}

void LimitEditor::embeddedTooltipsChanged (bool)
{
    // The hint is painted only while tooltips are on, and nothing else in paint() depends on that
    // setting, so its strip is all that needs redrawing.
    repaint (hintArea (getWidth(), getHeight()));
}

void LimitEditor::lookAndFeelChanged()
{
    // The label stores its own copy of the colour, so it has to be set again from the theme. The
    // faders and the meter hold a reference to the theme and need just the repaint.
    hqText.setColour (juce::Label::textColourId, chrome.theme().textDim);
    repaint();
}

//==============================================================================
void LimitEditor::pumpMeters (double nowMs)
{
    auto& p = limitProcessor;
    // A host that calls no more leaves the last block's values: the meters take in what a silent
    // block publishes instead, and fall as they do then.
    if (clock.audioStopped())
    {
        constexpr float silentDb = -100.0f;
        inColumn.pumpMeter (silentDb, kTickSeconds, nowMs);
        outColumn.pumpMeter (silentDb, kTickSeconds, nowMs);
        thresholdFader.pumpMeter (silentDb, kTickSeconds, nowMs);
        // Reductions are positive dB, so silence is 0 here, not the very low level the other
        // meters are given.
        gainReduction.pump (0.0f, 0.0f, kTickSeconds, nowMs);
        return;
    }
    inColumn.pumpMeter (louder (p.inputDbL, p.inputDbR), kTickSeconds, nowMs);
    outColumn.pumpMeter (louder (p.outputDbL, p.outputDbR), kTickSeconds, nowMs);
    // The threshold fader's meter shows the limiter's detector level.
    thresholdFader.pumpMeter (louder (p.detectorDbL, p.detectorDbR), kTickSeconds, nowMs);
    // The channels are passed on separately, unlike the levels above, because this view draws a
    // bar for each.
    gainReduction.pump (p.grDbL.load (std::memory_order_relaxed), p.grDbR.load (std::memory_order_relaxed),
                        kTickSeconds, nowMs);
}

//==============================================================================
void LimitEditor::paint (juce::Graphics& g)
{
    const auto& theme = chrome.theme();
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (theme.background);

    if (delta.isHeld())
    {
        g.setColour (theme.accent);
        // The frame starts 1 px inside the window and is drawn inwards. The size is kept from
        // going negative for windows under 2 px.
        g.drawRect (juce::Rectangle<int> (1, 1, std::max (w - 2, 0), std::max (h - 2, 0)), kDeltaFrame);
    }

    if (chrome.tooltipsEnabled())
    {
        g.setColour (theme.textDim.withMultipliedAlpha (kHintAlpha));
        g.setFont (hintFont (w));
        g.drawText (helpHint(), hintArea (w, h), juce::Justification::centred, false);
    }
}

void LimitEditor::resized()
{
    // The surface keeps its design size and the transform does the scaling, so the bounds below
    // never change with the window. It is anchored at the top left corner, so any spare width is
    // left on the right.
    content.setBounds (0, 0, kDesignWidth, kDesignHeight);
    content.setTransform (juce::AffineTransform::scale (designScale (getHeight())));

    const auto l = designLayout();
    abStrip.setBounds (l.abStrip);
    hqText.setBounds (l.hqLabel);
    hq.setBounds (l.hqBox);
    inColumn.setBounds (l.inColumn);
    thresholdFader.setBounds (l.thresholdColumn);
    outColumn.setBounds (l.outColumn);
    gainReduction.setBounds (l.grMeter);
    cluster.setBounds (l.cluster);
    link.setBounds (l.linkButton);
}

//==============================================================================
void LimitEditor::mouseDown (const juce::MouseEvent& event)
{
    // Presses on the faders and buttons arrive here too, through the listener added in the
    // constructor, so the solo can start anywhere over the editor. The repaint, which shows the
    // frame, follows only when begin() returns true.
    if (event.mods.isRightButtonDown() && delta.begin())
        repaint();
}

void LimitEditor::mouseUp (const juce::MouseEvent&)
{
    // The button is not checked: releasing any of them ends the solo.
    endDelta();
}

bool LimitEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape is consumed even when no solo is held; other keys are left for whoever handles them
    // next.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    endDelta();
    return true;
}

void LimitEditor::endDelta()
{
    // May be called with nothing held: the repaint that removes the frame depends on what end()
    // returns.
    if (delta.end())
        repaint();
}

} // namespace qb::limit::ui
