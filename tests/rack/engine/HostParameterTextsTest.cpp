// The texts a host shows for every one of the rack's host parameters (and so what the module cards
// and editors show, which take the same texts): at values between the steps a user drags or
// automates to, and at tiny values either side of 0, every number is written as its control
// writes it (whole, or a fixed number of decimals), never with the float's own digits or an
// exponent; and every value with a unit carries it in its text, once, written the one way every
// kind writes that unit. Hosts differ in where they show a unit: Ardour shows a parameter's text
// alone, JUCE's generic editor the text and the unit label beside it, so the text holds the unit
// and no label repeats it. The walk takes the parameters from the rack, so one added later is
// walked too.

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
#include "tests/support/UnitTextForms.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
/** The most decimals any control writes (a frequency below 10 Hz: "0.25 Hz"; a Q: "0.71"). */
constexpr int kMostDecimals = 2;

/** What is wrong with `text` as a number a user reads; empty when nothing is. */
std::string faultOf (const juce::String& text)
{
    const auto s = text.toStdString();
    static const std::regex exponent{R"([0-9.][eE][+-]?[0-9])"};
    if (std::regex_search (s, exponent))
        return "an exponent";
    static const std::regex decimals{R"([0-9]*\.([0-9]+))"};
    for (auto it = std::sregex_iterator (s.begin(), s.end(), decimals); it != std::sregex_iterator(); ++it)
        if ((*it)[1].length() > kMostDecimals)
            return "the float's own digits";
    return {};
}

/** Normalised positions between any steps, and near both ends. */
const float kBetweenSteps[] = {1.0e-7f,    3.3e-6f,    0.00123457f, 0.0987654f, 0.123457f, 0.33333334f,
                               0.5000011f, 0.6172839f, 0.7530864f,  0.9876543f, 0.9999999f};

/** Plain values near 0, for a range that holds 0 (where a text could read "1e-07"). */
const double kNearZero[] = {1.0e-7, -1.0e-7, 2.5e-5, -2.5e-5, 0.0004, -0.0004};

/** "comp" and "threshold_db" of the host identifier "comp.3.threshold_db": the identity's kind
    first, the parameter of the kind last. */
juce::String kindKeyOf (const juce::String& hostId)
{
    return hostId.upToFirstOccurrenceOf (".", false, false);
}
juce::String parameterIdOf (const juce::String& hostId)
{
    return hostId.fromLastOccurrenceOf (".", false, false);
}

/** Every kind's layout by its identity key, where each parameter's reading of typed text says
    what it measures. */
std::map<juce::String, std::shared_ptr<const qb::parameters::SharedLayout>> layoutsByKindKey()
{
    using qb::parameters::SharedLayout;
    return {{"eq", SharedLayout::of (&qb::plugin::createParameterLayout)},
            {"comp", SharedLayout::of (&qb::comp::createParameterLayout)},
            {"deess", SharedLayout::of (&deess::createParameterLayout)},
            {"gate", SharedLayout::of (&gate::createParameterLayout)},
            {"limit", SharedLayout::of (&qb::limit::createParameterLayout)},
            {"color", SharedLayout::of (&qb::color::createParameterLayout)},
            {"image", SharedLayout::of (&qb::image::createParameterLayout)},
            {"attack", SharedLayout::of (&qb::attack::createParameterLayout)},
            {"delay", SharedLayout::of (&qbdelay_m3::createParameterLayout)}};
}

/** Amounts and positions their editors write without a unit, as hundredths ("-35", "20 L") or as
    the fraction itself ("0.50"), though a typed "50 %" reads too. */
const std::set<juce::String> kWithoutUnit{"color.character", "color.dynamics", "color.tone", "image.balance",
                                          "deess.character"};

} // namespace

TEST (HostParameterTexts, EveryHostParameterOfEveryKindWritesItsNumbersAsItsControlDoes)
{
    qb::test::TemporaryHome home;
    qb::rack::RackV3Processor rack;
    int walked = 0;
    std::set<juce::String> faulty; // one report per parameter of a kind, not per place
    for (auto* raw : rack.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (raw);
        ASSERT_NE (p, nullptr);
        ++walked;
        const auto& range = p->getNormalisableRange();
        std::vector<float> positions (std::begin (kBetweenSteps), std::end (kBetweenSteps));
        if (range.start < 0.0f && range.end > 0.0f)
            for (const auto plain : kNearZero)
                positions.push_back (p->convertTo0to1 ((float) plain));

        for (const auto normalised : positions)
        {
            const auto text = p->getText (normalised, 0);
            const auto fault = faultOf (text);
            if (fault.empty())
                continue;
            // The host identifier names the instance first ("comp.3.threshold_db"): the parameter
            // of a kind is the kind's key and the last part.
            const auto id = p->getParameterID();
            const auto kindAndParameter = id.upToFirstOccurrenceOf (".", false, false) + "." +
                                          id.fromLastOccurrenceOf (".", false, false);
            if (faulty.insert (kindAndParameter).second)
                ADD_FAILURE() << id << " at " << normalised << " (" << p->convertFrom0to1 (normalised)
                              << ") reads '" << text << "': " << fault;
        }
    }
    EXPECT_GT (walked, 4000);
    RecordProperty ("host_parameters", walked);
}

TEST (HostParameterTexts, EveryHostParameterWithAUnitShowsItOnceInItsTextTheWayEveryKindWritesIt)
{
    qb::test::TemporaryHome home;
    qb::rack::RackV3Processor rack;
    const auto layouts = layoutsByKindKey();
    int withUnit = 0;
    std::set<juce::String> faulty; // one report per parameter of a kind, not per place
    for (auto* raw : rack.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (raw);
        ASSERT_NE (p, nullptr);
        const auto hostId = p->getParameterID();
        const auto kindAndParameter = kindKeyOf (hostId) + "." + parameterIdOf (hostId);
        const auto report = [&] (float normalised, const juce::String& text, const std::string& fault)
        {
            if (faulty.insert (kindAndParameter).second)
                ADD_FAILURE() << hostId << " at " << normalised << " reads '" << text << "' (label '"
                              << p->getLabel() << "'): " << fault;
        };

        // What the parameter measures: the unit its typed text reads in.
        const auto layout = layouts.find (kindKeyOf (hostId));
        const auto* own = layout == layouts.end() ? nullptr
                                                  : dynamic_cast<const qb::parameters::TypedFloatParameter*> (
                                                        layout->second->parameter (parameterIdOf (hostId)));
        const auto reading = own != nullptr ? own->typedReading() : qb::parameters::TypedReading{};
        const auto withoutUnit = kWithoutUnit.count (kindAndParameter) > 0;
        const auto endings = withoutUnit ? std::vector<juce::String>{} : qb::test::unitEndings (reading.unit);
        withUnit += endings.empty() ? 0 : 1;

        const auto& range = p->getNormalisableRange();
        std::vector<float> positions (std::begin (kBetweenSteps), std::end (kBetweenSteps));
        positions.insert (positions.end(), {0.0f, p->getDefaultValue(), 1.0f});
        if (range.start < 0.0f && range.end > 0.0f)
            for (const auto plain : kNearZero)
                positions.push_back (p->convertTo0to1 ((float) plain));

        for (const auto normalised : positions)
        {
            const auto text = p->getText (normalised, 0);
            // A label repeats the unit in hosts that show it beside the text.
            if (p->getLabel().isNotEmpty() && text.contains (p->getLabel()))
                report (normalised, text, "its label repeats its text's unit");
            if (const auto fault = qb::test::formFaultOf (text); !fault.empty())
                report (normalised, text, fault);
            if (withoutUnit)
            {
                if (text.containsChar ('%'))
                    report (normalised, text, "a unit where its editor writes none");
                continue;
            }
            if (endings.empty())
                continue;
            // A word the reading knows stands for an end of the range ("Off"), or the infinity sign.
            const auto word = (reading.off.has_value() && text == "Off") ||
                              (reading.infinity.has_value() && text.containsChar ((juce::juce_wchar) 0x221E));
            if (!word && !qb::test::endsWithAny (text, endings))
                report (normalised, text, "no unit, which hosts that show the text alone then never show");
        }
    }
    // Every kind has values with units; the EQ's 24 bands alone have 8 each, in 8 places.
    EXPECT_GT (withUnit, 8 * 24 * 8);
}
