/*
 * Builds the Color controls, binds them to the processor and keeps them in step with it. User
 * edits travel down through the slider and button attachments, through setStyle for the style
 * parameter, or through presets::apply for a whole preset. The way back is refreshTick, which
 * polls raw parameter values and the engine's display and sets toggle states and texts without
 * notification, so showing a value does not write it again. setViewsActive starts and stops that
 * polling, and resized places the children and decides whether the Utilities controls are visible.
 * The bypass state passes from refreshTick to paintOverChildren through bypassShown.
 */
#include "modules/color/ui/ColorEditor.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/FocusRing.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/PopupMenuCompat.h"
#include "modules/color/ParameterIds.h"
#include "modules/color/PluginProcessor.h"
#include "modules/color/ui/ColorEditorText.h"
#include "modules/color/ui/ColorPresets.h"

#include <cmath>

namespace qb::color
{
namespace
{
constexpr double kDragSensitivityPx = 160.0;
constexpr double kVelocitySensitivity = 0.7;
constexpr int kVelocityThreshold = 1;
constexpr double kVelocityOffset = 0.09;
constexpr int kKnobValueBoxWidth = 76;
constexpr int kLinearValueBoxWidth = 62;
constexpr int kValueBoxHeight = 20;
constexpr float kInactiveAccentDarken = 0.4f;
constexpr float kBypassOnAlpha = 0.2f;
constexpr float kVeilAlpha = 0.14f;
constexpr int kMotionOn = 0;
// Animation runs for any motion value below this one, so 0 and 1 both animate and 2 stops it. The
// Animation toggle itself writes only 0 or 2.
constexpr int kMotionReduced = 2;
constexpr int kKnobActivitySteps = 255; // the arc's strength is drawn through 8-bit alphas

/** One knob of the lower row: component name, caption, parameter and range label. */
struct KnobRow
{
    ColorEditor::SliderIndex index;
    const char* name;
    const char* caption;
    const char* parameterId;
    const char* rangeLeft;
    // Both end words share one centred label, and this many spaces push them apart: "Dry", 25
    // spaces and "Wet" make one text of 31 characters. A longer word therefore needs a new count
    // to keep the ends under the knob's arc.
    int rangeSpaces;
    const char* rangeRight;
};
const KnobRow kKnobs[] = {
    {ColorEditor::drive, "DRIVE", "Drive", kDriveId, "Subtle", 17, "Push"},
    {ColorEditor::character, "CHARACTER", "Character", kCharacterId, "Open", 16, "Rounded"},
    {ColorEditor::dynamics, "DYNAMICS", "Dynamics", kDynamicsId, "Soften", 14, "Preserve"},
    {ColorEditor::tone, "TONE", "Tone", kToneId, "Dark", 20, "Bright"},
    {ColorEditor::mix, "MIX", "Mix", kMixId, "Dry", 25, "Wet"},
    {ColorEditor::output, "OUTPUT", "Output", kOutputDbId, "-18 dB", 17, "+18 dB"},
};

// Only the accent changes; every other colour is copied. The accent comes from the dim text
// colour, so the knob that uses it looks inactive in whichever theme is loaded.
qb::ui::Theme dimmedTheme (const qb::ui::Theme& theme)
{
    auto dim = theme;
    dim.accent = theme.textDim.darker (kInactiveAccentDarken);
    return dim;
}

bool isOn (float raw) noexcept
{
    return raw > 0.5f; // NaN counts as off
}
} // namespace

// Members are initialised in their declared order, and dimTheme has to come before dimKnobLook,
// which is built from it. The body then relies on its own order: children added later lie in front
// of earlier ones, attachments come before the custom cut texts, and the first layout and tick
// come before the views may start.
ColorEditor::ColorEditor (PluginProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , colorProcessor (p)
    , dimTheme (dimmedTheme (chrome.theme()))
    , activeKnobLook (chrome.theme())
    , dimKnobLook (dimTheme)
    , activity (chrome.theme())
    , backdrop (chrome.theme())
    , abStrip (chrome.theme())
{
    // A click on the editor's background keeps the focus on the editor itself, not on a control
    // JUCE would pick; a control reached with the keyboard shows the focus ring.
    setWantsKeyboardFocus (true);
    qb::ui::markDrawsFocusRing (*this);

    // The A/B callbacks below keep this pointer, so the parameter source must stay the same object
    // for as long as the editor lives.
    auto* source = colorProcessor.parameterSource();
    // The raw reads are looked up by id once here, so a tick only calls them. A parameter without
    // a read function later shows up as NaN through readRaw.
    styleRead = source->findRawParameter (kStyleId);
    dynamicsOnRead = source->findRawParameter (kDynamicsOnId);
    dynamicsRead = source->findRawParameter (kDynamicsId);
    bypassRead = source->findRawParameter (kBypassId);
    mixRead = source->findRawParameter (kMixId);

    chrome.attach();
    clock.watchBlocks (context.blockCount);
    // An opaque component promises JUCE that it covers its whole area, so paint() has to keep
    // filling the full bounds.
    setOpaque (true);

    activity.setName ("Color activity display");
    activity.setDescription ("Soft radial glow from measured color activity, with input and output meters");
    addAndMakeVisible (activity);
    // Added after the ribbon and before the Drive backdrop, so the panel halves cover the ribbon
    // yet stay behind the knob and the controls added later. They let clicks through and stay
    // hidden until resized() shows them.
    for (auto& panel : utilitiesBackdrops)
    {
        panel.setInterceptsMouseClicks (false, false);
        addChildComponent (panel);
    }
    addAndMakeVisible (backdrop);

    for (const auto& row : kKnobs)
    {
        configureSlider (row.index, row.name, true);
        auto& caption = captions[(size_t) row.index];
        caption.setText (row.caption, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
        auto& range = rangeLabels[(size_t) row.index];
        range.setText (juce::String (row.rangeLeft) + juce::String::repeatedString (" ", row.rangeSpaces) +
                           row.rangeRight,
                       juce::dontSendNotification);
        range.setJustificationType (juce::Justification::centred);
        range.setFont (qb::ui::type::semiBoldAt (9.5f));
        range.setInterceptsMouseClicks (false, false);
        if (row.index == drive)
            addChildComponent (range); // the Drive knob's range stays hidden
        else
            addAndMakeVisible (range);
        attachSlider (row.index, row.parameterId);
    }
    sliders[dynamics].setTooltip (editor_text::dynamicsTooltip());

    const char* styleNames[] = {"Preamp", "Tube", "Tape"};
    for (int i = 0; i < 3; ++i)
    {
        auto& button = *styleButtons[(size_t) i];
        button.setButtonText (styleNames[i]);
        button.setName (styleNames[i]);
        button.setTooltip ("Select " + juce::String (styleNames[i]) + " color.");
        // In a radio group a click on the lit segment leaves it lit instead of switching it off,
        // so one style stays chosen.
        button.setRadioGroupId (kStyleRadioGroup);
        button.setClickingTogglesState (true);
        button.setConnectedEdges (i == 0   ? juce::Button::ConnectedOnRight
                                  : i == 1 ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                           : juce::Button::ConnectedOnLeft);
        // The index is captured by value because the loop variable is gone by the time a click
        // arrives.
        button.onClick = [this, i] { setStyle (i); };
        button.getProperties().set (qb::ui::style::kSegment, true);
        addAndMakeVisible (button);
    }

    dynamicsOn.setButtonText ("Off");
    bypass.setButtonText ("Bypass");
    compensate.setButtonText ("Drive Compensation");
    lowCutOn.setButtonText ("Low Cut");
    highCutOn.setButtonText ("High Cut");
    autoGain.setButtonText ("Auto Gain");
    attachToggle (dynamicsOn, kDynamicsOnId);
    attachToggle (bypass, kBypassId);
    attachToggle (compensate, kCompensateId);
    attachToggle (lowCutOn, kLowCutOnId);
    attachToggle (highCutOn, kHighCutOnId);
    attachToggle (autoGain, kAutoGainId);
    // Bypass is left out on purpose of this loop's effect: it keeps the plain button drawing and
    // gets its own "on" colour in applyColours().
    for (auto* pill : {&dynamicsOn, &compensate, &lowCutOn, &highCutOn, &autoGain})
        pill->getProperties().set (qb::ui::style::kToggle, true);
    dynamicsOn.setTooltip ("Enable extra Dynamics shaping. Its amount stays adjustable while off.");
    bypass.setTooltip ("Hear the dry signal; settings remain editable.");
    compensate.setTooltip ("Off lets Drive add level. On reduces that fixed level rise using each style's "
                           "calibration. Auto Gain instead follows the playing material to match its level. "
                           "Output remains your final trim.");
    lowCutOn.setTooltip ("Enable the low-frequency cut before the color stage.");
    highCutOn.setTooltip ("Enable the high-frequency cut after the color stage.");
    autoGain.setTooltip ("Dynamically match the processed level to the input-trimmed signal as the material "
                         "plays. Applied after Mix and before your manual Output trim.");

    previous.setName ("<");
    previous.setTooltip ("Load the previous factory starting point.");
    previous.onClick = [this] { stepPreset (presets::previousId (presets.getSelectedId())); };
    addAndMakeVisible (previous);
    next.setName (">");
    next.setTooltip ("Load the next factory starting point.");
    next.onClick = [this] { stepPreset (presets::nextId (presets.getSelectedId())); };
    addAndMakeVisible (next);

    utilities.setName ("Utilities");
    utilities.setClickingTogglesState (true);
    utilities.setTooltip ("Show Input trim, Drive Compensation, Auto Gain and Animation.");
    utilities.onClick = [this] { setUtilitiesOpen (utilities.getToggleState()); };
    addAndMakeVisible (utilities);

    // The animation choice lives in the processor's motion value and not in a parameter, so it has
    // no attachment. The click writes it, and refreshControls() reads it back on each tick.
    animation.setName ("Animation");
    animation.setClickingTogglesState (true);
    animation.getProperties().set (qb::ui::style::kToggle, true);
    animation.setTooltip ("Turn the live Color display and Drive glow on or off.");
    animation.setToggleState (colorProcessor.motion.load() < kMotionReduced, juce::dontSendNotification);
    animation.onClick = [this]
    { colorProcessor.motion.exchange (animation.getToggleState() ? kMotionOn : kMotionReduced); };
    addChildComponent (animation);

    // Item ids start at 1 because a JUCE combo box uses 0 for "nothing selected"; the first name
    // has id 1, the second id 2.
    presets.addItemList (presets::names(), 1);
    presets.setTextWhenNothingSelected ("Presets");
    presets.setTooltip ("Factory starting points: choosing one sets the style and every control to its "
                        "values, also when it is the one shown.");
    presets.onChange = [this]
    {
        // A refused restore leaves the values, and the box names what is still loaded.
        presets::apply (colorProcessor, presets.getSelectedId());
        presets.showPreset (presets::loadedId (colorProcessor));
    };
    addAndMakeVisible (presets);

    abStrip.isAActive = [source] { return source->isComparisonAActive(); };
    abStrip.onFlip = [source] { source->toggleComparison(); };
    abStrip.onCopy = [source] { source->copyComparisonToOther(); };
    addAndMakeVisible (abStrip);

    configureSlider (input, "Input", false);
    configureSlider (lowCut, "Low Cut frequency", false);
    configureSlider (highCut, "High Cut frequency", false);
    attachSlider (input, kInputDbId);
    attachSlider (lowCut, kLowCutHzId);
    attachSlider (highCut, kHighCutHzId);
    // After the attachments, which install the parameters' own texts; typed text goes through the
    // parameters' own reading, which reads these texts back (and a High Cut "15" as 15 kHz).
    sliders[lowCut].textFromValueFunction = [] (double hz) { return editor_text::lowCutText (hz); };
    sliders[highCut].textFromValueFunction = [] (double hz) { return editor_text::highCutText (hz); };
    // Assigning a text function does not refresh the box by itself. Without these two calls the
    // texts written during attachment would stay until the value next changed.
    sliders[lowCut].updateText();
    sliders[highCut].updateText();
    // configureSlider() makes every slider visible, but this one belongs to the Utilities panel,
    // which starts closed.
    sliders[input].setVisible (false);

    inputCaption.setText ("Input", juce::dontSendNotification);
    addChildComponent (inputCaption);
    for (auto* label : {&status, &autoGainText})
    {
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    status.setFont (qb::ui::type::semiBoldAt (12.5f));
    autoGainText.setFont (qb::ui::type::semiBoldAt (11.5f));
    autoGainText.setJustificationType (juce::Justification::centred);
    autoGainText.setText (editor_text::decibelText (0.0f), juce::dontSendNotification);
    autoGainText.setVisible (false);
    abStrip.refresh();

    // The stand-alone tooltips toggle exists only to follow the rack's setting.
    tooltips.setClickingTogglesState (true);
    tooltips.setToggleState (chrome.tooltipsEnabled(), juce::dontSendNotification);
    addChildComponent (tooltips);

    applyColours();
    setSize (kWidth, kHeight);
    // One tick by hand gives the segments, texts and preset box their real values before the first
    // paint, even if the clock does not start yet.
    refreshTick (clock.nowMs());
    resized();
    // Visibility decides here whether the clock runs at once. While the editor is still hidden
    // this takes the stopping branch, which has nothing to stop yet.
    setViewsActive (isVisible());
}

ColorEditor::~ColorEditor()
{
    // Popup menus close and the editor's look goes while the children still exist; open
    // gestures end before the attachments go.
    chrome.detach();
    setViewsActive (false);
    // The sliders point at the two knob looks without owning them, and JUCE expects no component
    // to be using a look when it is destroyed.
    for (auto& s : sliders)
        s.setLookAndFeel (nullptr);
}

//==============================================================================
void ColorEditor::configureSlider (SliderIndex index, const juce::String& title, bool rotary)
{
    // Shared setup for the six rotary knobs and the three linear sliders. It binds no parameter;
    // attachSlider() does that afterwards, and the constructor replaces the cut texts only after
    // that.
    auto& s = sliders[(size_t) index];
    s.setName (title);
    s.setTitle (title);
    s.setSliderStyle (rotary ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (rotary ? juce::Slider::TextBoxBelow : juce::Slider::TextBoxRight, false,
                       rotary ? kKnobValueBoxWidth : kLinearValueBoxWidth, kValueBoxHeight);
    // As the tooltip says: a click on the value types, a double click on the knob resets.
    s.setValueBoxEditsOnSingleClick (true);
    s.setLookAndFeel (&activeKnobLook);
    // The sensitivity is the drag length for the full range: on a knob 160 px covers everything,
    // so 16 px moves a tenth of it. Holding Shift swaps to JUCE's velocity mode, where the speed
    // of the mouse sets the size of the step.
    s.setMouseDragSensitivity (static_cast<int> (kDragSensitivityPx));
    s.setVelocityModeParameters (kVelocitySensitivity, kVelocityThreshold, kVelocityOffset, true,
                                 juce::ModifierKeys::shiftModifier);
    // Reached with the keyboard (its focus is drawn), never left focused by a click.
    s.setWantsKeyboardFocus (true);
    s.setMouseClickGrabsKeyboardFocus (false);
    s.setTooltip (editor_text::sliderTooltip (title, rotary));
    // The knob's drawing (shadows, arcs) is the costliest part of a frame and the ribbon under the
    // Drive knob and the cut sliders repaints on every tick while audio plays: kept as an image,
    // redrawn only when the slider itself repaints.
    s.setBufferedToImage (true);
    addAndMakeVisible (s);
}

void ColorEditor::attachSlider (SliderIndex index, const char* parameterId)
{
    // The kit's binding: double-click (and Alt-click) and, through the modifier helper,
    // Command-click return to the parameter's default.
    auto* parameter = colorProcessor.parameterSource()->findParameter (parameterId);
    // A slider and its attachment share one index. The slot is a member so that setViewsActive()
    // can reach the attachment and end a drag when the editor is hidden.
    qb::ui::bindSlider (sliders[(size_t) index], sliderAttachments[(size_t) index], parameter, nullptr);
}

// The button's component name becomes the parameter id while its visible text stays as set before.
// If the parameter is not found the button is still shown, but it is bound to nothing.
void ColorEditor::attachToggle (juce::TextButton& button, const char* parameterId)
{
    button.setClickingTogglesState (true);
    button.setName (parameterId);
    addAndMakeVisible (button);
    if (auto* parameter = colorProcessor.parameterSource()->findParameter (parameterId))
        buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, button));
}

// The style segments have no attachment, so this is their way to the parameter. The begin and end
// calls wrap the change in one gesture, which lets the host record the click as a single edit, and
// convertTo0to1 turns the index 0, 1 or 2 into the normalised value the host works with.
void ColorEditor::setStyle (int index)
{
    auto* parameter = colorProcessor.parameterSource()->findParameter (kStyleId);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    parameter->endChangeGesture();
}

void ColorEditor::stepPreset (int id)
{
    // Loaded at once rather than through the box's asynchronous notice, which a refresh tick
    // showing the values still loaded could overtake.
    presets::apply (colorProcessor, id);
    // Asks which preset is loaded instead of trusting the requested id, so the box stays right
    // when the preset could not be applied.
    presets.showPreset (presets::loadedId (colorProcessor));
}

// May be called from the button or from outside, so the toggle is set to match, without
// notification to keep its onClick from calling back here. The panel's children change visibility
// in resized(), which is why it runs although the size is the same.
void ColorEditor::setUtilitiesOpen (bool open)
{
    utilitiesOpen = open;
    utilities.setToggleState (open, juce::dontSendNotification);
    resized();
}

//==============================================================================
void ColorEditor::setViewsActive (bool active)
{
    if (active)
    {
        // A second call with true keeps the watch already held. The watch is taken before the
        // clock starts, so the engine is being watched when the first tick reads its display.
        if (!displayWatch.has_value())
            displayWatch.emplace (colorProcessor.colorEngine());
        refresh.startRefresh (kRefreshHz);
        return;
    }
    // Drags end first, while the attachments can still tell the host. Then the clock stops before
    // the watch is released, so no tick runs without a watch. The destructor may repeat all this
    // after a hide; an empty watch resets without effect.
    for (auto& attachment : sliderAttachments)
        if (attachment != nullptr)
            attachment->interruptGesture();
    refresh.stopRefresh();
    displayWatch.reset();
}

// Reads chrome.theme(), so the new theme must already be in place there. dimTheme is rebuilt first
// because the inactive Dynamics knob takes its colours from it.
void ColorEditor::embeddedThemeApplied (qb::ui::ThemeChoice)
{
    dimTheme = dimmedTheme (chrome.theme());
    applyColours();
    activity.invalidateCaches();
    // This walks all children and repaints each one, which also renews the sliders' buffered
    // images. The editor's own repaint() below would leave those images as they were.
    sendLookAndFeelChange();
    repaint();
}

void ColorEditor::embeddedTooltipsChanged (bool enabled)
{
    tooltips.setToggleState (enabled, juce::dontSendNotification);
}

void ColorEditor::applyColours()
{
    const auto& t = chrome.theme();
    for (auto& panel : utilitiesBackdrops)
        panel.setColour (juce::Label::backgroundColourId, t.backgroundRaised);

    // Both loops rely on the enum's order: drive to output are the knobs, input to highCut the
    // linear sliders. The caption and range label arrays are sized output + 1 for the same reason,
    // so a new slider has to go into the right group.
    for (int i = drive; i <= output; ++i)
    {
        auto& s = sliders[(size_t) i];
        s.setColour (juce::Slider::textBoxTextColourId, t.text);
        s.setColour (juce::Slider::textBoxBackgroundColourId, t.backgroundRaised);
        s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }
    // Has to follow the loop, which gives every knob a raised value box; the Drive knob's box
    // stays clear so that the backdrop shows through.
    sliders[drive].setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);

    for (int i = input; i <= highCut; ++i)
    {
        auto& s = sliders[(size_t) i];
        s.setColour (juce::Slider::textBoxTextColourId, t.text);
        s.setColour (juce::Slider::textBoxBackgroundColourId, t.backgroundRaised);
        s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s.setColour (juce::Slider::trackColourId, t.accent);
        s.setColour (juce::Slider::thumbColourId, t.accent);
    }

    for (auto& label : rangeLabels)
        label.setColour (juce::Label::textColourId, t.textDim);
    for (auto& caption : captions)
        caption.setColour (juce::Label::textColourId, t.textDim);
    for (auto* label : {static_cast<juce::Label*> (&inputCaption), &status, &autoGainText})
        label->setColour (juce::Label::textColourId, t.textDim);

    bypass.setColour (juce::TextButton::buttonOnColourId, t.danger.withAlpha (kBypassOnAlpha));
}

//==============================================================================
float ColorEditor::readRaw (const qb::parameters::RawParameterRead& read) const noexcept
{
    // NaN stands for "no such parameter". isOn() takes it as off, so a missing bypass or dynamics
    // switch reads as not engaged.
    return read.read != nullptr ? read.read (read.context) : std::numeric_limits<float>::quiet_NaN();
}

void ColorEditor::refreshTick (double nowMs)
{
    refreshControls();
    refreshDisplay (nowMs);

    // The veil covers most of the editor, so a full repaint is requested only when the state
    // flips. bypassShown is stored first because paintOverChildren() reads it.
    const bool bypassed = isOn (readRaw (bypassRead));
    if (bypassed != bypassShown)
    {
        bypassShown = bypassed;
        clock.repaint (*this);
    }

    // The box names the preset whose values the module holds, whoever loaded them.
    presets.showPreset (presets::loadedId (colorProcessor));

    const auto style = editor_text::styleIndexFor (readRaw (styleRead));
    // A JUCE label ignores a text equal to the one it holds, so setting it 60 times a second
    // repaints only when the wording changes.
    status.setText (editor_text::statusText (style, isOn (readRaw (dynamicsOnRead)), readRaw (dynamicsRead)),
                    juce::dontSendNotification);
}

void ColorEditor::refreshControls()
{
    animation.setToggleState (colorProcessor.motion.load() < kMotionReduced, juce::dontSendNotification);

    const auto style = editor_text::styleIndexFor (readRaw (styleRead));
    // Sets all three segments from the parameter, so automation, presets and A/B flips show up
    // too: style 1 lights Tube and clears the others.
    for (int i = 0; i < 3; ++i)
        styleButtons[(size_t) i]->setToggleState (i == style, juce::dontSendNotification);

    // Only the drawing and the button's word follow the switch; the Dynamics knob stays adjustable
    // while off. The look is swapped only on a change, since a new look makes a JUCE slider
    // rebuild its value box and repaint.
    const bool on = isOn (readRaw (dynamicsOnRead));
    auto* look = on ? &activeKnobLook : &dimKnobLook;
    if (&sliders[dynamics].getLookAndFeel() != look)
        sliders[dynamics].setLookAndFeel (look);
    dynamicsOn.setButtonText (on ? "On" : "Off");

    // This knob's end words depend on the style, so the text from kKnobs lasts only until the
    // first tick.
    rangeLabels[character].setText (editor_text::characterRangeText (style), juce::dontSendNotification);
}

void ColorEditor::refreshDisplay (double nowMs)
{
    auto values =
        feed.read (colorProcessor.colorEngine().display(), qb::ui::isProcessingDisplayEnabled (*this),
                   colorProcessor.preparedSampleRate(), colorProcessor.preparedBlockSize());
    // A host that calls no more: what the feed reads of a display block that stopped moving.
    if (clock.audioStopped() && !values.suppressed)
        values = {};
    const bool bypassed = isOn (readRaw (bypassRead));
    const auto mixValue = readRaw (mixRead);
    const bool animate = colorProcessor.motion.load() < kMotionReduced;

    activity.animationOn = animate;
    activity.inputLevel = values.inputLevel;
    activity.outputLevel = values.outputLevel;
    activity.dynamicsDb = values.dynamicsDb;

    // Elapsed time in seconds: ticks at 1000 ms and 1016 ms give 0.016. The first tick has no
    // predecessor and takes one nominal frame, 1/60 s.
    const auto dt = activity.lastTickMs > 0.0 ? (nowMs - activity.lastTickMs) * 0.001 : 1.0 / kRefreshHz;
    activity.lastTickMs = nowMs;
    // Bypass is passed on as if the display were suppressed, so the motion treats both alike.
    activity.motion.update (values.activity, dt, animate, values.suppressed || bypassed, mixValue,
                            values.live, values.signalLevel);
    activity.refreshShown ([this] (juce::Rectangle<int> area) { clock.repaint (activity, area); });

    // The Drive knob's arc; repainted only when its drawn strength moves.
    auto& knob = sliders[drive];
    // The square root lifts quiet activity: 0.25 is drawn at a strength of 0.5, while 0 and 1 stay
    // where they are.
    const auto strength = static_cast<float> (std::sqrt (activity.motion.knobActivity));
    // The old strength is copied out before set() overwrites the property this pointer refers to.
    // With no property yet, -1 stands in, which differs from any real strength and forces the
    // first repaint.
    const auto* shownBefore = knob.getProperties().getVarPointer (kColorActivityProperty);
    const auto before =
        shownBefore != nullptr ? static_cast<float> (static_cast<double> (*shownBefore)) : -1.0f;
    knob.getProperties().set (kColorActivityProperty, strength);
    // Compares whole alpha steps: 0.600 and 0.601 both round to 153 and skip the repaint, while
    // 0.604 rounds to 154 and draws. The knob is buffered as an image, so setting the property
    // alone would not change what is seen.
    if (juce::roundToInt (before * kKnobActivitySteps) != juce::roundToInt (strength * kKnobActivitySteps))
        clock.repaint (knob);

    autoGainText.setText (editor_text::decibelText (values.autoGainDb), juce::dontSendNotification);
}

//==============================================================================
void ColorEditor::paint (juce::Graphics& g)
{
    const auto& t = chrome.theme();
    g.fillAll (t.background);
    g.setColour (t.hairline);
    // The hairline lies 27 px above the bottom, 2 px over the status line that the layout places
    // at height - 25.
    g.fillRect (0, getHeight() - 27, getWidth(), 1);
}

void ColorEditor::paintOverChildren (juce::Graphics& g)
{
    // The veil runs from y = 38 down to the hairline: at a height of 480 it is 415 px tall and
    // ends at 453. The header with its Bypass button and the status line stay undimmed. The focus
    // ring is drawn afterwards so that the veil does not cover it.
    if (bypassShown)
    {
        g.setColour (chrome.theme().background.withAlpha (kVeilAlpha));
        g.fillRect (0, 38, getWidth(), std::max (getHeight() - 65, 0));
    }
    qb::ui::paintFocusRing (g, *this, chrome.theme());
}

void ColorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // The editor draws the ring, not the focused control, so the places of both the old and the
    // new ring need repainting.
    repaint();
}

void ColorEditor::resized()
{
    // The positions come from a function of width and height alone, so this may run at any time,
    // also with an unchanged size as setUtilitiesOpen() does.
    layout = layoutColorEditor (getWidth(), getHeight());
    const auto& l = layout;

    previous.setBounds (l.previous);
    presets.setBounds (l.presetBox);
    next.setBounds (l.next);
    abStrip.setBounds (l.abStrip);
    bypass.setBounds (l.bypass);
    utilities.setBounds (l.utilities);
    preamp.setBounds (l.preamp);
    tube.setBounds (l.tube);
    tape.setBounds (l.tape);

    activity.setBounds (l.ribbon);
    sliders[drive].setBounds (l.driveKnob);
    captions[drive].setBounds (l.driveCaption);
    backdrop.setBounds (l.driveBackdrop);

    // The columns begin at character because Drive is placed by itself above: column 0 is slider 1
    // (character) and column 4 is slider 5 (output).
    for (int i = 0; i < ColorEditorLayout::kColumns; ++i)
    {
        const auto index = static_cast<size_t> (character + i);
        captions[index].setBounds (l.captions[(size_t) i]);
        sliders[index].setBounds (l.knobs[(size_t) i]);
        rangeLabels[index].setBounds (l.rangeLabels[(size_t) i]);
    }
    dynamicsOn.setBounds (l.dynamicsOn);

    lowCutOn.setBounds (l.lowCutToggle);
    sliders[lowCut].setBounds (l.lowCutSlider);
    highCutOn.setBounds (l.highCutToggle);
    sliders[highCut].setBounds (l.highCutSlider);

    utilitiesBackdrops[0].setBounds (l.utilitiesLeft);
    utilitiesBackdrops[1].setBounds (l.utilitiesRight);
    inputCaption.setBounds (l.inputCaption);
    sliders[input].setBounds (l.inputSlider);
    animation.setBounds (l.animation);
    compensate.setBounds (l.compensate);
    autoGain.setBounds (l.autoGain);
    autoGainText.setBounds (l.autoGainReadout);
    // Visibility is settled here and not where the controls are created. attachToggle() makes
    // Drive Compensation and Auto Gain visible, and the constructor's first layout hides them
    // again.
    for (auto* c : std::initializer_list<juce::Component*>{&utilitiesBackdrops[0], &utilitiesBackdrops[1],
                                                           &inputCaption, &sliders[input], &animation,
                                                           &compensate, &autoGain, &autoGainText})
        c->setVisible (utilitiesOpen);

    status.setBounds (l.status);
}

} // namespace qb::color
