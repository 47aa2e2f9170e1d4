#include "modules/image/DisplayAntiAlias.h"

#include <algorithm>
#include <cmath>

namespace qb::image
{
void DisplayAntiAlias::prepare (double sampleRate, double displayRate)
{
    leftFilters.clear();
    rightFilters.clear();
    active = sampleRate > 0.0 && displayRate < 0.99 * sampleRate;
    if (!active)
        return;

    const auto passHz = static_cast<float> (std::min (0.45 * displayRate, 20000.0));
    const auto stopHz = static_cast<float> (displayRate) - passHz;
    const auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderEllipticMethod (
        (passHz + stopHz) * 0.5f, sampleRate, static_cast<float> ((stopHz - passHz) / sampleRate), -0.1f,
        -80.0f);

    leftFilters.reserve ((size_t) sections.size());
    rightFilters.reserve ((size_t) sections.size());
    for (auto* coefficients : sections)
    {
        leftFilters.emplace_back (new juce::dsp::IIR::Coefficients<float> (*coefficients));
        rightFilters.emplace_back (new juce::dsp::IIR::Coefficients<float> (*coefficients));
    }
}

void DisplayAntiAlias::runChannel (FilterList& filters, const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        auto x = std::isfinite (in[i]) ? std::clamp (in[i], -4.0f, 4.0f) : 0.0f;
        for (auto& filter : filters)
            x = filter.processSample (x);

        if (std::isfinite (x))
        {
            out[i] = x;
        }
        else
        {
            for (auto& filter : filters)
                filter.reset();
            out[i] = 0.0f;
        }
    }
}

void DisplayAntiAlias::resetState() noexcept
{
    for (auto& filter : leftFilters)
        filter.reset();
    for (auto& filter : rightFilters)
        filter.reset();
}

} // namespace qb::image
