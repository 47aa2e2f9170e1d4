#pragma once

#include "tests/support/UnitTextForms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace qb::test
{
/** What a layout table says of one parameter: identifier, display name, range, default (plain)
    and unit (none: ""). Booleans and choices carry JUCE's own range (0 .. 1 or 0 .. n − 1,
    skew 1). */
struct LayoutParameterRow
{
    const char* id;
    const char* name;
    float start, end, skew, defaultValue;
    const char* unit;
};

/** A parameter carries its unit in its text (at its default) and has no unit label, which hosts
    that show one beside the text would show twice. */
inline void expectUnitInText (const juce::RangedAudioParameter& p, const char* unit)
{
    EXPECT_EQ (p.getLabel(), "");
    const auto text = p.getText (p.getDefaultValue(), 0);
    EXPECT_TRUE (endsWithUnit (text, unit)) << "'" << text << "' without " << unit;
}

/** The parameter at a layout position matches its row: identifier, name, unit, version hint 1,
    range start/end/skew exactly (not symmetric; continuous for a float), default within
    `defaultTolerance` (plain units, after the normalised round trip). */
inline void expectLayoutParameter (juce::AudioProcessorParameter* parameter, const LayoutParameterRow& row,
                                   float defaultTolerance)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getParameterID(), row.id);
    EXPECT_EQ (p->getName (64), row.name);
    expectUnitInText (*p, row.unit);
    EXPECT_EQ (p->getVersionHint(), 1);
    const auto& range = p->getNormalisableRange();
    EXPECT_EQ (range.start, row.start);
    EXPECT_EQ (range.end, row.end);
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
    {
        EXPECT_EQ (range.interval, 0.0f); // continuous
    }
    EXPECT_EQ (range.skew, row.skew);
    EXPECT_FALSE (range.symmetricSkew);
    EXPECT_NEAR (range.convertFrom0to1 (p->getDefaultValue()), row.defaultValue, defaultTolerance);
}

/** A continuous float parameter matches its row bit for bit: name, unit, range start/end/skew
    with interval 0 (not symmetric), and a fresh parameter holding exactly its default (the
    normalised default round-trips within 1e-4 relative). */
inline void expectFloatParameterBitExact (juce::RangedAudioParameter& parameter,
                                          const LayoutParameterRow& row)
{
    const auto bits = [] (float f) { return std::bit_cast<std::uint32_t> (f); };
    auto* f = dynamic_cast<juce::AudioParameterFloat*> (&parameter);
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->getName (100), row.name);
    expectUnitInText (parameter, row.unit);
    const auto& r = f->getNormalisableRange();
    EXPECT_EQ (bits (r.start), bits (row.start));
    EXPECT_EQ (bits (r.end), bits (row.end));
    EXPECT_EQ (bits (r.interval), bits (0.0f));
    EXPECT_EQ (bits (r.skew), bits (row.skew));
    EXPECT_FALSE (r.symmetricSkew);
    EXPECT_EQ (f->get(), row.defaultValue); // a fresh parameter holds its exact default
    EXPECT_NEAR (f->convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue,
                 1.0e-4f * std::abs (row.defaultValue) + 1.0e-6f);
}
} // namespace qb::test
