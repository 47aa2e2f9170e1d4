// The one entry point every format wrapper calls (JUCE's createPluginFilterOfType announces
// the format first, so PluginHostType knows it here). Message thread in the Standalone.

#include "plugin/TerminationSignals.h"
#include "rack/engine/RackV3Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<qb::rack::RackV3Processor>();
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        qb::plugin::quitStandaloneOnTerminationSignals();
    return processor.release();
}

#include "foundation/ui/FocusWhenShowing.h"

#ifndef QB_OPEN_FIELDS_PROBE
#error "QB_OPEN_FIELDS_PROBE names the probe below (plugin/CMakeLists.txt)"
#endif

/** How many text fields the plug-in's windows have opened so far (each one's registration as an
    open field, qb::ui::openFieldRegistrations), and in `openNow` how many are open. For a program
    that loads the plug-in and needs to know whether a field opened rather than read the screen
    (the host tests); message thread only. Its name is this build's own (QB_OPEN_FIELDS_PROBE:
    "qb_rozu_open_fields_" and a token of the build folder), so that no other binary in a host's
    process exports or looks up the same symbol. */
extern "C" __attribute__ ((visibility ("default"))) unsigned long
QB_OPEN_FIELDS_PROBE (unsigned long* openNow);

unsigned long QB_OPEN_FIELDS_PROBE (unsigned long* openNow)
{
    if (openNow != nullptr)
        *openNow = (unsigned long) qb::ui::openFieldCount();
    return (unsigned long) qb::ui::openFieldRegistrations();
}
