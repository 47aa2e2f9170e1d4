#pragma once

#include "rack/engine/schema/SessionState.h"

#include <vector>

namespace qb::rack::runtime
{
/** Table indices of an identity's own parameters (its power switch excluded), ascending; the
    order of the kind's parameter layout. Empty for an invalid identity. */
std::vector<int> nativeIndices (schema::Identity identity, const schema::DescriptorTable& table);

/** The identity's values as a native "PARAMETERS" tree: one "PARAM" {"id", "value"} per own
    parameter in layout order, "value" the stored float widened to a double. A tree without
    children for an invalid identity. Message or host state thread; no locks. */
juce::ValueTree nativeStateForCapture (const schema::SessionState& session, schema::Identity identity,
                                       const schema::DescriptorTable& table);

/** Writes a native tree into the identity's scalars, all or nothing: the tree must name every own
    parameter exactly once (any order) with a value valid for its descriptor, as a number or as
    C-locale decimal text with nothing before or after it. Nothing is clamped or snapped; the
    power switch is never touched. False with the session unchanged otherwise. */
bool projectNativeCapture (const juce::ValueTree& tree, schema::Identity identity,
                           const schema::DescriptorTable& table, schema::SessionState& session);
} // namespace qb::rack::runtime
