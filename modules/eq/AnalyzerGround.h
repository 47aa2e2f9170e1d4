#pragma once

namespace qb::ui::model
{
/** The EQ analyzer's background variant. */
enum AnalyzerGround : int
{
    Dark = 0,
    Lighter = 1,
};
} // namespace qb::ui::model
