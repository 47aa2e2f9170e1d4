/*
 * Keeps the factory settings as rows of plain values and translates a position in such a row into
 * a parameter identifier. The helper writes each row in the same order that the lookup decodes, so
 * the two must change together. A preset can be applied by pairing value i of a row with
 * identifier i.
 */
#include "modules/attack/FactoryPresets.h"

#include "modules/attack/ParameterLayout.h"

namespace qb::attack
{
namespace
{
/** Attack and sustain of each band, then the splits and mix; sensitivities 0.5, switches on. */
constexpr FactoryPreset preset (const char* name, float a0, float s0, float a1, float s1, float a2, float s2,
                                float a3, float s3, float split1, float split2, float split3, float mix)
{
    // Band b starts at slot 4b: a2 lands in slot 8 and that band's switch in slot 11.
    return {name, {a0,   s0,   0.5f, 1.0f, a1,   s1,   0.5f,   1.0f,   a2,     s2,
                   0.5f, 1.0f, a3,   s3,   0.5f, 1.0f, split1, split2, split3, mix}};
}
} // namespace

// Too few rows would still compile, leaving entries with a null name and zeros.
const FactoryPreset kFactoryPresets[kNumFactoryPresets]{
    preset ("Flat", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 150.0f, 800.0f, 5000.0f, 1.0f),
    preset ("Kick Punch", 0.6f, -0.2f, 0.35f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 150.0f, 800.0f, 5000.0f, 1.0f),
    preset ("Snare Crack", 0.0f, 0.0f, 0.35f, 0.0f, 0.5f, -0.1f, 0.2f, 0.0f, 150.0f, 800.0f, 5000.0f, 1.0f),
    preset ("Drum Bus Punch", 0.3f, -0.15f, 0.3f, -0.15f, 0.3f, -0.15f, 0.3f, -0.15f, 150.0f, 800.0f, 5000.0f,
            1.0f),
    preset ("Tighten Room", 0.0f, -0.5f, 0.0f, -0.5f, 0.0f, -0.5f, 0.0f, -0.5f, 150.0f, 800.0f, 5000.0f,
            1.0f),
    preset ("More Room", 0.0f, 0.4f, 0.0f, 0.4f, 0.0f, 0.4f, 0.0f, 0.4f, 150.0f, 800.0f, 5000.0f, 1.0f),
    preset ("Soften Hits", -0.25f, 0.0f, -0.25f, 0.0f, -0.25f, 0.0f, -0.25f, 0.0f, 150.0f, 800.0f, 5000.0f,
            1.0f),
    preset ("Bass Definition", 0.0f, 0.1f, 0.4f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f, 100.0f, 800.0f, 5000.0f, 1.0f),
    preset ("Acoustic Pick", 0.0f, 0.0f, 0.0f, 0.0f, -0.2f, 0.0f, -0.15f, 0.0f, 150.0f, 800.0f, 5000.0f,
            1.0f),
    preset ("Gentle Glue", 0.2f, -0.1f, 0.2f, -0.1f, 0.2f, -0.1f, 0.2f, -0.1f, 150.0f, 800.0f, 5000.0f, 0.5f),
};

const char* presetParameterId (int index) noexcept
{
    // Keeps the array lookups below in bounds.
    if (index < 0 || index >= kNumPresetValues)
        return "";
    // Index 17 gives kSplitIds[1].
    if (index >= 16)
        return index == 19 ? kMixId : kSplitIds[index - 16];

    // Index 13 gives band 3, remainder 1: the highest band's sustain.
    const auto band = index / 4;
    switch (index % 4)
    {
        case 0:
            return kAttackIds[band];
        case 1:
            return kSustainIds[band];
        case 2:
            return kSensIds[band];
        default:
            return kOnIds[band];
    }
}

} // namespace qb::attack
