#pragma once

#include "foundation/dsp/Ramps.h"
#include "modules/delay/CoreParameters.h"
#include "modules/delay/CurveBank.h"
#include "modules/delay/DriveStage.h"
#include "modules/delay/ToneStage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbdelay_m2
{
/** The Delay's signal engine: two lines of up to six seconds with feedback, three voices
    (Digital, Tape, Analog), four routings, drive, tone and tilt filters, modulation, ducking
    and an equal-power mix, one stereo frame per call in double precision.

    prepare runs on the thread that prepares the processor while no audio runs; everything else
    runs on the audio thread without allocating or locking, except clear() and clearSilent(),
    which only OR into an atomic word and may come from any thread (the editor's Clear).

    The recursions (filters, allpass chains, lines) keep no denormal guards of their own: frames
    run with flush-to-zero and denormals-are-zero on, which the Delay processor's block and
    processBlock switch on for their duration (juce::ScopedNoDenormals); whoever calls
    processFrame directly does the same. */
class DelayCore
{
public:
    using ToneStage = qbdelay_m2::ToneStage;
    using StagedPoint = DriveStage::StagedPoint;
    using Halfband = DriveStage::Halfband;
    using HalfbandState = DriveStage::HalfbandState;

    /** What the last frame produced besides its output. */
    struct FrameReport
    {
        double wetLeft = 0.0, wetRight = 0.0; // ducked wet signal before the wet gain
        double duckGain = 1.0;                // 1 = no reduction
        bool cleared = false;                 // a clear took effect in this frame
    };

    /** Left and right of one frame (also any other left/right pair inside the core). */
    struct Frame
    {
        double left = 0.0, right = 0.0;
    };

    /** The largest feedback, and the most gain any stored sample is fed back with in total
        however many taps read it (passivity). */
    static constexpr double kMaxFeedback = 0.98;

    /** Allocates nothing; frames are silent until prepare and the first setParameters. */
    DelayCore() noexcept;

    /** Sizes the lines for maxSeconds at sampleRate and resets every state. Throws
        std::invalid_argument for an unusable rate or size; the previous buffers then stay. */
    void prepare (double sampleRate, double maxSeconds);

    /** New settings on the audio thread. True when every field was used as given; false when
        something was kept or limited, and (doing nothing) before prepare. */
    bool setParameters (const Parameters& parameters) noexcept;

    /** Counts prepare and setParameters calls: equal counts mean the settings came from no call
        in between. */
    std::uint64_t settingsGeneration() const noexcept { return settingsCalls; }

    /** True when setParameters with the settings of its last call would change nothing: no tap,
        routing or read-position change is waiting on a running crossfade, so every target
        already stands where those settings put it. */
    bool settingsAtRest() const noexcept
    {
        return initialised && !delayPending && !modePending && !jumpActive && !retargetPending;
    }

    /** One frame, with denormals off (see above). numInputs and numOutputs are 1 or 2 with
        numOutputs >= numInputs; anything else gives silence. With one output the right result
        equals the left. */
    Frame processFrame (double inLeft, double inRight, int numInputs, int numOutputs) noexcept;

    /** Two consecutive frames: the same results as two calls of processFrame (out and the
        report after each), except that a clear request is taken only at the first. Where the
        second frame reads nothing the first one writes, their saturation runs interleaved. */
    void processTwoFrames (const Frame* in, int numInputs, int numOutputs, Frame* out,
                           FrameReport* reports) noexcept;

    /** processFrame over buffers, with denormals off for the call; a missing required input
        buffer gives zeros. */
    void processBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                       std::size_t count, int numInputs, int numOutputs) noexcept;

    /** Requests an audible clear (5 ms fade of the wet output) at the next frame; any thread. */
    void clear() noexcept { clearRequest.fetch_or (1, std::memory_order_relaxed); }

    /** Requests a clear without fade at the next frame; any thread. */
    void clearSilent() noexcept { clearRequest.fetch_or (2, std::memory_order_relaxed); }

    /** One step of the modulation noise (xorshift32), in -1..1. */
    double nextRandom() noexcept;

    const FrameReport& report() const noexcept { return frameReport; }
    const Parameters& parameters() const noexcept { return current; }
    std::size_t lineLength() const noexcept { return lineLeft.size(); }
    double preparedSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return !lineLeft.empty(); }
    const DriveStage& driveStage() const noexcept { return drive; }

    /** The fractional read delay (samples) the character voices used in the last frame. */
    double characterReadPosition (int side) const noexcept
    {
        return side == 0 ? lastReadLeft : lastReadRight;
    }

private:
    struct Taps;

    // Shared by prepare and the frame: the ducking detector's block, its floor and its
    // threshold above the average at no Duck; the modulation noise's seed.
    static constexpr std::int32_t kDuckBlockFrames = 32;
    static constexpr double kDuckFloorDb = -80.0;
    static constexpr double kDuckThresholdDb = 9.0;
    static constexpr std::uint32_t kRandomSeed = 0x21B8DB84u;

    /** The ramped settings of one frame, advanced once at its start. */
    struct FrameControls
    {
        double feedback, dryGain, wetGain, width, duckAmount, tilt, character, motionDepth, driveAmount,
            ageDrive, narrow, rate, grit;
    };

    /** Progress of the routing fade and of the Digital tap fade, 0..1; 1 when none runs. */
    struct Crossfades
    {
        double routing, taps;
    };

    /** Feedback gains per lane of the current and previous routing, and blended by the fade;
        the two routings themselves. */
    struct FeedbackGains
    {
        Frame current, previous;
        double lane[2];
        Mode mode, previousMode;
    };

    /** Weights of the taps read this frame: the Digital tap fade, the character share and the
        jump crossfade. */
    struct ReadWeights
    {
        double taps, character, jump;
    };

    /** What one frame carries from its start to its end. */
    struct FrameState
    {
        double xl, xr;
        FrameControls controls;
        double duckGain, levelGain;
        double position[2], oldPosition[2];
        double jump;
        Crossfades fades;
        FeedbackGains gains;
        aa::CurveBank::Values signals; // feedback pair, wet pair: filtered, then saturated
        DriveStage::Pair driven;
    };

    // A frame in three steps: beginFrame (controls, detectors, read positions, crossfades),
    // readAndDrive (reading the lines, filters, drive), then after the saturation finishFrame.
    [[gnu::always_inline]] inline void beginFrame (FrameState& f, double inLeft, double inRight,
                                                   int numInputs) noexcept;
    [[gnu::always_inline]] inline void readAndDrive (FrameState& f) noexcept;
    [[gnu::always_inline]] inline Frame finishFrame (FrameState& f, int numInputs, int numOutputs) noexcept;
    bool usableLayout (int numInputs, int numOutputs) const noexcept;
    bool readsTwoBack (const FrameState& f) const noexcept;

    // The pieces of one frame, in the order processFrame runs them. Inline and defined in
    // DelayCore_Frame.cpp only (their one caller), so they compile into processFrame.
    inline FrameControls advanceControls() noexcept;
    template<typename Take>
    inline FrameControls takeControls (Take&& take) noexcept;
    inline void detectDucking (double level, double duckAmount) noexcept;
    inline double followDriveLevel (double level) noexcept;
    inline void holdDigitalReads (double* position) noexcept;
    inline void moveCharacterReads (double motionDepth, double* position, double* oldPosition) noexcept;
    inline double advanceJump (bool digital) noexcept;
    inline void advanceModulation (double rate) noexcept;
    inline Crossfades advanceCrossfades() noexcept;
    inline FeedbackGains feedbackGains (double fb, double routing) const noexcept;
    inline void readLines (const ReadWeights& weights, const double* position, const double* oldPosition,
                           const double* gains, double* wet, double* feedback) noexcept;
    inline void filterSignals (const double* feedback, const double* wet, const FrameControls& controls,
                               aa::CurveBank::Values& signals) noexcept;
    inline void finishSignals (double* feedback, double* wet, const FrameControls& controls) noexcept;
    /** The tilt stage when the tilt is on (its coefficients up to date), else null. */
    inline TiltStage* activeTilt (double tilt) noexcept;
    inline void applyCharacterCurves (aa::CurveBank::Values& signals, double ageDrive,
                                      double character) noexcept;
    inline void writeLines (DriveStage::Pair driven, int numInputs, const double* feedback,
                            const FeedbackGains& gains, double routing) noexcept;
    inline void fadeAfterClear (double* wet) noexcept;
    inline Frame routeWet (const double* wet, double width, double routing, const FeedbackGains& gains,
                           int numOutputs) const noexcept;
    inline double duckGain (double duckAmount) noexcept;

    // The pieces of prepare and setParameters (DelayCore.cpp).
    void resetLinesAndFades() noexcept;
    void resetFilters() noexcept;
    void resetRamps() noexcept;
    void resetCharacterReads() noexcept;
    void resetModulation() noexcept;
    void resetDucking() noexcept;
    Parameters sanitised (const Parameters& in, bool& exact) const noexcept;
    void startTapsAndRouting (const std::uint64_t* newDelay, Mode mode) noexcept;
    void changeTaps (const std::uint64_t* newDelay) noexcept;
    void changeRouting (Mode mode) noexcept;
    void setVoiceTargets (const Parameters& p, bool first) noexcept;
    void setReadTargets (const Parameters& p, double rightSeconds, bool first) noexcept;
    void setMixTargets (const Parameters& p, bool first) noexcept;

    void noteControlRamps() noexcept;
    void retargetCharacter (const double targets[2], double motion) noexcept;
    void takeClearRequest() noexcept;
    void resetSignalStates() noexcept;
    void safetyClear() noexcept;
    double modulationFor (int side) const noexcept;
    double characterPosition (double modulation, double base, double& last, bool limit,
                              double depth) const noexcept;
    void addTap (Taps& taps, double position, double weight) const noexcept;
    void addWholeTap (Taps& taps, std::uint64_t delay, double weight) const noexcept;
    double drawFeedback (std::vector<double>& line, std::vector<double>& budget, const Taps& taps,
                         double gain, double& wet) noexcept;
    std::uint64_t delayInSamples (double seconds) const noexcept;

    //==============================================================================
    FrameReport frameReport;
    std::atomic<std::int32_t> clearRequest{0};
    double sampleRate = 0.0;

    // Whole-sample taps of the Digital voice.
    std::uint64_t writeIndex = 0;
    std::uint64_t currentDelay[2]{1, 1}, previousDelay[2]{1, 1}, pendingDelay[2]{1, 1};
    bool delayPending = false;
    std::uint64_t tapFadePosition = 1, tapFadeLength = 1;

    // Routing.
    Mode currentMode = Mode::stereo, previousMode = Mode::stereo, pendingMode = Mode::stereo;
    bool modePending = false;
    std::uint64_t modeFadePosition = 1, modeFadeLength = 1;

    bool initialised = false;
    std::uint64_t settingsCalls = 0;

    std::vector<double> lineLeft, lineRight;
    std::uint64_t filled = 0;

    // Clear fade.
    double lastWet[2]{}, fadeFrom[2]{};
    std::uint64_t fadeLength = 1, fadeRemaining = 0;

    // The cuts and the voice filters, each on the feedback pair (signals 0, 1) and the wet pair
    // (2, 3) at once: both pairs always take the same settings.
    ToneStage lowCut{true}, highCut{false};

    // Feedback gain already drawn from each stored sample (passivity budget).
    std::vector<double> budgetLeft, budgetRight;

    std::uint64_t rampSamples = 1;
    qb::dsp::LinearRamp feedbackRamp, mixRamp, dryGainRamp, wetGainRamp, widthRamp, duckRamp, characterRamp,
        analogRamp, motionRamp, driveRamp, ageDriveRamp, narrowRamp, rateRamp, stereoPhaseRamp, readLeft,
        readRight;
    // Frames until every ramp advanceControls steps has landed; worked out wherever those ramps
    // are set (prepare, setParameters).
    std::uint64_t controlRampFrames = 0;

    // Character (fractional) read state and the jump crossfade.
    double lastReadLeft = 1.0, lastReadRight = 1.0;
    double lastTargetLeft = 1.0, lastTargetRight = 1.0;
    double lastCharacter = 0.0;
    bool jumpActive = false;
    std::uint64_t jumpPosition = 0;
    double oldReadLeft = 1.0, oldReadRight = 1.0, oldLastLeft = 1.0, oldLastRight = 1.0;
    bool resetReadLeft = false, resetReadRight = false;
    bool retargetPending = false;
    double pendingTargets[2]{1.0, 1.0};
    double jumpFraction = 1.0;

    ToneStage voiceLowCut{true}, voiceHighCut{false};

    aa::CurveBank curveBank;
    bool curveActive = false;
    bool lastCharacterAt2x = false;

    // Modulation.
    std::uint32_t randomState = kRandomSeed;
    double slowPhase = 0.0, fastPhase = 0.0, sinePhase = 0.0;
    // The phase increments of advanceModulation and the rate and sample rate they are for.
    double incrementsRate = -1.0, incrementsSampleRate = -1.0;
    double slowIncrement = 0.0, fastIncrement = 0.0, sineIncrement = 0.0;
    double slowFrom = 0.0, slowTo = 0.0, fastFrom = 0.0, fastTo = 0.0;

    // Ducking.
    double duckEnvelope = 0.0, duckAttackCoeff = 0.0, duckRecoveryCoeff = 0.0;
    double coeffRecoverySeconds = -1.0, coeffSampleRate = -1.0;
    double gainMix = -1.0, dryGainTarget = 1.0, wetGainTarget = 0.0;
    std::int32_t duckBlockCounter = 0, warmupBlocks = 0;
    bool warmed = false;
    double averageCoeff = 0.0, averageDb = kDuckFloorDb, levelDb = kDuckFloorDb,
           thresholdOffsetDb = kDuckThresholdDb, depthDb = 0.0;
    double cachedDuckControl = -1.0, cachedDepthDb = -1.0, cachedDuckGain = 1.0;
    double blockPeak = 0.0, duckControl = 0.0, duckTarget = 0.0, duckStep = 0.0;

    // Drive.
    qb::dsp::LinearRamp gritRamp, driveOnRamp;
    DriveStage drive;
    double driveFollowerPeak = 0.0, driveReleaseCoeff = 0.0;
    std::uint64_t frameCount = 0;

    // Tilt.
    TiltStage tiltStage; // feedback pair and wet pair, as the filters
    qb::dsp::LinearRamp tiltRamp;
    double tiltComputedFor = 0.0;
    bool tiltActive = false;

    Parameters current;
};

} // namespace qbdelay_m2
