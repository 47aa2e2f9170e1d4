// Every typed parameter of every kind, through the objects the rack gives editors (the module's
// parameter proxies) and hosts (its host parameters): text without a number changes nothing, the
// units the parameter knows read as they say and others are refused, numbers with exponents and
// beyond the range are limited to it, and every text the parameter shows reads back to itself.

#include "foundation/module/Identity.h"
#include "foundation/module/Module.h"
#include "foundation/parameters/SharedLayout.h"
#include "foundation/parameters/TypedParameter.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/color/ParameterLayout.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/image/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
            // its label names (where it has one).
            const auto* own = dynamic_cast<const TypedFloatParameter*> (ranged);
            ASSERT_NE (own, nullptr) << "not read by the shared reader";
            const auto& reading = own->typedReading();
            if (ranged->getLabel().isNotEmpty())
            {
                EXPECT_EQ (reading.unit, qb::parameters::readingForLabel (ranged->getLabel()).unit);
            }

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
                // The parameter's own text reads back to a value that shows the same text (a
                // seven-decimal default text may move in its last digit on the way through the
                // normalised range: the value read is then the shown one to float precision).
                const auto text = editor->getText (normalised, 0);
                SCOPED_TRACE ("own text '" + text + "'");
                const auto plain = (double) editor->convertFrom0to1 (normalised);
                const auto back = typedPlainValue (*editor, text);
                ASSERT_TRUE (back.has_value());
                if (const auto again = editor->getText (editor->convertTo0to1 (*back), 0); again != text)
                {
                    EXPECT_NEAR (*back, plain, 1e-6 * std::max (1.0, std::abs (plain))) << "shows " << again;
                }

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
        {ModuleType::Color, "highCutHz", "5k", 20000.0f, 5000.0f},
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
