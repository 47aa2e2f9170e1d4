#pragma once

#include "modules/eq/ParameterLayout.h"
#include "modules/eq/RawParams.h"
#include "modules/eq/Snapshot.h"

#include <array>
#include <type_traits>

namespace qb::ui::model
{
/** The editor's numeric model of the EQ's magnitude response: each band's curve and their sum
    in dB on a fixed logarithmic grid of 1024 frequencies from 10 Hz to
    CoordMap::topFrequencyFor (sampleRate), designed with the very filter design the audio path
    uses (qb::designBand), so what is drawn is what is heard. Placement does not enter: a band on
    one channel or on mid or side is drawn as if it acted on the whole signal.

    Message thread; no audio-thread involvement. update allocates nothing; the grid's sin² terms
    are kept between updates and recomputed only when the sample rate changes. */
class ResponseCurveModel
{
public:
    static constexpr int kPoints = 1024;
    static constexpr int kBands = qb::plugin::kNumBands;

    /** Summed response of all sounding bands, dB. */
    std::array<float, kPoints> totalDb{};
    /** Each band's own response, dB; all 0 for a band that is inactive or bypassed. */
    std::array<std::array<float, kPoints>, kBands> bandDb{};
    /** Each band's "active" value (bypass is not reflected here). */
    std::array<bool, kBands> bandActive{};

    /** Frequency of grid point i: 10 · (fTop / 10)^(i / 1023) Hz. */
    static double gridFrequency (int index, double sampleRate) noexcept;

    /** Refills everything from `read`, a callable taking a parameter identifier (juce::String,
        e.g. "b00_freq") and returning its plain value. Reads every EQ parameter once by
        identifier; prefer the RawParams form on a refresh clock. `offsetsDb` is null or 24
        per-band gain offsets in dB, added to the band gains after the proportional-Q rule. */
    template<typename Read>
    requires std::is_invocable_r_v<float, Read&, const juce::String&>
    void update (Read&& read, double sampleRate, const float* offsetsDb)
    {
        ReadTable table;
        int next = 0;
        qb::plugin::cacheRawParams (
            [&] (const juce::String& id)
            {
                auto& slot = table.values[(size_t) next++];
                slot = (float) read (id);
                return qb::parameters::RawParameterRead (&slot, &ReadTable::load);
            },
            table.reads);
        update (table.reads, sampleRate, offsetsDb);
    }

    /** Refills everything from readers resolved once (qb::plugin::cacheRawParams over the
        processor's rawParameterForControl). Every reader must be complete. */
    void update (const qb::plugin::RawParams& reads, double sampleRate, const float* offsetsDb);

    /** Refills everything from one block's parameter record as the snapshot builder makes it
        (effective Q, gain scale as a factor). */
    void update (const qb::Snapshot& parameters, double sampleRate, const float* offsetsDb);

private:
    struct ReadTable
    {
        std::array<float, qb::plugin::kNumParameters> values{};
        qb::plugin::RawParams reads;

        static float load (const void* value) noexcept { return *static_cast<const float*> (value); }
    };

    void prepareGrid (double sampleRate);
    void fillBand (const qb::BandState& band, double sampleRate, double gainScale, float* row);

    double gridSampleRate = 0.0;
    /** sin² (π f_i / sampleRate) per grid point: the biquad magnitude in this form keeps its
        precision at low frequencies, where cos-based forms cancel. */
    std::array<double, kPoints> gridSinSq{};
    std::array<double, kPoints> numerator{}, denominator{};
};

} // namespace qb::ui::model
