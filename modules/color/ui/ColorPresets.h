#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace qb::color
{
class PluginProcessor;

/** The Color editor's factory starting points and the preset box's stepping. Message thread. */
namespace presets
{
/** One factory preset in plain parameter values; style 0 Preamp, 1 Tube, 2 Tape. */
struct Preset
{
    const char* name;
    int style;
    float drive;
    float character;
    float dynamics;
    float tone;
    float mix;
    bool dynamicsOn;
};

inline constexpr int kCount = 8;

/** The presets in preset-box order (box ids 1 to 8). */
const std::array<Preset, kCount>& factory();

/** The preset-box item texts, in id order. */
juce::StringArray names();

/** The id "<" selects from `id` (0 = nothing selected): id − 1 from 2 on, else the last. */
int previousId (int id) noexcept;

/** The id ">" selects from `id` (0 = nothing selected): the next, wrapping to the first. */
int nextId (int id) noexcept;

/** Applies preset `id` (1 to 8) as one restore: every parameter but Bypass back to its default,
    then the preset's seven values. Bypass stays as it is: a user comparing with it on keeps the
    comparison. False (and nothing changed) for another id, an invalid state copy or a
    restore the source refuses. */
bool apply (PluginProcessor& processor, int id);

/** The id (1 to 8) of the first preset whose values the module holds: every value apply sets,
    except Bypass (a comparison switch, not part of a sound), within a ten-thousandth of its
    range; 0 when the values differ from every preset. Lock-free reads. */
int loadedId (const PluginProcessor& processor);

} // namespace presets
} // namespace qb::color
