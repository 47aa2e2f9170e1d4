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

/** How many text fields the plug-in's windows have opened so far (each one's registration as an
    open field, qb::ui::openFieldRegistrations), and in `openNow` how many are open. For a program
    that loads the plug-in and needs to know whether a field opened rather than read the screen
    (the host tests); message thread only. */
extern "C" __attribute__ ((visibility ("default"))) unsigned long
qb_rozu_open_fields (unsigned long* openNow);

unsigned long qb_rozu_open_fields (unsigned long* openNow)
{
    if (openNow != nullptr)
        *openNow = (unsigned long) qb::ui::openFieldCount();
    return (unsigned long) qb::ui::openFieldRegistrations();
}
