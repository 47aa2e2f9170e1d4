#pragma once

#include "modules/delay/RawValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <string_view>

namespace qbdelay_m3
{
/** A user preset: its name and 23 of the 24 values (the bypass is never stored or applied). */
struct UserPreset
{
    juce::String name;
    RawValues values;
};

/** One of the six compiled-in presets. */
struct FactoryPreset
{
    const char* name;
    RawValues values;
};

inline constexpr int kNumFactoryPresets = 6;

/** Largest preset file that is read, in bytes. */
inline constexpr std::size_t kMaxPresetFileBytes = 65536;

/** The six factory presets, built once on first use (thread-safe) and never changed. */
const FactoryPreset* factoryPresets();

/** A user preset's file is its name and this. */
inline constexpr std::string_view kUserPresetExtension = ".qbdelaypreset";

/** The name a new preset is saved under: `typed` checked by the portable preset-name rule that
    chain presets follow too (qb::text::portablePresetName, so one name is valid for both or for
    neither, but for the factory presets' names below) and trimmed of surrounding white space. A
    factory preset's name is refused, as the menu would list it twice. On failure `name` is
    untouched and the message says what to change. */
juce::Result newPresetName (const juce::String& typed, juce::String& name);

/** Whether `name` (trimmed) is a factory preset's name, compared as preset names are: by the
    portable rule's key, so letter case and Unicode form aside ("mono SLAPBACK" is "Mono
    slapback"). Any thread. */
bool isFactoryPresetName (const juce::String& name);

/** How a user preset's name shows (the menu's User section, the name pill): as it is, or marked
    " (user)" where it is a factory preset's name too (a file saved before such names were
    refused), so the two can be told apart. */
juce::String userPresetLabel (const juce::String& name);

/** Whether a name stored in a preset file or a session is taken: every name a save accepts, and
    every name saves accepted before they followed the portable rule, so files saved then keep
    loading under their names (1 to 80 characters, no surrounding white space, not "." or "..",
    nothing that juce::File::createLegalFileName removes, no path separators, no CR, LF or tab). */
bool readablePresetName (const juce::String& name);

/** The "QuillbrookDelayPreset" tree: version 1, name, stateVersion 5, and 23 "PARAM" children
    {"id", "value"} in the fixed order. */
juce::ValueTree encodeUserPreset (const UserPreset& preset);

/** Validates and converts a preset tree; `reference` (the processor's own parameters) gives
    ranges, version hints and defaults. On failure `out` is untouched and the result carries
    the message for the user. Numbers are read in the C locale whatever the host's locale. */
juce::Result decodeUserPreset (const juce::ValueTree& tree,
                               const juce::AudioProcessorValueTreeState& reference, UserPreset& out);

/** The user preset file in `folder` that holds the preset `name` by the preset-name rule (the
    portable rule's key, as chain presets and the factory names are compared: "vox 1" is
    "Vox 1"): the file of exactly that name where there is one, else the first such file by
    name; a file that does not exist where there is none. Message thread in practice. */
juce::File existingUserPresetFile (const juce::File& folder, const juce::String& name);

/** Writes name + ".qbdelaypreset" into the folder through a temporary file that then replaces
    the target; the name is checked and trimmed by newPresetName first (a refused name writes
    nothing and returns that message). Where the folder holds the preset under another spelling
    (existingUserPresetFile), that is the file that exists: without `overwrite` nothing is
    written, with it that file is replaced and takes the new spelling. A missing folder is created owner-only,
   with the folders above it (the user's configuration folder too, on a new account); when it cannot be, the
    message names it. Message thread in practice. */
juce::Result writeUserPreset (const juce::File& folder, const UserPreset& preset, bool overwrite);

/** Decodes the bytes of a preset file: checked XML text (a leading UTF-8 byte-order mark
    allowed; qb::text::parseCheckedXml), then decodeUserPreset. On failure `out` is untouched. */
juce::Result decodeUserPresetFile (std::string_view bytes,
                                   const juce::AudioProcessorValueTreeState& reference, UserPreset& out);

/** Reads and decodes a preset file: a regular file of at most 64 KiB, read through a bounded
    read so a huge, growing or special file never blocks or exhausts memory. */
juce::Result readUserPreset (const juce::File& file, const juce::AudioProcessorValueTreeState& reference,
                             UserPreset& out);

/** The user's preset folder: application data + "Application Support/Quillbrook/Delay/Presets". */
juce::File userPresetDirectory();

/** The folder's "*.qbdelaypreset" files (hidden ones too), sorted by name ignoring case. */
juce::Array<juce::File> userPresetFiles (const juce::File& folder);

} // namespace qbdelay_m3
