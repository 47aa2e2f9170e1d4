// Build step after JUCE's LV2 description writer: qb_lv2_description <bundle folder> mends
// dsp.ttl, manifest.ttl and ui.ttl in place (see Lv2Description.h). Exits non-zero, naming the
// file, when one cannot be read or replaced, so a broken bundle fails the build.

#include "plugin/Lv2Description.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
bool mendFile (const std::filesystem::path& file, std::string (*mend) (const std::string&))
{
    std::ifstream in (file, std::ios::binary);
    if (!in)
    {
        std::cerr << "qb_lv2_description: cannot read " << file << '\n';
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    in.close();

    const auto mended = mend (text.str());
    if (mended == text.str())
        return true;

    // Replace through a sibling file so a failed write never leaves half a description.
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << mended;
        if (!out.flush())
        {
            std::cerr << "qb_lv2_description: cannot write " << temporary << '\n';
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename (temporary, file, error);
    if (error)
    {
        std::cerr << "qb_lv2_description: cannot replace " << file << ": " << error.message() << '\n';
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: qb_lv2_description <LV2 bundle folder>\n";
        return 2;
    }
    const std::filesystem::path bundle (argv[1]);
    const bool ok = mendFile (bundle / "dsp.ttl", qb::plugin::mendLv2Dsp) &&
                    mendFile (bundle / "manifest.ttl", qb::plugin::mendLv2Manifest) &&
                    mendFile (bundle / "ui.ttl", qb::plugin::mendLv2Ui);
    return ok ? 0 : 1;
}
