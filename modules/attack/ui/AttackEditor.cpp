/*
 * Builds the embedded editor on a fixed-size canvas, scales that canvas to the window and keeps it
 * in step with the processor by polling. User actions go straight to the processor, while a timer
 * tick reads back presets, bypass, link state and meter frames, so changes made elsewhere show up
 * too. The meter cursor marks how far this editor has read the processor's frames. Becoming
 * visible starts the ticks from the present moment; hiding stops them, clears solos and ends open
 * gestures.
 */
#include "modules/attack/ui/AttackEditor.h"

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/attack/ParameterIds.h"

namespace qb::attack::ui
{
// These rectangles are in canvas units and do not change with the window size; resized applies
// them as they are and the canvas transform does the scaling.
const juce::Rectangle<int> AttackEditor::kPrevBounds{8, 2, 22, 20};
const juce::Rectangle<int> AttackEditor::kPresetBoxBounds{32, 2, 160, 20};
const juce::Rectangle<int> AttackEditor::kNextBounds{194, 2, 22, 20};
const juce::Rectangle<int> AttackEditor::kAbBounds{222, 2, 146, 20};
const juce::Rectangle<int> AttackEditor::kRailPanel{16, 36, 948, 76};
const juce::Rectangle<int> AttackEditor::kFooterBounds{0, 504, 980, 68};
const juce::Rectangle<int> AttackEditor::kCeilingChipBounds{560, 522, 92, 24};
const juce::Rectangle<int> AttackEditor::kMixBounds{660, 514, 140, 40};
const juce::Rectangle<int> AttackEditor::kLinkBounds{868, 522, 96, 26};

namespace
{
const char* const kCeilingTip =
    "Lights when the output passes about -2.5 dBFS, where the soft ceiling starts "
    "rounding peaks. The soft ceiling keeps peaks below full scale. It is not a "
    "true-peak stage, and it still applies at Mix 0%.";
const char* const kLinkTip = "On: Attack, Sustain and Sensitivity move together on all four bands, like one "
                             "transient shaper on the whole signal. Differences between bands are kept. Off: "
                             "set each band on its own. Saved with the song.";
const char* const kPresetTip = "Factory starting points. Loading one sets every band, the splits and Mix; "
                               "Bypass and LINK BANDS stay as they are.";

juce::String mixTip()
{
    return juce::String (
        "Mix against the phase-matched crossover sum. 0% is not host bypass: the IIR crossovers "
        "and the soft ceiling stay in the path. Reported latency is 0. Not linear-phase.");
}

// Both settings are needed: a JUCE component that does not want focus can still hand it to a
// parent when clicked, and this editor itself accepts focus.
void noFocus (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace

// Cards are 228 wide at a step of 240, which leaves gaps of 12. Band 3 starts at 16 + 720 = 736
// and ends at 964, level with the right edge of the rail panel.
juce::Rectangle<int> AttackEditor::cardBounds (int band)
{
    return {16 + 240 * juce::jlimit (0, 3, band), 124, 228, 372};
}

AttackEditor::AttackEditor (QuillbrookAttackAudioProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , attackProcessor (p)
    , prefs (std::make_unique<Prefs> (qb::ui::brandFolder(), !context.embedded))
    , sliderLookAndFeel (chrome.theme())
    , ticker (clock, *this)
    , abStrip (chrome.theme())
    , rail (p, chrome.theme())
    , link (p)
    , footer (chrome.theme())
    , chip (chrome.theme())
    , mix (p, chrome.theme(), sliderLookAndFeel, kMixId, "Mix", juce::String(), juce::String())
{
    chrome.attach();
    clock.watchBlocks (context.blockCount);
    setWantsKeyboardFocus (true);
    // The canvas itself ignores the mouse but its children receive it, so empty areas do not block
    // clicks.
    canvas.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (canvas);

    canvas.addAndMakeVisible (rail);
    for (int b = 0; b < 4; ++b)
    {
        auto& card = cards[(size_t) b];
        card = std::make_unique<BandCard> (p, chrome.theme(), sliderLookAndFeel, b);
        card->onSolo = [this] (int band, bool soloed) { attackProcessor.setSolo (band, soloed); };
        canvas.addAndMakeVisible (*card);
    }
    // Runs after all the cards exist, because the link takes their sliders. The second argument
    // numbers the control within a band: 0 attack, 1 sustain, 2 sensitivity.
    for (int b = 0; b < 4; ++b)
    {
        link.attach (b, 0, cards[(size_t) b]->attackKnob.knob);
        link.attach (b, 1, cards[(size_t) b]->sustainKnob.knob);
        link.attach (b, 2, cards[(size_t) b]->sensitivityRow.slider);
    }

    canvas.addAndMakeVisible (footer);
    canvas.addAndMakeVisible (chip);
    canvas.addAndMakeVisible (mix);
    canvas.addAndMakeVisible (linkBands);
    chip.setTooltip (kCeilingTip);
    setSliderTooltip (mix.slider, mixTip(), &mix.valueLabel);

    linkBands.setClickingTogglesState (true);
    noFocus (linkBands);
    // Set without a notification, so showing the stored state does not run a click handler and
    // write it back to the source.
    linkBands.setToggleState (p.bandsLinked(), juce::dontSendNotification);
    linkBands.setTooltip (kLinkTip);
    linkBands.onClick = [this] { attackProcessor.setBandsLinked (linkBands.getToggleState()); };

    // Item ids are the preset index plus one, since id 0 stands for no selection; the change
    // handler subtracts the one again.
    for (int i = 0; i < kPresetCount; ++i)
        presets.addItem (QuillbrookAttackAudioProcessor::factoryPresetName (i), i + 1);
    presets.setTextWhenNothingSelected ("Presets");
    presets.setTitle ("Presets");
    presets.setTooltip (kPresetTip);
    presets.onChange = [this]
    {
        if (const auto id = presets.getSelectedId(); id > 0)
            loadPreset (id - 1);
    };
    for (auto* button : {&prevButton, &nextPresetButton})
    {
        const auto* name = button == &prevButton ? "Previous preset" : "Next preset";
        button->setName (name);
        button->setTitle (name);
        button->setTooltip (name);
    }
    // Adding 9 modulo 10 steps back by one: 5 gives 14 % 10 = 4, and 0 wraps to 9. With no preset
    // known yet it starts at the last one.
    prevButton.onClick = [this] { loadPreset (currentPreset < 0 ? 9 : (currentPreset + 9) % kPresetCount); };
    // Adding 11 modulo 10 steps forward by one: 9 gives 20 % 10 = 0. With no preset known yet it
    // starts at the first one.
    nextPresetButton.onClick = [this]
    { loadPreset (currentPreset < 0 ? 0 : (currentPreset + 11) % kPresetCount); };
    for (auto* c : std::initializer_list<juce::Component*>{&prevButton, &presets, &nextPresetButton})
    {
        noFocus (*c);
        canvas.addAndMakeVisible (*c);
    }

    abStrip.isAActive = [this] { return attackProcessor.abActiveIsA(); };
    abStrip.onFlip = [this] { attackProcessor.toggleAB(); };
    abStrip.onCopy = [this] { attackProcessor.copyAbToOther(); };
    canvas.addAndMakeVisible (abStrip);
    abStrip.refresh();

    // Comes after the cards are created, because resized dereferences every one of them.
    setSize (764, 446);
    // The cursor is placed at the newest frame before the first tick, so a new editor does not
    // draw meter history from before it opened. The direct tick then fills in the controls without
    // waiting for the clock.
    meterCursor.position = attackProcessor.meterCursorAt (meterClock());
    timerCallback();
    ticker.startRefresh (kRefreshHz);
    // A hidden editor stops the refresh just started; a visible one finds it running and changes
    // nothing.
    setViewsActive (isVisible());
}

AttackEditor::~AttackEditor()
{
    // Only this editor's own popup: a menu open in another window of the process stays.
    presets.hidePopup();
    // No further tick may arrive while the gestures are being ended and the parts taken down.
    ticker.stopRefresh();
    // The processor outlives the editor, so a solo left on would stay audible with no card to
    // switch it off.
    clearSoloEverywhere();
    link.interruptGesture();
    for (auto& card : cards)
        card->interruptGesture();
    mix.interruptGesture();
    rail.interruptGesture();
    chrome.detach (qb::ui::EmbeddedEditorChrome::Menus::keep);
    prefs->setEditorSize ({getWidth(), getHeight()});
}

float AttackEditor::plain (const char* id, float fallback) const
{
    return plainValue (attackProcessor, id, fallback);
}

// The index is noted only on success, and syncPresetBox then checks it against the actual values.
// If two presets held equal values, the lower index would win there.
void AttackEditor::loadPreset (int index)
{
    // A refused preset changes nothing, and the box names what is still loaded.
    if (attackProcessor.applyFactoryPreset (index))
        currentPreset = index;
    syncPresetBox();
}

void AttackEditor::syncPresetBox()
{
    // The search stops at the first match. With no match currentPreset keeps its old value, so
    // after preset 4 is edited by hand the box shows no preset, yet the next button still goes to
    // 5. The box receives 0 in that case, from -1 + 1.
    int loaded = -1;
    for (int i = 0; i < kPresetCount && loaded < 0; ++i)
        if (attackProcessor.matchesFactoryPreset (i))
            loaded = i;
    if (loaded >= 0)
        currentPreset = loaded;
    presets.showPreset (loaded + 1);
}

void AttackEditor::clearSoloEverywhere()
{
    attackProcessor.clearSolo();
}

void AttackEditor::jumpMetersToPresent()
{
    // meterCursorAt may first gather the extremes collected so far into a frame, then returns the
    // position after it. That old material is therefore skipped and not drawn as a new peak.
    meterCursor.position = attackProcessor.meterCursorAt (meterClock());
    for (auto& card : cards)
    {
        card->scope.clearHistory();
        clock.repaint (card->scope);
    }
    ceilingLit = false;
    ceilingHold = {};
    chip.setLit (false);
}

void AttackEditor::setViewsActive (bool active)
{
    // Ends gestures as well as ticks, because a control hidden in the middle of a drag may not see
    // the mouse release.
    if (!active)
    {
        ticker.stopRefresh();
        for (auto& card : cards)
            card->interruptGesture();
        mix.interruptGesture();
        rail.interruptGesture();
        link.interruptGesture();
        return;
    }
    // A repeated activation returns here, so the history on screen is not wiped while the editor
    // is already running.
    if (ticker.isRefreshRunning())
        return;
    jumpMetersToPresent();
    ticker.startRefresh (kRefreshHz);
}

void AttackEditor::visibilityChanged()
{
    if (isVisible())
    {
        setViewsActive (true);
        return;
    }
    clearSoloEverywhere();
    setViewsActive (false);
}

// Collects what the footer shows from live values. Solo uses one bit per band, so solos on bands 0
// and 2 give a mask of 5.
FooterState AttackEditor::footerState (bool bypassedNow) const
{
    FooterState state;
    for (int b = 0; b < 4; ++b)
    {
        auto& band = state.bands[(size_t) b];
        band.on = plain (kOnIds[b], 1.0f) >= 0.5f;
        band.attack = plain (kAttackIds[b], 0.0f);
        band.sustain = plain (kSustainIds[b], 0.0f);
        if (attackProcessor.isSoloed (b))
            state.soloMask |= 1u << b;
    }
    state.bypassed = bypassedNow;
    state.linked = attackProcessor.bandsLinked();
    return state;
}

// The steps depend on their order: the display state decides whether frames are pulled, the pulled
// frames give the peak for the chip, and scope repaints are gathered in one flag per band so that
// each scope is asked to repaint at most once at the end.
void AttackEditor::timerCallback()
{
    std::array<bool, 4> repaintScope{};

    // 1. The rack's processing display.
    if (const auto on = qb::ui::isProcessingDisplayEnabled (*this); on != displayOn)
    {
        displayOn = on;
        for (auto& card : cards)
            card->scope.notProcessing = !on;
        // Both switching off and switching on discard the history, so frames from either side of
        // the pause are not joined in one picture.
        jumpMetersToPresent();
        repaintScope.fill (true);
    }

    // 2–3. Preset box and bypass.
    syncPresetBox();
    if (const auto bypassedNow = plain (kBypassId, 0.0f) >= 0.5f; bypassedNow != bypassed)
    {
        bypassed = bypassedNow;
        for (auto& card : cards)
            card->scope.bypassed = bypassedNow;
        repaintScope.fill (true);
    }

    // 4. Meter frames, in batches of 16, and the ceiling chip's hold.
    auto peak = 0.0f;
    // While the display is off nothing is pulled and the peak stays 0. The cursor falls behind,
    // and switching back on moves it to the present.
    if (displayOn)
    {
        std::array<MeterFrame, kPullBatch> frames;
        // A full batch may mean more frames are waiting, so 40 waiting frames are read as 16, 16
        // and 8. The short batch ends the loop; after exactly 16 one more pull finds out that none
        // are left.
        for (;;)
        {
            const auto count =
                attackProcessor.pullMetersAt (meterClock(), meterCursor, frames.data(), kPullBatch);
            for (int f = 0; f < count; ++f)
            {
                const auto& frame = frames[(size_t) f];
                for (size_t b = 0; b < 4; ++b)
                    if (cards[b]->scope.pushFrame (frame.level[b], frame.valid[b] != 0, frame.gainMin[b],
                                                   frame.gainMax[b]))
                        repaintScope[b] = true;
                // Takes the highest peak over all frames of this tick, so a short peak in an early
                // frame still reaches the chip.
                peak = std::max (peak, frame.outputPeak);
            }
            if (count < kPullBatch)
                break;
        }
    }
    // Called on every tick, also with no new frames or with the display off, so the hold can move
    // on without input.
    ceilingLit = ceilingHold.tick (peak, displayOn);

    // 5–6. Rail, then the cards with the splits it shows.
    rail.refreshFromProcessor();
    for (auto& card : cards)
        card->tick (rail.effective());

    // 7–9. Link button, footer, chip.
    if (attackProcessor.bandsLinked() != linkBands.getToggleState())
        linkBands.setToggleState (attackProcessor.bandsLinked(), juce::dontSendNotification);
    footer.setState (footerState (bypassed));
    chip.setLit (ceilingLit);

    // 10. The scopes whose picture moved.
    for (size_t b = 0; b < 4; ++b)
        if (repaintScope[b])
            clock.repaint (cards[b]->scope);
}

void AttackEditor::embeddedThemeApplied (qb::ui::ThemeChoice)
{
    for (auto& card : cards)
        card->applyTheme();
}

void AttackEditor::embeddedTooltipsChanged (bool)
{
    repaint();
}

void AttackEditor::lookAndFeelChanged()
{
    sliderLookAndFeel.applyTheme();
    repaint();
}

bool AttackEditor::keyPressed (const juce::KeyPress&)
{
    return false;
}

void AttackEditor::paint (juce::Graphics& g)
{
    g.fillAll (chrome.theme().background);
}

void AttackEditor::resized()
{
    // Only the height sets the scale. A height of 446 gives about 0.78, which makes the 980-wide
    // canvas about 764 wide; a window of other proportions would leave a margin or cut the canvas
    // off at the right.
    scale = (float) getHeight() / (float) kDesignHeight;
    canvas.setBounds (0, 0, kDesignWidth, kDesignHeight);
    canvas.setTransform (juce::AffineTransform::scale (scale));

    prevButton.setBounds (kPrevBounds);
    presets.setBounds (kPresetBoxBounds);
    nextPresetButton.setBounds (kNextBounds);
    abStrip.setBounds (kAbBounds);
    rail.setBounds (kRailPanel);
    for (int b = 0; b < 4; ++b)
        cards[(size_t) b]->setBounds (cardBounds (b));
    footer.setBounds (kFooterBounds);
    chip.setBounds (kCeilingChipBounds);
    mix.setBounds (kMixBounds);
    linkBands.setBounds (kLinkBounds);
}

} // namespace qb::attack::ui
