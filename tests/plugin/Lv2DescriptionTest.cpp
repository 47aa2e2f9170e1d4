// The mending of JUCE 7.0.5's LV2 description, on excerpts written the way JUCE writes them:
// named values in the parameter's own units, no empty author e-mail, no preset list, and every
// other line as it was.

#include "plugin/Lv2Description.h"

#include <gtest/gtest.h>

namespace
{
using qb::plugin::mendLv2Dsp;
using qb::plugin::mendLv2Manifest;
using qb::plugin::mendLv2Ui;

/** A named choice, a switch and a plain float as JUCE writes them, then the plug-in's block. */
const std::string kDsp = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                         "\n"
                         "plug:eq_b00_type\n"
                         "\ta lv2:Parameter ;\n"
                         "\trdfs:label \"EQ 1: Band 0 Type\" ;\n"
                         "\trdfs:range atom:Float ;\n"
                         "\tlv2:default 0 ;\n"
                         "\tlv2:minimum 0 ;\n"
                         "\tlv2:maximum 3\t ;\n"
                         "\tlv2:portProperty lv2:enumeration ;\n"
                         "\tlv2:scalePoint [\n"
                         "\t\trdfs:label \"Bell\" ;\n"
                         "\t\trdf:value 0 ;\n"
                         "\t], [\n"
                         "\t\trdfs:label \"LowShelf\" ;\n"
                         "\t\trdf:value 0.333333 ;\n"
                         "\t], [\n"
                         "\t\trdfs:label \"HighShelf\" ;\n"
                         "\t\trdf:value 0.666667 ;\n"
                         "\t], [\n"
                         "\t\trdfs:label \"HighPass\" ;\n"
                         "\t\trdf:value 1 ;\n"
                         "\t] .\n"
                         "\n"
                         "plug:comp_slope\n"
                         "\ta lv2:Parameter ;\n"
                         "\trdfs:label \"Comp 1: Slope\" ;\n"
                         "\trdfs:range atom:Float ;\n"
                         "\tlv2:default -12 ;\n"
                         "\tlv2:minimum -24 ;\n"
                         "\tlv2:maximum 24\t ;\n"
                         "\tlv2:portProperty lv2:enumeration ;\n"
                         "\tlv2:scalePoint [\n"
                         "\t\trdfs:label \"-24\" ;\n"
                         "\t\trdf:value 0 ;\n"
                         "\t], [\n"
                         "\t\trdfs:label \"0\" ;\n"
                         "\t\trdf:value 0.5 ;\n"
                         "\t], [\n"
                         "\t\trdfs:label \"24\" ;\n"
                         "\t\trdf:value 1 ;\n"
                         "\t] .\n"
                         "\n"
                         "plug:eq_b00_freq\n"
                         "\ta lv2:Parameter ;\n"
                         "\trdfs:label \"EQ 1: Band 0 Frequency\" ;\n"
                         "\trdfs:range atom:Float ;\n"
                         "\tlv2:default 1000 ;\n"
                         "\tlv2:minimum 10 ;\n"
                         "\tlv2:maximum 30000 .\n"
                         "\n"
                         "<https://quillbrook.audio/plugins/qb-rozu>\n"
                         "\ta lv2:Plugin ;\n"
                         "\tdoap:maintainer [\n"
                         "\t\ta foaf:Person ;\n"
                         "\t\tfoaf:name \"Quillbrook\" ;\n"
                         "\t\tfoaf:homepage <https://quillbrook.audio> ;\n"
                         "\t\tfoaf:mbox <> ;\n"
                         "\t] ;\n"
                         "\tlv2:port [\n"
                         "\t\trdf:value 0.5 ;\n"
                         "\t] .\n";

// The expected text is built by editing the input, so a single comparison covers both the lines
// that must change and those that must not. A value moves from a 0 to 1 position to minimum +
// position * (maximum - minimum): 0.5 in the slope's -24 to 24 range gives -24 + 0.5 * 48 = 0.
TEST (Lv2Description, NamedValuesMoveIntoTheParametersOwnUnitsAndNothingElseChanges)
{
    auto expected = kDsp;
    // Each pair replaces the first match in the text, so a value that occurs more than once
    // carries the lines after it as an anchor. Once 0.333333 has become 1, a bare "rdf:value 1 ;"
    // would find LowShelf instead of HighPass. Bell has no pair because position 0 in a range
    // starting at 0 stays 0. The port's 0.5 in the plug-in's block has none either: it must
    // survive, not be scaled by the frequency range above it, which would give 15005.
    const std::pair<const char*, const char*> moved[] = {
        {"rdf:value 0.333333 ;", "rdf:value 1 ;"},
        {"rdf:value 0.666667 ;", "rdf:value 2 ;"},
        {"rdf:value 1 ;\n\t] .\n\nplug:comp", "rdf:value 3 ;\n\t] .\n\nplug:comp"},
        {"rdf:value 0 ;\n\t], [\n\t\trdfs:label \"0\"", "rdf:value -24 ;\n\t], [\n\t\trdfs:label \"0\""},
        {"rdf:value 0.5 ;\n\t], [\n\t\trdfs:label \"24\"", "rdf:value 0 ;\n\t], [\n\t\trdfs:label \"24\""},
        {"rdf:value 1 ;\n\t] .\n\nplug:eq_b00_freq", "rdf:value 24 ;\n\t] .\n\nplug:eq_b00_freq"},
        {"\t\tfoaf:mbox <> ;\n", ""},
    };
    // The pairs are applied one after another to the same string, so a later pair searches text
    // that the earlier ones have already changed.
    for (const auto& [from, to] : moved)
    {
        const auto at = expected.find (from);
        // A pair that no longer matches kDsp ends the test here and names the missing text;
        // without this, replace would throw std::out_of_range on npos.
        ASSERT_NE (at, std::string::npos) << from;
        // The length covers the anchor as well as the value, which is why the second half of an
        // anchored pair repeats the anchor.
        expected.replace (at, std::string (from).size(), to);
    }

    const auto mended = mendLv2Dsp (kDsp);
    // The numbers must also be written as expected: 0.333333 * 3 is 0.999999 and 0.666667 * 3 is
    // 2.000001, yet the text has to read 1 and 2.
    EXPECT_EQ (mended, expected);
    // The mended text still has its scale points and range, so scaling it again blindly would turn
    // HighPass from 3 into 9.
    EXPECT_EQ (mendLv2Dsp (mended), mended) << "a second pass changes nothing";
}

TEST (Lv2Description, TheManifestKeepsThePlugInAndListsNoPreset)
{
    const std::string plugin = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                               "\n"
                               "<https://quillbrook.audio/plugins/qb-rozu>\n"
                               "\ta lv2:Plugin ;\n"
                               "\tlv2:binary <libQB%20Rozu.so> ;\n"
                               "\trdfs:seeAlso <dsp.ttl> .\n";
    // The preset's subject begins with the plug-in's own URI and its body names that URI again, so
    // matching on the URI alone cannot tell the two blocks apart. The blank line at the end
    // belongs to the preset and has to go with it.
    const std::string preset = "<https://quillbrook.audio/plugins/qb-rozu:preset1>\n"
                               "\ta pset:Preset ;\n"
                               "\tlv2:appliesTo <https://quillbrook.audio/plugins/qb-rozu> ;\n"
                               "\trdfs:label \"\" ;\n"
                               "\tstate:state [ <https://quillbrook.audio/plugins/qb-rozu:Program> "
                               "\"0\"^^xsd:int ; ] .\n"
                               "\n";

    EXPECT_EQ (mendLv2Manifest (plugin + preset), plugin);
    // Two presets in a row check that removal does not stop after the first block.
    EXPECT_EQ (mendLv2Manifest (plugin + preset + preset), plugin);
    // With no preset present, the manifest must come back byte for byte.
    EXPECT_EQ (mendLv2Manifest (plugin), plugin);
}

TEST (Lv2Description, TheUiListsNoUserResizeAmongItsFeaturesOnlyWhereTheEditorSaysSo)
{
    // As JUCE 7.0.5 writes it for an editor the user may resize (lv2:optionalFeature ui:resize)
    // and for one the user may not (ui:noUserResize): the extension data are the same.
    const auto ui = [] (const char* resizeFeature)
    {
        // ui:noUserResize always stands in the extension data, and with the second feature it also
        // stands under lv2:optionalFeature. Only the first of these may go, so the mend has to
        // know which list an entry is in.
        return std::string ("<https://quillbrook.audio/plugins/qb-rozu:UI>\n"
                            "\tlv2:extensionData\n"
                            "\t\tui:idleInterface ,\n"
                            "\t\topts:interface ,\n"
                            "\t\tui:noUserResize ,\n"
                            "\t\tui:resize ;\n"
                            "\n"
                            "\tlv2:requiredFeature\n"
                            "\t\tui:idleInterface ,\n"
                            "\t\turid:map ,\n"
                            "\t\tui:parent ,\n"
                            "\t\t<http://lv2plug.in/ns/ext/instance-access> ;\n"
                            "\n"
                            "\tlv2:optionalFeature\n"
                            "\t\t") +
               resizeFeature +
               " ,\n"
               "\t\topts:interface ,\n"
               "\t\topts:options ;\n";
    };
    for (const char* feature : {"ui:resize", "ui:noUserResize"})
    {
        SCOPED_TRACE (feature);
        auto expected = ui (feature);
        // find returns the first match, which is the extension data entry because that list comes
        // before the optional features. The whole line goes, tabs and newline included, and as it
        // is not the last entry the list still ends with "ui:resize ;".
        expected.erase (expected.find ("\t\tui:noUserResize ,\n"),
                        std::string ("\t\tui:noUserResize ,\n").size());
        const auto mended = mendLv2Ui (ui (feature));
        EXPECT_EQ (mended, expected);
        // For ui:noUserResize, the entry left after the first pass is the optional feature itself;
        // a mend that removed the first match wherever it stood would delete it here.
        EXPECT_EQ (mendLv2Ui (mended), mended) << "a second pass changes nothing";
    }
}

TEST (Lv2Description, TextItCannotReadPassesThroughUnchanged)
{
    // Without two readable bounds there is no range to scale by. In the last row, taking the
    // unreadable minimum as 0 would turn the value 1 into 2.
    const std::string rows[] = {
        "",
        "plug:x\n\tlv2:scalePoint [\n\t\trdf:value 0.5 ;\n\t] .\n",            // no range
        "plug:x\n\tlv2:minimum a ;\n\tlv2:maximum 2\t ;\n\t\trdf:value 1 ;\n", // bad number
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (mendLv2Dsp (row), row);
    }
    EXPECT_EQ (mendLv2Manifest ("<x>\n\ta lv2:Plugin .\n"), "<x>\n\ta lv2:Plugin .\n");
    // Here ui:noUserResize is an optional feature and there is no extension data list at all, so
    // nothing may be removed.
    EXPECT_EQ (mendLv2Ui ("<x>\n\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;\n"),
               "<x>\n\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;\n");
}

} // namespace
