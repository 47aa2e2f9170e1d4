#include "modules/deess/ui/AdvancedDrawer.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/ThemeBox.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterIds.h"
#include "modules/deess/ui/ValueTexts.h"

namespace deess::ui
{
namespace
{
const std::array<KnobSpec, AdvancedDrawer::numKnobs> kKnobs{{
    {kAttackMsId, "Attack", text::millisecondsTwoDecimals,
     "How quickly the de-esser clamps down once sibilance is detected."},
    // Shown and typed as percentages of the 0 … 1 fractions they store.
    // Detection always runs on both channels together, so this shows that fact rather than a
    // setting: the parameter stays for the sessions and automation that carry it.
    {kStereoLinkId, "Stereo Link", [] (float, int) { return juce::String ("Linked"); },
     "Always linked: the de-esser detects on both channels together and reduces both alike. "
     "There is no per-channel detection to set."},
    {kMixId, "Mix", qb::ui::units::fractionAsPercent,
     "Blends the de-essed signal back in with the untouched original."},
    {kOutputDbId, "Output", text::decibels, "Trims the output level after de-essing."},
}};

constexpr const char* kThemeTooltip =
    "Changes the editor's color palette. It is purely visual and doesn't affect the sound.";

constexpr int kMarginX = 8, kMarginY = 6;
constexpr int kCaptionHeight = 14;
constexpr int kColumnWidth = 130, kColumnGap = 10;
constexpr int kThemeBoxWidth = 130, kThemeBoxHeight = 24;
} // namespace

DrawerLayout layoutDrawer (int width, int height)
{
    DrawerLayout l;
    const auto innerWidth = std::max (0, width - 2 * kMarginX);
    const auto innerHeight = std::max (0, height - 2 * kMarginY);
    const auto captionHeight = std::min (innerHeight, kCaptionHeight);
    const auto knobTop = kMarginY + captionHeight;
    const auto knobHeight = innerHeight - captionHeight;

    auto x = kMarginX;
    auto left = innerWidth;
    const auto take = [&] (int wanted)
    {
        const auto w = std::min (left, wanted);
        left -= w;
        const auto at = x;
        x += w;
        return std::pair{at, w};
    };
    for (size_t k = 0; k < l.knobs.size(); ++k)
    {
        const auto [at, w] = take (kColumnWidth);
        l.captions[k] = {at, kMarginY, w, captionHeight};
        l.knobs[k] = {at, knobTop, w, knobHeight};
        take (kColumnGap); // after the Output column: the gap before the Theme column
    }
    const auto [at, w] = take (kColumnWidth);
    l.themeCaption = {at, kMarginY, w, captionHeight};
    l.themeBox = {at - (kThemeBoxWidth - w) / 2, knobTop + (knobHeight - kThemeBoxHeight) / 2, kThemeBoxWidth,
                  kThemeBoxHeight};
    return l;
}

//==============================================================================
AdvancedDrawer::AdvancedDrawer (DeEssProcessor& processor, const qb::ui::Theme& t, qb::ui::ThemeChoice choice)
    : qb::ui::KnobPanel (t)
{
    for (auto& k : knobs)
    {
        qb::ui::styleKnob (k, knobLook());
        addAndMakeVisible (k);
    }
    for (size_t i = 0; i < captions.size(); ++i)
    {
        captions[i].setText (kKnobs[i].caption, juce::dontSendNotification);
        captions[i].setJustificationType (juce::Justification::centred);
        addAndMakeVisible (captions[i]);
    }
    applyThemeColours();

    // The kit's sliders: a double click, Alt-click and Cmd-click reset, the value box types on a
    // double click, like the knobs of the strip.
    auto* undo = processor.parameterUndoManager();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].setTooltip (kKnobs[i].tooltip);
        if (i == static_cast<size_t> (stereoLink))
        {
            // Shown fully linked and not adjustable: nothing in the processing reads the value.
            auto& linked = knobs[i];
            linked.setRange (0.0, 1.0);
            linked.setValue (1.0, juce::dontSendNotification);
            linked.textFromValueFunction = [text = kKnobs[i].text] (double v) { return text ((float) v, 0); };
            linked.updateText();
            linked.setEnabled (false);
            captions[i].setEnabled (false);
            continue;
        }
        auto* param = processor.parameterForControl (kKnobs[i].id);
        qb::ui::bindSlider (knobs[i], attachments[i], param, undo, kKnobs[i].text);
    }

    // The rack hides the box (its theme comes from the rack); it needs no selection handling.
    qb::ui::populateThemeBox (themes, choice);
    themes.setTooltip (kThemeTooltip);
    addAndMakeVisible (themes);
    themeCaption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (themeCaption);
}

AdvancedDrawer::~AdvancedDrawer()
{
    for (auto& a : attachments)
        a.reset(); // each ends a drag that is still open before it lets go of its knob
    for (auto& k : knobs)
        k.setLookAndFeel (nullptr);
}

void AdvancedDrawer::interruptGestures()
{
    qb::ui::interruptGestures (attachments);
}

void AdvancedDrawer::setThemeBoxVisible (bool visible)
{
    themes.setVisible (visible);
    themeCaption.setVisible (visible);
}

void AdvancedDrawer::applyThemeColours()
{
    for (auto& k : knobs)
        qb::ui::applyKnobColours (k, theme());
}

void AdvancedDrawer::paint (juce::Graphics& g)
{
    paintRaisedPanel (g, true);
}

void AdvancedDrawer::resized()
{
    const auto l = layoutDrawer (getWidth(), getHeight());
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        captions[i].setBounds (l.captions[i]);
        knobs[i].setBounds (l.knobs[i]);
    }
    themeCaption.setBounds (l.themeCaption);
    themes.setBounds (l.themeBox);
}

} // namespace deess::ui
