/*
 * Turns module, bypass, latency and size values into the short texts of the rack editor. The
 * functions keep no state and work from their arguments alone. The state words start in
 * ownStateBadge, pass through moduleStatePhrase, and reach footerStatus as ready phrases, so a
 * changed badge also changes the footer.
 */
#include "rack/editor/FooterStatus.h"

#include "foundation/ui/SizePresets.h"
#include "foundation/ui/TextMetrics.h"
#include "rack/editor/RackLayout.h"

#include <cmath>

namespace qb::rack::ui
{
// The bytes are the UTF-8 form of the dot, so they need fromUTF8; the plain constructor expects
// ASCII. The string is built during static initialisation, so static objects in other source files
// must not rely on it.
const juce::String kStatusSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");

namespace
{
const juce::String kPassesThrough = "audio passes through unchanged";

// Up to three labels are named; four read "4 modules", which keeps the line short. The caller
// passes no empty list, which would read "0 modules".
juce::String namesOn (const juce::StringArray& labels)
{
    switch (labels.size())
    {
        case 1:
            return labels[0];
        case 2:
            return labels[0] + " and " + labels[1];
        case 3:
            return labels[0] + ", " + labels[1] + " and " + labels[2];
        default:
            return juce::String (labels.size()) + " modules";
    }
}

juce::String latencyText (int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "no added latency";
    // The rate is 0 before the rack is prepared, so this test prevents a division by zero and the
    // count is shown in samples instead. With 64 samples at 48000 Hz, 64 * 1000 / 48000 gives
    // 1.33, shown as "1.3 ms latency".
    if (sampleRate > 0.0)
        return juce::String (latencySamples * 1000.0 / sampleRate, 1) + " ms latency";
    return juce::String (latencySamples) + " samples latency";
}
/** The label of an instance: a blank and the ordinal follow from the second instance on. */
juce::String withOrdinal (juce::String label, int ordinal)
{
    if (ordinal >= 2)
        label << " " << ordinal;
    return label;
}
} // namespace

juce::String typeLabel (schema::ModuleType type)
{
    // The check is made on a signed int, so a negative value is caught before the cast to size_t
    // would turn it into a huge index.
    const auto index = static_cast<int> (type);
    if (index < 0 || index >= schema::kTypeCount)
        return {};
    return moduleTypeLabel[static_cast<size_t> (index)];
}

juce::String modulePresentationLabel (schema::Identity identity)
{
    return withOrdinal (typeLabel (identity.type), identity.ordinal);
}

juce::String focusedModuleLabel (schema::Identity focus, const juce::String& moduleName)
{
    return withOrdinal (moduleName.isNotEmpty() ? moduleName : typeLabel (focus.type), focus.ordinal);
}

juce::String powerPillText (const juce::String& label, bool on)
{
    return label + (on ? "  ON" : "  OFF");
}

juce::String powerPillTitle (const juce::String& label, bool on)
{
    return label + (on ? " on" : " off");
}

juce::String footerStatus (const juce::StringArray& activeLabels, int offCount, bool noModules, bool bypassed,
                           int latencySamples, double sampleRate, const juce::StringArray& statePhrases)
{
    if (bypassed)
        return "Rozu bypassed" + kStatusSeparator + kPassesThrough;
    if (noModules)
        return "No modules" + kStatusSeparator + kPassesThrough;
    // A module that is powered but listening or bypassed by its own switch has a phrase and no
    // active label, so both lists must be empty before the line may say that all are off.
    if (activeLabels.isEmpty() && statePhrases.isEmpty())
        return "All modules off" + kStatusSeparator + kPassesThrough;

    // Parts with nothing to say are left out, so no separator stands alone. The latency is added
    // in every case, so the list is not empty when joined.
    juce::StringArray parts;
    if (!activeLabels.isEmpty())
        parts.add (namesOn (activeLabels) + " on");
    parts.addArray (statePhrases);
    if (offCount > 0)
        parts.add (juce::String (offCount) + " off");
    parts.add (latencyText (latencySamples, sampleRate));
    return parts.joinIntoString (kStatusSeparator);
}

juce::String ownStateBadge (OwnPlayState state)
{
    switch (state)
    {
        case OwnPlayState::bypassed:
            return "BYPASS";
        case OwnPlayState::listen:
            return "LISTEN";
        case OwnPlayState::delta:
            return "DELTA";
        case OwnPlayState::solo:
            return "SOLO";
        case OwnPlayState::normal:
            break;
    }
    return {};
}

juce::String moduleStatePhrase (const juce::String& label, OwnPlayState state, bool skipsLaterModules)
{
    // An empty badge marks the normal state and ends here. The others are reused in lower case,
    // except that "bypass" has to become "bypassed" to read as a phrase.
    const auto word = ownStateBadge (state).toLowerCase();
    if (word.isEmpty())
        return {};
    auto phrase = label + " " + (state == OwnPlayState::bypassed ? juce::String ("bypassed") : word);
    // A bypassed module passes its audio on unchanged, so the note is left out for it even when
    // the flag is set.
    if (skipsLaterModules && state != OwnPlayState::bypassed)
        phrase << " (modules after it skipped)";
    return phrase;
}

juce::String ownStateTooltip (OwnPlayState state, const juce::String& normalTip)
{
    switch (state)
    {
        case OwnPlayState::bypassed:
            return "Bypassed by its own Bypass switch: audio passes this module unchanged. " + normalTip;
        case OwnPlayState::listen:
            return "Listen is on in this module's editor: the rack plays what it listens to. " + normalTip;
        case OwnPlayState::delta:
            return "Delta is on in this module's editor: the rack plays only what the module changes. " +
                   normalTip;
        case OwnPlayState::solo:
            return "A band is soloed in this module's editor: the rack plays that band alone. " + normalTip;
        case OwnPlayState::normal:
            break;
    }
    return normalTip;
}

juce::String processingStatusText (bool bypassed)
{
    return bypassed ? "Rozu bypassed" : juce::String();
}

juce::String processingStatusTooltip (bool bypassed)
{
    return bypassed ? "The whole Rozu is bypassed: audio passes through unchanged." : juce::String();
}

SizeChoice sizeChoice (juce::Point<int> choice, juce::Point<int> rack)
{
    // Preset ids count from 1 and 0 means no preset, so call this only with an id above 0.
    const auto nameOf = [] (int id)
    { return juce::String (qb::ui::model::kSizePresets[static_cast<size_t> (id - 1)].name); };
    // A rack drawn larger than the size chosen in either direction (it fills a host's larger
    // window) is named as drawn where that is a preset's size. Any other size it is drawn at is
    // the screen's or the host's, never the user's: the box names the size the user chose.
    if (rack.x > choice.x || rack.y > choice.y)
        if (const int drawn = layout::sizeBoxIdFor (rack.x, rack.y, false); drawn > 0)
            return {drawn, nameOf (drawn)};
    const int id = layout::sizeBoxIdFor (choice.x, choice.y, false);
    if (id <= 0)
        return {0, "Custom"};
    // Being smaller in one direction is enough: a preset 1000 wide drawn 900 wide is marked as
    // fitted, even if its height is unchanged. A custom size has already returned and gets no
    // mark.
    const bool heldToLess = rack.x < choice.x || rack.y < choice.y;
    return {id, heldToLess ? nameOf (id) + kStatusSeparator + "fitted" : nameOf (id)};
}

bool statusTextFits (const juce::String& text, const juce::Font& font, int innerWidth)
{
    if (text.isEmpty())
        return true;
    // Rounding up matters at the edge: a text 50.2 pixels wide needs 51, and 50 would cut it.
    return innerWidth >= static_cast<int> (std::ceil (qb::ui::type::stringWidth (font, text)));
}

} // namespace qb::rack::ui
