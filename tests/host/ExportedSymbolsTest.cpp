// What the built binaries export. A host process holds many plug-ins, and often two builds of
// this one: a symbol both export is bound to whichever loaded first, so one build would call the
// other's code or read its data. Each binary exports its format's entry points, the open-field
// probe under this build's own name, and nothing else of ours; the C++ library's vague-linkage
// instances (templates, type information) are left as the compiler makes them.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
struct Exported
{
    char type;
    std::string name;
};

/** The defined dynamic symbols of `binary`, as `nm -D --defined-only` lists them. */
std::vector<Exported> exportedSymbols (const juce::File& binary)
{
    std::vector<Exported> symbols;
    const auto command = "nm -D --defined-only " + binary.getFullPathName().quoted().toStdString();
    auto* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        return symbols;
    char line[4096];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        const auto fields = juce::StringArray::fromTokens (juce::String (line).trim(), " ", "");
        if (fields.size() == 3 && fields[1].length() == 1)
            symbols.push_back ({(char) fields[1][0], fields[2].toStdString()});
    }
    pclose (pipe);
    return symbols;
}

/** A symbol whose (mangled) name says it is of our own namespace. */
bool isOurs (const std::string& name)
{
    for (const auto* prefix :
         {"_ZN2qb", "_ZNK2qb", "_ZTIN2qb", "_ZTSN2qb", "_ZTVN2qb", "_ZZN2qb", "_ZGVZN2qb"})
        if (name.rfind (prefix, 0) == 0)
            return true;
    return name.find ("qb_rozu") != std::string::npos;
}
} // namespace

TEST (ExportedSymbols, EachBinaryExportsItsEntryPointsAndThisBuildsProbeAlone)
{
    const std::string probe = QB_TEST_OPEN_FIELDS_PROBE;
    ASSERT_EQ (probe.rfind ("qb_rozu_open_fields_", 0), 0u) << probe;
    ASSERT_GT (probe.size(), std::string ("qb_rozu_open_fields_").size()) << "the name carries no token";

    const auto vst3Folder = juce::File (QB_TEST_VST3_BINARY_DIR);
    const auto vst3 = vst3Folder.getChildFile ("QB Rozu.so");
    const auto lv2 = juce::File (QB_TEST_LV2_BUNDLE).getChildFile ("libQB Rozu.so");
    struct Row
    {
        const char* format;
        juce::File binary;
        std::set<std::string> entryPoints;
    };
    const Row rows[]{
        {"VST3", vst3, {"GetPluginFactory", "ModuleEntry", "ModuleExit"}},
        {"LV2", lv2, {"lv2_descriptor", "lv2ui_descriptor"}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.format);
        ASSERT_TRUE (row.binary.existsAsFile()) << row.binary.getFullPathName();
        const auto symbols = exportedSymbols (row.binary);
        ASSERT_FALSE (symbols.empty()) << "nm listed nothing for " << row.binary.getFullPathName();

        std::set<std::string> entryPointsSeen;
        bool probeSeen = false;
        for (const auto& s : symbols)
        {
            const bool vague = s.type == 'W' || s.type == 'V' || s.type == 'u';
            if (s.name == probe)
                probeSeen = true;
            else if (row.entryPoints.count (s.name) != 0)
                entryPointsSeen.insert (s.name);
            else
                EXPECT_TRUE (vague && !isOurs (s.name)) << "exports " << s.type << " " << s.name;
        }
        EXPECT_EQ (entryPointsSeen, row.entryPoints);
        EXPECT_TRUE (probeSeen) << "no " << probe;
    }
}
