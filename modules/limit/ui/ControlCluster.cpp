/*
 * Builds the limiter's secondary controls, binds them to parameters and keeps two text readouts in
 * step with them. The stereo link text is pushed by its slider's change callback, while the
 * release text is polled on the refresh clock, because it depends on both the knob and the
 * automatic-release switch. The last knob value and switch state are remembered so that a tick
 * without a change ends early. Binding has to come before the first readout update, which needs
 * the release parameter, and refreshing stops before anything is torn down.
 */
#include "modules/limit/ui/ControlCluster.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "modules/limit/ParameterIds.h"
#include "modules/limit/ParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"

#include <cmath>

namespace qb::limit::ui
{
namespace
{
constexpr int kAutoMinWidth = 66;
constexpr int kCentreX = 90;

constexpr const char* kReleaseTooltip = "How quickly gain reduction relaxes once the signal drops back below "
                                        "threshold (Auto lets the program's own transients steer this).";
constexpr const char* kAutoTooltip = "Let the limiter pick release time from the program's own transient "
                                     "content, centred on the Release knob.";
constexpr const char* kStyleTooltip =
    "A parameter bundle that shapes lookahead/knee/release character: Transparent is the invisible default, "
    "Punch lets transients breathe, Smooth glues with slower recovery.";
constexpr const char* kStereoLinkTooltip =
    "How tightly the left and right channels share one gain reduction. "
    "100% keeps the stereo image in place; 0% is dual mono.";
} // namespace

juce::String ControlCluster::autoPrefix()
{
    // The dot is spelled as UTF-8 bytes and wrapped in CharPointer_UTF8 because juce::String's
    // plain char constructor expects ASCII.
    return juce::String ("AUTO ") + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + " ";
}

ControlCluster::ControlCluster (QuillbrookLimitAudioProcessor& processor, const qb::ui::Theme& t,
                                qb::ui::RefreshClock& clock)
    : qb::ui::KnobPanel (t)
    , qb::ui::RefreshClock::Client (clock)
{
    release.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    release.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The slider does not own its look-and-feel, so the destructor detaches it again.
    release.setLookAndFeel (&knobLook());
    release.setTooltip (kReleaseTooltip);
    addAndMakeVisible (release);

    for (auto* label : {&releaseCaption, &stereoLinkCaption})
        label->setJustificationType (juce::Justification::centred);
    for (auto* readout : {&releaseText, &stereoLinkText})
    {
        readout->setJustificationType (juce::Justification::centred);
        readout->setFont (qb::ui::type::semiBoldAt (11.5f));
    }
    addAndMakeVisible (releaseCaption);
    addAndMakeVisible (releaseText);

    autoRelease.getProperties().set (qb::ui::style::kToggle, true);
    autoRelease.setClickingTogglesState (true);
    // A click on the pill leaves the keyboard focus where it was.
    autoRelease.setMouseClickGrabsKeyboardFocus (false);
    autoRelease.setTooltip (kAutoTooltip);
    addAndMakeVisible (autoRelease);

    // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected". The list is filled
    // before the box is bound, so the bound choice has an item to select.
    style.addItemList (styleChoices(), 1);
    style.setTooltip (kStyleTooltip);
    addAndMakeVisible (style);

    addAndMakeVisible (stereoLinkCaption);
    stereoLink.setSliderStyle (juce::Slider::LinearHorizontal);
    stereoLink.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    stereoLink.setTooltip (kStereoLinkTooltip);
    addAndMakeVisible (stereoLink);
    addAndMakeVisible (stereoLinkText);

    applyThemeColours();
    rebuildAttachments (processor);
    refreshTick (clock.nowMs());
    // Started last, so that ticks begin only once the controls are bound and the readout is
    // filled.
    startRefresh (kRefreshHz);
}

ControlCluster::~ControlCluster()
{
    // Stopped first, so that no tick runs while the bindings are being dropped. The bindings then
    // go while the controls they refer to still exist.
    stopRefresh();
    release.setLookAndFeel (nullptr);
    styleBinding.reset();
    autoReleaseBinding.reset();
    releaseBinding.reset(); // each slider binding ends a drag that is still open first
    stereoLinkBinding.reset();
}

void ControlCluster::rebuildAttachments (QuillbrookLimitAudioProcessor& p)
{
    // The old bindings go before new ones are made, so a control is never tied to two at once.
    releaseBinding.reset();
    autoReleaseBinding.reset();
    styleBinding.reset();
    stereoLinkBinding.reset();

    auto* undo = p.parameterUndoManager();
    // Kept beyond the binding because updateReleaseReadout uses this parameter to format the
    // knob's value.
    releaseParameter = p.parameterForControl (kReleaseId);
    qb::ui::bindSlider (release, releaseBinding, releaseParameter, undo);
    qb::ui::bindToggle (autoRelease, autoReleaseBinding, p.parameterForControl (kAutoReleaseId), undo);
    qb::ui::bindChoice (style, styleBinding, p.parameterForControl (kStyleId), undo);
    // The readout shows the parameter's own text: the value rounded half away from zero, " %".
    qb::ui::bindSlider (stereoLink, stereoLinkBinding, p.parameterForControl (kStereoLinkId), undo);

    // Capturing this is sound because the slider holding the callback is a member of the cluster.
    const auto showStereoLink = [this] {
        stereoLinkText.setText (stereoLink.getTextFromValue (stereoLink.getValue()),
                                juce::dontSendNotification);
    };
    // Called once by hand, since binding happened before the callback was installed and the label
    // would otherwise stay unset until the next change.
    showStereoLink();
    stereoLink.onValueChange = showStereoLink;

    autoReleaseRead = p.rawParameterForControl (kAutoReleaseId);
    // The switch state is only ever 0 or 1, so -1 matches neither and the update below rebuilds
    // the text even if the new parameter has the same value as the old one.
    readoutKnobValue = -1.0;
    readoutAuto = -1;
    updateReleaseReadout();
}

void ControlCluster::interruptGestures()
{
    for (auto* binding : {releaseBinding.get(), stereoLinkBinding.get()})
        if (binding != nullptr)
            binding->interruptGesture();
}

void ControlCluster::setStereoLinkRowVisible (bool visible)
{
    stereoLinkCaption.setVisible (visible);
    stereoLink.setVisible (visible);
    stereoLinkText.setVisible (visible);
}

void ControlCluster::updateReleaseReadout()
{
    // Without a parameter there is nothing to format the value, so the label keeps its text.
    if (releaseParameter == nullptr)
        return;

    const auto knobValue = release.getValue();
    // An incomplete read counts as manual release, which shows the time without the prefix.
    const auto automatic = autoReleaseRead.isComplete() && autoReleaseRead() >= 0.5f ? 1 : 0;
    // Exact comparison of the doubles is enough here: the question is whether the knob moved at
    // all since the last text, not whether two computed values are close.
    if (knobValue == readoutKnobValue && automatic == readoutAuto)
        return;
    readoutKnobValue = knobValue;
    readoutAuto = automatic;

    // getText expects a normalised value, so the knob's plain value is converted to 0 to 1 first;
    // the 0 sets no length limit. The text thus comes from the parameter's own formatting.
    const auto text =
        releaseParameter->getText (releaseParameter->convertTo0to1 (static_cast<float> (knobValue)), 0);
    releaseText.setText (automatic == 1 ? autoPrefix() + text : text, juce::dontSendNotification);
}

void ControlCluster::refreshTick (double)
{
    updateReleaseReadout();
}

void ControlCluster::applyThemeColours()
{
    // The controls store copies of these colours, so a theme change shows on them only after this
    // has run again.
    release.setColour (juce::Slider::rotarySliderFillColourId, theme().accent);
    release.setColour (juce::Slider::rotarySliderOutlineColourId, theme().outline);
    for (auto* caption : {&releaseCaption, &stereoLinkCaption})
        caption->setColour (juce::Label::textColourId, theme().textDim);
    for (auto* readout : {&releaseText, &stereoLinkText})
        readout->setColour (juce::Label::textColourId, theme().text);
    stereoLink.setColour (juce::Slider::trackColourId, theme().accent);
    stereoLink.setColour (juce::Slider::backgroundColourId, theme().outline);
    stereoLink.setColour (juce::Slider::thumbColourId, theme().text);
}

void ControlCluster::resized()
{
    // The width is rounded up so the label is not squeezed, and never falls below the minimum. A
    // measured 70.2 becomes 71, and integer halving then puts the left edge at 90 - 35 = 55.
    const auto autoWidth = std::max (
        static_cast<int> (std::ceil (qb::ui::StudioGlassLookAndFeel::togglePillWidth ("Auto", 20.0f))),
        kAutoMinWidth);

    // The knob, the style box and the stereo link slider share the pill's centre: 64 + 26, 20 + 70
    // and 30 + 60 all give 90. Changing one width means moving its x as well.
    release.setBounds (64, 144, 52, 52);
    releaseCaption.setBounds (0, 204, kWidth, 14);
    releaseText.setBounds (0, 222, kWidth, 16);
    autoRelease.setBounds (kCentreX - autoWidth / 2, 248, autoWidth, 20);
    style.setBounds (20, 286, 140, 20);
    stereoLinkCaption.setBounds (0, 326, kWidth, 14);
    stereoLink.setBounds (30, 340, 120, 14);
    stereoLinkText.setBounds (0, 362, kWidth, 18);
}

} // namespace qb::limit::ui
