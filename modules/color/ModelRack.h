#pragma once

#include "modules/color/ModelMath.h"
#include "modules/color/PreampModel.h"
#include "modules/color/TapeModel.h"
#include "modules/color/TubeModel.h"

#include <cstdint>

namespace qb::color
{
/** The three saturation models for both channels; runs one style's pair over a block.
    Audio thread; the caller owns the scratch areas, so nothing is allocated. */
struct ModelRack
{
    /** Runs `style`'s left and right models as the two lanes of one vector with the batched
        path, over interleaved frames (left at [2k], right at [2k + 1]; with one channel the right
        lane carries zeros and stays silent). Style 0 is Preamp, 1 Tube, anything else Tape. At
        most ModelScratch::kFrames frames. A null `reference` skips the linear reference until
        restartReferences. */
    void processStereoPrepared (std::int32_t style, const float* in, float* wet, float* reference,
                                ModelScratch& scratch, int count) noexcept;

    /** processStereoPrepared while drive and character ramp: each sample takes its own settings
        from `ramp` (see each model's processStereoRamped). */
    void processStereoRamped (std::int32_t style, ModelRamp& ramp, const float* in, float* wet,
                              float* reference, ModelScratch& scratch, int count) noexcept;

    /** The same for one channel (0 left, 1 right). */
    void processChannelPrepared (std::int32_t style, int channel, const float* in, float* wet,
                                 float* reference, double* shapedScratch, double* tanhScratch,
                                 double* tubeScratch, int count) noexcept;

    /** One sample of the style's model for a channel on the per-sample path (used while a
        parameter ramps): applies drive and character, then gives wet output and reference. */
    void processSample (std::int32_t style, int channel, float drive, float character, float x, float& wet,
                        float& reference) noexcept;

    /** Clears the signal history of one style's model of a channel. */
    void clearHistory (std::int32_t style, int channel) noexcept;

    /** restartReference on the six models. */
    void restartReferences() noexcept;

    /** update (drive, character) on the six models. */
    void updateAll (float drive, float character) noexcept;

    PreampModel preamp[2];
    TubeModel tube[2];
    TapeModel tape[2];
};

} // namespace qb::color
