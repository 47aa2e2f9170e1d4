#pragma once

#include <cstddef>
#include <cstdint>

namespace qb::text
{
/** Decodes `size` bytes of strict UTF-8 and hands every code point to `accept`, which returns
    false to refuse it. False at the first malformed sequence (a stray continuation byte, a lead
    byte of no sequence, a sequence cut off by the end, an overlong form, a surrogate, anything
    above U+10FFFF) or refused code point; true when every byte was read. Never reads past
    `size`. Pure; any thread, real-time safe. */
template<typename Accept>
constexpr bool forEachUtf8CodePoint (const std::uint8_t* bytes, std::size_t size, Accept&& accept) noexcept
{
    std::size_t i = 0;

    while (i < size)
    {
        const auto lead = bytes[i];
        std::uint32_t codePoint = lead, minimum = 0;
        std::size_t extra = 0;

        if (lead >= 0x80)
        {
            if (lead >= 0xC2 && lead <= 0xDF)
                extra = 1, codePoint = lead & 0x1Fu, minimum = 0x80;
            else if (lead >= 0xE0 && lead <= 0xEF)
                extra = 2, codePoint = lead & 0x0Fu, minimum = 0x800;
            else if (lead >= 0xF0 && lead <= 0xF4)
                extra = 3, codePoint = lead & 0x07u, minimum = 0x10000;
            else
                return false;

            if (size - i <= extra)
                return false;

            for (std::size_t k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + k];
                if (next < 0x80 || next > 0xBF)
                    return false;
                codePoint = (codePoint << 6) | (next & 0x3Fu);
            }

            if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                return false;
        }

        if (!accept (codePoint))
            return false;

        i += extra + 1;
    }
    return true;
}

/** True when the code point may stand in an XML 1.0 document (tab, line feed, carriage return,
    and everything from U+0020 but surrogates, U+FFFE and U+FFFF). */
constexpr bool isXmlCharacter (std::uint32_t c) noexcept
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace qb::text
