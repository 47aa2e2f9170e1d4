/*
 * Runs the bands in series over the audio and keeps their filters in step with the latest
 * snapshot. Time is divided into design blocks: at the start of each one, a new snapshot is
 * adopted, the parameters glide towards it and bands whose values moved are designed again.
 * Switching a band, or changing its type, placement or slope, goes through a fade, during which
 * the band is not redesigned. The quiet flag records that nothing is left to move, which allows
 * the design step to be skipped and longer chunks to be run. It must be cleared whenever a band's
 * state is changed from outside that step.
 */
#include "modules/eq/EqGraph.h"

#include "foundation/dsp/Decibels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qb
{
namespace
{
bool isOn (const BandState& b) noexcept
{
    return b.active && !b.bypass;
}

} // namespace

EqGraph::EqGraph() = default;

void EqGraph::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = newSampleRate;
    channels = numChannels;
    // The offset smoothing advances once per 32 samples with a time constant of 5 ms; at 48000 Hz
    // each step covers about 12.5 % of the remaining distance.
    dynSmoothCoeff = 1.0 - std::exp (-32.0 / (0.005 * sampleRate));
    reset();
}

void EqGraph::reset() noexcept
{
    for (auto& b : bands)
        b.reset();
    smoothed.fill (Smoothed{});
    smoothedOutGainDb = 0.0;
    target = Snapshot{};
    // Without a target, the next snapshot is taken over directly, with no fades or glides.
    hasTarget = false;
    blockPos = 0;
    smoothedDynOffsetDb.fill (0.0);
    quiet = false;
}

// Brings this graph to the same point as the other one, including running fades and the position
// in the design block, so both continue alike from the next sample. skipMask and the inbox stay
// its own. A snapshot waiting there that equals the copied target starts no fade when it is
// adopted.
void EqGraph::copyProcessingStateFrom (const EqGraph& other) noexcept
{
    sampleRate = other.sampleRate;
    channels = other.channels;
    smoothingMs = other.smoothingMs;
    // Only the sections in use: a full copy of every bank would move 170 kB on the audio thread.
    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& to = bands[b];
        const auto& from = other.bands[b];
        for (int k = 0; k < 2; ++k)
        {
            auto& bank = to.banks[k];
            const auto& src = from.banks[k];
            bank.count = src.count;
            bank.placement = src.placement;
            for (int c = 0; c < 2; ++c)
                std::copy (src.sections[c], src.sections[c] + std::max (0, src.count), bank.sections[c]);
        }
        to.activeBank = from.activeBank;
        to.targetBank = from.targetBank;
        to.mode = from.mode;
        to.fadeRemaining = from.fadeRemaining;
        to.fadeLength = from.fadeLength;
        to.lastDesign = from.lastDesign;
    }
    smoothed = other.smoothed;
    smoothedOutGainDb = other.smoothedOutGainDb;
    target = other.target;
    hasTarget = other.hasTarget;
    blockPos = other.blockPos;
    smoothedDynOffsetDb = other.smoothedDynOffsetDb;
    dynSmoothCoeff = other.dynSmoothCoeff;
    // Forces the next design block to check every band instead of relying on a flag set before the
    // copy.
    quiet = false;
}

// Compares the new snapshot with the current target band by band and starts the fade each change
// needs. Changes of frequency, gain, Q or shape alone start nothing here; startDesignBlock glides
// to them.
void EqGraph::adoptTarget (const Snapshot& s) noexcept
{
    // 25 ms, which is 1200 samples at 48000 Hz.
    int fadeLen = (int) std::lround (0.025 * sampleRate);
    if (fadeLen < 2)
        fadeLen = 1;

    for (int b = 0; b < kNumBands; ++b)
    {
        const auto& next = s.bands[(size_t) b];
        auto& band = bands[(size_t) b];
        auto& sm = smoothed[(size_t) b];
        const auto takeValues = [&] { sm = {next.freq, next.gain, next.q, next.shape}; };

        if (hasTarget)
        {
            const auto& prev = target.bands[(size_t) b];
            const bool wasOn = isOn (prev), nowOn = isOn (next);
            if (!wasOn && nowOn)
            {
                // A band switched on takes its final values at once and starts from zero states,
                // so it fades in with its new sound instead of gliding from the values it had when
                // it was last on.
                takeValues();
                Band::designInto (band.banks[band.activeBank], next, sampleRate, s.gainScale, true);
                // This design has no dynamic offset in its gain, so the band must be designed
                // again once it is steady.
                band.lastDesign.valid = false;
                band.fadeRemaining = band.fadeLength = fadeLen;
                band.mode = Band::FadeIn;
            }
            else if (wasOn && !nowOn)
            {
                // Values and coefficients stay as they are, so the band fades out with the sound
                // it had.
                band.fadeRemaining = band.fadeLength = fadeLen;
                band.mode = Band::FadeOut;
            }
            else if (wasOn && nowOn &&
                     (prev.type != next.type || prev.placement != next.placement ||
                      !(prev.slope == next.slope)))
            {
                takeValues();
                // The new filter goes into the idle bank with zero states, while the active one
                // keeps its coefficients and goes on sounding during the crossfade.
                const int other = 1 - band.activeBank;
                Band::designInto (band.banks[other], next, sampleRate, s.gainScale, true);
                band.targetBank = other;
                band.fadeRemaining = band.fadeLength = fadeLen;
                band.mode = Band::Crossfade;
            }
        }
        else
        {
            takeValues();
            if (isOn (next))
            {
                Band::designInto (band.banks[band.activeBank], next, sampleRate, s.gainScale, false);
                band.lastDesign.valid = false;
            }
        }
    }

    // The first snapshot sets the output gain directly; later ones are reached by smoothing.
    if (!hasTarget)
        smoothedOutGainDb = s.outGainDb;
    target = s;
    hasTarget = true;
}

void EqGraph::advanceDynOffsetSmoothing() noexcept
{
    for (int b = 0; b < kNumBands; ++b)
    {
        // A null offset pointer counts as 0 dB for every band, so earlier offsets fade away.
        const double offset = dynOffsets != nullptr ? dynOffsets[b] : 0.0;
        smoothedDynOffsetDb[(size_t) b] += dynSmoothCoeff * (offset - smoothedDynOffsetDb[(size_t) b]);
    }
}

void EqGraph::startDesignBlock() noexcept
{
    const Snapshot* fresh = nullptr;
    const bool adopted = inbox.read (fresh);
    if (adopted)
        adoptTarget (*fresh);

    // Nothing new and everything settled at the last design block: smoothing would not move and
    // every design would be the one the band already has.
    if (!adopted && quiet && smoothedOutGainDb == target.outGainDb && dynOffsetsUnchanged())
        return;

    // The exponential is computed again only when the smoothing time or the rate changes.
    if (smoothingMs != hForSmoothingMs || sampleRate != hForSampleRate)
    {
        // A smoothing time of 0 or less gives a step of 1, a jump to the target. With 20 ms at
        // 48000 Hz the step is about 0.033 per design block.
        smoothingStep =
            smoothingMs <= 0.0 ? 1.0 : 1.0 - std::exp (-32.0 / (smoothingMs / 1000.0 * sampleRate));
        hForSmoothingMs = smoothingMs;
        hForSampleRate = sampleRate;
    }
    const double h = smoothingStep;
    for (int b = 0; b < kNumBands; ++b)
    {
        const auto& t = target.bands[(size_t) b];
        // Bands that are off do not glide; they take the target values when they are switched on.
        if (!isOn (t))
            continue;
        auto& sm = smoothed[(size_t) b];
        if (sm.freq == t.freq && sm.gain == t.gain && sm.q == t.q && sm.shape == t.shape)
            continue; // settled: the glide would not move
        sm.freq += h * (t.freq - sm.freq);
        sm.gain += h * (t.gain - sm.gain);
        sm.q += h * (t.q - sm.q);
        sm.shape += h * (t.shape - sm.shape);
    }
    smoothedOutGainDb += h * (target.outGainDb - smoothedOutGainDb);

    advanceDynOffsetSmoothing();

    for (int b = 0; b < kNumBands; ++b)
    {
        const auto& t = target.bands[(size_t) b];
        auto& band = bands[(size_t) b];
        // A band in a fade keeps its coefficients until the fade has ended.
        if (!isOn (t) || band.mode != Band::Steady)
            continue;

        const auto& sm = smoothed[(size_t) b];
        // The dynamic offset is added after the glide, so it acts on the gain without shifting the
        // value that moves towards the target.
        const double gain = sm.gain + smoothedDynOffsetDb[(size_t) b];

        // Designing is a pure function of these values: an unchanged band keeps its coefficients.
        const auto& last = band.lastDesign;
        if (last.valid && last.band.freq == sm.freq && last.band.gain == gain && last.band.q == sm.q &&
            last.band.shape == sm.shape && last.band.type == t.type && last.band.placement == t.placement &&
            last.band.slope == t.slope && last.sampleRate == sampleRate && last.gainScale == target.gainScale)
            continue;

        BandState design = t;
        design.freq = sm.freq;
        design.gain = gain;
        design.q = sm.q;
        design.shape = sm.shape;
        // The states are kept, because the filter is running and clearing them would interrupt its
        // output.
        Band::designInto (band.banks[band.activeBank], design, sampleRate, target.gainScale, false);
        band.lastDesign = {design, sampleRate, target.gainScale, true};
    }

    // The flag covers only fades, designs and band values. Output gain and dynamic offsets can
    // move without it, so wherever it is used they are checked as well.
    quiet = true;
    for (int b = 0; b < kNumBands && quiet; ++b)
    {
        const auto& t = target.bands[(size_t) b];
        const auto& sm = smoothed[(size_t) b];
        if (bands[(size_t) b].mode != Band::Steady)
            quiet = false;
        else if (isOn (t))
            quiet = bands[(size_t) b].lastDesign.valid && sm.freq == t.freq && sm.gain == t.gain &&
                    sm.q == t.q && sm.shape == t.shape;
    }
}

// Compares exactly: while a smoothed offset still differs from its input, the design step has to
// run.
bool EqGraph::dynOffsetsUnchanged() const noexcept
{
    for (int b = 0; b < kNumBands; ++b)
        if ((dynOffsets != nullptr ? dynOffsets[b] : 0.0) != smoothedDynOffsetDb[(size_t) b])
            return false;
    return true;
}

void EqGraph::process (float* const* channelData, int numChannels, int numSamples,
                       const double* offsets) noexcept
{
    // Only the pointer is kept, so the values must stay valid and unchanged until this call
    // returns.
    dynOffsets = offsets;
    if (numSamples < 1 || numChannels < 1 || channelData == nullptr)
        return;

    // Denormals are flushed for this call only; the calling thread's mode is restored afterwards.
    juce::ScopedNoDenormals noDenormals;

    float* ch0 = channelData[0];
    float* ch1 = numChannels >= 2 ? channelData[1] : nullptr;
    const bool mono = ch1 == nullptr;

    // The chunk stays in double from the first band to the output gain. Consecutive steady bands
    // that filter both channels alike are run as one cascade so their recursions overlap.
    StereoFrame x[Band::kMaxChunk];
    // Sized for the case that every band is steady and uses all its sections, so the queue needs
    // no bounds check.
    Band::Section* cascade0[kNumBands * BandCoeffs::kMaxSections];
    Band::Section* cascade1[kNumBands * BandCoeffs::kMaxSections];
    int batched[kNumBands];

    int done = 0;
    while (done < numSamples)
    {
        if (blockPos == 0)
            startDesignBlock();
        // The chunk ends at the next design boundary or at the end of the input, whichever comes
        // first.
        const int toBoundary = std::min (kDesignBlock - blockPos, numSamples - done);

        // While every band is settled and nothing new can arrive inside this call (snapshots and
        // offsets are handed over before it), the design blocks ahead would change nothing: run
        // through them in one go.
        int chunk = toBoundary;
        // Long chunks are used only if this one would reach the boundary with samples left over.
        // They need not end on the grid, since blockPos is taken modulo the block length at the
        // end.
        if (toBoundary == kDesignBlock - blockPos && numSamples - done > toBoundary && quiet &&
            !inbox.hasFresh() && smoothedOutGainDb == target.outGainDb && dynOffsetsUnchanged())
            chunk = std::min (numSamples - done, Band::kMaxChunk);

        float* c0 = ch0 + done;
        float* c1 = mono ? nullptr : ch1 + done;
        for (int i = 0; i < chunk; ++i)
            x[i] = StereoFrame{(double) c0[i], mono ? 0.0 : (double) c1[i]};

        // With finite input, finite stable coefficients (the design gate) and finite states, every
        // state stays finite; only a chunk that brings a non-finite sample can break a band.
        const auto isFinite = [&x] (int n)
        {
            // A finite sample times 0 is 0, while an infinity or NaN gives NaN, which stays in the
            // sum and fails the comparison.
            double probe = 0.0;
            for (int i = 0; i < n; ++i)
                probe += x[i][0] * 0.0 + x[i][1] * 0.0;
            return probe == 0.0;
        };
        bool inputFinite = isFinite (chunk);
        if (!inputFinite && chunk > toBoundary)
        {
            chunk = toBoundary; // a band may reset: keep to the design grid
            // The bad sample may lie beyond the shortened chunk, so the check is repeated.
            inputFinite = isFinite (chunk);
        }

        int sections = 0, bandsBatched = 0;
        // Runs the queued sections and empties the queue. Bands are checked only after non-finite
        // input, and one that was reset clears quiet, so the next design block runs in full.
        const auto flush = [&]
        {
            Band::runCascade (cascade0, cascade1, sections, x, chunk);
            if (!inputFinite)
                for (int k = 0; k < bandsBatched; ++k)
                    if (bands[(size_t) batched[k]].recoverIfNotFinite())
                        quiet = false;
            sections = bandsBatched = 0;
        };

        const int mask = skipMask;
        for (int b = 0; b < kNumBands; ++b)
        {
            if ((mask >> b) & 1)
                continue;
            auto& band = bands[(size_t) b];
            // A band that has been switched off is still processed until its fade-out has returned
            // it to steady.
            if (!isOn (target.bands[(size_t) b]) && band.mode == Band::Steady)
                continue;

            if (band.mode == Band::Steady)
            {
                auto& bank = band.banks[band.activeBank];
                // In mono, any steady band can be queued, because placement has no effect there.
                // In stereo, the other placements need the routing in runBank.
                if (mono || bank.placement == Placement::Stereo)
                {
                    for (int k = 0; k < bank.count; ++k)
                    {
                        cascade0[sections] = &bank.sections[0][k];
                        cascade1[sections++] = &bank.sections[1][k];
                    }
                    batched[bandsBatched++] = b;
                    continue;
                }
            }

            // The queued bands come earlier in the series, so they have to be run before this band
            // changes the chunk.
            flush();
            switch (band.mode)
            {
                case Band::Crossfade:
                    band.processCrossfade (x, chunk, mono);
                    break;
                case Band::FadeIn:
                    band.processDryFade (x, chunk, mono, true);
                    break;
                case Band::FadeOut:
                    band.processDryFade (x, chunk, mono, false);
                    break;
                case Band::Steady:
                default:
                    Band::runBank (band.banks[band.activeBank], x, chunk, mono);
                    break;
            }
            if (!inputFinite)
                if (band.recoverIfNotFinite())
                    quiet = false;
        }
        // Runs the bands still queued after the last one that had to be processed on its own.
        flush();

        // The dB conversion is repeated only when the smoothed gain has moved.
        if (smoothedOutGainDb != outGainForDb)
        {
            outGainLinear = dsp::dbToGain (smoothedOutGainDb);
            outGainForDb = smoothedOutGainDb;
        }
        const double g = outGainLinear;
        // A gain this close to 1 is left out, which saves the multiplication at 0 dB.
        if (std::abs (g - 1.0) > 1.0e-12)
            for (int i = 0; i < chunk; ++i)
                x[i] *= g;

        for (int i = 0; i < chunk; ++i)
            c0[i] = (float) x[i][0];
        if (!mono)
            for (int i = 0; i < chunk; ++i)
                c1[i] = (float) x[i][1];

        // The position continues in the next call, so the design grid does not depend on the
        // host's block size. On a 32-sample grid, position 8 plus a chunk of 256 gives 8 again.
        blockPos = (blockPos + chunk) % kDesignBlock;
        done += chunk;
    }
}

} // namespace qb
