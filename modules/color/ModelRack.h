#pragma once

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
    /** Runs `style`'s left model over the whole block, then its right model, with the batched
        path. `tubeScratch` must hold TubeModel::kScratchDoubles doubles; style 0 is Preamp,
        1 Tube, anything else Tape. At most 256 samples in this system. */
    void processStereoPrepared (std::int32_t style, const float* inLeft, const float* inRight, float* wetLeft,
                                float* wetRight, float* referenceLeft, float* referenceRight,
                                double* shapedScratch, double* tanhScratch, double* tubeScratch,
                                int count) noexcept;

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

    /** update (drive, character) on the six models. */
    void updateAll (float drive, float character) noexcept;

    PreampModel preamp[2];
    TubeModel tube[2];
    TapeModel tape[2];
};

} // namespace qb::color
