/*
 * Builds and lays out five sliders and two toggle pills whose values travel through parameter
 * attachments alone, so nothing here is polled. The kControls table is indexed by Drawer::Control,
 * and the same index selects the slider, its caption and its attachment. The detector is the
 * exception among the sliders: it is linear, with Peak and RMS labels beneath it. The constructor,
 * applyThemeColours and resized each branch on it, and those branches have to agree.
 */
#include "modules/comp/ui/Drawer.h"

#include "foundation/ui/BrandTypefaces.h"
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
struct ControlSpec
{
    const char* id;
    const char* caption;
    juce::String (*text) (float, int);
    const char* tooltip;
};

// Rows must stay in the order of Drawer::Control, since captions, tooltips and bindings are all
// assigned by position.
const std::array<ControlSpec, Drawer::numControls> kControls{{
    {kScHpHzId, "HP", text::hertz,
     "High-pass filter on the sidechain signal the compressor listens to. Raise it to stop low end from "
     "triggering "
     "gain reduction."},
    {kScLpHzId, "LP", text::hertz,
     "Low-pass filter on the sidechain signal the compressor listens to. Lower it to stop high end from "
     "triggering "
     "gain reduction."},
    {kRangeDbId, "Range", text::decibels, "The most the compressor is allowed to turn the signal down."},
    {kDetectorBlendId, "Detector", text::percent,
     "Blends the detector between fast Peak response and smoother RMS (program-level) response."},
    {kStereoLinkId, "Stereo Link", text::percent,
     "How tightly the left and right channels share one gain-reduction decision."},
}};

constexpr int kGroupCaptionHeight = 12;
constexpr int kCaptionHeight = 13;
constexpr int kPillHeight = 26;
constexpr int kGroupGap = 10;
constexpr int kListenWidth = 80;
constexpr int kTickRowHeight = 12;

// Gives the label's natural width, raised to `minimum` and then cut to `available`, so the space
// at hand wins over the minimum. With a natural width of 50, a minimum of 64 and 40 available, the
// result is 40; a negative `available` gives 0.
int pillWidth (const juce::String& text, int minimum, int available)
{
    const auto ideal = static_cast<int> (
        std::ceil (qb::ui::StudioGlassLookAndFeel::togglePillWidth (text, static_cast<float> (kPillHeight))));
    return std::max (std::min (std::max (ideal, minimum), available), 0);
}

/** A knob centred in `column` below a caption of `captionHeight`: side min(height − 4, column − inset),
    height − 4 high, 2 px below the caption. */
juce::Rectangle<int> knobIn (juce::Rectangle<int> column, int captionHeight, int inset)
{
    // The height is worked out first because it also caps the width. A 79 × 92 column with a 13 px
    // caption and an inset of 6 gives h = 75 and w = 73, placed 3 px in and 15 px down.
    const auto h = std::max (column.getHeight() - captionHeight - 4, 0);
    const auto w = std::clamp (column.getWidth() - inset, 0, h);
    return {column.getX() + (column.getWidth() - w) / 2, column.getY() + captionHeight + 2, w, h};
}
} // namespace

Drawer::Drawer (QuillbrookCompAudioProcessor& p, const qb::ui::Theme& t)
    : qb::ui::KnobPanel (t)
    , processor (p)
{
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        // The styling chosen here must match the colour function chosen in applyThemeColours,
        // which sets different colours for linear sliders and knobs.
        if (i == detector)
            qb::ui::styleLinearSlider (sliders[i], knobLook());
        else
            qb::ui::styleKnob (sliders[i], knobLook());
        addAndMakeVisible (sliders[i]);
    }

    sidechainCaption.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (sidechainCaption);
    for (size_t i = 0; i < captions.size(); ++i)
    {
        captions[i].setText (kControls[i].caption, juce::dontSendNotification);
        captions[i].setJustificationType (juce::Justification::centred);
        addAndMakeVisible (captions[i]);
    }
    listenCaption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (listenCaption);
    for (auto* label : {&peak, &rms})
    {
        label->setFont (qb::ui::type::semiBoldAt (9.5f));
        addAndMakeVisible (*label);
    }
    peak.setJustificationType (juce::Justification::centredLeft);
    rms.setJustificationType (juce::Justification::centredRight);
    // Runs once the sliders are styled, so the theme's colours are the last ones applied to them
    // during construction.
    applyThemeColours();

    for (auto* button : {&ext, &listen})
    {
        button->getProperties().set (qb::ui::style::kToggle, true);
        // The pill flips its own state on a click; ButtonParameterAttachment then passes that
        // state to the parameter.
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }
    ext.setTooltip (
        "Trigger the compressor from another track's signal instead of this one's, routed through the "
        "plugin's Sidechain input bus.");
    listen.setTooltip (
        "Solo the filtered sidechain signal so you can tune where the compressor is listening.");

    rebuildAttachments (processor);

    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i].setTooltip (kControls[i].tooltip);
}

Drawer::~Drawer()
{
    // The sliders let go of the shared look-and-feel while both still exist, so none of them
    // refers to it during teardown.
    for (auto& s : sliders)
        s.setLookAndFeel (nullptr);
    // A JUCE button attachment removes itself as a listener from its button when destroyed, so it
    // has to go while the button is alive.
    listenAttachment.reset();
    extAttachment.reset();
    for (auto& a : attachments)
        a.reset();
}

void Drawer::rebuildAttachments (QuillbrookCompAudioProcessor& p)
{
    // Everything is dropped before anything is bound, so no control ever has two attachments and
    // none stays tied to a parameter of the earlier processor.
    listenAttachment.reset();
    extAttachment.reset();
    for (auto& a : attachments)
        a.reset();

    // All seven bindings share this undo manager, so slider and pill edits land in one undo
    // history.
    auto* undo = p.parameterUndoManager();
    // The HP and LP knobs need no skew of their own: the attachment maps the knob through the
    // parameter's range, whose skews put 100 Hz and 4472 Hz at mid travel.
    for (size_t i = 0; i < sliders.size(); ++i)
        qb::ui::bindSlider (sliders[i], attachments[i], p.parameterForControl (kControls[i].id), undo,
                            kControls[i].text);

    // A null parameter leaves the pill without an attachment: it can still be clicked, but changes
    // no parameter.
    if (auto* param = p.parameterForControl (kScExternalId))
        extAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, ext, undo);
    if (auto* param = p.parameterForControl (kScListenId))
        listenAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, listen, undo);
}

void Drawer::interruptGestures()
{
    // The qualified name is required. Inside this method the plain name finds the member itself,
    // which takes no arguments and hides the namespace function.
    qb::ui::interruptGestures (attachments);
}

void Drawer::applyThemeColours()
{
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        if (i == detector)
            qb::ui::applyLinearSliderColours (sliders[i], theme());
        else
            qb::ui::applyKnobColours (sliders[i], theme());
    }
    // Peak and RMS are plain juce::Label objects, so their colour has to be set here; of the
    // caption labels, only the sidechain one is coloured in this method.
    sidechainCaption.setColour (juce::Label::textColourId, theme().textDim);
    peak.setColour (juce::Label::textColourId, theme().textDim);
    rms.setColour (juce::Label::textColourId, theme().textDim);
}

void Drawer::paint (juce::Graphics& g)
{
    paintRaisedPanel (g, true);
}

void Drawer::resized()
{
    auto content = getLocalBounds().reduced (10, 4);
    // The shared top edge, which slicing columns off the left does not change; the Listen pill and
    // the detector slider are both placed from it.
    const auto y0 = content.getY();
    const auto w = content.getWidth();
    const auto h = content.getHeight();

    // Sidechain group: caption, then HP, LP and the Ext pill.
    const auto groupWidth = std::min (w, static_cast<int> (std::nearbyint (static_cast<float> (w) * 0.34f)));
    // Each removeFromLeft shrinks `content`, so the groups must be taken in left-to-right order.
    // At 720 px wide the content is 700 px, this group gets 238, and 362 remain for the last three
    // controls after the Listen group and both gaps.
    auto group = content.removeFromLeft (groupWidth);
    const auto k = std::min (h, kGroupCaptionHeight);
    sidechainCaption.setBounds (group.removeFromTop (k));

    const auto third = groupWidth / 3;
    const auto columnCaption = std::min (group.getHeight(), kCaptionHeight);
    for (auto c : {highPass, lowPass})
    {
        const auto column = group.removeFromLeft (third);
        captions[static_cast<size_t> (c)].setBounds (column.withHeight (columnCaption));
        sliders[static_cast<size_t> (c)].setBounds (knobIn (column, columnCaption, 6));
    }
    // What is left after two thirds, including the division remainder: 238 − 2 × 79 = 80 px.
    const auto extColumn = group;
    const auto knobArea = extColumn.getHeight() - columnCaption;
    const auto extWidth = pillWidth ("Ext", 64, extColumn.getWidth() - 4);
    // Centred in the area beside the knobs, below their captions, so the pill lines up with the
    // knobs rather than with the whole column.
    ext.setBounds (extColumn.getX() + (extColumn.getWidth() - extWidth) / 2,
                   extColumn.getY() + columnCaption + (knobArea - kPillHeight) / 2, extWidth, kPillHeight);

    // Listen group.
    content.removeFromLeft (kGroupGap);
    auto listenGroup = content.removeFromLeft (kListenWidth);
    listenCaption.setBounds (listenGroup.withHeight (k));
    const auto listenWidth = pillWidth ("Listen", 72, listenGroup.getWidth() - 4);
    // Sits 6 px below the caption instead of being centred in the height.
    listen.setBounds (listenGroup.getX() + (listenGroup.getWidth() - listenWidth) / 2, y0 + k + 6,
                      listenWidth, kPillHeight);

    // Range, Detector and Stereo Link over the full height.
    content.removeFromLeft (kGroupGap);
    const auto share = content.getWidth() / 3;
    const auto m = std::min (h, kCaptionHeight);
    for (auto c : {range, detector, stereoLink})
    {
        // Stereo Link takes all that remains, so rounding leaves no gap at the right: 362 px
        // splits into 120, 120 and 122.
        const auto column = c == stereoLink ? content : content.removeFromLeft (share);
        captions[static_cast<size_t> (c)].setBounds (column.withHeight (m));
        if (c != detector)
        {
            sliders[static_cast<size_t> (c)].setBounds (knobIn (column, m, 8));
            continue;
        }
        const auto below = column.getHeight() - m;
        // The label row is taken from the bottom first and the slider gets the rest. At a height
        // of 112 the column is 104 px: 13 for the caption, 12 for the labels and 79 for the
        // slider.
        const auto t = std::min (below, kTickRowHeight);
        const auto tickY = column.getBottom() - t;
        peak.setBounds (column.getX(), tickY, column.getWidth() / 2, t);
        // Subtracting the half instead of reusing it gives RMS the odd pixel: a 121 px column
        // splits into 60 and 61.
        rms.setBounds (column.getX() + column.getWidth() / 2, tickY,
                       column.getWidth() - column.getWidth() / 2, t);
        sliders[detector].setBounds (column.getX() + 2, y0 + m, std::max (column.getWidth() - 4, 0),
                                     std::max (below - t, 0));
    }
}

} // namespace qb::comp::ui
