// Every typed parameter of every kind, through the objects the rack gives editors (the module's
// parameter proxies) and hosts (its host parameters): text without a number changes nothing, the
// units the parameter knows read as they say and others are refused, numbers with exponents and
// beyond the range are limited to it, and every text the parameter shows reads back to itself.

#include "foundation/module/Identity.h"
#include "foundation/module/Module.h"
#include "foundation/parameters/SharedLayout.h"
#include "foundation/parameters/TypedParameter.h"
#include "foundation/ui/Theme.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/color/ParameterLayout.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/ui/AnalyzerSettingsPanel.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/image/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using qb::parameters::TypedFloatParameter;
using qb::parameters::typedPlainValue;
using qb::parameters::TypedUnit;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

struct Kind
{
    ModuleType type;
    const char* name;
    qb::parameters::SharedLayout::Factory layout;
};

const Kind kKinds[] = {
    {ModuleType::Eq, "EQ", &qb::plugin::createParameterLayout},
    {ModuleType::Comp, "Comp", &qb::comp::createParameterLayout},
    {ModuleType::DeEss, "De-Ess", &deess::createParameterLayout},
    {ModuleType::Gate, "Gate", &gate::createParameterLayout},
    {ModuleType::Limit, "Limit", &qb::limit::createParameterLayout},
    {ModuleType::Color, "Color", &qb::color::createParameterLayout},
    {ModuleType::Image, "Image", &qb::image::createParameterLayout},
    {ModuleType::Attack, "Attack", &qb::attack::createParameterLayout},
    {ModuleType::Delay, "Delay", &qbdelay_m3::createParameterLayout},
};

/** Text that holds no value for any parameter. */
const char* const kNonsense[] = {"abc", "", "-", "  ", ".", "e3", "1,5", "1 2", "3 furlongs", "x12"};

/** The number of `plain` in the unit a parameter's reading names, with that unit ("2.5 s" of
    2500 ms): the other spelling of the value, which must read back to it. */
juce::String inOtherUnit (double plain, const qb::parameters::TypedReading& reading)
{
    const auto number = [] (double v) { return juce::String (v, 9); };
    switch (reading.unit)
    {
        case TypedUnit::milliseconds:
            return number (plain / 1000.0) + " s";
        case TypedUnit::hertz:
            return number (plain / 1000.0) + "k";
        case TypedUnit::decibels:
            return number (plain) + "dB";
        case TypedUnit::decibelsPerOctave:
            return number (plain) + " dB/oct";
        case TypedUnit::percent:
            return number (plain / reading.scale) + " %";
        case TypedUnit::ratio:
            return number (plain) + ":1";
        case TypedUnit::plain:
            break;
    }
    return number (plain) + "e0";
}

/** A unit no parameter of this reading knows. */
const char* foreignUnit (TypedUnit unit)
{
    return unit == TypedUnit::milliseconds ? "5 Hz" : "5 ms";
}

/** A rack holding a module of `kind`: the factory chain's own, else one added. */
class KindInRack
{
public:
    explicit KindInRack (ModuleType type)
    {
        const auto live = rack.liveOrder();
        const auto found =
            std::find_if (live.begin(), live.end(), [type] (const Identity& i) { return i.type == type; });
        if (found != live.end())
        {
            identity = *found;
        }
        else
        {
            EXPECT_TRUE (rack.addModule (type));
            identity = rack.liveOrder().back();
        }
        lease = rack.acquireEditorModule (identity);
        EXPECT_TRUE (lease);
    }

    /** The object the module's editor attaches to. */
    juce::RangedAudioParameter* editorParameter (const juce::String& id)
    {
        return lease.get()->parameter (id);
    }
    /** The object the host sees. */
    juce::RangedAudioParameter* hostParameter (const juce::String& id)
    {
        return rack.parameter (qb::rack::schema::hostNativeId (identity, id));
    }

private:
    qb::test::TemporaryHome home;
    qb::rack::RackV3Processor rack;
    Identity identity;
    qb::rack::RackV3Processor::EditorLease lease;
};

float plainOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

TEST (TypedValues, EveryTypedParameterOfEveryKindReadsOnlyWhatItMeans)
{
    int typed = 0;
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        KindInRack rack (kind.type);
        const auto layout = qb::parameters::SharedLayout::of (kind.layout);
        for (auto* p : layout->parameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            if (ranged->isDiscrete())
                continue; // switches and choices are clicked, not typed
            const auto id = ranged->getParameterID();
            SCOPED_TRACE (id);

            // Every continuous parameter reads typed text through the shared reader, in the unit
            // its text shows (HostParameterTexts walks the units the texts show).
            const auto* own = dynamic_cast<const TypedFloatParameter*> (ranged);
            ASSERT_NE (own, nullptr) << "not read by the shared reader";
            const auto& reading = own->typedReading();

            auto* editor = rack.editorParameter (id);
            auto* host = rack.hostParameter (id);
            ASSERT_NE (editor, nullptr);
            ASSERT_NE (host, nullptr);
            const auto& range = editor->getNormalisableRange();
            ++typed;

            // Nonsense is no value; a host setting it from text keeps the current value.
            host->setValueNotifyingHost (0.3f);
            const auto current = host->getValue();
            for (const auto* text : kNonsense)
            {
                SCOPED_TRACE (juce::String ("'") + text + "'");
                EXPECT_FALSE (typedPlainValue (*editor, text).has_value());
                EXPECT_FALSE (typedPlainValue (*host, text).has_value());
                EXPECT_EQ (host->getValueForText (text), current);
                EXPECT_EQ (editor->getValueForText (text), editor->getValue());
            }
            EXPECT_FALSE (typedPlainValue (*editor, foreignUnit (reading.unit)).has_value());

            // Exponents read as numbers; what lies beyond the range is limited to it.
            EXPECT_EQ (typedPlainValue (*editor, "1e9"), range.end);
            EXPECT_EQ (typedPlainValue (*editor, "-1e9"), range.start);
            EXPECT_EQ (typedPlainValue (*editor, "1e999"), range.end);
            EXPECT_EQ (host->convertFrom0to1 (host->getValueForText ("1e9")), range.end);

            for (const auto normalised : {0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f})
            {
                // The parameter's own text reads back to a value that shows the same text.
                const auto text = editor->getText (normalised, 0);
                SCOPED_TRACE ("own text '" + text + "'");
                const auto plain = (double) editor->convertFrom0to1 (normalised);
                const auto back = typedPlainValue (*editor, text);
                ASSERT_TRUE (back.has_value());
                EXPECT_EQ (editor->getText (editor->convertTo0to1 (*back), 0), text);

                // The unit its reading names, spelled another way, reads as it says.
                const auto spelled = inOtherUnit (plain, reading);
                const auto read = typedPlainValue (*editor, spelled);
                ASSERT_TRUE (read.has_value()) << spelled;
                EXPECT_NEAR (*read, plain, 1e-4 * std::max (1.0, std::abs (plain))) << spelled;
            }
        }
    }
    EXPECT_GT (typed, 100);
    RecordProperty ("typed_parameters", typed);
}

TEST (TypedValues, TheTrialsCasesReadAsTyped)
{
    struct Case
    {
        ModuleType type;
        const char* id;
        const char* text;
        float before;
        float after;
    };
    const Case cases[] = {
        {ModuleType::Comp, "threshold_db", "abc", -20.0f, -20.0f},
        {ModuleType::Comp, "threshold_db", "", -20.0f, -20.0f},
        {ModuleType::Comp, "ratio", "-", 3.0f, 3.0f},
        {ModuleType::DeEss, "threshold_db", "abc", -30.0f, -30.0f},
        {ModuleType::DeEss, "range_db", "-", 12.0f, 12.0f},
        {ModuleType::DeEss, "lookahead_ms", "", 5.0f, 5.0f},
        {ModuleType::Gate, "threshold_db", "abc", -40.0f, -40.0f},
        {ModuleType::Gate, "range_db", "-", 40.0f, 40.0f},
        {ModuleType::Gate, "release_ms", "2s", 100.0f, 2000.0f},
        {ModuleType::Color, "lowCutHz", "1.5k", 100.0f, 350.0f},
        {ModuleType::Color, "lowCutHz", "0.1k", 20.0f, 100.0f},
        // A number alone reads in the unit the box shows when that lies in the range, else in
        // hertz when that does; outside both, the end nearest, as a ratio, to either reading.
        {ModuleType::Eq, "b00_freq", "50", 1000.0f, 50.0f},
        {ModuleType::Eq, "b00_freq", "60", 1000.0f, 60.0f},
        {ModuleType::Eq, "b00_freq", "80", 1000.0f, 80.0f},
        {ModuleType::Eq, "b00_freq", "99", 1000.0f, 99.0f},
        {ModuleType::Eq, "b00_freq", "5", 1000.0f, 5000.0f},
        {ModuleType::Delay, "high_cut_hz", "50", 6000.0f, 50.0f},
        {ModuleType::Delay, "high_cut_hz", "22", 6000.0f, 22.0f},
        {ModuleType::Delay, "high_cut_hz", "100", 6000.0f, 100.0f},
        {ModuleType::Delay, "high_cut_hz", "19", 6000.0f, 19000.0f},
        {ModuleType::Comp, "sc_lp_hz", "900", 20000.0f, 1000.0f},
        {ModuleType::Comp, "sc_lp_hz", "1000", 20000.0f, 1000.0f},
        {ModuleType::Comp, "sc_lp_hz", "21", 5000.0f, 20000.0f},
        {ModuleType::Attack, "split3", "15", 5000.0f, 14000.0f},
        {ModuleType::Attack, "split3", "500", 5000.0f, 1200.0f},
        {ModuleType::Eq, "b00_freq", "2", 1000.0f, 2000.0f},
        {ModuleType::Comp, "sc_lp_hz", "200", 5000.0f, 1000.0f},
        {ModuleType::Gate, "sc_hi_hz", "100", 5000.0f, 200.0f},
        {ModuleType::Gate, "sc_lo_hz", "3", 1000.0f, 2000.0f},
        // Color's High Cut, 3 … 20 kHz on a linear travel, showing "20.0 kHz".
        {ModuleType::Color, "highCutHz", "5k", 20000.0f, 5000.0f},
        {ModuleType::Color, "highCutHz", "12 kHz", 20000.0f, 12000.0f},
        {ModuleType::Color, "highCutHz", "12KHZ", 20000.0f, 12000.0f},
        {ModuleType::Color, "highCutHz", "8000 Hz", 20000.0f, 8000.0f},
        {ModuleType::Color, "highCutHz", "800 Hz", 20000.0f, 3000.0f},
        {ModuleType::Color, "highCutHz", "abc", 20000.0f, 20000.0f},
        {ModuleType::Color, "highCutHz", "5", 20000.0f, 5000.0f},
        {ModuleType::Color, "highCutHz", "8", 20000.0f, 8000.0f},
        {ModuleType::Color, "highCutHz", "4.5", 20000.0f, 4500.0f},
        {ModuleType::Color, "highCutHz", "15", 20000.0f, 15000.0f},
        {ModuleType::Color, "highCutHz", "20", 20000.0f, 20000.0f},
        {ModuleType::Color, "highCutHz", "8000", 20000.0f, 8000.0f},
        {ModuleType::Color, "highCutHz", "20.5", 20000.0f, 20000.0f},
        {ModuleType::Color, "highCutHz", "21", 20000.0f, 20000.0f},
        {ModuleType::Color, "highCutHz", "22", 20000.0f, 20000.0f},
        // Both readings out: the end nearest, as a ratio, to either (25 kHz is 1.25 times the top,
        // 25 Hz 120 times below the bottom; 900 kHz is 45 times the top, 900 Hz 3.3 times below
        // the bottom).
        {ModuleType::Color, "highCutHz", "25", 20000.0f, 20000.0f},
        {ModuleType::Color, "highCutHz", "100", 20000.0f, 20000.0f},
        {ModuleType::Color, "highCutHz", "900", 20000.0f, 3000.0f},
        {ModuleType::Color, "highCutHz", "1000", 20000.0f, 3000.0f},
        {ModuleType::Color, "highCutHz", "1500", 20000.0f, 3000.0f},
        {ModuleType::Color, "highCutHz", "2500", 20000.0f, 3000.0f},
        {ModuleType::Color, "highCutHz", "1", 20000.0f, 3000.0f},
        // A time box shows milliseconds: a number alone reads in them when that lies in the
        // range, else in seconds when that does (only where the range reaches half a second);
        // outside both, the end nearest, as a ratio, to either reading.
        {ModuleType::Delay, "time_ms", "2", 250.0f, 2000.0f},
        {ModuleType::Delay, "time_ms", "0.5", 250.0f, 500.0f},
        {ModuleType::Delay, "time_ms", "1", 250.0f, 1000.0f},
        {ModuleType::Delay, "time_ms", "250", 500.0f, 250.0f},
        {ModuleType::Delay, "time_ms", "10", 500.0f, 10.0f},
        {ModuleType::Delay, "time_ms", "2000", 500.0f, 2000.0f},
        // 2.1 s is 1.05 times the top, 2.1 ms 4.8 times below the bottom: the top; 5 ms is half
        // the bottom, 5 s 2.5 times the top: the bottom.
        {ModuleType::Delay, "time_ms", "2.1", 500.0f, 2000.0f},
        {ModuleType::Delay, "time_ms", "2.5", 500.0f, 2000.0f},
        {ModuleType::Delay, "time_ms", "3", 500.0f, 2000.0f},
        {ModuleType::Delay, "time_ms", "5", 500.0f, 10.0f},
        {ModuleType::Delay, "duck_release_ms", "0.5", 250.0f, 500.0f},
        {ModuleType::Delay, "duck_release_ms", "3", 250.0f, 1000.0f},
        {ModuleType::Delay, "duck_release_ms", "5", 250.0f, 20.0f},
        {ModuleType::Comp, "release_ms", "1.5", 150.0f, 1500.0f},
        {ModuleType::Comp, "release_ms", "2.5", 150.0f, 2500.0f},
        {ModuleType::Comp, "release_ms", "300", 150.0f, 300.0f},
        {ModuleType::Comp, "release_ms", "2.6", 150.0f, 2500.0f},
        {ModuleType::Comp, "release_ms", "3", 150.0f, 2500.0f},
        {ModuleType::Comp, "release_ms", "5", 150.0f, 2500.0f},
        {ModuleType::Comp, "release_ms", "10", 150.0f, 25.0f},
        {ModuleType::Comp, "attack_ms", "0.5", 10.0f, 0.5f},
        // The bottom typed as it shows, though the float the range is kept in lies above 0.05.
        {ModuleType::Comp, "attack_ms", "0.05", 10.0f, 0.05f},
        {ModuleType::Comp, "attack_ms", "300", 10.0f, 250.0f},
        // An attack box ends below half a second: never seconds, so a number below its bottom
        // is the bottom, not tens of milliseconds.
        {ModuleType::Comp, "attack_ms", "0.01", 10.0f, 0.05f},
        {ModuleType::Comp, "attack_ms", "0.03", 10.0f, 0.05f},
        {ModuleType::Eq, "b00_dyn_attack", "0.1", 10.0f, 1.0f},
        {ModuleType::Eq, "b00_dyn_attack", "0.3", 10.0f, 1.0f},
        {ModuleType::DeEss, "attack_ms", "0.02", 5.0f, 0.1f},
        {ModuleType::Gate, "release_ms", "0.5", 150.0f, 500.0f},
        {ModuleType::Gate, "release_ms", "2", 150.0f, 2.0f},
        {ModuleType::Gate, "attack_ms", "0.5", 1.0f, 0.5f},
        {ModuleType::Gate, "attack_ms", "2000", 1.0f, 1000.0f},
        {ModuleType::Limit, "release", "0.5", 100.0f, 500.0f},
        {ModuleType::Limit, "release", "1.5", 100.0f, 1.5f},
        {ModuleType::Limit, "release", "250", 100.0f, 250.0f},
        {ModuleType::DeEss, "release_ms", "0.25", 100.0f, 250.0f},
        {ModuleType::DeEss, "release_ms", "0.5", 100.0f, 500.0f},
        {ModuleType::DeEss, "release_ms", "1", 100.0f, 500.0f},
        {ModuleType::DeEss, "release_ms", "2", 100.0f, 500.0f},
        {ModuleType::DeEss, "release_ms", "3", 100.0f, 500.0f},
        {ModuleType::DeEss, "release_ms", "5", 100.0f, 20.0f},
        {ModuleType::Eq, "b00_dyn_release", "0.5", 150.0f, 500.0f},
        {ModuleType::Eq, "b00_dyn_release", "1", 150.0f, 1000.0f},
        {ModuleType::Eq, "b00_dyn_release", "1.5", 150.0f, 1000.0f},
        {ModuleType::Eq, "b00_dyn_release", "2", 150.0f, 1000.0f},
        {ModuleType::Eq, "b00_dyn_release", "3", 150.0f, 1000.0f},
        // A frequency box showing hertz reads hertz: below its bottom, a low frequency.
        {ModuleType::Eq, "b00_freq", "250", 100.0f, 250.0f},
        {ModuleType::Eq, "b00_freq", "5", 100.0f, 10.0f},
        {ModuleType::Eq, "b00_freq", "20000", 100.0f, 20000.0f},
        {ModuleType::Delay, "low_cut_hz", "10", 150.0f, 20.0f},
        {ModuleType::Image, "width", "abc", 1.5f, 1.5f},
        {ModuleType::Image, "width", "1e9", 1.0f, 2.0f},
        {ModuleType::Image, "balance", "1e9", 0.0f, 1.0f},
        {ModuleType::Image, "balance", "30 L", 0.0f, -0.3f},
        {ModuleType::Attack, "b0Attack", "abc", 0.4f, 0.4f},
        {ModuleType::Eq, "b00_gain", "1e9", 0.0f, 30.0f},
        {ModuleType::Delay, "lr_offset_pct", "R +12 %", 0.0f, 12.0f},
        {ModuleType::Delay, "low_cut_hz", "off", 150.0f, 20.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        // The value goes through the normalised float range: a few units in its last place.
        const auto tolerance = [] (float plain) { return 1e-6f * std::max (1.0f, std::abs (plain)); };
        KindInRack rack (c.type);
        auto* host = rack.hostParameter (c.id);
        auto* editor = rack.editorParameter (c.id);
        ASSERT_NE (host, nullptr);
        ASSERT_NE (editor, nullptr);
        host->setValueNotifyingHost (host->convertTo0to1 (c.before));
        ASSERT_NEAR (plainOf (*host), c.before, tolerance (c.before));
        const auto typed = typedPlainValue (*editor, c.text);
        host->setValueNotifyingHost (typed.has_value() ? host->convertTo0to1 (*typed) : host->getValue());
        EXPECT_NEAR (plainOf (*host), c.after, tolerance (c.after));
        // A host typing the same text sees the same.
        host->setValueNotifyingHost (host->convertTo0to1 (c.before));
        host->setValueNotifyingHost (host->getValueForText (c.text));
        EXPECT_NEAR (plainOf (*host), c.after, tolerance (c.after));
    }
}

namespace
{
/** The number at the start of a shown text and the factor of the unit after it ("12.5 kHz" →
    12.5 and 1000); a factor of 1 where the text names the base unit or none. */
struct ShownNumber
{
    double number = 0.0;
    double factor = 1.0;
};

std::optional<ShownNumber> shownNumberOf (const juce::String& shown,
                                          const qb::parameters::TypedReading& reading)
{
    const auto start = shown.indexOfAnyOf ("0123456789");
    if (start < 0)
        return std::nullopt;
    const auto digits = shown.substring (start).initialSectionContainingOnly ("0123456789.");
    const auto unit = shown.substring (start + digits.length()).trim();
    const auto one = qb::parameters::readTypedValue ("1 " + unit, reading);
    return ShownNumber{digits.getDoubleValue(),
                       unit.isEmpty() || !one.has_value() ? 1.0 : *one / reading.scale};
}
} // namespace

TEST (TypedValues, EveryTimeAndFrequencyBoxReadsABareNumberByOneRuleWhereverItsValueStands)
{
    // Every parameter of every kind whose unit is hertz or milliseconds, at values across its
    // range, so showing hertz at some and kilohertz at others. A number typed alone counts in the
    // unit the text shows when that lies in the range, else in the partner unit beside it (Hz
    // beside kHz, ms beside s, s beside ms where the range reaches half a second; none beside
    // Hz) when that does; past the top in every unit it may read gives the top, below the bottom
    // in every one the bottom. (Where the two readings fall on either side of the range, the end
    // nearest, as a ratio, to either reading: the trials' cases above and the whole table below.)
    int frequencies = 0;
    int times = 0;
    int scaled = 0;
    int otherUnitOnly = 0;
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        KindInRack rack (kind.type);
        const auto layout = qb::parameters::SharedLayout::of (kind.layout);
        for (auto* p : layout->parameters())
        {
            const auto* own = dynamic_cast<const TypedFloatParameter*> (p);
            if (own == nullptr)
                continue;
            const auto& reading = own->typedReading();
            const bool frequency = reading.unit == TypedUnit::hertz;
            const bool time = reading.unit == TypedUnit::milliseconds;
            if (!frequency && !time)
                continue;
            frequencies += frequency ? 1 : 0;
            times += time ? 1 : 0;
            const auto id = own->getParameterID();
            auto* editor = rack.editorParameter (id);
            auto* host = rack.hostParameter (id);
            ASSERT_NE (editor, nullptr);
            ASSERT_NE (host, nullptr);
            const auto& range = host->getNormalisableRange();
            const double start = range.start, end = range.end;
            for (const auto normalised : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
            {
                host->setValueNotifyingHost (normalised);
                const auto shown = host->getCurrentValueAsText();
                const auto number = shownNumberOf (shown, reading);
                if (!number.has_value())
                    continue; // a word ("Off")
                scaled += number->factor > 1.0 ? 1 : 0;
                SCOPED_TRACE (id + " showing '" + shown + "'");
                // The factors of the unit shown and of the partner unit (the shown one again
                // where hertz shows or a time box ends below half a second).
                const auto f = number->factor;
                const auto g = f > 1.0 ? 1.0 : time && end >= 500.0 ? 1000.0 : 1.0;
                const auto middle = 0.5 * (start + end);
                const auto inRange = [start, end] (double v) { return v >= start && v <= end; };

                struct Case
                {
                    const char* label;
                    double typed;
                    double plain;
                };
                std::vector<Case> cases{
                    {"inside the range in the shown unit", middle / f, middle},
                    {"below the bottom in every unit it may read", 0.5 * start / std::max (f, g), start},
                    {"above the top in every unit it may read", 2.0 * end / std::min (f, g), end},
                };
                // The middle of the range typed in the partner unit, where it lies outside the
                // range in the shown one.
                if (!inRange (middle / g * f))
                {
                    cases.push_back ({"inside the range in the partner unit only", middle / g, middle});
                    ++otherUnitOnly;
                }
                for (const auto& c : cases)
                {
                    const auto text = juce::String (c.typed, 9);
                    SCOPED_TRACE (juce::String (c.label) + ": typed '" + text + "'");
                    const auto tolerance = 1e-3 * std::max (1.0, std::abs (c.plain));
                    EXPECT_NEAR (host->convertFrom0to1 (host->getValueForText (text)), c.plain, tolerance);
                    const auto read = typedPlainValue (*editor, text);
                    ASSERT_TRUE (read.has_value());
                    EXPECT_NEAR (*read, c.plain, tolerance);
                }
            }
        }
    }
    EXPECT_GT (frequencies, 24);
    EXPECT_GT (times, 48);
    EXPECT_GT (scaled, 24);
    EXPECT_GT (otherUnitOnly, 24);
    RecordProperty ("frequency_parameters", frequencies);
    RecordProperty ("time_parameters", times);
}

namespace
{
/** The numbers the table types alone: 1, 2, 3 and 5 in every decade from 0.01 to 10000, and
    beside them the decimals where a box's end lies in one of its units (0.05, 0.5, 2, 2.5, 25,
    250 …): just inside and just past it. */
const char* const kTableNumbers[] = {
    "0.01", "0.02", "0.03", "0.04", "0.05", "0.06", "0.1", "0.2",  "0.3",  "0.5",  "0.6",  "1",    "1.5",
    "2",    "2.1",  "2.5",  "2.6",  "3",    "5",    "10",  "15",   "20",   "21",   "25",   "26",   "30",
    "50",   "100",  "200",  "250",  "260",  "300",  "500", "1000", "2000", "3000", "5000", "10000"};

/** Where a number typed alone lies below the range in one of the box's units and above it in the
    other, which end it gave and how far each reading lies beyond its end, as a ratio: the rule
    gives the end nearer to either reading (the shown unit's on a tie), so `nearer` is false where
    the table gives the farther one. */
struct EndsApart
{
    juce::String note;
    bool nearer = true;
};

/** One line of the table: the box (a parameter id, or the first and last of a run of ids that
    read alike), its range, what it shows, the number typed, what the box shows after, and the
    ratios where the two readings lie on either side of the range. */
struct TableLine
{
    juce::String box, range, shows, typed, result;
    EndsApart endsApart;
};

/** EndsApart for a reading of `shownReading` in the unit the box shows and `partnerReading` in the
    partner unit (none where the box has none) that gave `result`. */
EndsApart endsApartOf (double shownReading, std::optional<double> partnerReading, double result, double low,
                       double high)
{
    if (!partnerReading.has_value())
        return {};
    const auto partner = *partnerReading;
    const bool shownBelow = (float) shownReading < (float) low && (float) partner > (float) high;
    const bool shownAbove = (float) shownReading > (float) high && (float) partner < (float) low;
    if (!shownBelow && !shownAbove)
        return {};
    const auto beyond = [low, high] (double reading)
    {
        return reading < low ? juce::String (low / reading, 2) + "x below the bottom"
                             : juce::String (reading / high, 2) + "x above the top";
    };
    const auto ratio = [low, high] (double reading)
    { return reading < low ? low / reading : reading / high; };
    const bool top = (float) result >= (float) high;
    const auto nearerEnd =
        ratio (partner) < ratio (shownReading) ? (shownBelow ? high : low) : (shownBelow ? low : high);
    return {juce::String (top ? "top" : "bottom") + "; shown unit " + beyond (shownReading) + ", partner " +
                beyond (partner),
            (float) result == (float) nearerEnd};
}

/** The table of every time and frequency box of every kind's layout, as the rack's host
    parameters read a number typed alone, once for each unit the box can show (at the lowest value
    that shows it). The editors read through the same parameters (the module's proxies): checked
    equal as the table is made. Then the EQ analyzer's averaging box, which is no parameter. */
std::vector<TableLine> bareNumberTable()
{
    std::vector<TableLine> lines;
    for (const auto& kind : kKinds)
    {
        KindInRack rack (kind.type);
        const auto layout = qb::parameters::SharedLayout::of (kind.layout);
        for (auto* p : layout->parameters())
        {
            const auto* own = dynamic_cast<const TypedFloatParameter*> (p);
            if (own == nullptr)
                continue;
            const auto& reading = own->typedReading();
            if (reading.unit != TypedUnit::hertz && reading.unit != TypedUnit::milliseconds)
                continue;
            const auto id = own->getParameterID();
            auto* editor = rack.editorParameter (id);
            auto* host = rack.hostParameter (id);
            if (editor == nullptr || host == nullptr)
            {
                ADD_FAILURE() << id << " has no editor or host parameter";
                continue;
            }
            const auto& range = host->getNormalisableRange();
            const auto textOf = [host] (float plain)
            { return host->getText (host->convertTo0to1 (plain), 64); };
            const auto rangeText = textOf (range.start) + " .. " + textOf (range.end);

            // The lowest value showing each unit the box can show; one with a number rather than
            // a word ("Off") where there is one.
            std::vector<std::pair<double, float>> units; // unit factor, value
            constexpr int kSteps = 1000;
            for (int i = 0; i <= kSteps; ++i)
            {
                const auto plain = range.convertFrom0to1 ((float) i / (float) kSteps);
                const auto text = textOf (plain);
                const auto factor = qb::parameters::shownUnitFactor (text, reading);
                const bool hasNumber = text.containsAnyOf ("0123456789");
                auto known = std::find_if (units.begin(), units.end(),
                                           [factor] (const auto& u) { return u.first == factor; });
                if (known == units.end())
                    units.emplace_back (factor, plain);
                else if (hasNumber && !textOf (known->second).containsAnyOf ("0123456789"))
                    known->second = plain;
            }
            for (const auto& [factor, value] : units)
            {
                host->setValueNotifyingHost (host->convertTo0to1 (value));
                const auto shows = host->getCurrentValueAsText();
                for (const auto* typed : kTableNumbers)
                {
                    const auto normalised = host->getValueForText (typed);
                    const auto result = host->convertFrom0to1 (normalised);
                    const auto inEditor = typedPlainValue (*editor, typed);
                    EXPECT_TRUE (inEditor.has_value() &&
                                 std::abs (*inEditor - result) <= 1e-5f * std::max (1.0f, std::abs (result)))
                        << id << " showing '" << shows << "', typed " << typed << ": editor and host differ";
                    host->setValueNotifyingHost (host->convertTo0to1 (value));
                    // The partner unit: Hz beside kHz, ms beside s, s beside ms where the range
                    // reaches half a second, none beside Hz.
                    const auto number = juce::String (typed).getDoubleValue();
                    const auto partner = factor > 1.0 ? std::optional<double> (number)
                                         : reading.unit == TypedUnit::milliseconds && range.end >= 500.0f
                                             ? std::optional<double> (number * 1000.0)
                                             : std::nullopt;
                    lines.push_back (
                        {juce::String (kind.name) + " " + id, rangeText, shows, typed, textOf (result),
                         endsApartOf (number * factor, partner, result, range.start, range.end)});
                }
            }
        }
    }

    // The analyzer's averaging box shows seconds.
    const auto theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    qb::ui::AnalyzerSettingsPanel panel (theme);
    auto& avg = panel.avgSlider;
    const auto rangeText =
        avg.getTextFromValue (avg.getMinimum()) + " .. " + avg.getTextFromValue (avg.getMaximum());
    const auto shownValue = avg.getValue();
    for (const auto* typed : kTableNumbers)
    {
        avg.setValue (shownValue, juce::dontSendNotification);
        const auto shows = avg.getTextFromValue (avg.getValue());
        avg.setValue (avg.getValueFromText (typed), juce::dontSendNotification);
        const auto seconds = juce::String (typed).getDoubleValue();
        lines.push_back (
            {"EQ analyzer Avg", rangeText, shows, typed, avg.getTextFromValue (avg.getValue()),
             endsApartOf (seconds, seconds / 1000.0, avg.getValue(), avg.getMinimum(), avg.getMaximum())});
    }
    return lines;
}

/** The table as text, a line per box and number. Boxes whose ids differ only in their digits (the
    EQ's bands) and read every number alike stand once, as their first and last id with their
    count. */
juce::StringArray tableText (const std::vector<TableLine>& lines)
{
    struct Box
    {
        juce::String first, last, pattern;
        int count = 0;
        std::vector<const TableLine*> lines;
    };
    std::vector<Box> boxes;
    const auto patternOf = [] (const juce::String& id)
    {
        auto pattern = id;
        for (auto digit : juce::String ("0123456789"))
            pattern = pattern.replaceCharacter (digit, '#');
        return pattern;
    };
    const auto alike = [] (const std::vector<const TableLine*>& a, const std::vector<const TableLine*>& b)
    {
        return a.size() == b.size() &&
               std::equal (a.begin(), a.end(), b.begin(),
                           [] (const TableLine* x, const TableLine* y)
                           {
                               return x->range == y->range && x->shows == y->shows && x->typed == y->typed &&
                                      x->result == y->result && x->endsApart.note == y->endsApart.note;
                           });
    };
    // The lines of one box, in order; a box read like an earlier one of its pattern joins it.
    for (size_t i = 0; i < lines.size();)
    {
        Box box{lines[i].box, lines[i].box, patternOf (lines[i].box), 1, {}};
        for (; i < lines.size() && lines[i].box == box.first; ++i)
            box.lines.push_back (&lines[i]);
        const auto same = std::find_if (boxes.begin(), boxes.end(),
                                        [&] (const Box& b)
                                        { return b.pattern == box.pattern && alike (b.lines, box.lines); });
        if (same != boxes.end())
        {
            same->last = box.first;
            ++same->count;
        }
        else
        {
            boxes.push_back (box);
        }
    }

    juce::StringArray text;
    text.add ("box | range | shows | typed | gives | note");
    for (const auto& box : boxes)
    {
        const auto name = box.count == 1
                              ? box.first
                              : box.first + " .. " + box.last + " (" + juce::String (box.count) + ")";
        for (const auto* line : box.lines)
            text.add (name + " | " + line->range + " | " + line->shows + " | " + line->typed + " | " +
                      line->result +
                      (line->endsApart.note.isEmpty() ? juce::String() : " | " + line->endsApart.note));
    }
    return text;
}
} // namespace

TEST (TypedValues, TheTableOfEveryTimeAndFrequencyBoxTypedEveryNumberAloneReadsAsWritten)
{
    // The whole table, compared line by line with the one written out beside this test. A line
    // where the number lies below the range in one unit and above it in the other says how far
    // each reading lies beyond its end; the end given is the nearer one, as a ratio.
    const auto lines = bareNumberTable();
    for (const auto& line : lines)
        EXPECT_TRUE (line.endsApart.nearer) << line.box << " showing " << line.shows << ", typed "
                                            << line.typed << ": " << line.endsApart.note;

    const auto actual = tableText (lines);
    if (const auto out = juce::SystemStats::getEnvironmentVariable ("QB_TYPED_TABLE_OUT", {});
        out.isNotEmpty())
        juce::File (out).replaceWithText (actual.joinIntoString ("\n") + "\n");

    // The written table's lines that start with "#" say how to read it.
    juce::StringArray expected;
    for (const auto& line : juce::StringArray::fromLines (juce::File (QB_TYPED_TABLE).loadFileAsString()))
        if (line.isNotEmpty() && !line.startsWith ("#"))
            expected.add (line);
    ASSERT_FALSE (expected.isEmpty()) << QB_TYPED_TABLE;
    int differences = 0;
    for (int i = 0; i < std::max (actual.size(), expected.size()); ++i)
        if (actual[i] != expected[i] && ++differences <= 40)
            ADD_FAILURE() << "line " << i + 1 << "\n  written: " << expected[i]
                          << "\n  read:    " << actual[i];
    EXPECT_EQ (differences, 0) << "set QB_TYPED_TABLE_OUT=<file> to write the table as read";
    EXPECT_EQ (actual.size(), expected.size());
}

TEST (TypedValues, EveryChoiceAndSwitchReadsItsNamesAnyCaseAndLeavesTheValueForOtherText)
{
    int discrete = 0;
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        KindInRack rack (kind.type);
        const auto layout = qb::parameters::SharedLayout::of (kind.layout);
        for (auto* p : layout->parameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            if (!ranged->isDiscrete())
                continue;
            const auto id = ranged->getParameterID();
            SCOPED_TRACE (id);
            auto* editor = rack.editorParameter (id);
            auto* host = rack.hostParameter (id);
            ASSERT_NE (editor, nullptr);
            ASSERT_NE (host, nullptr);
            ++discrete;

            // From the last choice (or On), text that names none leaves it.
            host->setValueNotifyingHost (1.0f);
            for (const auto* text : {"abc", "", "  ", "-", "x1"})
            {
                SCOPED_TRACE (juce::String ("'") + text + "'");
                EXPECT_EQ (host->getValueForText (text), 1.0f);
                EXPECT_FALSE (typedPlainValue (*editor, text).has_value());
            }

            // Every name the parameter shows reads back to its value, in any letter case; a
            // number is the plain value.
            struct Case
            {
                juce::String text;
                float plain;
            };
            std::vector<Case> cases;
            const auto steps = std::max (2, host->getNumSteps());
            for (int i = 0; i < steps; ++i)
            {
                const auto name = host->getText (host->convertTo0to1 ((float) i), 64);
                cases.push_back ({name, (float) i});
                cases.push_back ({name.toUpperCase(), (float) i});
                cases.push_back ({" " + name.toLowerCase() + " ", (float) i});
                cases.push_back ({juce::String (i), (float) i});
            }
            if (host->isBoolean())
                for (const auto& c : std::initializer_list<Case>{{"on", 1.0f}, {"OFF", 0.0f}, {"Off", 0.0f}})
                    cases.push_back (c);
            for (const auto& c : cases)
            {
                SCOPED_TRACE ("'" + c.text + "'");
                host->setValueNotifyingHost (c.plain > 0.0f ? 0.0f : 1.0f);
                EXPECT_EQ (host->convertFrom0to1 (host->getValueForText (c.text)), c.plain);
                EXPECT_EQ (typedPlainValue (*editor, c.text), c.plain);
            }
        }
    }
    EXPECT_GT (discrete, 100);
}

TEST (TypedValues, ReadingTypedTextGivesTheValueMeantBeforeTheRangeLimitsIt)
{
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        KindInRack rack (kind.type);
        const auto layout = qb::parameters::SharedLayout::of (kind.layout);
        for (auto* p : layout->parameters())
        {
            const auto* own = dynamic_cast<const TypedFloatParameter*> (p);
            if (own == nullptr)
                continue;
            const auto id = own->getParameterID();
            SCOPED_TRACE (id);
            const auto* editor =
                dynamic_cast<const qb::parameters::ReadsTypedText*> (rack.editorParameter (id));
            const auto* host = dynamic_cast<const qb::parameters::ReadsTypedText*> (rack.hostParameter (id));
            ASSERT_NE (editor, nullptr);
            ASSERT_NE (host, nullptr);
            const auto shown = rack.hostParameter (id)->getCurrentValueAsText();
            for (const auto* text : {"1e9", "-1e9", "abc"})
            {
                SCOPED_TRACE (text);
                const auto meant = own->readTypedText (text, shown);
                EXPECT_EQ (host->readTypedText (text, shown), meant);
                EXPECT_EQ (editor->readTypedText (text, shown), meant);
            }
        }
    }
}

TEST (TypedValues, DeEssFractionsReadANumberAloneAsPercentFromHostAndEditorAlike)
{
    KindInRack rack (ModuleType::DeEss);
    // Character keeps the bare fraction its own text shows ("0.50"); Mix and Stereo Link show
    // percent in the editor, and so read percent everywhere.
    for (const auto* id : {"mix", "stereo_link"})
    {
        SCOPED_TRACE (id);
        auto* host = rack.hostParameter (id);
        auto* editor = rack.editorParameter (id);
        ASSERT_NE (host, nullptr);
        ASSERT_NE (editor, nullptr);
        EXPECT_NEAR (host->convertFrom0to1 (host->getValueForText ("50")), 0.5f, 1e-6f);
        EXPECT_EQ (typedPlainValue (*editor, "50"), 0.5f);
        EXPECT_EQ (host->getText (host->convertTo0to1 (0.5f), 64), "50 %");
    }
}
