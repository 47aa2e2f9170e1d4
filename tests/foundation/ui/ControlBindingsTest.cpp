// The control bindings every module editor shares: toggles and choice boxes follow the parameter
// without running their handlers and write each user change as one complete gesture; a rebind
// replaces the old binding, a missing parameter leaves the control unbound.

#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/SuiteSlider.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

using namespace qb::ui;

namespace
{
// Both defaults matter to the tests: "on" starts true, and "mode" starts at index 0, with plain
// values 0 to 2 for A to C.
juce::AudioProcessorValueTreeState::ParameterLayout switchAndChoice()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"on", 1}, "On", true));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 1}, "Mode",
                                                              juce::StringArray{"A", "B", "C"}, 0));
    return layout;
}

// The source has to stay the first member, as the two references are looked up in it during
// construction. Bindings are locals of each test, so they are gone before the source is.
struct BindingsFixture : ::testing::Test
{
    qb::test::LayoutParameterSource source{switchAndChoice()};
    juce::RangedAudioParameter& on = *source.findParameter ("on");
    juce::RangedAudioParameter& mode = *source.findParameter ("mode");
};
} // namespace

TEST_F (BindingsFixture, ATogglePillFollowsSilentlyAndWritesOneGesturePerClick)
{
    juce::TextButton pill;
    pill.setClickingTogglesState (true);
    std::unique_ptr<juce::ParameterAttachment> binding;
    // Binding alone brings the pill in line: it starts off, and the parameter's default of true
    // turns it on.
    bindToggle (pill, binding, &on, nullptr);
    EXPECT_TRUE (pill.getToggleState());

    int notified = 0;
    pill.onStateChange = [&] { ++notified; };
    source.setPlainValue ("on", 0.0f);
    EXPECT_FALSE (pill.getToggleState());

    // Counting starts after the source's own write above, so only the click is counted.
    qb::test::GestureCounter gestures (&on);
    pill.setToggleState (true, juce::dontSendNotification); // a click toggles, then calls onClick
    pill.onClick();
    EXPECT_EQ (source.plainValue ("on"), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // A null parameter drops both the attachment and the click handler.
    bindToggle (pill, binding, nullptr, nullptr); // unbound: clicks write nothing
    EXPECT_EQ (binding, nullptr);
    EXPECT_EQ (pill.onClick, nullptr);
    source.setPlainValue ("on", 0.0f);
    // The parameter is now 0 but the pill keeps its last state, on, because nothing listens for it
    // any more.
    EXPECT_TRUE (pill.getToggleState());
}

TEST_F (BindingsFixture, AChoiceBoxSelectsItemValuePlusOneWithoutItsHandler)
{
    juce::ComboBox box;
    box.addItemList ({"A", "B", "C"}, 1);
    std::unique_ptr<juce::ParameterAttachment> binding;
    // Set before binding and away from the default, so id 3 shows that the binding reads the
    // current value: 2 + 1. Ids start at 1 because JUCE uses 0 for no selection.
    source.setPlainValue ("mode", 2.0f);
    bindChoice (box, binding, &mode, nullptr);
    EXPECT_EQ (box.getSelectedId(), 3);

    int handled = 0;
    // The wrapper has to call the binding's own handler, or the user's choice below would never
    // reach the parameter.
    const auto handler = box.onChange;
    box.onChange = [&]
    {
        ++handled;
        handler();
    };
    source.setPlainValue ("mode", 1.0f);
    EXPECT_EQ (box.getSelectedId(), 2);
    // If following the parameter ran the handler, the change would be written back as though the
    // user had made it.
    EXPECT_EQ (handled, 0);

    qb::test::GestureCounter gestures (&mode);
    // The synchronous notification runs onChange before the call returns, so the checks can follow
    // at once. Id 1 writes value 0.
    box.setSelectedId (1, juce::sendNotificationSync); // the user's choice
    EXPECT_EQ (handled, 1);
    EXPECT_EQ (source.plainValue ("mode"), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // Rebinding replaces the old binding: one gesture per choice, not two.
    bindChoice (box, binding, &mode, nullptr);
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (source.plainValue ("mode"), 2.0f);
    // The counter carries on from 1, so 2 means one more gesture; an old binding still at work
    // would have made it 3.
    EXPECT_EQ (gestures.begins, 2);
}

TEST (SliderBinding, EveryResetPressSetsTheParametersOwnDefault)
{
    // A default away from both ends and from the middle, so no reset can land on it by chance.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The range's middle is -15, and the default of -13 lies at 27/50, or 0.54, of the way up.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"level", 1}, "Level", juce::NormalisableRange<float> (-40.0f, 10.0f), -13.0f));
    qb::test::LayoutParameterSource source{std::move (layout)};
    auto& level = *source.findParameter ("level");

    SuiteSlider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 60, 60);
    std::unique_ptr<ParameterSliderAttachment> binding;
    bindSlider (slider, binding, &level, nullptr);

    const auto left = juce::ModifierKeys::leftButtonModifier;
    for (const auto& press : qb::test::kResetPresses)
    {
        SCOPED_TRACE (press.name);
        // Each press starts from 4, so one that does nothing fails instead of passing on the
        // default the press before it left.
        source.setPlainValue ("level", 4.0f);
        qb::test::GestureCounter gestures (&level);
        for (int click = 1; click <= press.clicks; ++click)
        {
            // The handlers are called directly, so the click count that JUCE would supply is
            // passed by hand: 1, then 2 for a double click.
            slider.mouseDown (qb::test::mouseEventOn (slider, press.keys.withFlags (left), click));
            slider.mouseUp (qb::test::mouseEventOn (slider, press.keys, click));
        }
        // JUCE reports a double click in a separate call after the second release, so it has to be
        // sent here too.
        if (press.clicks == 2)
            slider.mouseDoubleClick (qb::test::mouseEventOn (slider, press.keys.withFlags (left), 2));
        EXPECT_FLOAT_EQ (source.plainValue ("level"), -13.0f);
        EXPECT_TRUE (gestures.balanced());
    }
}
