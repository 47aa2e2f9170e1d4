/*
 * Lays out and runs the row of four knobs, the Character slider and the three segmented choices.
 * Two constant tables give each knob and choice its parameter id, caption and tooltip; the
 * constructor walks them to create, style and bind the controls, so a table's row number is also
 * the index into the control arrays. Sizes come from layoutControlStrip, which works on numbers
 * alone and which resized applies to the components. After construction, a periodic tick passes
 * the detector level to the Threshold knob.
 */
#include "modules/deess/ui/ControlStrip.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterIds.h"
#include "modules/deess/ui/ValueTexts.h"

#include <cmath>

namespace deess::ui
{
namespace
{
// Row i is bound to knobs[i], while the layout and the Threshold styling pick knobs by enum value,
// so the rows must stay in the order of the enum.
const std::array<KnobSpec, ControlStrip::numKnobs> kKnobs{{
    {kThresholdDbId, "Threshold", text::threshold,
     "The level sibilance must cross to trigger de-essing, in dB -- the bright arc shows the current signal "
     "level on the same scale, from -inf dB up to it."},
    {kRangeDbId, "Range", text::decibels,
     "The maximum amount of gain reduction the de-esser is allowed to apply."},
    {kReleaseMsId, "Release", qb::ui::units::milliseconds,
     "How quickly gain returns to normal after sibilance has passed."},
    {kLookaheadMsId, "Lookahead", qb::ui::units::milliseconds,
     "How far ahead the detector looks before sibilance reaches the output, smoothing reduction at the cost "
     "of added latency -- 0 ms means no added latency."},
}};

constexpr const char* kCharacterTooltip =
    "Shifts detection between softer consonants and sharper Ess sounds.";

struct ChoiceSpec
{
    const char* id;
    const char* caption;
    const char* tooltip;
};

// Row i takes its labels from choiceLabels with i cast to Choice, so this order must match that
// enum as well.
const std::array<ChoiceSpec, ControlStrip::numChoices> kChoices{{
    {kDetectModeId, "Detect",
     "Voice targets speech sibilance only; Full Band reduces any high-frequency content."},
    {kBandModeId, "Band",
     "Split narrows detection to the sibilant band; Wide detects across the full high end."},
    {kChannelModeId, "Channels",
     "Stereo detects each channel separately; M-S detects from the shared centre image."},
}};

// Layout, in px.
constexpr int kMarginX = 10, kMarginY = 8;
constexpr int kChoiceColumnWidth = 126, kChoiceWidth = 118;
// A row is caption plus control: 12 + 28 = 40.
constexpr int kChoiceCaptionHeight = 12, kChoiceHeight = 28, kChoiceRowHeight = 40, kMaxChoiceGap = 14;
constexpr int kKnobSideGap = 14;
constexpr int kCharacterMinWidth = 142; // what the Character block keeps before the knobs get any
constexpr int kMaxKnobSection = 460;
constexpr float kThresholdShare = 0.38f;
constexpr int kCaptionHeight = 15;
constexpr float kKnobHeightShare = 0.6f;
constexpr int kCharacterGap = 10, kCharacterMinBlock = 52, kCharacterMaxBlock = 252;
constexpr int kCharacterSliderHeight = 24, kEndLabelHeight = 15;
constexpr int kThresholdBoxWidth = 74, kThresholdBoxHeight = 18;

juce::Rectangle<int> box (int x, int y, int w, int h)
{
    // Negative sizes become zero, so the subtractions in the layout may overshoot in a small
    // window and still give an empty rectangle.
    return {x, y, std::max (w, 0), std::max (h, 0)};
}
} // namespace

ControlStripLayout layoutControlStrip (int width, int height)
{
    ControlStripLayout l;
    const auto aw = std::max (0, width - 2 * kMarginX);
    const auto ah = std::max (0, height - 2 * kMarginY);

    // The choice column at the right, one pixel below the area's top.
    const auto columnWidth = std::min (aw, kChoiceColumnWidth);
    const auto columnX = kMarginX + aw - columnWidth;
    const auto columnHeight = ah > 0 ? ah - 1 : 0;
    const auto elementWidth = std::min (aw, kChoiceWidth);
    // Spare height is shared between the two gaps. At a height of 146 the column has 129 px, so
    // each gap is (129 - 120) / 2 = 4 and the rows start at y = 9, 53 and 97.
    const auto gap = columnHeight < 3 * kChoiceRowHeight
                         ? 0
                         : std::min ((columnHeight - 3 * kChoiceRowHeight) / 2, kMaxChoiceGap);
    auto y = kMarginY + 1;
    // Counts down the height still free. Rows are served from the top, so in a low strip the lower
    // ones shrink to nothing instead of running out of the area: with 49 px the first row gets its
    // 40, the second a 9 px caption and no control.
    auto left = columnHeight;
    for (size_t row = 0; row < l.choices.size(); ++row)
    {
        const auto captionHeight = std::min (kChoiceCaptionHeight, left);
        l.choiceCaptions[row] = box (columnX, y, elementWidth, captionHeight);
        y += captionHeight;
        left -= captionHeight;
        const auto controlHeight = std::min (kChoiceHeight, left);
        l.choices[row] = box (columnX, y, elementWidth, controlHeight);
        y += controlHeight;
        left -= controlHeight;
        const auto rowGap = std::min (gap, left);
        y += rowGap;
        left -= rowGap;
    }

    // The knob section.
    const auto e = aw - columnWidth - std::min (aw - columnWidth, kKnobSideGap);
    // The knobs get what remains after 142 px are set aside, up to 460. At a width of 800, e is
    // 640 and the section 460; with e at 200 it is only 58.
    const auto section = std::clamp (e - kCharacterMinWidth, 0, kMaxKnobSection);
    const auto thresholdWidth = static_cast<int> (static_cast<float> (section) * kThresholdShare);
    const auto knobTop = kMarginY + kCaptionHeight;
    const auto kh = ah - kCaptionHeight;

    l.knobCaptions[ControlStrip::threshold] = box (kMarginX, kMarginY, thresholdWidth, kCaptionHeight);
    l.knobs[ControlStrip::threshold] = box (kMarginX + 6, knobTop + 6, thresholdWidth - 12, kh - 12);

    // The three smaller knobs split the rest evenly. From a section of 460, Threshold takes 174
    // and each of the others 286 / 3 = 95; the odd pixel stays empty.
    const auto share = (section - thresholdWidth) / 3;
    auto columnLeft = kMarginX + thresholdWidth;
    auto widthLeft = section - thresholdWidth;
    // Sixty percent of the height below the captions, but at least 8 px less than it; the knob is
    // then centred vertically.
    const auto knobHeight = std::min (static_cast<int> (kKnobHeightShare * static_cast<float> (kh)), kh - 8);
    for (auto k : {ControlStrip::range, ControlStrip::release, ControlStrip::lookahead})
    {
        const auto w = std::min (share, widthLeft);
        l.knobCaptions[static_cast<size_t> (k)] = box (columnLeft, kMarginY, w, kCaptionHeight);
        l.knobs[static_cast<size_t> (k)] =
            box (columnLeft + 4, knobTop + (kh - knobHeight) / 2, w - 8, knobHeight);
        columnLeft += w;
        widthLeft -= w;
    }

    // The Character block between the knobs and the choices.
    const auto characterGap = std::min (e - section, kCharacterGap);
    const auto e2 = e - section - characterGap;
    l.characterVisible = e2 >= kCharacterMinBlock;
    // The Character rectangles stay empty here, and resized hides their components.
    if (!l.characterVisible)
        return l;
    const auto v = std::min (e2, kCharacterMaxBlock) - 12;
    // Beyond 252 px the block stops growing and is centred instead: with e2 at 300 it moves 24 px
    // to the right.
    const auto x =
        kMarginX + section + characterGap + 6 + (e2 > kCharacterMaxBlock ? (e2 - kCharacterMaxBlock) / 2 : 0);
    const auto sliderY = knobTop + (kh - kCharacterSliderHeight - kEndLabelHeight) / 2;
    l.characterCaption = box (x, kMarginY, v, kCaptionHeight);
    l.character = box (x, sliderY, v, kCharacterSliderHeight);
    l.consonant = box (x, sliderY + kCharacterSliderHeight, v / 2, kEndLabelHeight);
    // Takes the remainder of the halving, so an odd width of 121 splits into 60 and 61 without a
    // gap.
    l.ess = box (x + v / 2, sliderY + kCharacterSliderHeight, v - v / 2, kEndLabelHeight);
    return l;
}

//==============================================================================
const juce::StringArray& ControlStrip::choiceLabels (Choice c)
{
    // Static, because the function returns a reference that must outlive the call.
    static const juce::StringArray detectChoices{"Voice", "Full Band"};
    static const juce::StringArray bandChoices{"Split", "Wide"};
    static const juce::StringArray channelChoices{"Stereo", "M-S"};
    return c == detect ? detectChoices : (c == band ? bandChoices : channelChoices);
}

ControlStrip::ControlStrip (DeEssProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : qb::ui::KnobStrip (t, clock, kRefreshHz)
    , processor (p)
{
    setOpaque (true);

    for (auto& k : knobs)
        qb::ui::styleKnob (k, knobLook());
    // Comes after the common styling, so that this text box setting is the one that stays on the
    // Threshold knob.
    knob (threshold).setTextBoxStyle (juce::Slider::TextBoxBelow, false, kThresholdBoxWidth,
                                      kThresholdBoxHeight);
    for (auto& k : knobs)
        addAndMakeVisible (k);

    for (size_t i = 0; i < captions.size(); ++i)
    {
        // The captions form one list: the knobs first, then Character, then the choices. With four
        // knobs, index 4 is Character and index 5 the first choice; resized relies on the same
        // order.
        const char* text = i < kKnobs.size()    ? kKnobs[i].caption
                           : i == kKnobs.size() ? "Character"
                                                : kChoices[i - kKnobs.size() - 1].caption;
        captions[i].setText (text, juce::dontSendNotification);
        captions[i].setJustificationType (juce::Justification::centred);
        addAndMakeVisible (captions[i]);
    }

    character.setSliderStyle (juce::Slider::LinearHorizontal);
    character.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (character);
    for (auto* label : {&consonant, &ess})
    {
        label->setFont (qb::ui::type::semiBoldAt (9.5f));
        addAndMakeVisible (*label);
    }
    consonant.setJustificationType (juce::Justification::centredLeft);
    ess.setJustificationType (juce::Justification::centredRight);
    // Sets the first colours, once the sliders and end labels have been set up.
    applyThemeColours();

    auto* undo = processor.parameterUndoManager();
    // A choice whose parameter is not found stays null, which is why resized tests the pointer.
    for (size_t i = 0; i < kChoices.size(); ++i)
        if (auto* param = processor.parameterForControl (kChoices[i].id))
        {
            choices[i] = std::make_unique<qb::ui::SegmentedChoiceControl> (
                *param, choiceLabels (static_cast<Choice> (i)), kChoices[i].tooltip, undo);
            addAndMakeVisible (*choices[i]);
        }

    // Gives each slider its attachment slot and the undo manager also used by the choices. The
    // knobs use the slots of their own index, and Character the one after them.
    const auto bind =
        [&] (juce::Slider& slider, size_t index, const char* id, juce::String (*text) (float, int))
    {
        auto* param = processor.parameterForControl (id);
        qb::ui::bindSlider (slider, attachments[index], param, undo, text);
    };
    for (size_t i = 0; i < kKnobs.size(); ++i)
    {
        bind (knobs[i], i, kKnobs[i].id, kKnobs[i].text);
        knobs[i].setTooltip (kKnobs[i].tooltip);
    }
    bind (character, numKnobs, kCharacterId, nullptr);
    character.setTooltip (kCharacterTooltip);

    // Ticks start only after the Threshold knob has been styled and bound.
    startRefresh (kRefreshHz);
}

ControlStrip::~ControlStrip()
{
    // Done here because the knobs are members of this class and are destroyed before the base
    // class destructor runs.
    releaseControls (knobs);
}

void ControlStrip::refreshTick (double)
{
    // A single value for display, so the load needs no ordering with other data.
    showDetectorLevel (knob (threshold), processor.detectorDb.load (std::memory_order_relaxed));
}

void ControlStrip::applyThemeColours()
{
    for (auto& k : knobs)
        qb::ui::applyKnobColours (k, theme());
    qb::ui::applyLinearSliderColours (character, theme());
    for (auto* label : {&consonant, &ess})
        label->setColour (juce::Label::textColourId, theme().textDim);
}

void ControlStrip::resized()
{
    const auto l = layoutControlStrip (getWidth(), getHeight());
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        captions[i].setBounds (l.knobCaptions[i]);
        knobs[i].setBounds (l.knobs[i]);
    }

    auto& characterCaption = captions[numKnobs];
    // The slider, its caption and both end labels appear or vanish together, so no label is left
    // without its slider.
    for (auto* c : std::initializer_list<juce::Component*>{&characterCaption, &character, &consonant, &ess})
        c->setVisible (l.characterVisible);
    characterCaption.setBounds (l.characterCaption);
    character.setBounds (l.character);
    consonant.setBounds (l.consonant);
    ess.setBounds (l.ess);

    for (size_t i = 0; i < choices.size(); ++i)
    {
        // The extra 1 skips the Character caption, which sits between those of the knobs and the
        // choices.
        captions[numKnobs + 1 + i].setBounds (l.choiceCaptions[i]);
        if (choices[i] != nullptr)
            choices[i]->setBounds (l.choices[i]);
    }
}

} // namespace deess::ui
