#pragma once

#include <cstdint>

namespace qb::rack::presets::detail
{
/** Byte limit of a chain preset file (2 MiB), inclusive. */
inline constexpr std::uint64_t kChainPresetMaxBytes = 2097152;

/** One forward pass over untrusted bytes before any XML parser sees them: well-formed UTF-8 of
    XML characters only; an optional strict declaration (version 1.0, encoding UTF-8, standalone),
    white space allowed before it; comments, elements and attributes only (no doctype, CDATA,
    processing instruction or text); checked references; unique attribute names; at most 64 open
    elements and 32,768 elements and attributes; exactly one root element, closed. Pure; any
    thread. */
bool preflightChainPresetXml (const char* data, std::uint64_t size);
} // namespace qb::rack::presets::detail
