/*
 * Limits a reported reduction to the bar's scale and paints the stored value.
 */
#include "rack/editor/GrBar.h"

#include "foundation/ui/MeterPainters.h"

#include <cmath>

namespace qb::rack::ui
{
GrBar::GrBar (const qb::ui::Theme& t)
    : theme (t)
{
    setInterceptsMouseClicks (false, false);
}

GrBar::~GrBar() = default;

float GrBar::shownValue (float reportedDb) noexcept
{
    // NaN fails both comparisons inside jlimit and would come out unchanged, so it is caught
    // first.
    if (std::isnan (reportedDb))
        return 0.0f;
    return juce::jlimit (0.0f, kFullScaleDb, reportedDb);
}

void GrBar::paint (juce::Graphics& g)
{
    qb::ui::meter::paintGrBar (g, getLocalBounds().toFloat(), theme, valueDb, 0.0f, kFullScaleDb);
}

} // namespace qb::rack::ui
