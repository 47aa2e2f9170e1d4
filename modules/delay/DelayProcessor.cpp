/*
 * Runs the delay on the audio thread, measures what goes in and comes out, and hands the figures
 * to the message thread. The constructor binds the parameters from an external source or from a
 * tree of its own, then starts the watchers and the commit timer, and prepareToPlay has to run
 * before a block gives sound. Each block takes the host tempo, steps the audio path and feeds an
 * onset detector and a summary window, whose records cross a lock-free ring to updateTelemetry.
 * Records, clear marks and meters share one running sample position that preparation does not
 * reset, so positions from before and after it stay in order.
 */
#include "modules/delay/DelayProcessor.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/parameters/SourceVerification.h"
#include "foundation/processing/HostThreadTimers.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/delay/RawParams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace qbdelay_m3
{
namespace
{
constexpr qb::parameters::SourceCheckMessages kMessages{"Unsupported native VI Diror parameter",
                                                        "Incomplete external VI Diror parameter source",
                                                        "Incompatible external VI Diror parameter source"};

constexpr double kDuckMeterFloorGain = 1e-6; // -120 dB: the telemetry's duck reading bottoms out here
} // namespace

//==============================================================================
/** Hears the four watched parameters on whatever thread changes them. */
class DelayProcessor::Watch : public juce::AudioProcessorParameter::Listener
{
public:
    Watch (DelayProcessor& processor, Watched watched)
        : owner (processor)
        , which (watched)
    {
    }
    ~Watch() override = default;

    // The index is ignored because `which` already tells the parameter apart. The value is
    // normalised, and this runs on the thread that made the change.
    void parameterValueChanged (int, float value) override { owner.watchedChanged (which, value); }
    void parameterGestureChanged (int, bool) override {}

private:
    DelayProcessor& owner;
    Watched which;
};

/** Registers the four watchers through the source and unregisters them in reverse order. */
class DelayProcessor::WatchRegistration
{
public:
    // The order has to match the `watchers` array and the Watched enum, since one index picks both
    // the id and its listener.
    static constexpr std::array<const char*, 4> kWatchedIds{kSyncId, kTimeMsId, kTimeNoteId, kDualId};

    explicit WatchRegistration (DelayProcessor& processor)
        : owner (processor)
        , watchers{Watch (processor, watchSync), Watch (processor, watchTimeMs),
                   Watch (processor, watchTimeNote), Watch (processor, watchDual)}
    {
        // With no source nothing is registered, `registered` stays 0 and the destructor's loop
        // does nothing.
        if (owner.source == nullptr)
            return;
        try
        {
            // `registered` goes up after an add succeeds, so it counts exactly the listeners the
            // source holds. If the third add throws it is 2, and unregisterAll removes entries 1
            // and 0.
            for (; registered < 4; ++registered)
                owner.source->addRealtimeListener (kWatchedIds[(size_t) registered],
                                                   &watchers[(size_t) registered]);
        }
        catch (...)
        {
            // A constructor that throws gets no destructor call, so the listeners already added
            // have to come off here, or the source would keep pointers into a dead object.
            unregisterAll();
            throw;
        }
    }

    ~WatchRegistration() { unregisterAll(); }

private:
    // Calls through the source pointer, so the source has to outlive the processor.
    void unregisterAll() noexcept
    {
        while (registered > 0)
        {
            // Counted down before the call, so a removal that throws is swallowed and the loop
            // still moves on to the next one.
            --registered;
            try
            {
                owner.source->removeRealtimeListener (kWatchedIds[(size_t) registered],
                                                      &watchers[(size_t) registered]);
            }
            catch (...)
            {
            }
        }
    }

    DelayProcessor& owner;
    // The source is given the addresses of these elements, so they must not move while registered.
    // The processor keeps the whole object behind a unique_ptr.
    std::array<Watch, 4> watchers;
    int registered = 0;
};

//==============================================================================
DelayProcessor::DelayProcessor (qb::parameters::ExternalParameterSource* parameterSource)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , source (parameterSource)
    , historyPositions ((size_t) kHistorySize, 0)
    , historyLevels ((size_t) kHistorySize, 0.0f)
{
    // Exactly one of parameterLayout and ownParameters is filled, and referenceParameters and
    // parameterForControl choose between them by a null test. A source that fails validation
    // throws here, before any listener or timer exists.
    if (source != nullptr)
    {
        parameterLayout = qb::parameters::SharedLayout::of (createParameterLayout);
        validateSource();
    }
    else
    {
        ownParameters = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "PARAMETERS",
                                                                              createParameterLayout());
        // Nothing reads this state's tree, and its flush timer would tick on the message thread
        // into a module that a host may free on another thread.
        qb::processing::stopTreeFlushTimer (*ownParameters);
    }

    // Fills the reads in kRawReadOrder's order. Indices such as rBypass and the conversion in
    // rawValuesFrom depend on that order, so the two have to change together.
    for (size_t i = 0; i < reads.size(); ++i)
        reads[i] =
            source != nullptr
                ? source->findRawParameter (kRawReadOrder[i])
                : qb::parameters::RawParameterRead (ownParameters->getRawParameterValue (kRawReadOrder[i]));

    bypassParameter = parameterForControl (kBypassId);
    setLatencySamples (0);
    syncParameter = parameterForControl (kSyncId);
    timeMsParameter = parameterForControl (kTimeMsId);
    timeNoteParameter = parameterForControl (kTimeNoteId);
    dualParameter = parameterForControl (kDualId);

    // The baseline is in place before the watchers register, so the first change they report finds
    // it set.
    publishSyncBaseline();
    watches = std::make_unique<WatchRegistration> (*this);

    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (false);
    }

    // The 30 Hz commit of posted tempo-sync conversions; the rack may destroy this processor on a
    // host thread while the commit runs on the message thread.
    timer = std::make_unique<qb::processing::DetachableTimer> ([this] { commitPendingSyncConversion(); });
    // Started last, when all the members a commit could touch have been set up.
    timer->startTimerHz (30);
}

DelayProcessor::~DelayProcessor()
{
    // Commits stop first, then the watchers unregister, both while the members they reach are
    // still alive.
    timer.reset();
    watches.reset();
}

// Compares the source with parameterLayout, which has to be set before this is called.
void DelayProcessor::validateSource() const
{
    qb::parameters::verifySource (*source, parameterLayout->parameters(), kMessages);
}

juce::RangedAudioParameter* DelayProcessor::parameterForControl (const juce::String& id) const
{
    if (source != nullptr)
        return source->findParameter (id);
    return ownParameters->getParameter (id);
}

float DelayProcessor::plainOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

RawValues DelayProcessor::readRaw() const noexcept
{
    float v[kNumRawReads];
    // A read that is not complete counts as 0, so the result is defined for all 24 values.
    for (size_t i = 0; i < reads.size(); ++i)
        v[i] = reads[i].isComplete() ? reads[i]() : 0.0f;
    return rawValuesFrom (v);
}

//==============================================================================
bool DelayProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    // Accepts mono to mono, mono to stereo and stereo to stereo. Stereo to mono is refused, and
    // processBlock checks the same rule again on the channel counts.
    return monoOrStereo (in) && monoOrStereo (out) && out.size() >= in.size();
}

double DelayProcessor::getTailLengthSeconds() const
{
    // Tells the host that output may go on without limit after the input stops, so it has no
    // finite time after which to stop processing.
    return std::numeric_limits<double>::infinity();
}

void DelayProcessor::prepareToPlay (double newSampleRate, int)
{
    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (false);
    }
    sampleRate = newSampleRate;
    // The same test as in processBlock, so the path is prepared in the bypass state that the next
    // block will ask for if nothing changes.
    const bool bypass = reads[rBypass].isComplete() && switchedOn (reads[rBypass]());
    try
    {
        path.prepare (newSampleRate, kMaxDelaySecondsForProcessor, bypass);
        prepared.store (true);
    }
    catch (const std::exception&)
    {
        // The core refuses this rate: the processor passes its input through dry rather than
        // muting the track.
        prepared.store (false);
    }
    // Set even when the core refuses the rate. With `prepared` false, this is what separates the
    // dry pass-through from the silence given before any preparation.
    preparedOnce.store (true);

    const bool usableRate = std::isfinite (newSampleRate) && newSampleRate > 0.0;
    // Multiplying by this once per sample lets the envelope fall to 1/e in 4 ms, which at 48 kHz
    // is 192 samples and a factor of about 0.9948.
    releaseCoeff = usableRate ? (float) std::exp (-1.0 / (0.004 * newSampleRate)) : 0.0f;
    // About 1 ms in whole samples: 48 at 48 kHz, 44 at 44.1 kHz. The cap comes before the cast so
    // a huge rate cannot overflow the integer, and the floor of 1 keeps the step counter
    // meaningful.
    stepLength =
        usableRate ? std::max<std::int32_t> (1, (std::int32_t) std::min (newSampleRate / 1000.0, 1.0e9)) : 1;
    // 40 ms, or 1920 samples at 48 kHz, is the least distance between two onsets.
    holdLength = usableRate ? (std::int32_t) std::min (0.04 * newSampleRate, 1.0e9) : 0;
    envelope = 0.0f;
    holdCountdown = stepCounter = 0;
    ringWrites = 0;
    envelopeHistory.fill (0.0f);
    armed = true;

    // blockPosition carries on from before, so the mark lands where the next block starts and all
    // earlier positions lie behind it.
    raiseClearMark (blockPosition);
    restartSummaryWindow (blockPosition);
    telemetryRate.store (usableRate ? newSampleRate : 0.0);
    setLatencySamples (0);
}

// An atomic maximum: the mark moves forward or stays. A failed exchange reloads `current`, so the
// loop ends once another thread has stored an equal or later position.
void DelayProcessor::raiseClearMark (std::int64_t position) noexcept
{
    auto current = clearMarkPosition.load (std::memory_order_relaxed);
    while (current < position && !clearMarkPosition.compare_exchange_weak (
                                     current, position, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

// Peaks start at 0 because they grow by max, and the duck gain at 1 because it shrinks by min, so
// an untouched window reads as silent and not ducked.
void DelayProcessor::restartSummaryWindow (std::int64_t start) noexcept
{
    windowStart = start;
    windowCount = 0;
    windowLevel = windowWetLeft = windowWetRight = 0.0f;
    windowDuckGain = 1.0;
}

// Audio thread only, as the ring allows a single producer.
void DelayProcessor::pushRecord (const TelemetryRecord& record) noexcept
{
    const auto write = ringWrite.load (std::memory_order_relaxed);
    const auto read = ringRead.load (std::memory_order_acquire);
    // Unsigned subtraction stays right when the counters wrap: a write count of 2 and a read count
    // of 4294967295 differ by 3. The slot index survives the wrap too, because 256 divides 2^32.
    if (write - read >= (std::uint32_t) kRingSize)
        return; // full: the record is lost, the audio is not affected
    ring[write % (std::uint32_t) kRingSize] = record;
    // The release store follows the copy, so a reader that sees the new count also sees the whole
    // record.
    ringWrite.store (write + 1, std::memory_order_release);
}

// Returns the envelope as the strength at an onset and 0 otherwise. It keeps state from sample to
// sample, so it has to run once per sample, in order.
float DelayProcessor::onsetStep (float a) noexcept
{
    // Instant attack, 4 ms release; compared with the envelope of 2 to 3 ms earlier.
    envelope = std::abs (a) > envelope ? std::abs (a) : envelope * releaseCoeff;
    if (++stepCounter >= stepLength)
    {
        stepCounter = 0;
        envelopeHistory[ringWrites % 8] = envelope;
        ++ringWrites;
    }
    // ringWrites + 5 is ringWrites - 3 modulo 8, the third newest entry. The added 0.004 prevents
    // a division by zero and keeps faint noise from looking like a jump: after silence, a sample
    // of 0.01 gives 0.01 / 0.004 = 2.5 and counts as an onset.
    const auto reference = envelopeHistory[(ringWrites + 5) % 8] + 0.004f;
    if (holdCountdown > 0)
        --holdCountdown;
    const auto ratio = envelope / reference;
    // Needs both the hold to have run out and the detector to be armed, so one long rise gives one
    // hit.
    if (envelope > 0.004f && ratio > 2.0f && holdCountdown == 0 && armed)
    {
        armed = false;
        holdCountdown = holdLength;
        return envelope;
    }
    // Re-arms once the level has stopped climbing. On a steady 0.5 the reference reaches 0.504,
    // the ratio falls to about 0.99 and the next jump can count.
    if (ratio < 1.25f)
        armed = true;
    return 0.0f;
}

// Leaves the input as the output, for a refused rate and for an idle path. It still advances the
// position and the meters, so readers see time moving on.
void DelayProcessor::passThrough (juce::AudioBuffer<float>& buffer, int inputs, int outputs, int n) noexcept
{
    if (inputs == 1 && outputs == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
    float peak = 0.0f;
    for (int ch = 0; ch < inputs; ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    publishedInputPeak.store (peak, std::memory_order_relaxed);
    publishedOutputPeak.store (peak, std::memory_order_relaxed);
    blockPosition += n;
    // No summary covers dry samples, so the window starts afresh at the next block.
    restartSummaryWindow (blockPosition);
    publishedSamples.store (blockPosition, std::memory_order_release);
    publishedMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
    publishedDuckDb.store (0.0f, std::memory_order_relaxed);
}

void DelayProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flush-to-zero and denormals-are-zero for the block, the caller's mode back on return: the
    // core's recursions rely on it instead of guards of their own.
    juce::ScopedNoDenormals noDenormals;
    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();

    const bool layoutOk = inputs >= 1 && inputs <= 2 && outputs >= 1 && outputs <= 2 && outputs >= inputs &&
                          buffer.getNumChannels() >= outputs;
    // Silence for a layout the loop cannot index, or before any preparation. `!(sampleRate > 0.0)`
    // also catches NaN. The position does not advance on this path.
    if (!layoutOk || !preparedOnce.load (std::memory_order_relaxed) ||
        (prepared.load (std::memory_order_relaxed) && !(sampleRate > 0.0)))
    {
        if (!buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    readHostTempo();

    if (!prepared.load (std::memory_order_relaxed))
    {
        passThrough (buffer, inputs, outputs, n);
        return;
    }

    const bool bypass = reads[rBypass].isComplete() && switchedOn (reads[rBypass]());
    // The mark goes to the block's end, so all positions in this block lie before it.
    if (path.beginBlock (bypass))
        raiseClearMark (blockPosition + n);

    if (path.isIdle())
    {
        passThrough (buffer, inputs, outputs, n);
        return;
    }

    const float* inLeft = buffer.getReadPointer (0);
    // For mono input both pointers read channel 0, so the loop needs no separate mono case.
    const float* inRight = inputs == 2 ? buffer.getReadPointer (1) : inLeft;
    float* outLeft = buffer.getWritePointer (0);
    float* outRight = outputs == 2 ? buffer.getWritePointer (1) : nullptr;

    float blockInPeak = 0.0f;
    double blockOutPeak = 0.0, blockMinDuck = 1.0;
    // One sample's telemetry, meters and output, after the core has run it.
    const auto finishSample = [&] (int k, bool live, const DelayAudioPath::SampleResult& result)
    {
        // Input and output share the host's buffer, so sample k has to be read before outLeft[k]
        // is written below.
        const auto a = std::max (std::abs (inLeft[k]), std::abs (inRight[k]));
        const auto strength = onsetStep (a);
        recordTelemetry (live, a, strength, blockPosition + k);

        if (result.report.cleared)
            raiseClearMark (blockPosition + k);
        if (live)
        {
            windowWetLeft = std::max (windowWetLeft, std::abs ((float) result.report.wetLeft));
            windowWetRight = std::max (windowWetRight, std::abs ((float) result.report.wetRight));
            windowDuckGain = std::min (windowDuckGain, result.report.duckGain);
        }

        outLeft[k] = result.leftFloat;
        if (outRight != nullptr)
            outRight[k] = result.rightFloat;

        blockInPeak = std::max (blockInPeak, a);
        blockOutPeak = std::max (blockOutPeak, std::abs (result.left));
        if (outRight != nullptr)
            blockOutPeak = std::max (blockOutPeak, std::abs (result.right));
        blockMinDuck = std::min (blockMinDuck, result.report.duckGain);
    };

    for (int k = 0; k < n;)
    {
        const bool live = path.beginSample (bypass);
        // Runs before the sample is processed, so new values apply from this sample on.
        // Conversions not yet committed to the parameters are laid over the raw values, so the
        // sound need not wait for the timer.
        if (path.controlCountdown() == 0)
            path.applyControl (overlayPendingConversions (readRaw()), bpm, sampleRate);
        // `k + 1 < n` keeps the pair inside the block: with n = 5 and the other conditions met,
        // samples 0-1 and 2-3 run as pairs and sample 4 runs alone.
        if (live && k + 1 < n && path.settled() && path.controlCountdown() >= 2)
        {
            // This sample and the next, with no control update or bypass ramp between them: the
            // core runs both at once (see DelayCore::processTwoFrames), then each sample's
            // telemetry and output in order.
            path.beginSample (bypass);
            // Both frames are copied out first, as finishSample overwrites the buffer in place.
            const double xl[2]{(double) inLeft[k], (double) inLeft[k + 1]};
            const double xr[2]{(double) inRight[k], (double) inRight[k + 1]};
            DelayAudioPath::SampleResult results[2];
            path.processTwoSamples (xl, xr, inputs, outputs, results);
            finishSample (k, true, results[0]);
            finishSample (k + 1, true, results[1]);
            k += 2;
            continue;
        }
        finishSample (k, live, path.processSample ((double) inLeft[k], (double) inRight[k], inputs, outputs));
        ++k;
    }

    path.endBlock (bypass);
    publishBlockMeters (blockInPeak, blockOutPeak, blockMinDuck, n);
}

void DelayProcessor::readHostTempo() noexcept
{
    // A usable tempo from the host is taken and is the host's; an unusable one (0, negative, not
    // finite) keeps the last tempo, marked stale. A block that brings no tempo keeps both the
    // last tempo and whether it was the host's: an LV2 host may send its position only with a
    // block where the transport changed (Ardour 7, stopped, sends one as it stops or moves and
    // none in the blocks between), so a tempo the host gave still holds.
    if (auto* host = getPlayHead())
    {
        const auto position = host->getPosition();
        const auto hostBpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
        if (hostBpm.hasValue())
        {
            const bool usable = std::isfinite (*hostBpm) && *hostBpm > 0.0;
            if (usable)
                bpm = *hostBpm;
            tempoValid.store (usable, std::memory_order_relaxed);
        }
    }
    publishedBpm.store (bpm, std::memory_order_relaxed);
}

void DelayProcessor::recordTelemetry (bool live, float inputPeak, float strength,
                                      std::int64_t position) noexcept
{
    // An onset hit at once; a summary every kSummaryFrames live samples. A sample that is not
    // live (bypassed, fading) restarts the window after itself.
    if (!live)
    {
        // Summaries therefore cover 256 consecutive live samples, and a window cut short is
        // dropped.
        restartSummaryWindow (position + 1);
        return;
    }
    if (strength > 0.0f)
    {
        TelemetryRecord hit;
        hit.position = position;
        hit.level = inputPeak;
        hit.strength = strength;
        hit.kind = TelemetryRecord::kOnset;
        pushRecord (hit);
    }
    windowLevel = std::max (windowLevel, inputPeak);
    // The record carries the position of the window's first sample: one that starts at 1000 covers
    // 1000 to 1255, and the next starts at 1256.
    if (++windowCount == TelemetryRecord::kSummaryFrames)
    {
        TelemetryRecord summary;
        summary.position = windowStart;
        summary.level = windowLevel;
        summary.kind = TelemetryRecord::kSummary;
        summary.wetLeft = windowWetLeft;
        summary.wetRight = windowWetRight;
        // The floor keeps the logarithm finite when the gain reaches 0.
        summary.duckDb = (float) qb::dsp::gainToDb (std::max (kDuckMeterFloorGain, windowDuckGain));
        pushRecord (summary);
        restartSummaryWindow (windowStart + TelemetryRecord::kSummaryFrames);
    }
}

void DelayProcessor::publishBlockMeters (float inputPeak, double outputPeak, double smallestDuckGain,
                                         int samples) noexcept
{
    // A positive amount of reduction, unlike the summaries' duckDb: a smallest gain of 0.5 gives
    // about 6.02 dB, and a gain of 1 gives 0.
    const auto reduction =
        smallestDuckGain > 0.0 && smallestDuckGain < 1.0 ? -qb::dsp::gainToDb (smallestDuckGain) : 0.0;
    publishedDuckDb.store ((float) reduction, std::memory_order_relaxed);
    publishedInputPeak.store (inputPeak, std::memory_order_relaxed);
    publishedOutputPeak.store ((float) outputPeak, std::memory_order_relaxed);
    blockPosition += samples;
    publishedSamples.store (blockPosition, std::memory_order_release);
    publishedMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
}

//==============================================================================
void DelayProcessor::updateTelemetry()
{
    auto read = ringRead.load (std::memory_order_relaxed);
    if (read == ringWrite.load (std::memory_order_acquire))
        return;

    // A quarter second behind the last published position, 12000 samples at 48 kHz. A rate of 0 is
    // raised to 1, and the margin then truncates to 0.
    const auto threshold =
        publishedSamples.load (std::memory_order_acquire) -
        (std::int64_t) (std::max (telemetryRate.load (std::memory_order_relaxed), 1.0) * 0.25);
    while (read != ringWrite.load (std::memory_order_acquire))
    {
        // Copied out before ringRead moves on, because from then on the audio thread may reuse the
        // slot.
        const auto record = ring[read % (std::uint32_t) kRingSize];
        ++read;
        ringRead.store (read, std::memory_order_release);

        if (record.kind != TelemetryRecord::kSummary)
        {
            // The total keeps counting while the index wraps at 1024, so the oldest hit is
            // overwritten and a reader can tell how many have arrived.
            if (record.position >= threshold)
                hits[(size_t) (hitTotal++ % (std::uint64_t) kStoreSize)] = record;
            continue;
        }
        // Keeps the history's positions strictly increasing. The age limit does not apply here, so
        // summaries too old for the store still enter the history after a long gap between calls.
        if (historyTotal == 0 ||
            historyPositions[(size_t) ((historyTotal - 1) % (std::uint64_t) kHistorySize)] < record.position)
        {
            historyPositions[(size_t) (historyTotal % (std::uint64_t) kHistorySize)] = record.position;
            historyLevels[(size_t) (historyTotal % (std::uint64_t) kHistorySize)] = record.level;
            ++historyTotal;
        }
        if (record.position >= threshold)
            summaries[(size_t) (summaryTotal++ % (std::uint64_t) kStoreSize)] = record;
    }
}

} // namespace qbdelay_m3
