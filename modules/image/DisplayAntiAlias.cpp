/*
 * Low-passes the stereo output ahead of decimation with a cascade of second-order filters. prepare
 * designs the cascade for a pair of rates, and run then carries every sample through it, keeping
 * each channel's states in the sections between calls so that consecutive blocks join without a
 * step. Where no filter is needed the cascade stays empty and run returns without touching its
 * outputs, so active tells whether they hold anything.
 */
#include "modules/image/DisplayAntiAlias.h"

#include "foundation/dsp/Finite.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace qb::image
{
namespace
{
float cleaned (float x) noexcept
{
    return qb::dsp::clampedFiniteOrZero (x, 4.0f);
}
} // namespace

void DisplayAntiAlias::prepare (double sampleRate, double displayRate)
{
    sections.clear();
    active = sampleRate > 0.0 && displayRate < 0.99 * sampleRate;
    if (!active)
        return;

    // The stop edge mirrors the pass edge about half the display rate, so whatever folds back
    // below passHz on decimation comes from the stop band. At a display rate of 44100 Hz that
    // gives 19845 and 24255 Hz, centred on 22050.
    const auto passHz = static_cast<float> (std::min (0.45 * displayRate, 20000.0));
    const auto stopHz = static_cast<float> (displayRate) - passHz;
    const auto designed = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderEllipticMethod (
        (passHz + stopHz) * 0.5f, sampleRate, static_cast<float> ((stopHz - passHz) / sampleRate), -0.1f,
        -80.0f);

    jassert (designed.size() <= kMaxSections);
    sections.reserve ((size_t) kMaxSections);
    for (auto* coefficients : designed)
    {
        const auto order = coefficients->getFilterOrder();
        if ((int) sections.size() == kMaxSections || order < 1 || order > 2)
            continue;

        // Raw coefficients, normalised by a0: b0 b1 b2 a1 a2, or b0 b1 a1 for a first-order
        // section (which runs as a second-order one with b2 = a2 = 0).
        const auto* c = coefficients->getRawCoefficients();
        Section section;
        section.b0 = c[0];
        section.b1 = c[1];
        if (order == 2)
        {
            section.b2 = c[2];
            section.a1 = c[3];
            section.a2 = c[4];
        }
        else
        {
            section.a1 = c[2];
        }
        sections.push_back (section);
    }
}

void DisplayAntiAlias::run (const float* left, const float* right, int n) noexcept
{
    const auto count = sections.size();
    if (n <= 0 || count == 0)
        return;

    // States in locals for the length of the call (the outputs could otherwise alias them).
    std::array<float, kMaxSections> l1{}, l2{}, r1{}, r2{};
    for (size_t k = 0; k < count; ++k)
    {
        l1[k] = sections[k].s1[0];
        l2[k] = sections[k].s2[0];
        r1[k] = sections[k].s1[1];
        r2[k] = sections[k].s2[1];
    }

    const auto resetChannel = [&] (std::array<float, kMaxSections>& s1, std::array<float, kMaxSections>& s2)
    {
        s1.fill (0.0f);
        s2.fill (0.0f);
    };

    for (int i = 0; i < n; ++i)
    {
        auto xl = cleaned (left[i]);
        auto xr = right != nullptr ? cleaned (right[i]) : 0.0f;

        for (size_t k = 0; k < count; ++k)
        {
            const auto& s = sections[k];
            const auto yl = s.b0 * xl + l1[k];
            const auto yr = s.b0 * xr + r1[k];
            // Each first state takes in the old second state, so it has to be updated before l2
            // and r2 are overwritten.
            l1[k] = s.b1 * xl - s.a1 * yl + l2[k];
            r1[k] = s.b1 * xr - s.a1 * yr + r2[k];
            l2[k] = s.b2 * xl - s.a2 * yl;
            r2[k] = s.b2 * xr - s.a2 * yr;
            xl = yl;
            xr = yr;
        }

        // A non-finite value would circulate through the feedback for good, so the channel's
        // states are zeroed; the other channel keeps its own.
        if (std::isfinite (xl))
        {
            leftOut[(size_t) i] = xl;
        }
        else
        {
            resetChannel (l1, l2);
            leftOut[(size_t) i] = 0.0f;
        }

        if (std::isfinite (xr))
        {
            rightOut[(size_t) i] = xr;
        }
        else
        {
            resetChannel (r1, r2);
            rightOut[(size_t) i] = 0.0f;
        }
    }

    for (size_t k = 0; k < count; ++k)
    {
        sections[k].s1 = {l1[k], r1[k]};
        sections[k].s2 = {l2[k], r2[k]};
    }
}

void DisplayAntiAlias::resetState() noexcept
{
    // The coefficients stay, so the filter can go on without another prepare.
    for (auto& section : sections)
        section.s1 = section.s2 = {};
}

} // namespace qb::image
