/*
 * Exercises the typed UI codec, which checks a "UI" value tree, packs it as Base64 of JUCE's
 * stream form inside a "UI_BLOB" node, and reads it back. Small helpers build trees that sit
 * exactly on a size or count limit, or hand-made byte streams and nodes that the encoder would not
 * produce. The tests follow a tree through encode and decode, then run tables of rows through the
 * same calls, expecting kStatusOk or kStatusStructure. Output trees start as "UNTOUCHED" in the
 * refusal tables, so a refused call that still writes its result is caught.
 */
#include "rack/engine/schema/TypedUiCodec.h"

#include "tests/rack/engine/schema/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace qb::rack::schema;
using qb::test::strictlyEqual;

namespace
{
/** JUCE's own stream form of a tree, to check sizes independently of the codec. */
size_t streamSize (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getDataSize();
}

// Wraps arbitrary bytes in an otherwise well-formed node without going through encodeTypedUi, so a
// refusal by decodeTypedUi comes from the bytes and not from the node around them.
juce::ValueTree blobOf (const std::vector<std::uint8_t>& bytes)
{
    return juce::ValueTree ("UI_BLOB", {{"encoding", "juce-valuetree-1"},
                                        {"data", juce::Base64::toBase64 (bytes.data(), bytes.size())}});
}

// Takes the data text as it stands and does not encode it, which lets a row hold text that is not
// proper Base64.
juce::ValueTree blobWithData (const juce::String& data)
{
    return juce::ValueTree ("UI_BLOB", {{"encoding", "juce-valuetree-1"}, {"data", data}});
}

std::vector<std::uint8_t> streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    // The stream owns its buffer and frees it on return, so the bytes are copied out into the
    // vector.
    return {p, p + out.getDataSize()};
}

/** The stream form of a "UI" tree with one int property per name, written byte by byte as
    ValueTree::writeToStream writes it, so the names never become JUCE identifiers here. */
std::vector<std::uint8_t> streamWithNames (const std::vector<std::string>& names)
{
    std::vector<std::uint8_t> out;
    // A name ends at its zero byte and carries no length, so a name passed here must not contain a
    // zero itself.
    const auto text = [&out] (const std::string& s)
    {
        out.insert (out.end(), s.begin(), s.end());
        out.push_back (0);
    };
    // Writes a count as one length byte followed by that many bytes, lowest first, with no
    // superfluous high zeros. For example 300 becomes 2, 0x2C, 0x01, and 0 becomes the single byte
    // 0 because the loop adds no digits.
    const auto compressed = [&out] (std::uint32_t v)
    {
        std::vector<std::uint8_t> digits;
        for (; v > 0; v >>= 8)
            digits.push_back ((std::uint8_t) v);
        out.push_back ((std::uint8_t) digits.size());
        out.insert (out.end(), digits.begin(), digits.end());
    };
    text ("UI");
    compressed ((std::uint32_t) names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        text (names[i]);
        compressed (5); // an int: its marker and four bytes
        out.push_back (1);
        // The property's index is its value, written lowest byte first: index 258 gives 2, 1, 0,
        // 0.
        for (int b = 0; b < 4; ++b)
            out.push_back ((std::uint8_t) (i >> (8 * b)));
    }
    compressed (0); // no children
    return out;
}

// The root counts as level 1, so the loop starts at 2: nested (1) is a bare root and nested (16)
// adds fifteen descendants in a chain.
juce::ValueTree nested (int depth)
{
    juce::ValueTree root ("UI");
    auto node = root;
    for (int d = 2; d <= depth; ++d)
    {
        juce::ValueTree child ("N");
        node.appendChild (child, nullptr);
        // A ValueTree is a handle to a shared node, so moving this handle down the chain leaves
        // the root in place and the next child is added to the deepest node.
        node = child;
    }
    return root;
}

// The count includes the root, so 256 nodes means 255 direct children. The tree stays two levels
// deep and cannot meet the depth limit first.
juce::ValueTree withNodes (int count)
{
    juce::ValueTree root ("UI");
    for (int i = 1; i < count; ++i)
        root.appendChild (juce::ValueTree ("N"), nullptr);
    return root;
}

/** `count` values in all: a few properties on the root and on a child, the rest the elements of
    an array on the child (names stay within their own limit). */
juce::ValueTree withValues (int count)
{
    juce::ValueTree root ("UI");
    juce::ValueTree child ("N");
    for (int i = 0; i < 8; ++i)
        root.setProperty ("p" + juce::String (i), i, nullptr);
    juce::Array<juce::var> elements;
    // Starts at 10 because ten values exist without the elements: p0 to p7 on the root, then p8
    // and the array itself on the child. A count of 4096 therefore adds 4086 elements; a count
    // below 10 would still give ten values.
    for (int i = 10; i < count; ++i)
        elements.add (i);
    child.setProperty ("p8", 8, nullptr);
    child.setProperty ("array", elements, nullptr);
    root.appendChild (child, nullptr);
    return root;
}

// Wraps the integer 1 in the given number of single-element arrays; with 0 levels the result is
// the plain integer.
juce::var nestedArrays (int levels)
{
    juce::var value (1);
    for (int i = 0; i < levels; ++i)
        value = juce::var (juce::Array<juce::var>{value});
    return value;
}

juce::ValueTree withProperty (const juce::var& value)
{
    return juce::ValueTree ("UI", {{"v", value}});
}

juce::String rawUtf8 (std::initializer_list<std::uint8_t> bytes)
{
    const std::vector<char> chars (bytes.begin(), bytes.end());
    return qb::test::rawBytesString ({chars.data(), chars.size()});
}

/** A "UI" tree whose stream form is exactly `total` bytes: one string property. */
juce::ValueTree ofStreamSize (int total)
{
    // The 13 bytes around the text are: "UI" and its zero (3), property count (2), "v" and its
    // zero (2), value size (3), string marker (1), the text's zero (1) and child count (1). A
    // total of 65536 thus needs 65523 letters. The sum holds only while the value size, which is
    // the text length plus 2, fits in exactly two bytes.
    return withProperty (juce::String::repeatedString ("a", total - 13));
}
} // namespace

TEST (TypedUiCodec, EmptyUiTreeEncodesToFiveBytesAndRoundTrips)
{
    juce::ValueTree blob;
    ASSERT_EQ (encodeTypedUi (juce::ValueTree ("UI"), blob), kStatusOk);
    EXPECT_EQ (blob.getType().toString(), "UI_BLOB");
    ASSERT_EQ (blob.getNumProperties(), 2);
    EXPECT_EQ (blob.getPropertyName (0).toString(), "encoding");
    EXPECT_EQ (blob["encoding"].toString(), "juce-valuetree-1");
    // Decodes to 'U', 'I', the terminating zero, a property count of 0 and a child count of 0.
    EXPECT_EQ (blob["data"].toString(), "VUkAAAA=");
    EXPECT_EQ (blob.getNumChildren(), 0);

    juce::ValueTree decoded;
    ASSERT_EQ (decodeTypedUi (blob, decoded), kStatusOk);
    EXPECT_TRUE (strictlyEqual (decoded, juce::ValueTree ("UI")));
}

TEST (TypedUiCodec, EveryValueKindRoundTripsWithItsOwnType)
{
    // Values that are easily confused sit side by side: int and int64, bool and int, empty string
    // and void, negative zero. The int64 needs more than 32 bits, and the binary data passes its
    // length explicitly because its first byte is zero.
    juce::ValueTree ui ("UI", {{"int", 7},
                               {"int64", juce::var ((juce::int64) 1 << 40)},
                               {"yes", true},
                               {"no", false},
                               {"double", -0.0},
                               {"text", juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb5")},
                               {"empty", ""},
                               {"void", juce::var()},
                               {"blob", juce::var (juce::MemoryBlock ("\0\1\2", 3))},
                               {"array", juce::var (juce::Array<juce::var>{1, "two", 3.5, juce::var()})},
                               {"nested", nestedArrays (16)}});
    ui.appendChild (juce::ValueTree ("QuillbrookDelayPreset", {{"name", "x"}}), nullptr);
    // getChild returns a handle to the node already in the tree, so this append changes ui and
    // gives it a third level.
    ui.getChild (0).appendChild (juce::ValueTree ("Deeper"), nullptr);

    juce::ValueTree blob, decoded, again;
    ASSERT_EQ (encodeTypedUi (ui, blob), kStatusOk);
    ASSERT_EQ (decodeTypedUi (blob, decoded), kStatusOk);
    EXPECT_TRUE (strictlyEqual (decoded, ui));

    // Encoding the decoded tree must give the same text, so saving again after a load does not
    // alter the data.
    ASSERT_EQ (encodeTypedUi (decoded, again), kStatusOk);
    EXPECT_EQ (again["data"].toString(), blob["data"].toString());

    // The bytes are JUCE's own stream form, array encoding included.
    juce::MemoryOutputStream bytes;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, blob["data"].toString()));
    EXPECT_EQ (bytes.getMemoryBlock(), juce::MemoryBlock (streamOf (ui).data(), streamSize (ui)));
}

TEST (TypedUiCodec, LimitsAreEnforcedByAllThreeFunctions)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Row
    {
        const char* label;
        // The tree is built when its row is reached, so the rows share no nodes.
        std::function<juce::ValueTree()> make;
        bool valid;
        bool writtenAsIs = true; // false where JUCE's writer normalises the value (UTF-8, objects)
    };
    // Limits come in pairs, one row on the last accepted value and one just past it. In the array
    // row, withValues (4091) gains a property holding five elements; the property counts as one
    // value and its elements as five, which makes 4097.
    const Row rows[]{
        {"invalid tree", [] { return juce::ValueTree(); }, false},
        {"root type other than UI", [] { return juce::ValueTree ("EQ"); }, false},
        {"depth 16", [] { return nested (16); }, true},
        {"depth 17", [] { return nested (17); }, false},
        {"256 nodes", [] { return withNodes (256); }, true},
        {"257 nodes", [] { return withNodes (257); }, false},
        {"4096 values", [] { return withValues (4096); }, true},
        {"4097 values", [] { return withValues (4097); }, false},
        {"array elements count as values",
         []
         {
             auto t = withValues (4091);
             t.setProperty ("array", juce::Array<juce::var>{1, 2, 3, 4, 5}, nullptr);
             return t;
         },
         false},
        {"256-byte name",
         [] {
             return juce::ValueTree ("UI", {{juce::String::repeatedString ("n", 256), 1}});
         },
         true},
        {"257-byte name",
         [] {
             return juce::ValueTree ("UI", {{juce::String::repeatedString ("n", 257), 1}});
         },
         false},
        {"257-byte child type",
         []
         { return juce::ValueTree ("UI", {}, {juce::ValueTree (juce::String::repeatedString ("n", 257))}); },
         false},
        {"stream of exactly 65536 bytes", [] { return ofStreamSize (65536); }, true},
        {"stream of 65537 bytes", [] { return ofStreamSize (65537); }, false},
        {"string of 65535 bytes", [] { return withProperty (juce::String::repeatedString ("s", 65535)); },
         false},
        {"binary of 65536 bytes", [] { return withProperty (juce::MemoryBlock (65536, true)); }, false},
        {"unpaired surrogate in UTF-8",
         [] {
             return withProperty (rawUtf8 ({'a', 0xED, 0xA0, 0x80}));
         },
         false},
        {"overlong UTF-8",
         [] {
             return withProperty (rawUtf8 ({0xC0, 0xAF}));
         },
         false, false},
        {"code point above U+10FFFF",
         [] {
             return withProperty (rawUtf8 ({0xF4, 0x90, 0x80, 0x80}));
         },
         false},
        {"NaN double", [nan] { return withProperty (nan); }, false},
        {"infinite double", [] { return withProperty (std::numeric_limits<double>::infinity()); }, false},
        {"64-bit integer", [] { return withProperty ((juce::int64) -5); }, true},
        {"boolean", [] { return withProperty (true); }, true},
        {"binary data", [] { return withProperty (juce::MemoryBlock (100, true)); }, true},
        {"16 nested arrays", [] { return withProperty (nestedArrays (16)); }, true},
        {"17 nested arrays", [] { return withProperty (nestedArrays (17)); }, false},
        {"object value", [] { return withProperty (new juce::DynamicObject()); }, false, false},
        {"undefined value", [] { return withProperty (juce::var::undefined()); }, false, false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto tree = row.make();
        // The validator and the encoder must agree on the same tree, so a limit changed in just
        // one of them shows up here.
        EXPECT_EQ (validateTypedUi (tree), row.valid ? kStatusOk : kStatusStructure);

        juce::ValueTree blob ("UNTOUCHED");
        EXPECT_EQ (encodeTypedUi (tree, blob), row.valid ? kStatusOk : kStatusStructure);

        if (row.valid)
        {
            juce::ValueTree decoded;
            // Stops the test on failure, since comparing a tree that was not decoded would say
            // nothing.
            ASSERT_EQ (decodeTypedUi (blob, decoded), kStatusOk);
            EXPECT_TRUE (strictlyEqual (decoded, tree));
        }
        else
        {
            EXPECT_EQ (blob.getType().toString(), "UNTOUCHED");

            // The same bytes handed to the reader are refused too (JUCE can write them).
            if (row.writtenAsIs && tree.isValid() && !tree.hasType ("EQ") && streamSize (tree) <= 65536)
            {
                // Rows get here only if their stream still breaks the rule they name. Normalised
                // values would be read as something else, and an invalid tree has no content to
                // write. Streams above 65536 bytes and the "EQ" root are left out of this step
                // too.
                juce::ValueTree decoded ("UNTOUCHED");
                EXPECT_EQ (decodeTypedUi (blobOf (streamOf (tree)), decoded), kStatusStructure);
                EXPECT_EQ (decoded.getType().toString(), "UNTOUCHED");
            }
        }
    }

    // Confirms the 13-byte sum in ofStreamSize against JUCE's own writer; without it the two
    // stream size rows could miss the limit unnoticed.
    EXPECT_EQ (streamSize (ofStreamSize (65536)), 65536u);
}

TEST (TypedUiCodec, ReaderRefusesMalformedBlobNodes)
{
    // Rows capture this handle, and copying a handle does not copy the node. They call createCopy
    // before changing anything, so the node keeps its content for the last check.
    const auto valid = blobWithData ("VUkAAAA=");

    struct Row
    {
        const char* label;
        std::function<juce::ValueTree()> make;
    };
    // Most rows change one thing in the valid node. The missing data row still has two properties,
    // so counting them is not enough. The over-long text is 87388 characters, one group of four
    // more than the 87384 that 65536 bytes need. In the padding row the final B sets a bit that
    // belongs to no output byte.
    const Row rows[]{
        {"invalid node", [] { return juce::ValueTree(); }},
        {"other type",
         [valid]
         {
             auto b = valid.createCopy();
             return juce::ValueTree ("UI_BLOBX", {{"encoding", b["encoding"]}, {"data", b["data"]}});
         }},
        {"third property", [valid] { return valid.createCopy().setProperty ("extra", 1, nullptr); }},
        {"a child",
         [valid]
         {
             auto b = valid.createCopy();
             b.appendChild (juce::ValueTree ("UI"), nullptr);
             return b;
         }},
        {"other encoding tag",
         [valid] { return valid.createCopy().setProperty ("encoding", "juce-valuetree-2", nullptr); }},
        {"encoding not a string",
         [valid] { return valid.createCopy().setProperty ("encoding", 1, nullptr); }},
        {"data not a string", [valid] { return valid.createCopy().setProperty ("data", 5, nullptr); }},
        {"missing data",
         [] {
             return juce::ValueTree ("UI_BLOB", {{"encoding", "juce-valuetree-1"}, {"other", "VUkAAAA="}});
         }},
        {"empty data", [] { return blobWithData (""); }},
        {"data past the length limit",
         [] { return blobWithData (juce::String::repeatedString ("AAAA", 87388 / 4)); }},
        {"length not a multiple of 4", [] { return blobWithData ("VUkAAAA"); }},
        {"non-zero padding bits", [] { return blobWithData ("VUkAAAB="); }},
        {"= before the padding", [] { return blobWithData ("VU=AAAA="); }},
        {"character outside the alphabet", [] { return blobWithData ("VUkA*AA="); }},
        {"white space", [] { return blobWithData ("VUkA AA="); }},
        {"line break", [] { return blobWithData ("VUkA\nAA="); }},
        {"URL-safe alphabet", [] { return blobWithData ("VUk_AAA="); }},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        juce::ValueTree out ("UNTOUCHED");
        EXPECT_EQ (decodeTypedUi (row.make(), out), kStatusStructure);
        EXPECT_EQ (out.getType().toString(), "UNTOUCHED");
    }

    juce::ValueTree out;
    // The unchanged node must decode, which shows that the rows above were refused for what they
    // changed.
    EXPECT_EQ (decodeTypedUi (valid, out), kStatusOk);
}

TEST (TypedUiCodec, ReaderRefusesBytesThatAreNotOneCanonicalTree)
{
    using Bytes = std::vector<std::uint8_t>;
    // A complete stream with one more byte: the tree in front is well formed, so only a check that
    // the input was used up can refuse it.
    auto extra = streamOf (juce::ValueTree ("UI", {{"a", 1}}));
    extra.push_back (0);

    struct Row
    {
        const char* label;
        Bytes bytes;
    };
    // Bytes follow the stream order: type name, property count, then name, value size, marker and
    // payload per property, and last the child count. In the marker 9 row, 1, 1 is one property,
    // 'a', 0 its name, 1, 1 a value of one byte, 9 the marker and 0 no children. A value size of 0
    // is void, as in the repeated name row. The top bit of a count's length byte is its sign,
    // hence 0x81.
    const Row rows[]{
        {"trailing byte", extra},
        {"count with a superfluous zero byte", {'U', 'I', 0, 1, 0, 0}},
        {"count with the sign flag", {'U', 'I', 0, 0x81, 1, 0}},
        {"count of five bytes", {'U', 'I', 0, 5, 1, 0, 0, 0, 0, 0}},
        {"repeated property name", {'U', 'I', 0, 1, 2, 'a', 0, 0, 'a', 0, 0, 0}},
        {"value marker 9", {'U', 'I', 0, 1, 1, 'a', 0, 1, 1, 9, 0}},
        {"int with the wrong size", {'U', 'I', 0, 1, 1, 'a', 0, 1, 4, 1, 0, 0, 0, 0}},
        {"string without its zero", {'U', 'I', 0, 1, 1, 'a', 0, 1, 3, 5, 'x', 'y', 0}},
        {"string with overlong UTF-8", {'U', 'I', 0, 1, 1, 'a', 0, 1, 4, 5, 0xC0, 0xAF, 0}},
        {"string with a surrogate", {'U', 'I', 0, 1, 1, 'a', 0, 1, 5, 5, 0xED, 0xA0, 0x80, 0}},
        {"string with a zero inside", {'U', 'I', 0, 1, 1, 'a', 0, 1, 4, 5, 'x', 0, 0, 0}},
        {"NaN double", {'U', 'I', 0, 1, 1, 'a', 0, 1, 9, 4, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F, 0}},
        {"array ending before its payload", {'U', 'I', 0, 1, 1, 'a', 0, 1, 5, 7, 1, 1, 0, 0, 0}},
        {"array count beyond its payload", {'U', 'I', 0, 1, 1, 'a', 0, 1, 3, 7, 1, 5, 0}},
        {"value size beyond the data", {'U', 'I', 0, 1, 1, 'a', 0, 2, 0xFF, 0xFF, 8}},
        {"property count beyond the data", {'U', 'I', 0, 2, 0xFF, 0x0F}},
        {"child count beyond the data", {'U', 'I', 0, 0, 1, 200}},
        {"root type not UI", {'E', 'Q', 0, 0, 0}},
        {"empty type name", {0, 0, 0}},
        {"missing child count", {'U', 'I', 0, 0}},
        {"name without its zero", {'U', 'I'}},
        {"child type with invalid UTF-8", {'U', 'I', 0, 0, 1, 1, 0xFF, 0, 0, 0}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        juce::ValueTree out ("UNTOUCHED");
        EXPECT_EQ (decodeTypedUi (blobOf (row.bytes), out), kStatusStructure);
        EXPECT_EQ (out.getType().toString(), "UNTOUCHED");
    }
}

// Checks both the refusal and its cost: a reader that pooled the names first and refused
// afterwards would return the right status but fail the time bound.
TEST (TypedUiCodec, TreesOfMoreDistinctNamesThanAnyUiUsesAreRefusedBeforeTheirNamesArePooled)
{
    // JUCE keeps every identifier in one sorted pool and inserts each new name into it, so names
    // that each sort first cost time in the square of their number: a session's UI trees within
    // their other limits (24 trees of 3500 distinct names) took seconds to read.
    std::vector<std::vector<std::uint8_t>> streams;
    for (int t = 0; t < 24; ++t)
    {
        std::vector<std::string> names;
        for (int i = 3500; i > 0; --i)
            names.push_back ("q" + std::to_string (9000000 - t * 3500 - (3501 - i)));
        streams.push_back (streamWithNames (names));
    }

    // Streams and output trees are made before the clock starts; the timed part still includes the
    // Base64 encoding in blobOf.
    std::vector<juce::ValueTree> decoded (streams.size());
    const auto start = std::chrono::steady_clock::now();
    for (size_t t = 0; t < streams.size(); ++t)
        EXPECT_EQ (decodeTypedUi (blobOf (streams[t]), decoded[t]), kStatusStructure);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT (elapsed.count(), 2.0); // Debug JUCE under the sanitizers
#else
    // This is elapsed time, not processor time, so a heavily loaded machine counts against the
    // bound.
    EXPECT_LT (elapsed.count(), 0.25);
#endif

    // A tree of as many distinct names as the limit allows reads.
    std::vector<std::string> names;
    // One fewer property than the limit, because the type name "UI" takes a place as well. Adding
    // one more name below goes past the limit and must be refused.
    for (int i = 0; i < kUiMaxNames - 1; ++i)
        names.push_back ("p" + std::to_string (i));
    juce::ValueTree tree;
    EXPECT_EQ (decodeTypedUi (blobOf (streamWithNames (names)), tree), kStatusOk);
    EXPECT_EQ (tree.getNumProperties(), kUiMaxNames - 1);
    names.push_back ("one more");
    EXPECT_EQ (decodeTypedUi (blobOf (streamWithNames (names)), tree), kStatusStructure);
}
