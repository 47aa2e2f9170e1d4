/*
 * Moves level records from the processor's ring into display columns, and holds the arithmetic
 * that turns decibels into plot positions and a compressor setting into a gain curve. pullHistory
 * reads while the writer may still be running: it copies a batch, looks at the write count again
 * and leaves out records that may have been overwritten meanwhile. The remaining functions keep no
 * state between calls.
 */
#include "modules/comp/ui/LevelHistoryModel.h"

#include "foundation/ui/ColourContrast.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include <array>
#include <atomic>
#include <cmath>

namespace qb::comp::ui::model
{
namespace
{
constexpr float kPlotMargin = 6.0f;
constexpr float kScaleMargin = 34.0f;
constexpr float kFloorDb = -60.0f;
constexpr float kRangeDb = 60.0f;
constexpr float kGrFullScaleDb = 24.0f;
constexpr float kSilenceDb = -200.0f;
} // namespace

PullResult pullHistory (QuillbrookCompAudioProcessor& processor, HistoryColumns& columns)
{
    using Processor = QuillbrookCompAudioProcessor;
    constexpr auto ring = static_cast<std::uint64_t> (Processor::kHistorySize);

    PullResult result;
    const auto sampleRate = processor.historySampleRate.load (std::memory_order_relaxed);
    // Written as a negation so that NaN is turned away along with zero and negative rates; the
    // rate is a divisor below.
    if (!(sampleRate > 0.0))
        return result;

    std::array<Processor::LevelRecord, kBatchRecords> batch;
    for (;;)
    {
        const auto written = processor.historyWriteCount.load (std::memory_order_acquire);
        const auto read = processor.historyReadCount;
        if (written <= read)
            break;

        // A reader more than one ring behind skips to the oldest record still held. With a ring of
        // 1000, 2500 written and 1200 read, it starts at 1500.
        const auto start = written - read > ring ? written - ring : read;
        const auto count = static_cast<int> (std::min<std::uint64_t> (written - start, kBatchRecords));
        for (int i = 0; i < count; ++i)
            batch[static_cast<size_t> (i)] = processor.historyRecord (start + static_cast<std::uint64_t> (i));
        processor.historyReadCount = start + static_cast<std::uint64_t> (count);
        ++result.batches;

        // The copies above must be done before the writer's progress is looked at again.
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto writtenNow = processor.historyWriteCount.load (std::memory_order_acquire);

        if (result.batches == kMaxBatchesPerTick)
            break;

        for (int i = 0; i < count; ++i)
        {
            const auto index = start + static_cast<std::uint64_t> (i);
            // With a ring of 1000 and 2600 written, the next record, 2600, reuses the slot of
            // 1600, so index 1600 is already doubtful; hence <= and not <. The first test keeps
            // the unsigned subtraction from wrapping.
            if (writtenNow >= ring && index <= writtenNow - ring)
                continue; // its slot may be holding a newer record by now

            const auto& record = batch[static_cast<size_t> (i)];
            if (record.numSamples <= 0 || columns.size() == 0)
                continue;
            // Each record is weighted by its duration in seconds: 480 samples at 48000 Hz count as
            // 0.01.
            columns.add ({record.inputDb, record.outputDb, record.grDb, record.detectorDb},
                         static_cast<double> (record.numSamples) / sampleRate);
            ++result.merged;
        }
    }
    return result;
}

juce::Rectangle<float> plotAreaFor (juce::Rectangle<int> bounds)
{
    const auto b = bounds.toFloat();
    // The wider margin on the right leaves room for the scale. Bounds of 400 × 200 give a 360 ×
    // 188 plot at (6, 6).
    return {b.getX() + kPlotMargin, b.getY() + kPlotMargin,
            std::max (0.0f, std::max (0.0f, b.getWidth() - kPlotMargin) - kScaleMargin),
            std::max (0.0f, std::max (0.0f, b.getHeight() - kPlotMargin) - kPlotMargin)};
}

int columnCountFor (float plotWidth) noexcept
{
    return std::clamp (static_cast<int> (plotWidth), kMinColumns, kMaxColumns);
}

float PlotMapping::yOf (double db) const noexcept
{
    const auto bottom = static_cast<double> (plot.getBottom());
    // In that plot −15 dB lies 45/60 of the way up, at 194 − 141 = 53.
    const auto y = bottom - ((db - kFloorDb) / kRangeDb) * static_cast<double> (plot.getHeight());
    return static_cast<float> (std::clamp (y, static_cast<double> (plot.getY()), bottom));
}

float PlotMapping::grY (float grDb) const noexcept
{
    // Gain reduction is a positive amount hanging down from the top edge: 6 dB covers a quarter of
    // the height.
    return plot.getY() + std::clamp (grDb / kGrFullScaleDb, 0.0f, 1.0f) * plot.getHeight();
}

float PlotMapping::curveX (float db) const noexcept
{
    return plot.getX() +
           std::clamp ((db - kFloorDb) / kRangeDb, 0.0f, 1.0f) * kCurveWidthShare * plot.getWidth();
}

float PlotMapping::thresholdAt (float y) const noexcept
{
    if (plot.getHeight() <= 0.0f)
        return kFloorDb;
    // The inverse of yOf within the plot: y = 53 gives −15 dB again.
    const auto db = ((plot.getBottom() - y) / plot.getHeight()) * kRangeDb + kFloorDb;
    return std::clamp (db, kFloorDb, 0.0f);
}

float curveGainDb (float x, float thresholdDb, float ratio, float kneeDb, float rangeDb) noexcept
{
    if (!std::isfinite (x))
        x = kSilenceDb;
    if (!std::isfinite (thresholdDb))
        thresholdDb = kSilenceDb;
    // An unusable knee becomes a hard one, and an unusable ratio or range means no reduction.
    const auto knee = std::isfinite (kneeDb) && kneeDb > 0.0f ? kneeDb : 0.0f;
    const auto slope = std::isfinite (ratio) && ratio > 1.0f ? 1.0f - 1.0f / ratio : 0.0f;
    const auto floor = std::isfinite (rangeDb) && rangeDb > 0.0f ? -rangeDb : 0.0f;

    const auto over = x - thresholdDb;
    auto gain = 0.0f;
    if (over <= -knee * 0.5f)
        gain = 0.0f;
    else if (knee > 0.0f && over < knee * 0.5f)
        gain = -slope * (over + knee * 0.5f) * (over + knee * 0.5f) / (2.0f * knee);
    else
        gain = -slope * over;
    // The range limits the cut: with a range of 6, that −9 becomes −6.
    return std::max (gain, floor);
}

TraceColours traceColours (const qb::ui::Theme& theme)
{
    return {theme.textDim, theme.accent, qb::ui::contrast::apartFrom (theme.text, theme.accent)};
}

} // namespace qb::comp::ui::model
