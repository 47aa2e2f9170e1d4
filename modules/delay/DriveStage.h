#pragma once

#include "foundation/dsp/LaneMath.h"
#include "modules/delay/RampedValue.h"

#include <array>
#include <cstdint>

namespace qbdelay_m2
{
/** The Delay's input saturation on its way into the lines (the dry signal is never driven).

    Warm is a level-independent tanh; Grit a biased tanh between a 1.5 kHz pre-emphasis shelf
    and its exact inverse. The shape at each drive amount comes from a 33-point schedule made
    once per sample rate (process-wide cache of eight rates, guarded by a mutex taken only in
    prepare). The nonlinearity uses first-order antiderivative smoothing and, below 176.4 kHz,
    runs at twice or four times the rate between elliptic half-band filters.

    prepare runs off the audio thread; frames run on the audio thread without allocation. */
class DriveStage
{
public:
    /** One point of the schedule. */
    struct StagedPoint
    {
        double preGain = 1.0, warmMakeup = 1.0, gritMakeup = 1.0;
        double shelfB0 = 1.0, shelfB1 = 0.0, shelfA1 = 0.0;
        double bias = 0.0, tanhBias = 0.0;
    };

    static constexpr int kPoints = 33;
    static constexpr int kMaxCoefficients = 12;
    using Schedule = std::array<StagedPoint, kPoints>;

    /** A polyphase half-band design: first-order allpass coefficients, even ones forming
        chain 0 and odd ones chain 1. */
    struct Halfband
    {
        double coefficients[kMaxCoefficients]{};
        int count = 0;
    };

    /** The memories of one half-band filter (input and output per coefficient), for one
        signal (double) or for the left and right channels side by side (Lane). */
    template<typename Sample>
    struct BasicHalfbandState
    {
        Sample x[kMaxCoefficients]{};
        Sample y[kMaxCoefficients]{};
    };
    using HalfbandState = BasicHalfbandState<double>;

    /** Left and right side by side: the two channels run through identical filters at once. */
    using Lane = qb::dsp::lanemath::Lane;

    struct Pair
    {
        double left, right;
    };

    /** One memory of the Warm and the clean down-samplers side by side (Warm pair, then clean
        pair): the two run through the same designs, so they filter together. */
    struct WarmCleanPair
    {
        Lane warm{}, clean{};
    };

    /** Builds or fetches the schedule for the rate, designs the half-bands and zeroes every
        memory. Off the audio thread. */
    void prepare (double sampleRate);

    /** One frame. drive and grit are the ramped amounts (0..1), levelGain the follower gain,
        onRamp the drive-on ramp (advanced here; modes 4 and 5 fade the whole stage with it),
        aaMode 1, 4 or 5, frame the core's frame count (to notice frames the stage missed). */
    Pair process (double inLeft, double inRight, double drive, double grit, double levelGain,
                  RampedValue& onRamp, int aaMode, std::uint64_t frame) noexcept;

    /** Zeroes every anti-aliasing memory. */
    void resetAa() noexcept;

    /** Zeroes every memory of both paths (clears). */
    void resetAll() noexcept;

    const Schedule& schedule() const noexcept { return points; }
    const Halfband& firstStage() const noexcept { return stage1; }
    const Halfband& secondStage() const noexcept { return stage2; }

    /** Fills the coefficients of an elliptic half-band for a transition width (fraction of
        the sample rate) and 100 dB stopband; returns their count. */
    static int designHalfband (double transition, Halfband& design) noexcept;

    /** The schedule for a rate, computed by simulation (no cache). */
    static Schedule computeSchedule (double sampleRate);

    /** Number of schedules computed by simulation so far in this process (cache misses). */
    static int scheduleSimulations() noexcept;

    /** One sample into two, through one design. */
    static void upsample (const Halfband& design, HalfbandState& state, double x, double& even,
                          double& odd) noexcept;

    /** Two samples into one, through one design. */
    static double downsample (const Halfband& design, HalfbandState& state, double s0, double s1) noexcept;

private:
    struct Antiderivative
    {
        Lane previous{};   // previous argument (without the bias on the Grit path)
        Lane previousF{};  // its antiderivative
        double bias = 0.0; // the bias previousF was taken with
    };

    struct UpPath
    {
        BasicHalfbandState<Lane> up1, up2;
    };

    struct OversampledPath : UpPath
    {
        BasicHalfbandState<Lane> down1, down2;
    };

    struct WarmCleanDown
    {
        BasicHalfbandState<WarmCleanPair> down1, down2;
    };

    /** Both channels' memories, each member holding left and right. */
    struct Channels
    {
        Lane shelfX{}, shelfY{};
        Antiderivative warm, grit;
        Lane inverseU{}, inverseR{};
        Lane dcX{}, dcY{};
        UpPath warmUp, cleanUp;
        OversampledPath gritOs;
        WarmCleanDown warmCleanDown;
    };

    void interpolate (double drive) noexcept;
    static Lane warmSample (Antiderivative& state, Lane argument) noexcept;
    Lane gritSample (Antiderivative& state, Lane argument) const noexcept;
    void clearWarm() noexcept;
    void clearGrit() noexcept;
    void up (UpPath& path, Lane x, Lane* out, int factor) noexcept;
    Lane down (OversampledPath& path, const Lane* in, int factor) noexcept;
    /** Down-samples the Warm result (when warmRan) and the clean reference; warm untouched
        otherwise. */
    void downWarmClean (const Lane* warmIn, const Lane* cleanIn, bool warmRan, int factor, Lane& warmOut,
                        Lane& cleanOut) noexcept;

    double sampleRate = 0.0;
    double dcCoeff = 0.0;
    Schedule points{};
    StagedPoint point{};
    double pointDrive = -1.0;
    Halfband stage1, stage2;
    Channels channels;
    bool aaActive = false;
    int lastMode = 0;
    bool warmInUse = false, gritInUse = false;
    // True while the Warm path's up-sampler memories equal the clean reference's (both zeroed
    // together and fed the same input since); the Warm path then reuses the clean up-sampling
    // and its own up-sampler memories are not kept.
    bool warmUpSharesClean = true;
    std::uint64_t lastFrame = 0;
    bool everRan = false;
};

} // namespace qbdelay_m2
