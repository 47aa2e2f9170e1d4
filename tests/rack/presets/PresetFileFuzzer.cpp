// libFuzzer target over the readers of preset and preference files and of the typed UI trees a
// session carries. Built only with -DQB_BUILD_FUZZERS=ON and clang, like the session fuzzer
// (tests/rack/engine/schema/SessionStateFuzzer.cpp); run by hand, e.g.
//
//   cmake --build build-fuzz --target preset_file_fuzzer
//   mkdir -p corpus-presets && QB_FUZZ_SEEDS=corpus-presets build-fuzz/preset_file_fuzzer \
//         -jobs=2 -workers=2 -max_total_time=900 -timeout=3 -malloc_limit_mb=256 -rss_limit_mb=2048 \
//         -dict=tests/rack/presets/PresetFileFuzzer.dict corpus-presets/
//
// With QB_FUZZ_SEEDS set, the program first writes its seeds into that folder: the factory chain
// files, the Delay's factory presets as user preset files, the factory chains' names, typed UI
// trees of the EQ and the Delay, and preference files.
//
// The first input byte picks the reader; the rest is the file (or name, or UI stream):
//   0  chain preset decode, then the portable name of the name it decoded
//   1  Delay user preset file
//   2  the portable-name function on a file name
//   3  typed UI stream of a version 6 session, then the EQ's and the Delay's readers of the tree
//   4  preference file
// An accepted input must encode back to the same thing (for the typed stream the same bytes; for
// the others what it decoded to), and a refused one must leave the output as it was. Anything
// else aborts.

#include "foundation/ui/PreferenceFile.h"
#include "modules/delay/DelayPresets.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/delay/UiState.h"
#include "modules/eq/UiState.h"
#include "rack/engine/schema/TypedUiCodec.h"
#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/FactoryChainPresets.h"

#include "tests/rack/engine/schema/SessionTestSupport.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LayoutParameterSource.h"

#include <cstdlib>
#include <string_view>

namespace
{
using namespace qb::rack;

struct Fixture
{
    const schema::DescriptorTable& table = qb::test::schemaTable();
    qb::test::LayoutParameterSource delayParameters{qbdelay_m3::createParameterLayout()};
    juce::AudioProcessorValueTreeState& delayReference = delayParameters.valueTreeState();
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void check (bool holds)
{
    if (!holds)
        std::abort();
}

std::string_view viewOf (const juce::MemoryBlock& block)
{
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

/** A portable name must stay the same name and key when its name is checked again. */
void portableNameAgain (const qb::text::PortablePresetName& first)
{
    qb::text::PortablePresetName again;
    const auto raw = first.name.toStdString();
    check (presets::portableChainPresetName (raw, again).wasOk() && again.name == first.name &&
           again.key == first.key);
}

void chainPreset (std::string_view bytes)
{
    auto& f = fixture();
    const presets::ChainPreset before{"unchanged", qb::test::factorySession()};
    auto out = before;
    if (presets::decodeChainPreset (bytes.data(), bytes.size(), f.table, out).failed())
    {
        check (out.name == before.name && qb::test::sameSession (out.state, before.state));
        return;
    }

    juce::MemoryBlock file;
    check (presets::encodeChainPreset (out, f.table, file).wasOk());
    presets::ChainPreset again;
    check (presets::decodeChainPreset (file.getData(), file.getSize(), f.table, again).wasOk());
    check (again.name == out.name && qb::test::sameSession (again.state, out.state));

    qb::text::PortablePresetName name;
    if (presets::portableChainPresetName (out.name.toStdString(), name).wasOk())
        portableNameAgain (name);
}

std::string delayPresetText (const qbdelay_m3::UserPreset& preset)
{
    return qbdelay_m3::encodeUserPreset (preset).createXml()->toString().toStdString();
}

void delayPreset (std::string_view bytes)
{
    auto& f = fixture();
    qbdelay_m3::UserPreset out{"unchanged", {}};
    const auto untouched = delayPresetText (out);
    if (qbdelay_m3::decodeUserPresetFile (bytes, f.delayReference, out).failed())
    {
        check (delayPresetText (out) == untouched);
        return;
    }

    const auto text = delayPresetText (out);
    qbdelay_m3::UserPreset again;
    check (qbdelay_m3::decodeUserPresetFile (text, f.delayReference, again).wasOk());
    check (again.name == out.name && delayPresetText (again) == text);
}

void fileName (std::string_view bytes)
{
    qb::text::PortablePresetName out{"unchanged", "unchanged"};
    if (presets::portableChainPresetName (bytes, out).failed())
    {
        check (out.name == "unchanged" && out.key == "unchanged");
        return;
    }
    portableNameAgain (out);
}

bool sameEqUi (const qb::plugin::UiState& a, const qb::plugin::UiState& b)
{
    return a.analyzer.profile == b.analyzer.profile && a.analyzer.source == b.analyzer.source &&
           a.analyzer.channelMode == b.analyzer.channelMode && a.analyzer.slopeComp == b.analyzer.slopeComp &&
           a.analyzer.avgSeconds == b.analyzer.avgSeconds && a.analyzer.frozen == b.analyzer.frozen &&
           a.traceMode == b.traceMode && a.displayRangeDb == b.displayRangeDb &&
           a.levelRangeDb == b.levelRangeDb && a.analyzerSmoothingOct == b.analyzerSmoothingOct &&
           a.instanceName == b.instanceName;
}

void typedUi (std::string_view bytes)
{
    const juce::ValueTree blob ("UI_BLOB", {{"encoding", "juce-valuetree-1"},
                                            {"data", juce::Base64::toBase64 (bytes.data(), bytes.size())}});
    const juce::ValueTree before ("unchanged");
    auto tree = before;
    if (schema::decodeTypedUi (blob, tree) != 0)
    {
        check (tree == before);
        return;
    }

    juce::ValueTree encoded;
    check (schema::encodeTypedUi (tree, encoded) == 0 &&
           encoded["data"].toString() == blob["data"].toString());

    // The EQ's reader: what it makes of the tree reads back the same once written.
    juce::ValueTree parent ("QuillbrookEQ");
    parent.appendChild (tree.createCopy(), nullptr);
    if (const auto eq = qb::plugin::readUiState (parent))
    {
        juce::ValueTree written ("QuillbrookEQ");
        qb::plugin::appendUiState (written, *eq);
        const auto again = qb::plugin::readUiState (written);
        check (again.has_value() && sameEqUi (*again, *eq));
    }

    // The Delay's reader, the same way.
    auto& f = fixture();
    const auto all =
        qbdelay_m3::uiMixLock | qbdelay_m3::uiAdvancedOpen | qbdelay_m3::uiView | qbdelay_m3::uiPresetIndex;
    const auto delay = qbdelay_m3::decodeUiState (tree, f.delayReference);
    const auto written = qbdelay_m3::encodeUiFields (delay, all);
    const auto again = qbdelay_m3::decodeUiState (written, f.delayReference);
    check (again.mixLock == delay.mixLock && again.advancedOpen == delay.advancedOpen &&
           again.presetIndex == delay.presetIndex && again.spaceView == delay.spaceView &&
           (again.userPreset == nullptr) == (delay.userPreset == nullptr));
    if (delay.userPreset != nullptr)
        check (delayPresetText (*again.userPreset) == delayPresetText (*delay.userPreset));
}

void preferences (std::string_view bytes)
{
    juce::StringPairArray out;
    out.set ("unchanged", "1");
    const auto before = out;
    if (!qb::ui::decodePreferenceXml (bytes, out))
    {
        check (out == before);
        return;
    }

    const auto text = qb::ui::encodePreferenceXml (out)->toString().toStdString();
    juce::StringPairArray again;
    check (qb::ui::decodePreferenceXml (text, again) && again == out &&
           again.getAllKeys() == out.getAllKeys());
}

//==============================================================================
// Seeds

std::string typedUiBytes (const juce::ValueTree& ui)
{
    juce::ValueTree blob;
    if (schema::encodeTypedUi (ui, blob) != 0)
        return {};
    juce::MemoryOutputStream bytes;
    juce::Base64::convertFromBase64 (bytes, blob["data"].toString());
    return {static_cast<const char*> (bytes.getData()), bytes.getDataSize()};
}

void writeSeeds (const juce::File& folder)
{
    auto& f = fixture();
    folder.createDirectory();

    for (const auto& preset : presets::factoryChainPresets (f.table))
    {
        qb::test::writeFuzzSeed (folder, "chain-" + preset.id, 0, viewOf (preset.bytes));
        presets::ChainPreset decoded;
        if (presets::decodeChainPreset (preset.bytes.getData(), preset.bytes.getSize(), f.table, decoded)
                .wasOk())
            qb::test::writeFuzzSeed (folder, "name-" + preset.id, 2,
                                     decoded.name.toStdString() + ".qbrackpreset");
    }

    for (int i = 0; i < qbdelay_m3::kNumFactoryPresets; ++i)
    {
        const auto& factory = qbdelay_m3::factoryPresets()[i];
        const qbdelay_m3::UserPreset preset{juce::String ("Factory ") + juce::String (i), factory.values};
        qb::test::writeFuzzSeed (folder, "delay-" + juce::String (i), 1, delayPresetText (preset));

        qbdelay_m3::UiState ui;
        ui.presetIndex = -1;
        ui.userPreset = std::make_shared<const qbdelay_m3::UserPreset> (preset);
        qb::test::writeFuzzSeed (folder, "delay-ui-" + juce::String (i), 3,
                                 typedUiBytes (qbdelay_m3::encodeUiFields (ui, 15)));
    }

    juce::ValueTree eq ("QuillbrookEQ");
    qb::plugin::UiState eqUi;
    eqUi.instanceName = "Vocal";
    qb::plugin::appendUiState (eq, eqUi);
    qb::test::writeFuzzSeed (folder, "eq-ui", 3, typedUiBytes (eq.getChild (0)));

    juce::StringPairArray prefs;
    for (const auto& [key, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"themeId", "3"},
                                                                    {"mutedColors", "1"},
                                                                    {"tooltipsEnabled", "0"},
                                                                    {"analyzerBackground", "lighter"},
                                                                    {"editorWidth", "1280"},
                                                                    {"drawerOpen", "1"},
                                                                    {"reduced_motion", "1"}})
        prefs.set (key, value);
    qb::test::writeFuzzSeed (folder, "prefs", 4,
                             qb::ui::encodePreferenceXml (prefs)->toString().toStdString());
}
} // namespace

// libFuzzer's entry points (libFuzzer declares them nowhere).
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* folder = std::getenv ("QB_FUZZ_SEEDS"))
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const std::string_view rest (reinterpret_cast<const char*> (data + 1), size - 1);
    switch (data[0] % 5)
    {
        case 0:
            chainPreset (rest);
            break;
        case 1:
            delayPreset (rest);
            break;
        case 2:
            fileName (rest);
            break;
        case 3:
            typedUi (rest);
            break;
        default:
            preferences (rest);
            break;
    }
    return 0;
}
