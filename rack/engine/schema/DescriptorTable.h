#pragma once

#include "rack/engine/schema/ScalarDescriptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace qb::rack::schema
{
/** Builds the 4177-entry table from the nine kinds' parameter layouts. Returns 0 and fills
    `table` on success; returns 1 and leaves `table` untouched when a layout does not have its
    kind's parameter count, holds a parameter that is not ranged, a block misses its fixed end,
    or two entries share a host identifier.

    Costly (it instantiates every layout in a throwaway processor); never on the audio thread.
    Callers that only need to compare against the table use referenceDescriptorTable(). */
int buildNativeDescriptorTable (DescriptorTable& table);

namespace detail
{
using LayoutFunction = juce::AudioProcessorValueTreeState::ParameterLayout (*)();

/** The build over the given layout functions, indexed by ModuleType value. The real build passes
    the nine kinds' own; tests pass altered ones to show that a layout of the wrong size fails. */
int buildDescriptorTableFrom (const std::array<LayoutFunction, 9>& layouts, DescriptorTable& table);
} // namespace detail

/** The table built once per process and kept read-only until exit, or null when the build
    failed. The first call builds it (thread-safe: concurrent first callers wait for that one
    build); later calls are a pointer read. Never call it first on the audio thread. */
const DescriptorTable* referenceDescriptorTable();

/** Lowest index whose host identifier equals `hostId` exactly, or -1. Linear scan. */
int findDescriptorIndex (const DescriptorTable& table, juce::StringRef hostId);

/** True when no two entries share a host identifier. */
bool descriptorHostIdsUnique (const DescriptorTable& table);

/** Whether the float with bit pattern `bits` may stand at `descriptor`: finite, and for a boolean
    within 0..1, for a discrete parameter a whole number 0..numSteps-1, otherwise within the range
    (both ends included). Nothing is clamped or snapped. Pure, any thread. */
bool scalarBitsValid (std::uint32_t bits, const ScalarDescriptor& descriptor) noexcept;
} // namespace qb::rack::schema
