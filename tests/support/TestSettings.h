#pragma once

// Settings most tests share: the rate and block size a host commonly runs at, and the mouse
// buttons of synthesised events. Test files name them with a using-declaration (repeatable when a
// test program compiles as one translation unit) instead of defining their own.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::test
{
inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 512;
inline constexpr auto kLeft = juce::ModifierKeys::leftButtonModifier;
inline constexpr auto kRight = juce::ModifierKeys::rightButtonModifier;
} // namespace qb::test
