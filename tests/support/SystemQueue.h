#pragma once

// JUCE's own dispatcher of one queued message (Linux), declared only in its platform code; tests
// run the message queue with it where no message loop runs (modal loops are off in this build).
// Declared here once: a test program compiles as one translation unit, where a second
// declaration is redundant.

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
