// The Delay panel: construction, bindings, the controls' actions, theme, view and the refresh.
// Drawing and layout are in DelayPanel_Paint.cpp.

#include "modules/delay/ui/DelayPanel.h"

#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayPrefs.h"
#include "modules/delay/ui/DelayReadouts.h"

#include <cfloat>
#include <cmath>

namespace qbdelay_m3
{
namespace
{
constexpr int kRefreshHz = 30;
// Once the last published audio data is older than this, the meters count as idle and the live
// display is emptied.
constexpr double kStaleTelemetryMs = 200.0;
// The furthest the live display runs ahead of the last published position: 4800 samples at 48 kHz.
constexpr double kMaxExtrapolationMs = 100.0;
constexpr double kWidthDetentPct = 100.0;
constexpr double kWidthDetentRadiusPct = 6.0;
constexpr float kWidthMarkProportion = 0.6666667f;

/** Equal within the smallest normal float or float epsilon relative to the larger magnitude;
    values that are not finite must be exactly equal. */
bool approximatelyEqual (float a, float b)
{
    // Subtracting two equal infinities gives a value that is not a number, which would fail the
    // test below, so they are compared directly.
    if (!std::isfinite (a) || !std::isfinite (b))
        return a == b;
    const auto difference = std::abs (a - b);
    // The relative part scales with the values: near 1000 it allows a difference of about 0.00012.
    // The absolute part covers values at or next to zero, where the relative part shrinks to
    // nothing.
    return difference <= FLT_MIN || difference <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

constexpr const char* kWidthDescription = "Width of the repeats";
/** The width knob's tooltip while the routing is Mono (the knob is disabled, so it names no gesture). */
constexpr const char* kWidthInMonoTooltip =
    "Width of the repeats: a Mono delay has none. The width applies in Stereo, "
    "Ping-pong and Dual.";

/** A knob's tooltip: its description; the knob adds its gestures (qb::ui::withGestures). */
juce::String knobTooltip (const char* description)
{
    return juce::String (description) + ".";
}

/** An Advanced slider's tooltip: its description and its gestures (it has no value box). */
juce::String advTooltip (const char* description)
{
    return qb::ui::withGestures (description, {qb::ui::ControlGestures::Typing::none});
}

float plainValueOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

//==============================================================================
DelayPanel::DelayPanel (DelayProcessor& p, const qb::ui::EmbedContext& embedContext)
    : processor (p)
    , context (embedContext)
    , currentTheme (qb::ui::Theme::forId (qb::ui::ThemeId::verdant))
    , currentPalette (ui::makePalette (currentTheme))
    , tooltipsEnabled (embedContext.tooltipsEnabled)
{
    // This promises JUCE that the panel's paint covers its whole area, so nothing behind it is
    // drawn first.
    setOpaque (true);
    clock.watchBlocks (embedContext.blockCount);
    const auto big = ui::archivo (14.0f, true);
    numberColumn = readoutNumberColumn (big, false);
    wideNumberColumn = readoutNumberColumn (big, true);

    // Replaces the theme the initialisers started with, so the controls are built under the theme
    // the context asks for.
    applyTheme ({context.theme, context.mutedColours});
    buildControls();
    bindControls();
    reducedMotion = ui::DelayPrefs::instance().reducedMotion();

    showMixLock (processor.mixLock());
    showAdvanced (processor.advancedOpen());
    if (onAdvancedChanged)
        onAdvancedChanged (processor.advancedOpen());
    else
        setSize (kDesignWidth, processor.advancedOpen() ? kOpenHeight : kClosedHeight);

    applyView();
    // One refresh by hand, so the panel picks up the processor's state without waiting for the
    // clock.
    timerCallback();
    // Embedded, it follows the display's frames only while its views are active: JUCE runs a
    // 60 Hz clock for the window as long as anything is attached.
    if (!context.embedded)
        vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { onVBlank(); });
}

DelayPanel::~DelayPanel()
{
    // The refresh and the frame callback both call into this object, so they stop before anything
    // they use is taken down.
    feed.stopRefresh();
    vblank.reset();
    // A save dialog still open goes with the panel; its late callback finds the panel gone.
    saveDialog.reset();
    // JUCE components keep only a plain pointer to their look-and-feel, so it is cleared while
    // both sides still exist.
    abStrip.setLookAndFeel (nullptr);
    for (auto* knob : {&timeKnob, &timeRightKnob, &feedbackKnob, &mixKnob, &driveKnob, &widthKnob, &duckKnob})
        knob->setLookAndFeel (nullptr);
    seenUserPreset.reset();
}

// Adds the controls and gives them their texts and actions. The parameters are attached separately
// in bindControls(), because showControlStates() later moves some controls to other parameters.
void DelayPanel::buildControls()
{
    // The order is also the stacking order: a child added later lies in front, which puts the
    // value entries above the knobs.
    for (auto* c : std::initializer_list<juce::Component*>{
             &display,      &voiceSelector,  &routingSelector,  &viewSelector,       &driveCharacterSelector,
             &clearButton,  &previousPreset, &nextPreset,       &presetName,         &abStrip,
             &timeSync,     &mixLock,        &advancedButton,   &timeKnob,           &timeRightKnob,
             &feedbackKnob, &mixKnob,        &driveKnob,        &widthKnob,          &duckKnob,
             &timeEntry,    &timeRightEntry, &feedbackEntry,    &mixEntry,           &driveEntry,
             &widthEntry,   &duckEntry,      &swapButton,       &toneRange,          &motionSlider,
             &rateSlider,   &ageSlider,      &duckRecoverySync, &duckRecoverySlider, &offsetSlider,
             &tiltSlider})
        addAndMakeVisible (c);

    voiceSelector.setTooltip ("Repeat character: Digital, Tape or Analog.");
    // The voice selector follows its parameter but does not write it. A choice goes through
    // voiceChosen(), which sets further parameters along with the voice.
    voiceSelector.onChange = [this] (int i) { voiceChosen (i); };
    routingSelector.setTooltip ("Routing: Mono, Stereo, Ping-pong, or Dual with separate L and R times.");
    routingSelector.onChange = [this] (int i) { routingChosen (i); };
    viewSelector.setTooltip ("Show the repeats as a Timeline or in Space.");
    viewSelector.onChange = [this] (int i)
    {
        // The choice is stored first because applyView() reads it back from the processor.
        processor.setSpaceView (i == 1);
        applyView();
    };
    driveCharacterSelector.setTooltip (
        "Drive character: Warm rounds the repeats off; Grit adds edge and bite, "
        "and the tail roughens with each repeat.");

    clearButton.text = "Clear";
    clearButton.setTooltip ("Clear the repeats now.");
    clearButton.onClick = [this] { clearRepeats(); };
    previousPreset.icon = ui::Icon::Previous;
    previousPreset.setTooltip ("Previous preset.");
    previousPreset.onClick = [this] { stepPreset (-1); };
    nextPreset.icon = ui::Icon::Next;
    nextPreset.setTooltip ("Next preset.");
    nextPreset.onClick = [this] { stepPreset (+1); };
    // A starting label, replaced once followUiState() finds a preset name that differs from the
    // last one shown.
    presetName.text = "Quarter-note drift";
    presetName.trailingIcon = ui::Icon::ChevronDown;
    presetName.setTooltip ("Factory and user presets.");
    presetName.onClick = [this] { showPresetMenu(); };

    abStrip.setLookAndFeel (&glassLookAndFeel);
    abStrip.getFlipButton().setTooltip ("Flip between A and B; each side keeps its own settings.");
    abStrip.getCopyButton().setTooltip ("Copy this side onto the other; click again to confirm.");
    abStrip.isAActive = [this] { return processor.abActiveIsA(); };
    abStrip.onFlip = [this] { processor.abToggle(); };
    abStrip.onCopy = [this] { processor.abCopy(); };
    abStrip.refresh();

    timeSync.text = "Sync";
    timeSync.setTooltip ("Lock the delay time to the host tempo.");
    timeSync.onClick = [this] { processor.commitPendingSyncConversion(); };
    mixLock.setTooltip ("Mix lock: keep Mix when changing presets.");
    mixLock.onClick = [this] { toggleMixLock(); };
    advancedButton.text = "Advanced";
    advancedButton.setTooltip ("Show or hide the Advanced settings.");
    advancedButton.onClick = [this] { toggleAdvanced(); };

    const std::pair<ui::SuiteKnob*, const char*> knobs[] = {
        {&timeKnob, "Delay time (L in Dual)"},
        {&timeRightKnob, "Right delay time in Dual"},
        {&feedbackKnob, "Feedback, how long the repeats last"},
        {&mixKnob, "Mix of dry and delayed sound"},
        {&driveKnob, "Drive, how hard the repeats are driven"},
        {&widthKnob, kWidthDescription},
        {&duckKnob, "Duck, how far the repeats step back while you play"},
    };
    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        auto& knob = *knobs[i].first;
        knob.setLookAndFeel (&knobLookAndFeel);
        knob.setTooltip (knobTooltip (knobs[i].second));
        // The value is typed in the readout's number (its entry opens on a double click there).
        knob.typedElsewhere = qb::ui::ControlGestures::Typing::doubleClickOnValue;
    }
    widthKnob.markProportion = kWidthMarkProportion;
    widthKnob.snapTarget = kWidthDetentPct;
    widthKnob.snapRadius = kWidthDetentRadiusPct;

    swapButton.icon = ui::Icon::Swap;
    swapButton.setTooltip ("Swap the L and R note values.");
    swapButton.onClick = [this] { swapTimes(); };

    // The drawer's sliders stay editable while dimmed; each says when its value applies.
    motionSlider.setTooltip (
        advTooltip ("Motion, gentle drift in the repeats; applies with the Tape and Analog voices."));
    rateSlider.setTooltip (
        advTooltip ("Motion rate; applies with the Tape and Analog voices while Motion is up."));
    ageSlider.setTooltip (
        advTooltip ("Age, extra wear on each repeat; applies with the Tape and Analog voices."));
    duckRecoverySync.text = "Sync";
    duckRecoverySync.setTooltip ("Sync Duck recovery to a musical division; turn off to use milliseconds.");
    duckRecoverySlider.setTooltip (advTooltip ("Duck recovery division, a note length."));
    offsetSlider.setTooltip (
        advTooltip ("Stereo L/R offset, which side repeats later; applies in Stereo without Dual."));
    tiltSlider.setTooltip (advTooltip ("Tilt, brighter or darker repeats; each repeat tilts a little more."));
}

// Attaches the controls to their parameters. timeOnNote and duckRecoveryOnNote must describe what
// is bound here, since showControlStates() rebinds only when the wanted state differs from them.
void DelayPanel::bindControls()
{
    // The source carries every Delay parameter (the processor checked it at construction).
    const auto param = [this] (const char* id) -> juce::RangedAudioParameter&
    {
        auto* p = processor.parameterForControl (id);
        jassert (p != nullptr);
        return *p;
    };

    voiceSelector.follow (param (kVoiceId));
    driveCharacterSelector.bind (param (kDriveCharacterId));
    timeSync.bindToggle (param (kSyncId));
    duckRecoverySync.bindToggle (param (kDuckRecoverySyncId));

    const auto timeId = timeOnNote ? kTimeNoteId : kTimeMsId;
    const std::pair<ui::SuiteKnob*, ui::ValueEntry*> pairs[] = {
        {&timeKnob, &timeEntry}, {&timeRightKnob, &timeRightEntry}, {&feedbackKnob, &feedbackEntry},
        {&mixKnob, &mixEntry},   {&driveKnob, &driveEntry},         {&widthKnob, &widthEntry},
        {&duckKnob, &duckEntry},
    };
    // These ids are matched to the pairs above by position, so both lists must keep the same order
    // and length.
    const char* ids[] = {timeId,      kTimeNoteRId, kFeedbackPctId, kMixPctId,
                         kDrivePctId, kWidthPctId,  kDuckPctId};
    for (size_t i = 0; i < std::size (pairs); ++i)
    {
        pairs[i].first->bind (param (ids[i]));
        pairs[i].second->bind (param (ids[i]));
    }

    toneRange.bind (param (kLowCutHzId), param (kHighCutHzId));
    motionSlider.bind (param (kMotionPctId));
    rateSlider.bind (param (kMotionRateHzId));
    ageSlider.bind (param (kAgePctId));
    duckRecoverySlider.bind (param (duckRecoveryOnNote ? kDuckRecoveryNoteId : kDuckReleaseMsId));
    offsetSlider.bind (param (kLrOffsetPctId));
    tiltSlider.bind (param (kTiltDbId));
}

//==============================================================================
void DelayPanel::setChoice (const char* id, float plain)
{
    auto* p = processor.parameterForControl (id);
    // A value that is already set causes no gesture, so choosing the current setting again sends
    // nothing to the host.
    if (p == nullptr || approximatelyEqual (plainValueOf (*p), plain))
        return;
    // The begin and end calls bracket the write so that the host sees one complete user edit. The
    // host takes the value in the range 0..1, hence the conversion.
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
    p->endChangeGesture();
}

// Sets the voice and then loads that voice's own Motion, Motion rate and Age. Choosing the current
// voice again returns early, so values the user has adjusted since are not overwritten.
void DelayPanel::voiceChosen (int index)
{
    auto* voice = processor.parameterForControl (kVoiceId);
    // The parameter holds a float, so it is rounded to the nearest whole number before it is
    // compared with the index.
    if (voice == nullptr || (int) std::nearbyint (plainValueOf (*voice)) == index)
        return;
    setChoice (kVoiceId, (float) index);
    const auto& row = kVoiceAdvancedDefaults[(size_t) std::clamp (index, 0, 2)];
    setChoice (kMotionPctId, row.motionPct);
    setChoice (kMotionRateHzId, row.motionRateHz);
    setChoice (kAgePctId, row.agePct);
}

// Maps four choices onto two parameters: 0 to 2 are stereo modes, while 3 is the separate Dual
// switch. Choosing Dual leaves the stereo mode untouched.
void DelayPanel::routingChosen (int index)
{
    if (index == 3)
    {
        setChoice (kDualId, 1.0f);
        return;
    }
    // The mode is written before Dual goes off, so the routing never passes through the previously
    // stored mode on the way.
    setChoice (kStereoModeId, (float) index);
    setChoice (kDualId, 0.0f);
}

void DelayPanel::swapTimes()
{
    // Both notes come from one reading taken before any write. With L at 3 and R at 7, reading R's
    // new value from L after the first write would leave both at 7.
    const auto values = processor.readRaw();
    auto* left = processor.parameterForControl (kTimeNoteId);
    auto* right = processor.parameterForControl (kTimeNoteRId);
    if (left == nullptr || right == nullptr)
        return;
    // Both gestures are open before either value changes, so the two writes overlap as one edit.
    left->beginChangeGesture();
    right->beginChangeGesture();
    left->setValueNotifyingHost (left->convertTo0to1 ((float) values.timeNoteR));
    right->setValueNotifyingHost (right->convertTo0to1 ((float) values.timeNote));
    left->endChangeGesture();
    right->endChangeGesture();
}

// Clears the audio core at once and marks the display as cleared. The mark stays until
// followUiState() finds that the flash has expired; a second click restarts that time without
// another repaint.
void DelayPanel::clearRepeats()
{
    processor.audioPath().core().clear();
    clearFlash.start (counterNow());
    if (!display.repeatsCleared)
    {
        display.repeatsCleared = true;
        display.repaint();
    }
}

// Changes only the button. The processor is written in toggleMixLock(), which lets followUiState()
// use this method to show a lock state set elsewhere.
void DelayPanel::showMixLock (bool on)
{
    mixLock.on = on;
    mixLock.icon = on ? ui::Icon::LockClosed : ui::Icon::LockOpen;
    mixLock.repaint();
}

void DelayPanel::toggleMixLock()
{
    const auto on = !mixLock.on;
    processor.setMixLock (on);
    showMixLock (on);
}

void DelayPanel::showAdvanced (bool open)
{
    advancedButton.on = open;
    advancedButton.trailingIcon = open ? ui::Icon::ChevronUp : ui::Icon::ChevronDown;
    advancedButton.repaint();
}

// Stores the new state, updates the button and then changes the height. An owner that set
// onAdvancedChanged does the resizing itself, as DelayEditor does; otherwise the panel sets its
// own size.
void DelayPanel::toggleAdvanced()
{
    const auto open = !advancedButton.on;
    processor.setAdvancedOpen (open);
    showAdvanced (open);
    if (onAdvancedChanged)
        onAdvancedChanged (open);
    else
        setSize (kDesignWidth, open ? kOpenHeight : kClosedHeight);
}

//==============================================================================
void DelayPanel::applyTheme (qb::ui::ThemeChoice choice)
{
    themeChoice = choice;
    currentTheme = qb::ui::Theme::forChoice (choice);
    glassLookAndFeel.applyTheme();
    // The palette is derived from the theme, so it must be rebuilt after the theme is replaced and
    // before anything repaints.
    currentPalette = ui::makePalette (currentTheme);
    sendLookAndFeelChange();
    repaint();
    for (auto* child : getChildren())
        child->repaint();
    // The parent may paint with this panel's palette, as DelayEditor does for its background, so
    // it has to repaint too.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// Brings the display and the selector in line with the view stored in the processor. The live
// frame is emptied because it was computed for the other view's marks; the next live update fills
// it again.
void DelayPanel::applyView()
{
    const auto space = processor.spaceView();
    display.setView (space ? ui::DelayDisplay::View::Space : ui::DelayDisplay::View::Timeline);
    display.setLive (ui::LiveFrame{});
    viewSelector.setSelected (space ? 1 : 0);
    viewSelector.repaint();
}

// Starts or stops the refresh and the frame callback of an embedded panel. The running refresh
// serves as the state, so repeating a call with the same value does nothing.
void DelayPanel::setViewsActive (bool active)
{
    if (!context.embedded)
        return;
    if (active && !feed.isRefreshRunning())
    {
        // Catches up with changes made while the panel was inactive, so the live update below
        // works from current marks and values.
        timerCallback();
        feed.startRefresh (kRefreshHz);
        vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { onVBlank(); });
        updateLive();
    }
    else if (!active && feed.isRefreshRunning())
    {
        feed.stopRefresh();
        vblank.reset();
    }
}

void DelayPanel::setEmbeddedTooltipsEnabled (bool enabled)
{
    if (!context.embedded)
        return;
    tooltipsEnabled = enabled;
    repaint();
}

// Called from several hooks, because a component can come into view through its own visibility, a
// parent's or a new window. The intro object decides whether this call is the one that starts it.
void DelayPanel::startIntroOnce()
{
    if (intro.shouldStart (isShowing(), reducedMotion))
        display.startIntro();
}

void DelayPanel::visibilityChanged()
{
    startIntroOnce();
}

void DelayPanel::parentHierarchyChanged()
{
    startIntroOnce();
}

//==============================================================================
void DelayPanel::timerCallback()
{
    // One reading of the processor's state serves the whole refresh. It is compared with what was
    // last shown, and the costly preview is recomputed only on a difference.
    const auto values = processor.readRaw();
    const auto bpm = processor.lastBpm();
    const auto tempoValid = processor.hostTempoValid();
    const auto presetIndex = processor.presetIndex();
    const auto userPreset = processor.userPreset();

    // A full refresh when anything the preview or the readouts show has changed.
    auto full = forceRefresh || userPreset != seenUserPreset || !sameValues (values, shownValues) ||
                bpm != shownBpm || tempoValid != shownTempoValid;
    // A new preset counts as a change even when its values equal the old ones, since the reference
    // for the modified dot may differ.
    if (presetIndex != seenPresetIndex)
    {
        seenPresetIndex = presetIndex;
        full = true;
    }
    seenUserPreset = userPreset;
    forceRefresh = false;
    // Recorded on light refreshes too, because updateLive() and updateMeasuredGr() work from these
    // values and not from the processor's.
    shownValues = values;
    shownBpm = bpm;
    shownTempoValid = tempoValid;

    if (full)
    {
        // The order matters: the window length feeds the preview, and the preview feeds the marks
        // and the readout line. The previous window goes in as well, so the new one can depend on
        // it.
        windowBeats = ui::nextWindowBeats (windowBeats, ui::longestLaneQuarters (values, bpm));
        preview = ui::computePreview (values, bpm, windowBeats);
        ++previewComputations;
        display.preview = preview;
        display.values = values;
        display.bypassed = values.bypass;
        display.repaint();
        if (values.bypass)
            display.setLive (ui::LiveFrame{});

        marks = ui::spaceMarks (preview, values, bpm);
        // The longest mark bounds the live search in the Space view, as the window length does in
        // the Timeline. With no marks it stays 0.
        marksMaxBeats = 0.0;
        for (const auto& m : marks)
            marksMaxBeats = std::max (marksMaxBeats, m.beats);
        display.spaceMarks = marks;
        if (display.getView() == ui::DelayDisplay::View::Space)
            display.repaint();

        const auto line = ui::previewLine (preview, values, bpm);
        if (line != display.readout)
        {
            display.readout = line;
            display.repaint();
        }
        showControlStates (values);
        showPresetModified (values);
        repaint();
    }

    // These two run on every refresh, because the view, the lock, the meters and the measured
    // reduction can change while the compared values stay the same.
    followUiState();
    updateMeasuredGr();
}

void DelayPanel::showPresetModified (const RawValues& values)
{
    const auto modified =
        ui::presetModified (values, processor.currentPresetReference(), processor.mixLock());
    // Repaints only when the dot appears or disappears, as this runs on every full refresh.
    if (presetName.showDot != modified)
    {
        presetName.showDot = modified;
        presetName.repaint();
    }
    presetName.setTooltip (modified ? "Presets; the current settings are modified."
                                    : "Factory and user presets.");
}

// Picks up interface state that was changed on the processor and not through this panel's
// controls: drawer, view, mix lock and preset name. It also advances the meters and ends the clear
// flash.
void DelayPanel::followUiState()
{
    const auto open = processor.advancedOpen();
    // The height tells whether the drawer is shown: anything above the closed height counts as
    // open. The owner's callback must therefore leave the panel at the matching height, or this
    // branch would run again on each refresh.
    if (open != (getHeight() >= kClosedHeight + 1))
    {
        showAdvanced (open);
        if (onAdvancedChanged)
            onAdvancedChanged (open);
        else
            setSize (kDesignWidth, open ? kOpenHeight : kClosedHeight);
    }
    if (processor.spaceView() != (display.getView() == ui::DelayDisplay::View::Space))
        applyView();
    if (mixLock.on != processor.mixLock())
        showMixLock (processor.mixLock());
    // A user preset's name as the menu lists it (marked where a factory preset has it too).
    const auto rawName = processor.currentPresetName();
    const bool user = processor.presetIndex() == -1 && processor.userPreset() != nullptr;
    // The user flag is compared too, because a user preset and a factory preset can share a name
    // yet need different labels.
    if (rawName != shownPresetName || user != shownPresetIsUser)
    {
        shownPresetName = rawName;
        shownPresetIsUser = user;
        presetName.text = user ? userPresetLabel (rawName) : rawName;
        presetName.repaint();
    }

    const auto now = clock.nowMs();
    updateMeters (now);
    if (clearFlash.expire (counterNow()) && display.repeatsCleared)
    {
        display.repeatsCleared = false;
        display.repaint();
    }
}

// A millisecond counter that wraps round after about 49.7 days: 4294967301 ms becomes 5. The step
// through a 64-bit integer is needed because converting a floating value that is too large
// straight to 32 bits is undefined.
juce::uint32 DelayPanel::counterNow() const
{
    return (juce::uint32) (juce::int64) clock.nowMs();
}

void DelayPanel::updateMeters (double nowMs)
{
    // The meters count as processing only with recent data, running audio and an enabled display.
    // Otherwise update() is still called, so it can act on the idle state and report whether a
    // repaint is needed.
    const auto processing = nowMs - processor.publishedTimeMs() <= kStaleTelemetryMs &&
                            !clock.audioStopped() && qb::ui::isProcessingDisplayEnabled (*this);
    if (meters.update (processing, processor.inputPeak(), processor.outputPeak(), nowMs))
        repaint (meterArea());
}

// Builds the frame of glows for the current view and hands it to the display. Reduced motion,
// bypass, a disabled display and stale or stopped audio each produce an empty frame, so no glow
// stays lit.
void DelayPanel::updateLive()
{
    ++liveUpdates;
    const auto zero = [this] { display.setLive (ui::LiveFrame{}); };
    if (reducedMotion || shownValues.bypass || !qb::ui::isProcessingDisplayEnabled (*this))
        return zero();

    // Fetched before the sample rate and position are read, so both belong to the newest data.
    processor.updateTelemetry();
    const auto sr = processor.telemetrySampleRate();
    // Without a usable sample rate no position can be worked out. Unlike the cases that empty the
    // display, this one leaves the last frame standing.
    if (!(sr > 0.0))
        return;
    const auto age = clock.nowMs() - processor.publishedTimeMs();
    if (age > kStaleTelemetryMs || clock.audioStopped())
        return zero();

    const auto position = processor.publishedPosition();
    // Moves the published position on by its age so the glows run smoothly between audio updates:
    // 20 ms at 48 kHz adds 960 samples. An age of 150 ms adds only the capped 4800, and a negative
    // age adds nothing.
    const auto now = position + (std::int64_t) (std::clamp (age, 0.0, kMaxExtrapolationMs) * 0.001 * sr);
    const auto drive = shownValues.drivePct;
    ui::LiveFrame frame;
    if (display.getView() == ui::DelayDisplay::View::Space)
    {
        frame = ui::computeLiveFor (processor, marks, marksMaxBeats, now, sr, shownBpm, drive);
        // The echoes are added from the published position and not from the extrapolated one.
        ui::addEchoes (frame, processor, marks, position, sr, shownBpm, drive);
    }
    else
    {
        frame =
            ui::computeLiveFor (processor, preview.repeats, preview.windowBeats, now, sr, shownBpm, drive);
        ui::addEchoes (frame, processor, preview.repeats, position, sr, shownBpm, drive);
    }
    display.setLive (frame);
}

// Called for each display frame, but updates only when the pacing says one is due. nextLiveMs
// carries the schedule from frame to frame, and frames that come while the refresh is stopped are
// ignored.
void DelayPanel::onVBlank()
{
    if (!feed.isRefreshRunning())
        return;
    const auto pacing = ui::LivePacing::at (clock.nowMs(), nextLiveMs);
    nextLiveMs = pacing.nextMs;
    if (pacing.update)
        updateLive();
}

void DelayPanel::showControlStates (const RawValues& values)
{
    const auto param = [this] (const char* id) -> juce::RangedAudioParameter&
    { return *processor.parameterForControl (id); };

    // The time knob and its entry edit a note while sync or dual is on, else milliseconds.
    const auto onNote = values.sync || values.dual;
    // Knob and entry are rebound together and only on a change, so they always edit the same
    // parameter and an ordinary refresh does not disturb them.
    if (onNote != timeOnNote)
    {
        timeOnNote = onNote;
        timeKnob.bind (param (onNote ? kTimeNoteId : kTimeMsId));
        timeEntry.bind (param (onNote ? kTimeNoteId : kTimeMsId));
    }
    if (values.duckRecoverySync != duckRecoveryOnNote)
    {
        duckRecoveryOnNote = values.duckRecoverySync;
        duckRecoverySlider.bind (param (duckRecoveryOnNote ? kDuckRecoveryNoteId : kDuckReleaseMsId));
    }
    duckRecoverySlider.setTooltip (advTooltip (values.duckRecoverySync
                                                   ? "Duck recovery division, a note length."
                                                   : "Duck recovery, in milliseconds."));
    if (values.dual != dualLayout)
        layoutTime (values.dual);

    // Dual takes precedence over the stored stereo mode: with mode 1 and Dual on, the selector
    // shows 3, and it shows 1 again once Dual goes off.
    routingSelector.setSelected (values.dual ? 3 : std::clamp ((int) values.stereoMode, 0, 2));
    // A Mono delay has no width: its readout shows none, so the knob and the readout's number
    // take no edit the user could not see (both disabled; the knob's tooltip says why).
    const auto widthOff = !values.dual && values.stereoMode == 0;
    widthKnob.setAlpha (widthOff ? 0.45f : 1.0f);
    // True exactly when the knob's state is out of date: still enabled though width is off, or
    // still disabled though it is on. The tooltip is thus replaced only on a real change.
    if (widthKnob.isEnabled() == widthOff)
    {
        widthKnob.setEnabled (!widthOff);
        widthEntry.setEnabled (!widthOff);
        widthKnob.setTooltip (widthOff ? kWidthInMonoTooltip : knobTooltip (kWidthDescription));
    }

    const auto digital = values.voice == 0;
    motionSlider.setInactive (digital);
    ageSlider.setInactive (digital);
    // The rate has no effect without motion, so it also dims while Motion is below 0.5 percent.
    rateSlider.setInactive (digital || values.motionPct < 0.5f);
    offsetSlider.setInactive (values.stereoMode != 1 || values.dual);

    // DelayKnobLookAndFeel reads these two properties when it draws the drive knob. Setting them
    // does not redraw anything, hence the repaint below.
    driveKnob.getProperties().set (ui::kWarmthProperty,
                                   (double) std::clamp (values.drivePct / 100.0f, 0.0f, 1.0f));
    driveKnob.getProperties().set (ui::kGritProperty, values.driveCharacter == 1);
    driveKnob.repaint();
}

// Collects what the duck meter needs to judge the measured reduction, including the age of the
// data and whether processing is shown. The strip is repainted only when update() reports a
// change.
void DelayPanel::updateMeasuredGr()
{
    processor.updateTelemetry();
    ui::MeasuredDuckGr::Inputs in;
    in.sampleRate = processor.telemetrySampleRate();
    in.bypassed = shownValues.bypass;
    in.processingShown = qb::ui::isProcessingDisplayEnabled (*this);
    in.nowMs = clock.nowMs();
    in.publishedTimeMs = processor.publishedTimeMs();
    in.publishedPosition = processor.publishedPosition();
    in.duckPct = shownValues.duckPct;
    if (duckGr.update (in, ui::telemetryOf (processor)))
        repaint (duckStripArea());
}

} // namespace qbdelay_m3
