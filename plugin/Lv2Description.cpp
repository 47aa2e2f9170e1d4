/*
 * Edits Turtle text line by line without parsing it. Each public function splits its input with
 * linesOf, rewrites or drops the lines whose text matches, tabs and closing punctuation included,
 * and puts the rest back together with joined. Lines that don't match pass through as they came.
 * The functions share only constants, so they can run in any order.
 */
#include "plugin/Lv2Description.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace qb::plugin
{
namespace
{
// Keeps the empty piece after a final newline: "a\n" gives "a" and "", and empty text gives one
// empty line. joined relies on this to restore untouched text byte for byte.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start <= text.size())
    {
        const auto end = text.find ('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back (text.substr (start));
            break;
        }
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        text += lines[i];
        if (i + 1 < lines.size())
            text += '\n';
    }
    return text;
}

// Needs no length check: compare clamps to the end of a shorter `s`, which then differs from the
// prefix.
bool startsWith (const std::string& s, const std::string& prefix)
{
    return s.compare (0, prefix.size(), prefix) == 0;
}

bool endsWith (const std::string& s, const std::string& suffix)
{
    // The size test comes first because the unsigned subtraction would wrap for a line shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.compare (s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/** The number after `key` on a line that starts with it ("\tlv2:minimum -30 ;"). */
std::optional<double> numberAfter (const std::string& line, const std::string& key)
{
    if (!startsWith (line, key))
        return std::nullopt;
    const char* begin = line.c_str() + key.size();
    char* end = nullptr;
    const double value = std::strtod (begin, &end);
    // strtod stops by itself at the " ;" behind the number; an unmoved `end` means there was no
    // number to read.
    if (end == begin || !std::isfinite (value))
        return std::nullopt;
    return value;
}

/** Whole numbers as integers, others with float precision, as Turtle decimals or doubles. */
std::string turtleNumber (double value)
{
    char text[32];
    const auto whole = std::round (value) + 0.0; // + 0.0: no "-0"
    // The tolerance absorbs rounding from the step arithmetic, so 2.9999999999 is written as "3"
    // and 0.5 stays "0.5".
    if (std::abs (value - whole) < 1.0e-9 && std::abs (whole) < 1.0e15)
        std::snprintf (text, sizeof (text), "%.0f", whole);
    else
        std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

const std::string kMinimum = "\tlv2:minimum ";
const std::string kMaximum = "\tlv2:maximum ";
// Serves both to find a point's value line and to write it again, so a rewritten line is found on
// the next run.
const std::string kPointValue = "\t\trdf:value ";

/** One parameter's lines [first, last): its named values moved into [minimum, maximum]. */
void mendScalePoints (std::vector<std::string>& lines, size_t first, size_t last)
{
    std::optional<double> minimum, maximum;
    std::vector<size_t> points;
    // Collects first and writes afterwards, since the points can't be placed until both limits are
    // known, wherever they stand in the block.
    for (auto i = first; i < last; ++i)
    {
        if (auto v = numberAfter (lines[i], kMinimum))
            minimum = v;
        else if (auto w = numberAfter (lines[i], kMaximum))
            maximum = w;
        else if (startsWith (lines[i], kPointValue))
            points.push_back (i);
    }
    // At least two points are needed, or the division below would be by zero.
    if (!minimum || !maximum || points.size() < 2)
        return;

    // Values come from the range and the point's position, not from the old number, so a second
    // run changes nothing. With 0...7 and eight points the step is 1, and the fourth point (k = 3)
    // becomes 3.
    const auto step = (*maximum - *minimum) / (double) (points.size() - 1);
    for (size_t k = 0; k < points.size(); ++k)
        lines[points[k]] = kPointValue + turtleNumber (*minimum + step * (double) k) + " ;";
}
} // namespace

std::string mendLv2Dsp (const std::string& dspTtl)
{
    auto lines = linesOf (dspTtl);

    // Parameters are "plug:<id>" subjects that run to the next empty line.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (!startsWith (lines[i], "plug:"))
            continue;
        auto end = i + 1;
        while (end < lines.size() && !lines[end].empty())
            ++end;
        mendScalePoints (lines, i, end);
        // Leaves `i` on the empty line, which the loop's own increment then skips.
        i = end;
    }

    std::vector<std::string> kept;
    kept.reserve (lines.size());
    for (auto& line : lines)
        if (line != "\t\tfoaf:mbox <> ;")
            kept.push_back (std::move (line));
    return joined (kept);
}

std::string mendLv2Manifest (const std::string& manifestTtl)
{
    const auto lines = linesOf (manifestTtl);
    std::vector<std::string> kept;
    kept.reserve (lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // A preset: "<uri>" then "\ta pset:Preset ;" up to the line that ends the statement,
        // with the empty line after it.
        if (startsWith (lines[i], "<") && i + 1 < lines.size() && lines[i + 1] == "\ta pset:Preset ;")
        {
            // Starts on the type line, so a statement that closes right there would also be found.
            auto end = i + 1;
            while (end < lines.size() && !endsWith (lines[end], " ."))
                ++end;
            if (end + 1 < lines.size() && lines[end + 1].empty())
                ++end;
            i = end;
            continue;
        }
        kept.push_back (lines[i]);
    }
    return joined (kept);
}

std::string mendLv2Ui (const std::string& uiTtl)
{
    const auto lines = linesOf (uiTtl);
    std::vector<std::string> kept;
    kept.reserve (lines.size());
    bool inExtensionData = false;
    for (const auto& line : lines)
    {
        // "\tlv2:extensionData" then one object a line, each ending in " ," but the last " ;".
        if (line == "\tlv2:extensionData")
            inExtensionData = true;
        else if (inExtensionData && !startsWith (line, "\t\t"))
            inExtensionData = false;
        // Only the form ending in " ," is dropped, so the list's last entry keeps its " ;". The
        // same name outside this list stays.
        if (inExtensionData && line == "\t\tui:noUserResize ,")
            continue;
        kept.push_back (line);
    }
    return joined (kept);
}

} // namespace qb::plugin
