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

    // Oversampled colour stages.
    juce::dsp::AudioBlock<float> hostBlock (trimBuffer.getArrayOfWritePointers(), (size_t) numChannels, 0,
                                            (size_t) n);
    auto up = oversampler->processSamplesUp (hostBlock);
    float* os[2] = {up.getChannelPointer (0), numChannels > 1 ? up.getChannelPointer (1) : nullptr};
    const int numOs = (int) up.getNumSamples();

    bool ramping = false;
    for (auto* r : {&driveRamp, &characterRamp, &toneRamp, &mixRamp, &lowCutHzRamp, &highCutHzRamp,
                    &lowCutOnRamp, &highCutOnRamp, &compensateRamp})
        ramping = ramping || r->remaining > 0;

    if (ramping)
        processOversampledPerSample (os, numOs, n);
    else
        processOversampledBlocks (os, numOs, n);

    oversampler->processSamplesDown (hostBlock);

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

void ColorEngine::Impl::processOversampledPerSample (float* const* os, int numOs, int hostSamples) noexcept
{
    juce::ignoreUnused (hostSamples);
    const int numChannels = spec.numChannels;

    for (int k = 0; k < numOs; ++k)
    {
        if (k % factor == 0)
        {
            const auto j = (size_t) (k / factor);
            for (int c = 0; c < numChannels; ++c)
                if (nonFinite[c][j] != 0)
                    clearChannelHistory (c);
        }

        if (crossfadeRemaining == 0 && params.style != currentStyle)
        {
            targetStyle = params.style;
            clearStyleHistory (targetStyle);
            crossfadeRemaining = crossfadeLength + styleWarmUpLength;
        }

        for (auto* r : {&driveRamp, &characterRamp, &toneRamp, &mixRamp, &lowCutHzRamp, &highCutHzRamp,
                        &lowCutOnRamp, &highCutOnRamp, &compensateRamp})
            r->advance();

        const auto d = (float) driveRamp.current;
        const auto ch = (float) characterRamp.current;
        const double cp = compensateRamp.current;

        const auto styleGain = [this, d, ch, cp] (std::int32_t style)
        {
            return (float) ((double) calibration (style, d, ch) *
                            (1.0 + ((double) driveTrim[style] - 1.0) * (1.0 - cp)));
        };

        float pre[2] = {}, w[2] = {};
        double largestX = 0.0, largestA = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = os[c][k];
            wetFilters[c].setLowCut (lowCutHzRamp.current);
            pre[c] = wetFilters[c].lowCutStep (x, lowCutOnRamp.current);

            float wet, ref;
            models.processSample (currentStyle, c, d, ch, pre[c], wet, ref);
            float wc = styleGain (currentStyle) * wet;
            float ac = std::abs (wet - ref);

            if (crossfadeRemaining > 0)
            {
                float wet2, ref2;
                models.processSample (targetStyle, c, d, ch, pre[c], wet2, ref2);
                const float w2 = styleGain (targetStyle) * wet2;
                const float a2 = std::abs (wet2 - ref2);
                const float q =
                    crossfadeRemaining > crossfadeLength
                        ? 0.0f
                        : (float) (crossfadeLength - crossfadeRemaining + 1) / (float) crossfadeLength;
                wc = wc + q * (w2 - wc);
                ac = ac + q * (a2 - ac);
            }

            w[c] = wc;
            largestX = std::max (largestX, (double) std::abs (x));
            largestA = std::max (largestA, (double) ac);
        }

        const float g = dynamics.nextGain (pre[0], pre[1], w[0], w[1]);
        const auto m = (float) mixRamp.current;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = os[c][k];
            const float y =
                wetFilters[c].post (w[c] * g, toneRamp.current, highCutHzRamp.current, highCutOnRamp.current);
            os[c][k] = x + m * (y - x);
        }

        signalEnvelope = follow (signalEnvelope, largestX, envelopeAttack, envelopeRelease);
        const double b = std::clamp (largestA / (signalEnvelope + 0.03), 0.0, 1.0) *
                         std::clamp (signalEnvelope * 10000.0, 0.0, 1.0);
        activityEnvelope = follow (activityEnvelope, b, envelopeAttack, envelopeRelease);

        if (crossfadeRemaining > 0 && --crossfadeRemaining == 0)
            currentStyle = targetStyle;
    }
}

void ColorEngine::Impl::processOversampledBlocks (float* const* os, int numOs, int hostSamples) noexcept
{
    const int numChannels = spec.numChannels;
    const auto d = (float) driveRamp.current;
    const auto ch = (float) characterRamp.current;
    const double cp = compensateRamp.current;
    const auto m = (float) mixRamp.current;
    const double tone = toneRamp.current, highCut = highCutHzRamp.current, highCutOn = highCutOnRamp.current;
    const double lowCutOn = lowCutOnRamp.current;

    models.updateAll (d, ch);
    float styleGain[3];
    for (std::int32_t style = 0; style < 3; ++style)
        styleGain[style] = (float) ((double) calibration (style, d, ch) *
                                    (1.0 + ((double) driveTrim[style] - 1.0) * (1.0 - cp)));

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

        for (int c = 0; c < numChannels; ++c)
        {
            auto& f = wetFilters[c];
            f.setLowCut (lowCutHzRamp.current);
            f.setHighCut (highCut);
            f.setTone (tone);
        }

        // Low cut. The two channels share one loop so their filter recursions overlap.
        if (numChannels == 2)
        {
            auto sectionL = wetFilters[0].lowCut, sectionR = wetFilters[1].lowCut;
            const float* xl = os[0] + pos;
            const float* xr = os[1] + pos;
            for (int i = 0; i < len; ++i)
            {
                preBuffer[0][i] = WetFilters::blend (sectionL.process ((double) xl[i]), xl[i], lowCutOn);
                preBuffer[1][i] = WetFilters::blend (sectionR.process ((double) xr[i]), xr[i], lowCutOn);
            }
            wetFilters[0].lowCut = sectionL;
            wetFilters[1].lowCut = sectionR;
        }
        else
        {
            const float* x = os[0] + pos;
            for (int i = 0; i < len; ++i)
                preBuffer[0][i] = wetFilters[0].lowCutStep (x[i], lowCutOn);
        }

        const auto runStyle = [&] (std::int32_t style, float (*wet)[kWork], float (*activity)[kWork])
        {
            if (numChannels == 2)
                models.processStereoPrepared (style, preBuffer[0], preBuffer[1], wet[0], wet[1],
                                              referenceLeftBuffer, referenceRightBuffer, shapedScratch,
                                              tanhScratch, tubeScratch, len);
            else
                models.processChannelPrepared (style, 0, preBuffer[0], wet[0], referenceLeftBuffer,
                                               shapedScratch, tanhScratch, tubeScratch, len);

            for (int i = 0; i < len; ++i)
                activity[0][i] = std::abs (wet[0][i] - referenceLeftBuffer[i]);
            if (numChannels == 2)
                for (int i = 0; i < len; ++i)
                    activity[1][i] = std::abs (wet[1][i] - referenceRightBuffer[i]);
        };

        runStyle (currentStyle, wetBuffer, activityBuffer);

        if (crossfadeRemaining > 0)
        {
            runStyle (targetStyle, nextWetBuffer, nextActivityBuffer);
            const float gc = styleGain[currentStyle], gt = styleGain[targetStyle];
            for (int i = 0; i < len; ++i)
            {
                const int remaining = crossfadeRemaining - i;
                const float q = remaining > crossfadeLength
                                    ? 0.0f
                                    : (float) (crossfadeLength - remaining + 1) / (float) crossfadeLength;
                for (int c = 0; c < numChannels; ++c)
                {
                    const float wc = gc * wetBuffer[c][i];
                    const float wt = gt * nextWetBuffer[c][i];
                    wetBuffer[c][i] = wc + q * (wt - wc);
                    activityBuffer[c][i] += q * (nextActivityBuffer[c][i] - activityBuffer[c][i]);
                }
            }
        }
        else
        {
            const float gc = styleGain[currentStyle];
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < len; ++i)
                    wetBuffer[c][i] *= gc;
        }

        dynamics.processBlock (preBuffer[0], preBuffer[1], wetBuffer[0], wetBuffer[1], gainBuffer, len);

        // Post filters, then the larger of the channels' input and activity for the meters
        // (kept in the activity buffers), then the mix over the input.
        for (int c = 0; c < numChannels; ++c)
        {
            float* y = wetBuffer[c];
            for (int i = 0; i < len; ++i)
                y[i] *= gainBuffer[i];
            wetFilters[c].postBlock (y, y, len, tone, highCut, highCutOn);
        }

        float* largestInput = nextActivityBuffer[0];
        float* largestActivity = activityBuffer[0];
        for (int i = 0; i < len; ++i)
        {
            largestInput[i] = std::max (0.0f, std::abs (os[0][pos + i]));
            largestActivity[i] = std::max (0.0f, largestActivity[i]);
        }
        for (int c = 1; c < numChannels; ++c)
            for (int i = 0; i < len; ++i)
            {
                largestInput[i] = std::max (largestInput[i], std::abs (os[c][pos + i]));
                largestActivity[i] = std::max (largestActivity[i], activityBuffer[c][i]);
            }

        for (int c = 0; c < numChannels; ++c)
        {
            float* x = os[c] + pos;
            const float* y = wetBuffer[c];
            for (int i = 0; i < len; ++i)
                x[i] = x[i] + m * (y[i] - x[i]);
        }

        for (int i = 0; i < len; ++i)
        {
            const auto largestX = (double) largestInput[i];
            const auto largestA = (double) largestActivity[i];

            signalEnvelope = follow (signalEnvelope, largestX, envelopeAttack, envelopeRelease);
            const double b = std::clamp (largestA / (signalEnvelope + 0.03), 0.0, 1.0) *
                             std::clamp (signalEnvelope * 10000.0, 0.0, 1.0);
            activityEnvelope = follow (activityEnvelope, b, envelopeAttack, envelopeRelease);

            if (crossfadeRemaining > 0 && --crossfadeRemaining == 0)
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
