/*
 * Listens to the attached sliders and repeats one slider's movement on the same parameter of the
 * other bands. Drag start records the slot and where all four bands stand, value changes write
 * start plus delta, and drag end closes the gestures. activeSlider ties these callbacks together:
 * while it is null, value changes and drag ends are ignored.
 */
#include "modules/attack/ui/BandLink.h"

#include "modules/attack/ParameterIds.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"

namespace qb::attack::ui
{
namespace
{
// Indexed by control, then band, so this order has to match the control numbers passed to attach.
constexpr const char* const* kIds[BandLink::kControls]{kAttackIds, kSustainIds, kSensIds};
}

BandLink::BandLink (QuillbrookAttackAudioProcessor& p)
    : processor (p)
{
}

BandLink::~BandLink()
{
    for (auto& band : sliders)
        for (auto* slider : band)
            if (slider != nullptr)
                slider->removeListener (this);
}

void BandLink::attach (int band, int control, TypeableSlider& slider)
{
    jassert (band >= 0 && band < 4 && control >= 0 && control < kControls);
    auto*& slot =
        sliders[(size_t) juce::jlimit (0, 3, band)][(size_t) juce::jlimit (0, kControls - 1, control)];
    if (slot != nullptr)
        slot->removeListener (this);
    slot = &slider;
    slider.addListener (this);
}

juce::RangedAudioParameter* BandLink::param (int band, int control) const
{
    return processor.parameterForControl (
        kIds[juce::jlimit (0, kControls - 1, control)][juce::jlimit (0, 3, band)]);
}

void BandLink::interruptGesture()
{
    if (activeSlider != nullptr)
        sliderDragEnded (activeSlider);
}

void BandLink::sliderDragStarted (juce::Slider* s)
{
    if (activeSlider != nullptr || !processor.bandsLinked())
        return;

    TypeableSlider* found = nullptr;
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < kControls; ++c)
            if (sliders[(size_t) b][(size_t) c] == s)
            {
                found = sliders[(size_t) b][(size_t) c];
                activeBand = b;
                activeControl = c;
            }
    if (found == nullptr)
        return;

    activeSlider = found;
    resetAtStart = found->resetInProgress;
    // The dragged band's start is stored too, as the base for the delta; only the other bands get
    // a gesture opened here.
    for (int b = 0; b < 4; ++b)
    {
        auto* p = param (b, activeControl);
        startValues[(size_t) b] = p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
        if (b != activeBand && p != nullptr)
            p->beginChangeGesture();
    }
}

void BandLink::sliderValueChanged (juce::Slider* s)
{
    // Writing the other parameters moves their sliders as well; their callbacks stop at this test
    // instead of feeding back.
    if (s == nullptr || s != activeSlider)
        return;
    const auto reset = activeSlider->resetInProgress;
    // Measured from the drag start, not the last change, so clamping loses nothing. With starts of
    // 5 and 10 and a maximum of 12, dragging the first to 9 asks for 14 and gives 12; back at 6 it
    // gives 11.
    const auto delta = (float) s->getValue() - startValues[(size_t) activeBand];
    for (int i = 0; i < 4; ++i)
    {
        auto* p = param (i, activeControl);
        if (i == activeBand || p == nullptr)
            continue;
        const auto& range = p->getNormalisableRange();
        const auto target = reset ? range.convertFrom0to1 (p->getDefaultValue())
                                  : range.snapToLegalValue (startValues[(size_t) i] + delta);
        p->setValueNotifyingHost (range.convertTo0to1 (target));
    }
}

void BandLink::sliderDragEnded (juce::Slider* s)
{
    if (s == nullptr || s != activeSlider)
        return;
    for (int i = 0; i < 4; ++i)
    {
        auto* p = param (i, activeControl);
        if (i == activeBand || p == nullptr)
            continue;
        // Covers a reset of a slider already at its default: its value does not change, so
        // sliderValueChanged never moved the others.
        if (resetAtStart && p->getValue() != p->getDefaultValue())
            p->setValueNotifyingHost (p->getDefaultValue());
        p->endChangeGesture();
    }
    // Cleared only after the loop, which still needs activeBand and activeControl to close the
    // right gestures.
    resetAtStart = false;
    activeSlider = nullptr;
    activeBand = activeControl = -1;
}

} // namespace qb::attack::ui
