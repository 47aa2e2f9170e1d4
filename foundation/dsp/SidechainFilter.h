#pragma once

#include <array>
#include <cstddef>

namespace qb::dsp
{
/** Band-limits a detector signal: a 24 dB/oct high-pass then a 24 dB/oct low-pass (two equal
    second-order sections each, Linkwitz–Riley: 6 dB down at each corner), in double precision.

    prepare() runs while the owner is prepared; setCorners, redesignIfNeeded, reset and
    processSample are real-time safe and run on the audio thread. Not synchronised. */
class SidechainFilter
{
public:
    /** One second-order section in transposed direct form II (a0 normalised to 1). */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0;
        double a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;
    };

    /** Sets the rate, designs for the current corners and clears the state. */
    void prepare (double rate) noexcept;

    /** Sets the corners in either order (the smaller is the high-pass) and redesigns when one
        moved. Nothing changes when either is not finite. Once per block. */
    void setCorners (double cornerA, double cornerB) noexcept;

    /** Recomputes the coefficients unless they already match the current corners and rate.
        A corner below 1 Hz is designed at 1 Hz, one above 0.49 × rate at 0.49 × rate; a corner
        that is not finite, or a rate not above zero, makes that half pass through. */
    void redesignIfNeeded() noexcept;

    /** Filters one detector sample; a non-finite input counts as 0, and a section whose state
        became non-finite restarts from silence. */
    double processSample (double x) noexcept;

    /** Clears the state of all sections; the coefficients stay. */
    void reset() noexcept;

    /** The corners the current coefficients were designed for (as requested, before limiting). */
    double getDesignedHighPassHz() const noexcept { return designedHighPassHz; }
    double getDesignedLowPassHz() const noexcept { return designedLowPassHz; }
    /** Section 0 and 1 high-pass, 2 and 3 low-pass. */
    const Section& getSection (int index) const noexcept
    {
        return sections[static_cast<std::size_t> (index)];
    }

    /** Sample rate in Hz; set through prepare. */
    double sampleRate = 48000.0;
    /** Requested high-pass corner in Hz; set through setCorners. */
    double highPassHz = 20.0;
    /** Requested low-pass corner in Hz; set through setCorners. */
    double lowPassHz = 20000.0;

private:
    double designedHighPassHz = 0.0;
    double designedLowPassHz = 0.0;
    bool designed = false;
    std::array<Section, 4> sections{};
};

} // namespace qb::dsp
