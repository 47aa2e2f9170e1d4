/*
 * Turns plain numbers about the EQ curve into what its view shows: a level range, grid ticks, band
 * choices, label texts and rectangles for floating parts. Only RangeGlide carries state between
 * calls; the other functions depend on their arguments alone. The caller therefore hands back
 * earlier results, such as the range aimed at so far or the side a panel sat on, and that memory
 * is what keeps both from flickering. The placement functions first clamp to the plot or view, and
 * clearOfFixedAreas then shifts a rectangle vertically off the fixed parts.
 */
#include "modules/eq/ui/CurveViewRules.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/Theme.h"
#include "modules/eq/ui/BandControlRules.h"
#include "modules/eq/ui/ValueText.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::model
{
namespace
{
// Slack in dB, so that a need equal to a step still counts as held by it despite float rounding.
constexpr float kEpsilon = 0.000001f;
/** The display grows only once the curve passes its edge by this much. */
constexpr float kGrowMarginDb = 0.05f;
/** A smaller step is taken once the curve fits within this share of it. */
constexpr float kShrinkShare = 0.9f;

const juce::String kBadgeMark = juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x89")); // ◉
const juce::String kMiddleDot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7"));     // ·
const juce::String kCross = juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x95"));     // ✕

// Refusing steps below the user's range is what stops the display from shrinking under it: with 6
// picked, 3 is refused and 6, 12 and 30 remain.
bool allowedStep (float step, float userRangeDb) noexcept
{
    return step >= userRangeDb - kEpsilon;
}

/** The smallest allowed step that holds `needDb`, else the largest step. */
float smallestStepHolding (float needDb, float userRangeDb) noexcept
{
    // The steps ascend, so the first match is the smallest.
    for (const float s : kLevelRangeSteps)
        if (allowedStep (s, userRangeDb) && needDb <= s + kEpsilon)
            return s;
    return kLevelRangeSteps.back();
}
} // namespace

//==============================================================================
float snapLevelRange (float rangeDb) noexcept
{
    float best = kLevelRangeSteps.front();
    // The strict comparison keeps the earlier step on a tie: 9 lies 3 away from both 6 and 12 and
    // stays at 6.
    for (const float s : kLevelRangeSteps)
        if (std::abs (rangeDb - s) < std::abs (rangeDb - best))
            best = s;
    return best;
}

float nextDisplayedRange (float needDb, float userRangeDb, float displayedRangeDb) noexcept
{
    // The larger of the two is the range in effect, so a raised user range counts even before the
    // display has caught up.
    const float e = std::max (userRangeDb, displayedRangeDb);
    // With 6 dB in effect, a need of 6.04 changes nothing, while 6.1 moves on to 12.
    if (needDb > e + kGrowMarginDb)
        return smallestStepHolding (needDb, userRangeDb);

    // The loop leaves out the last step, which is the fallback and needs no 90 % test.
    float candidate = kLevelRangeSteps.back();
    for (size_t i = 0; i + 1 < kLevelRangeSteps.size(); ++i)
    {
        const float s = kLevelRangeSteps[i];
        if (allowedStep (s, userRangeDb) && needDb <= kShrinkShare * s + kEpsilon)
        {
            candidate = s;
            break;
        }
    }
    // A candidate that is not smaller is dropped. At 6 dB a need of 5.8 is over 90 % of 6 and
    // finds 12, yet the display stays at 6. Between shrinking to a step at 90 % of it and growing
    // past its edge lies a band where nothing changes, so a curve hovering near an edge does not
    // make the range jump back and forth.
    return candidate < e - kEpsilon ? candidate : e;
}

// Takes no account of the range shown before, so the 90 % rule does not apply: picking 6 with a
// need of 5.8 gives 6 at once, even if the display stood at 12.
float displayedRangeForChoice (float needDb, float userRangeDb) noexcept
{
    return needDb > userRangeDb + kGrowMarginDb ? smallestStepHolding (needDb, userRangeDb) : userRangeDb;
}

float gainOnlyExtentDb (const std::array<std::array<float, 1024>, kCurveBands>& bandDb,
                        const std::array<int, kCurveBands>& types) noexcept
{
    std::array<float, 1024> sum{};
    for (int b = 0; b < kCurveBands; ++b)
    {
        if (!bandControlsFor (types[(size_t) b]).gainType)
            continue;
        const auto& row = bandDb[(size_t) b];
        // The rows are added with their signs and the magnitude is taken afterwards, so +6 dB and
        // -6 dB at the same point cancel instead of widening the display.
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += row[i];
    }
    float extent = 0.0f;
    for (const float v : sum)
        extent = std::max (extent, std::abs (v));
    return extent;
}

float RangeGlide::step (float targetDb, double nowSeconds) noexcept
{
    // The clock starts at -1, so the first update has no elapsed time and jumps, even if jumpTo
    // was called before it.
    const double dt = lastUpdateSeconds > 0.0 ? nowSeconds - lastUpdateSeconds : 0.0;
    lastUpdateSeconds = nowSeconds;
    // The share of the remaining distance covered depends on elapsed time, not on the number of
    // updates: about 63 % after 0.16 s and 86 % after 0.32 s. A clock that runs backwards also
    // ends in a jump.
    if (dt <= 0.0 || !primed)
        jumpTo (targetDb);
    else
        smoothedDb += (float) (1.0 - std::exp (-dt / kTimeConstantSeconds)) * (targetDb - smoothedDb);
    return smoothedDb;
}

//==============================================================================
float curveDbLabelStep (float rangeDb) noexcept
{
    if (rangeDb == 0.0f)
        return 1.0f;
    const float r = std::abs (rangeDb);
    // These ranges are looked up before the divisor search. For 30 the search would stop at 6,
    // since 30 / 6 = 5, where the table wants 10.
    constexpr std::pair<float, float> kMeasured[] = {
        {3.0f, 1.0f}, {6.0f, 1.0f}, {12.0f, 3.0f}, {30.0f, 10.0f}};
    for (const auto& [range, step] : kMeasured)
        if (std::abs (r - range) <= 0.001f)
            return step;
    if (r < 2.0f)
        return 1.0f;

    constexpr float kDivisors[] = {30.0f, 24.0f, 20.0f, 15.0f, 12.0f, 10.0f,
                                   8.0f,  6.0f,  5.0f,  4.0f,  3.0f,  2.0f};
    // Divisors run from large to small, so the first hit is the largest. For 18, 4 gives 4.5 and
    // is refused, then 3 gives 6 and is taken; 7 finds none and falls back to 1.
    for (const float d : kDivisors)
    {
        const float n = r / d;
        if (n >= 4.0f && std::abs (n - std::round (n)) <= 0.0001f)
            return d;
    }
    return 1.0f;
}

std::vector<DbTick> curveDbTicks (float topDb, float bottomDb, float displayedRangeDb)
{
    std::vector<DbTick> ticks;
    const float step = curveDbLabelStep (displayedRangeDb > 0.0f ? displayedRangeDb : topDb);
    if (step <= 0.0f)
        return ticks;

    // The slack keeps a tick that lies on an edge when the division lands a hair beyond it. For
    // -12 to 12 with a step of 3 the indices run from -4 to 4, giving nine ticks.
    const auto first = (int) std::ceil (bottomDb / step - 0.0001f);
    const auto last = (int) std::floor (topDb / step + 0.0001f);
    for (int i = first; i <= last; ++i)
    {
        const float db = (float) i * step;
        DbTick tick;
        tick.db = db;
        if (std::abs (db) < kEpsilon)
            tick.label = "0";
        else
            tick.label = (db > 0.0f ? "+" : "") + juce::String (std::lround (db));
        ticks.push_back (tick);
    }
    return ticks;
}

//==============================================================================
int nearestNode (const std::array<juce::Point<float>, kCurveBands>& nodes,
                 const std::array<bool, kCurveBands>& active, juce::Point<float> p,
                 float maxDistanceSq) noexcept
{
    int best = -1;
    // Starting from the allowed distance lets one comparison test both the radius and the nearest
    // node; a node exactly on the radius still counts.
    float bestSq = maxDistanceSq;
    for (int b = 0; b < kCurveBands; ++b)
    {
        if (!active[(size_t) b])
            continue;
        const auto d = nodes[(size_t) b] - p;
        const float sq = d.x * d.x + d.y * d.y;
        if (sq <= bestSq)
        {
            best = b;
            bestSq = sq;
        }
    }
    return best;
}

int nextActiveBand (const std::array<bool, kCurveBands>& active, int current, int step) noexcept
{
    // With nothing selected, the start is set so that the first step lands on band 0 going forward
    // and on band 23 going backward.
    const int start = current < 0 ? (step > 0 ? -1 : 0) : current;
    for (int k = 1; k <= kCurveBands; ++k)
    {
        // Adding two full rounds keeps the dividend positive, as % keeps the sign in C++: from 0
        // backward, 47 % 24 gives 23. The last pass returns to the current band, so a lone active
        // band finds itself.
        const int b = (start + k * step + 2 * kCurveBands) % kCurveBands;
        if (b >= 0 && active[(size_t) b])
            return b;
    }
    return -1;
}

juce::Colour curveColourFor (int placement) noexcept
{
    // Placements with a colour count from 1, hence the index less one; 0 and values past the table
    // get the neutral colour.
    return placement >= 1 && placement <= (int) kPlacementColours.size()
               ? kPlacementColours[(size_t) placement - 1]
               : kCurveRestNeutral;
}

//==============================================================================
juce::String formatBandAccessibleName (int band, qb::FilterType type, double freqHz)
{
    // A type outside the name table falls back to the first name instead of reading past the end.
    const int t = juce::isPositiveAndBelow ((int) type, kTypeNames.size()) ? (int) type : 0;
    return "Band " + juce::String (band + 1) + " - " + kTypeNames[t] + ", " + units::hertz (freqHz);
}

juce::String dragChipText (double freqHz, double gainDb)
{
    return units::hertz (freqHz) + "  " + formatGain (gainDb);
}

juce::String deltaBadgeText (int soloBand, int auditionBand, bool globalDelta)
{
    const auto prefix = kBadgeMark + "  ";
    if (soloBand >= 0)
        return prefix + "BAND SOLO " + kMiddleDot + " BAND " + juce::String (soloBand + 1);
    if (auditionBand >= 0)
        return prefix + "TRUE DELTA " + kMiddleDot + " BAND " + juce::String (auditionBand + 1);
    if (globalDelta)
        return prefix + "TRUE DELTA " + kMiddleDot + " ALL BANDS";
    return {};
}

juce::String deltaBadgeTooltip (int soloBand, int auditionBand, bool globalDelta)
{
    // The order of these tests must match deltaBadgeText, or the tooltip would describe something
    // other than the badge names.
    if (soloBand >= 0)
        return "Band " + juce::String (soloBand + 1) + " plays alone while the mouse button is held";
    if (auditionBand >= 0)
        return "Click to end the delta audition of band " + juce::String (auditionBand + 1);
    if (globalDelta)
        return "Click to switch the all-band delta off";
    return {};
}

juce::String multiDeleteText (int count)
{
    return juce::String (count) + " bands " + kCross;
}

//==============================================================================
std::optional<juce::Rectangle<float>> clearOfFixedAreas (juce::Rectangle<float> area,
                                                         const std::vector<juce::Rectangle<float>>& fixed,
                                                         juce::Rectangle<float> bounds, float gap)
{
    // Only top and bottom are checked against the bounds, since the area never moves sideways
    // here. A place exactly `gap` away merely touches the widened rectangle, which juce does not
    // count as intersecting.
    const auto fits = [&] (juce::Rectangle<float> r)
    {
        if (r.getY() < bounds.getY() || r.getBottom() > bounds.getBottom())
            return false;
        return std::none_of (fixed.begin(), fixed.end(),
                             [&] (juce::Rectangle<float> f) { return r.intersects (f.expanded (gap)); });
    };
    if (fits (area))
        return area;

    // Just below or just above one of the fixed parts, the nearest that is clear of all.
    std::optional<juce::Rectangle<float>> best;
    // The nearest free place always borders a fixed part, so two candidates per part are enough.
    // An area at y 10, 20 high, over a part from 0 to 24 with a gap of 4 tries 28 and -24.
    for (const auto& f : fixed)
        for (const float y : {f.getBottom() + gap, f.getY() - gap - area.getHeight()})
        {
            const auto candidate = area.withY (y);
            if (fits (candidate) &&
                (!best || std::abs (y - area.getY()) < std::abs (best->getY() - area.getY())))
                best = candidate;
        }
    return best;
}

PennantPlacementResult placePennant (juce::Point<float> node, juce::Point<int> size, float heightAtShow,
                                     juce::Rectangle<float> plot, bool onLeft,
                                     const std::vector<juce::Rectangle<float>>& fixed)
{
    constexpr float kGap = 32.0f, kFlipBackMargin = 24.0f;
    const auto w = (float) size.x;
    // A height below zero would make the clamp of the anchor further down invalid.
    const auto h = (float) std::max (size.y, 0);

    const float room = plot.getRight() - node.x;
    const float need = kGap + w;
    // For a panel 200 wide, need is 232: it flips left below that room and returns only above 256,
    // so a node dragged along the limit does not make it hop.
    if (!onLeft && need > room)
        onLeft = true;
    else if (onLeft && room > need + kFlipBackMargin)
        onLeft = false;

    const auto placedOn = [&] (bool left)
    {
        float x = left ? node.x - kGap - w : node.x + kGap;
        float y = node.y - 0.5f * heightAtShow;
        // The inner max lets the left edge win when the panel is wider than the plot; the next
        // line does the same for the top.
        x = x < plot.getX() ? plot.getX() : std::min (x, std::max (plot.getRight() - w, plot.getX()));
        y = y < plot.getY() ? plot.getY() : std::min (y, std::max (plot.getBottom() - h, plot.getY()));
        return juce::Rectangle<float> (x, y, w, h);
    };

    auto bounds = placedOn (onLeft);
    if (const auto clear = clearOfFixedAreas (bounds, fixed, plot, kFixedAreaGap))
    {
        bounds = *clear;
    }
    else if (const auto otherSide = clearOfFixedAreas (placedOn (!onLeft), fixed, plot, kFixedAreaGap))
    {
        // The side changes with the bounds, because the anchor below and the caller's next call
        // both rely on it.
        bounds = *otherSide;
        onLeft = !onLeft;
    }

    PennantPlacementResult result;
    result.bounds = bounds;
    // The tip sits on the edge facing the node, level with it unless the panel was held or moved
    // away; then it stops at the panel's nearest corner.
    result.anchor = {onLeft ? bounds.getRight() : bounds.getX(),
                     std::clamp (node.y, bounds.getY(), bounds.getBottom())};
    result.onLeft = onLeft;
    return result;
}

float pennantAlpha (double sinceActivityMs) noexcept
{
    constexpr double kHoldMs = 700.0, kFadeMs = 150.0;
    if (sinceActivityMs <= kHoldMs)
        return 1.0f;
    // At 775 ms half the fade has passed and the result is 0.5; from 850 ms on it stays 0.
    return (float) std::max (0.0, 1.0 - (sinceActivityMs - kHoldMs) / kFadeMs);
}

juce::Rectangle<float> deltaBadgeBounds (float textWidth, int viewWidth) noexcept
{
    const int w = (int) std::ceil (textWidth) + 20;
    return {(float) ((viewWidth - w) / 2), 8.0f, (float) w, 24.0f};
}

juce::Rectangle<float> bypassPillBounds (float textWidth, juce::Point<int> viewSize) noexcept
{
    const int w = (int) std::ceil (textWidth) + 32;
    return {(float) ((viewSize.x - w) / 2), (float) ((viewSize.y - 26) / 2), (float) w, 26.0f};
}

juce::Rectangle<int> multiDeletePillBounds (juce::Rectangle<float> nodes, int width,
                                            juce::Point<int> viewSize) noexcept
{
    constexpr int kHeight = 22;
    const auto right = (int) nodes.getRight();
    const auto top = (int) nodes.getY();
    // Both branches keep x at 4 or more. In a view 800 wide, a pill of 90 beside nodes ending at
    // 760 gets min (768, 706) = 706 and ends 4 px before the edge.
    const int x = right < -4 ? 4 : std::min (right + 8, std::max (viewSize.x - width, 8) - 4);
    // With nodes starting at 100 the pill spans 70 to 92, 8 px above them.
    const int y = top < 34 ? 4 : std::min (top - 30, std::max (viewSize.y, 30) - 26);
    return {x, y, width, kHeight};
}

juce::Rectangle<float> dragChipBounds (juce::Point<float> anchor, float width,
                                       juce::Rectangle<float> plot) noexcept
{
    constexpr float kHeight = 22.0f, kOffset = 10.0f, kAbove = 32.0f, kMargin = 2.0f;

    float x = anchor.x + kOffset;
    // The chip changes sides only if it fits there. With a plot from 0 to 800 and a width of 100,
    // an anchor at 750 would end at 860, so x becomes 640.
    if (x + width > plot.getRight() - kMargin && anchor.x - kOffset - width >= plot.getX() + kMargin)
        x = anchor.x - kOffset - width;
    float y = anchor.y + kOffset;
    // The 32 px are the chip's height plus the 10 px offset, so it keeps the same distance above
    // as below.
    if (y + kHeight > plot.getBottom() - kMargin && anchor.y - kAbove >= plot.getY() + kMargin)
        y = anchor.y - kAbove;

    // Inside the plot less the margin; where it does not fit, the left or top edge wins.
    x = std::max (plot.getX() + kMargin, std::min (x, plot.getRight() - kMargin - width));
    y = std::max (plot.getY() + kMargin, std::min (y, plot.getBottom() - kMargin - kHeight));
    return {x, y, width, kHeight};
}

} // namespace qb::ui::model
