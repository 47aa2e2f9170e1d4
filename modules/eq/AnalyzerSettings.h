#pragma once

namespace qb::analysis
{
/** What the spectrum analyzer computes and shows. Note that `source` counts differently from
    `qb::analysis::Source`: 0 "Pre", 1 "Post", 2 "Pre+Post", 3 "Delta". */
struct AnalyzerSettings
{
    int profile = 1;            ///< 0 "Responsive" (FFT 4096), 1 "Balanced" (16384), 2 "High-Res" (32768)
    int source = 2;             ///< 0 "Pre", 1 "Post", 2 "Pre+Post", 3 "Delta"
    int channelMode = 0;        ///< 0 "Combined", 1 "Left/Right", 2 "Mid/Side"
    int slopeComp = 0;          ///< 0 none, 1 3 dB/oct, 2 4.5 dB/oct, 3 6 dB/oct
    double avgSeconds = 0.25;   ///< averaging time in seconds
    bool frozen = false;        ///< no new analysis while set
    double releaseRangeDb = 90; ///< dB a falling average may cover in 3.6 × avgSeconds
};

/** The analysis signals the processor captures. */
enum Source : int
{
    Pre = 0,
    Post = 1,
    Delta = 2,
};

} // namespace qb::analysis
