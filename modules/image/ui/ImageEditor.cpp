/*
 * Lays out the editor's controls and displays on a fixed design canvas and keeps them current from
 * a repeating tick. The constructor builds the component tree, sizes it, then settles the mono
 * state and the visibility. After that timerCallback does the work: it polls the processing
 * display, the bus layout and the parameters, updates the stereo field, and passes the field's
 * results on to the correlation bar and the header. The flags displayOn, monoTrack and monoKnown
 * hold the last state applied, so the tick reapplies one only when it differs. setViewsActive
 * starts and stops that tick.
 */
#include "modules/image/ui/ImageEditor.h"

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/image/ParameterIds.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"

#include <cmath>

namespace qb::image::ui
{
namespace
{
// Turns the distance between two positions into a percentage: the full span 0.9 − 0.1 = 0.8 counts
// as 100.
constexpr float kSpreadScale = 0.8f; // the in-phase positions span 0.1 .. 0.9
constexpr float kMonoSpreadPercent = 3.0f;
constexpr int kWidthKnobMaximum = 150;
constexpr int kViewInsetX = 14;
constexpr int kViewInsetY = 10;
constexpr int kTitleStrip = 22;
constexpr int kKnobInset = 12;
constexpr int kRowHeight = 50;
constexpr int kRowGap = 8;

/** A panel's view area: the local bounds less 14 × 10 and the title strip. */
juce::Rectangle<int> viewArea (juce::Rectangle<int> panel)
{
    // The result is relative to the panel, because the view is the panel's child. For the 476 ×
    // 236 field panel, the inset gives 448 × 216 at (14, 10) and the strip leaves 448 × 194 at
    // (14, 32).
    auto area = panel.withZeroOrigin().reduced (kViewInsetX, kViewInsetY);
    area.removeFromTop (std::min (kTitleStrip, area.getHeight()));
    return area;
}

} // namespace

// The rectangles share one grid and have to change together. The left panels end at 16 + 476 =
// 492, 16 before the right column at 508, which ends at 744, 16 short of the canvas width. The
// footer ends at 418 + 54 = 472, the design height.
const juce::Rectangle<int> ImageEditor::kFieldPanel{16, 36, 476, 236};
const juce::Rectangle<int> ImageEditor::kCorrPanel{16, 284, 476, 128};
const juce::Rectangle<int> ImageEditor::kWidthPanel{508, 36, 236, 236};
const juce::Rectangle<int> ImageEditor::kSlidersPanel{508, 284, 236, 128};
const juce::Rectangle<int> ImageEditor::kAbStrip{8, 2, 146, 20};
const juce::Rectangle<int> ImageEditor::kFooter{0, 418, 760, 54};

// The tests run upward, so each states only its upper limit and their order matters. The limits
// are exclusive except 1.07: 0.6 reads "Slightly narrow", 1.07 still reads "Natural" and 1.5 reads
// "Extra wide".
juce::String widthWord (float w)
{
    if (w < 0.02f)
        return "Mono";
    if (w < 0.6f)
        return "Narrow";
    if (w < 0.93f)
        return "Slightly narrow";
    if (w <= 1.07f)
        return "Natural";
    if (w < 1.5f)
        return "Wider";
    return "Extra wide";
}

juce::String spreadText (float spreadLow, float spreadHigh)
{
    // A high point below the low one gives a negative distance, which becomes 0 and so "Mono".
    // Points at 0.3 and 0.7 give 0.4 / 0.8 × 100 = 50, shown as "Spread 50 %".
    const auto spread = std::max (0.0f, (spreadHigh - spreadLow) / kSpreadScale * 100.0f);
    // Tested before rounding, so 2.9 is "Mono" although it would round to 3.
    if (spread < kMonoSpreadPercent)
        return "Mono";
    return "Spread " + juce::String ((int) std::lround (spread)) + " %";
}

namespace tooltips
{
juce::String widthStereo()
{
    return juce::String (
        "Side gain, 0 to 200%. Linear: a hot side can exceed 0 dBFS. There is no output ceiling.");
}

juce::String monoRangeStereo()
{
    return juce::String (
        "Below this frequency the sound is mono (24 dB per octave). Shown as the dashed line in the "
        "stereo field. At the far left it is off: nothing is filtered.");
}

juce::String balanceStereo()
{
    return juce::String ("Stereo only. Attenuates one side. On a mono track the saved value is kept and does "
                         "not change the audio.");
}

const char* const kWidthAndMonoRangeMono = "This track is mono, so there is no stereo to widen and this has "
                                           "no effect. The saved value is kept for when "
                                           "the plugin is on a stereo track.";
const char* const kBalanceMono =
    "This track is mono. Balance does not change the audio; the saved value is kept for stereo.";
const char* const kStereoField = "The output by frequency, lows at the bottom and highs at the top. The "
                                 "center line is mono; the wider a range "
                                 "of frequencies is, the further its dots spread toward L and R, and past "
                                 "them. White lines: how wide each "
                                 "frequency is set by Width and Mono Range; the shaded sides are width "
                                 "removed. The Correlation meter below is "
                                 "the mono check.";
const char* const kCorrelation =
    "How alike left and right are in the output. +1 means identical, which is fully mono compatible; 0 means "
    "unrelated; below 0 means they partly cancel when summed to mono.";
} // namespace tooltips

//==============================================================================
ImageEditor::ImageEditor (QuillbrookImageAudioProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , imageProcessor (p)
    , prefs (std::make_unique<Prefs> (qb::ui::brandFolder(), !context.embedded))
    , sliderLookAndFeel (chrome.theme())
    , ticker (clock, *this)
    , abStrip (chrome.theme())
    , fieldFrame (chrome.theme(), "Stereo field")
    , corrFrame (chrome.theme(), "Correlation")
    , widthFrame (chrome.theme(), {})
    , slidersFrame (chrome.theme(), {})
    , field (p, chrome.theme())
    , bar (p, chrome.theme())
    , width (p, chrome.theme(), sliderLookAndFeel, kWidthId, "Width", "Mono", "Double")
    , monoRange (p, chrome.theme(), sliderLookAndFeel, kMonoHzId, "Mono Range", "Off", "500 Hz")
    , balance (p, chrome.theme(), sliderLookAndFeel, kBalanceId, "Balance", "L", "R")
    , footer (chrome.theme())
    , widthRead (p.rawParameterForControl (kWidthId))
    , monoHzRead (p.rawParameterForControl (kMonoHzId))
    , bypassRead (p.rawParameterForControl (kBypassId))
{
    chrome.attach();
    clock.watchBlocks (context.blockCount);
    setWantsKeyboardFocus (true);

    // The canvas ignores clicks on itself, so empty areas fall through to the editor while the
    // controls on it still receive theirs.
    canvas.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (canvas);
    for (auto* panel : {&fieldFrame, &corrFrame, &widthFrame, &slidersFrame})
        canvas.addAndMakeVisible (panel);
    canvas.addAndMakeVisible (footer);
    footer.setInterceptsMouseClicks (false, false);
    fieldFrame.addAndMakeVisible (field);
    corrFrame.addAndMakeVisible (bar);
    widthFrame.addAndMakeVisible (width);
    slidersFrame.addAndMakeVisible (monoRange);
    slidersFrame.addAndMakeVisible (balance);

    width.maxKnobSize = kWidthKnobMaximum;
    width.knob.getProperties().set (ImageSliderLookAndFeel::kBipolarProperty, true);
    balance.slider.getProperties().set (ImageSliderLookAndFeel::kBipolarProperty, true);

    // A starting set only: applyMonoState below sets the texts again for the actual track.
    setControlTooltips (false);
    field.setTooltip (tooltips::kStereoField);
    bar.setTooltip (tooltips::kCorrelation);

    // The callbacks capture this, which holds because the strip is a member and goes with the
    // editor.
    abStrip.isAActive = [this] { return imageProcessor.abActiveIsA(); };
    abStrip.onFlip = [this] { imageProcessor.toggleAB(); };
    abStrip.onCopy = [this] { imageProcessor.copyAbToOther(); };
    canvas.addAndMakeVisible (abStrip);
    abStrip.refresh();

    // Triggers resized, which places the children built above and sets the scale to 401 / 472,
    // about 0.85.
    setSize (646, 401);
    applyMonoState (isMonoTrack());
    // A new JUCE component starts out invisible, so this normally takes the inactive path and the
    // tick waits for the editor to be shown.
    setViewsActive (isVisible());
}

ImageEditor::~ImageEditor()
{
    // The tick stops first, so it cannot run on an editor that is being taken apart.
    ticker.stopRefresh();
    chrome.detach();
    prefs->setEditorSize ({getWidth(), getHeight()});
}

bool ImageEditor::isMonoTrack() const
{
    // The bus count is checked first so that bus 0 is queried only if it exists. A processor
    // without an input bus counts as not mono.
    return imageProcessor.getBusCount (true) > 0 && imageProcessor.getChannelCountOfBus (true, 0) == 1;
}

void ImageEditor::setControlTooltips (bool mono)
{
    qb::ui::setSliderTooltip (width.knob, mono ? juce::String (tooltips::kWidthAndMonoRangeMono)
                                               : tooltips::widthStereo());
    qb::ui::setSliderTooltip (monoRange.slider,
                              mono ? juce::String (tooltips::kWidthAndMonoRangeMono)
                                   : tooltips::monoRangeStereo(),
                              &monoRange.valueLabel);
    qb::ui::setSliderTooltip (balance.slider,
                              mono ? juce::String (tooltips::kBalanceMono) : tooltips::balanceStereo(),
                              &balance.valueLabel);
}

void ImageEditor::applyMonoState (bool mono)
{
    // Recording the state along with monoKnown keeps the tick from applying it again until the
    // layout changes.
    monoTrack = mono;
    monoKnown = true;
    bar.monoTrack = mono;
    for (auto* control : std::initializer_list<juce::Component*>{&width, &monoRange, &balance})
        control->setEnabled (!mono);
    setControlTooltips (mono);
    repaint();
}

void ImageEditor::setViewsActive (bool active)
{
    if (!active)
    {
        ticker.stopRefresh();
        // A drag cut short by hiding may never get its mouse-up, so the gestures are ended here.
        width.interruptGesture();
        monoRange.interruptGesture();
        balance.interruptGesture();
        return;
    }
    // A repeated call while ticking must not retarget the views or clear the bar's reading.
    if (ticker.isRefreshRunning())
        return;

    // The views start at the newest samples; with the display off nothing is stamped.
    displayOn = qb::ui::isProcessingDisplayEnabled (*this);
    field.setModuleOff (!displayOn);
    bar.notProcessing = !displayOn;
    if (displayOn)
    {
        field.retarget (imageProcessor);
        bar.setProcessor (imageProcessor);
    }
    // Runs with the display on or off, so the bar does not resume with a reading from before the
    // editor was hidden.
    bar.clearReading();
    ticker.startRefresh (kRefreshHz);
}

void ImageEditor::switchProcessingDisplay (bool on)
{
    // The same view steps as in setViewsActive, with the clock left running. Nothing here checks
    // for an unchanged state; the tick compares with displayOn before calling.
    displayOn = on;
    field.setModuleOff (!on);
    bar.notProcessing = !on;
    if (on)
    {
        field.retarget (imageProcessor);
        bar.setProcessor (imageProcessor);
    }
    bar.clearReading();
}

float ImageEditor::readPlain (const qb::parameters::RawParameterRead& read, float fallback) const
{
    // With an incomplete read the tick carries on with its fallbacks: width 1 (worded "Natural"),
    // 120 Hz and not bypassed.
    return read.isComplete() ? read() : fallback;
}

void ImageEditor::timerCallback()
{
    // 1–2. The rack's processing display, then the analysis while it is on.
    if (const auto on = qb::ui::isProcessingDisplayEnabled (*this); on != displayOn)
        switchProcessingDisplay (on);
    if (displayOn)
    {
        // The field goes first because the bar is given the signal flag of this same update.
        field.update();
        bar.update (field.analysis().hasSignal());
    }

    // 3. A host may change the track's layout while the editor is open.
    if (const auto mono = isMonoTrack(); !monoKnown || mono != monoTrack)
        applyMonoState (mono);

    // 4–5. What the field draws its walls from.
    const auto monoHz = readPlain (monoHzRead, 120.0f);
    const auto widthValue = readPlain (widthRead, 1.0f);
    const auto bypassed = readPlain (bypassRead, 0.0f) >= 0.5f;
    // Has to follow the mono check, which refreshes monoTrack, and precede takeChangedArea, which
    // compares these inputs with those last drawn.
    field.setInputs ({widthValue, monoHz, !monoTrack, bypassed});

    // 6–8. Headers and footer repaint themselves only when their texts change.
    const auto hasSignal = displayOn && field.analysis().hasSignal();
    // Without a signal the empty text removes the previous spread from the header.
    fieldFrame.setHeaderRight (hasSignal
                                   ? spreadText (field.analysis().spreadLow(), field.analysis().spreadHigh())
                                   : juce::String());
    corrFrame.setHeaderRight (bar.valueText(), bar.colourFor (bar.value(), bar.hasSignal()));
    footer.setState (monoTrack, bypassed, widthWord (widthValue), monoHz);

    // 9. The displays, where their drawing changed.
    if (const auto area = field.takeChangedArea(); !area.isEmpty())
        clock.repaint (field, area);
    if (const auto area = bar.takeChangedArea(); !area.isEmpty())
        clock.repaint (bar, area);
}

void ImageEditor::embeddedTooltipsChanged (bool)
{
    repaint();
}

void ImageEditor::lookAndFeelChanged()
{
    sliderLookAndFeel.applyTheme();
    repaint();
}

void ImageEditor::paint (juce::Graphics& g)
{
    // Fills the full editor because the scaled canvas can fall short of its width: at 646 × 401 it
    // is about 645.7 wide.
    g.fillAll (chrome.theme().background);
}

void ImageEditor::resized()
{
    // Height alone sets the scale. The bounds below stay in design pixels and the canvas transform
    // does the scaling, so no child has to know the editor's real size.
    scale = (float) getHeight() / (float) kDesignHeight;
    canvas.setBounds (0, 0, kDesignWidth, kDesignHeight);
    canvas.setTransform (juce::AffineTransform::scale (scale));

    abStrip.setBounds (kAbStrip);
    fieldFrame.setBounds (kFieldPanel);
    corrFrame.setBounds (kCorrPanel);
    widthFrame.setBounds (kWidthPanel);
    slidersFrame.setBounds (kSlidersPanel);
    footer.setBounds (kFooter);

    // Views are placed relative to their own panel, unlike the panels above, which are placed on
    // the canvas.
    field.setBounds (viewArea (kFieldPanel));
    bar.setBounds (viewArea (kCorrPanel));
    width.setBounds (kWidthPanel.withZeroOrigin().reduced (kKnobInset));

    // The inset leaves 208 × 108, which the two rows and the gap fill exactly: 50 + 8 + 50. The
    // std::min calls keep the rows inside a shorter panel.
    auto rows = kSlidersPanel.withZeroOrigin().reduced (kViewInsetX, kViewInsetY);
    monoRange.setBounds (rows.removeFromTop (std::min (kRowHeight, rows.getHeight())));
    rows.removeFromTop (std::min (kRowGap, rows.getHeight()));
    balance.setBounds (rows.removeFromTop (std::min (kRowHeight, rows.getHeight())));
}

} // namespace qb::image::ui
