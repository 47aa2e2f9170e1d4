#pragma once

#include "foundation/dsp/BypassCrossfade.h"
#include "foundation/processing/SourcedModuleProcessor.h"
#include "modules/attack/AttackEngine.h"
#include "modules/attack/MeterFanOut.h"
#include "modules/attack/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace qb::attack
{
/** The Attack module's audio processor as the rack runs it, on the parameter source of one
    instance: the four-band transient shaper, the module's own bypass as a 10 ms crossfade to
    the dry input, band solo (not a parameter, never saved), the band-link flag (kept in the
    rack's session as the module's "UI" tree {"linkBands"}), meter frames for the editor and
    the ten factory presets.

    Threads: construction, the editor operations, meters and presets on the message thread;
    prepareToPlay on the thread that prepares the rack, never during processing; processBlock
    on the audio thread (no lock, no allocation). */
class QuillbrookAttackAudioProcessor final : public qb::processing::SourcedModuleProcessor
{
public:
    using MeterRing = MeterFanOut<256>;

    /** Verifies `source` against the Attack layout and throws std::invalid_argument with
        "Unsupported native Attack parameter", "Incomplete external Attack parameter source"
        (also for a null source) or "Incompatible external Attack parameter source". The
        processor never registers in the instance directory; `registerInDirectory` is accepted
        for the shared module constructor form. */
    QuillbrookAttackAudioProcessor (bool registerInDirectory,
                                    qb::parameters::ExternalParameterSource* source);
    ~QuillbrookAttackAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }

    //==============================================================================
    /** Solos or unsolos a band; the index is limited to 0..3. Any thread. */
    void setSolo (int band, bool soloed) noexcept;
    bool isSoloed (int band) const noexcept;
    /** Unsolos every band (the editor does this when it is hidden). */
    void clearSolo() noexcept { soloMask.store (0); }

    /** Stores the band link in the source's "UI" tree, then in the flags. Message thread. */
    void setBandsLinked (bool linked);
    /** Bit 0 of the UI flags: bands linked. Any thread. */
    bool bandsLinked() const noexcept { return (uiFlags.load() & 1) != 0; }
    /** Re-reads the band link from the source's "UI" tree (linked when none is stored). */
    void refreshExternalUi();

    /** Pumps at most one meter frame per 30 ms and returns a cursor at the newest frame. */
    std::uint64_t meterCursorAt (std::uint32_t nowMs);
    /** Pumps, then copies up to maxFrames frames from the cursor on into `out` and advances the
        cursor; a cursor more than 256 frames behind resumes at the oldest frame kept. */
    int pullMetersAt (std::uint32_t nowMs, MeterRing::Cursor& cursor, MeterFrame* out, int maxFrames);

    /** The preset's name for 0..9, empty otherwise. */
    static juce::String factoryPresetName (int index);
    /** Loads a preset as one change of the module's values through the source; false for an
        unknown index, an incomplete native state or a refused restore (nothing changed). */
    bool applyFactoryPreset (int index);
    /** Whether the current values equal the preset (switches by on/off, splits within 0.05 Hz,
        the rest within 0.0005). */
    bool matchesFactoryPreset (int index) const;

    /** The rate of the last prepareToPlay, 0 before it. */
    double preparedSampleRate() const noexcept { return preparedRate; }

    //==============================================================================
    const juce::String getName() const override { return "Attack"; }

private:
    static constexpr int kChunk = qb::dsp::BypassCrossfade::kChunk;

    void raiseOutputPeak (const float* left, const float* right, int n) noexcept;
    void pumpMeters (std::uint32_t nowMs);

    RawParams raw;
    AttackEngine engine;

    MeterRing meterRing;
    std::uint32_t lastPumpMs = 0;
    bool hasPumped = false;
    std::atomic<float> outputPeak{0.0f};
    std::atomic<int> soloMask{0};
    std::atomic<int> uiFlags{1};
    double preparedRate = 0.0;

    qb::dsp::BypassCrossfade bypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillbrookAttackAudioProcessor)
};

} // namespace qb::attack
