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
