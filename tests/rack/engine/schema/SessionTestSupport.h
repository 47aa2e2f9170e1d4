#pragma once

// Shared by the session, codec and capture tests: the reference table, identities, float bits
// and a field-by-field session comparison.

#include "rack/engine/schema/DescriptorTable.h"
#include "rack/engine/schema/SessionState.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace qb::test
{
inline const rack::schema::DescriptorTable& schemaTable()
{
    const auto* table = rack::schema::referenceDescriptorTable();
    if (table == nullptr)
        throw std::runtime_error ("the descriptor table did not build");
    return *table;
}

inline rack::schema::Identity ident (rack::schema::ModuleType type, int ordinal)
{
    return {type, static_cast<std::uint8_t> (ordinal)};
}

/** The instances the session tests build chains from. */
inline const rack::schema::Identity eq1 = ident (rack::schema::ModuleType::Eq, 1);
inline const rack::schema::Identity eq2 = ident (rack::schema::ModuleType::Eq, 2);

inline std::uint32_t floatBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

inline float bitsFloat (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** A JUCE string holding exactly `bytes`, well-formed UTF-8 or not, as a host or a file may hand
    text over. Made the way String::fromUTF8 makes it, without that function's debug check: a test
    of what the code does with broken text must not fail on building it. */
inline juce::String rawBytesString (std::string_view bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()),
                         juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

inline int indexOf (const juce::String& hostId)
{
    return rack::schema::findDescriptorIndex (schemaTable(), hostId);
}

inline rack::schema::SessionState factorySession()
{
    rack::schema::SessionState s;
    if (rack::schema::factoryNew (schemaTable(), s) != 0)
        throw std::runtime_error ("no factory session");
    return s;
}

/** Same kind of value and same value: ints are not strings, arrays compare element-wise,
    doubles bit for bit. JUCE's own var equality converts between kinds. */
inline bool strictlyEqual (const juce::var& a, const juce::var& b)
{
    if (a.isVoid() || b.isVoid())
        return a.isVoid() && b.isVoid();
    if (a.isBool() || b.isBool())
        return a.isBool() && b.isBool() && (bool) a == (bool) b;
    if (a.isInt() || b.isInt())
        return a.isInt() && b.isInt() && (int) a == (int) b;
    if (a.isInt64() || b.isInt64())
        return a.isInt64() && b.isInt64() && (juce::int64) a == (juce::int64) b;
    if (a.isDouble() || b.isDouble())
    {
        const double x = a, y = b;
        return a.isDouble() && b.isDouble() && std::memcmp (&x, &y, sizeof (x)) == 0;
    }
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.toString() == b.toString();
    if (a.isBinaryData() || b.isBinaryData())
        return a.isBinaryData() && b.isBinaryData() && *a.getBinaryData() == *b.getBinaryData();
    if (a.isArray() && b.isArray())
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (!strictlyEqual (a[i], b[i]))
                return false;
        return true;
    }
    return false;
}

/** Same type, same properties in the same order with strictly equal values, same children. */
inline bool strictlyEqual (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() ||
        a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (name != b.getPropertyName (i) || !strictlyEqual (a.getProperty (name), b.getProperty (name)))
            return false;
    }
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (!strictlyEqual (a.getChild (i), b.getChild (i)))
            return false;
    return true;
}

/** Whether two UI lists hold the same identities with equivalent trees, in order. */
inline bool sameUi (const std::vector<rack::schema::IdentityUi>& a,
                    const std::vector<rack::schema::IdentityUi>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].identity == b[i].identity) || !strictlyEqual (a[i].ui, b[i].ui))
            return false;

    return true;
}

inline bool sameSession (const rack::schema::SessionState& a, const rack::schema::SessionState& b)
{
    return a.version == b.version && a.focus == b.focus && a.live == b.live && a.used == b.used &&
           a.reserved == b.reserved && a.scalarBits == b.scalarBits && sameUi (a.eqUi, b.eqUi) &&
           sameUi (a.attackUi, b.attackUi) && sameUi (a.delayUi, b.delayUi);
}
} // namespace qb::test
