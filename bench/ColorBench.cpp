// Color module benchmarks: the whole processor at 48 kHz stereo in 512-sample blocks for each
// style (the rack's figure), and the pieces it spends its time in: the 8x oversampler alone,
// each model's batched block path at 384 kHz stereo, and the engine with mix 0.

#include "bench/support/BenchSupport.h"
#include "foundation/dsp/TwoChannelOversampler.h"
#include "foundation/dsp/VectorMath.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "modules/color/ModelRack.h"
#include "modules/color/ParameterLayout.h"
#include "modules/color/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A source over the Color layout on a private value tree state (lock-free raw reads).
class BenchSource final : public qb::parameters::ExternalParameterSource
{
public:
    // The null argument means no undo manager. The tree registers the layout's parameters with
    // holder, so holder has to exist by the time this initialiser runs.
    BenchSource()
        : state (holder, nullptr, "PARAMETERS", qb::color::createParameterLayout())
    {
    }

    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        return state.getParameter (id);
    }
    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        return qb::parameters::RawParameterRead (state.getRawParameterValue (id));
    }
    juce::ValueTree copyState() const override { return state.copyState(); }
    // Refuses every state and leaves the values alone, so the parameters change only through
    // set().
    bool restoreState (const juce::ValueTree&) override { return false; }

    // Takes the value in the parameter's own units, not 0 to 1. The id must exist in the Color
    // layout, because the looked-up pointer is used without a null check.
    void set (const juce::String& id, float plain)
    {
        auto* p = state.getParameter (id);
        // The notification matters: the tree updates the raw values handed out by
        // findRawParameter() from the parameter's change callback, so a bare setValue() would
        // leave those readers on the old value.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

private:
    // A value tree state must be attached to an AudioProcessor, so this one has empty or constant
    // overrides and never processes audio. Keep it declared before state: members are built in
    // order and destroyed in reverse, so the tree never refers to a processor that is not alive.
    struct Holder final : juce::AudioProcessor
    {
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } holder;
    // Mutable because JUCE's copyState() is not const while the interface's copyState() is.
    mutable juce::AudioProcessorValueTreeState state;
};

juce::AudioBuffer<float> programme (int channels, int samples)
{
    // Noise at about -12 dBFS peak under a 220 Hz tone: rich enough to exercise every branch.
    juce::AudioBuffer<float> b (channels, samples);
    // The fixed seed gives every benchmark the same samples on each run. The generator carries on
    // from one channel to the next, so left and right share the tone but have different noise. The
    // sum stays within 0.4 + 0.1 = 0.5 of zero.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> u (-0.1f, 0.1f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i,
                         0.4f * std::sin (2.0f * 3.14159265f * 220.0f * (float) i / 48000.0f) + u (rng));
    return b;
}

void processor (benchmark::State& state, int style, float mix)
{
    // Declared before the processor that is given its address, so it is destroyed after it. The
    // settings are in place before the processor is built and prepared.
    BenchSource source;
    source.set ("style", (float) style);
    source.set ("drive", 0.6f);
    source.set ("mix", mix);
    qb::color::PluginProcessor p (&source);
    p.prepareToPlay (kRate, kBlock);
    const auto input = programme (2, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;

    // 200 blocks of 512 samples are 102400 samples, about 2.1 s of audio, all outside the timing.
    for (int i = 0; i < 200; ++i) // past the style warm-up and ramps, on the programme itself
    {
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        // processBlock() works in place, so the input is restored each time; otherwise the output
        // would be coloured again on the next pass. Passing true reuses the buffer's memory and
        // keeps allocation out of the loop. The copy itself is timed.
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

// Drive automated every block: the oversampled stages run sample by sample while it ramps.
void automated (benchmark::State& state, int style)
{
    BenchSource source;
    source.set ("style", (float) style);
    qb::color::PluginProcessor p (&source);
    p.prepareToPlay (kRate, kBlock);
    const auto input = programme (2, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int n = 0;
    for (auto _ : state)
    {
        // Alternates 0.4, 0.6, 0.4 and so on, so each block starts with a target different from
        // the last one. The parameter change is part of the timed work.
        source.set ("drive", 0.4f + 0.2f * (float) (n++ % 2));
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

void BM_ColorProcessorPreampDriveAutomated (benchmark::State& s)
{
    automated (s, 0);
}
void BM_ColorProcessorTubeDriveAutomated (benchmark::State& s)
{
    automated (s, 1);
}
void BM_ColorProcessorTapeDriveAutomated (benchmark::State& s)
{
    automated (s, 2);
}

void BM_ColorProcessorPreamp (benchmark::State& s)
{
    processor (s, 0, 1.0f);
}
void BM_ColorProcessorTube (benchmark::State& s)
{
    processor (s, 1, 1.0f);
}
void BM_ColorProcessorTape (benchmark::State& s)
{
    processor (s, 2, 1.0f);
}
void BM_ColorProcessorPreampMixZero (benchmark::State& s)
{
    processor (s, 0, 0.0f);
}

void BM_ColorOversamplerOnly (benchmark::State& state)
{
    // The factor is given as a power of two: order 3 means 2^3 = 8 times, for two channels.
    juce::dsp::Oversampling<float> os (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                       true);
    // Allocates the working buffers for blocks of up to kBlock samples, so it has to come before
    // any processing.
    os.initProcessing (kBlock);
    auto buffer = programme (2, kBlock);
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = os.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        // Writes the result back into buffer, which is not refilled: each pass filters the
        // previous pass's output, and no copy is added to the measured cost.
        os.processSamplesDown (block);
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

// The same 8x round trip through our two-channel oversampler (the Color engine's).
void BM_ColorTwoChannelOversampler (benchmark::State& state)
{
    qb::dsp::TwoChannelOversampler os;
    // Three stages, to match the order 3 of the JUCE oversampler above.
    os.prepare (qb::dsp::TwoChannelOversampler::maximumQualityStages (3), 2, kBlock, true);
    auto buffer = programme (2, kBlock);
    for (auto _ : state)
    {
        auto* frames = os.processUp (buffer.getArrayOfReadPointers(), kBlock);
        benchmark::DoNotOptimize (frames);
        // Receives only the output pointers, so it works from the frames that processUp() left
        // inside os; the two calls must stay paired in this order.
        os.processDown (buffer.getArrayOfWritePointers(), kBlock);
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

// One model pair (left and right, as two lanes) over the oversampled samples of a 512-sample
// host block.
void model (benchmark::State& state, int style)
{
    constexpr double osRate = kRate * 8.0;
    // 512 x 8 = 4096 frames, which is 16 calls of 256. It must stay a multiple of 256, or the last
    // call would read past the end of in.
    constexpr int n = kBlock * 8;
    qb::color::ModelRack rack;
    for (int c = 0; c < 2; ++c)
    {
        rack.preamp[c].prepare (osRate);
        rack.tube[c].prepare (osRate);
        rack.tape[c].prepare (osRate);
    }
    rack.updateAll (0.6f, 0.0f);

    // Samples are interleaved left, right, hence the factor 2. The outputs hold just one 256-frame
    // chunk and are overwritten by each call.
    std::vector<float> in (2 * n), wet (2 * 256), ref (2 * 256);
    for (int i = 0; i < n; ++i)
        in[(size_t) (2 * i)] = in[(size_t) (2 * i + 1)] =
            0.4f * std::sin (2.0f * 3.14159265f * 220.0f * (float) i / (float) osRate);
    auto scratch = std::make_unique<qb::color::ModelScratch>();

    for (auto _ : state)
    {
        for (int pos = 0; pos < n; pos += 256)
            rack.processStereoPrepared (style, in.data() + 2 * pos, wet.data(), ref.data(), *scratch, 256);
        benchmark::DoNotOptimize (wet.data());
    }
    // Uses the host's block and rate, not the oversampled ones: 4096 frames at 384 kHz last as
    // long as 512 at 48 kHz, so the figure compares directly with the whole processor's.
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

void BM_ColorModelPreamp (benchmark::State& s)
{
    model (s, 0);
}
void BM_ColorModelTube (benchmark::State& s)
{
    model (s, 1);
}
void BM_ColorModelTape (benchmark::State& s)
{
    model (s, 2);
}
} // namespace

BENCHMARK (BM_ColorProcessorPreamp);
BENCHMARK (BM_ColorProcessorTube);
BENCHMARK (BM_ColorProcessorTape);
BENCHMARK (BM_ColorProcessorPreampMixZero);
BENCHMARK (BM_ColorProcessorPreampDriveAutomated);
BENCHMARK (BM_ColorProcessorTubeDriveAutomated);
BENCHMARK (BM_ColorProcessorTapeDriveAutomated);
BENCHMARK (BM_ColorOversamplerOnly);
BENCHMARK (BM_ColorTwoChannelOversampler);
BENCHMARK (BM_ColorModelPreamp);
BENCHMARK (BM_ColorModelTube);
BENCHMARK (BM_ColorModelTape);

namespace
{
// The vector-math layer against plain library loops, 4096 doubles of model-like arguments.
template<void (*Fn) (const double*, double*, int)>
void vectorMath (benchmark::State& state)
{
    std::vector<double> in (4096), out (4096);
    // Covers -6 up to just below 6 in steps of 12 / 4096, about 0.003, reaching exactly 0 at index
    // 2048.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = -6.0 + 12.0 * (double) i / (double) in.size();
    for (auto _ : state)
    {
        Fn (in.data(), out.data(), (int) in.size());
        benchmark::DoNotOptimize (out.data());
    }
    // Reports values per second, since these loops have no audio duration to relate to.
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) in.size());
}
} // namespace

// Each function is its own template instantiation; Name() replaces the template expression in the
// report with a plain label.
BENCHMARK (vectorMath<qb::dsp::vectorTanh>)->Name ("BM_VectorTanh");
BENCHMARK (vectorMath<qb::dsp::referenceTanh>)->Name ("BM_ReferenceTanh");
BENCHMARK (vectorMath<qb::dsp::vectorExpm1>)->Name ("BM_VectorExpm1");
BENCHMARK (vectorMath<qb::dsp::referenceExpm1>)->Name ("BM_ReferenceExpm1");
