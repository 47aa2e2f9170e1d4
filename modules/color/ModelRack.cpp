/*
 * Routes each call to the preamp, tube or tape models by style number, for one channel or for
 * both. The prepared paths take no drive or character and so run on what update last set, which
 * updateAll does for all models at once. The ramped path reads its settings from the ramp, and the
 * per-sample path applies them itself before processing. Every switch sends unknown styles to
 * tape, so a style of 7 is processed and cleared by the same model.
 */
#include "modules/color/ModelRack.h"

namespace qb::color
{
void ModelRack::processChannelPrepared (std::int32_t style, int channel, const float* in, float* wet,
                                        float* reference, double* shapedScratch, double* tanhScratch,
                                        double* tubeScratch, int count) noexcept
{
    switch (style)
    {
        case 0:
            preamp[channel].processBlockPrepared (in, wet, reference, shapedScratch, tanhScratch, count,
                                                  true);
            break;
        case 1:
            // The tube's two work areas share one buffer, the second starting 256 doubles in, so
            // `count` must stay within ModelScratch::kFrames.
            tube[channel].processBlockPrepared (in, wet, reference, tubeScratch, tubeScratch + 256, count,
                                                true);
            break;
        default:
            tape[channel].processBlockPrepared (in, wet, reference, shapedScratch, tanhScratch, count, true);
            break;
    }
}

void ModelRack::processStereoPrepared (std::int32_t style, const float* in, float* wet, float* reference,
                                       ModelScratch& scratch, int count) noexcept
{
    switch (style)
    {
        case 0:
            PreampModel::processStereo (preamp[0], preamp[1], in, wet, reference, scratch, count);
            break;
        case 1:
            TubeModel::processStereo (tube[0], tube[1], in, wet, reference, scratch, count);
            break;
        default:
            TapeModel::processStereo (tape[0], tape[1], in, wet, reference, scratch, count);
            break;
    }
}

// The caller fills the ramp's drive and character for `count` samples first. The ramp is passed
// writable because it also has room for the coefficients derived from them.
void ModelRack::processStereoRamped (std::int32_t style, ModelRamp& ramp, const float* in, float* wet,
                                     float* reference, ModelScratch& scratch, int count) noexcept
{
    switch (style)
    {
        case 0:
            PreampModel::processStereoRamped (preamp[0], preamp[1], ramp, in, wet, reference, scratch, count);
            break;
        case 1:
            TubeModel::processStereoRamped (tube[0], tube[1], ramp, in, wet, reference, scratch, count);
            break;
        default:
            TapeModel::processStereoRamped (tape[0], tape[1], ramp, in, wet, reference, scratch, count);
            break;
    }
}

// Updates just this style's model on this channel. The other models keep their earlier settings,
// so they need updateAll or their own update before a prepared call.
void ModelRack::processSample (std::int32_t style, int channel, float drive, float character, float x,
                               float& wet, float& reference) noexcept
{
    // One double stands in for both scratch areas, which fits only a count of 1 with the last
    // argument false.
    double unused[1];
    switch (style)
    {
        case 0:
            preamp[channel].update (drive, character);
            preamp[channel].processBlockPrepared (&x, &wet, &reference, unused, unused, 1, false);
            break;
        case 1:
            tube[channel].update (drive, character);
            tube[channel].processBlockPrepared (&x, &wet, &reference, unused, unused, 1, false);
            break;
        default:
            tape[channel].update (drive, character);
            tape[channel].processBlockPrepared (&x, &wet, &reference, unused, unused, 1, false);
            break;
    }
}

void ModelRack::clearHistory (std::int32_t style, int channel) noexcept
{
    switch (style)
    {
        case 0:
            preamp[channel].reset();
            break;
        case 1:
            tube[channel].reset();
            break;
        default:
            tape[channel].reset();
            break;
    }
}

// Covers the models of all styles, not just the one in use, so a later style change needs no
// restart of its own.
void ModelRack::restartReferences() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        preamp[c].restartReference();
        tube[c].restartReference();
        tape[c].restartReference();
    }
}

void ModelRack::updateAll (float drive, float character) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        preamp[c].update (drive, character);
        tube[c].update (drive, character);
        tape[c].update (drive, character);
    }
}

} // namespace qb::color
