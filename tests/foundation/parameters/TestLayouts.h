#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::test
{
/** A small layout with one parameter of each kind a module uses: a skewed float, an int, a
    boolean and a choice, in this order. `thresholdRange` lets a test give one of them traits
    that differ from the processor's own. */
inline juce::AudioProcessorValueTreeState::ParameterLayout
smallLayout (juce::NormalisableRange<float> thresholdRange = {-60.0f, 0.0f, 0.1f, 1.0f})
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"threshold_db", 1},
                                                             "Threshold", thresholdRange, -20.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"attack_ms", 1}, "Attack",
        juce::NormalisableRange<float> (0.1f, 100.0f, 0.0f, 0.4f), 10.0f));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{"ratio", 1}, "Ratio", 1, 20, 4));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"bypass", 1}, "Bypass", false));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 1}, "Mode",
                                                              juce::StringArray{"Peak", "RMS", "Blend"}, 1));
    return layout;
}

inline const juce::StringArray kSmallLayoutIds{"threshold_db", "attack_ms", "ratio", "bypass", "mode"};

} // namespace qb::test
