/*
 * Turns plot positions into band parameter writes by way of coords, and tracks which bands are
 * selected. Values are read back from the processor when needed. Only the start values of a drag
 * are held here, because fine moves, range drags and multi-band drags measure from where they
 * began. Such a drag therefore needs its begin call first, then any number of drag calls, then its
 * end call. A single selection is held in selected, a multi-selection in per-band marks with a
 * matching count.
 */
#include "modules/eq/ui/GestureController.h"

#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/BandParameters.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::model
{
namespace
{
constexpr double kSemitone = 1.0594630943592953;      // 2^(1/12)
constexpr double kTenthSemitone = 1.0057929410678534; // 2^(1/120)
constexpr double kCreateHighPassBelowHz = 60.0;
constexpr double kCreateLowPassAboveHz = 17000.0;
constexpr float kRangeOffBelowDb = 0.5f;

/** The band parameters an Option-drag copies, in the order they are written. */
constexpr const char* kDuplicatedParams[] = {qb::plugin::kBandTypePart,      qb::plugin::kBandFreqPart,
                                             qb::plugin::kBandGainPart,      qb::plugin::kBandQPart,
                                             qb::plugin::kBandShapePart,     qb::plugin::kBandSlopePart,
                                             qb::plugin::kBandPlacementPart, qb::plugin::kBandBypassPart};

/** The type of a band made by a click at `f` Hz. */
int typeOfBandMadeAt (double f) noexcept
{
    // Both comparisons are strict, so a click at exactly 60 Hz or 17000 Hz still makes a Bell.
    return f < kCreateHighPassBelowHz ? qb::HighPass : (f > kCreateLowPassAboveHz ? qb::LowPass : qb::Bell);
}

/** f moved a tenth as far from `from`, on a logarithmic axis. */
double tenthLog (double f, double from)
{
    // Both frequencies must be above zero for the logarithms. From 1000 Hz towards 2000 Hz the
    // result is 1000 × 2^0.1, about 1072 Hz.
    return std::exp ((std::log (f) - std::log (from)) / 10.0 + std::log (from));
}
} // namespace

GestureController::GestureController (Processor& p)
    : processor (p)
{
}

bool GestureController::isGainType (int type) noexcept
{
    return type == qb::Bell || type == qb::LowShelf || type == qb::HighShelf || type == qb::TiltShelf;
}

float GestureController::read (int band, const char* name) const
{
    return readBandValue (processor, band, name);
}

void GestureController::setBandParam (int band, const char* name, float value)
{
    writeBandValue (processor, band, name, value);
}

int GestureController::firstInactiveBand() const
{
    // The lowest free index wins, so a deleted band's slot can be taken again by the next new
    // band.
    for (int b = 0; b < kBands; ++b)
        if (!isOn (read (b, qb::plugin::kBandActivePart)))
            return b;
    return -1;
}

void GestureController::openGesture (bool withStart, int band)
{
    gestureOpen = true;
    // Drops the anchor of an earlier multi-drag, so dragStartPoint cannot report it for this
    // gesture. beginMultiDrag sets its own anchor after this call.
    multiAnchor = -1;
    hasStart = withStart && isValidBand (band);
    if (hasStart)
    {
        startFreq = read (band, qb::plugin::kBandFreqPart);
        startGain = read (band, qb::plugin::kBandGainPart);
    }
}

void GestureController::beginGesture (int band, const juce::String&)
{
    openGesture (true, band);
}

void GestureController::endGesture()
{
    processor.flushParameterState();
    // multiAnchor keeps its value here; dragStartPoint tests gestureOpen first, so it reports no
    // start once the gesture has ended.
    gestureOpen = false;
    hasStart = false;
}

int GestureController::createBandAt (juce::Point<float> p)
{
    const int b = firstInactiveBand();
    if (b < 0)
        return -1;

    const double f = freqAt (p.x);
    const int type = typeOfBandMadeAt (f);
    // The type, frequency and gain go in before the active flag, so the band is already set up
    // when it switches on.
    setBandParam (b, qb::plugin::kBandTypePart, (float) type);
    setBandParam (b, qb::plugin::kBandFreqPart, (float) f);
    // A pass band gets 0 dB instead of the level under the pointer, which also replaces a gain
    // left in the slot by an earlier band.
    setBandParam (b, qb::plugin::kBandGainPart, type == qb::Bell ? (float) gainAt (p.y) : 0.0f);
    setBandParam (b, qb::plugin::kBandActivePart, 1.0f);

    selected = b;
    clearMultiSelection();
    return b;
}

juce::Point<float> GestureController::nodeOfBandMadeAt (juce::Point<float> p) const noexcept
{
    // Uses the same type choice as createBandAt, so the predicted node and the band that is made
    // agree. The 0 dB line can lie outside the visible plot, hence the clamp below.
    if (typeOfBandMadeAt (freqAt (p.x)) == qb::Bell)
        return p;
    return {p.x, std::clamp (coords.yForDb (0.0f), coords.bounds.getY(), coords.bounds.getBottom())};
}

int GestureController::doubleClickEmpty (juce::Point<float> p)
{
    // No start is recorded because the band is not chosen yet. The gesture is closed even when no
    // slot was free.
    openGesture (false, -1);
    const int b = createBandAt (p);
    endGesture();
    return b;
}

void GestureController::dragNode (int band, juce::Point<float> p, bool fine)
{
    if (!isValidBand (band))
        return;

    double f = freqAt (p.x);
    double g = gainAt (p.y);
    // Without a recorded start there is nothing to measure from, so a fine drag then moves the
    // node fully to p. With a start at 0 dB and the pointer at 5 dB, a fine drag gives 0.5 dB.
    if (fine && hasStart)
    {
        f = tenthLog (f, startFreq);
        g = (g - startGain) / 10.0 + startGain;
    }
    setBandParam (band, qb::plugin::kBandFreqPart, (float) f);
    if (isGainType ((int) read (band, qb::plugin::kBandTypePart)))
        setBandParam (band, qb::plugin::kBandGainPart, (float) g);
}

std::optional<juce::Point<float>> GestureController::dragStartPoint() const noexcept
{
    if (!gestureOpen)
        return {};
    // hasStart and a valid multiAnchor do not occur together: openGesture clears the anchor, and
    // beginMultiDrag opens without a start.
    if (hasStart)
        return juce::Point<float> (coords.xForFrequency (startFreq), coords.yForDb ((float) startGain));
    if (multiAnchor >= 0)
        return juce::Point<float> (coords.xForFrequency (multiStartFreq[(size_t) multiAnchor]),
                                   coords.yForDb ((float) multiStartGain[(size_t) multiAnchor]));
    return {};
}

void GestureController::beginRangeDrag (int band, juce::Point<float> p)
{
    beginGesture (band, "Range");
    if (isValidBand (band))
    {
        rangeStartDb = read (band, qb::plugin::kBandDynRangePart);
        rangeStartY = p.y;
    }
}

void GestureController::dragRange (int band, juce::Point<float> p, bool fine)
{
    if (!isValidBand (band))
        return;
    // Measures the level between two pointer positions, so the range does not jump when the drag
    // starts away from its current value. From -6 dB, moving the pointer from 2 dB up to 5 dB
    // gives -3 dB, or -5.7 dB when fine. Each call starts again from rangeStartDb, so repeated
    // calls do not add up.
    double d = gainAt (p.y) - gainAt (rangeStartY);
    if (fine)
        d /= 10.0;
    setBandParam (band, qb::plugin::kBandDynRangePart, (float) std::clamp (rangeStartDb + d, -30.0, 30.0));
}

void GestureController::endRangeDrag (int band)
{
    if (!isValidBand (band))
        return;
    // The size decides, not the sign: -0.4 dB switches the dynamics off, while exactly 0.5 dB
    // leaves them on.
    if (std::abs (read (band, qb::plugin::kBandDynRangePart)) < kRangeOffBelowDb)
    {
        setBandParam (band, qb::plugin::kBandDynRangePart, 0.0f);
        setBandParam (band, qb::plugin::kBandDynActivePart, 0.0f);
    }
    else
    {
        setBandParam (band, qb::plugin::kBandDynActivePart, 1.0f);
    }
    endGesture();
}

void GestureController::wheelOverBand (int band, float delta, bool fine)
{
    if (!isValidBand (band))
        return;
    const double q = read (band, qb::plugin::kBandQPart);
    // The exponential keeps the factor positive and makes equal turns up and down cancel. A delta
    // of 1 multiplies Q by about 1.22, or by about 1.02 when fine.
    setBandParam (band, qb::plugin::kBandQPart, (float) (q * std::exp (delta * (fine ? 0.02 : 0.2))));
}

void GestureController::resetNodeGain (int band)
{
    if (!isValidBand (band) || !isGainType ((int) read (band, qb::plugin::kBandTypePart)))
        return;
    beginGesture (band, "Reset gain");
    setBandParam (band, qb::plugin::kBandGainPart, 0.0f);
    endGesture();
}

void GestureController::deleteSelected()
{
    // Toggling and lasso selection leave multiCount at 0 or at least 2, so a count below 2 means
    // the single selection applies.
    if (multiCount < 2)
    {
        if (selected < 0)
            return;
        beginGesture (selected, "Delete band");
        setBandParam (selected, qb::plugin::kBandActivePart, 0.0f);
        endGesture();
    }
    else
    {
        openGesture (false, -1);
        for (int b = 0; b < kBands; ++b)
            if (multiSelected[(size_t) b])
                setBandParam (b, qb::plugin::kBandActivePart, 0.0f);
        endGesture();
        // The marks are cleared only after the loop, which needs them to find the bands.
        clearMultiSelection();
    }
    selected = -1;
}

int GestureController::optionDragDuplicate (int source, juce::Point<float> p)
{
    if (!isValidBand (source))
        return -1;
    const int n = firstInactiveBand();
    if (n < 0)
        return -1;

    openGesture (false, -1);
    for (auto* name : kDuplicatedParams)
        setBandParam (n, name, read (source, name));
    // Activated after the copy, so the new band does not switch on with the slot's old settings.
    setBandParam (n, qb::plugin::kBandActivePart, 1.0f);

    startFreq = read (n, qb::plugin::kBandFreqPart);
    startGain = read (n, qb::plugin::kBandGainPart);
    hasStart = true;
    // fine is false, so the copy lands fully under p. For a type without gain only the frequency
    // follows the pointer, and the copied gain stays.
    dragNode (n, p, false);
    endGesture();

    selected = n;
    clearMultiSelection();
    return n;
}

void GestureController::nudgeFrequency (int band, bool up, bool fine)
{
    if (!isValidBand (band))
        return;
    const double factor = fine ? kTenthSemitone : kSemitone;
    double f = read (band, qb::plugin::kBandFreqPart);
    // A factor gives equal steps on the logarithmic axis: 1000 Hz goes up to about 1059.5 Hz, or
    // about 1005.8 Hz when fine, and a step down undoes it.
    f = up ? f * factor : f / factor;
    setBandParam (band, qb::plugin::kBandFreqPart, (float) std::clamp (f, 10.0, 30000.0));
}

void GestureController::nudgeGain (int band, bool up, bool fine)
{
    if (!isValidBand (band) || !isGainType ((int) read (band, qb::plugin::kBandTypePart)))
        return;
    const double step = fine ? 0.05 : 0.5;
    // Starts from the current gain, so repeated nudges add up until the clamp: 29.8 dB nudged up
    // by 0.5 stops at 30 dB.
    const double g = read (band, qb::plugin::kBandGainPart) + (up ? step : -step);
    setBandParam (band, qb::plugin::kBandGainPart, (float) std::clamp (g, -30.0, 30.0));
}

void GestureController::invertGain (int band)
{
    if (!isValidBand (band) || !isGainType ((int) read (band, qb::plugin::kBandTypePart)))
        return;
    const float g = read (band, qb::plugin::kBandGainPart);
    beginGesture (band, "Invert gain");
    setBandParam (band, qb::plugin::kBandGainPart, -g);
    endGesture();
}

void GestureController::toggleNodeBypass (int band)
{
    if (!isValidBand (band))
        return;
    const bool bypassed = isOn (read (band, qb::plugin::kBandBypassPart));
    beginGesture (band, "Bypass band");
    setBandParam (band, qb::plugin::kBandBypassPart, bypassed ? 0.0f : 1.0f);
    endGesture();
}

void GestureController::setLassoSelection (const std::vector<int>& bands)
{
    // Marks are gathered locally first, so the old selection stays intact until the count decides
    // its replacement. Repeated indices count once: {3, 3} ends as the single selection 3.
    std::array<bool, kBands> marks{};
    int count = 0, last = -1;
    for (const int b : bands)
    {
        if (!isValidBand (b) || marks[(size_t) b])
            continue;
        marks[(size_t) b] = true;
        ++count;
        last = b;
    }

    if (count >= 2)
    {
        multiSelected = marks;
        multiCount = count;
        selected = -1;
    }
    else
    {
        clearMultiSelection();
        // last is still -1 when no index was valid, which clears the selection.
        selected = last;
    }
}

void GestureController::toggleMultiSelection (int band)
{
    if (!isValidBand (band))
        return;

    // With band 2 selected, toggling band 5 marks both. Toggling the selected band itself skips
    // this step, so it gets its mark below and ends up selected again.
    if (multiCount == 0 && selected >= 0 && selected != band)
    {
        multiSelected[(size_t) selected] = true;
        multiCount = 1;
    }

    auto& mark = multiSelected[(size_t) band];
    mark = !mark;
    multiCount += mark ? 1 : -1;

    if (multiCount > 1)
    {
        selected = -1;
        return;
    }

    // One mark is left here. It moves into selected and the marks are cleared, so a
    // multi-selection of one is not kept.
    selected = -1;
    for (int b = kBands - 1; b >= 0; --b)
        if (multiSelected[(size_t) b])
        {
            selected = b;
            break;
        }
    clearMultiSelection();
}

void GestureController::beginMultiDrag (int band)
{
    openGesture (false, -1);
    // Must follow openGesture, which resets the anchor. With -1, dragMultiSelected moves nothing.
    multiAnchor = isValidBand (band) && multiSelected[(size_t) band] ? band : -1;
    for (int b = 0; b < kBands; ++b)
        if (multiSelected[(size_t) b])
        {
            // Only marked bands are recorded, so the marks must not gain a band before the drag
            // ends, or it would move from outdated values.
            multiStartFreq[(size_t) b] = read (b, qb::plugin::kBandFreqPart);
            multiStartGain[(size_t) b] = read (b, qb::plugin::kBandGainPart);
        }
}

void GestureController::dragMultiSelected (juce::Point<float> p, bool fine)
{
    if (multiAnchor < 0)
        return;

    const double fa = multiStartFreq[(size_t) multiAnchor];
    const double ga = multiStartGain[(size_t) multiAnchor];
    double f = freqAt (p.x);
    double g = gainAt (p.y);
    if (fine)
    {
        f = tenthLog (f, fa);
        g = (g - ga) / 10.0 + ga;
    }
    // With the anchor dragged from 1000 Hz and 2 dB to 2000 Hz and 5 dB, ratio is 2 and dg is 3,
    // so a band that began at 300 Hz and -4 dB goes to 600 Hz and -1 dB. Working from the recorded
    // starts keeps repeated calls from compounding.
    const double ratio = f / fa;
    const double dg = g - ga;

    for (int b = 0; b < kBands; ++b)
    {
        if (!multiSelected[(size_t) b])
            continue;
        setBandParam (b, qb::plugin::kBandFreqPart, (float) (multiStartFreq[(size_t) b] * ratio));
        if (isGainType ((int) read (b, qb::plugin::kBandTypePart)))
            setBandParam (b, qb::plugin::kBandGainPart, (float) (multiStartGain[(size_t) b] + dg));
    }
}

bool GestureController::isMultiSelected (int band) const noexcept
{
    return isValidBand (band) && multiSelected[(size_t) band];
}

std::vector<int> GestureController::multiSelection() const
{
    std::vector<int> out;
    for (int b = 0; b < kBands; ++b)
        if (multiSelected[(size_t) b])
            out.push_back (b);
    return out;
}

void GestureController::clearMultiSelection() noexcept
{
    // The marks and multiCount must change together. selected is left alone, so callers set it
    // themselves.
    multiSelected.fill (false);
    multiCount = 0;
}

} // namespace qb::ui::model
