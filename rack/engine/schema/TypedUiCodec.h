#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace qb::rack::schema
{
/** Limits of a module UI tree kept in the session. The writer measures against them before
    writing a byte; the reader scans against them before building a tree. */
inline constexpr int kUiMaxDepth = 16; ///< the root is at depth 1
inline constexpr int kUiMaxNodes = 256;
inline constexpr int kUiMaxValues = 4096;     ///< property values and array elements together
inline constexpr int kUiMaxValueNesting = 32; ///< node depth + array depth
inline constexpr int kUiMaxArrayDepth = 15;   ///< array depth an array may stand at
inline constexpr int kUiMaxNameBytes = 256;
/** Distinct type and property names in one tree. JUCE pools every name it reads (a sorted global
    list, so many new names cost time in the square of their number); a module's UI uses a few
    dozen. */
inline constexpr int kUiMaxNames = 256;
inline constexpr int kUiMaxStringBytes = 65534;
inline constexpr int kUiMaxBinaryBytes = 65535;
inline constexpr int kUiMaxEncodedBytes = 65536; ///< whole tree, and every node and value in it
inline constexpr int kUiMaxBase64Chars = 87384;

/** 0 when the tree's type is "UI" and it lies within the limits above; 1 otherwise. */
std::int32_t validateTypedUi (const juce::ValueTree& tree);

/** Writes the tree as a "UI_BLOB" node {"encoding": "juce-valuetree-1", "data": Base64 of its
    binary stream form}. 0 with `out` set; 1 with `out` untouched when the tree is out of limits.
    Never grows a buffer beyond the size limit. */
std::int32_t encodeTypedUi (const juce::ValueTree& tree, juce::ValueTree& out);

/** Reads a "UI_BLOB" node. Accepts only canonical Base64 of exactly one in-limit "UI" tree whose
    re-encoding reproduces the bytes; 0 with `out` set, 1 with `out` untouched otherwise. The
    bytes are scanned before JUCE's reader ever sees them. */
std::int32_t decodeTypedUi (const juce::ValueTree& blob, juce::ValueTree& out);
} // namespace qb::rack::schema
