/*
 * Measures the tone and tilt filters from outside, by feeding them sines, constants and
 * alternating samples and comparing the resulting gain with figures worked out by hand. The tone
 * tests configure a stage with `set`, then either run samples through `process` or step a ramp
 * with `advance` and read back the amount and cutoff. Each table row builds a fresh stage, so no
 * filter state carries over from one row to the next.
 */
#include "modules/delay/ToneStage.h"

#include <gtest/gtest.h>
#include <numbers>

#include <cmath>

namespace
{

/** Steady-state gain in dB of a sine through a stage, measured after a settling time. */
template<typename Process>
double sineGainDb (Process&& process, double frequency, double sampleRate)
{
    // Half a second each: at 48000 Hz that is 24000 samples, or 50 whole cycles of 100 Hz. Whole
    // cycles keep a partial one from skewing the energy ratio, so new test frequencies should be
    // even numbers of hertz.
    const int settle = (int) sampleRate / 2, measure = (int) sampleRate / 2;
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const auto x = std::sin (2.0 * std::numbers::pi * frequency * n / sampleRate);
        const auto y = process (x);
        if (n >= settle)
        {
            inEnergy += x * x;
            outEnergy += y * y;
        }
    }
    return 10.0 * std::log10 (outEnergy / inEnergy);
}

TEST (DelayToneStage, ButterworthResponsesMatchTheirDesign)
{
    // The 5000 Hz low-pass figure includes the frequency warping of a digital filter.
    // tan(π·5000/48000) / tan(π·1000/48000) is about 5.18, and 10·log10(1 + 5.18^4) gives 28.6 dB,
    // where the plain ratio of 5 would give 28.0.
    struct Row
    {
        bool highPass;
        double frequency, expectedDb, toleranceDb;
    };
    // Tolerances: the measurement is an energy ratio over whole cycles (about 1e-4 dB of
    // error) except deep in the stopband, where the figure itself is quoted to 0.1 dB.
    const Row rows[] = {
        {false, 100.0, -0.0004, 0.002}, {false, 1000.0, -3.0103, 0.005}, {false, 5000.0, -28.6, 0.15},
        {true, 100.0, -40.0, 0.2},      {true, 5000.0, -0.006, 0.003},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.highPass ? "high-pass " : "low-pass ") +
                      std::to_string (row.frequency));
        qbdelay_m2::ToneStage stage (row.highPass);
        stage.set (1000.0, 48000.0, 1, true);
        EXPECT_NEAR (sineGainDb ([&] (double x) { return stage.process (x, 0); }, row.frequency, 48000.0),
                     row.expectedDb, row.toleranceDb);
    }
}

TEST (DelayToneStage, OffRequestsParkAndRequestsAreLimited)
{
    struct Row
    {
        bool highPass;
        double hz, sampleRate, parkedHz;
    };
    // An off low-pass parks at 0.4 of the sample rate but no higher than 20000 Hz: 0.4 × 44100 =
    // 17640, while 0.4 × 96000 = 38400 is capped. A real request is limited to 0.49 of the rate,
    // 23520 at 48000, and to 1 Hz at the bottom.
    const Row rows[] = {
        {false, 0.0, 44100.0, 17640.0},     {false, 0.0, 96000.0, 20000.0}, {true, 0.0, 48000.0, 20.0},
        {false, 30000.0, 48000.0, 23520.0}, {true, 0.2, 48000.0, 1.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.hz);
        qbdelay_m2::ToneStage stage (row.highPass);
        stage.set (row.hz, row.sampleRate, 1, true);
        EXPECT_NEAR (stage.cutoffHz(), row.parkedHz, 1e-6 * row.parkedHz);
        EXPECT_EQ (stage.currentAmount(), row.hz > 0.0 ? 1.0 : 0.0);
    }
}

TEST (DelayToneStage, AnOffStagePassesTheSignalUnchanged)
{
    // Even a low-pass parked at 19200 Hz would shift the phase of this sine, so equality shows
    // that its output is not heard at all.
    qbdelay_m2::ToneStage stage (false);
    stage.set (0.0, 48000.0, 1, true);
    for (int n = 0; n < 100; ++n)
    {
        const auto x = std::sin (0.3 * n);
        EXPECT_DOUBLE_EQ (stage.process (x, 1), x);
    }
}

TEST (DelayToneStage, SwitchingOnRampsAmountAndCutoffTogether)
{
    qbdelay_m2::ToneStage stage (false);
    stage.set (0.0, 48000.0, 1, true);
    stage.set (1000.0, 48000.0, 480, false);
    // The strict comparisons below start from the parked state, so the first step must already
    // move both values and neither may arrive before step 480.
    double previousAmount = 0.0, previousCutoff = stage.cutoffHz();
    for (int n = 0; n < 480; ++n)
    {
        stage.advance (48000.0);
        EXPECT_GT (stage.currentAmount(), previousAmount);
        EXPECT_LT (stage.cutoffHz(), previousCutoff);
        previousAmount = stage.currentAmount();
        previousCutoff = stage.cutoffHz();
    }
    EXPECT_EQ (stage.currentAmount(), 1.0);
    EXPECT_NEAR (stage.cutoffHz(), 1000.0, 1e-9);
}

TEST (DelayTiltStage, ShelvesLowsOrHighsByTheTilt)
{
    struct Row
    {
        double tiltDb, sampleRate, dcGain, nyquistGain;
    };
    // The tilt only ever cuts in these rows: +6 dB lowers the lows to 10^(-6/20) = 0.501187 and
    // leaves the top at 1, and -6 dB does the reverse.
    const Row rows[] = {
        {6.0, 48000.0, 0.501187, 1.0},
        {-6.0, 48000.0, 1.0, 0.501187},
        {0.0, 48000.0, 1.0, 1.0},
        {3.0, 22050.0, 0.707946, 1.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.tiltDb);
        qbdelay_m2::TiltStage stage;
        stage.setCoefficients (row.tiltDb, row.sampleRate);
        double dc = 0.0, nyquist = 0.0;
        for (int n = 0; n < 20000; ++n)
            dc = stage.process (1.0, 0);
        // Alternating signs make a tone at half the sample rate. Only the last, settled output is
        // kept, and its sign depends on where the loop stops, hence the absolute value below.
        for (int n = 0; n < 20000; ++n)
            nyquist = stage.process (n % 2 == 0 ? 1.0 : -1.0, 1);
        EXPECT_NEAR (dc, row.dcGain, 1e-5);
        EXPECT_NEAR (std::abs (nyquist), row.nyquistGain, 1e-5);
    }
}
} // namespace
