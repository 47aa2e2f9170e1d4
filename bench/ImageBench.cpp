// Image processing cost at 48 kHz stereo in 512-sample blocks: default settings (width 1, mono
// range 120 Hz), a wide setting with balance, and the default with a stereo-field view open
// (the display feed writing every frame to its tap) at 48 and 96 kHz.

#include "bench/support/BenchSupport.h"
#include "bench/support/LayoutSource.h"
#include "modules/image/ParameterLayout.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"

#include <memory>
#include <random>

namespace
{
constexpr int kBlock = 512;
constexpr int kBlocks = 94; // about one second of input at 48 kHz, cycled

juce::AudioBuffer<float> makeInput (double rate)
{
    juce::AudioBuffer<float> in (2, kBlock * kBlocks);
    std::mt19937 rng (4321);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        const auto common =
            0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate);
        in.setSample (0, i, common + dist (rng));
        in.setSample (1, i, common + dist (rng));
    }
    return in;
}

void runImage (benchmark::State& state, double rate, float width, float balance, bool viewOpen)
{
    qb::bench::LayoutSource source (qb::image::createParameterLayout());
    source.set ("width", width);
    source.set ("balance", balance);
    auto processor = std::make_unique<qb::image::QuillbrookImageAudioProcessor> (false, &source);
    processor->setRateAndBufferSizeDetails (rate, kBlock);
    processor->prepareToPlay (rate, kBlock);

    const auto input = makeInput (rate);
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    int index = 0;
    for (auto _ : state)
    {
        if (viewOpen)
        {
            // What the view does on its timer: stamp and drain the tap into its ring.
            processor->editorAliveStamp.store (juce::Time::getMillisecondCounter());
            processor->scopeFanOut.pump (processor->stereoTap);
        }
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, index * kBlock, kBlock);
        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        index = (index + 1) % kBlocks;
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, rate);
}

void ImageDefaults (benchmark::State& state)
{
    runImage (state, 48000.0, 1.0f, 0.0f, false);
}
void ImageWideWithBalance (benchmark::State& state)
{
    runImage (state, 48000.0, 1.6f, 0.3f, false);
}
void ImageDefaultsViewOpen (benchmark::State& state)
{
    runImage (state, 48000.0, 1.0f, 0.0f, true);
}
void ImageDefaultsViewOpen96k (benchmark::State& state)
{
    runImage (state, 96000.0, 1.0f, 0.0f, true);
}
} // namespace

BENCHMARK (ImageDefaults);
BENCHMARK (ImageWideWithBalance);
BENCHMARK (ImageDefaultsViewOpen);
BENCHMARK (ImageDefaultsViewOpen96k);
