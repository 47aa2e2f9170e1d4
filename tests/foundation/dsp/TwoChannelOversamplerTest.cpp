// The two-channel oversampler against JUCE's polyphase IIR oversampler it replaces: for every
// ladder in use (1 to 16 times, the steep first stage the Colour module builds below 44.1 kHz),
// with and without integer latency, one and two channels, and uneven block sizes, the output
// and the reported latency must be bit for bit the same. The programme includes a stretch of
// tiny values, so the snapping of denormal filter states is covered too.

#include "foundation/dsp/TwoChannelOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
using qb::dsp::TwoChannelOversampler;
using Juce = juce::dsp::Oversampling<float>;

// One configuration to compare. Each stage in the ladder doubles the rate, so three stages mean 8
// times.
struct Row
{
    const char* label;
    std::vector<TwoChannelOversampler::Stage> ladder;
    bool integerLatency;
    int channels;
};

// Builds the JUCE reference with the same stages in the same order, so both sides derive their
// filters from the same figures.
std::unique_ptr<Juce> makeJuce (const Row& row)
{
    auto os = std::make_unique<Juce> ((size_t) row.channels);
    os->clearOversamplingStages();
    os->setUsingIntegerLatency (row.integerLatency);
    for (const auto& s : row.ladder)
        os->addOversamplingStage (Juce::filterHalfBandPolyphaseIIR, s.transitionUp, s.stopbandUpDb,
                                  s.transitionDown, s.stopbandDownDb);
    // JUCE takes the factor as a power of two, so 0 means 2^0 = 1 and the signal keeps its rate.
    if (row.ladder.empty())
        return std::make_unique<Juce> ((size_t) row.channels, 0, Juce::filterHalfBandPolyphaseIIR, true,
                                       row.integerLatency);
    return os;
}

std::vector<Row> rows()
{
    const auto standard = TwoChannelOversampler::maximumQualityStages;
    auto steep = standard (3);
    // Only the first of the three stages is replaced; the other two keep the standard design.
    steep[0] = {0.05f, -90.0f, 0.0001f, -75.0f};
    return {
        {"no stages", standard (0), true, 2},
        {"2x", standard (1), false, 2},
        {"4x", standard (2), false, 2},
        {"4x integer latency mono", standard (2), true, 1},
        {"8x integer latency", standard (3), true, 2},
        {"16x integer latency", standard (4), true, 2},
        {"8x steep first stage", steep, true, 2},
        {"8x mono", standard (3), true, 1},
    };
}

std::vector<float> programme (int samples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x ((size_t) samples);
    // With 4000 samples the tiny stretch covers samples 2001 to 2299. The seed fixes the noise, so
    // a failure repeats.
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = (i > samples / 2 && i < samples / 2 + 300) ? 1.0e-9f * u (rng) : 0.7f * u (rng);
    return x;
}

TEST (TwoChannelOversampler, MatchesJuceSampleForSampleWithTheSameLatency)
{
    constexpr int kMaxBlock = 256;
    // The seven sizes add up to 686 samples and are cycled, so the filter states must carry over
    // between blocks of very different length, down to a single sample.
    const int blocks[]{256, 1, 7, 100, 255, 64, 3};
    const auto left = programme (4000, 1), right = programme (4000, 2);

    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.label);
        auto reference = makeJuce (row);
        reference->initProcessing (kMaxBlock);
        reference->reset();
        TwoChannelOversampler ours;
        ours.prepare (row.ladder, row.channels, kMaxBlock, row.integerLatency);

        EXPECT_EQ (ours.latencyInSamples(), reference->getLatencyInSamples());
        EXPECT_EQ ((size_t) ours.factor(), reference->getOversamplingFactor());

        juce::AudioBuffer<float> a (row.channels, kMaxBlock), b (row.channels, kMaxBlock);
        int position = 0;
        // Stops while a full block still fits, so no copy reads past the 4000 source samples.
        for (int k = 0; position + kMaxBlock < 4000; ++k)
        {
            const int n = blocks[k % 7];
            for (int c = 0; c < row.channels; ++c)
            {
                const auto& src = c == 0 ? left : right;
                a.copyFrom (c, 0, src.data() + position, n);
                b.copyFrom (c, 0, src.data() + position, n);
            }

            juce::dsp::AudioBlock<float> block (a.getArrayOfWritePointers(), (size_t) row.channels,
                                                (size_t) n);
            auto up = reference->processSamplesUp (block);
            // The frames are interleaved in pairs, sample i of channel c at 2 · i + c, also when
            // there is only one channel.
            auto* frames = ours.processUp (b.getArrayOfReadPointers(), n);
            ASSERT_EQ (up.getNumSamples(), (size_t) (n * ours.factor()));

            // Something in between, as a caller would do: a gain per channel.
            for (int c = 0; c < row.channels; ++c)
                for (int i = 0; i < n * ours.factor(); ++i)
                {
                    ASSERT_EQ (frames[2 * i + c], up.getSample (c, i)) << "block " << k << " frame " << i;
                    // Unequal gains with opposite signs, so swapped channels would show after the
                    // way down.
                    const auto gain = c == 0 ? 0.5f : -1.5f;
                    up.setSample (c, i, up.getSample (c, i) * gain);
                    frames[2 * i + c] *= gain;
                }
            reference->processSamplesDown (block);
            // Receives no frames as an argument: it works on those processUp returned, including
            // the gains written into them. The result overwrites the input in b.
            ours.processDown (b.getArrayOfWritePointers(), n);

            for (int c = 0; c < row.channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (b.getSample (c, i), a.getSample (c, i)) << "block " << k << " channel " << c;
            position += n;
        }
    }
}

// Fills the filters with noise, resets, then sends silence through both directions.
TEST (TwoChannelOversampler, ResetClearsEveryState)
{
    TwoChannelOversampler os;
    os.prepare (TwoChannelOversampler::maximumQualityStages (3), 2, 64, true);
    const auto noise = programme (64, 3);
    const float* in[2]{noise.data(), noise.data()};
    std::vector<float> l (64), r (64);
    float* out[2]{l.data(), r.data()};
    os.processUp (in, 64);
    os.processDown (out, 64);

    os.reset();
    const std::vector<float> silence (64, 0.0f);
    const float* quiet[2]{silence.data(), silence.data()};
    os.processUp (quiet, 64);
    os.processDown (out, 64);
    for (int i = 0; i < 64; ++i)
    {
        // Exactly zero, without tolerance: a filter state left from the noise would ring on into
        // the silent block.
        EXPECT_EQ (l[(size_t) i], 0.0f);
        EXPECT_EQ (r[(size_t) i], 0.0f);
    }
}
} // namespace
