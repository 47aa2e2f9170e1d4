/*
 * Runs the input through the dynamics and the main graph, then builds the listening modes from
 * copies of the intermediate signals. Each piece is copied to the dry buffer first, because the
 * caller's buffer is overwritten and the delta and the solo both still need the input. The
 * reference graph joins only from the start of an audition until its fade-out has ended. The delta
 * stage writes the output and the solo stage then fades over it, so that order matters.
 */
#include "modules/eq/DeltaEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qb
{
namespace
{
// Moves linearly by 1/fadeLength; the clamp makes the value land exactly on the target, which lets
// applyDelta test deltaMix == 0.0. With a length of 4, a fade up goes 0.25, 0.5, 0.75, 1. Lengths
// below 2 jump.
double moveTowards (double value, double target, int fadeLength) noexcept
{
    if (fadeLength < 2)
        return target;
    const double step = 1.0 / fadeLength;
    return value < target ? std::min (value + step, target) : std::max (value - step, target);
}
} // namespace

DeltaEngine::DeltaEngine() = default;
DeltaEngine::~DeltaEngine() = default;

void DeltaEngine::prepare (double newSampleRate, int newBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    blockSize = std::max (0, newBlockSize);
    main.prepare (sampleRate, numChannels);
    reference.prepare (sampleRate, numChannels);
    dynamics.prepare (sampleRate);
    solo.prepare (sampleRate);

    // All scratch memory is allocated here so that process does not allocate; its length is also
    // the longest piece processPiece can take.
    for (auto* set : {dry, mainOut, refOut, soloOut})
        for (int c = 0; c < 2; ++c)
            set[c].assign ((size_t) blockSize, 0.0f);

    if (fadeMs <= 0.0)
        fadeLength = 1;
    else
    {
        // 8 ms at 48000 Hz give 384 samples.
        fadeLength = (int) std::lround (fadeMs / 1000.0 * sampleRate);
        if (fadeLength < 2)
            fadeLength = 1;
    }
    reset();
}

void DeltaEngine::reset() noexcept
{
    main.reset();
    reference.reset();
    dynamics.reset();
    solo.reset();
    deltaMix = 0.0;
    soloMix = 0.0;
    lastAuditionBand = -1;
    reference.skipMask = 0;
    // The audition setting survives a reset, so if one is still requested, the next piece copies
    // the main graph's state again.
    referenceLive = false;
}

void DeltaEngine::setSnapshot (const Snapshot& snapshot) noexcept
{
    main.inbox.write (snapshot);
    reference.inbox.write (snapshot);
    // The dynamics and the solo see the new values at once, while the graphs pick them up from
    // their inboxes at a design block.
    dynamics.params = snapshot.dynamics;
    currentSnapshot = snapshot;
}

void DeltaEngine::setAuditionBand (int band) noexcept
{
    auditionBand.store (band >= 0 && band < kNumBands ? band : -1, std::memory_order_relaxed);
}

void DeltaEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // A block size of 0 would also keep the loop below from advancing.
    if (blockSize < 1 || channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    juce::ScopedNoDenormals noDenormals;
    const int nch = std::min (numChannels, 2);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        float* piece[2] = {channels[0] + done, nch > 1 ? channels[1] + done : nullptr};
        // With a block size of 512, 1200 samples run as 512, 512 and 176.
        processPiece (piece, nch, std::min (blockSize, numSamples - done));
    }
}

void DeltaEngine::processPiece (float* const* io, int nch, int n) noexcept
{
    const int audition = auditionBand.load (std::memory_order_relaxed);

    if (audition >= 0 && audition < kNumBands)
    {
        if (!referenceLive)
        {
            // The copy must happen before the main graph processes this piece, so both graphs
            // start from the same sample. Changing to another band during an audition only changes
            // the mask.
            reference.copyProcessingStateFrom (main);
            referenceLive = true;
        }
        lastAuditionBand = audition;
        reference.skipMask = 1 << audition;
    }

    float* d[2] = {dry[0].data(), dry[1].data()};
    float* m[2] = {mainOut[0].data(), mainOut[1].data()};
    for (int c = 0; c < nch; ++c)
    {
        std::copy (io[c], io[c] + n, d[c]);
        std::copy (d[c], d[c] + n, m[c]);
    }

    // The detectors run over the whole piece first, so both graphs receive the offsets reached at
    // its last sample.
    dynamics.process (d, nch, n);
    main.process (m, nch, n, dynamics.offsetDb.data());

    if (referenceLive)
    {
        float* r[2] = {refOut[0].data(), refOut[1].data()};
        for (int c = 0; c < nch; ++c)
            std::copy (d[c], d[c] + n, r[c]);
        reference.process (r, nch, n, dynamics.offsetDb.data());
    }

    applyDelta (io, nch, n, audition);
    applySolo (io, nch, n);
}

void DeltaEngine::applyDelta (float* const* out, int nch, int n, int audition) noexcept
{
    const double deltaTarget = (audition >= 0 || globalDelta.load (std::memory_order_relaxed)) ? 1.0 : 0.0;

    // With no delta heard or requested, the main output is copied directly, and an audition that
    // has ended is released here.
    if (deltaMix == 0.0 && deltaTarget == 0.0)
    {
        for (int c = 0; c < nch; ++c)
            std::copy (mainOut[c].data(), mainOut[c].data() + n, out[c]);
        if (audition < 0 && lastAuditionBand >= 0)
        {
            lastAuditionBand = -1;
            reference.skipMask = 0;
            referenceLive = false;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        deltaMix = moveTowards (deltaMix, deltaTarget, fadeLength);
        const double theta = deltaMix * juce::MathConstants<double>::halfPi;
        const double cs = std::cos (theta), sn = std::sin (theta);
        for (int c = 0; c < nch; ++c)
        {
            // The signal subtracted is the reference output during an audition, otherwise the
            // input.
            const double x = lastAuditionBand < 0 ? dry[c][(size_t) i] : refOut[c][(size_t) i];
            const double mv = mainOut[c][(size_t) i];
            // At deltaMix 0 this is the EQ output, at 1 the difference alone; halfway both weights
            // are about 0.707.
            out[c][i] = (float) (cs * mv + sn * (mv - x));
        }
        // The reference has to keep running until the fade is over, since its output is part of
        // the signal up to then.
        if (audition < 0 && lastAuditionBand >= 0 && deltaMix <= 0.0)
        {
            lastAuditionBand = -1;
            reference.skipMask = 0;
            referenceLive = false;
        }
    }
}

void DeltaEngine::applySolo (float* const* out, int nch, int n) noexcept
{
    const int requested = bandSoloSlot.load (std::memory_order_relaxed);
    if (requested < 0 && soloMix <= 0.0)
        return;

    float* s[2] = {soloOut[0].data(), soloOut[1].data()};
    for (int c = 0; c < nch; ++c)
        std::copy (dry[c].data(), dry[c].data() + n, s[c]);

    double soloTarget = 0.0;
    const int slot = bandSoloSlot.load (std::memory_order_relaxed);
    if (slot >= 0 && slot < kNumBands && currentSnapshot.bands[(size_t) slot].active)
    {
        const auto& band = currentSnapshot.bands[(size_t) slot];
        int done = 0;
        while (done < n)
        {
            // Chunks end on the 32-sample grid, which carries over between calls: from position
            // 20, 100 samples split into 12, 32, 32 and 24, leaving position 24.
            const int chunk = std::min (32 - solo.blockPos, n - done);
            if (solo.blockPos == 0)
                solo.redesignIfNeeded (slot, band);
            for (int i = done; i < done + chunk; ++i)
                solo.processOneSample (band.placement, s[0], nch > 1 ? s[1] : nullptr, i);
            solo.blockPos = solo.blockPos + chunk < 32 ? solo.blockPos + chunk : 0;
            done += chunk;
        }
        soloTarget = 1.0;
    }
    else if (slot >= 0)
    {
        // A slot that is out of range or inactive clears the filter, so the next solo starts from
        // zero states and a new design.
        solo.reset();
    }

    for (int i = 0; i < n; ++i)
    {
        soloMix = moveTowards (soloMix, soloTarget, fadeLength);
        const double theta = soloMix * juce::MathConstants<double>::halfPi;
        const double cs = std::cos (theta), sn = std::sin (theta);
        for (int c = 0; c < nch; ++c)
            out[c][i] = (float) (cs * out[c][i] + sn * s[c][(size_t) i]);
    }
}

} // namespace qb
