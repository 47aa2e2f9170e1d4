// What the user named in a rack goes with the host's session: the instance's name and the chain
// preset mark (with whether the chain was edited since) come back in a fresh instance; a blob of a
// build without them changes neither; malformed names change nothing or read as a typed name.

#include "foundation/directory/InstanceDirectory.h"
#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/FactoryChainPresets.h"
#include "tests/support/FactoryIdentities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using Directory = qb::directory::InstanceDirectory<RackV3Processor>;
using qb::test::kColor;
using qb::test::kComp;
using qb::test::kEq;
using qb::test::kLimit;

juce::String customNameOf (const RackV3Processor& p)
{
    for (const auto& info : Directory::instance().snapshot())
        if (info.id == p.getInstanceId())
            return info.customName;
    ADD_FAILURE() << "the rack is not in the directory";
    return {};
}

void renameRack (const RackV3Processor& p, const juce::String& name)
{
    Directory::instance().rename (p.getInstanceId(), name);
}

void setNormalised (RackV3Processor& p, const juce::String& id, float normalised)
{
    auto* param = p.parameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (normalised);
}

juce::MemoryBlock savedState (RackV3Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (RackV3Processor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** The session container alone, as a build without labels writes its blob. */
juce::MemoryBlock sessionOnly (const juce::MemoryBlock& blob)
{
    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4);
    return juce::MemoryBlock (blob.getData(), (size_t) length + 9);
}

/** The session container of `blob` followed by a labels container holding exactly `text`. */
juce::MemoryBlock withLabelsText (const juce::MemoryBlock& blob, const std::string& text)
{
    auto out = sessionOnly (blob);
    juce::MemoryOutputStream stream (out, true);
    stream.writeInt (0x21324356);
    stream.writeInt ((int) text.size());
    stream.write (text.data(), text.size());
    stream.writeByte (0);
    return out;
}

/** A rack whose chain came from the factory preset "Drums Gentle Punch", named "Lead Vox". */
struct NamedRack
{
    RackV3Processor rack;

    NamedRack()
    {
        qb::rack::schema::SessionState preset;
        EXPECT_TRUE (rack.captureChainPreset (preset));
        EXPECT_TRUE (rack.recallChainPreset (preset));
        rack.markChainPreset ({"Drums Gentle Punch", true, "factory:drums-gentle-punch"});
        renameRack (rack, "Lead Vox");
    }
};

void expectMark (const RackV3Processor& p, const std::optional<RackV3Processor::ChainPresetMark>& expected)
{
    const auto mark = p.chainPresetMark();
    ASSERT_EQ (mark.has_value(), expected.has_value());
    if (!mark.has_value())
        return;
    EXPECT_EQ (mark->name, expected->name);
    EXPECT_EQ (mark->isFactory, expected->isFactory);
    EXPECT_EQ (mark->id, expected->id);
}

const RackV3Processor::ChainPresetMark kDrums{"Drums Gentle Punch", true, "factory:drums-gentle-punch"};
} // namespace

TEST (RackSessionLabels, TheInstanceNameAndAnUneditedPresetMarkComeBackInAFreshInstance)
{
    NamedRack named;
    const auto saved = savedState (named.rack);

    RackV3Processor fresh;
    ASSERT_TRUE (customNameOf (fresh).isEmpty());
    loadState (fresh, saved);
    EXPECT_EQ (customNameOf (fresh), "Lead Vox");
    expectMark (fresh, kDrums);
    EXPECT_FALSE (fresh.currentChainPresetEdited());

    // The mark keeps following edits after the reopen.
    setNormalised (fresh, "rack.power.comp", 1.0f);
    EXPECT_TRUE (fresh.currentChainPresetEdited());
    setNormalised (fresh, "rack.power.comp", 0.0f);
    EXPECT_FALSE (fresh.currentChainPresetEdited());

    // And the reopened rack saves the same names again.
    EXPECT_EQ (savedState (fresh), saved);
    qb::test::pumpMessages();
}

TEST (RackSessionLabels, AnEditedChainReopensEditedAndReadsUneditedOnceThePresetsValuesAndOrderAreBack)
{
    NamedRack named;
    named.rack.markChainPreset ({"User Mine", false, "user:User Mine"});
    setNormalised (named.rack, "rack.power.comp", 1.0f);
    ASSERT_TRUE (named.rack.reorderModules ({kEq, kColor, kComp, kLimit}, named.rack.revision()));
    ASSERT_TRUE (named.rack.currentChainPresetEdited());
    const auto saved = savedState (named.rack);

    RackV3Processor fresh;
    loadState (fresh, saved);
    expectMark (fresh, RackV3Processor::ChainPresetMark{"User Mine", false, "user:User Mine"});
    EXPECT_TRUE (fresh.currentChainPresetEdited());

    setNormalised (fresh, "rack.power.comp", 0.0f);
    EXPECT_TRUE (fresh.currentChainPresetEdited()); // the order is still the edited one
    ASSERT_TRUE (fresh.reorderModules ({kColor, kEq, kComp, kLimit}, fresh.revision()));
    EXPECT_FALSE (fresh.currentChainPresetEdited());
    qb::test::pumpMessages();
}

TEST (RackSessionLabels, ABlobWithoutNamesLeavesTheNameAndClearsTheMarkAndOneWithNoneClearsBoth)
{
    RackV3Processor plain;
    setNormalised (plain, "rack.power.comp", 1.0f);
    const auto unnamedSave = savedState (plain);

    // A build without labels wrote only the session: the name stays as it was, but the chain
    // is that session's, which no preset of this rack's made: the mark goes.
    {
        NamedRack named;
        loadState (named.rack, sessionOnly (unnamedSave));
        EXPECT_TRUE (named.rack.powered (kComp));
        EXPECT_EQ (customNameOf (named.rack), "Lead Vox");
        expectMark (named.rack, std::nullopt);
        EXPECT_FALSE (named.rack.currentChainPresetEdited());
    }
    // A save of a rack that had no names says so: loading it takes them away.
    {
        NamedRack named;
        loadState (named.rack, unnamedSave);
        EXPECT_TRUE (named.rack.powered (kComp));
        EXPECT_TRUE (customNameOf (named.rack).isEmpty());
        expectMark (named.rack, std::nullopt);
    }
    qb::test::pumpMessages();
}

TEST (RackSessionLabels, HostileNamesKeepTheNameOrReadAsATypedNameAndClearTheMark)
{
    RackV3Processor source;
    setNormalised (source, "rack.power.comp", 1.0f);
    const auto saved = savedState (source);

    struct Row
    {
        const char* label;
        std::string labels;
        std::optional<juce::String> name; // the name read; none: the names stay as they were
    };
    const std::vector<Row> rows = {
        {"control characters and white space",
         "<QB_RACK_LABELS version=\"1\" instanceName=\" Bass&#9;DI&#10;\"/>", juce::String ("Bass DI")},
        {"huge", "<QB_RACK_LABELS version=\"1\" instanceName=\"" + std::string (200000, 'x') + "\"/>",
         std::nullopt},
        {"long", "<QB_RACK_LABELS version=\"1\" instanceName=\"" + std::string (1000, 'x') + "\"/>",
         juce::String::repeatedString ("x", 64)},
        {"empty", "<QB_RACK_LABELS version=\"1\" instanceName=\"\"/>", juce::String()},
        {"a preset name the preset rule refuses",
         "<QB_RACK_LABELS version=\"1\" instanceName=\"Bass DI\"><CHAIN_PRESET name=\"a/b\" factory=\"0\" "
         "id=\"\" "
         "live=\"\" changedBitsHex=\"\"/></QB_RACK_LABELS>",
         std::nullopt},
        {"broken XML", "<QB_RACK_LABELS version=\"1\" instanceName=\"Bass DI\"", std::nullopt},
        {"another version", "<QB_RACK_LABELS version=\"2\" instanceName=\"Bass DI\"/>", std::nullopt},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        NamedRack named;
        loadState (named.rack, withLabelsText (saved, row.labels));
        EXPECT_TRUE (named.rack.powered (kComp)); // the session itself loads either way
        EXPECT_EQ (customNameOf (named.rack), row.name.value_or ("Lead Vox"));
        // Names read or refused, the session loaded is no preset's of this rack.
        expectMark (named.rack, std::nullopt);
        EXPECT_FALSE (named.rack.currentChainPresetEdited());
    }

    // A refused session takes its names with it: nothing changes.
    NamedRack named;
    auto broken = withLabelsText (saved, "<QB_RACK_LABELS version=\"1\" instanceName=\"Bass DI\"/>");
    const auto root =
        juce::String::fromUTF8 (static_cast<const char*> (broken.getData()) + 8).indexOf ("<QB_RACK");
    ASSERT_GT (root, 0);
    static_cast<char*> (broken.getData())[8 + root + 1] = 'X'; // a root of another name
    const auto before = savedState (named.rack);
    loadState (named.rack, broken);
    EXPECT_EQ (savedState (named.rack), before);
    EXPECT_EQ (customNameOf (named.rack), "Lead Vox");
    qb::test::pumpMessages();
}

TEST (RackSessionLabels, APresetMarkLoadedIntoAnEditedRackReadsUneditedThoughTheMergeKeepsItsParkedModules)
{
    NamedRack named;
    const auto saved = savedState (named.rack);

    RackV3Processor changed;
    ASSERT_TRUE (changed.addModule (qb::rack::schema::ModuleType::Gate));
    setNormalised (changed, "gate.threshold_db", 0.2f);
    loadState (changed, saved);
    expectMark (changed, kDrums);
    EXPECT_FALSE (changed.currentChainPresetEdited());
    qb::test::pumpMessages();
}

TEST (RackSessionLabels, EveryFactoryChainPresetsMarkComesBackWithTheInstanceName)
{
    RackV3Processor source;
    const auto factory = qb::rack::presets::factoryChainPresets (source.descriptorTable());
    ASSERT_FALSE (factory.empty());
    for (const auto& compiled : factory)
    {
        qb::rack::presets::ChainPreset preset;
        ASSERT_TRUE (qb::rack::presets::decodeChainPreset (compiled.bytes.getData(), compiled.bytes.getSize(),
                                                           source.descriptorTable(), preset)
                         .wasOk());
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (source.recallChainPreset (preset.state));
        // Marked as the chain presets mark a factory preset they load.
        const RackV3Processor::ChainPresetMark mark{preset.name, true, "factory:" + compiled.id};
        source.markChainPreset (mark);
        renameRack (source, "Drum Bus");

        RackV3Processor fresh;
        loadState (fresh, savedState (source));
        expectMark (fresh, mark);
        EXPECT_FALSE (fresh.currentChainPresetEdited());
        EXPECT_EQ (customNameOf (fresh), "Drum Bus");
    }
    qb::test::pumpMessages();
}

TEST (RackSessionLabels, EachInstancesWindowComesBackWithItsSessionAndAnUnreadableOneKeepsTheCurrent)
{
    using Window = qb::rack::schema::SessionLabels::Window;
    // Three instances left at different sizes, the panel open in two.
    const std::vector<Window> left = {{820, 748, true}, {1070, 868, true}, {1211, 1001, false}};
    std::vector<juce::MemoryBlock> saves;
    for (const auto& window : left)
    {
        RackV3Processor rack;
        EXPECT_FALSE (rack.windowChoice().has_value()) << "a new instance has none of its own";
        rack.setWindowChoice (window);
        saves.push_back (savedState (rack));
    }
    for (size_t i = 0; i < left.size(); ++i)
    {
        RackV3Processor fresh;
        loadState (fresh, saves[i]);
        EXPECT_EQ (fresh.windowChoice(), std::optional<Window> (left[i])) << "instance " << i;
        EXPECT_EQ (savedState (fresh), saves[i]);
    }

    // Sizes outside the rack's limits are nobody's choice.
    RackV3Processor rack;
    rack.setWindowChoice ({1070, 868, true});
    for (const auto& wrong : {Window{819, 868, false}, Window{1601, 868, false}, Window{1070, 747, false},
                              Window{1070, 1139, false}, Window{-1, -1, true}})
        rack.setWindowChoice (wrong);
    EXPECT_EQ (rack.windowChoice(), std::optional<Window> (Window{1070, 868, true}));

    // A blob that says nothing readable about the window keeps the instance's as it is.
    const auto base = savedState (rack);
    struct Row
    {
        const char* label;
        juce::MemoryBlock blob;
    };
    const auto labels = [&base] (const std::string& window)
    { return withLabelsText (base, "<QB_RACK_LABELS version=\"1\">" + window + "</QB_RACK_LABELS>"); };
    const std::vector<Row> rows = {
        {"a session of a build without names", sessionOnly (base)},
        {"names without a window", labels ("")},
        {"a later version",
         labels ("<WINDOW version=\"2\" width=\"900\" height=\"800\" instancesOpen=\"0\"/>")},
        {"a width out of range",
         labels ("<WINDOW version=\"1\" width=\"4000\" height=\"800\" instancesOpen=\"0\"/>")},
        {"a height in words",
         labels ("<WINDOW version=\"1\" width=\"900\" height=\"tall\" instancesOpen=\"0\"/>")},
        {"no panel flag", labels ("<WINDOW version=\"1\" width=\"900\" height=\"800\"/>")},
        {"names refused",
         withLabelsText (base, "<QB_RACK_LABELS version=\"2\"><WINDOW version=\"1\" width=\"900\" "
                               "height=\"800\" instancesOpen=\"0\"/></QB_RACK_LABELS>")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        RackV3Processor kept;
        kept.setWindowChoice ({1211, 1001, true});
        loadState (kept, row.blob);
        EXPECT_EQ (kept.windowChoice(), std::optional<Window> (Window{1211, 1001, true}));
    }
    // And one it can read replaces it.
    RackV3Processor replaced;
    replaced.setWindowChoice ({1211, 1001, true});
    loadState (replaced, labels ("<WINDOW version=\"1\" width=\"900\" height=\"800\" instancesOpen=\"0\"/>"));
    EXPECT_EQ (replaced.windowChoice(), std::optional<Window> (Window{900, 800, false}));
    qb::test::pumpMessages();
}
