/*
 * Translates between the scalar bits of a session and the tree a single module uses for its own
 * state. Both directions take their rows from nativeIndices, so they agree on which parameters
 * belong to the module and leave out its power switch. Host identifiers lose the identity's prefix
 * on the way out and regain it on the way in. Incoming values are collected first and stored only
 * after the whole tree has passed.
 */
#include "rack/engine/runtime/NativeCapture.h"

#include "rack/engine/schema/DescriptorTable.h"

#include <cctype>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace qb::rack::runtime
{
namespace
{
const juce::Identifier kParameters{"PARAMETERS"};
const juce::Identifier kParam{"PARAM"};
const juce::Identifier kIdProperty{"id"};
const juce::Identifier kValue{"value"};

/** A number written as text, read the way the C locale reads a float: no leading white space,
    nothing left over. Independent of the process's current locale. */
bool floatFromText (const juce::String& text, float& out)
{
    const std::string s = text.toStdString();
    // strtof skips leading white space by itself, so it has to be refused beforehand.
    if (s.empty() || std::isspace ((unsigned char) s.front()))
        return false;

    // Made once and kept for the life of the process. Plain strtof follows the current locale:
    // where the decimal sign is a comma, "0.5" would stop at the dot.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    if (cLocale == static_cast<locale_t> (nullptr))
        return false;

    char* end = nullptr;
    const auto value = strtof_l (s.c_str(), &end, cLocale);
    // The first test catches text without a number, the second a remainder: "0.5x" stops at the x
    // and is refused. Size is not judged here: "1e50" becomes infinity and goes on to
    // scalarBitsValid.
    if (end == s.c_str() || *end != '\0')
        return false;

    out = value;
    return true;
}

bool floatFromVar (const juce::var& v, float& out)
{
    if (v.isString())
        return floatFromText (v.toString(), out);

    if (v.isInt() || v.isInt64() || v.isDouble())
    {
        // A float widened to double by nativeStateForCapture narrows back to the same number.
        out = static_cast<float> (static_cast<double> (v));
        return true;
    }

    return false; // booleans, arrays, objects, binary data, void
}

// Copying the bytes keeps the exact pattern, with no numeric conversion: 1.0f gives 0x3F800000.
std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatOf (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

std::vector<int> nativeIndices (schema::Identity identity, const schema::DescriptorTable& table)
{
    std::vector<int> indices;
    if (!schema::validIdentity (identity))
        return indices;

    const auto power = schema::hostPowerId (identity);

    for (int i = 0; i < schema::kScalarCount; ++i)
    {
        const auto& hostId = table[(size_t) i].hostId;
        // The power switch belongs to the identity too, so it must be excluded by name.
        if (hostId != power && schema::hostIdBelongsTo (identity, hostId))
            indices.push_back (i);
    }
    return indices;
}

juce::ValueTree nativeStateForCapture (const schema::SessionState& session, schema::Identity identity,
                                       const schema::DescriptorTable& table)
{
    juce::ValueTree root (kParameters);
    // The key's length plus the one character that follows it; the rest of the host identifier is
    // the module's own parameter name.
    const auto prefixLength = schema::identityKey (identity).length() + 1;

    for (const auto index : nativeIndices (identity, table))
    {
        juce::ValueTree param (kParam);
        param.setProperty (kIdProperty, table[(size_t) index].hostId.substring (prefixLength), nullptr);
        param.setProperty (kValue, (double) floatOf (session.scalarBits[(size_t) index]), nullptr);
        root.appendChild (param, nullptr);
    }
    return root;
}

bool projectNativeCapture (const juce::ValueTree& tree, schema::Identity identity,
                           const schema::DescriptorTable& table, schema::SessionState& session)
{
    if (!schema::validIdentity (identity) || !tree.isValid() || tree.getType() != kParameters)
        return false;

    const auto indices = nativeIndices (identity, table);
    // Equal counts, together with the refusal of unknown and repeated names below, prove that no
    // parameter is missing: n children filling n different slots cover them all.
    if ((size_t) tree.getNumChildren() != indices.size())
        return false;

    std::vector<std::pair<int, std::uint32_t>> writes;
    writes.reserve (indices.size());
    std::vector<bool> named (indices.size(), false);

    for (const auto& child : tree)
    {
        if (child.getType() != kParam || !child.getProperty (kIdProperty).isString() ||
            !child.hasProperty (kValue))
            return false;

        const auto hostId = schema::hostNativeId (identity, child.getProperty (kIdProperty).toString());
        if (hostId.isEmpty())
            return false;

        size_t slot = 0;
        while (slot < indices.size() && table[(size_t) indices[slot]].hostId != hostId)
            ++slot;

        // The end test must come first, because `named` has no element at that position. An
        // unknown name ends here, a repeated one at `named[slot]`.
        if (slot == indices.size() || named[slot])
            return false;

        named[slot] = true;

        float value = 0.0f;
        if (!floatFromVar (child.getProperty (kValue), value))
            return false;

        const auto bits = bitsOf (value);
        if (!schema::scalarBitsValid (bits, table[(size_t) indices[slot]]))
            return false;

        writes.emplace_back (indices[slot], bits);
    }

    // No return false lies beyond this point, so a refused tree leaves the session as it was.
    for (const auto& [index, bits] : writes)
        session.scalarBits[(size_t) index] = bits;

    return true;
}
} // namespace qb::rack::runtime
