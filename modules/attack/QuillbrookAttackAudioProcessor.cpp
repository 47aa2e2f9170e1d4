/*
 * Runs the four-band engine on the host's buffer in place and fades between its output and the dry
 * input when the module's own bypass changes. Parameter values reach the audio thread through the
 * cached reads in `raw`, gathered into one snapshot per block. Solo bits, UI flags and the output
 * peak cross threads as atomics, so processBlock takes no lock for them. prepareToPlay has to set
 * the engine and the crossfade to the sample rate before processing starts. The band-link flag is
 * a copy of a value stored in the source's UI tree.
 */
#include "modules/attack/QuillbrookAttackAudioProcessor.h"

#include "modules/attack/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace qb::attack
{
namespace
{
// Starts from 0, so an empty range gives 0. A NaN sample is skipped, because std::max keeps its
// first argument when the comparison with NaN is false.
float peakOf (const float* data, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (data[i]));
    return peak;
}

const juce::Identifier kUiType{"UI"};
const juce::Identifier kLinkBands{"linkBands"};
} // namespace

QuillbrookAttackAudioProcessor::QuillbrookAttackAudioProcessor (
    bool registerInDirectory, qb::parameters::ExternalParameterSource* parameterSource)
    : SourcedModuleProcessor (stereoBuses(), createParameterLayout, parameterSource,
                              {"Unsupported native Attack parameter",
                               "Incomplete external Attack parameter source",
                               "Incompatible external Attack parameter source"})
{
    juce::ignoreUnused (registerInDirectory);
    // Gives the engine a usable rate until prepareToPlay supplies the real one; preparedRate stays
    // 0 meanwhile.
    engine.prepare (48000.0f);
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); }, raw);
    refreshExternalUi();
}

QuillbrookAttackAudioProcessor::~QuillbrookAttackAudioProcessor() = default;

void QuillbrookAttackAudioProcessor::prepareToPlay (double sampleRate, int)
{
    refreshExternalUi();
    preparedRate = sampleRate;

    // The gates start at the current solo targets rather than gliding in after preparation.
    engine.setSoloMask (soloMask.load());
    engine.prepare (static_cast<float> (sampleRate));
    bypass.prepare (sampleRate);

    // Snapping after prepare starts playback at the current values; setTargets is for changes
    // between blocks.
    const auto snapshot = buildParamsSnapshot (raw);
    engine.snapAll (snapshot.bands, snapshot.split1, snapshot.split2, snapshot.split3, snapshot.mix);
}

void QuillbrookAttackAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (!silencePastStereo (buffer))
        return;

    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    // Read once, so every chunk of this block works with the same values and the same bypass
    // target.
    const auto snapshot = buildParamsSnapshot (raw);
    const auto target = snapshot.bypass ? 1.0f : 0.0f;

    // A jump of the bypass mix also snaps the engine, so neither starts the block with a glide
    // from old values.
    if (bypass.jumpIfArmed (target))
        engine.snapAll (snapshot.bands, snapshot.split1, snapshot.split2, snapshot.split3, snapshot.mix);
    else
        engine.setTargets (snapshot.bands, snapshot.split1, snapshot.split2, snapshot.split3, snapshot.mix);

    engine.setSoloMask (soloMask.load (std::memory_order_relaxed));

    auto* left = buffer.getWritePointer (0);
    auto* right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // With no fade running and bypass off, the whole block goes through the engine without a dry
    // copy or chunking.
    if (bypass.isSettledProcessing (target))
    {
        engine.process (left, right, n);
        if (left != nullptr)
            raiseOutputPeak (left, right, n);
        return;
    }

    for (int pos = 0; pos < n; pos += kChunk)
    {
        const auto m = std::min (kChunk, n - pos);
        auto* l = left + pos;
        auto* r = right != nullptr ? right + pos : nullptr;

        // The dry copy has to come first, because the engine overwrites the same samples. The peak
        // is then taken before blend, so it measures the engine's output and not the crossfaded
        // mix.
        bypass.keepDry (l, r, m);
        engine.process (l, r, m);
        // A fully bypassed module reports no output of its own.
        if (bypass.currentMix() < 1.0f || target < 1.0f)
            raiseOutputPeak (l, r, m);
        bypass.blend (l, r, m, target);
    }
}

void QuillbrookAttackAudioProcessor::raiseOutputPeak (const float* left, const float* right, int n) noexcept
{
    auto peak = peakOf (left, n);
    if (right != nullptr)
        peak = std::max (peak, peakOf (right, n));

    // Keeps the larger value. A failed exchange reloads `current`, so the loop ends once another
    // value is at least as high; if the meter reader has reset the peak to 0 in between, this
    // block's peak is stored on the retry.
    auto current = outputPeak.load (std::memory_order_relaxed);
    while (peak > current && !outputPeak.compare_exchange_weak (current, peak, std::memory_order_relaxed))
    {
    }
}

//==============================================================================
void QuillbrookAttackAudioProcessor::setSolo (int band, bool soloed) noexcept
{
    // Band 2 gives mask 4; an index of 7 is limited to 3 and gives 8. The atomic OR and AND leave
    // the other bands' bits intact when two threads change solos together.
    const auto bit = 1 << juce::jlimit (0, 3, band);
    if (soloed)
        soloMask.fetch_or (bit);
    else
        soloMask.fetch_and (~bit);
}

bool QuillbrookAttackAudioProcessor::isSoloed (int band) const noexcept
{
    return (soloMask.load() & (1 << juce::jlimit (0, 3, band))) != 0;
}

//==============================================================================
void QuillbrookAttackAudioProcessor::setBandsLinked (bool linked)
{
    if (source != nullptr)
    {
        juce::ValueTree ui (kUiType);
        ui.setProperty (kLinkBands, linked, nullptr);
        source->storeUiState (ui);
    }

    // Only bit 0 changes: flags 0 become 1 when linked, and 1 becomes 0 when unlinked. A failed
    // exchange reloads `flags`, so other bits set meanwhile survive.
    auto flags = uiFlags.load();
    while (!uiFlags.compare_exchange_weak (flags, linked ? (flags | 1) : (flags & ~1)))
    {
    }
}

void QuillbrookAttackAudioProcessor::refreshExternalUi()
{
    if (source == nullptr)
        return;

    // Loaded before the tree is read, so a flag change made during the read causes the exchange
    // below to fail instead of being overwritten by the older stored value.
    auto flags = uiFlags.load();
    const auto ui = source->copyUiState();
    const auto linked =
        ui.isValid() && ui.hasProperty (kLinkBands) ? static_cast<bool> (ui[kLinkBands]) : true;
    // One attempt only: a concurrent setBandsLinked has the newer value and wins.
    uiFlags.compare_exchange_strong (flags, linked ? (flags | 1) : (flags & ~1));
}

} // namespace qb::attack
