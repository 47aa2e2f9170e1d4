// The segmented choice control: the parameter alone lights a segment (a click on the lit segment
// keeps it lit and sends nothing), a click on another sends one complete gesture, host changes
// arrive silently, and the segments split the width and join at their inner edges.

#include "foundation/ui/SegmentedChoiceControl.h"
#include "foundation/ui/InterfaceIds.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

using qb::ui::SegmentedChoiceControl;

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout choiceLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 1}, "Mode",
                                                              juce::StringArray{"One", "Two", "Three"}, 0));
    return layout;
}

struct SegmentsFixture : ::testing::Test
{
    qb::test::LayoutParameterSource source{choiceLayout()};
    juce::RangedAudioParameter& mode = *source.findParameter ("mode");
    SegmentedChoiceControl control{mode, {"A", "B", "C"}, "Pick one.", nullptr};

    /** A click on segment i through JUCE's button click path (it arrives as a message). */
    void click (int i)
    {
        control.segment (i).triggerClick();
        qb::test::pumpMessages();
    }
};
} // namespace

TEST_F (SegmentsFixture, OnlyTheParameterLightsASegment)
{
    ASSERT_EQ (control.numSegments(), 3);
    EXPECT_EQ (control.litSegment(), 0);
    qb::test::GestureCounter gestures (&mode);

    click (0); // the lit segment: stays lit, nothing sent
    EXPECT_EQ (control.litSegment(), 0);
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.changes, 0);

    click (2);
    EXPECT_EQ (source.plainValue ("mode"), 2.0f);
    EXPECT_EQ (control.litSegment(), 2);
    EXPECT_FALSE (control.segment (0).getToggleState());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    click (2);
    EXPECT_EQ (control.litSegment(), 2);
    EXPECT_EQ (gestures.begins, 1);

    // The host: lit without a click of its own.
    auto clicked = 0;
    control.segment (1).onClick = [&] { ++clicked; };
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));
    EXPECT_EQ (control.litSegment(), 1);
    EXPECT_EQ (clicked, 0);
    EXPECT_EQ (gestures.begins, 1);
}

TEST (SegmentedChoiceControl, AValueLightsTheNearestSegmentHalvesAwayFromZero)
{
    struct Row
    {
        float value;
        int segment;
    } rows[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {1.4f, 1}, {1.5f, 2}, {-0.5f, -1}, {7.0f, 7}};
    for (const auto& r : rows)
        EXPECT_EQ (SegmentedChoiceControl::segmentFor (r.value), r.segment) << r.value;
    EXPECT_EQ (SegmentedChoiceControl::segmentFor (std::numeric_limits<float>::quiet_NaN()), -1);
}

TEST_F (SegmentsFixture, SegmentsSplitTheWidthJoinAtInnerEdgesAndCarryTheStyle)
{
    control.setBounds (0, 0, 100, 28);
    EXPECT_EQ (control.segment (0).getBounds(), juce::Rectangle<int> (0, 0, 33, 28));
    EXPECT_EQ (control.segment (1).getBounds(), juce::Rectangle<int> (33, 0, 33, 28));
    EXPECT_EQ (control.segment (2).getBounds(), juce::Rectangle<int> (66, 0, 34, 28));

    EXPECT_EQ (control.segment (0).getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (control.segment (1).getConnectedEdgeFlags(),
               juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (control.segment (2).getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE ((bool) control.segment (i).getProperties()[qb::ui::style::kSegment]);
        EXPECT_FALSE (control.segment (i).getClickingTogglesState());
        EXPECT_EQ (control.segment (i).getTooltip(), "Pick one.");
    }

    // Without labels there is nothing to light or lay out.
    SegmentedChoiceControl empty (mode, {}, {}, nullptr);
    empty.setBounds (0, 0, 50, 20);
    mode.setValueNotifyingHost (1.0f);
    EXPECT_EQ (empty.numSegments(), 0);
    EXPECT_EQ (empty.litSegment(), -1);
    SegmentedChoiceControl plain (mode, {"X"}, {}, nullptr);
    EXPECT_EQ (plain.segment (0).getTooltip(), "");
}
