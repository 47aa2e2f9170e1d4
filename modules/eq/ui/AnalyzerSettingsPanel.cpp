/*
 * Builds the settings popover and places its controls. The constructor fills the boxes, groups the
 * segment buttons and sets up the averaging slider, then colours the labels and sets the size,
 * which makes JUCE call resized() for the fixed layout. The panel applies no choice itself: the
 * item ids and button order set here are what the owner reads back and must stay in step with the
 * setting values. A look-and-feel change colours the labels again.
 */
#include "modules/eq/ui/AnalyzerSettingsPanel.h"

#include "foundation/parameters/TypedValue.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/RefusedTextNote.h"
#include "modules/eq/AnalyzerSettings.h"

namespace qb::ui
{
namespace
{
constexpr float kCorner = 8.0f;
// Controls end at 86 + 150 = 236, which leaves the same 4 px margin on the right of the 240 px
// panel as on the left.
constexpr int kCaptionX = 4, kCaptionW = 82, kControlX = 86, kControlW = 150, kRowH = 20;

// Joins the buttons into one exclusive row: turning one on turns the others of its radio group
// off.
void makeSegments (std::initializer_list<juce::TextButton*> buttons, int radioGroup)
{
    const int n = (int) buttons.size();
    int i = 0;
    for (auto* b : buttons)
    {
        b->getProperties().set (style::kSegment, true);
        b->setClickingTogglesState (true);
        b->setRadioGroupId (radioGroup, juce::dontSendNotification);
        // Outer ends stay unconnected: of three buttons the first connects on the right, the
        // middle one on both sides and the last on the left.
        b->setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) |
                              (i < n - 1 ? juce::Button::ConnectedOnRight : 0));
        ++i;
    }
}
} // namespace

AnalyzerSettingsPanel::AnalyzerSettingsPanel (const Theme& t)
    : theme (&t)
{
    // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected". The owner stores id -
    // 1, so the order of the texts is the meaning of the stored number and new choices belong at
    // the end.
    profileBox.addItemList ({"Responsive", "Balanced", "High-Res"}, 1);
    sourceBox.addItemList ({"Pre", "Post", "Pre+Post", "Delta"}, 1);
    channelsBox.addItemList ({"Combined", "Left/Right", "Mid/Side"}, 1);
    slopeBox.addItemList ({"None", "3 dB/oct", "4.5 dB/oct", "6 dB/oct"}, 1);
    traceBox.addItemList ({"Average", "Peak", "Both"}, 1);
    // Here the id is the range in dB itself, so the owner uses it without an offset.
    rangeBox.addItem ("60 dB", 60);
    rangeBox.addItem ("90 dB", 90);
    rangeBox.addItem ("120 dB", 120);

    // These two toggle independently, so they get no radio group.
    for (auto* b : {&filledButton, &freezeButton})
    {
        b->getProperties().set (style::kToggle, true);
        b->setClickingTogglesState (true);
    }

    // Must keep the order of kSmoothingOctaves, because the owner looks up the width by button
    // index.
    const char* smoothingTexts[] = {"1/3", "1/6", "1/12"};
    for (size_t i = 0; i < smoothingButtons.size(); ++i)
        smoothingButtons[i].setButtonText (smoothingTexts[i]);
    // The two rows share a parent, and JUCE applies a radio group to all siblings with the same
    // id. Different ids keep a smoothing click from switching off the background choice.
    makeSegments ({&smoothingButtons[0], &smoothingButtons[1], &smoothingButtons[2]}, 1);
    makeSegments ({&darkButton, &lighterButton}, 2);

    avgSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    avgSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, kRowH);
    avgSlider.setRange (0.05, 2.0, 0.01);
    avgSlider.setTextValueSuffix (" s");
    // The shared reader, in the seconds the box shows ("0.5", "500 ms"); text without a number
    // keeps the value (the box says so), and the slider limits the rest to its range.
    avgSlider.valueFromTextFunction = [this] (const juce::String& text)
    {
        // The reader works in milliseconds, so the slider's limits go in as 50 to 2000 and the
        // result comes back divided: "500 ms" is read as 500 and returned as 0.5.
        constexpr double kMsPerSecond = 1000.0;
        const auto ms = qb::parameters::readTypedValue (
            text, qb::parameters::readings::milliseconds, avgSlider.getTextFromValue (avgSlider.getValue()),
            juce::NormalisableRange<float> ((float) (avgSlider.getMinimum() * kMsPerSecond),
                                            (float) (avgSlider.getMaximum() * kMsPerSecond)));
        if (ms.has_value())
            return *ms / kMsPerSecond;
        sayTypedTextRefused (avgSlider, text);
        // Returning the current value leaves the slider where it was after refused text.
        return avgSlider.getValue();
    };
    // Taken from a default AnalyzerSettings, so a reset gives the same time as a new instance.
    avgSlider.defaultValue = qb::analysis::AnalyzerSettings{}.avgSeconds;
    avgSlider.resetsToDefault = true;
    // In JUCE's Slider the last argument is the modifier with which a single click resets too,
    // beside the double click.
    avgSlider.setDoubleClickReturnValue (true, avgSlider.defaultValue, juce::ModifierKeys::altModifier);
    avgSlider.setTooltip ("Averaging time of the analyzer's trace.");

    versionLabel.setFont (type::semiBoldAt (12.5f));
    versionLabel.setJustificationType (juce::Justification::centredRight);

    // The list type is spelled out because the pointers have different classes, from which no
    // common element type can be deduced.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&analyzerHeader,
                                                                      &profileCaption,
                                                                      &sourceCaption,
                                                                      &channelsCaption,
                                                                      &slopeCaption,
                                                                      &traceCaption,
                                                                      &rangeCaption,
                                                                      &smoothingCaption,
                                                                      &avgCaption,
                                                                      &backgroundCaption,
                                                                      &bandControlsHeader,
                                                                      &profileBox,
                                                                      &sourceBox,
                                                                      &channelsBox,
                                                                      &slopeBox,
                                                                      &traceBox,
                                                                      &rangeBox,
                                                                      &filledButton,
                                                                      &freezeButton,
                                                                      &smoothingButtons[0],
                                                                      &smoothingButtons[1],
                                                                      &smoothingButtons[2],
                                                                      &avgSlider,
                                                                      &darkButton,
                                                                      &lighterButton,
                                                                      &bandControlsButton,
                                                                      &versionLabel})
        addAndMakeVisible (c);

    // Clicking one of these leaves the keyboard focus where it is.
    for (auto* b : {&filledButton, &freezeButton, &smoothingButtons[0], &smoothingButtons[1],
                    &smoothingButtons[2], &darkButton, &lighterButton, &bandControlsButton})
        b->setMouseClickGrabsKeyboardFocus (false);

    applyThemeColours();
    // Calls resized() at once, so the controls must already be set up and added.
    setSize (kWidth, kHeight);
}

AnalyzerSettingsPanel::~AnalyzerSettingsPanel() = default;

// A label keeps its own copy of the colour, so a change in the theme shows only after this has run
// again.
void AnalyzerSettingsPanel::applyThemeColours()
{
    for (auto* c :
         {&analyzerHeader, &profileCaption, &sourceCaption, &channelsCaption, &slopeCaption, &traceCaption,
          &rangeCaption, &smoothingCaption, &avgCaption, &backgroundCaption, &bandControlsHeader})
        c->setColour (juce::Label::textColourId, theme->textDim);
    versionLabel.setColour (juce::Label::textColourId, theme->textDim.withAlpha (0.7f));
}

void AnalyzerSettingsPanel::lookAndFeelChanged()
{
    applyThemeColours();
}

// Everything sits at fixed pixels, whatever the component's size. The six box rows start at 24 and
// step by 24, so the last one ends at 164, just above the toggles at 168. Another row means moving
// all the fixed positions below it and raising kHeight, since the version line already ends at 326
// of 330.
void AnalyzerSettingsPanel::resized()
{
    analyzerHeader.setBounds (4, 4, 232, 18);
    const std::pair<juce::Label*, juce::ComboBox*> rows[] = {
        {&profileCaption, &profileBox}, {&sourceCaption, &sourceBox}, {&channelsCaption, &channelsBox},
        {&slopeCaption, &slopeBox},     {&traceCaption, &traceBox},   {&rangeCaption, &rangeBox},
    };
    int y = 24;
    for (const auto& [caption, box] : rows)
    {
        caption->setBounds (kCaptionX, y, kCaptionW, kRowH);
        box->setBounds (kControlX, y, kControlW, kRowH);
        y += 24;
    }
    filledButton.setBounds (4, 168, 114, kRowH);
    freezeButton.setBounds (122, 168, 114, kRowH);
    smoothingCaption.setBounds (kCaptionX, 192, kCaptionW, kRowH);
    // Three segments of 50 px fill the 150 px control column.
    for (int i = 0; i < 3; ++i)
        smoothingButtons[(size_t) i].setBounds (kControlX + 50 * i, 192, 50, kRowH);
    avgCaption.setBounds (kCaptionX, 216, kCaptionW, kRowH);
    avgSlider.setBounds (kControlX, 216, kControlW, kRowH);
    backgroundCaption.setBounds (kCaptionX, 240, kCaptionW, kRowH);
    darkButton.setBounds (kControlX, 240, 75, kRowH);
    // 161 is 86 + 75, the right edge of the dark button, so the two halves meet without a gap.
    lighterButton.setBounds (161, 240, 75, kRowH);
    bandControlsHeader.setBounds (4, 262, 232, 18);
    bandControlsButton.setBounds (4, 282, 232, kRowH);
    versionLabel.setBounds (4, 310, 232, 16);
}

// The corners outside the rounded shape stay unpainted and show what lies beneath, so the panel
// must not be made opaque.
void AnalyzerSettingsPanel::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (theme->backgroundRaised);
    g.fillRoundedRectangle (b, kCorner);
    g.setColour (theme->hairline);
    // Half a pixel of inset puts the 1 px line on whole pixels (0.5 to 239.5 across) and keeps it
    // inside the bounds. The limits at 0 prevent a negative size while the panel is empty.
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, std::max (0.0f, b.getWidth() - 1.0f),
                            std::max (0.0f, b.getHeight() - 1.0f), kCorner, 1.0f);
}

} // namespace qb::ui
