#pragma once

namespace qb::attack
{
/** One factory setting: plain values for the 20 parameters that presets set (see presetParameterId). */
struct FactoryPreset
{
    const char* name;
    float values[20];
};

inline constexpr int kNumFactoryPresets = 10;
inline constexpr int kNumPresetValues = 20;

/** The ten factory settings, "Flat" first. Every one sets all sensitivities to 0.5 and all band
    switches on; the module's bypass is never part of a preset. */
extern const FactoryPreset kFactoryPresets[kNumFactoryPresets];

/** The parameter identifier of value `index` (0..19) of a preset: per band attack, sustain,
    sensitivity and on (band 0 first), then split1, split2, split3 and mix. */
const char* presetParameterId (int index) noexcept;

} // namespace qb::attack
