/*
 * Builds and refreshes one band's card: header, scope and three controls, plus the free functions
 * that turn frequencies and crossover points into text. Edits leave by two routes: the power
 * switch writes through a parameter attachment, while solo goes out through onSolo. State comes
 * back through tick, which compares the current values with the copies the card last showed
 * (splitsCache, rangeCache, powerShown, audibleShown) and repaints on a difference. paint and the
 * scope draw from those copies, so they have to be kept in step with the processor here.
 */
#include "modules/attack/ui/BandCard.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/attack/ParameterIds.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"

namespace qb::attack::ui
{
namespace
{
constexpr float kCorner = 10.0f;
} // namespace

juce::String frequencyText (float f)
{
    return qb::ui::units::hertz (f);
}

float plainValue (const QuillbrookAttackAudioProcessor& processor, const char* id, float fallback)
{
    // Starts out as the fallback, so an id without a parameter hands it back unchanged.
    auto value = fallback;
    qb::parameters::readInto (processor.rawParameterForControl (id), value);
    return value;
}

juce::String rangeText (int band, const std::array<float, 3>& s)
{
    // Each split lies between two neighbours: band n runs from s[n - 1] to s[n], so band 1 with
    // splits 150, 800 and 5000 takes s[0] and s[1]. The outer bands have one edge each. Testing
    // them first with <= and >= also keeps a band number outside 0 to 3 from indexing past the
    // array.
    if (band <= 0)
        return "below " + frequencyText (s[0]);
    if (band >= 3)
        return "above " + frequencyText (s[2]);
    return frequencyText (s[(size_t) band - 1]) + " to " + frequencyText (s[(size_t) band]);
}

// The clamped member `band`, not the raw argument `b`, indexes the parameter id tables below. That
// relies on `band` being declared before the scope and the controls, because members are
// initialised in declaration order.
BandCard::BandCard (QuillbrookAttackAudioProcessor& p, const qb::ui::Theme& t, juce::LookAndFeel& knobLook,
                    int b)
    : processor (p)
    , theme (t)
    , band (juce::jlimit (0, 3, b))
    , bandColour (bandColourFor (t, b))
    , scope (t, band)
    , attackKnob (p, t, knobLook, kAttackIds[band], "Attack", "Softer", "Punchier")
    , sustainKnob (p, t, knobLook, kSustainIds[band], "Sustain", "Tighter", "Longer")
    , sensitivityRow (p, t, knobLook, kSensIds[band], "Sensitivity", "Less", "More")
{
    // An opaque component has to cover its whole area; paint does so with fillAll, which also
    // colours the corners outside the rounded card.
    setOpaque (true);
    setTooltip ("The last four seconds of this band. The faint shape is its level. The line is the gain "
                "Attack and Sustain are applying around 0 dB: above it is boosted, below it is cut. The "
                "number is the biggest move right now.");

    const juce::String name (bandName (band));
    powerButton.getProperties().set (qb::ui::style::kToggle, true);
    powerButton.setClickingTogglesState (true);
    powerButton.setWantsKeyboardFocus (false);
    powerButton.setMouseClickGrabsKeyboardFocus (false);
    powerButton.setTooltip (name +
                            " band. Off turns this band's shaping off: the band is still heard, and the "
                            "crossover, detectors and output ceiling stay active.");
    // Has to come before syncPower below: the attachment puts the parameter's current value into
    // the button, and syncPower reads the button.
    bindPower (p);

    soloButton.getProperties().set (qb::ui::style::kSegment, true);
    soloButton.setClickingTogglesState (true);
    soloButton.setWantsKeyboardFocus (false);
    soloButton.setMouseClickGrabsKeyboardFocus (false);
    soloButton.setTooltip ("Solo: hear only this band. Click S on other bands to add them, click again to "
                           "unsolo. While a band is soloed the plugin outputs only the soloed bands, and "
                           "that includes a bounce, so turn Solo off before you render. It is not saved "
                           "with the song, and closing this window turns it off.");
    // Seeds the switch from the processor, so a card built while its band is soloed shows that
    // before the first tick.
    soloButton.setToggleState (processor.isSoloed (band), juce::dontSendNotification);
    soloButton.onClick = [this]
    {
        // The click has already flipped the toggle, so its state is the one being asked for. If
        // the processor does not take it up, the next tick sets the switch back.
        if (onSolo)
            onSolo (band, soloButton.getToggleState());
    };

    for (auto* knob : {&attackKnob, &sustainKnob})
    {
        knob->setBipolar (true);
        knob->setDescribeCurrent (true);
    }
    // syncPower returns early for a band that is on, because powerShown starts as true, so the
    // tooltips for that case have to be set here.
    showControlTooltips (true);

    addAndMakeVisible (powerButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (scope);
    addAndMakeVisible (attackKnob);
    addAndMakeVisible (sustainKnob);
    addAndMakeVisible (sensitivityRow);

    applyColours();
    syncPower();
}

BandCard::~BandCard()
{
    // The attachment refers to powerButton, so it goes before any member is destroyed.
    powerAttachment.reset();
}

void BandCard::bindPower (QuillbrookAttackAudioProcessor& p)
{
    // Drops the old attachment before the new one is made, so that two never drive the button
    // together. Without a parameter the button stays unattached.
    powerAttachment.reset();
    if (auto* parameter = p.parameterForControl (kOnIds[band]))
        powerAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, powerButton,
                                                                             p.parameterUndoManager());
}

void BandCard::applyTheme()
{
    // `theme` is a reference and already shows the new colours; bandColour is a copy and has to be
    // derived again before applyColours hands it on.
    bandColour = bandColourFor (theme, band);
    applyColours();
}

void BandCard::applyColours()
{
    powerButton.setColour (juce::TextButton::buttonOnColourId, bandColour);
    soloButton.setColour (juce::TextButton::buttonOnColourId, bandColour.withAlpha (0.32f));
    attackKnob.setAccent (bandColour);
    sustainKnob.setAccent (bandColour);
    sensitivityRow.setAccent (bandColour);
    // The scope holds its own copy of the colour. Repainting the card below also redraws the
    // children lying over it, so the scope needs no repaint call of its own.
    scope.colour = bandColour;
    repaint();
}

void BandCard::showControlTooltips (bool on)
{
    // A band that is off disables its controls; their tooltips say why and that the values are
    // kept for when it is on (a disabled slider's tooltip names no gesture).
    const juce::String name (bandName (band));
    const juce::String whileOff (on ? ""
                                    : " The band is off: this setting is kept and applies when it is on.");
    setSliderTooltip (attackKnob.knob,
                      name +
                          " attack. Turn right for more punch and snap at the start of each hit. "
                          "Turn left to soften the start so hits sit further back." +
                          whileOff);
    setSliderTooltip (sustainKnob.knob,
                      name +
                          " sustain. Turn right to bring up what rings on after each hit, like "
                          "the tail and the room. Turn left to tighten it so hits stop sooner." +
                          whileOff);
    setSliderTooltip (
        sensitivityRow.slider,
        name +
            " sensitivity. How strongly this band reacts to hits. Higher reacts more, so quieter "
            "hits get shaped too. Lower is gentler and mostly touches the loudest hits." +
            whileOff,
        &sensitivityRow.valueLabel);
}

void BandCard::syncPower()
{
    // Reads the button rather than the parameter: the attachment keeps the two in step, so a
    // change made by the host arrives here at a later tick.
    const auto on = powerButton.getToggleState();
    const juce::String text (on ? "ON" : "OFF");
    if (powerButton.getButtonText() != text)
        powerButton.setButtonText (text);
    // Runs on each tick, so the rest is skipped unless the switch has moved. powerShown starts as
    // true, like the controls' enabled state, so a band that is off at construction gets past this
    // test and is disabled.
    if (on == powerShown)
        return;
    powerShown = on;
    attackKnob.setEnabled (on);
    sustainKnob.setEnabled (on);
    sensitivityRow.setEnabled (on);
    showControlTooltips (on);
    scope.on = on;
    repaint (headerArea());
    scope.repaint();
}

void BandCard::tick (const std::array<float, 3>& splits)
{
    // The empty rangeCache forces a first text even if the splits happen to equal the zero-filled
    // splitsCache.
    if (splits != splitsCache || rangeCache.isEmpty())
    {
        splitsCache = splits;
        auto text = rangeText (band, splits);
        // A split can move by less than its text shows, for instance during a slow drag; comparing
        // the text avoids a repaint that would change nothing.
        if (text != rangeCache)
        {
            rangeCache = std::move (text);
            repaint (rangeArea());
        }
    }
    syncPower();

    const auto soloed = processor.isSoloed (band);
    // Sent without notification, so following the processor does not run onClick and echo the
    // state back through onSolo.
    if (soloButton.getToggleState() != soloed)
        soloButton.setToggleState (soloed, juce::dontSendNotification);

    // With no solo at all, each band is audible; otherwise only the soloed ones are. With bands 1
    // and 2 soloed, the cards of 0 and 3 dim and show "muted by solo". The answer depends on the
    // other bands, so all four are asked.
    auto anySoloed = false;
    for (int b = 0; b < 4; ++b)
        anySoloed = anySoloed || processor.isSoloed (b);
    const auto audible = !anySoloed || soloed;
    if (audible != audibleShown)
    {
        audibleShown = audible;
        scope.audible = audible;
        repaint (headerArea());
        scope.repaint();
    }
}

void BandCard::interruptGesture()
{
    attackKnob.interruptGesture();
    sustainKnob.interruptGesture();
    sensitivityRow.interruptGesture();
}

void BandCard::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (theme.background);
    g.setColour (theme.backgroundRaised);
    g.fillRoundedRectangle (bounds, kCorner);

    const auto lit = powerShown && audibleShown;
    {
        // The clip makes the 3-pixel stripe follow the rounded top corners. The saved state ends
        // with this block, so the outline below is drawn unclipped.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (bounds, kCorner);
        g.reduceClipRegion (clip);
        g.setColour (bandColour.withAlpha (lit ? 0.95f : 0.3f));
        g.fillRect (bounds.withHeight (3.0f));
    }

    g.setColour (theme.hairline);
    // Insetting by half a pixel keeps the 1-pixel outline inside the bounds; the max calls stop a
    // tiny card from giving a negative size.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                            std::max (0.0f, bounds.getWidth() - 1.0f),
                            std::max (0.0f, bounds.getHeight() - 1.0f), kCorner, 1.0f);

    // The title starts at x 14, so this width ends it 4 pixels left of the solo button.
    const auto textWidth = (float) (soloButton.getX() - 18);
    g.setFont (qb::ui::type::extraBoldAt (14.0f).withExtraKerningFactor (0.02f));
    g.setColour (lit ? bandColour : theme.textDim);
    g.drawText (juce::String (bandName (band)).toUpperCase(),
                juce::Rectangle<float> (14.0f, 14.0f, textWidth, 18.0f), juce::Justification::centredLeft,
                true);

    g.setFont (qb::ui::type::semiBoldAt (11.0f));
    g.setColour (powerShown ? theme.textDim : theme.textDim.withMultipliedAlpha (0.6f));
    g.drawText (audibleShown ? rangeCache : juce::String ("muted by solo"), rangeArea().toFloat(),
                juce::Justification::centredLeft, true);
}

void BandCard::resized()
{
    const auto w = getWidth();
    // Solo is placed from the power button, so this comes first. The rows have fixed heights; only
    // widths follow the card.
    powerButton.setBounds (w - 72, 17, 58, 24);
    soloButton.setBounds (powerButton.getX() - 32, 17, 26, 24);
    scope.setBounds (12, 56, w - 24, 92);
    // Sustain takes what Attack leaves, so an odd pixel is not lost: at w = 241 the 217 pixels
    // split into 108 and 109.
    const auto c = (w - 24) / 2;
    attackKnob.setBounds (12, 158, c, 146);
    sustainKnob.setBounds (12 + c, 158, w - 24 - c, 146);
    sensitivityRow.setBounds (16, 312, w - 32, 50);
}

} // namespace qb::attack::ui
