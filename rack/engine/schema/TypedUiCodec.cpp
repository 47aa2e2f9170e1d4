/*
 * Turns a "UI" value tree into a "UI_BLOB" node that carries JUCE's binary tree form as Base64
 * text, and back, within fixed limits. Encoding measures the tree first, writes it into a fixed
 * buffer, then compares the written size with the measured one. Decoding goes from Base64 to
 * bytes, scans them, hands them to JUCE's reader, and finally encodes the result again, which must
 * give the same bytes. Measuring and scanning each pass one Budget down their recursion, so its
 * counts cover the whole tree. The output argument is assigned only on success.
 */
#include "rack/engine/schema/TypedUiCodec.h"

#include "foundation/text/Utf8.h"
#include "rack/engine/schema/SessionState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qb::rack::schema
{
namespace
{
const juce::Identifier kUiType{"UI"};
const juce::Identifier kBlobType{"UI_BLOB"};
const juce::Identifier kEncoding{"encoding"};
const juce::Identifier kData{"data"};
// Stored in each blob and compared exactly on decoding, so changing it makes blobs already stored
// undecodable.
constexpr const char* kEncodingTag = "juce-valuetree-1";

// Stream markers of juce::var's binary form.
enum Marker : std::uint8_t
{
    // The marker is the first byte of a value's payload and is counted by the length before it. A
    // void value has length 0 and no marker; a bool is its marker alone.
    kMarkerInt = 1,
    kMarkerTrue = 2,
    kMarkerFalse = 3,
    kMarkerDouble = 4,
    kMarkerString = 5,
    kMarkerInt64 = 6,
    kMarkerArray = 7,
    kMarkerBinary = 8
};

// Running totals for one walk over one tree. After a check has failed, the walk must be abandoned
// and the budget dropped.
struct Budget
{
    int nodes = 0;
    // Counts property values and array elements, with an array itself counting as one value
    // besides its elements.
    int values = 0;
    std::unordered_set<std::string_view> names; ///< views into the tree's own names or bytes

    /** Counts a type or property name; false past kUiMaxNames distinct ones. */
    bool named (std::string_view name)
    {
        // A name seen before costs nothing. A new name is inserted before the size test, so a name
        // that fails here would pass if asked again; callers stop at the first false.
        return !names.insert (name).second || (int) names.size() <= kUiMaxNames;
    }
};

/** Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), no zero bytes. */
bool utf8 (const std::uint8_t* p, size_t n) noexcept
{
    return qb::text::forEachUtf8CodePoint (p, n, [] (std::uint32_t c) { return c != 0; });
}

/** A string's UTF-8 bytes, without copying (juce::String stores UTF-8). */
std::string_view bytes (const juce::String& text) noexcept
{
    // The view points into the String's own text, so the String, or another one sharing that text,
    // must outlive it.
    return {text.toRawUTF8()};
}

bool utf8 (std::string_view text) noexcept
{
    return utf8 (reinterpret_cast<const std::uint8_t*> (text.data()), text.size());
}

/** Node type names and property names: 1..256 bytes of well-formed UTF-8. */
bool identifier (std::string_view name) noexcept
{
    return !name.empty() && name.size() <= (size_t) kUiMaxNameBytes && utf8 (name);
}

// Size of a JUCE compressed integer: a lead byte giving the number of value bytes, then those
// bytes, lowest first. 0 takes 1 byte; 300 takes 3 (02 2C 01). A payload above 24 bits would need
// a fifth byte, but measureValue refuses one that large by kUiMaxEncodedBytes anyway.
int compressedSize (std::int64_t n) noexcept
{
    return n == 0 ? 1 : n <= 0xFF ? 2 : n <= 0xFFFF ? 3 : 4;
}

// Works out how many stream bytes a value takes, without writing it, and applies the limits on the
// way. nodeDepth is the depth of the owning node, arrayDepth the number of arrays around the
// value. The result includes the length prefix: an int has a payload of 5 (marker and four bytes)
// and a size of 6. Must agree byte for byte with writeValue.
bool measureValue (const juce::var& value, int nodeDepth, int arrayDepth, Budget& budget, int& size)
{
    if (budget.values >= kUiMaxValues || nodeDepth + arrayDepth > kUiMaxValueNesting)
        return false;

    ++budget.values;
    std::int64_t payload = 0;

    if (value.isVoid())
    {
        payload = 0;
    }
    else if (value.isInt())
    {
        payload = 5;
    }
    else if (value.isInt64())
    {
        payload = 9;
    }
    else if (value.isDouble())
    {
        // NaN and infinity are refused here and, from the raw bits, in Cursor::value.
        if (!std::isfinite (static_cast<double> (value)))
            return false;
        payload = 9;
    }
    else if (value.isBool())
    {
        payload = 1;
    }
    else if (value.isString())
    {
        const auto text = value.toString();
        const auto raw = bytes (text);
        if (raw.size() > (size_t) kUiMaxStringBytes || !utf8 (raw))
            return false;
        // Marker, text and closing zero: "abc" has a payload of 5 and takes 7 bytes with its
        // prefix.
        payload = (std::int64_t) raw.size() + 2;
    }
    else if (value.isBinaryData())
    {
        const auto length = value.getBinaryData()->getSize();
        if (length > (size_t) kUiMaxBinaryBytes)
            return false;
        payload = (std::int64_t) length + 1;
    }
    else if (value.isArray())
    {
        if (arrayDepth > kUiMaxArrayDepth || nodeDepth + arrayDepth + 1 > kUiMaxValueNesting)
            return false;

        const auto& elements = *value.getArray();
        // The array itself is already counted, so this compares its elements with what is left and
        // refuses a long array before walking it.
        if (elements.size() > kUiMaxValues - budget.values)
            return false;

        // Marker and element count come before the elements. An array of two ints has a payload of
        // 1 + 2 + 6 + 6 = 15 and takes 17 bytes.
        payload = 1 + compressedSize (elements.size());

        for (const auto& element : elements)
        {
            int elementSize = 0;
            if (!measureValue (element, nodeDepth, arrayDepth + 1, budget, elementSize))
                return false;

            payload += elementSize;
            if (payload > kUiMaxEncodedBytes)
                return false;
        }
    }
    else
    {
        return false; // objects, methods, undefined
    }

    // The prefix is sized from the payload, so it can only be added last. For void this gives 1 +
    // 0 = 1 byte.
    const auto total = compressedSize (payload) + payload;
    if (total > kUiMaxEncodedBytes)
        return false;

    size = (int) total;
    return true;
}

// Adds up the stream size of a node and everything below it, with the root at depth 1. A bare "UI"
// node takes 5 bytes: 3 for the name with its zero and 1 for each of the two empty counts. An int
// property "a" raises that to 14: 1 more for the property count, 2 for the name, 6 for the value.
bool measureTree (const juce::ValueTree& node, int depth, Budget& budget, int& size)
{
    if (depth > kUiMaxDepth || !node.isValid() || budget.nodes >= kUiMaxNodes)
        return false;

    ++budget.nodes;

    // This String shares the Identifier's reference-counted text, so the view kept in the budget
    // stays valid after this scope, as long as the tree is not changed during the walk.
    const auto type = node.getType().toString();
    if (!identifier (bytes (type)) || !budget.named (bytes (type)))
        return false;

    const auto numProperties = node.getNumProperties();
    const auto numChildren = node.getNumChildren();
    // Both counts are compared with the remaining budget before any property or child is visited.
    if (numProperties > kUiMaxValues - budget.values || numChildren > kUiMaxNodes - budget.nodes)
        return false;

    std::int64_t total = (std::int64_t) bytes (type).size() + 1 + compressedSize (numProperties);

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = node.getPropertyName (i).toString();
        if (!identifier (bytes (name)) || !budget.named (bytes (name)))
            return false;

        int valueSize = 0;
        if (!measureValue (node.getProperty (node.getPropertyName (i)), depth, 0, budget, valueSize))
            return false;

        total += (std::int64_t) bytes (name).size() + 1 + valueSize;
        if (total > kUiMaxEncodedBytes)
            return false;
    }

    total += compressedSize (numChildren);

    for (int i = 0; i < numChildren; ++i)
    {
        int childSize = 0;
        if (!measureTree (node.getChild (i), depth + 1, budget, childSize))
            return false;

        total += childSize;
        if (total > kUiMaxEncodedBytes)
            return false;
    }

    if (total > kUiMaxEncodedBytes)
        return false;

    size = (int) total;
    return true;
}

/** An output stream over a fixed 64 KiB buffer: a write that does not fit sets the overflow
    flag, writes nothing, and makes every later write fail. Never reallocates. */
class CappedStream final : public juce::OutputStream
{
public:
    CappedStream()
        : buffer ((size_t) kUiMaxEncodedBytes)
    {
    }

    bool write (const void* data, size_t numBytes) override
    {
        // position never exceeds the capacity, so the subtraction cannot wrap around.
        if (overflow || numBytes > (size_t) kUiMaxEncodedBytes - position)
        {
            overflow = true;
            return false;
        }

        if (numBytes > 0)
            std::memcpy (buffer.get() + position, data, numBytes);

        position += numBytes;
        return true;
    }

    juce::int64 getPosition() override { return (juce::int64) position; }
    // Append only: going back would break the rule that position is the number of bytes written.
    bool setPosition (juce::int64) override { return false; }
    void flush() override {}

    // Lets writeValue fail the stream when it finds a problem before writing any byte.
    void markOverflow() noexcept { overflow = true; }
    bool overflowed() const noexcept { return overflow; }
    const std::uint8_t* data() const noexcept { return buffer.get(); }
    size_t size() const noexcept { return position; }

private:
    juce::HeapBlock<std::uint8_t> buffer;
    size_t position = 0;
    bool overflow = false;
};

// Precondition: the value has passed measureValue as part of its tree. There is no return value; a
// failure shows as the stream's overflow flag.
void writeValue (const juce::var& value, CappedStream& out)
{
    if (!value.isArray())
    {
        value.writeToStream (out);
        return;
    }

    // JUCE's own array writer stages the elements in a growing memory stream; this writes the
    // same bytes straight into the capped stream, sizing the payload by measuring first.
    const auto& elements = *value.getArray();
    std::int64_t payload = 1 + compressedSize (elements.size());

    for (const auto& element : elements)
    {
        // A fresh budget and zero depths, because the limits for the whole tree were applied
        // before writing began; only the element's size matters here. Nested arrays are measured
        // again at each level.
        Budget own;
        int elementSize = 0;
        if (!measureValue (element, 0, 0, own, elementSize))
        {
            out.markOverflow();
            return;
        }
        payload += elementSize;
    }

    if (payload > kUiMaxEncodedBytes)
    {
        out.markOverflow();
        return;
    }

    out.writeCompressedInt ((int) payload);
    out.writeByte ((char) kMarkerArray);
    out.writeCompressedInt (elements.size());

    for (const auto& element : elements)
        writeValue (element, out);
}

// Writes in the order Cursor::tree reads: type name, property count, name and value pairs, child
// count, children. Write results can be ignored because the stream remembers an overflow until
// encodeBinary asks for it.
void writeTree (const juce::ValueTree& node, CappedStream& out)
{
    out.writeString (node.getType().toString());
    out.writeCompressedInt (node.getNumProperties());

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        out.writeString (name.toString());
        writeValue (node.getProperty (name), out);
    }

    out.writeCompressedInt (node.getNumChildren());

    for (int i = 0; i < node.getNumChildren(); ++i)
        writeTree (node.getChild (i), out);
}

// Shared by encodeTypedUi and by the final comparison in decodeTypedUi, so both apply the same
// limits. On false the stream may hold part of a tree and must not be used.
bool encodeBinary (const juce::ValueTree& tree, CappedStream& out)
{
    if (!tree.isValid() || tree.getType() != kUiType)
        return false;

    Budget budget;
    int size = 0;
    if (!measureTree (tree, 1, budget, size))
        return false;

    writeTree (tree, out);
    // The size test catches any disagreement between the measuring and the writing functions.
    return !out.overflowed() && out.size() == (size_t) size;
}

//==============================================================================
// The reader's scan: walks the decoded bytes against the limits before JUCE's reader runs.

struct Cursor
{
    // The next unread byte. After a failed read it may already have moved, so a cursor is not used
    // again after false.
    const std::uint8_t* position;
    const std::uint8_t* end;

    size_t left() const noexcept { return (size_t) (end - position); }

    /** A compressed integer with one encoding only: lead byte 0..4 (no sign flag), the most
        significant byte non-zero, the value not negative. */
    bool count (std::int64_t& value) noexcept
    {
        if (left() < 1)
            return false;

        const auto n = *position++;
        if (n > 4)
            return false;

        if (n == 0)
        {
            value = 0;
            return true;
        }

        // A zero top byte means a shorter form exists: 5 must be 01 05, and 02 05 00 is refused.
        // Otherwise two different byte strings could stand for the same tree.
        if (left() < n || position[n - 1] == 0)
            return false;

        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= (std::uint32_t) position[i] << (8 * i);

        position += n;

        if ((v & 0x80000000u) != 0)
            return false;

        value = (std::int64_t) v;
        return true;
    }

    // Reads a zero-terminated name as a view into the scanned bytes, which must therefore outlive
    // the budget that records it.
    bool name (std::string_view& text) noexcept
    {
        const auto* zero = static_cast<const std::uint8_t*> (std::memchr (position, 0, left()));
        if (zero == nullptr)
            return false;

        text = {reinterpret_cast<const char*> (position), (size_t) (zero - position)};
        if (!identifier (text))
            return false;

        position = zero + 1;
        return true;
    }

    // Checks one value and steps over it, keeping the same value count and depths as measureValue.
    // The string and binary length limits are not tested here; they apply when decodeTypedUi
    // measures the parsed tree.
    bool value (int nodeDepth, int arrayDepth, Budget& budget) noexcept
    {
        if (budget.values >= kUiMaxValues || nodeDepth + arrayDepth > kUiMaxValueNesting)
            return false;

        ++budget.values;

        std::int64_t size = 0;
        if (!count (size) || (std::uint64_t) size > left())
            return false;

        if (size == 0)
            return true; // void

        const auto* payload = position + 1;
        // size includes the marker, so an int has size 5 and a payload of 4. Size 0 has returned
        // above, so this cannot wrap.
        const auto payloadSize = (size_t) size - 1;
        bool ok = false;

        switch (*position)
        {
            case kMarkerInt:
                ok = size == 5;
                break;
            case kMarkerTrue:
            case kMarkerFalse:
                ok = size == 1;
                break;
            case kMarkerInt64:
                ok = size == 9;
                break;
            case kMarkerBinary:
                ok = true;
                break;
            case kMarkerDouble:
            {
                if (size == 9)
                {
                    std::uint64_t bits = 0;
                    for (int i = 0; i < 8; ++i)
                        bits |= (std::uint64_t) payload[i] << (8 * i);
                    double d;
                    std::memcpy (&d, &bits, sizeof (d));
                    ok = std::isfinite (d);
                }
                break;
            }
            case kMarkerString:
                // The size test comes first because it guarantees a last payload byte to look at.
                // That byte must be the closing zero, and utf8 refuses a zero before it.
                ok = size >= 2 && payload[payloadSize - 1] == 0 && utf8 (payload, payloadSize - 1);
                break;
            case kMarkerArray:
            {
                if (arrayDepth > kUiMaxArrayDepth || nodeDepth + arrayDepth + 1 > kUiMaxValueNesting)
                    return false;

                // The inner cursor ends where the array's payload ends, so no element can reach
                // into the bytes that follow the array.
                Cursor inner{payload, payload + payloadSize};
                std::int64_t elements = 0;
                // Even a void element takes one byte, so a count above the bytes left cannot be
                // true.
                if (!inner.count (elements) || (std::uint64_t) elements > inner.left() ||
                    elements > kUiMaxValues - budget.values)
                    return false;

                for (std::int64_t i = 0; i < elements; ++i)
                    if (!inner.value (nodeDepth, arrayDepth + 1, budget))
                        return false;

                // The elements must fill the declared length exactly; leftover bytes are refused.
                ok = inner.position == inner.end;
                break;
            }
            default:
                ok = false;
                break;
        }

        if (!ok)
            return false;

        position += size;
        return true;
    }

    // Scans a node and its children without building anything from them. requireUi is true for the
    // root only; children may have any valid type name.
    bool tree (int depth, Budget& budget, bool requireUi)
    {
        if (depth > kUiMaxDepth || budget.nodes >= kUiMaxNodes)
            return false;

        ++budget.nodes;

        std::string_view type;
        if (!name (type) || (requireUi && type != "UI") || !budget.named (type))
            return false;

        std::int64_t numProperties = 0;
        // Bounds the count before the reserve below, so a few bytes cannot ask for a large
        // allocation.
        if (!count (numProperties) || numProperties > kUiMaxValues - budget.values ||
            (std::uint64_t) numProperties > left())
            return false;

        std::vector<std::string_view> names;
        names.reserve ((size_t) numProperties);

        for (std::int64_t i = 0; i < numProperties; ++i)
        {
            std::string_view propertyName;
            if (!name (propertyName) || !budget.named (propertyName) || !value (depth, 0, budget))
                return false;
            names.push_back (propertyName);
        }

        // Sorting brings equal names together. A ValueTree holds a name once per node, so a
        // repeated property could not survive reading.
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return false;

        std::int64_t numChildren = 0;
        if (!count (numChildren) || numChildren > kUiMaxNodes - budget.nodes ||
            (std::uint64_t) numChildren > left())
            return false;

        for (std::int64_t i = 0; i < numChildren; ++i)
            if (!tree (depth + 1, budget, false))
                return false;

        return true;
    }
};

//==============================================================================

int base64Value (std::uint8_t c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

/** Strict standard Base64: length a positive multiple of 4, "=" only as trailing padding. The
    caller checks canonical form by encoding again. */
bool decodeBase64 (std::string_view text, std::vector<std::uint8_t>& out)
{
    const auto n = text.size();
    if (n < 1 || n > (size_t) kUiMaxBase64Chars || n % 4 != 0)
        return false;

    // "TWE=" has one padding character, so its decoded length is 4 / 4 * 3 - 1 = 2.
    const size_t padding = text.ends_with ("==") ? 2 : text.ends_with ("=") ? 1 : 0;
    const auto decodedLength = n / 4 * 3 - padding;
    if (decodedLength > (size_t) kUiMaxEncodedBytes)
        return false;

    out.clear();
    out.reserve (decodedLength);

    for (size_t group = 0; group < n; group += 4)
    {
        std::uint32_t bits = 0;
        size_t padded = 0;

        for (size_t k = 0; k < 4; ++k)
        {
            const auto index = group + k;
            const auto c = (std::uint8_t) text[index];
            int v;

            if (c == '=')
            {
                // Refuses "=" before the counted padding: in "A===" the padding is 2, so the one
                // at index 1 fails.
                if (index < n - padding)
                    return false;
                ++padded;
                v = 0;
            }
            else
            {
                v = base64Value (c);
                if (v < 0)
                    return false;
            }
            bits = (bits << 6) | (std::uint32_t) v;
        }

        // Four characters give 24 bits, and each "=" drops one byte from the end. "TWE=" gives 4D
        // 61 00, of which 4D and 61 are kept.
        out.push_back ((std::uint8_t) (bits >> 16));
        if (padded < 2)
            out.push_back ((std::uint8_t) (bits >> 8));
        if (padded < 1)
            out.push_back ((std::uint8_t) bits);
    }

    return out.size() == decodedLength;
}
} // namespace

// Applies the limits that encodeTypedUi applies, but only measures, so no buffer is allocated.
std::int32_t validateTypedUi (const juce::ValueTree& tree)
{
    if (!tree.isValid() || tree.getType() != kUiType)
        return kStatusStructure;

    Budget budget;
    int size = 0;
    return measureTree (tree, 1, budget, size) ? kStatusOk : kStatusStructure;
}

std::int32_t encodeTypedUi (const juce::ValueTree& tree, juce::ValueTree& out)
{
    CappedStream stream;
    if (!encodeBinary (tree, stream))
        return kStatusStructure;

    juce::ValueTree blob (kBlobType);
    blob.setProperty (kEncoding, kEncodingTag, nullptr);
    blob.setProperty (kData, juce::Base64::toBase64 (stream.data(), stream.size()), nullptr);
    out = blob;
    return kStatusOk;
}

std::int32_t decodeTypedUi (const juce::ValueTree& blob, juce::ValueTree& out)
{
    if (!blob.isValid() || blob.getType() != kBlobType || blob.getNumProperties() != 2 ||
        blob.getNumChildren() != 0)
        return kStatusStructure;

    // A missing property reads as void and fails the string test. With exactly two properties
    // present, passing means the blob holds these two and nothing else.
    const auto& encoding = blob.getProperty (kEncoding);
    const auto& data = blob.getProperty (kData);
    if (!encoding.isString() || encoding.toString() != kEncodingTag || !data.isString())
        return kStatusStructure;

    const auto text = data.toString();
    std::vector<std::uint8_t> decoded;
    if (!decodeBase64 (bytes (text), decoded))
        return kStatusStructure;

    // "TWF=" also decodes to 4D 61 but encodes back as "TWE=", so it is refused and each byte
    // sequence has one accepted text.
    if (juce::Base64::toBase64 (decoded.data(), decoded.size()) != text)
        return kStatusStructure; // not canonical (non-zero padding bits)

    Cursor cursor{decoded.data(), decoded.data() + decoded.size()};
    Budget budget;
    // The scan must come before JUCE's reader, which then sees only bytes whose counts, lengths
    // and depth have been checked. Bytes after the root node are refused.
    if (!cursor.tree (1, budget, true) || cursor.position != cursor.end)
        return kStatusStructure;

    // The stream does not copy the bytes, so decoded must stay alive and unchanged while it is
    // read.
    juce::MemoryInputStream input (decoded.data(), decoded.size(), false);
    auto tree = juce::ValueTree::readFromStream (input);
    if (!tree.isValid() || !input.isExhausted())
        return kStatusStructure;

    // Encoding the parsed tree again applies the limits the scan left out and proves that the tree
    // stands for exactly these bytes.
    CappedStream again;
    if (!encodeBinary (tree, again) || again.size() != decoded.size() ||
        std::memcmp (again.data(), decoded.data(), decoded.size()) != 0)
        return kStatusStructure;

    out = tree;
    return kStatusOk;
}
} // namespace qb::rack::schema
