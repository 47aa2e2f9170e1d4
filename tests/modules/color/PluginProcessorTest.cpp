/*
 * Exercises the Color processor and its rack adapter with parameter sources built from the
 * module's own layout. The construction tests alter one property of a source at a time and expect
 * the processor to refuse it with an exception. The fixture's tests set plain values on the
 * source, call prepareToPlay and then, where audio matters, send blocks through processBlock. The
 * processor works on the source it is given by pointer, so the source is declared first and
 * destroyed last.
 */
#include "modules/color/PluginProcessor.h"
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/color/ParameterLayout.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using qb::color::PluginProcessor;
using qb::test::LayoutParameterSource;

// A source over the Color layout whose parameters for chosen ids are replaced.
class AlteredSource : public LayoutParameterSource
{
public:
    AlteredSource()
        : LayoutParameterSource (qb::color::createParameterLayout())
    {
    }

    // The fields are tried in a fixed order: redirect, replacement, missing. Other ids reach the
    // plain layout, so a test sets just the fields for the fault it wants.
    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        if (id == redirectFrom)
            return LayoutParameterSource::findParameter (redirectTo);
        // The caller gets a plain pointer while this source keeps ownership, so the pointer lasts
        // as long as the replacement does.
        if (id == replacedId)
            return replacement.get();
        if (id == missingId)
            return nullptr;
        return LayoutParameterSource::findParameter (id);
    }

    // Just readerlessId changes this lookup. A redirected, replaced or missing parameter keeps its
    // normal raw reader, so those cases rest on what findParameter returns.
    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        if (id == readerlessId)
            return {};
        return LayoutParameterSource::findRawParameter (id);
    }

    juce::String redirectFrom, redirectTo, replacedId, missingId, readerlessId;
    std::unique_ptr<juce::RangedAudioParameter> replacement;
};

// Returns the refusal's message, or an empty string when construction succeeds. Any other
// exception type passes through and fails the calling test.
std::string constructionError (AlteredSource& source)
{
    try
    {
        PluginProcessor processor (&source);
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return "";
}

TEST (ColorProcessorConstruction, refusesSourcesThatDoNotMatchTheLayout)
{
    const std::string incompatible = "Incompatible external Color parameter source";
    {
        // The unaltered source is the control case: without it, a processor that refused
        // everything would pass all the cases below.
        AlteredSource source;
        EXPECT_EQ (constructionError (source), "");
    }
    {
        SCOPED_TRACE ("one object for drive and mix");
        AlteredSource source;
        // The lookup for mix now succeeds but returns the very object that also answers for drive,
        // so a test for null alone would not notice it.
        source.redirectFrom = "mix";
        source.redirectTo = "drive";
        EXPECT_EQ (constructionError (source), incompatible);
    }
    {
        SCOPED_TRACE ("lowCutHz with another skew");
        AlteredSource source;
        source.replacedId = "lowCutHz";
        // Id, name, ends and default stay plausible and the skew of 0.5 is the difference that
        // counts. It would move the same normalised position to another frequency: 0.5 gives 20 +
        // 330 * 0.25 = 102.5 Hz, where the linear range gives 185 Hz.
        source.replacement = std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"lowCutHz", 1}, "Low Cut",
            juce::NormalisableRange<float> (20.0f, 350.0f, 0.0f, 0.5f), 20.0f);
        EXPECT_EQ (constructionError (source), incompatible);
    }
    {
        SCOPED_TRACE ("lowCutHz with an interval");
        AlteredSource source;
        source.replacedId = "lowCutHz";
        // The interval of 1 would snap values to whole steps, turning 100.4 Hz into 100 Hz, while
        // the layout's own range is continuous.
        source.replacement = std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"lowCutHz", 1}, "Low Cut", juce::NormalisableRange<float> (20.0f, 350.0f, 1.0f),
            20.0f);
        EXPECT_EQ (constructionError (source), incompatible);
    }
    {
        SCOPED_TRACE ("bypass as a meta parameter");
        AlteredSource source;
        source.replacedId = "bypass";
        source.replacement =
            std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"bypass", 1}, "Bypass", false,
                                                        juce::AudioParameterBoolAttributes().withMeta (true));
        EXPECT_EQ (constructionError (source), incompatible);
    }
    {
        SCOPED_TRACE ("missing parameter");
        AlteredSource source;
        source.missingId = "autoGain";
        EXPECT_EQ (constructionError (source), incompatible);
    }
    {
        SCOPED_TRACE ("missing reader");
        AlteredSource source;
        // The parameter object for tone is still found here; what is missing is the reader for its
        // raw value.
        source.readerlessId = "tone";
        EXPECT_EQ (constructionError (source), incompatible);
    }
}

class ColorProcessorFixture : public ::testing::Test
{
protected:
    // Members are built in declaration order and destroyed in reverse, so the source must stay
    // above the processor that receives its address.
    LayoutParameterSource source{qb::color::createParameterLayout()};
    PluginProcessor processor{&source};

    // Sends the same signal to both channels and returns the left one, at the input's length. The
    // last block may be short: 3000 samples in blocks of 333 make nine full blocks and one of 3.
    // The processor must have been prepared by the caller, and its state carries on from one call
    // to the next.
    std::vector<float> play (const std::vector<float>& in, int block = 512)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> out (in.size());
        for (size_t pos = 0; pos < in.size(); pos += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - pos);
            // The last argument lets the buffer shrink without a new allocation. Old contents need
            // not be kept, because both channels are filled next.
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                std::copy (in.begin() + (long) pos, in.begin() + (long) pos + n, buffer.getWritePointer (c));
            processor.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) pos);
        }
        return out;
    }
};

TEST_F (ColorProcessorFixture, choosesTheOversamplingFactorFromTheHostRate)
{
    struct Row
    {
        double rate;
        int factor;
    };
    // Both ends of the range from 32000 to 192000 are accepted, and the factor halves just above
    // 80000 and 160000. For example, 80000 * 8 is 640000, while 80001 * 4 is 320004. Factor 0
    // means the rate is refused. NaN compares false with every number, so it needs its own row.
    const Row rows[] = {
        {31999.0, 0},
        {32000.0, 8},
        {44100.0, 8},
        {80000.0, 8},
        {80001.0, 4},
        {160000.0, 4},
        {160001.0, 2},
        {192000.0, 2},
        {192001.0, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        EXPECT_EQ (PluginProcessor::oversamplingFactorFor (row.rate), row.factor);
        // One processor is prepared again for row after row, so a refused rate must also undo the
        // preparation before it: 192001 follows the accepted 192000 and must leave the engine
        // unprepared with no latency.
        processor.prepareToPlay (row.rate, 256);
        EXPECT_EQ (processor.colorEngine().isPrepared(), row.factor != 0);
        if (row.factor != 0)
            EXPECT_EQ (processor.colorEngine().oversamplingFactor(), row.factor);
        else
            EXPECT_EQ (processor.getLatencySamples(), 0);
    }
}

TEST_F (ColorProcessorFixture, reportedLatencyEqualsTheMeasuredDelayOfAnImpulseAtEachFactor)
{
    // Bypassed audio must still be delayed by the reported latency, and with no colouring the
    // impulse keeps one clear peak to measure.
    source.setPlainValue ("bypass", 1.0f);
    // 32000 and 48000 run at factor 8, 96000 at 4 and 192000 at 2, so each supported factor is
    // measured.
    for (double rate : {32000.0, 48000.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, 512);
        const int latency = processor.getLatencySamples();
        const auto out = play (qb::test::impulse (4096, 64));
        EXPECT_EQ (qb::test::peakIndex (out), 64 + latency);
    }
}

TEST_F (ColorProcessorFixture, anUnsupportedRateLeavesAudioBitIdentical)
{
    // Full drive would change the samples if the models ran, so exact equality shows that the
    // audio passed through untouched.
    source.setPlainValue ("drive", 1.0f);
    processor.prepareToPlay (22050.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    const auto in = qb::test::noise (3000, 7, 0.9f);
    const auto out = play (in, 333);
    EXPECT_EQ (out, in);
}

TEST_F (ColorProcessorFixture, aBlockSizeOfZeroPreparesForSingleSamplesAndAHugeOneIsRefused)
{
    processor.prepareToPlay (48000.0, 0);
    EXPECT_TRUE (processor.colorEngine().isPrepared());
    // This refusal follows a successful preparation, so it must clear the prepared state and the
    // latency left by the call above.
    processor.prepareToPlay (48000.0, 1048577);
    EXPECT_FALSE (processor.colorEngine().isPrepared());
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (ColorProcessorFixture, acceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out;
        bool ok;
    };
    // Matching sides are not enough: a disabled pair and a 5.1 pair are equal on both sides and
    // still refused.
    const Row rows[] = {
        {Set::mono(), Set::mono(), true},          {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},       {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::disabled(), false}, {Set::create5point1(), Set::create5point1(), false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.in.getDescription() + " -> " + row.out.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), row.ok);
    }
}

TEST_F (ColorProcessorFixture, processesBlocksWithoutAllocating)
{
    // Auto gain and dynamics are switched on so that their work is part of the blocks being
    // counted.
    source.setPlainValue ("autoGain", 1.0f);
    source.setPlainValue ("dynamicsOn", 1.0f);
    source.setPlainValue ("dynamics", 0.5f);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto in = qb::test::noise (512, 3, 0.5f);

    // Unwatched, then watched from block 5 (the display work and its restart), unwatched again
    // from block 15.
    std::optional<qb::color::DisplayWatch> watch;
    size_t allocations = 0;
    for (int i = 0; i < 20; ++i)
    {
        // processBlock overwrites the buffer, so it is refilled each time; otherwise a block would
        // process the output of the one before.
        for (int c = 0; c < 2; ++c)
            std::copy (in.begin(), in.end(), buffer.getWritePointer (c));
        // The watch lives from emplace to reset. Both calls come before the counter is created, so
        // what they may allocate themselves is not counted.
        if (i == 5)
            watch.emplace (processor.colorEngine());
        if (i == 10)
            source.setPlainValue ("style", 2.0f); // a style change and a drive ramp mid-run
        if (i == 12)
            source.setPlainValue ("drive", 0.8f);
        if (i == 15)
            watch.reset();

        // A new counter per block starts after the refill and the parameter changes. The measured
        // span is processBlock alone, including its reaction to a style or drive change made just
        // before it.
        qb::test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST_F (ColorProcessorFixture, copiesAndRestoresTheValuesAsAColorTree)
{
    source.setPlainValue ("drive", 0.6f);
    source.setPlainValue ("style", 1.0f);
    auto tree = processor.copyParameterState();
    ASSERT_TRUE (tree.hasType ("ColorParameters"));
    ASSERT_EQ (tree.getNumChildren(), 16);
    // Children follow the table's order, with style at 0 and drive at 1; the edits below depend on
    // these positions.
    EXPECT_EQ (tree.getChild (1).getProperty ("id").toString(), "drive");
    EXPECT_NEAR ((double) tree.getChild (1).getProperty ("value"), 0.6, 1.0e-6);
    EXPECT_EQ ((double) tree.getChild (0).getProperty ("value"), 1.0);

    // Reordered children still apply by id.
    auto reordered = tree.createCopy();
    // A ValueTree is a handle to shared data, so this one keeps the style child alive after its
    // removal. It has to leave its parent before it can be appended again. Drive then moves from
    // index 1 to 0.
    auto first = reordered.getChild (0);
    reordered.removeChild (0, nullptr);
    reordered.appendChild (first, nullptr);
    reordered.getChild (0).setProperty ("value", 0.2, nullptr); // "drive" now first
    EXPECT_TRUE (processor.restoreParameterState (reordered));
    EXPECT_NEAR (source.plainValue ("drive"), 0.2f, 1.0e-6f);
    EXPECT_EQ (source.plainValue ("style"), 1.0f);

    // A misspelt id refuses the whole tree.
    auto misspelt = tree.createCopy();
    misspelt.getChild (3).setProperty ("id", "dynamix", nullptr);
    // Drive comes before the misspelt child and carries a valid new value. If values were applied
    // while reading, it would become 0.9; staying at 0.2 shows that the tree is checked as a whole
    // first.
    misspelt.getChild (1).setProperty ("value", 0.9, nullptr);
    EXPECT_FALSE (processor.restoreParameterState (misspelt));
    EXPECT_NEAR (source.plainValue ("drive"), 0.2f, 1.0e-6f);

    juce::ValueTree wrongRoot ("PARAMETERS");
    EXPECT_FALSE (processor.restoreParameterState (wrongRoot));
}

TEST (ColorModuleAdapter, reportsTheColorKindAndItsFixedFacts)
{
    LayoutParameterSource source (qb::color::createParameterLayout());
    auto module = qb::rack::makeColorModule (&source);
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Color);
    // The number is pinned as well as the enumerator, so renumbering the module kinds fails here.
    EXPECT_EQ ((int) module->key(), 5);
    EXPECT_EQ (module->displayName(), "Color");
    EXPECT_FALSE (module->hasSidechainBus());
    EXPECT_FALSE (module->skipsLaterModules());
    EXPECT_EQ (module->maxLatencyMs(), 1.0f);
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    EXPECT_EQ (module->linkedPartnerFor ("drive"), nullptr);
    // Comparing pointers shows that the adapter hands out the source's own parameter object and
    // not a copy. An unknown id gives null.
    EXPECT_EQ (module->parameter ("drive"), source.findParameter ("drive"));
    EXPECT_EQ (module->parameter ("nope"), nullptr);
    // The latency passed in comes back unchanged: 17 samples at 48000 Hz stay 17.
    EXPECT_EQ (module->latencyForAudio (48000.0, 17), 17);
    EXPECT_EQ (module->processor()->getTailLengthSeconds(), 0.5);
    const auto ladder = module->contentSizeLadder();
    EXPECT_EQ (ladder[0], juce::Point<int> (800, 480));
    EXPECT_EQ (ladder[1], juce::Point<int> (1100, 600));
    EXPECT_EQ (ladder[2], juce::Point<int> (1300, 720));
}

TEST (ColorModuleAdapter, letsTheProcessorsRefusalPassOut)
{
    AlteredSource source;
    source.missingId = "mix";
    // The adapter must neither swallow the exception nor turn it into a null module, so a caller
    // has to be ready for it.
    EXPECT_THROW (qb::rack::makeColorModule (&source), std::invalid_argument);
}

} // namespace
