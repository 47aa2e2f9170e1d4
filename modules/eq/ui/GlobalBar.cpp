/*
 * Lays out, wires and refreshes the row of whole-EQ controls. The constructor attaches bypass,
 * auto gain and the two knobs to processor parameters, while undo, redo, A/B and the all-band
 * delta go through processor calls made on click. State that can change elsewhere is polled in
 * refresh(), which writes it with dontSendNotification so that showing a state does not act like a
 * click. resized() hands out the width from left to right and decides whether the meters button
 * fits; that button's visibility then decides whether settingsClicked() opens the analyzer
 * settings directly or a menu that also holds the meters choice.
 */
#include "modules/eq/ui/GlobalBar.h"
#include "foundation/ui/OpenedWindows.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/FocusRing.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/Prefs.h"

#include <cmath>

namespace qb::ui
{
namespace
{
// The glyphs are spelled as UTF-8 bytes and wrapped in CharPointer_UTF8 because juce::String's
// plain char constructor expects ASCII; the escapes also keep them independent of the source
// file's encoding.
const juce::String kUndo = juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb6"));     // ↶
const juce::String kRedo = juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb7"));     // ↷
const juce::String kEllipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")); // …

constexpr int kEdge = 6;
constexpr int kKnobColumn = 58;
constexpr int kCaptionHeight = 12;

// Ids start at 1 because juce::PopupMenu reports 0 for a menu dismissed without a choice.
enum SettingsMenuId
{
    analyzerSettingsItem = 1,
    metersItem = 2,
};

// Joins two cells into one group for the separators. When the bar is so narrow that b has no width
// left, a alone counts.
juce::Rectangle<int> unionOrFirst (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    return b.isEmpty() ? a : a.getUnion (b);
}
} // namespace

GlobalBar::GlobalBar (Processor& p, Theme& t, Prefs& pr, RefreshClock& clock)
    : RefreshClock::Client (clock)
    , processor (p)
    , theme (t)
    , prefs (pr)
    , knobLook (t)
    , undoButton (kUndo)
    , redoButton (kRedo)
    , abStrip (t)
    , bypassButton ("Bypass")
    , deltaButton ("Delta")
    , scaleCaption ({}, "Scale")
    , outGainCaption ({}, "Out Gain")
    , autoGainCaption ({}, "Auto Gain")
    , autoButton ("Auto")
    , settingsButton ("Settings")
    , metersButton ("Meters")
{
    // May be null; the button attachments accept that and then change their parameters without
    // undo.
    auto* undo = processor.parameterUndoManager();

    undoButton.setTitle ("Undo");
    redoButton.setTitle ("Redo");
    // Each click asks the processor for the manager again instead of capturing the pointer read
    // above, and does nothing while there is none.
    undoButton.onClick = [this]
    {
        if (auto* manager = processor.parameterUndoManager())
            manager->undo();
    };
    redoButton.onClick = [this]
    {
        if (auto* manager = processor.parameterUndoManager())
            manager->redo();
    };

    // The callbacks are in place before refresh(), so the strip can already ask which side is
    // active.
    abStrip.isAActive = [this] { return processor.abActiveIsA(); };
    abStrip.onFlip = [this] { processor.toggleAB(); };
    abStrip.onCopy = [this] { processor.copyAbToOther(); };
    abStrip.refresh();

    if (auto* param = processor.parameterForControl (qb::plugin::kGlobalBypassId))
        bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, bypassButton, undo);
    bypassButton.setClickingTogglesState (true);

    // The delta has no parameter attachment. The button flips itself before onClick runs, so the
    // handler passes on the new state, and refresh() brings back changes made elsewhere.
    deltaButton.setClickingTogglesState (true);
    deltaButton.setToggleState (processor.globalDelta(), juce::dontSendNotification);
    deltaButton.onClick = [this] { processor.setGlobalDelta (deltaButton.getToggleState()); };

    setUpKnob (
        gainScaleKnob, qb::plugin::kGainScaleId, [] (double v) { return units::fixedPercent (v, 1); },
        gainScaleAttachment);
    setUpKnob (
        outGainKnob, qb::plugin::kOutGainId, [] (double v) { return units::decibels (v); },
        outGainAttachment);
    // The knobs add their gestures to these descriptions.
    gainScaleKnob.setTooltip ("Scales the gain of every band.");
    outGainKnob.setTooltip ("Output gain after the EQ.");

    for (auto* caption : {&scaleCaption, &outGainCaption, &autoGainCaption})
        caption->setJustificationType (juce::Justification::centred);

    autoButton.setTooltip ("Spectrum-weighted auto-gain compensation");
    autoButton.getProperties().set (style::kToggle, true);
    autoButton.setClickingTogglesState (true);
    if (auto* param = processor.parameterForControl (qb::plugin::kAutoGainId))
        autoGainAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, autoButton, undo);

    autoGainReadout.setJustificationType (juce::Justification::centred);
    autoGainReadout.setFont (type::semiBoldAt (11.5f));
    autoGainReadout.setText ("0.0 dB", juce::dontSendNotification);

    settingsButton.setTitle ("Analyzer settings");
    settingsButton.setTooltip ("Open the analyzer's settings menu.");
    settingsButton.onClick = [this] { settingsClicked(); };
    metersButton.setClickingTogglesState (true);
    metersButton.setToggleState (prefs.metersVisible(), juce::dontSendNotification);
    metersButton.setTooltip ("Show or hide the input and output meters");
    metersButton.onClick = [this] { setMetersVisible (metersButton.getToggleState()); };

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &undoButton, &redoButton, &abStrip, &bypassButton, &deltaButton, &gainScaleKnob, &outGainKnob,
             &scaleCaption, &outGainCaption, &autoGainCaption, &autoButton, &autoGainReadout, &settingsButton,
             &metersButton})
        addAndMakeVisible (c);
    for (auto* b :
         {&undoButton, &redoButton, &bypassButton, &deltaButton, &autoButton, &settingsButton, &metersButton})
        b->setMouseClickGrabsKeyboardFocus (false);
    markDrawsFocusRing (*this);

    applyThemeColours();
    // The bar starts without ticks, so this call sets the button states and the readout that would
    // otherwise wait for the clock.
    refresh();
}

GlobalBar::~GlobalBar()
{
    // Knob attachments end an open drag gesture as they go, before the knobs they watch.
    gainScaleAttachment.reset();
    outGainAttachment.reset();
    // The knobs point at knobLook without owning it, so they let go of it before the members are
    // destroyed.
    for (auto* knob : {&gainScaleKnob, &outGainKnob})
        knob->setLookAndFeel (nullptr);
}

void GlobalBar::setUpKnob (SuiteSlider& knob, const char* parameterId, juce::String (*text) (double),
                           std::unique_ptr<ParameterSliderAttachment>& attachment)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 14);
    // Reached by Tab from the box before it (the bar draws the focus ring), never left focused by
    // a click.
    knob.setWantsKeyboardFocus (true);
    knob.setMouseClickGrabsKeyboardFocus (false);
    knob.setLookAndFeel (&knobLook);
    auto* param = processor.parameterForControl (parameterId);
    bindSlider (knob, attachment, param, processor.parameterUndoManager());
    if (param == nullptr)
        return;
    // Set after the binding, so this formatter is the one in force whatever the binding installed.
    // updateText() is needed because assigning the function does not rewrite the text already in
    // the box.
    knob.textFromValueFunction = text;
    knob.updateText();
}

// setColour() stores a copy in each component, so a changed theme reaches these controls once this
// has run again. paint() reads the hairline colour from the theme itself, which the closing
// repaint() covers.
void GlobalBar::applyThemeColours()
{
    for (auto* knob : {&gainScaleKnob, &outGainKnob})
    {
        knob->setColour (juce::Slider::textBoxTextColourId, theme.text);
        knob->setColour (juce::Slider::textBoxBackgroundColourId, theme.surface);
        knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob->setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
        knob->setColour (juce::Slider::rotarySliderOutlineColourId, theme.outline);
    }
    for (auto* caption : {&scaleCaption, &outGainCaption, &autoGainCaption})
        caption->setColour (juce::Label::textColourId, theme.textDim);
    autoGainReadout.setColour (juce::Label::textColourId, theme.text);
    autoGainReadout.setColour (juce::Label::backgroundColourId, theme.surface);
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.danger.withAlpha (0.2f));
    repaint();
}

void GlobalBar::lookAndFeelChanged()
{
    applyThemeColours();
}

//==============================================================================
void GlobalBar::refresh()
{
    auto* manager = processor.parameterUndoManager();
    // Edits made anywhere can fill or empty the undo history, so both states are polled. Without a
    // manager both buttons are disabled.
    undoButton.setEnabled (manager != nullptr && manager->canUndo());
    redoButton.setEnabled (manager != nullptr && manager->canRedo());
    // The all-band delta also ends from the plot's listening badge.
    deltaButton.setToggleState (processor.globalDelta(), juce::dontSendNotification);

    // With the processing display switched off the readout shows zero instead of the last applied
    // gain. A Label repaints on setText() only when the text differs, so a steady gain costs no
    // repaint per tick.
    const float applied = isProcessingDisplayEnabled (*this) ? processor.autoGainAppliedDb() : 0.0f;
    autoGainReadout.setText (units::decibels (applied), juce::dontSendNotification);
}

void GlobalBar::interruptGestures()
{
    for (auto* attachment : {gainScaleAttachment.get(), outGainAttachment.get()})
        if (attachment != nullptr)
            attachment->interruptGesture();
}

void GlobalBar::setMetersVisible (bool visible)
{
    // The settings menu gets here without a click on the button, so the button is updated too;
    // with a notification that would run onClick and re-enter this method. The preference is
    // stored before the callback, so a listener that reads it sees the new choice.
    metersButton.setToggleState (visible, juce::dontSendNotification);
    prefs.setMetersVisible (visible);
    if (onMetersToggled)
        onMetersToggled (visible);
}

void GlobalBar::settingsClicked()
{
    // resized() sets this visibility, so it tells whether the meters choice has its own button at
    // the present width.
    if (metersButton.isVisible())
    {
        if (onAnalyzerSettings)
            onAnalyzerSettings();
        return;
    }
    const auto options = juce::PopupMenu::Options().withTargetComponent (&settingsButton);
    // The answer can arrive after the bar is gone, so the callback holds a SafePointer, which
    // turns null when the bar is deleted, and not a bare this.
    presentMenu (buildSettingsMenu(), options,
                 [safe = juce::Component::SafePointer<GlobalBar> (this)] (int result)
                 {
                     if (auto* bar = safe.getComponent())
                         bar->applySettingsMenuResult (result);
                 });
}

juce::PopupMenu GlobalBar::buildSettingsMenu()
{
    juce::PopupMenu menu;
    // The menu is not a child of the bar and inherits nothing from it, so it is handed the bar's
    // look-and-feel.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (analyzerSettingsItem, "Analyzer Settings" + kEllipsis);
    menu.addSeparator();
    // The meters button keeps its toggle state while hidden, so it can still pick the wording.
    menu.addItem (metersItem, metersButton.getToggleState() ? "Hide Meters" : "Show Meters");
    return menu;
}

// A result that matches neither id, such as 0 for a dismissed menu, changes nothing.
void GlobalBar::applySettingsMenuResult (int result)
{
    if (result == analyzerSettingsItem)
    {
        if (onAnalyzerSettings)
            onAnalyzerSettings();
    }
    else if (result == metersItem)
    {
        setMetersVisible (!metersButton.getToggleState());
    }
}

void GlobalBar::presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult)
{
    qb::ui::opened_windows::showMenu (menu, options, std::move (onResult));
}

int GlobalBar::minimumWidthFor (const juce::Component& component)
{
    const auto* button = dynamic_cast<const juce::TextButton*> (&component);
    if (button == nullptr || button->getButtonText().isEmpty())
        return 0;
    // A text 39.2 px wide gives 40 + 4 = 44.
    return (int) std::ceil (type::stringWidth (type::semiBoldAt (12.5f), button->getButtonText())) + 4;
}

//==============================================================================
void GlobalBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The left group on one row of 24 px (controls inset 2 at top and bottom).
    const int y0 = (h - 24) / 2;
    // For h = 58, y0 is 17 and rh is 24, so the cells start at y 19 and are 20 high. An odd height
    // puts its spare pixel into rh: 59 gives 25.
    const int rh = h - 2 * y0;
    // removeFromLeft() takes at most what is left, so in a narrow bar the later cells shrink to
    // zero width instead of overlapping.
    auto rest = juce::Rectangle<int> (kEdge, 0, std::max (w - 2 * kEdge, 0), h);
    const auto cell = [&] (int width)
    { return rest.removeFromLeft (width).withY (y0 + 2).withHeight (rh - 4); };

    // The cell spans x 6 to 66; undo gets 7 to 35 and redo 37 to 65.
    auto undoRedo = cell (60);
    undoButton.setBounds (undoRedo.removeFromLeft (undoRedo.getWidth() / 2).reduced (1, 0));
    redoButton.setBounds (undoRedo.reduced (1, 0));
    rest.removeFromLeft (6);
    abStrip.setBounds (cell (146));
    rest.removeFromLeft (8);
    bypassButton.setBounds (cell (64).reduced (3, 0));
    rest.removeFromLeft (6);
    deltaButton.setBounds (cell (64).reduced (3, 0));

    // Knob columns: caption over knob, then the auto-gain column.
    const int ch = std::max (h - 8, 0);
    const int cc = std::min (ch, kCaptionHeight);
    // Columns keep 4 px clear above and below. At h = 58, ch is 50, of which the caption takes 12
    // and the knob 38.
    const auto column = [&] (int width) { return rest.removeFromLeft (width).withY (4).withHeight (ch); };
    rest.removeFromLeft (8);
    for (auto [caption, knob] : {std::pair<CaptionLabel*, SuiteSlider*>{&scaleCaption, &gainScaleKnob},
                                 std::pair<CaptionLabel*, SuiteSlider*>{&outGainCaption, &outGainKnob}})
    {
        auto c = column (kKnobColumn);
        caption->setBounds (c.removeFromTop (cc));
        knob->setBounds (c);
        rest.removeFromLeft (2);
    }
    rest.removeFromLeft (6); // 8 after the output gain, 2 of them taken above
    auto autoColumn = column (kKnobColumn);
    // The caption is 66 px wide in a 58 px column, reaching 4 px into the space on either side.
    autoGainCaption.setBounds (autoColumn.removeFromTop (cc).expanded (4, 0));
    // The button is served before the readout. At h = 58 the 38 px under the caption split into 24
    // and 14; at h = 40 there are 20, all taken by the button, and the readout gets no height.
    autoButton.setBounds (autoColumn.removeFromTop (std::min (ch - cc, 24)).reduced (1, 2));
    autoGainReadout.setBounds (autoColumn.removeFromBottom (std::min (autoColumn.getHeight(), 14)));

    // The right end: settings, then the meters toggle when it has room.
    const int j = rest.getWidth();
    // Lands on the left group's row: at h = 58 this is 4 + 13 + 2 = 19.
    const int buttonY = 4 + (ch - 24) / 2 + 2;
    auto right = rest.withY (buttonY).withHeight (20);
    settingsButton.setBounds (right.removeFromRight (std::min (j, 64)).reduced (3, 0));
    // What remains after 64 px for settings and a 6 px gap. With j at 64 or less it is -6, so the
    // meters button cannot fit.
    const int roomForMeters = std::max (j, 64) - 70;
    // The extra 6 px are the 3 px taken off each side below. If the text needs 44, the button
    // appears from j = 120, where roomForMeters is 50, and is then exactly 44 wide.
    const bool metersFit = roomForMeters >= minimumWidthFor (metersButton) + 6;
    metersButton.setVisible (metersFit);
    if (metersFit)
    {
        right.removeFromRight (6);
        const int m = std::min (roomForMeters, 64);
        metersButton.setBounds (right.removeFromRight (m).reduced (std::min (m / 2, 3), 0));
    }

    // Separators midway between neighbouring groups.
    const juce::Rectangle<int> groups[] = {
        unionOrFirst (undoButton.getBounds(), redoButton.getBounds()),
        abStrip.getBounds(),
        bypassButton.getBounds(),
        deltaButton.getBounds(),
        scaleCaption.getBounds().getUnion (gainScaleKnob.getBounds()),
        outGainCaption.getBounds().getUnion (outGainKnob.getBounds()),
    };
    separators.clear();
    // Six groups give at most five separators. Redo ends at 65 and the A/B strip starts at 72, so
    // the first lies at 137 / 2 = 68.
    for (size_t i = 0; i + 1 < std::size (groups); ++i)
        separators.push_back ((groups[i].getRight() + groups[i + 1].getX()) / 2);
}

void GlobalBar::paint (juce::Graphics& g)
{
    g.setColour (theme.hairline);
    for (const int x : separators)
        if (x < getWidth())
            g.fillRect (x, 8, 1, std::max (getHeight() - 16, 0));
}

void GlobalBar::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, so that no control covers the ring.
    paintFocusRing (g, *this, theme);
}

} // namespace qb::ui
