// The footer's status line and the header's status label as pure functions; "·" in the
// expectations is the separator " · ".

#include "rack/editor/FooterStatus.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qb::rack::ui;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

/** The expectation with "·" written as the separator. */
juce::String line (const char* text)
{
    // Replaces each " . " with its spaces, so rows can be typed in plain ASCII while decimal
    // points survive: in "1 off . 1.3 ms latency" the dot between the parts becomes the separator
    // and the one in 1.3 stays.
    return juce::String (text).replace (" . ", kStatusSeparator);
}
} // namespace

// Ordinal 1 gives the bare kind label, and higher ordinals are appended after a space, so {Comp,
// 2} reads "Comp 2". The last two rows cast numbers that have no label: the kind's part is then
// empty, but an ordinal of 2 is still appended, giving " 2".
TEST (FooterStatus, ModulesAreNamedByKindAndFromTheSecondOnByOrdinal)
{
    // Pins the separator to its exact bytes. The expectations built by line() use the same
    // constant, so a changed separator would pass every one of those comparisons. fromUTF8 is
    // needed because the plain juce::String constructor expects ASCII.
    EXPECT_EQ (kStatusSeparator, juce::String::fromUTF8 (" \xc2\xb7 "));
    const std::pair<Identity, const char*> rows[] = {
        {{ModuleType::Eq, 1}, "EQ"},
        {{ModuleType::Comp, 2}, "Comp 2"},
        {{ModuleType::DeEss, 1}, "De-Ess"},
        {{ModuleType::Gate, 8}, "Gate 8"},
        {{ModuleType::Limit, 1}, "Limit"},
        {{ModuleType::Color, 3}, "Color 3"},
        {{ModuleType::Image, 1}, "Image"},
        {{ModuleType::Attack, 1}, "Attack"},
        {{ModuleType::Delay, 4}, "Delay 4"},
        {{static_cast<ModuleType> (9), 2}, " 2"},
        {{static_cast<ModuleType> (-1), 1}, ""},
    };
    for (const auto& [identity, label] : rows)
        EXPECT_EQ (modulePresentationLabel (identity), label);
}

// One label feeds both the pill's text and its title. The text puts two spaces before an
// upper-case state, the title one space before a lower-case one.
TEST (FooterStatus, ThePowerPillNamesTheFocusedModuleAndItsState)
{
    struct Row
    {
        Identity focus;
        // Carries no ordinal: that comes from the focus, so "Comp" with {Comp, 2} becomes "Comp
        // 2".
        const char* moduleName;
        bool on;
        const char* text;
        const char* title;
    };
    const Row rows[] = {
        {{ModuleType::Comp, 2}, "Comp", false, "Comp 2  OFF", "Comp 2 off"},
        {{ModuleType::Eq, 1}, "EQ", true, "EQ  ON", "EQ on"},
        {{ModuleType::Gate, 1}, "", true, "Gate  ON", "Gate on"}, // no view: the kind's label
        {{ModuleType::Delay, 3}, "", false, "Delay 3  OFF", "Delay 3 off"},
        {{static_cast<ModuleType> (9), 1}, "", true, "  ON", " on"},
    };
    for (const auto& row : rows)
    {
        const auto label = focusedModuleLabel (row.focus, row.moduleName);
        EXPECT_EQ (powerPillText (label, row.on), row.text);
        EXPECT_EQ (powerPillTitle (label, row.on), row.title);
    }
}

// The parts run in a fixed order: modules on, count off, latency. The rack's bypass replaces the
// whole line, even for an empty rack, and with nothing on the latency gives way to the words about
// unchanged audio.
TEST (FooterStatus, TheLineSaysWhatTheRackDoesWithAudio)
{
    struct Row
    {
        const char* label;
        juce::StringArray active;
        // Zero leaves the "off" part out of the line.
        int off;
        // An empty active list alone is ambiguous: noModules tells an empty rack from one whose
        // modules are all off.
        bool noModules, bypassed;
        // In samples. Zero and negative values both read "no added latency".
        int latency;
        // Turns samples into milliseconds: 64 / 48000 × 1000 = 1.33, shown as "1.3 ms". At 0.0
        // there is nothing to divide by, so the count is shown in samples.
        double rate;
        const char* expected;
    };
    const Row rows[] = {
        {"two on, one off, latency in ms",
         {"EQ", "Comp"},
         1,
         false,
         false,
         64,
         48000.0,
         "EQ and Comp on . 1 off . 1.3 ms latency"},
        {"three on, none off",
         {"EQ", "Comp 2", "Color"},
         0,
         false,
         false,
         0,
         48000.0,
         "EQ, Comp 2 and Color on . no added latency"},
        {"one on", {"Limit"}, 2, false, false, 48, 48000.0, "Limit on . 2 off . 1.0 ms latency"},
        {"four or more are counted",
         {"EQ", "Comp", "Gate", "Limit", "Color"},
         0,
         false,
         false,
         480,
         96000.0,
         "5 modules on . 5.0 ms latency"},
        {"all off", {}, 4, false, false, 0, 48000.0, "All modules off . audio passes through unchanged"},
        {"no modules", {}, 0, true, false, 0, 48000.0, "No modules . audio passes through unchanged"},
        {"bypass wins",
         {"EQ"},
         1,
         false,
         true,
         64,
         48000.0,
         "Rozu bypassed . audio passes through unchanged"},
        {"bypass wins over an empty rack",
         {},
         0,
         true,
         true,
         0,
         0.0,
         "Rozu bypassed . audio passes through unchanged"},
        {"no sample rate yet: samples", {"EQ"}, 0, false, false, 256, 0.0, "EQ on . 256 samples latency"},
        {"negative latency counts as none", {"EQ"}, 0, false, false, -5, 48000.0, "EQ on . no added latency"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (footerStatus (row.active, row.off, row.noModules, row.bypassed, row.latency, row.rate),
                   line (row.expected));
    }
}

// First the badge, phrase and tooltip of a single module's state, then how such phrases join the
// footer line between the modules on and the count off.
TEST (FooterStatus, TheLineNamesWhatModulesPlayInsteadOfTheirOutputAndWhoIsBypassedByItsOwnSwitch)
{
    using qb::rack::OwnPlayState;
    struct Phrase
    {
        OwnPlayState state;
        // Changes only the listen phrase here: the two bypassed rows differ in this flag and
        // expect the same text.
        bool skipsLater;
        const char* badge;
        const char* phrase;
    };
    const Phrase phrases[] = {
        {OwnPlayState::normal, false, "", ""},
        {OwnPlayState::bypassed, false, "BYPASS", "EQ bypassed"},
        {OwnPlayState::bypassed, true, "BYPASS", "EQ bypassed"},
        {OwnPlayState::listen, true, "LISTEN", "EQ listen (modules after it skipped)"},
        {OwnPlayState::delta, false, "DELTA", "EQ delta"},
        {OwnPlayState::solo, false, "SOLO", "EQ solo"},
    };
    for (const auto& p : phrases)
    {
        SCOPED_TRACE (p.phrase);
        EXPECT_EQ (ownStateBadge (p.state), p.badge);
        EXPECT_EQ (moduleStatePhrase ("EQ", p.state, p.skipsLater), p.phrase);
        const auto tip = ownStateTooltip (p.state, "Click to focus.");
        EXPECT_TRUE (tip.endsWith ("Click to focus."));
        // Compares two booleans, so it checks both directions: a normal module's tooltip is the
        // bare hint, and every other state must put something before it.
        EXPECT_EQ (tip == "Click to focus.", p.state == OwnPlayState::normal);
    }

    struct Row
    {
        const char* label;
        juce::StringArray active, states;
        int off;
        bool bypassed;
        const char* expected;
    };
    // Latency is fixed at 48 samples at 48 kHz, hence "1.0 ms" throughout. In the third row
    // nothing is active and two are off, which without the state phrases would read "All modules
    // off".
    const Row rows[] = {
        {"a listen after the modules on",
         {"EQ", "De-Ess", "Gate"},
         {"De-Ess listen (modules after it skipped)"},
         1,
         false,
         "EQ, De-Ess and Gate on . De-Ess listen (modules after it skipped) . 1 off . 1.0 ms latency"},
        {"a module bypassed by its own switch is not on",
         {"Comp"},
         {"EQ bypassed"},
         0,
         false,
         "Comp on . EQ bypassed . 1.0 ms latency"},
        {"every powered module bypassed by its own switch is not all off",
         {},
         {"EQ bypassed", "Color bypassed"},
         2,
         false,
         "EQ bypassed . Color bypassed . 2 off . 1.0 ms latency"},
        {"the rack's bypass still wins",
         {"EQ"},
         {"EQ delta"},
         0,
         true,
         "Rozu bypassed . audio passes through unchanged"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (footerStatus (row.active, row.off, false, row.bypassed, 48, 48000.0, row.states),
                   line (row.expected));
    }
}

TEST (FooterStatus, TheHeaderStatusShowsOnlyWhenItsWholeTextFits)
{
    EXPECT_EQ (processingStatusText (true), "Rozu bypassed");
    EXPECT_EQ (processingStatusText (false), "");
    EXPECT_EQ (processingStatusTooltip (true), "The whole Rozu is bypassed: audio passes through unchanged.");
    EXPECT_EQ (processingStatusTooltip (false), "");

    const auto font = qb::ui::type::semiBoldAt (12.5f);
    // Measured from the font instead of written as a number, so the test doesn't depend on the
    // typeface's metrics. Rounding up gives the smallest whole width that holds the text: a width
    // of 80.3 would need 81, and 80 must already fail.
    const int needed = (int) std::ceil (qb::ui::type::stringWidth (font, "Rozu bypassed"));
    EXPECT_TRUE (statusTextFits ("Rozu bypassed", font, needed));
    EXPECT_FALSE (statusTextFits ("Rozu bypassed", font, needed - 1));
    EXPECT_TRUE (statusTextFits ("", font, 0)) << "an empty label stays visible";
    // A layout with no room left can yield a negative width; empty text must still count as
    // fitting.
    EXPECT_TRUE (statusTextFits ("", font, -10));
}

// A rack whose size equals a preset takes that preset's name, whatever was chosen. Otherwise the
// choice keeps its name, and a preset gains "fitted" once the rack is smaller than it in at least
// one direction.
TEST (FooterStatus, TheSizeBoxNamesTheSizeChosenFittedOnlyWhereTheRackIsDrawnWithinIt)
{
    using Size = juce::Point<int>;
    const Size small (820, 748), medium (1120, 868), large (1320, 988);
    struct Row
    {
        const char* what;
        Size choice, rack;
        // 1, 2 and 3 are Small, Medium and Large; 0 is a dragged size, which reads "Custom" even
        // when fitted.
        int id;
        const char* text;
    };
    // The edge cases turn on single dimensions. 1300 × 1000 is taller than Large's 988 but
    // narrower than its 1320, so it is fitted; 1321 × 988 is smaller in neither direction, so it
    // stays plain "Large".
    const Row rows[]{
        {"Small as chosen", small, small, 1, "Small"},
        {"Large held to less by the screen", large, {1320, 866}, 3, "Large . fitted"},
        {"Large held to less both ways", large, {1210, 850}, 3, "Large . fitted"},
        {"Small in a host's wider window", small, {1040, 748}, 1, "Small"},
        {"Small in a host's taller window", small, {820, 900}, 1, "Small"},
        {"Large in a host's window one pixel wider", large, {1321, 988}, 3, "Large"},
        {"Small in a host's window of Medium's size", small, medium, 2, "Medium"},
        {"Large narrower and taller", large, {1300, 1000}, 3, "Large . fitted"},
        {"a dragged size as chosen", {1000, 800}, {1000, 800}, 0, "Custom"},
        {"a dragged size fitted", {1000, 800}, {1000, 760}, 0, "Custom"},
        {"a dragged size in a window of Large's size", {1000, 800}, large, 3, "Large"},
        {"a dragged size in a host's wider window", {1000, 800}, {1040, 800}, 0, "Custom"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto shown = sizeChoice (row.choice, row.rack);
        EXPECT_EQ (shown.id, row.id);
        EXPECT_EQ (shown.text, juce::String (row.text).replace (" . ", kStatusSeparator));
    }
}
