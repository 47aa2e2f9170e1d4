#pragma once

#include "foundation/module/Identity.h"
#include "foundation/module/Module.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qb::rack::ui
{
/** The separator of the status texts: space, middle dot, space. */
extern const juce::String kStatusSeparator;

/** The nine kinds' labels, indexed by ModuleType: "EQ", "Comp", "De-Ess", "Gate", "Limit",
    "Color", "Image", "Attack", "Delay". */
inline constexpr std::array<const char*, schema::kTypeCount> moduleTypeLabel{
    "EQ", "Comp", "De-Ess", "Gate", "Limit", "Color", "Image", "Attack", "Delay"};

/** The label of a kind; empty for a value outside the nine kinds. */
juce::String typeLabel (schema::ModuleType type);

/** How the editor names a module instance: the kind's label, followed by a blank and the ordinal
    from the second instance on ("Comp", "Comp 2"). Empty label for an unknown kind. */
juce::String modulePresentationLabel (schema::Identity identity);

/** The header power pill's label for the focused module: `moduleName` (the module's own name,
    given when the body holds its editor view) or else the kind's label, then a blank and the
    ordinal from the second instance on ("Comp 2"). */
juce::String focusedModuleLabel (schema::Identity focus, const juce::String& moduleName);

/** A power pill's text: the label, two blanks, then "ON" or "OFF" ("Comp 2  OFF"). */
juce::String powerPillText (const juce::String& label, bool on);

/** A power pill's accessible title: the label, then " on" or " off". */
juce::String powerPillTitle (const juce::String& label, bool on);

/** The footer's line about what the rack does with audio, from the labels of the modules that
    are on and play their processed output (in chain order), how many are off, whether the chain
    is empty, the rack bypass, the rack's latency (samples) at its sample rate (0 before the rack
    is prepared) and the phrases of the powered modules whose own controls change what they play
    (moduleStatePhrase, in chain order). Bypass wins over everything; then an empty chain; then
    all modules off (none on, no phrase); else the modules on, the phrases, the count off and the
    latency ("EQ and Comp on · De-Ess listen · 1 off · 1.3 ms latency"). */
juce::String footerStatus (const juce::StringArray& activeLabels, int offCount, bool noModules, bool bypassed,
                           int latencySamples, double sampleRate, const juce::StringArray& statePhrases = {});

/** The word a card shows while its module's own controls change what it plays ("BYPASS",
    "LISTEN", "DELTA", "SOLO"); empty for the normal output. */
juce::String ownStateBadge (OwnPlayState state);

/** The footer's phrase for a module in `state`: its label and the state ("EQ bypassed", "De-Ess
    listen"), and when the module's audition silences the processing of the modules after it,
    that too ("De-Ess listen (modules after it skipped)"). Empty for the normal output. */
juce::String moduleStatePhrase (const juce::String& label, OwnPlayState state, bool skipsLaterModules);

/** The card's tooltip while its module is in `state`: what the rack plays and how to end it;
    `normalTip` for the normal output. */
juce::String ownStateTooltip (OwnPlayState state, const juce::String& normalTip);

/** The header's status text: "Rozu bypassed" while bypassed, else empty. */
juce::String processingStatusText (bool bypassed);

/** The header status tooltip: a sentence while bypassed, else empty. */
juce::String processingStatusTooltip (bool bypassed);

/** The size box's item and text for the size the user chose last (`choice`, the window size
    without the panel) while the rack is drawn at `rack` (also without the panel): a preset's
    item and name ("Large"), followed by " · fitted" while the rack is drawn at another size
    because the screen or the host's window holds less in either direction ("Large · fitted");
    item 0 and "Custom" for any other size chosen (the grip's, a host window's edge dragged). A
    rack drawn larger than the size chosen in either direction (filling a host's larger window)
    is named as drawn where it is exactly a preset's size; at any other size it is named as
    chosen, as "Custom" only where the user chose a size of their own. */
struct SizeChoice
{
    int id = 0;
    juce::String text;
};
SizeChoice sizeChoice (juce::Point<int> choice, juce::Point<int> rack);

/** Whether a label shows its text: always when the text is empty; otherwise only when the room
    inside its border (`innerWidth`) holds the whole text in `font` (rounded up to a pixel), so
    the text is hidden rather than cut. */
bool statusTextFits (const juce::String& text, const juce::Font& font, int innerWidth);

} // namespace qb::rack::ui
