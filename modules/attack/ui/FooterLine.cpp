/*
 * Puts the current shaping into words as a list of coloured text runs, and draws a ceiling
 * indicator. A new state rebuilds the runs and the hint, and a repaint follows only if either
 * differs. Runs carry a group number, and painting drops whole groups that do not fit, so no
 * phrase is cut in half. Measuring and drawing share one font choice per kind of run, which keeps
 * the runs aligned. Apart from the line, CeilingHold stretches short peaks into a steady on or
 * off, and CeilingChip draws such a lit state.
 */
#include "modules/attack/ui/FooterLine.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/attack/ui/BandScope.h"

namespace qb::attack::ui
{
namespace
{
/** Attack and sustain values within ±this count as no change. */
constexpr float kDeadZone = 0.05f;
// Both the fit test and the drawing start from this x, so a group judged to fit is drawn where it
// was measured.
constexpr float kMargin = 16.0f;

// The one source of a run's font: runWidth measures with it and paint draws with it. The switch
// has no default, so a compiler can warn when a new kind is added.
juce::Font footerFont (FooterLine::Kind kind)
{
    using K = FooterLine::Kind;
    switch (kind)
    {
        case K::Words:
        case K::Flat:
            return qb::ui::type::semiBoldAt (12.5f);
        case K::Gap:
            return qb::ui::type::semiBoldAt (12.0f);
        case K::Prefix:
        case K::Slash:
        case K::Band:
        case K::AllBands:
        case K::Bypassed:
            break;
    }
    return qb::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f);
}

float runWidth (const FooterLine::Run& run)
{
    return qb::ui::type::stringWidth (footerFont (run.kind), run.text);
}
} // namespace

// Gives at most two words, attack before sustain. Attack 2 with sustain -1 gives "punchier",
// "tighter"; a value exactly on the dead zone's edge gives no word. An empty list means off or
// unchanged, and callers that need the difference check the band's power themselves.
juce::StringArray shapingWords (bool on, float attack, float sustain)
{
    juce::StringArray words;
    if (!on)
        return words;
    if (attack > kDeadZone)
        words.add ("punchier");
    else if (attack < -kDeadZone)
        words.add ("softer");
    if (sustain > kDeadZone)
        words.add ("longer");
    else if (sustain < -kDeadZone)
        words.add ("tighter");
    return words;
}

FooterLine::FooterLine (const qb::ui::Theme& t)
    : theme (t)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    // Builds the line for the default state, since setState returns early when the first state
    // equals it.
    rebuild();
}

// Compares twice: equal states return at once, and a new state that reads the same, such as attack
// going from 2 to 3, rebuilds without repainting.
void FooterLine::setState (const FooterState& next)
{
    if (next == state)
        return;
    state = next;
    const auto oldRuns = runs;
    const auto oldHint = hint;
    rebuild();
    // Starts below the hairline in row 0, which does not change with the state. The hint ends at x
    // = 548, inside the 552 px.
    if (runs != oldRuns || hint != oldHint)
        repaint (0, 1, 552, getHeight() - 1);
}

void FooterLine::rebuild()
{
    runs.clear();
    auto group = 0;

    struct Item
    {
        int band;
        juce::String words;
    };
    // Merges bands with the same words, in order of first appearance. If bands 0 and 3 are
    // "punchier" and band 1 is "softer", the line names 0 and 3 together, then a gap, then 1.
    const auto emit = [&] (const std::vector<Item>& items, const juce::String& prefix)
    {
        std::vector<std::vector<Item>> groups;
        for (const auto& item : items)
        {
            auto found = std::find_if (groups.begin(), groups.end(),
                                       [&] (const auto& g) { return g.front().words == item.words; });
            if (found != groups.end())
                found->push_back (item);
            else
                groups.push_back ({item});
        }
        for (size_t k = 0; k < groups.size(); ++k)
        {
            const auto& members = groups[k];
            // The gap already takes the next group's number, so it is dropped with the phrase it
            // precedes and leaves no trailing space. The prefix shares the first phrase's group
            // for the same reason.
            if (k > 0)
                runs.push_back ({"     ", Kind::Gap, 0, ++group});
            else if (prefix.isNotEmpty())
                runs.push_back ({prefix, Kind::Prefix, 0, group});
            // Each band adds at most one item, so four members means all of them.
            if (members.size() == 4)
                runs.push_back ({"ALL BANDS  ", Kind::AllBands, 0, group});
            else
                for (size_t m = 0; m < members.size(); ++m)
                    runs.push_back ({juce::String (bandName (members[m].band)).toUpperCase() +
                                         (m + 1 < members.size() ? ", " : "  "),
                                     Kind::Band, members[m].band, group});
            runs.push_back ({members.front().words, Kind::Words, 0, group});
        }
    };

    // Bypass outranks solo, and solo outranks the normal summary.
    if (state.bypassed)
    {
        runs.push_back ({"BYPASSED", Kind::Bypassed, 0, 0});
        runs.push_back ({"  /  ", Kind::Slash, 0, 0});
        runs.push_back ({"Hear the dry signal", Kind::Words, 0, 0});
    }
    else if (state.soloMask != 0)
    {
        std::vector<Item> items;
        for (int b = 0; b < 4; ++b)
        {
            // Bit b stands for band b: a mask of 5 lists bands 0 and 2.
            if ((state.soloMask & (1u << b)) == 0)
                continue;
            const auto& band = state.bands[(size_t) b];
            const auto words = shapingWords (band.on, band.attack, band.sustain);
            // A soloed band is listed even with nothing to report, as "off" or "no change", unlike
            // in the normal summary, which leaves such bands out.
            items.push_back (
                {b, !band.on ? juce::String ("off")
                             : (words.isEmpty() ? juce::String ("no change") : words.joinIntoString (", "))});
        }
        emit (items, "SOLO:  ");
    }
    else
    {
        std::vector<Item> items;
        for (int b = 0; b < 4; ++b)
        {
            const auto& band = state.bands[(size_t) b];
            const auto words = shapingWords (band.on, band.attack, band.sustain);
            if (!words.isEmpty())
                items.push_back ({b, words.joinIntoString (", ")});
        }
        // Reached when all bands are within the dead zone or switched off.
        if (items.empty())
            runs.push_back ({"Flat. Turn Attack or Sustain on a band to shape it.", Kind::Flat, 0, 0});
        else
            emit (items, {});
    }

    // A double click on a knob resets it; the value under it is what opens for typing.
    const auto key = qb::ui::commandKeyName();
    hint = state.linked ? "Bands linked: moving one band moves all four. " + key + " + click" +
                              " resets. Double click a value to type it."
                        : key + " + click" + " resets a control. Double click a value to type it.";
}

// Takes whole groups from the left until one would pass maxWidth, which is an x position and so
// includes the margin. With groups 200, 150 and 100 wide and a limit of 350, the first reaches 216
// and the second would reach 366, so only the first is kept; the third is not tried.
std::vector<FooterLine::Run> FooterLine::fittingRuns (float maxWidth) const
{
    std::vector<Run> result;
    auto total = kMargin;
    for (size_t i = 0; i < runs.size();)
    {
        auto end = i;
        auto width = 0.0f;
        // Takes at least the run at i, as its group equals itself, so the outer loop moves on each
        // time.
        while (end < runs.size() && runs[end].group == runs[i].group)
            width += runWidth (runs[end++]);
        if (total + width > maxWidth)
            break;
        result.insert (result.end(), runs.begin() + (std::ptrdiff_t) i, runs.begin() + (std::ptrdiff_t) end);
        total += width;
        i = end;
    }
    return result;
}

// Joins all runs, including those that paint leaves out for lack of room.
juce::String FooterLine::lineText() const
{
    juce::String text;
    for (const auto& run : runs)
        text << run.text;
    return text;
}

void FooterLine::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);
    g.setColour (theme.hairline);
    g.fillRect (0, 0, getWidth(), 1);

    auto x = kMargin;
    for (const auto& run : fittingRuns (kFitWidth))
    {
        const auto font = footerFont (run.kind);
        const auto width = qb::ui::type::stringWidth (font, run.text);
        switch (run.kind)
        {
            case Kind::Slash:
            case Kind::Gap:
            case Kind::Flat:
                g.setColour (theme.textDim);
                break;
            case Kind::Band:
                g.setColour (bandColourFor (theme, run.band));
                break;
            case Kind::Bypassed:
                g.setColour (theme.danger);
                break;
            case Kind::Prefix:
            case Kind::AllBands:
            case Kind::Words:
                g.setColour (theme.text);
                break;
        }
        g.setFont (font);
        // The box is 2 px wider than the measured text, but x advances by the measured width, so
        // the spacing between runs is unaffected.
        g.drawText (run.text, juce::Rectangle<float> (x, 8.0f, width + 2.0f, 22.0f),
                    juce::Justification::centredLeft, false);
        x += width;
    }

    g.setColour (theme.textDim.withMultipliedAlpha (0.78f));
    g.setFont (qb::ui::type::semiBoldAt (11.0f));
    // Unlike the runs above, a hint too long for its 532 px is shortened with an ellipsis.
    g.drawText (hint, juce::Rectangle<float> (16.0f, 32.0f, 532.0f, 18.0f), juce::Justification::centredLeft,
                true);
}

//==============================================================================
CeilingChip::CeilingChip (const qb::ui::Theme& t)
    : theme (t)
{
}

// Returns early on an unchanged value, so it can be called on every tick without causing repaints.
void CeilingChip::setLit (bool on)
{
    if (on == lit)
        return;
    lit = on;
    repaint();
}

void CeilingChip::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (lit ? theme.accent.withAlpha (0.26f) : theme.panel);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (lit ? theme.accent.withAlpha (0.8f) : theme.hairline);
    // The half pixel inset centres the 1 px outline on whole pixels; the limits at 0 keep a tiny
    // chip from giving a negative size.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                            std::max (0.0f, r.getHeight() - 1.0f), 5.0f, 1.0f);
    g.setColour (lit ? theme.text : theme.textDim);
    g.setFont (qb::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.drawText ("CEILING", r, juce::Justification::centred, false);
}

// Call once per display tick: the hold is counted in calls, not in time. Each peak over the
// threshold restarts it.
bool CeilingHold::tick (float peak, bool displayOn) noexcept
{
    if (!displayOn)
    {
        // Clears the hold as well, so an old peak does not light up again when the display
        // returns.
        remaining = 0;
        return false;
    }
    if (peak > kThreshold)
    {
        // The extra one makes up for the countdown running before the test below. With a hold of
        // 2, a peak sets 3, the next two quiet ticks leave 2 and 1 and stay lit, and the third
        // reaches 0 and goes dark.
        remaining = kHoldTicks + 1;
        return true;
    }
    if (remaining > 0)
        --remaining;
    return remaining > 0;
}

} // namespace qb::attack::ui
