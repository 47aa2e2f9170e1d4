/*
 * Builds the stored parameter list and the text each value is shown as. createParameterLayout
 * pairs a range, skew and default with one of the text functions and with a reading that parses
 * typed text back, so the two directions have to agree on units and special words. The processor
 * hands createParameterLayout to its base class, and the choice lists give the indices that the
 * audio code later switches on. Apart from the two choice lists, which are built once, nothing
 * here is kept between calls.
 */
#include "modules/comp/ParameterLayout.h"

#include "foundation/parameters/LayoutHelpers.h"
#include "foundation/text/UnitTexts.h"
#include "modules/comp/ParameterIds.h"

#include <cmath>

namespace qb::comp
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using qb::parameters::makeBool;
using qb::parameters::makeChoice;
using qb::parameters::makeFloat;
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;
namespace readings = qb::parameters::readings;

// How typed text reads: a number with the unit its text shows; the ratio's top is "∞ : 1" and
// a lookahead of 0 is "Off".
const TypedReading kRatio{.unit = TypedUnit::ratio, .infinity = 21.0};
const TypedReading kLookahead{.unit = TypedUnit::milliseconds, .off = 0.0};
} // namespace

namespace text
{
juce::String decibels (float value, int)
{
    return qb::ui::units::decibels (value);
}

juce::String ratio (float value, int)
{
    // 21 is the parameter's upper end and also kRatio's infinity value. All three have to move
    // together, or the infinity text and the typed infinity would stand for different positions.
    if (value >= 21.0f)
        return qb::ui::units::infiniteRatio();
    return qb::ui::units::ratio (value);
}

juce::String milliseconds (float value, int)
{
    // The choice of decimals looks at the unrounded value, so 9.996 still takes two decimals while
    // 10.0 takes one.
    return qb::ui::units::fixedMilliseconds (value, value < 10.0f ? 2 : 1);
}

juce::String percent (float value, int)
{
    return qb::ui::units::percent (value);
}

juce::String lookahead (float value, int maxLength)
{
    if (value <= 0.0f)
        return "Off";
    return milliseconds (value, maxLength);
}

juce::String hertz (float value, int maxLength)
{
    return qb::ui::units::hertz (value, maxLength);
}
} // namespace text

const juce::StringArray& styleChoices()
{
    // A function-local static is built once, on first use and thread-safely, so the returned
    // reference stays valid for callers that keep it. The position in the list is the style index
    // into kStyleBundles.
    static const juce::StringArray choices{"Clean", "Punch", "Smooth"};
    return choices;
}

const juce::StringArray& hqChoices()
{
    // The index is what the processor reads as hq: 1 picks the 2x oversampler and 2 the 4x one.
    static const juce::StringArray choices{"Off", "2x", "4x"};
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Skews place the named value at mid-travel: attack 10 ms, release 150 ms, SC HP 100 Hz and
    // SC LP at the geometric mean of 1000 and 20000 Hz. They are stored values, not recomputed.
    constexpr float kAttackSkew = 0.215016812f;
    // The skew is ln 0.5 / ln ((mid − min) / (max − min)). For release that is (150 − 25) / (2500
    // − 25) = 0.0505, and −0.6931 / −2.9857 = 0.23216. A changed range end therefore needs a new
    // skew to keep its mid-travel value.
    constexpr float kReleaseSkew = 0.232157066f;
    constexpr float kScHighPassSkew = 0.386852801f;
    constexpr float kScLowPassSkew = 0.407813013f;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.reserve (kNumParameters);

    params.push_back (makeFloat (kThresholdDbId, "Threshold", -60.0f, 0.0f, 1.0f, -20.0f, text::decibels,
                                 readings::decibels));
    params.push_back (makeFloat (kRatioId, "Ratio", 1.0f, 21.0f, 1.0f, 3.0f, text::ratio, kRatio));
    params.push_back (makeFloat (kAttackMsId, "Attack", 0.05f, 250.0f, kAttackSkew, 10.0f, text::milliseconds,
                                 readings::milliseconds));
    params.push_back (makeFloat (kReleaseMsId, "Release", 25.0f, 2500.0f, kReleaseSkew, 150.0f,
                                 text::milliseconds, readings::milliseconds));
    params.push_back (makeBool (kReleaseAutoId, "Release Auto", true));
    params.push_back (
        makeFloat (kKneeDbId, "Knee", 0.0f, 24.0f, 1.0f, 6.0f, text::decibels, readings::decibels));
    params.push_back (
        makeFloat (kMakeupDbId, "Makeup", -6.0f, 24.0f, 1.0f, 0.0f, text::decibels, readings::decibels));
    params.push_back (makeBool (kMakeupAutoId, "Makeup Auto", false));
    params.push_back (
        makeFloat (kMixId, "Mix", 0.0f, 100.0f, 1.0f, 100.0f, text::percent, readings::percent));
    params.push_back (makeChoice (kStyleId, "Style", styleChoices()));
    params.push_back (
        makeFloat (kColorAmountId, "Saturation", 0.0f, 100.0f, 1.0f, 0.0f, text::percent, readings::percent));
    params.push_back (makeFloat (kColorCharacterId, "Color Character", -100.0f, 100.0f, 1.0f, 0.0f,
                                 text::percent, readings::percent));
    params.push_back (makeChoice (kHqId, "HQ", hqChoices()));
    // The top of 15 ms matches kMaxLookaheadMs in the processor, which sizes the delay lines from
    // it.
    params.push_back (
        makeFloat (kLookaheadMsId, "Lookahead", 0.0f, 15.0f, 1.0f, 0.0f, text::lookahead, kLookahead));
    // The two filter defaults sit at the outer ends, 20 Hz and 20000 Hz, where processBlock
    // bypasses the key filter.
    params.push_back (
        makeFloat (kScHpHzId, "SC HP", 20.0f, 500.0f, kScHighPassSkew, 20.0f, text::hertz, readings::hertz));
    params.push_back (makeFloat (kScLpHzId, "SC LP", 1000.0f, 20000.0f, kScLowPassSkew, 20000.0f, text::hertz,
                                 readings::hertz));
    params.push_back (makeBool (kScExternalId, "SC External", false));
    params.push_back (makeBool (kScListenId, "SC Listen", false));
    // A range of 0 allows no reduction at all: staticGainDb then limits the gain to 0 dB.
    params.push_back (
        makeFloat (kRangeDbId, "Range", 0.0f, 60.0f, 1.0f, 60.0f, text::decibels, readings::decibels));
    params.push_back (makeFloat (kDetectorBlendId, "Detector Blend", 0.0f, 100.0f, 1.0f, 70.0f, text::percent,
                                 readings::percent));
    params.push_back (makeFloat (kStereoLinkId, "Stereo Link", 0.0f, 100.0f, 1.0f, 100.0f, text::percent,
                                 readings::percent));

    // Checked in debug builds; it catches a wrong count but not a swapped order.
    jassert ((int) params.size() == kNumParameters);
    // The layout moves the unique_ptrs out of the vector and takes over ownership, so params holds
    // empty pointers afterwards.
    return Layout (params.begin(), params.end());
}

} // namespace qb::comp
