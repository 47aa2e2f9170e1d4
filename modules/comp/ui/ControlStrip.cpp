/*
 * Builds a row of eight knobs, two Auto pills and a Style box, and keeps it in step with the
 * processor. The kKnobs table drives construction and binding, and its row index also selects the
 * knob, its caption and its attachment. User edits reach the parameters through the attachments,
 * which share the processor's undo manager. In the other direction, refreshTick polls the two
 * automatic switches and the detector level. rebuildAttachments fetches the reads that refreshTick
 * polls, so it has to run before the first tick.
 */
#include "modules/comp/ui/ControlStrip.h"

#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "modules/comp/ParameterIds.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include <cmath>

namespace qb::comp::ui
{
namespace
{
struct KnobSpec
{
    const char* id;
    const char* caption;
    juce::String (*text) (float, int);
    const char* tooltip;
};

// Rows must stay in the order of the Knob enum. Swapping two of them alone would bind, say, the
// knob that refreshTick treats as Release to another parameter.
const std::array<KnobSpec, ControlStrip::numKnobs> kKnobs{{
    {kThresholdDbId, "Threshold", text::decibels,
     "The level above which the compressor starts reducing gain."},
    {kRatioId, "Ratio", text::ratio, "How hard material above the threshold is pushed down."},
    {kAttackMsId, "Attack", text::milliseconds,
     "How quickly the compressor reacts once the signal crosses threshold."},
    {kReleaseMsId, "Release", text::milliseconds,
     "How quickly gain reduction relaxes once the signal drops back below threshold (ignored while Auto is "
     "on)."},
    {kKneeDbId, "Knee", text::decibels, "How gradually compression ramps in around the threshold."},
    {kMakeupDbId, "Makeup", text::decibels, "Gain added back after compression (ignored while Auto is on)."},
    {kMixId, "Mix", text::percent, "Blend between the dry and compressed signal, for parallel compression."},
    {kLookaheadMsId, "Lookahead", text::lookahead,
     "Lets the compressor see a transient just before it arrives, at the cost of added latency (0 = off, "
     "zero-latency)."},
}};

constexpr const char* kStyleTooltip = "A parameter bundle that shapes detector/knee/timing character: Clean "
                                      "is balanced, Punch passes transients, "
                                      "Smooth is slow and program-dependent.";
constexpr const char* kReleaseAutoTooltip =
    "Let the compressor pick release time from the program's own transient content instead of a fixed value.";
constexpr const char* kMakeupAutoTooltip = "Automatically add back the gain the compressor removes, so "
                                           "loudness stays roughly constant as you turn up the "
                                           "effect (overrides the Makeup knob while on).";

constexpr int kCaptionHeight = 13;
constexpr int kPillRowHeight = 16;
constexpr int kStyleBoxMaxWidth = 100;
constexpr int kStyleBoxHeight = 24;

bool switchedOn (const qb::parameters::RawParameterRead& read)
{
    // An incomplete read counts as off, so the knob stays usable; 0.5 splits a switch stored as 0
    // or 1.
    return read.isComplete() && read() >= 0.5f;
}
} // namespace

ControlStrip::ControlStrip (QuillbrookCompAudioProcessor& p, const qb::ui::Theme& t,
                            qb::ui::RefreshClock& clock)
    : qb::ui::KnobStrip (t, clock, kRefreshHz)
    , processor (p)
{
    // JUCE skips painting whatever lies behind an opaque component, so the strip's painting has to
    // cover its full bounds.
    setOpaque (true);

    for (auto& k : knobs)
        qb::ui::styleKnob (k, knobLook());
    // Called from here because a virtual call made in a base class constructor would not reach
    // this override.
    applyThemeColours();
    for (auto& k : knobs)
        addAndMakeVisible (k);

    for (size_t i = 0; i < captions.size(); ++i)
    {
        // There is one caption more than there are knobs: index 8 has no row in kKnobs and gets
        // "Style".
        captions[i].setText (i < kKnobs.size() ? kKnobs[i].caption : "Style", juce::dontSendNotification);
        captions[i].setJustificationType (juce::Justification::centred);
        addAndMakeVisible (captions[i]);
    }

    for (auto* button : {&releaseAuto, &makeupAuto})
    {
        button->getProperties().set (qb::ui::style::kToggle, true);
        // ButtonParameterAttachment sends the button's toggle state on a click, so the button must
        // flip that state itself.
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }
    releaseAuto.setTooltip (kReleaseAutoTooltip);
    makeupAuto.setTooltip (kMakeupAutoTooltip);

    // Ids start at 1 because ComboBox keeps 0 for "nothing selected". The list must be filled
    // before the attachment is made, since the attachment finds the item from the list length:
    // with three items, a normalised value of 0.5 selects index 1, which has id 2.
    style.addItemList (styleChoices(), 1);
    style.setTooltip (kStyleTooltip);
    addAndMakeVisible (style);

    rebuildAttachments (processor);

    for (size_t i = 0; i < kKnobs.size(); ++i)
        knobs[i].setTooltip (kKnobs[i].tooltip);

    // Sets enablement and detector level at once, so the strip does not wait for its first clock
    // tick to show the right state.
    refreshTick (clock.nowMs());
    startRefresh (kRefreshHz);
}

ControlStrip::~ControlStrip()
{
    styleAttachment.reset();
    makeupAutoAttachment.reset();
    releaseAutoAttachment.reset();
    // The knobs are released inside this body, while the knob and attachment arrays still exist;
    // members are destroyed only after it ends.
    releaseControls (knobs);
}

void ControlStrip::rebuildAttachments (QuillbrookCompAudioProcessor& p)
{
    // Old attachments go before new ones are made. Plain assignment would construct the new one
    // first, leaving two attached to the same control for a moment, and a control whose parameter
    // is now null would keep its old binding.
    styleAttachment.reset();
    makeupAutoAttachment.reset();
    releaseAutoAttachment.reset();
    for (auto& a : knobAttachments)
        a.reset(); // each ends a drag that is still open before it lets go of its knob

    auto* undo = p.parameterUndoManager();
    for (size_t i = 0; i < kKnobs.size(); ++i)
        qb::ui::bindSlider (knobs[i], knobAttachments[i], p.parameterForControl (kKnobs[i].id), undo,
                            kKnobs[i].text);

    if (auto* param = p.parameterForControl (kReleaseAutoId))
        releaseAutoAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, releaseAuto, undo);
    if (auto* param = p.parameterForControl (kMakeupAutoId))
        makeupAutoAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, makeupAuto, undo);
    if (auto* param = p.parameterForControl (kStyleId))
        styleAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*param, style, undo);

    // The reads are renewed together with the attachments, so that knob enablement follows the
    // same parameters as the pills.
    releaseAutoRead = p.rawParameterForControl (kReleaseAutoId);
    makeupAutoRead = p.rawParameterForControl (kMakeupAutoId);
}

void ControlStrip::refreshTick (double)
{
    const auto follow = [this] (qb::ui::SuiteSlider& k, bool automatic)
    {
        // Equality means the knob is in the wrong state: enabled while automatic is on, or
        // disabled while it is off. Once corrected, later ticks find the two different and repaint
        // nothing.
        if (k.isEnabled() == automatic)
        {
            k.setEnabled (!automatic);
            refreshClock().repaint (k);
        }
    };
    follow (knob (release), switchedOn (releaseAutoRead));
    follow (knob (makeup), switchedOn (makeupAutoRead));

    // Relaxed order is enough here because the level is used alone, with no other data that has to
    // match it.
    showDetectorLevel (knob (threshold), processor.detectorDb.load (std::memory_order_relaxed));
}

void ControlStrip::applyThemeColours()
{
    for (auto& k : knobs)
        qb::ui::applyKnobColours (k, theme());
}

void ControlStrip::resized()
{
    const auto content = getLocalBounds().reduced (8, 6);
    // Integer division leaves up to 8 px over, and the last column takes them. A strip 740 px wide
    // has 724 px of content, so the knob columns get 80 px each and Style gets 84.
    const auto columnWidth = content.getWidth() / 9;
    auto rest = content;

    for (int column = 0; column < 9; ++column)
    {
        auto area = column < numKnobs ? rest.removeFromLeft (columnWidth) : rest;
        const auto w = area.getWidth();
        captions[static_cast<size_t> (column)].setBounds (area.removeFromTop (kCaptionHeight));
        const auto remaining = area.getHeight();

        if (column == numKnobs)
        {
            const auto boxWidth = std::min (w, kStyleBoxMaxWidth) - 4;
            style.setBounds (area.getX() + (w - boxWidth) / 2,
                             area.getY() + (remaining - kStyleBoxHeight) / 2, std::max (boxWidth, 0),
                             kStyleBoxHeight);
            continue;
        }

        // Taken from every knob column, even those without a pill, so that all eight knobs have
        // the same height and line up.
        const auto pillRow = area.removeFromBottom (kPillRowHeight);
        // Held at 0 or above because std::clamp on the next line requires its upper bound not to
        // be below its lower one.
        const auto h = std::max (area.getHeight() - 4, 0);
        const auto knobWidth = std::clamp (w - 6, 0, h);
        knobs[static_cast<size_t> (column)].setBounds (area.getX() + (w - knobWidth) / 2, area.getY() + 2,
                                                       knobWidth, h);

        if (column == release || column == makeup)
        {
            auto& pill = column == release ? releaseAuto : makeupAuto;
            const auto p = std::max (pillRow.getHeight() - 2, 0);
            // The label's natural width is rounded up, then cut to leave 4 px of the column free,
            // and never drops below 0 in a very narrow strip.
            const auto pillWidth = std::max (
                std::min (static_cast<int> (std::ceil (qb::ui::StudioGlassLookAndFeel::togglePillWidth (
                              "Auto", static_cast<float> (p)))),
                          w - 4),
                0);
            pill.setBounds (pillRow.getX() + (std::max (w, 0) - pillWidth) / 2, pillRow.getY() + 1, pillWidth,
                            p);
        }
    }
}

} // namespace qb::comp::ui
