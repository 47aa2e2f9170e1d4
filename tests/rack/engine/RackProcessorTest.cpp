// The rack processor in-process: buses, unprepared pass-through, host state, latency and tail,
// block processing over chain switches, session edits through the chain operations, rack A/B
// and editor leases. Real module kinds; the factory chain is Color 1, EQ 1, Comp 1, Limit 1.

#include "foundation/module/Identity.h"
#include "rack/engine/ModuleInstance.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/Signals.h"

#include "tests/support/FactoryIdentities.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

using qb::test::kRate;

using qb::test::kColor;
using qb::test::kComp;
using qb::test::kEq;
using qb::test::kLimit;

// Finds a parameter by its ID and writes it as a host would. The value is normalised: 0.25 for a
// threshold means a quarter of its range, not decibels. A failed assertion leaves this helper
// only; the calling test runs on.
void setPlain (RackV3Processor& p, const juce::String& id, float normalised)
{
    // A fallback for an unknown ID: the search leaves it in place, and the comparison below then
    // fails and prints both IDs.
    auto* param = p.getParameters()[0];
    for (auto* candidate : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate);
            ranged != nullptr && ranged->getParameterID() == id)
            param = candidate;
    ASSERT_EQ (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID(), id);
    param->setValueNotifyingHost (normalised);
}

// Takes the complete saved state, so that tests can compare two sessions byte for byte.
juce::MemoryBlock stateOf (RackV3Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Runs a mono signal on both channels in host blocks of `block`; returns the left channel. */
std::vector<float> render (RackV3Processor& p, const std::vector<float>& in, int block)
{
    std::vector<float> out (in.size());
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    // The last block may be shorter: 300 samples in blocks of 7 make 42 full blocks and one of 6.
    for (size_t pos = 0; pos < in.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, in.size() - pos);
        // The view refers to the first n frames of the buffer without copying. Clearing it wipes
        // the previous block's output and silences the sidechain channels, before the signal goes
        // to the two main ones.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        view.clear();
        for (int ch = 0; ch < 2; ++ch)
            view.copyFrom (ch, 0, in.data() + pos, n);
        p.processBlock (view, midi);
        // Processing is in place, so the result is read from the same view the input was written
        // to.
        std::copy (view.getReadPointer (0), view.getReadPointer (0) + n, out.begin() + (long) pos);
    }
    return out;
}

//==============================================================================
TEST (RackProcessor, AcceptsOnlyMatchingMonoOrStereoMainBusesAndAMonoOrStereoSidechain)
{
    RackV3Processor p;
    using Set = juce::AudioChannelSet;
    struct Row
    {
        const char* label;
        Set in, out, side;
        bool accepted;
    };
    const Row rows[] = {
        {"mono in, stereo out", Set::mono(), Set::stereo(), Set::disabled(), false},
        {"mono in and out, no sidechain", Set::mono(), Set::mono(), Set::disabled(), true},
        {"stereo with a mono sidechain", Set::stereo(), Set::stereo(), Set::mono(), true},
        {"stereo with a stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true},
        {"a three-channel sidechain", Set::stereo(), Set::stereo(), Set::discreteChannels (3), false},
        {"quad main buses", Set::quadraphonic(), Set::quadraphonic(), Set::disabled(), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        juce::AudioProcessor::BusesLayout layout;
        // The order of adding sets the roles: the first input bus is the main one, the second the
        // sidechain.
        layout.inputBuses.add (row.in);
        layout.inputBuses.add (row.side);
        layout.outputBuses.add (row.out);
        // This asks about a layout without applying it, so one processor can serve every row.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), row.accepted);
    }
}

TEST (RackProcessor, LeavesTheBufferUntouchedBeforePrepareAndAfterRelease)
{
    RackV3Processor p;
    const auto in = qb::test::noise (600, 3, 0.5f);
    // The comparison is exact: an unprepared rack may not change even the last bit of a sample.
    EXPECT_EQ (render (p, in, 600), in);

    p.prepareToPlay (kRate, 256);
    // Sends sound through the prepared rack, in a block larger than the 256 announced, so that the
    // release has something to undo. The result itself does not matter.
    render (p, in, 600);
    p.releaseResources();
    EXPECT_EQ (render (p, in, 600), in);
}

TEST (RackProcessor, PreparesBlockSizesZeroAndOneAsSingleSampleChunks)
{
    for (int size : {0, 1})
    {
        SCOPED_TRACE (size);
        RackV3Processor p;
        p.prepareToPlay (kRate, size);
        // Blocks of 7 exceed the announced maximum of 0 or 1, so the rack has to cope with more
        // samples than the host promised.
        const auto out = render (p, qb::test::sine (1000.0, kRate, 300), 7);
        EXPECT_TRUE (qb::test::allFinite (out.data(), (int) out.size()));
    }
}

TEST (RackProcessor, AHostsHugeMaximumBlockPreparesModulesForOneChunkAndPlaysLikeAnOrdinaryRack)
{
    // A host may announce a million-frame maximum (Audacity does) and play blocks of any length
    // up to it. Every module is prepared for at most one chunk, and the rack sounds as one
    // prepared for 512 frames, with every module of the factory chain powered.
    RackV3Processor huge, ordinary;
    // The EQ is missing from the list because a new rack already has it switched on.
    for (auto* p : {&huge, &ordinary})
        for (const char* id : {"rack.power.color", "rack.power.comp", "rack.power.limit"})
            setPlain (*p, id, 1.0f);
    huge.prepareToPlay (kRate, 1048576);
    ordinary.prepareToPlay (kRate, 512);
    EXPECT_EQ (huge.getBlockSize(), 1048576) << "the host's own maximum stays the rack's";
    for (const auto identity : {kColor, kEq, kComp, kLimit})
    {
        const auto lease = huge.acquireEditorModule (identity);
        ASSERT_TRUE (lease);
        EXPECT_EQ (lease.get()->processor()->getBlockSize(), RackV3Processor::kMaxChunk);
    }

    // 120000 samples give three whole blocks of 40000. One frame over kMaxChunk is the smallest
    // block that does not fit in a chunk, and 17 leaves a last block of 14.
    const auto in = qb::test::noise (3 * 40000, 5, 0.5f);
    for (const int block : {40000, RackV3Processor::kMaxChunk + 1, 17})
    {
        SCOPED_TRACE (block);
        // Both racks are prepared again for each block size, so a round does not begin with what
        // the previous one left behind.
        huge.prepareToPlay (kRate, 1048576);
        ordinary.prepareToPlay (kRate, 512);
        const auto out = render (huge, in, block);
        const auto expected = render (ordinary, in, 512);
        EXPECT_NE (expected, in) << "the chain is heard";
        // Comparing sample by sample stops at the first difference and names its position, where
        // comparing whole vectors would report 120000 values.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], expected[i]) << "at " << i;
    }
}

TEST (RackProcessor, IgnoresMalformedHostStateAndKeepsTheSession)
{
    RackV3Processor p;
    // Comp is off in a new rack, so this makes the session differ from the factory one; a fall
    // back to defaults would show up as a changed state.
    setPlain (p, "rack.power.comp", 1.0f);
    const auto before = stateOf (p);
    // The rows below alter bytes 0 to 7, so the saved state must be longer than that.
    ASSERT_GT (before.getSize(), 8u);

    struct Row
    {
        const char* label;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> wrongMagic (before.begin(), before.end());
    wrongMagic[0] ^= 0xff;
    std::vector<std::uint8_t> zeroLength (before.begin(), before.end());
    // Bytes 4 to 7 hold the length of the text, low byte first.
    std::fill (zeroLength.begin() + 4, zeroLength.begin() + 8, 0);
    // Cut in half with the header unchanged, so it still announces the full length of the text.
    std::vector<std::uint8_t> truncated (before.begin(), before.begin() + (long) before.getSize() / 2);
    // Read as a length, four of these bytes make 0x41414141, over a billion, in a block of 4096;
    // the marker does not match either.
    std::vector<std::uint8_t> garbage (4096, 0x41);
    // JUCE's parser reads past the end of this one (broken UTF-8 in the header).
    std::vector<std::uint8_t> brokenUtf8{0x56, 0x43, 0x32, 0x21, 36, 0, 0, 0, '<', '?'};
    // The announced length of 36 is correct: 2 bytes of opening, 32 of filling and 2 of closing,
    // then the zero. The header therefore gives no reason to refuse it, and the text itself has to
    // be checked. The byte 0xff cannot occur in valid UTF-8.
    brokenUtf8.insert (brokenUtf8.end(), 32, 0xff);
    brokenUtf8.insert (brokenUtf8.end(), {'?', '>', 0});
    const Row rows[] = {
        {"empty", {}},
        {"eight bytes", {0x56, 0x43, 0x32, 0x21, 4, 0, 0, 0}},
        {"wrong marker", wrongMagic},
        {"zero text length", zeroLength},
        {"truncated", truncated},
        {"garbage", garbage},
        {"broken UTF-8", brokenUtf8},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        p.setStateInformation (row.bytes.data(), (int) row.bytes.size());
        EXPECT_EQ (stateOf (p), before);
    }
    // A null pointer with a size that is not zero is a case of its own, apart from the empty row,
    // whose size is 0.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (p), before);
}

TEST (RackProcessor, SavesJuceBinaryXmlAroundTheRackTreeAndRestoresItInAFreshInstance)
{
    RackV3Processor a;
    setPlain (a, "rack.power.comp", 1.0f);
    setPlain (a, "rack.power.eq", 0.0f);
    const auto saved = stateOf (a);

    const auto* bytes = static_cast<const std::uint8_t*> (saved.getData());
    // The bytes 0x56, 0x43, 0x32, 0x21 in storage order, read with the lowest byte first, give
    // 0x21324356.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The session's text and its terminating zero, then the container of the names the user
    // gave (none here), which a reader of the session alone never reaches.
    ASSERT_GT (saved.getSize(), (size_t) length + 9 + 8);
    // The text starts at byte 8. With a length of 100 its zero is at 108, the second marker at 109
    // and the second length at 113.
    EXPECT_EQ (bytes[8 + length], 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + length + 9), 0x21324356u);
    // The sum accounts for every byte: the first container, the second header of 8, the second
    // text and its zero. Nothing may follow.
    EXPECT_EQ (saved.getSize(),
               (size_t) length + 9 + 8 + juce::ByteOrder::littleEndianInt (bytes + length + 13) + 1);
    auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) bytes + 8, (int) length));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QB_RACK");

    RackV3Processor b;
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    // Saving the restored rack must give the same bytes, which covers the whole session beyond the
    // two switches checked below.
    EXPECT_EQ (stateOf (b), saved);
    EXPECT_TRUE (b.powered (kComp));
    EXPECT_FALSE (b.powered (kEq));
}

TEST (RackProcessor, AFreshInstanceReplacesOnLoadAndAChangedOneMerges)
{
    RackV3Processor source;
    ASSERT_TRUE (source.removeModule (kComp));
    const auto saved = stateOf (source); // chain Color, EQ, Limit

    RackV3Processor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (fresh.liveOrder(), (std::vector<Identity>{kColor, kEq, kLimit}));
    EXPECT_EQ (fresh.parkedModules(), std::vector<Identity>{kComp}); // exactly as saved

    RackV3Processor changed;
    // One edit is enough for the rack to count as changed. The Gate is unknown to the saved chain,
    // so after the load it has to turn up among the parked modules and not be lost.
    ASSERT_TRUE (changed.addModule (ModuleType::Gate));
    changed.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (changed.liveOrder(), (std::vector<Identity>{kColor, kEq, kLimit}));
    const auto parked = changed.parkedModules();
    // Looks for the Gate alone and leaves open which other modules are parked and in what order.
    EXPECT_NE (std::find (parked.begin(), parked.end(), Identity{ModuleType::Gate, 1}), parked.end());
}

/** Records which parameters the processor reported to its host listeners, and their values. */
struct HostReports final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Keyed by parameter index, so repeated reports of one parameter count once and the size is
    // the number of different parameters reported.
    std::map<int, float> values;
};

TEST (RackProcessor, UnderLv2TheHostsSwitchBypassesAndEveryValueIsAnnouncedOnPrepareAndRestore)
{
    RackV3Processor saved;
    setPlain (saved, "comp.threshold_db", 0.25f);
    const auto state = stateOf (saved);

    struct Row
    {
        const char* label;
        juce::AudioProcessor::WrapperType wrapper;
        bool lv2;
    };
    const Row rows[] = {
        {"LV2", juce::AudioProcessor::wrapperType_LV2, true},
        {"VST3", juce::AudioProcessor::wrapperType_VST3, false},
        {"Standalone", juce::AudioProcessor::wrapperType_Standalone, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // The base class takes the wrapper type during construction, so it has to be set before
        // the rack exists.
        juce::AudioProcessor::setTypeOfNextNewPlugin (row.wrapper); // as the format wrappers do
        RackV3Processor p;
        // Set back at once, so that processors created later in this test program do not inherit
        // the row's wrapper.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_EQ (p.getBypassParameter() == nullptr, row.lv2);

        // Announcing under VST3 would turn into host edits: only LV2 hosts learn values this way.
        HostReports reports;
        p.addListener (&reports);
        p.prepareToPlay (kRate, 256);
        EXPECT_EQ ((int) reports.values.size(), row.lv2 ? p.getParameters().size() : 0);
        for (const auto& [index, value] : reports.values)
            ASSERT_EQ (value, p.getParameters()[index]->getValue()) << index;

        // Dropping the reports from the preparation leaves those of the restore alone to be
        // counted.
        reports.values.clear();
        p.setStateInformation (state.getData(), (int) state.getSize());
        // Outside LV2 the one report is the threshold, the single value in which the saved session
        // differs from a new rack.
        EXPECT_EQ ((int) reports.values.size(), row.lv2 ? p.getParameters().size() : 1);
        // The listener is destroyed before the rack, being declared after it, so it must be
        // removed first.
        p.removeListener (&reports);
    }
}

TEST (RackProcessor, ReportsTheLatencyOfPoweredModulesOnlyOnceItIsPrepared)
{
    RackV3Processor p;
    // Switched on before preparation, so the zero below comes from the rack being unprepared and
    // not from a chain without latency.
    setPlain (p, "rack.power.limit", 1.0f); // the Limit looks ahead
    EXPECT_EQ (p.getLatencySamples(), 0);

    p.prepareToPlay (kRate, 512);
    const auto limit = p.acquireEditorModule (kLimit);
    ASSERT_TRUE (limit);
    const auto limitLatency = limit.get()->processor()->getLatencySamples();
    EXPECT_GT (limitLatency, 0);
    EXPECT_EQ (p.getLatencySamples(), limitLatency); // the EQ, also on, adds none
}

TEST (RackProcessor, TailFollowsPoweredColourDelayAndTheRackBypass)
{
    RackV3Processor p;
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    setPlain (p, "rack.power.color", 1.0f);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.5);

    // An added module starts switched off, so the Delay does not affect the tail until its power
    // is set.
    ASSERT_TRUE (p.addModule (ModuleType::Delay));
    setPlain (p, "rack.power.delay", 1.0f);
    // The Delay's endless tail outweighs the half second of the Color module, which is still on.
    EXPECT_TRUE (std::isinf (p.getTailLengthSeconds()));

    // The bypass overrides both modules although they stay powered.
    setPlain (p, "rack.bypass", 1.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

//==============================================================================
TEST (RackProcessor, AReorderOfPoweredModulesFadesToDryAndBackWithoutAClickAllocationOrLock)
{
    RackV3Processor p;
    setPlain (p, "rack.power.eq", 1.0f);
    setPlain (p, "rack.power.limit", 1.0f);
    p.prepareToPlay (kRate, 256);
    const auto settle = qb::test::sine (440.0, kRate, 24000, 0.25f);
    // Lets the modules do their first-block work and settle on a steady tone, so that the counters
    // and the step measurement see the reorder alone.
    render (p, settle, 256);

    ASSERT_TRUE (p.reorderModules ({kLimit, kEq, kComp, kColor}, p.revision()));

    // 256 * 188 is 48128 samples. Whole blocks matter because the loop below copies exactly 256
    // samples each time, without a check for a shorter rest.
    const auto in = qb::test::sine (440.0, kRate, 256 * 188, 0.25f); // whole blocks only
    std::vector<float> out (in.size());
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), 256);
    juce::MidiBuffer midi;
    {
        // The loop is written out here because render allocates its own buffers, which would be
        // counted. Everything the loop needs is allocated before this scope.
        qb::test::AllocationCounter counter; // the whole switch: fade-out, flush, fade-in
        qb::test::LockCounter locks;
        for (size_t pos = 0; pos < in.size(); pos += 256)
        {
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, in.data() + pos, 256);
            p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + 256, out.begin() + (long) pos);
        }
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_EQ (locks.count(), 0u);
    }
    ASSERT_TRUE (qb::test::allFinite (out.data(), (int) out.size()));
    // A 440 Hz sine at 0.25 moves at most 0.25 * 2π * 440 / 48000 ≈ 0.0144 per sample; the
    // 10 ms equal-power fades add little to that.
    EXPECT_LT (qb::test::largestStep (out.data(), (int) out.size()), 0.03);
    // The input's RMS is 0.25 / √2 ≈ 0.177, about -15 dB, so the limit of -20 leaves some 5 dB for
    // the modules but fails on a rack stuck in silence.
    EXPECT_GT (qb::test::rmsDb (out, 24000), -20.0); // playing again after the switch
}

TEST (RackProcessor, ProcessesRandomHostBlocksWithHostWritesWithoutAllocatingOrLocking)
{
    RackV3Processor p;
    for (const char* id : {"rack.power.comp", "rack.power.limit", "rack.power.color"})
        setPlain (p, id, 1.0f);
    p.prepareToPlay (kRate, 512);
    render (p, std::vector<float> (4096, 0.0f), 512); // first-block work of the modules

    // The fixed seed repeats the same block sizes on each run with the same library, so a failure
    // can be reproduced.
    std::mt19937 rng (9);
    // Sizes go up to 1000 although the rack is prepared for 512, so many blocks are longer than
    // announced.
    std::uniform_int_distribution<int> sizes (1, 1000);
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), 1000);
    juce::MidiBuffer midi;
    // Takes whichever parameter comes first; the test needs a host write before each block, not a
    // particular setting.
    auto* threshold = p.getParameters()[0];
    qb::test::AllocationCounter counter;
    qb::test::LockCounter locks;
    for (int i = 0; i < 200; ++i)
    {
        // The view borrows the buffer's memory, so creating it in the loop adds nothing to the
        // allocation count.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                       sizes (rng));
        view.clear();
        // Cycles through 0.0 to 0.9, with i = 13 giving 0.3. Both counters are running, so the
        // write itself must not allocate or lock either.
        threshold->setValue ((float) (i % 10) / 10.0f);
        p.processBlock (view, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (locks.count(), 0u);
}

//==============================================================================
/** The kinds' own factories, counting the modules they build. */
int& modulesBuilt()
{
    static int built = 0;
    return built;
}

// A factory receives the parameter source and nothing else, so the kind has to be fixed at compile
// time. It counts the call and then leaves the building to the kind's own factory.
template<ModuleType T>
std::unique_ptr<qb::rack::Module> countedModule (qb::parameters::ExternalParameterSource* source)
{
    ++modulesBuilt();
    return qb::rack::ModuleInstance::factoryFor (T) (source);
}

qb::rack::ModuleInstance::Factory countedFactory (ModuleType type)
{
    // Covers the four kinds of the factory chain; the others yield nullptr. With no default label,
    // a compiler can warn when a new kind is not listed.
    switch (type)
    {
        case ModuleType::Eq:
            return &countedModule<ModuleType::Eq>;
        case ModuleType::Comp:
            return &countedModule<ModuleType::Comp>;
        case ModuleType::Limit:
            return &countedModule<ModuleType::Limit>;
        case ModuleType::Color:
            return &countedModule<ModuleType::Color>;
        case ModuleType::DeEss:
        case ModuleType::Gate:
        case ModuleType::Image:
        case ModuleType::Attack:
        case ModuleType::Delay:
            break;
    }
    return nullptr;
}

TEST (RackProcessor, ModulesKeptFromConstructionPlayExactlyLikeModulesBuiltAtPreparation)
{
    // At its first preparation a rack prepares the modules it was built with instead of building
    // them again; modules an editor took before are built anew. Both racks must play the same
    // samples, with every module of the factory chain powered.
    struct CountedFactories
    {
        // The chooser is shared by all racks, so it is set for the life of this object and cleared
        // in the destructor, even when a failed assertion leaves the test early.
        CountedFactories() { RackV3Processor::factoryChooserForTests.store (&countedFactory); }
        ~CountedFactories() { RackV3Processor::factoryChooserForTests.store (nullptr); }
    } counted;
    // The count is static and survives from one run of the test to the next when it is repeated in
    // the same process.
    modulesBuilt() = 0;
    {
        RackV3Processor kept, rebuilt;
        // Two racks of four modules each, built by their constructors.
        ASSERT_EQ (modulesBuilt(), 8);
        for (auto* p : {&kept, &rebuilt})
            for (const char* id : {"rack.power.color", "rack.power.comp", "rack.power.limit"})
                setPlain (*p, id, 1.0f);
        // Each lease is dropped at once; having been taken is enough for the module to be built
        // anew at preparation.
        for (const auto identity : {kColor, kEq, kComp, kLimit})
            ASSERT_TRUE (rebuilt.acquireEditorModule (identity));

        kept.prepareToPlay (kRate, 512);
        EXPECT_EQ (modulesBuilt(), 8) << "nothing built twice";
        rebuilt.prepareToPlay (kRate, 512);
        // The 8 from construction plus 4 replacements for the modules an editor took.
        EXPECT_EQ (modulesBuilt(), 12);

        const auto in = qb::test::noise ((int) kRate, 11, 0.5f);
        const auto fromKept = render (kept, in, 512);
        const auto fromRebuilt = render (rebuilt, in, 512);
        EXPECT_EQ (kept.getLatencySamples(), rebuilt.getLatencySamples());
        ASSERT_EQ (fromKept.size(), fromRebuilt.size());
        EXPECT_NE (fromKept, in) << "the chain is heard";
        for (size_t i = 0; i < fromKept.size(); ++i)
            ASSERT_EQ (fromKept[i], fromRebuilt[i]) << "at " << i;
    }
}

TEST (RackProcessor, AddAppendsTheLowestFreeOrdinalFocusedAndOffUntilTheChainIsFull)
{
    RackV3Processor p;
    ASSERT_TRUE (p.addModule (ModuleType::Eq));
    const Identity eq2{ModuleType::Eq, 2};
    EXPECT_EQ (p.liveOrder(), (std::vector<Identity>{kColor, kEq, kComp, kLimit, eq2}));
    EXPECT_EQ (p.focusedIdentity(), eq2);
    EXPECT_FALSE (p.powered (eq2));

    // The factory chain's 4, the second EQ and 3 Gates make 8, the full chain, so the next one is
    // refused.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (p.addModule (ModuleType::Gate));
    EXPECT_EQ (p.liveOrder().size(), 8u);
    EXPECT_FALSE (p.addModule (ModuleType::Gate));
}

TEST (RackProcessor, ParkAndRestoreMoveFocusAndTurnTheRestoredModuleOff)
{
    RackV3Processor p;
    // The focus has to be on the module being removed for the removal to move it; it passes to
    // Color, the neighbour before it.
    ASSERT_TRUE (p.focusModule (kEq));
    ASSERT_TRUE (p.removeModule (kEq));
    EXPECT_EQ (p.focusedIdentity(), kColor);
    EXPECT_EQ (p.parkedModules(), std::vector<Identity>{kEq});
    EXPECT_TRUE (p.powered (kEq)); // parked modules keep their power value

    EXPECT_FALSE (p.restoreModule (kComp));                 // live
    EXPECT_FALSE (p.restoreModule ({ModuleType::Gate, 1})); // never used
    ASSERT_TRUE (p.restoreModule (kEq));
    // A restored module joins at the end of the chain and does not return to its old second place.
    EXPECT_EQ (p.liveOrder().back(), kEq);
    EXPECT_FALSE (p.powered (kEq));
    EXPECT_EQ (p.focusedIdentity(), kEq);

    // Empties the chain completely; with no live module left, the focus is the default Identity.
    for (const auto id : p.liveOrder())
        ASSERT_TRUE (p.removeModule (id));
    EXPECT_EQ (p.focusedIdentity(), Identity{});
}

TEST (RackProcessor, RefusesBadReordersAndKeepsTheFocusOnAGoodOne)
{
    RackV3Processor p;
    ASSERT_TRUE (p.focusModule (kComp));
    struct Row
    {
        const char* label;
        std::vector<Identity> order;
    };
    const Row rows[] = {
        {"missing", {kColor, kEq, kComp}},
        {"foreign", {kColor, kEq, kComp, Identity{ModuleType::Gate, 1}}},
        {"repeated", {kColor, kEq, kComp, kComp}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // The revision is read anew for every row, so a refusal can be put down to the order and
        // not to an outdated revision.
        EXPECT_FALSE (p.reorderModules (row.order, p.revision()));
    }
    ASSERT_TRUE (p.reorderModules ({kLimit, kComp, kEq, kColor}, p.revision()));
    // The focus follows the module and not the position: Comp moves from third place to second and
    // keeps it.
    EXPECT_EQ (p.focusedIdentity(), kComp);
}

TEST (RackProcessor, TwoActionsFromOneRevisionLetOnlyTheFirstThroughAlsoAfterAFocusChange)
{
    RackV3Processor p;
    auto seen = p.revision();
    EXPECT_TRUE (p.addModule (ModuleType::Gate, seen));
    // Five of eight places are taken, so there is room for another Gate, and the outdated revision
    // is what stops it.
    EXPECT_FALSE (p.addModule (ModuleType::Gate, seen));

    seen = p.revision();
    ASSERT_TRUE (p.focusModule (kEq));
    // The order names all five live modules once and would be accepted with a current revision.
    // Changing the focus alone has made this one outdated.
    EXPECT_FALSE (p.reorderModules ({kLimit, kComp, kEq, kColor, Identity{ModuleType::Gate, 1}}, seen));
    EXPECT_GT (p.revision(), seen);
}

TEST (RackProcessor, RackAbFirstToggleKeepsTheSoundAndTheSecondRestores)
{
    RackV3Processor p;
    const auto original = stateOf (p);
    ASSERT_TRUE (p.toggleRackAB());
    EXPECT_FALSE (p.rackAbSideA.load());
    // At the first toggle the other side starts with the same session, so the saved bytes do not
    // change although the side does.
    EXPECT_EQ (stateOf (p), original);

    // These two edits belong to the second side. Toggling back must undo both, and toggling once
    // more must bring both back.
    setPlain (p, "rack.power.comp", 1.0f);
    ASSERT_TRUE (p.removeModule (kLimit));
    ASSERT_TRUE (p.toggleRackAB());
    EXPECT_TRUE (p.rackAbSideA.load());
    EXPECT_FALSE (p.powered (kComp));
    EXPECT_EQ (p.liveOrder(), (std::vector<Identity>{kColor, kEq, kComp, kLimit}));

    ASSERT_TRUE (p.toggleRackAB());
    EXPECT_TRUE (p.powered (kComp));
    EXPECT_EQ (p.liveOrder(), (std::vector<Identity>{kColor, kEq, kComp}));
}

TEST (RackProcessor, ChainPresetMarkReportsEditsOfValuesAndOrderButNotOfFocus)
{
    RackV3Processor p;
    qb::rack::schema::SessionState preset;
    ASSERT_TRUE (p.captureChainPreset (preset, p.revision()));
    // Recalls the session that was just captured, so the mark set next describes exactly what the
    // rack holds.
    ASSERT_TRUE (p.recallChainPreset (preset, p.revision()));
    p.markChainPreset ({"Vocal", true, "factory.vocal"});
    EXPECT_FALSE (p.currentChainPresetEdited());
    EXPECT_TRUE (p.rackAbSideA.load());

    ASSERT_TRUE (p.focusModule (kLimit));
    EXPECT_FALSE (p.currentChainPresetEdited());
    setPlain (p, "rack.power.comp", 1.0f);
    EXPECT_TRUE (p.currentChainPresetEdited());
    // Putting the old value back clears the edited state, so it comes from comparing with the
    // preset and is no flag that stays set after the first edit.
    setPlain (p, "rack.power.comp", 0.0f);
    EXPECT_FALSE (p.currentChainPresetEdited());
    ASSERT_TRUE (p.reorderModules ({kEq, kColor, kComp, kLimit}, p.revision()));
    EXPECT_TRUE (p.currentChainPresetEdited());
}

TEST (RackProcessor, AnEditorLeaseKeepsItsModuleAliveAfterTheModuleIsRemoved)
{
    RackV3Processor p;
    auto lease = p.acquireEditorModule (kComp);
    ASSERT_TRUE (lease);
    ASSERT_TRUE (p.removeModule (kComp));
    // Removing Comp leaves three modules, so three Gates fit. Each addition commits another
    // change, giving the rack repeated chances to let go of the removed module while the lease is
    // still held.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (p.addModule (ModuleType::Gate)); // retire more frames
    EXPECT_EQ (lease.get()->displayName(), "Comp");
    // A new request is refused although the old lease still holds the module: what counts is being
    // in the live chain.
    EXPECT_FALSE (p.acquireEditorModule (kComp));
}

} // namespace

TEST (RackProcessor, CountsTheBlocksThatCarrySamplesForTheLiveDisplaysToTellAStoppedHost)
{
    // A stopped host calls no more, or calls with empty blocks: neither moves the count.
    RackV3Processor p;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (p.getTotalNumInputChannels(), 0), one (p.getTotalNumInputChannels(), 1);
    // A new AudioBuffer does not initialise its samples, so they are set to silence before use.
    one.clear();
    p.processBlock (one, midi); // not prepared: still a block the host gave
    EXPECT_EQ (p.blockCount(), 1u);
    p.prepareToPlay (kRate, 512);
    p.processBlock (empty, midi);
    p.processBlockBypassed (empty, midi);
    // Still 1 after the preparation and two empty blocks: preparing does not restart the count.
    EXPECT_EQ (p.blockCount(), 1u);
    p.processBlock (one, midi);
    p.processBlockBypassed (one, midi);
    // The first block plus one normal and one bypassed block make 3; bypassed blocks count too
    // when they carry samples.
    EXPECT_EQ (p.blockCount(), 3u);
}
