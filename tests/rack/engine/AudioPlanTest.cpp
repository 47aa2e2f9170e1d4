// Block processing of the rack with test modules: each kind becomes a delay line with its own
// latency and a settable wet gain, so dry (the input delayed by the chain's latency) and wet are
// told apart by level. Chunking, sidechain channels, latency alignment, power glides and the
// fade-out / flush / fade-in of chain switches are measured on the output.

#include "rack/engine/RackV3Processor.h"
#include "tests/rack/engine/TestModules.h"
#include "tests/support/AllocationCounter.h"

#include "tests/support/FactoryIdentities.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

using qb::test::kRate;
// This copy of the fade length sets the test windows below. Playing this many samples plus one
// 64-sample block is expected to carry the output past a fade or glide.
constexpr int kFadeSamples = 480; // 10 ms at 48 kHz

// The latencies 5, 10, 37 and 3 differ, as do the sums the tests use, so a reported total tells
// which modules were counted: 5 + 10 + 37 = 52 for Eq, Comp and Limit, 42 without Comp.
int latencyOf (ModuleType type)
{
    // There is no default label, so the compiler can warn when a kind is added to the enumeration
    // and not given a latency here.
    switch (type)
    {
        case ModuleType::Eq:
            return 5;
        case ModuleType::Comp:
            return 10;
        case ModuleType::Limit:
            return 37;
        case ModuleType::Gate:
            return 3;
        case ModuleType::Color:
        case ModuleType::DeEss:
        case ModuleType::Image:
        case ModuleType::Attack:
        case ModuleType::Delay:
            return 0;
    }
    return 0;
}

// One gain shared by all test modules and read for every sample, so a new value takes effect
// without preparing again. With several powered modules it multiplies: 0.5 through two of them
// gives 0.25, while the dry path stays at 1.
float& wetGain()
{
    static float gain = 1.0f;
    return gain;
}

// Filled by the Comp processor on each block it is given and read by the tests afterwards. The
// vectors grow inside processBlock, so recording must stay off wherever allocations are counted.
struct Observed
{
    std::vector<int> chunkSizes;
    std::vector<int> channels;
    std::vector<float> sideValues; // first sample of each sidechain channel, last chunk
    bool record = false;
};
Observed& observed()
{
    static Observed o;
    return o;
}

/** Runs at the start of every test module's preparation, when set. */
std::function<void()>& onPrepare()
{
    static std::function<void()> hook;
    return hook;
}

/** Delays by its kind's latency (reported) and scales by wetGain(). Comp takes a sidechain. */
class DelayLineProcessor final : public juce::AudioProcessor
{
public:
    // The sidechain bus starts disabled, which gives the processor two input channels until a
    // layout turns the bus on. Four channels in processBlock therefore mean stereo plus an enabled
    // stereo sidechain.
    explicit DelayLineProcessor (ModuleType t)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo())
                                    .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
        , type (t)
    {
    }

    const juce::String getName() const override { return "DelayLine"; }
    void releaseResources() override {}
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
    // Every layout is accepted, so the choice of channels is entirely the rack's, and the channel
    // counts a test records are what the rack decided.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    // The hook runs before any state is touched, so a test can hold a module in the middle of
    // preparation. Afterwards the delay memory is cleared and the latency reported, which makes a
    // second call on the same object start from silence.
    void prepareToPlay (double, int) override
    {
        if (auto& hook = onPrepare())
            hook();
        latency = latencyOf (type);
        // The ring has one slot more than the latency, so that the slot after the write position
        // holds the sample written exactly that many samples ago. With no latency it has a single
        // slot, and the sample just written is read straight back.
        ring.assign (2, std::vector<float> ((size_t) latency + 1, 0.0f));
        pos = 0;
        setLatencySamples (latency);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Only Comp records, as it is the kind built to take a sidechain, so each entry stands for
        // one chunk and not for one chunk per module.
        if (observed().record && type == ModuleType::Comp)
        {
            observed().chunkSizes.push_back (buffer.getNumSamples());
            observed().channels.push_back (buffer.getNumChannels());
            // Cleared for each chunk, so the list ends up with one value per sidechain channel and
            // is empty when the chunk has only the two main channels.
            observed().sideValues.clear();
            for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
                observed().sideValues.push_back (buffer.getSample (ch, 0));
        }
        // Only the first two channels are delayed and scaled; sidechain channels pass through this
        // processor unchanged.
        const auto channels = juce::jmin (2, buffer.getNumChannels());
        const auto size = latency + 1;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& r = ring[(size_t) ch];
                r[(size_t) pos] = buffer.getSample (ch, i);
                // The write comes before the read, which the zero-latency case relies on. For Eq
                // the ring has 6 slots: a sample written at position 0 is read when the position
                // reaches 5, since (5 + 1) % 6 = 0, which is 5 samples later.
                buffer.setSample (ch, i, wetGain() * r[(size_t) ((pos + 1) % size)]);
            }
            // The position moves once per frame, after both channels, so left and right share it
            // and stay aligned. It carries over between blocks, which keeps the delay unaffected
            // by chunking.
            pos = (pos + 1) % size;
        }
    }

private:
    ModuleType type;
    int latency = 0;
    int pos = 0;
    std::vector<std::vector<float>> ring;
};

// Gives the rack a module whose processor is the delay line. The line is a member, so the pointer
// from processor() is valid only as long as the module lives.
class DelayLineModule final : public qb::test::PassThroughModule
{
public:
    explicit DelayLineModule (ModuleType t)
        : PassThroughModule (t == ModuleType::Comp)
        , type (t)
        , line (t)
    {
    }
    ModuleType key() const override { return type; }
    juce::AudioProcessor* processor() override { return &line; }
    // At 48 kHz, 5 ms is 240 samples, well above the longest test latency of 37.
    float maxLatencyMs() const override { return 5.0f; }

    ModuleType type;
    DelayLineProcessor line;
};

/** Module processors built so far by the test factories. */
int& linesBuilt()
{
    static int built = 0;
    return built;
}

// The kind is a template argument because chooseLine hands out a plain function address, which
// cannot carry a captured value. The parameter source is ignored, so the test modules never react
// to parameter values themselves. Each call is counted, which is how the tests see whether a
// module was kept or rebuilt.
template<ModuleType T>
std::unique_ptr<qb::rack::Module> makeLine (qb::parameters::ExternalParameterSource*)
{
    ++linesBuilt();
    return std::make_unique<DelayLineModule> (T);
}

// Covers the four modules of the factory chain plus Gate, which the tests add later. A test that
// uses another kind needs a case here first.
qb::rack::ModuleInstance::Factory chooseLine (ModuleType type)
{
    switch (type)
    {
        case ModuleType::Eq:
            return &makeLine<ModuleType::Eq>;
        case ModuleType::Comp:
            return &makeLine<ModuleType::Comp>;
        case ModuleType::Limit:
            return &makeLine<ModuleType::Limit>;
        case ModuleType::Color:
            return &makeLine<ModuleType::Color>;
        case ModuleType::Gate:
            return &makeLine<ModuleType::Gate>;
        case ModuleType::DeEss:
        case ModuleType::Image:
        case ModuleType::Attack:
        case ModuleType::Delay:
            return nullptr;
    }
    return nullptr;
}

using qb::test::kColor;
using qb::test::kComp;
using qb::test::kEq;
using qb::test::kLimit;

// Each test gets a new rack built from the delay line modules. The gain and the observations are
// static and outlive a test, so they are reset here; the preparation hook is not, and a test that
// sets it must clear it.
class AudioPlanFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The chooser has to be in place before the rack is constructed, because the rack builds
        // its first modules then.
        RackV3Processor::factoryChooserForTests.store (&chooseLine);
        wetGain() = 1.0f;
        observed() = {};
        rack = std::make_unique<RackV3Processor>();
    }
    void TearDown() override
    {
        // The rack goes first, so it never exists without the test chooser it was built with.
        rack.reset();
        RackV3Processor::factoryChooserForTests.store (nullptr);
    }

    // Sets a parameter by ID from its normalised value, 0 to 1, and notifies as a host change
    // would.
    void setParameter (const juce::String& id, float value)
    {
        // Starting from the bypass parameter gives the check below something to compare when no ID
        // matches: it then fails and names both IDs instead of using a null pointer. The assertion
        // leaves only this helper, so the calling test carries on.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (rack->getBypassParameter());
        for (auto* candidate : rack->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate);
                ranged->getParameterID() == id)
                p = ranged;
        ASSERT_EQ (p->getParameterID(), id);
        p->setValueNotifyingHost (value);
    }

    /** Plays `samples` of a constant 1 on both channels in host blocks of `block`; left output. */
    std::vector<float> playDc (int samples, int block)
    {
        std::vector<float> out;
        out.reserve ((size_t) samples);
        juce::AudioBuffer<float> buffer (rack->getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;
        // Whole blocks are played, so the result is rounded up when `block` does not divide
        // `samples`: 544 samples in blocks of 64 give 9 blocks and 576 values.
        for (int done = 0; done < samples; done += block)
        {
            // The rack writes its output into the same buffer, so the input is refilled for every
            // block; clearing first also keeps any sidechain channels silent.
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, block);
            rack->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        return out;
    }

    // Largest jump between neighbouring samples, used to tell a fade from a click. It sees one
    // recording only, so a jump between two playDc calls goes unnoticed. Fewer than two samples
    // give 0.
    static float largestStep (const std::vector<float>& v)
    {
        float step = 0.0f;
        for (size_t i = 1; i < v.size(); ++i)
            step = std::max (step, std::abs (v[i] - v[i - 1]));
        return step;
    }

    std::unique_ptr<RackV3Processor> rack;
};

//==============================================================================
TEST_F (AudioPlanFixture, AHostBlockIsCutIntoChunksOfThePreparedSizeAndSidechainModulesGetFourChannels)
{
    struct Row
    {
        const char* label;
        juce::AudioChannelSet sidechain;
        int channels;
    };
    const Row rows[] = {
        {"stereo sidechain on", juce::AudioChannelSet::stereo(), 4},
        {"mono sidechain on", juce::AudioChannelSet::mono(), 4},
        {"sidechain off", juce::AudioChannelSet::disabled(), 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        juce::AudioProcessor::BusesLayout layout;
        // The order of the input buses matters: the main input comes first, so its channels are 0
        // and 1 and the sidechain starts at channel 2.
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (row.sidechain);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (rack->setBusesLayout (layout));
        rack->prepareToPlay (kRate, 256);

        // The three rows share one rack, so the record of the previous row is dropped before the
        // next block.
        observed() = {};
        observed().record = true;
        juce::AudioBuffer<float> buffer (rack->getTotalNumInputChannels(), 1000);
        buffer.clear();
        juce::MidiBuffer midi;
        rack->processBlock (buffer, midi);
        observed().record = false;

        // 1000 = 3 * 256 + 232: the remainder is passed on as a shorter chunk, not padded. Comp is
        // not powered here, yet it is still expected to be processed.
        EXPECT_EQ (observed().chunkSizes, (std::vector<int>{256, 256, 256, 232}));
        EXPECT_EQ (observed().channels, std::vector<int> (4, row.channels));
    }
}

TEST_F (AudioPlanFixture, AMonoHostSidechainFeedsBothSidechainChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (rack->setBusesLayout (layout));
    rack->prepareToPlay (kRate, 64);

    // Two silent main channels plus one sidechain channel. Only channel 2 carries 0.25, so finding
    // it twice shows that the mono signal was copied to both sides and not mixed with the main
    // input.
    juce::AudioBuffer<float> buffer (3, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample (2, i, 0.25f);
    juce::MidiBuffer midi;
    observed().record = true;
    rack->processBlock (buffer, midi);
    observed().record = false;
    EXPECT_EQ (observed().sideValues, (std::vector<float>{0.25f, 0.25f}));
}

TEST_F (AudioPlanFixture, PoweredModulesOfDifferentLatenciesGiveTheInputDelayedByTheirSumExactly)
{
    for (const char* id : {"rack.power.comp", "rack.power.limit"}) // with EQ: 5 + 10 + 37
        setParameter (id, 1.0f);
    rack->prepareToPlay (kRate, 128);
    EXPECT_EQ (rack->getLatencySamples(), 52);

    juce::AudioBuffer<float> buffer (rack->getTotalNumInputChannels(), 128);
    juce::MidiBuffer midi;
    std::vector<float> in, out;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 128; ++i)
        {
            // A moving signal is needed here: with a constant, a wrong delay would go unseen. The
            // gain stays at 1, so the output should be the input itself, only later.
            const auto x = std::sin (0.01f * (float) (block * 128 + i)) * 0.5f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            in.push_back (x);
        }
        rack->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 128);
    }
    // The first 52 samples are the delay lines' initial silence and have no input to match. The
    // comparison is exact, so even a rounding difference in the path fails.
    for (size_t i = 52; i < out.size(); ++i)
        ASSERT_EQ (out[i], in[i - 52]) << "at " << i;
}

TEST_F (AudioPlanFixture, PowerAutomationGlidesToTheAlignedInputWithoutAFrameSwitch)
{
    wetGain() = 0.5f;
    rack->prepareToPlay (kRate, 64);
    auto settled = playDc (4096, 64);
    ASSERT_FLOAT_EQ (settled.back(), 0.5f); // EQ powered: wet

    const auto revision = rack->revision();
    setParameter ("rack.power.eq", 0.0f);
    const auto out = playDc (2048, 64);
    // An unchanged revision shows that the power switch was handled as a glide within the running
    // chain and not as a chain switch.
    EXPECT_EQ (rack->revision(), revision);
    EXPECT_FLOAT_EQ (out[(size_t) kFadeSamples + 64], 1.0f); // dry within the glide and one chunk
    EXPECT_LT (out[64], 1.0f);                               // and not before it started gliding
    // A hard switch from 0.5 to 1 would be a step of 0.5; spread over 480 samples it is about
    // 0.001 per sample.
    EXPECT_LT (largestStep (out), 0.01f);
}

TEST_F (AudioPlanFixture, AReorderFadesToDryFlushesTheNewLatencyInWholeChunksAndFadesBack)
{
    wetGain() = 0.5f;
    setParameter ("rack.power.limit", 1.0f); // EQ 5 + Limit 37 = 42 samples
    rack->prepareToPlay (kRate, 64);
    playDc (8192, 64);

    // The same modules stay powered, so level and latency are the same before and after, and any
    // departure from 0.25 comes from the switch itself.
    ASSERT_TRUE (rack->reorderModules ({kLimit, kEq, kComp, kColor}, rack->revision()));
    const auto out = playDc (4096, 64);

    // Wet is 0.25 (two powered halvings), dry is 1: the dry plateau is the flush.
    int first = -1, last = -1;
    // Finds the first and last sample that are exactly dry. The comparison is exact because the
    // wet share must be fully gone during the flush, not merely small.
    for (int i = 0; i < (int) out.size(); ++i)
        if (out[(size_t) i] == 1.0f)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    ASSERT_GE (first, 0) << "never reached dry";
    const int plateau = last - first + 1;
    // The chunk where the fade-out ends, then ceil (42 / 64) = 1 more chunk of flush.
    EXPECT_GE (plateau, 64);
    EXPECT_LE (plateau, 3 * 64);
    // The fade-out may begin or end on a chunk boundary, so one chunk of tolerance is allowed
    // either way.
    EXPECT_NEAR (first, kFadeSamples, 64);
    EXPECT_FLOAT_EQ (out.back(), 0.25f);
    // Equal-power fades of 480 samples between 0.25 and 1 move at most ~0.0025 per sample.
    EXPECT_LT (largestStep (out), 0.005f);
}

TEST_F (AudioPlanFixture, AddingAnUnpoweredModuleSwitchesAtOnceWithoutAFade)
{
    wetGain() = 0.5f;
    rack->prepareToPlay (kRate, 64);
    playDc (4096, 64);
    // Gate has a latency of 3 but is not powered, so neither the sound nor the alignment changes
    // and the output must hold 0.5 from the very first sample.
    ASSERT_TRUE (rack->addModule (ModuleType::Gate, rack->revision()));
    const auto out = playDc (2048, 64);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], 0.5f) << "at " << i;
}

TEST_F (AudioPlanFixture, ABypassedRackStaysAlignedDryThroughAChainSwitch)
{
    wetGain() = 0.5f;
    setParameter ("rack.bypass", 1.0f);
    rack->prepareToPlay (kRate, 64);
    playDc (4096, 64);
    // Two edits follow each other with no block played between them. With a gain of 0.5, any wet
    // signal leaking in during the switches would pull the output away from 1.
    ASSERT_TRUE (rack->reorderModules ({kLimit, kEq, kComp, kColor}, rack->revision()));
    ASSERT_TRUE (rack->addModule (ModuleType::Gate, rack->revision()));
    const auto out = playDc (4096, 64);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], 1.0f) << "at " << i;
}

TEST_F (AudioPlanFixture, TheHostsOwnBypassGlidesToTheAlignedInputAndBackLikeTheRackBypass)
{
    wetGain() = 0.5f;
    setParameter ("rack.power.limit", 1.0f); // EQ 5 + Limit 37 = 42 samples
    rack->prepareToPlay (kRate, 64);
    playDc (8192, 64);

    juce::AudioBuffer<float> buffer (rack->getTotalNumInputChannels(), 64);
    juce::MidiBuffer midi;
    std::vector<float> bypassed;
    // Room for all 64 blocks of 64 samples is reserved before counting starts, so the inserts in
    // the loop allocate nothing and the count reflects the rack alone.
    bypassed.reserve (64 * 64);
    qb::test::AllocationCounter counter;
    for (int block = 0; block < 64; ++block)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 64);
        rack->processBlockBypassed (buffer, midi);
        bypassed.insert (bypassed.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 64);
    }
    // The count is read before playDc runs again, because that helper allocates its own buffers.
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_FLOAT_EQ (bypassed.back(), 1.0f); // the aligned input (a constant here)
    EXPECT_LT (largestStep (bypassed), 0.005f);

    const auto back = playDc (4096, 64);
    EXPECT_FLOAT_EQ (back.back(), 0.25f);
    EXPECT_LT (largestStep (back), 0.005f);
}

TEST_F (AudioPlanFixture, AChangeDuringTheFlushRestartsItForTheNewestChain)
{
    wetGain() = 0.5f;
    setParameter ("rack.power.limit", 1.0f);
    rack->prepareToPlay (kRate, 64);
    playDc (8192, 64);

    ASSERT_TRUE (rack->reorderModules ({kLimit, kEq, kComp, kColor}, rack->revision()));
    // 544 samples are rounded up to 576, which goes past the 480-sample fade and ends inside the
    // flush.
    auto out = playDc (kFadeSamples + 64, 64); // faded out, flushing
    ASSERT_FLOAT_EQ (out.back(), 1.0f);
    ASSERT_TRUE (rack->reorderModules ({kEq, kLimit, kComp, kColor}, rack->revision()));
    const auto more = playDc (4096, 64);
    int plateau = 0;
    // Counts from the first sample after the edit, so a fade-out that started over from wet would
    // give a plateau of 0.
    while (plateau < (int) more.size() && more[(size_t) plateau] == 1.0f)
        ++plateau;
    EXPECT_GE (plateau, 64); // the flush starts again at once: the rack is already dry
    EXPECT_LE (plateau, 3 * 64);
    EXPECT_FLOAT_EQ (more.back(), 0.25f);
}

TEST_F (AudioPlanFixture,
        TheFirstPreparationKeepsTheModulesBuiltWithTheRackWhileNothingTheyWereBuiltWithChanged)
{
    // The factory chain has four modules. Power switches belong to the rack's stages, not to the
    // modules; a value written back reads as it was built; a module an editor has taken may
    // carry editor state of its own and is built anew, as is one whose value changed.
    struct Row
    {
        const char* label;
        // The lambdas capture the fixture and look up `rack` when called, so they act on the new
        // rack made for their row and not on the one SetUp built.
        std::function<void()> before;
        int rebuilt;
        int latency; // of the powered modules: EQ 5 or Comp 10
    };
    const Row rows[] = {
        {"nothing changed", [] {}, 0, 5},
        {"power switches moved",
         [this]
         {
             setParameter ("rack.power.comp", 1.0f);
             setParameter ("rack.power.eq", 0.0f);
         },
         0, 10},
        {"a value written and written back",
         [this]
         {
             setParameter ("comp.release_auto", 0.0f); // a switch that starts on
             setParameter ("comp.release_auto", 1.0f);
         },
         0, 5},
        {"a Comp value written", [this] { setParameter ("comp.release_auto", 0.0f); }, 1, 5},
        {"the EQ taken by an editor", [this] { rack->acquireEditorModule (kEq); }, 1, 5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        rack = std::make_unique<RackV3Processor>();
        ASSERT_EQ (rack->liveOrder(), (std::vector<Identity>{kColor, kEq, kComp, kLimit}));
        row.before();
        // The counter runs for the whole program and has already counted the modules built by the
        // constructor, so only the difference tells what the preparation built.
        const auto built = linesBuilt();
        rack->prepareToPlay (kRate, 64);
        EXPECT_EQ (linesBuilt() - built, row.rebuilt);
        EXPECT_EQ (rack->getLatencySamples(), row.latency) << "kept or not, every module was prepared";

        rack->prepareToPlay (kRate, 64);
        EXPECT_EQ (linesBuilt() - built, row.rebuilt + 4) << "every later preparation builds anew";
    }
}

TEST_F (AudioPlanFixture, AnEditorTakingAModuleWhileItIsPreparedInPlaceWaitsForThePreparation)
{
    // The host prepares on a thread of its own; the Color, first in the chain, is kept and
    // prepared in place, and an editor must not reach it half prepared.
    struct HookScope
    {
        // The hook is static but refers to locals of this test, so it must be cleared on every way
        // out, a failed assertion included; otherwise a later test's preparation would call it
        // with dangling references.
        ~HookScope() { onPrepare() = nullptr; }
    } hookScope;
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<bool> first{true};
    onPrepare() = [&]
    {
        // Every module in the chain runs the hook, but only the first may stop in it: setting the
        // promise a second time would throw.
        if (first.exchange (false))
        {
            entered.set_value();
            released.wait();
        }
    };
    auto preparing = std::async (std::launch::async, [this] { rack->prepareToPlay (kRate, 64); });
    // From here on the preparing thread is known to be inside the first module's prepareToPlay,
    // before its ring and latency are set.
    entered.get_future().wait();

    auto taking =
        std::async (std::launch::async, [this] { return (bool) rack->acquireEditorModule (kColor); });
    // The editor must still be waiting while the preparation is held. Only after the release may
    // it finish, and then with a module.
    EXPECT_EQ (taking.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout);
    release.set_value();
    preparing.get();
    EXPECT_TRUE (taking.get());
    EXPECT_EQ (rack->getLatencySamples(), latencyOf (ModuleType::Eq));
}

TEST_F (AudioPlanFixture, AWholeChainSwitchAllocatesNothingOnTheAudioThread)
{
    setParameter ("rack.power.limit", 1.0f);
    rack->prepareToPlay (kRate, 64);
    juce::AudioBuffer<float> buffer (rack->getTotalNumInputChannels(), 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        rack->processBlock (buffer, midi);

    // The edit is made before counting starts, so its own allocations are not held against the
    // audio thread.
    ASSERT_TRUE (rack->reorderModules ({kLimit, kEq, kComp, kColor}, rack->revision()));
    qb::test::AllocationCounter counter;
    // 64 blocks are 4096 samples, ample for two fades of 480 and a flush of up to three 64-sample
    // chunks, so the whole switch falls inside the count.
    for (int i = 0; i < 64; ++i) // fade-out, flush, fade-in and back to playing
    {
        buffer.clear();
        rack->processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
}

} // namespace
