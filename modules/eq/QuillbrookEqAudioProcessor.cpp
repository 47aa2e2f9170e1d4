/*
 * Runs the EQ on the host's audio and carries values between the audio thread and the message
 * thread. processBlock turns the raw parameters into a snapshot for the core, then sends the block
 * in pieces through processPiece, which keeps a dry copy, filters in place, mixes bypass and auto
 * gain, and publishes meters and analyzer captures. A message-thread timer feeds the auto-gain
 * target back through an atomic, and the audio thread glides towards it. prepareToPlay must come
 * first: until it has set the channel count and block size, processBlock leaves the audio
 * untouched.
 */
#include "modules/eq/QuillbrookEqAudioProcessor.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/PeakHold.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/processing/HostThreadTimers.h"
#include "modules/eq/AnalysisEngine.h"
#include "modules/eq/AutoGainEstimator.h"
#include "modules/eq/DeltaEngine.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/RawParams.h"

#include <atomic>
#include <cmath>

namespace qb::plugin
{
namespace
{
// The base class is given three messages for a bad source; the EQ uses one text for them all.
constexpr const char* kIncompatible = "Incompatible external EQ parameter source";

/** Peak hold that falls 20 dB per second of audio (held when the block has no duration). */
void holdPeak (std::atomic<float>& held, float peak, double blockSeconds)
{
    // The fall depends on the block's duration, not on the number of calls: 512 samples at 48 kHz
    // last 10.7 ms, which is −0.21 dB or a factor of 0.976. The separate load and store suffice
    // because the audio thread is the only writer while blocks run.
    const auto canFall = blockSeconds > 0.0;
    const auto fall = canFall ? qb::dsp::dbToGain (-20.0 * blockSeconds) : 1.0;
    held.store (qb::dsp::nextHeldPeak (held.load (std::memory_order_relaxed), peak, fall, canFall),
                std::memory_order_relaxed);
}
} // namespace

//==============================================================================
struct QuillbrookEqAudioProcessor::Impl
{
    explicit Impl (QuillbrookEqAudioProcessor& owner)
        : processor (owner)
    {
        // Zero would read as a full-scale detector level, so the bands start at −120 dB, the value
        // dynDetectorDb also returns for a band out of range.
        for (auto& v : dynDetectorDbs)
            v.store (-120.0f);
    }

    void startAutoGainTimer() { autoGainClock.startTimer (66); }
    void stopAutoGainTimer() { autoGainClock.stopTimer(); }

    /** The 66 ms auto-gain tick (message thread). */
    void autoGainTick()
    {
        // Written as a negated comparison so that a NaN counts as off.
        if (!(rawParams.autoGain() >= 0.5f))
        {
            // The capture count is shared with other holders, so this flag makes the auto gain
            // take its hold once and give it back once, however many ticks pass.
            if (autoGainHoldsCapture)
            {
                processor.releaseAnalyzerCapture();
                autoGainHoldsCapture = false;
                autoGain.release();
            }
            autoGain.reset();
            // Unity is only the new target; the audio thread glides to it from the gain now
            // applied.
            autoGainTarget.store (1.0f, std::memory_order_relaxed);
            return;
        }
        if (!autoGainHoldsCapture)
        {
            processor.acquireAnalyzerCapture();
            autoGainHoldsCapture = true;
        }
        // A tick that yields no target leaves the previous one in force.
        if (const auto target = autoGain.tick (analysis, rawParams, sampleRate))
            autoGainTarget.store (*target, std::memory_order_relaxed);
    }

    void processPiece (float* const* io, int channels, int n, double blockSeconds, bool cleared) noexcept;

    QuillbrookEqAudioProcessor& processor;
    DeltaEngine core;
    RawParams rawParams;
    juce::AudioBuffer<float> dryBuffer, deltaBuffer;
    double bypassMix = 0.0;
    double bypassStep = 1.0;
    qb::analysis::AnalysisEngine analysis;
    int captureCount = 0;
    std::atomic<float> inPeak[2]{}, outPeak[2]{};
    std::atomic<int> meterChannels{0};
    std::atomic<float> dynOffsetDbs[24]{};
    std::atomic<float> dynDetectorDbs[24]{};
    double sampleRate = 0.0;
    int preparedBlockSize = 0;
    int preparedChannels = 0;
    std::atomic<float> autoGainTarget{1.0f};
    float autoGainApplied = 1.0f;
    double autoGainCoeff = 0.0;
    std::atomic<float> autoGainDb{0.0f};
    bool autoGainHoldsCapture = false;
    AutoGainEstimator autoGain;

    // Display settings (message thread only).
    int traceMode = 0;
    int displayRangeDb = 120;
    float levelRangeDb = 12.0f;
    float analyzerSmoothingOct = 1.0f / 12.0f;
    juce::String instanceName;

    // Last, so it stops before anything its tick reads is destroyed. Prepared, released and
    // destroyed on host threads (the rack's), ticking on the message thread.
    qb::processing::DetachableTimer autoGainClock{[this] { autoGainTick(); }};
};

// Works on at most two channels and on no more samples than were prepared, which is what the
// scratch buffers hold. The order matters: the dry copy must exist before the core overwrites io,
// and the output peaks and captures come after the mix so that they show what is heard. The bypass
// target comes from its raw reader in each piece, not from the snapshot.
void QuillbrookEqAudioProcessor::Impl::processPiece (float* const* io, int channels, int n,
                                                     double blockSeconds, bool cleared) noexcept
{
    // 2. Dry copy of the input.
    for (int c = 0; c < channels; ++c)
    {
        if (cleared)
            dryBuffer.clear (c, 0, n);
        else
            dryBuffer.copyFrom (c, 0, io[c], n);
    }

    // 4. Input peaks.
    const int metered = std::min (channels, meterChannels.load (std::memory_order_relaxed));
    // The larger of −minimum and maximum is the absolute peak: samples between −0.8 and 0.5 give
    // 0.8.
    for (int c = 0; c < metered; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (dryBuffer.getReadPointer (c), n);
        holdPeak (inPeak[c], n > 0 ? std::max (-range.getStart(), range.getEnd()) : 0.0f, blockSeconds);
    }

    // 6. The whole EQ, output gain included.
    core.process (io, channels, n);

    // 7. Dynamic offsets and detector levels for the editor.
    for (size_t b = 0; b < 24; ++b)
    {
        dynOffsetDbs[b].store ((float) core.dynamics.offsetDb[b], std::memory_order_relaxed);
        dynDetectorDbs[b].store ((float) core.dynamics.detectorDb[b], std::memory_order_relaxed);
    }

    // 8. Global-bypass crossfade (linear, 25 ms) and the auto-gain ramp on the processed part.
    const double target = globalBypassOn (rawParams) ? 1.0 : 0.0;
    const float gainTarget = autoGainTarget.load (std::memory_order_relaxed);
    // The exact comparison works for bypassMix because the min and max below land it on the target
    // instead of stepping past it.
    const bool settled = bypassMix == target && autoGainApplied == gainTarget;
    if (settled && bypassMix == 0.0 && autoGainApplied == 1.0f)
    {
        // Nothing to mix: out × (1 × (1 − 0)) + dry × 0 is the processed signal itself.
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            if (bypassMix < target)
                bypassMix = std::min (bypassMix + bypassStep, target);
            else if (bypassMix > target)
                bypassMix = std::max (bypassMix - bypassStep, target);
            // One-pole glide with a 0.4 s time constant: after 0.4 s about 63 % of the distance to
            // the target is covered.
            autoGainApplied += (float) ((gainTarget - autoGainApplied) * autoGainCoeff);
            // Auto gain scales only the processed share, so full bypass returns the input at its
            // own level. With a gain of 0.5 and a mix of 0.25, the output is 0.375 × processed +
            // 0.25 × dry.
            const double wet = autoGainApplied * (1.0 - bypassMix);
            for (int c = 0; c < channels; ++c)
                io[c][i] = (float) (io[c][i] * wet + dryBuffer.getSample (c, i) * bypassMix);
        }
    }

    // 9. Applied auto gain for the global bar.
    autoGainDb.store ((float) (qb::dsp::gainToDb (std::max (1.0e-6, (double) autoGainApplied))),
                      std::memory_order_relaxed);

    // 10. Output peaks.
    for (int c = 0; c < metered; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (io[c], n);
        holdPeak (outPeak[c], n > 0 ? std::max (-range.getStart(), range.getEnd()) : 0.0f, blockSeconds);
    }

    // 11. Analyzer captures.
    if (analysis.isCaptureEnabled())
    {
        // In mono, min (1, 0) picks channel 0 again, so both pointers are valid.
        const float* pre[2] = {dryBuffer.getReadPointer (0),
                               dryBuffer.getReadPointer (std::min (1, channels - 1))};
        const float* post[2] = {io[0], io[std::min (1, channels - 1)]};
        analysis.pushBlock (qb::analysis::Pre, pre, channels, n);
        analysis.pushBlock (qb::analysis::Post, post, channels, n);

        // While a band is auditioned or global delta is on, the output already is a difference,
        // and subtracting the input again would falsify the trace. Otherwise the delta is output
        // minus input, bypass mix and auto gain included.
        const bool listening = core.getAuditionBand() >= 0 || core.getGlobalDelta();
        for (int c = 0; c < channels; ++c)
        {
            if (listening)
                deltaBuffer.copyFrom (c, 0, io[c], n);
            else
                for (int i = 0; i < n; ++i)
                    deltaBuffer.setSample (c, i, io[c][i] - dryBuffer.getSample (c, i));
        }
        const float* delta[2] = {deltaBuffer.getReadPointer (0),
                                 deltaBuffer.getReadPointer (std::min (1, channels - 1))};
        analysis.pushBlock (qb::analysis::Delta, delta, channels, n);
    }
}

//==============================================================================
QuillbrookEqAudioProcessor::QuillbrookEqAudioProcessor (
    bool registerInstance, qb::parameters::ExternalParameterSource* externalSource)
    : SourcedModuleProcessor (stereoBuses(), createParameterLayout, externalSource,
                              {kIncompatible, kIncompatible, kIncompatible})
    , impl (std::make_unique<Impl> (*this))
{
    juce::ignoreUnused (registerInstance); // the EQ never registers itself anywhere
    // Binding needs the source, which the base class has set up by now, and impl, which receives
    // the readers.
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); },
                    impl->rawParams);

    // Comes last because it writes the stored settings into impl.
    refreshExternalUi();
}

// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
QuillbrookEqAudioProcessor::~QuillbrookEqAudioProcessor() = default;

void QuillbrookEqAudioProcessor::prepareToPlay (double sampleRate, int maxBlockSize)
{
    auto& d = *impl;
    // The auto-gain tick reads the rate and the estimator this changes: it waits (a tick under
    // way finishes first) until the preparation is done.
    d.stopAutoGainTimer();
    const int channels = std::max (0, getTotalNumInputChannels());
    const int preparedBlock = std::max (0, maxBlockSize);

    d.core.prepare (sampleRate, preparedBlock, channels);
    // At least one channel is allocated, and the final true lets JUCE reuse storage that is
    // already large enough.
    d.dryBuffer.setSize (std::max (1, channels), preparedBlock, false, false, true);
    // At 48 kHz the step is 1 / 1200, so a full crossfade takes 1200 samples. Without a valid rate
    // the step of 1 switches within one sample.
    d.bypassStep = sampleRate > 0.0 ? 1.0 / (0.025 * sampleRate) : 1.0;
    // Starting at the current bypass state avoids a crossfade at the start of playback.
    d.bypassMix = globalBypassOn (d.rawParams) ? 1.0 : 0.0;
    d.analysis.prepare (sampleRate, preparedBlock);
    d.deltaBuffer.setSize (std::max (1, channels), preparedBlock, false, false, true);

    d.meterChannels.store (std::min (channels, 2));
    d.sampleRate = sampleRate;
    d.preparedBlockSize = preparedBlock;
    d.preparedChannels = channels;
    for (auto& p : d.inPeak)
        p.store (0.0f);
    for (auto& p : d.outPeak)
        p.store (0.0f);
    for (auto& v : d.dynOffsetDbs)
        v.store (0.0f);
    for (auto& v : d.dynDetectorDbs)
        v.store (-120.0f);
    d.autoGainTarget.store (1.0f);
    d.autoGainApplied = 1.0f;
    d.autoGainDb.store (0.0f);
    d.autoGainCoeff = sampleRate > 0.0 ? 1.0 - std::exp (-1.0 / (0.4 * sampleRate)) : 1.0;
    d.autoGain.reset();

    d.startAutoGainTimer();
}

void QuillbrookEqAudioProcessor::releaseResources()
{
    auto& d = *impl;
    // Stopped before the hold is examined, so no tick can change autoGainHoldsCapture meanwhile.
    d.stopAutoGainTimer();
    // The capture and its count belong to the message thread, whose editors read the buffers: a
    // host's own thread leaves the auto gain's hold to the next tick (after a preparation) or to
    // the destructor.
    if (d.autoGainHoldsCapture && juce::MessageManager::existsAndIsCurrentThread())
    {
        releaseAnalyzerCapture();
        d.autoGainHoldsCapture = false;
    }
    d.core.reset();
}

void QuillbrookEqAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    auto& d = *impl;

    // Channels beyond the prepared count are left as they came.
    const int channels = std::min (buffer.getNumChannels(), d.preparedChannels);
    const int total = buffer.getNumSamples();

    // Parameters enter the block here and only here.
    d.core.setSnapshot (buildSnapshot (d.rawParams));

    if (channels <= 0 || total <= 0 || d.preparedBlockSize <= 0)
        return;

    // Must be read before getArrayOfWritePointers, which resets the buffer's cleared flag.
    const bool cleared = buffer.hasBeenCleared();
    float* const* io = buffer.getArrayOfWritePointers();

    // A block longer than prepared is worked in prepared-size pieces, so no scratch buffer overruns.
    for (int done = 0; done < total; done += d.preparedBlockSize)
    {
        // With 512 prepared, a block of 1200 samples runs as 512, 512 and 176.
        const int n = std::min (d.preparedBlockSize, total - done);
        float* piece[2] = {io[0] + done, channels > 1 ? io[1] + done : nullptr};
        // A duration of 0 makes the peak meters hold instead of fall.
        const double blockSeconds = d.sampleRate > 0.0 ? n / d.sampleRate : 0.0;
        d.processPiece (piece, std::min (channels, 2), n, blockSeconds, cleared);
    }
}

//==============================================================================
void QuillbrookEqAudioProcessor::setAuditionBand (int band)
{
    impl->core.setAuditionBand (band);
}
int QuillbrookEqAudioProcessor::auditionBand() const
{
    return impl->core.getAuditionBand();
}
void QuillbrookEqAudioProcessor::setGlobalDelta (bool on)
{
    impl->core.setGlobalDelta (on);
}
bool QuillbrookEqAudioProcessor::globalDelta() const
{
    return impl->core.getGlobalDelta();
}
void QuillbrookEqAudioProcessor::setBandSoloSlot (int slot)
{
    impl->core.setBandSoloSlot (slot);
}
int QuillbrookEqAudioProcessor::bandSoloSlot() const
{
    return impl->core.getBandSoloSlot();
}

void QuillbrookEqAudioProcessor::flushParameterState()
{
    // Only the call on the source matters; the returned copy is dropped.
    juce::ignoreUnused (source->copyState());
}

qb::analysis::AnalysisEngine& QuillbrookEqAudioProcessor::analysis()
{
    return impl->analysis;
}

// Counted, so several users can hold the capture at once: the first hold enables it and the last
// release disables it. The count is a plain int and belongs to the message thread.
void QuillbrookEqAudioProcessor::acquireAnalyzerCapture()
{
    if (impl->captureCount == 0)
        impl->analysis.setCaptureEnabled (true);
    ++impl->captureCount;
}

void QuillbrookEqAudioProcessor::releaseAnalyzerCapture()
{
    // A release without a hold is ignored, since the count is tested before it is lowered.
    if (impl->captureCount > 0 && --impl->captureCount == 0)
        impl->analysis.setCaptureEnabled (false);
}

float QuillbrookEqAudioProcessor::meterInPeak (int channel) const
{
    // The channel count is 0 until the first preparation, so any channel reads 0 before then.
    return channel >= 0 && channel < meterChannelCount()
               ? impl->inPeak[channel].load (std::memory_order_relaxed)
               : 0.0f;
}

float QuillbrookEqAudioProcessor::meterOutPeak (int channel) const
{
    return channel >= 0 && channel < meterChannelCount()
               ? impl->outPeak[channel].load (std::memory_order_relaxed)
               : 0.0f;
}

int QuillbrookEqAudioProcessor::meterChannelCount() const
{
    return impl->meterChannels.load (std::memory_order_relaxed);
}

float QuillbrookEqAudioProcessor::dynOffsetDb (int band) const
{
    return band >= 0 && band < 24 ? impl->dynOffsetDbs[band].load (std::memory_order_relaxed) : 0.0f;
}

float QuillbrookEqAudioProcessor::dynDetectorDb (int band) const
{
    return band >= 0 && band < 24 ? impl->dynDetectorDbs[band].load (std::memory_order_relaxed) : -120.0f;
}

float QuillbrookEqAudioProcessor::autoGainAppliedDb() const
{
    return impl->autoGainDb.load (std::memory_order_relaxed);
}

//==============================================================================
UiState QuillbrookEqAudioProcessor::uiState() const
{
    UiState s;
    s.analyzer = impl->analysis.settings();
    s.traceMode = impl->traceMode;
    s.displayRangeDb = impl->displayRangeDb;
    s.levelRangeDb = impl->levelRangeDb;
    s.analyzerSmoothingOct = impl->analyzerSmoothingOct;
    return s;
}

// With push, the settings are written as a "UI" child under a temporary parent, and that child
// goes to the source. The members and the analyzer take the values either way.
void QuillbrookEqAudioProcessor::setUiState (const UiState& ui, bool push)
{
    if (push)
    {
        juce::ValueTree parent ("QuillbrookEQ");
        appendUiState (parent, ui);
        source->storeUiState (parent.getChildWithName ("UI"));
    }
    impl->traceMode = ui.traceMode;
    impl->displayRangeDb = ui.displayRangeDb;
    impl->levelRangeDb = ui.levelRangeDb;
    impl->analyzerSmoothingOct = ui.analyzerSmoothingOct;
    impl->instanceName = ui.instanceName;
    impl->analysis.setSettings (ui.analyzer);
}

void QuillbrookEqAudioProcessor::refreshExternalUi()
{
    const auto stored = source->copyUiState();
    // With no stored tree the present settings stay.
    if (!stored.isValid())
        return;
    juce::ValueTree parent ("QuillbrookEQ");
    // A tree node can have only one parent, so a copy is appended and the stored tree stays as it
    // is.
    parent.appendChild (stored.createCopy(), nullptr);
    // Applied without push, since the values have just come from the source.
    if (const auto state = readUiState (parent))
        setUiState (*state, false);
}

} // namespace qb::plugin
