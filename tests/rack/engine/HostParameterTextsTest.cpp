// The texts a host shows for every one of the rack's host parameters (and so what the module cards
// and editors show, which take the same texts): at values between the steps a user drags or
// automates to, and at tiny values either side of 0, every number is written as its control
// writes it (whole, or a fixed number of decimals), never with the float's own digits or an
// exponent. The walk takes the parameters from the rack, so one added later is walked too.

#include "rack/engine/RackV3Processor.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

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
