#pragma once

// Identifiers of the Attack's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace qb::attack
{
/** Parameter identifiers by band, 0 (lowest) to 3 (highest); shared with the processor's factory
    presets and the editor's band cards. */
inline constexpr const char* kAttackIds[4]{"b0Attack", "b1Attack", "b2Attack", "b3Attack"};
inline constexpr const char* kSustainIds[4]{"b0Sustain", "b1Sustain", "b2Sustain", "b3Sustain"};
inline constexpr const char* kSensIds[4]{"b0Sens", "b1Sens", "b2Sens", "b3Sens"};
inline constexpr const char* kOnIds[4]{"b0On", "b1On", "b2On", "b3On"};

/** Crossover identifiers, lowest crossover first. */
inline constexpr const char* kSplitIds[3]{"split1", "split2", "split3"};

/** The global identifiers, after the crossovers. */
inline constexpr const char* kMixId = "mix";
inline constexpr const char* kBypassId = "bypass";
} // namespace qb::attack
