#include "foundation/directory/InstanceName.h"

namespace qb::directory
{
namespace
{
bool breaksTheLine (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

/** The embeddings, overrides and isolates (and their pops) of the bidirectional algorithm: each
    reorders the text after it until its pop, past the end of the name where it has none. The
    direction marks (U+200E, U+200F, U+061C) are kept: they reorder nothing by themselves and
    place the punctuation and digits of names that mix scripts. */
bool reordersText (juce::juce_wchar c) noexcept
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
} // namespace

juce::String typedInstanceName (const juce::String& typed)
{
    juce::String name;
    name.preallocateBytes (
        (size_t) juce::jmin (typed.getNumBytesAsUTF8(), (size_t) 4 * kMaxInstanceNameLength));

    // Leading white space never counts towards the length.
    auto p = typed.getCharPointer();
    while (!p.isEmpty() &&
           (juce::CharacterFunctions::isWhitespace (*p) || breaksTheLine (*p) || reordersText (*p)))
        ++p;

    for (int count = 0; !p.isEmpty() && count < kMaxInstanceNameLength;)
    {
        const auto c = p.getAndAdvance();
        if (reordersText (c))
            continue;
        name += breaksTheLine (c) ? juce::juce_wchar (' ') : c;
        ++count;
    }
    return name.trim();
}
} // namespace qb::directory
