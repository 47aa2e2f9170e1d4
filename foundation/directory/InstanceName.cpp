#include "foundation/directory/InstanceName.h"

namespace qb::directory
{
namespace
{
bool breaksTheLine (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}
} // namespace

juce::String typedInstanceName (const juce::String& typed)
{
    juce::String name;
    name.preallocateBytes (
        (size_t) juce::jmin (typed.getNumBytesAsUTF8(), (size_t) 4 * kMaxInstanceNameLength));

    // Leading white space never counts towards the length.
    auto p = typed.getCharPointer();
    while (!p.isEmpty() && (juce::CharacterFunctions::isWhitespace (*p) || breaksTheLine (*p)))
        ++p;

    for (int count = 0; !p.isEmpty() && count < kMaxInstanceNameLength; ++count)
    {
        const auto c = p.getAndAdvance();
        name += breaksTheLine (c) ? juce::juce_wchar (' ') : c;
    }
    return name.trim();
}
} // namespace qb::directory
