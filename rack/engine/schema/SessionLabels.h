#pragma once

#include "rack/engine/schema/SessionState.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace qb::rack::schema
{
/** What the user named in a rack, kept with the session in the host's blob: the instance's
    name and the chain preset the chain came from. The "QB_RACK" session tree stays as it is:
    the labels travel in a second binary XML container ("VC2!", length, text, zero byte) right
    after the session's, so a build that does not know them reads the session as before and
    never sees them (its reader stops at the session container's end).

    The text is a "QB_RACK_LABELS" element, version "1":

        <QB_RACK_LABELS version="1" instanceName="Lead Vox">
          <CHAIN_PRESET name="Drums Gentle Punch" factory="1" id="factory:..." live="color eq comp"
                        changedBitsHex="..."/>
          <WINDOW version="1" width="1070" height="868" instancesOpen="1"/>
        </QB_RACK_LABELS>

    "live" is the chain the preset produced; "changedBitsHex" lists the scalar words where the
    values the preset produced differ from the session's, each as 4 hexadecimal digits of the
    descriptor index and 8 of the word, indices rising. Together with the session they give the
    preset's chain and values back, so the mark reads edited after a reopen exactly when it did
    at the save. Attributes and children of other names are ignored (a later build may add
    some); a known one of the wrong form refuses the labels whole.

    "WINDOW" is the instance's rack window as its user left it: the size chosen (without the
    instance panel; a size preset's or a dragged one) and whether the panel was open. It has a
    version of its own, so a reader skips one of another version, as a build without it skips
    the element: a WINDOW element that is not exactly version "1" with every field in range is
    skipped alone (the window keeps what it has), and never refuses the names. */
struct SessionLabels
{
    /** The chain preset the chain was loaded from or saved as. */
    struct ChainPreset
    {
        juce::String name;
        bool isFactory = false;
        juce::String id; ///< "factory:<id>" or "user:<basename>"; empty when not known
        std::vector<Identity> live;
        std::vector<std::pair<int, std::uint32_t>> changedBits; ///< index, word; indices rising
    };

    /** The instance's rack window as the user left it. */
    struct Window
    {
        int width = 0;  ///< without the instance panel, within the rack's limits
        int height = 0; ///< within the rack's limits
        bool instancesOpen = false;

        bool operator== (const Window& other) const noexcept
        {
            return width == other.width && height == other.height && instancesOpen == other.instancesOpen;
        }
        bool operator!= (const Window& other) const noexcept { return !(*this == other); }
    };

    /** The user's name of the instance under qb::directory::typedInstanceName; empty: none. */
    juce::String instanceName;
    std::optional<ChainPreset> chainPreset;
    /** Nothing: the blob says nothing readable about the window. */
    std::optional<Window> window;
};

/** The window sizes (without the instance panel) a WINDOW element may name: the rack's own
    limits. */
inline constexpr int kMinWindowWidth = 820, kMaxWindowWidth = 1600;
inline constexpr int kMinWindowHeight = 748, kMaxWindowHeight = 1138;

/** The largest labels text read, in bytes (a text of every scalar changed fits well inside). */
inline constexpr size_t kMaxLabelsTextBytes = 128 * 1024;

/** The changed words between a preset's values and a session's, for SessionLabels. */
std::vector<std::pair<int, std::uint32_t>>
changedScalarBits (const std::array<std::uint32_t, kScalarCount>& preset,
                   const std::array<std::uint32_t, kScalarCount>& session);

/** Appends the labels container to `blob`, which holds the session container as
    juce::AudioProcessor::copyXmlToBinary wrote it. */
void appendSessionLabels (const SessionLabels& labels, juce::MemoryBlock& blob);

/** The labels of a host blob: those in the container that directly follows the session
    container. Nothing when the blob carries none (a blob of an older build) or when they are
    refused: a text that fails the XML text check or is larger than kMaxLabelsTextBytes, another
    root, another version, a known attribute of the wrong form (a chain preset name the preset
    name rule refuses, a bad identity key or hex text, a factory flag other than "0" or "1", an
    id of the other kind). The instance name is read under qb::directory::typedInstanceName.
    Allocates; any thread but the audio thread. */
std::optional<SessionLabels> readSessionLabels (const void* data, size_t size);

/** The same for the labels element's tree (what readSessionLabels decodes after the checks). */
std::optional<SessionLabels> decodeSessionLabels (const juce::ValueTree& tree);
} // namespace qb::rack::schema
