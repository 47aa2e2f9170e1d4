/*
 * Checks the stage that applies per-sample decibel gains to audio in place and, where the amount
 * and the reduction both call for drive, adds saturation and a DC blocker. The tests call
 * applyGainAndColor with a buffer, host-rate gains, an oversampling factor, amount and character,
 * then read the buffer and the returned measure of added signal. A ColorStage must be prepared at
 * the rate the buffer runs at, and it carries filter state from call to call.
 */
#include "modules/comp/ColorStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using qb::comp::dsp::applyGainAndColor;
using qb::comp::dsp::ColorStage;
namespace detail = qb::comp::dsp::color_detail;
} // namespace

TEST (CompColorStage, CompensationInterpolatesTheTable)
{
    struct Row
    {
        const char* label;
        float a, character, expected;
    };
    // Between table points the result is linear: character 0.25 gives (0.7363 + 0.6517) / 2 =
    // 0.6940, and a = 0.375 gives 0.8220.
    const Row rows[] = {
        {"full drive, character -1", 1.0f, -1.0f, 1.0045785f},
        {"full drive, character +1", 1.0f, 1.0f, 0.27974585f},
        {"3 dB of reduction at full amount, character 0", 0.5f, 0.0f, 0.73633033f},
        {"character 0.25 sits halfway between columns 0 and 0.5", 0.5f, 0.25f,
         0.5f * (0.73633033f + 0.6516811f)},
        {"between rows", 0.375f, 0.0f, 0.5f * (0.90760756f + 0.73633033f)},
        {"no drive", 0.0f, 0.3f, 1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_NEAR (detail::compensation (row.a, row.character), row.expected, 1e-6f);
    }
}

TEST (CompColorStage, WithoutDriveTheStageIsAPureGain)
{
    ColorStage stage;
    stage.prepare (48000.0);
    std::vector<float> x{0.5f, -0.25f, 0.1f, 0.9f};
    const std::vector<float> gains{-6.0f, -6.0f, 0.0f, -200.0f};

    // Amount 0: gain only, whatever the reduction.
    auto y = x;
    EXPECT_EQ (applyGainAndColor (y.data(), 4, gains.data(), 4, 1, 0.0f, 0.0f, stage), 0.0);
    // -6 dB is a factor of 10^(-6/20), about 0.501, so 0.5 becomes about 0.2506.
    EXPECT_NEAR (y[0], 0.5f * std::pow (10.0f, -0.3f), 1e-6f);
    EXPECT_EQ (y[2], 0.1f);
    EXPECT_EQ (y[3], 0.0f); // −100 dB or below is silence

    // No reduction: untouched at full amount.
    const std::vector<float> unity (4, 0.0f);
    y = x;
    applyGainAndColor (y.data(), 4, unity.data(), 4, 1, 1.0f, 1.0f, stage);
    EXPECT_EQ (y, x);
    // Undriven samples leave no history behind for a later driven one to pick up.
    EXPECT_EQ (stage.lastInput, 0.0);
}

TEST (CompColorStage, DcBlockerRemovesAnOffsetOnlyWhileDriven)
{
    ColorStage stage;
    stage.prepare (48000.0);
    // exp(-2π · 5 / 48000) = 0.9993457. The tolerance is tight enough to reject the linear
    // approximation 0.9993455.
    EXPECT_NEAR (stage.dcCoeff, 0.9993457, 1e-7);

    const int n = 48000;
    std::vector<float> driven (n, 0.2f), gains (n, -6.0f);
    applyGainAndColor (driven.data(), n, gains.data(), n, 1, 1.0f, 0.0f, stage);
    EXPECT_LT (std::abs (driven.back()), 1e-4f); // ~30 time constants of the 5 Hz high-pass

    // The same stage still holds state from the driven run, yet zero reduction must return the
    // input exactly.
    std::vector<float> undriven (n, 0.2f), none (n, 0.0f);
    applyGainAndColor (undriven.data(), n, none.data(), n, 1, 1.0f, 0.0f, stage);
    EXPECT_EQ (undriven.back(), 0.2f);
}

TEST (CompColorStage, OversampledPathInterpolatesTheGainInDecibels)
{
    ColorStage stage;
    // The buffer holds four samples per host sample, so the stage is prepared at 192 kHz.
    stage.prepare (4 * 48000.0);
    const std::vector<float> gains{0.0f, -8.0f};
    std::vector<float> up (8, 1.0f);
    applyGainAndColor (up.data(), 8, gains.data(), 2, 4, 0.0f, 0.0f, stage);
    // k = 2 sits halfway between the two host samples: −4 dB; past the last one the gain holds.
    EXPECT_NEAR (up[2], std::pow (10.0f, -4.0f / 20.0f), 1e-6f);
    // k = 7 maps to host position 1.75, beyond the last gain at index 1, so -8 dB is held.
    EXPECT_NEAR (up[7], std::pow (10.0f, -8.0f / 20.0f), 1e-6f);
}

TEST (CompColorStage, SaturationAddsMeasurableHarmonicsAtFullDrive)
{
    ColorStage stage;
    stage.prepare (48000.0);
    const int n = 4800;
    std::vector<float> y (n), gains (n, -12.0f);
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = 0.8f * (float) std::sin (2.0 * 3.14159265358979 * 100.0 * i / 48000.0);
    // The return value must be strictly positive here, while the amount 0 case above requires
    // exactly 0.
    const double added = applyGainAndColor (y.data(), n, gains.data(), n, 1, 1.0f, 0.0f, stage);
    EXPECT_GT (added, 0.0);
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));
}
