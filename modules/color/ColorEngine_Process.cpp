#include "modules/color/ColorEngine.h"

#include "modules/color/ColorEngine_Impl.h"

#include <cmath>

namespace qb::color
{
namespace
{
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

/** The ramp's value after each of the next `count` steps (advancing it), as `T`. */
template<typename T>
void rampValues (LinearRamp& ramp, T* out, int count) noexcept
{
    int i = 0;
    for (; i < count && ramp.remaining > 0; ++i)
    {
        ramp.advance();
        out[i] = (T) ramp.current;
    }
    std::fill (out + i, out + count, (T) ramp.current);
}

double follow (double envelope, double input, double attack, double release) noexcept
{
    const double r = envelope < input ? attack : release;
    const double next = r * envelope + (1.0 - r) * input;
    return next < 1.0e-9 ? 0.0 : next;
}
} // namespace

void ColorEngine::processInternal (float* const* channels, int numSamples) noexcept
{
    auto& s = *impl;
    if (channels == nullptr || numSamples <= 0 || !s.prepared)
        return;
    for (int c = 0; c < s.spec.numChannels; ++c)
        if (channels[c] == nullptr)
            return;

    juce::ScopedNoDenormals noDenormals;

    for (int start = 0; start < numSamples;)
    {
        int n = std::min (numSamples - start, s.spec.maximumBlockSize);

        int largest = 0;
        for (auto* r : {&s.driveRamp, &s.characterRamp, &s.toneRamp, &s.mixRamp, &s.lowCutHzRamp,
                        &s.highCutHzRamp, &s.lowCutOnRamp, &s.highCutOnRamp, &s.compensateRamp})
            largest = std::max (largest, (int) r->remaining);
        if (largest > 0)
            n = std::min (n, (largest + s.factor - 1) / s.factor);

        s.processChunk (channels, start, n);
        start += n;
    }

    s.publishDisplay();
}

void ColorEngine::Impl::processChunk (float* const* channels, int offset, int n) noexcept
{
    const int numChannels = spec.numChannels;
    const bool hostRamps =
        inputDbRamp.remaining > 0 || outputDbRamp.remaining > 0 || bypassRamp.remaining > 0;

    const auto refreshGains = [this]
    {
        if (inputDbRamp.current != lastInputDb)
        {
            lastInputDb = inputDbRamp.current;
            inputGain = (float) std::pow (10.0, lastInputDb / 20.0);
        }
        if (outputDbRamp.current != lastOutputDb)
        {
            lastOutputDb = outputDbRamp.current;
            outputGain = (float) std::pow (10.0, lastOutputDb / 20.0);
        }
    };

    if (!hostRamps)
        refreshGains();

    // Host-rate input: sanitise, held peaks, the two latency-aligned dry paths, input trim.
    const size_t ringLength = (size_t) latency + 1;
    for (int j = 0; j < n; ++j)
    {
        if (hostRamps)
        {
            inputDbRamp.advance();
            outputDbRamp.advance();
            refreshGains();
            outputGains[(size_t) j] = outputGain;
            bypassRamp.advance();
            bypassValues[(size_t) j] = (float) bypassRamp.current;
        }

        const size_t i = delayIndex;
        const size_t next = i + 1 == ringLength ? 0 : i + 1;

        for (int c = 0; c < numChannels; ++c)
        {
            float x = channels[c][offset + j];
            const bool bad = !std::isfinite (x);
            nonFinite[c][(size_t) j] = bad ? 1 : 0;
            if (bad)
                x = 0.0f;
            inputHold[c].update (std::abs (x), peakHoldLength);

            rawDelayLine[c][i] = x;
            rawDelayed[c][(size_t) j] = rawDelayLine[c][next];

            const float t = std::clamp (x, -1000000.0f, 1000000.0f) * inputGain;
            trimBuffer.setSample (c, j, t);
            trimDelayLine[c][i] = t;
            trimDelayed[c][(size_t) j] = trimDelayLine[c][next];
        }

        delayIndex = next;
    }

    // Oversampled colour stages, on interleaved frames.
    float* os = oversampler.processUp (trimBuffer.getArrayOfReadPointers(), n);
    const int numOs = n * factor;

    bool ramping = false;
    for (auto* r : {&driveRamp, &characterRamp, &toneRamp, &mixRamp, &lowCutHzRamp, &highCutHzRamp,
                    &lowCutOnRamp, &highCutOnRamp, &compensateRamp})
        ramping = ramping || r->remaining > 0;

    processOversampled (os, numOs, n, ramping);

    oversampler.processDown (trimBuffer.getArrayOfWritePointers(), n);

    // Host-rate output: auto gain, output trim, bypass blend against the aligned raw input.
    const bool stereo = numChannels > 1;
    for (int j = 0; j < n; ++j)
    {
        const float p0 = trimBuffer.getSample (0, j);
        const float p1 = stereo ? trimBuffer.getSample (1, j) : 0.0f;
        const float a = autoGain.nextGain (trimDelayed[0][(size_t) j],
                                           stereo ? trimDelayed[1][(size_t) j] : 0.0f, p0, p1);
        const float b = hostRamps ? bypassValues[(size_t) j] : (float) bypassRamp.current;
        const float o = hostRamps ? outputGains[(size_t) j] : outputGain;

        for (int c = 0; c < numChannels; ++c)
        {
            float y = c == 0 ? p0 : p1;
            if (a != 1.0f)
                y *= a;

            const float raw = rawDelayed[c][(size_t) j];
            if (b == 1.0f)
            {
                y = raw;
            }
            else
            {
                y *= o;
                if (b != 0.0f)
                    y = y + b * (raw - y);
            }

            y = finiteOrZero (y);
            channels[c][offset + j] = y;
            outputHold[c].update (std::abs (y), peakHoldLength);
        }
    }
}

void ColorEngine::Impl::clearStyleHistory (std::int32_t style) noexcept
{
    models.clearHistory (style, 0);
    models.clearHistory (style, 1);
}

void ColorEngine::Impl::clearChannelHistory (int channel) noexcept
{
    for (std::int32_t style = 0; style < 3; ++style)
        models.clearHistory (style, channel);
    wetFilters[channel].clearStates();
}

void ColorEngine::Impl::followDisplay (const float* frames, const float* activity, int len) noexcept
{
    // Display only: the meters' envelopes follow once per host sample, from the largest input
    // and activity of either channel over its oversampled samples.
    const bool stereo = spec.numChannels > 1;
    for (int i = 0; i < len;)
    {
        const int take = std::min (factor - displayPhase, len - i);
        float x = displayInputPeak, a = displayActivityPeak;
        for (int k = i; k < i + take; ++k)
        {
            x = std::max (x, std::abs (frames[2 * k]));
            a = std::max (a, activity[2 * k]);
            if (stereo)
            {
                x = std::max (x, std::abs (frames[2 * k + 1]));
                a = std::max (a, activity[2 * k + 1]);
            }
        }
        displayInputPeak = x;
        displayActivityPeak = a;
        i += take;
        displayPhase += take;
        if (displayPhase < factor)
            continue;

        signalEnvelope = follow (signalEnvelope, (double) displayInputPeak, envelopeAttack, envelopeRelease);
        const double b = std::clamp ((double) displayActivityPeak / (signalEnvelope + 0.03), 0.0, 1.0) *
                         std::clamp (signalEnvelope * 10000.0, 0.0, 1.0);
        activityEnvelope = follow (activityEnvelope, b, envelopeAttack, envelopeRelease);
        displayInputPeak = displayActivityPeak = 0.0f;
        displayPhase = 0;
    }
}

void ColorEngine::Impl::runStyle (std::int32_t style, float* wet, float* activity, int len) noexcept
{
    models.processStereoPrepared (style, preBuffer, wet, referenceBuffer, modelScratch, len);
    for (int j = 0; j < 2 * len; ++j)
        activity[j] = std::abs (wet[j] - referenceBuffer[j]);
}

void ColorEngine::Impl::processOversampled (float* os, int numOs, int hostSamples, bool ramped) noexcept
{
    // Both channels as two lanes throughout, in sub-blocks of at most kWork oversampled samples.
    // With `ramped`, every oversampled sample takes its own parameter values: the ramps advance
    // sample by sample into arrays and the coefficients that follow from them are worked out in
    // batches; otherwise the held values serve the whole call. The same kernels run either way.
    const int numChannels = spec.numChannels;
    const auto d = (float) driveRamp.current;
    const auto ch = (float) characterRamp.current;
    const double cp = compensateRamp.current;
    const double tone = toneRamp.current, highCut = highCutHzRamp.current, highCutOn = highCutOnRamp.current;
    const double lowCutOn = lowCutOnRamp.current;

    float styleGain[3] = {};
    if (!ramped)
    {
        models.updateAll (d, ch);
        for (std::int32_t style = 0; style < 3; ++style)
            styleGain[style] = (float) ((double) calibration (style, d, ch) *
                                        (1.0 + ((double) driveTrim[style] - 1.0) * (1.0 - cp)));
        std::fill (rampMix, rampMix + kWork, (float) mixRamp.current);
    }

    // The next host sample at or after `from` whose input was not finite, in oversampled samples.
    int nextBad = 0;
    const auto findNextBad = [&] (int fromHost)
    {
        for (int j = fromHost; j < hostSamples; ++j)
            for (int c = 0; c < numChannels; ++c)
                if (nonFinite[c][(size_t) j] != 0)
                    return j * factor;
        return numOs;
    };
    nextBad = findNextBad (0);

    for (int pos = 0; pos < numOs;)
    {
        if (pos == nextBad)
        {
            const auto j = (size_t) (pos / factor);
            for (int c = 0; c < numChannels; ++c)
                if (nonFinite[c][j] != 0)
                    clearChannelHistory (c);
            nextBad = findNextBad (pos / factor + 1);
        }

        if (crossfadeRemaining == 0 && params.style != currentStyle)
        {
            targetStyle = params.style;
            clearStyleHistory (targetStyle);
            crossfadeRemaining = crossfadeLength + styleWarmUpLength;
        }

        int len = std::min (kWork, numOs - pos);
        if (crossfadeRemaining > 0)
            len = std::min (len, (int) crossfadeRemaining);
        len = std::min (len, nextBad - pos);

        float* frames = os + 2 * pos;
        const bool crossfading = crossfadeRemaining > 0;

        // 1. Low cut, then the current style (and the incoming one during a crossfade), each
        //    style's gain per sample.
        if (ramped)
        {
            rampValues (driveRamp, modelRamp.drive, len);
            rampValues (characterRamp, modelRamp.character, len);
            rampValues (toneRamp, rampTone, len);
            rampValues (mixRamp, rampMix, len);
            rampValues (lowCutHzRamp, rampLowCutHz, len);
            rampValues (highCutHzRamp, rampHighCutHz, len);
            rampValues (lowCutOnRamp, rampLowCutOn, len);
            rampValues (highCutOnRamp, rampHighCutOn, len);
            rampValues (compensateRamp, rampCompensate, len);

            WetFilters::lowCutStereoRamped (wetFilters[0], wetFilters[1], frames, preBuffer, rampLowCutHz,
                                            rampLowCutOn, len);
            models.processStereoRamped (currentStyle, modelRamp, preBuffer, wetBuffer, referenceBuffer,
                                        modelScratch, len);
            for (int j = 0; j < 2 * len; ++j)
                activityBuffer[j] = std::abs (wetBuffer[j] - referenceBuffer[j]);
            styleGainsRamped (currentStyle, modelRamp.drive, modelRamp.character, rampCompensate,
                              styleGainCurrent, len);
            if (crossfading)
            {
                models.processStereoRamped (targetStyle, modelRamp, preBuffer, nextWetBuffer, referenceBuffer,
                                            modelScratch, len);
                for (int j = 0; j < 2 * len; ++j)
                    nextActivityBuffer[j] = std::abs (nextWetBuffer[j] - referenceBuffer[j]);
                styleGainsRamped (targetStyle, modelRamp.drive, modelRamp.character, rampCompensate,
                                  styleGainTarget, len);
            }
        }
        else
        {
            for (auto& f : wetFilters)
                f.setLowCut (lowCutHzRamp.current);
            WetFilters::lowCutStereo (wetFilters[0], wetFilters[1], frames, preBuffer, len, lowCutOn);
            runStyle (currentStyle, wetBuffer, activityBuffer, len);
            std::fill (styleGainCurrent, styleGainCurrent + len, styleGain[currentStyle]);
            if (crossfading)
            {
                runStyle (targetStyle, nextWetBuffer, nextActivityBuffer, len);
                std::fill (styleGainTarget, styleGainTarget + len, styleGain[targetStyle]);
            }
        }

        if (crossfading)
        {
            for (int i = 0; i < len; ++i)
            {
                const int remaining = crossfadeRemaining - i;
                const float q = remaining > crossfadeLength
                                    ? 0.0f
                                    : (float) (crossfadeLength - remaining + 1) / (float) crossfadeLength;
                for (int c = 0; c < 2; ++c)
                {
                    const int j = 2 * i + c;
                    const float wc = styleGainCurrent[i] * wetBuffer[j];
                    const float wt = styleGainTarget[i] * nextWetBuffer[j];
                    wetBuffer[j] = wc + q * (wt - wc);
                    activityBuffer[j] += q * (nextActivityBuffer[j] - activityBuffer[j]);
                }
            }
        }
        else
        {
            for (int i = 0; i < len; ++i)
            {
                wetBuffer[2 * i] *= styleGainCurrent[i];
                wetBuffer[2 * i + 1] *= styleGainCurrent[i];
            }
        }

        // 2. Dynamics, post filters (after the dynamics gain), the meters' largest input and
        //    activity, then the mix over the input.
        dynamics.processBlock (preBuffer, wetBuffer, gainBuffer, len);
        if (ramped)
            WetFilters::postStereoRamped (wetFilters[0], wetFilters[1], wetBuffer, gainBuffer, wetBuffer,
                                          rampTone, rampHighCutHz, rampHighCutOn, len);
        else
            WetFilters::postStereo (wetFilters[0], wetFilters[1], wetBuffer, gainBuffer, wetBuffer, len, tone,
                                    highCut, highCutOn);
        followDisplay (frames, activityBuffer, len);
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const int j = 2 * i + c;
                frames[j] = frames[j] + rampMix[i] * (wetBuffer[j] - frames[j]);
            }

        if (crossfading)
        {
            crossfadeRemaining -= len;
            if (crossfadeRemaining == 0)
                currentStyle = targetStyle;
        }

        pos += len;
    }
}

void ColorEngine::Impl::publishDisplay() noexcept
{
    const int numChannels = spec.numChannels;
    for (int c = 0; c < 2; ++c)
    {
        display.inputPeak[c].store (c < numChannels ? inputHold[c].peak : 0.0f, std::memory_order_relaxed);
        display.outputPeak[c].store (c < numChannels ? outputHold[c].peak : 0.0f, std::memory_order_relaxed);
    }
    display.signalLevel.store ((float) std::min (signalEnvelope, 1000000.0), std::memory_order_relaxed);
    const double activity = (1.0 - bypassRamp.current) * activityEnvelope * mixRamp.current;
    display.activity.store ((float) std::clamp (activity, 0.0, 1.0), std::memory_order_relaxed);
    display.transient.store ((float) dynamics.transient, std::memory_order_relaxed);
    display.dynamicsGainDb.store (dynamics.softenActive ? 20.0f * std::log10 (dynamics.lastSoftenGain)
                                                        : dynamics.lastGainDb,
                                  std::memory_order_relaxed);
    const float ag = autoGain.lastGain;
    display.autoGainDb.store (ag == 1.0f ? 0.0f : 20.0f * std::log10 (ag), std::memory_order_relaxed);
    display.frameCounter.fetch_add (1);
}

} // namespace qb::color
