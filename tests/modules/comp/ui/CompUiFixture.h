#pragma once

// What the Comp editor tests share: a prepared Comp processor on a layout source (the rack's shape),
// a temporary HOME for the preference file, a hand-driven clock, and the parameter gesture counter.

#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"
#include "tests/modules/comp/CompProcessorFixture.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::test
{
struct CompUiFixture : CompProcessorFixture
{
    TemporaryHome home;
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    double now = 50000.0;

    void SetUp() override { prepare(); }

    /** Hand-driven ticks of `clock`, 1/30 s apart. */
    void tick (qb::ui::RefreshClock& clock, int n = 1)
    {
        clock.setTimeSource ([this] { return now; });
        for (int i = 0; i < n; ++i)
        {
            clock.tick();
            now += 1000.0 / 30.0;
        }
    }

    /** `seconds` of a constant level (linear amplitude) through the processor. */
    void feed (float amplitude, double seconds)
    {
        run (std::vector<float> ((size_t) (seconds * rate), amplitude));
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *source.findParameter (id); }
};
} // namespace qb::test
