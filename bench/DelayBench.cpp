// CPU cost of the Delay at 48 kHz stereo in 512-sample blocks: the DSP core per voice, and the
// whole processor (Tape, feedback 50 %, ducking on) on a layout parameter source.
#include "bench/support/BenchSupport.h"
#include "modules/delay/CurveBank.h"
#include "modules/delay/DelayCore.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterLayout.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The benchmarks below handle one block per timed iteration, 512 / 48000 = about 10.67 ms of
// audio. The same two constants go to the CPU report, so a loop that processed another number of
// frames would skew its figure.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Everything but the voice is fixed, so runs with different voices can be compared directly.
qbdelay_m2::Parameters benchParameters (int voice)
{
    qbdelay_m2::Parameters p;
    p.voice = voice;
    p.mode = qbdelay_m2::Mode::pingPong;
    // Equal times on both sides: 0.375 s is 18000 frames, about 35 blocks.
    p.timeSeconds = p.rightTimeSeconds = 0.375;
    p.feedback = 0.5 * 0.98;
    p.mix = 0.3;
    p.drive = 0.2;
    p.motion = 0.25;
    p.age = 0.35;
    p.motionRateHz = 0.6;
    p.lowCutHz = 150.0;
    p.highCutHz = 6000.0;
    p.duck = 0.3;
    p.duckRecoverySeconds = 0.25;
    p.equalPowerMix = p.pingPongGainStaging = p.stagedDrive = p.driveFollow = p.duckRelative = true;
    p.driveTrim = 1.5;
    p.driveAntiAlias = 5;
    return p;
}

void coreVoice (benchmark::State& state)
{
    const auto voice = (int) state.range (0);
    auto core = std::make_unique<qbdelay_m2::DelayCore>();
    core->prepare (kRate, 6.0);
    const auto parameters = benchParameters (voice);
    core->setParameters (parameters);

    // The input is computed before the timed loop, so the sines cost nothing in the result. Every
    // iteration replays this one block, so the tone is not continuous: 220 Hz makes about 2.35
    // cycles in 512 frames and then starts again at zero.
    std::vector<double> left (kBlock), right (kBlock);
    for (int n = 0; n < kBlock; ++n)
    {
        left[(size_t) n] = 0.3 * std::sin (2.0 * 3.14159265358979 * 220.0 * n / kRate);
        right[(size_t) n] = 0.3 * std::sin (2.0 * 3.14159265358979 * 330.0 * n / kRate);
    }

    // Summing every output and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the processing as unused.
    double sink = 0.0;
    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals; // as the processor's block runs the core
        for (int n = 0; n < kBlock; ++n)
        {
            // Parameters are handed over at frames 0, 32, ... 480, 16 times a block. The values
            // never change, so the timing includes these calls but no parameter movement.
            if (n % 32 == 0)
                core->setParameters (parameters);
            const auto f = core->processFrame (left[(size_t) n], right[(size_t) n], 2, 2);
            sink += f.left + f.right;
        }
        benchmark::DoNotOptimize (sink);
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}
/** The Tape voice's saturation bank alone over a block: frame by frame (0) or two frames at a time
    (1). */
void curveBank (benchmark::State& state)
{
    const bool paired = state.range (0) != 0;
    auto bank = std::make_unique<qbdelay_m2::aa::CurveBank>();
    std::vector<qbdelay_m2::aa::CurveBank::Values> values (kBlock);
    // Four sines per frame, the k-th advancing 0.01 * (k + 1) radians a frame, so the four values
    // differ.
    for (int n = 0; n < kBlock; ++n)
        for (int k = 0; k < 4; ++k)
            values[(size_t) n][(size_t) k] = 0.3 * std::sin (0.01 * n * (k + 1));
    auto work = values;
    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        // Each iteration starts from the same input, whatever the last one left in work. The sizes
        // match, so the vector reuses its storage; both variants pay for this copy.
        work = values;
        // Stepping by two needs an even kBlock: the last pair is frames 510 and 511, and an odd
        // size would index past the end.
        if (paired)
            for (int n = 0; n < kBlock; n += 2)
                bank->processTwo (work[(size_t) n], work[(size_t) n + 1], 0.6, 1.0, false);
        else
            for (int n = 0; n < kBlock; ++n)
                bank->process (work[(size_t) n], 0.6, 1.0);
        benchmark::DoNotOptimize (work.data());
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

/** A minimal parameter source over the Delay's own layout (raw reads of its atomics). */
class BenchSource : public qb::parameters::ExternalParameterSource
{
public:
    BenchSource()
        : state (holder, nullptr, "PARAMETERS", qbdelay_m3::createParameterLayout())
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
    // Restoring is refused, and the parameters stay as they are.
    bool restoreState (const juce::ValueTree&) override { return false; }

    // Takes the value in the parameter's own units and normalises it, since the host call expects
    // 0 to 1. The id must exist in the layout, because the pointer is used unchecked.
    void set (const char* id, float plain)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

private:
    struct Holder : juce::AudioProcessor
    {
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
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
    };
    // Must stay declared before state, which is constructed on it and must be destroyed first.
    Holder holder;
    // Mutable because copyState() on the tree state is not const, while the override calling it
    // is.
    mutable juce::AudioProcessorValueTreeState state;
};

void wholeProcessor (benchmark::State& state)
{
    // Declared before the processor, which receives its address, so it is destroyed after it.
    BenchSource source;
    source.set ("voice", 1);
    source.set ("feedback_pct", 50);
    source.set ("duck_pct", 40);
    auto processor = std::make_unique<qbdelay_m3::DelayProcessor> (&source);
    processor->prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> input (2, kBlock), buffer (2, kBlock);
    for (int n = 0; n < kBlock; ++n)
    {
        input.setSample (0, n, 0.3f * (float) std::sin (2.0 * 3.14159265358979 * 220.0 * n / kRate));
        input.setSample (1, n, 0.3f * (float) std::sin (2.0 * 3.14159265358979 * 330.0 * n / kRate));
    }
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // processBlock overwrites its buffer, so the input is copied back each time. Passing true
        // avoids reallocating, which keeps heap work out of this copy.
        buffer.makeCopyOf (input, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}
} // namespace

// Each Arg registers a separate run, read back through state.range (0).
BENCHMARK (coreVoice)->ArgName ("voice")->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (wholeProcessor);
BENCHMARK (curveBank)->ArgName ("paired")->Arg (0)->Arg (1);
