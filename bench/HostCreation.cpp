// The plug-in's creation as a JUCE host sees it, for profilers: loads the built VST3 bundle
// through JUCE's own plug-in hosting (as bench_host_load does), creates and prepares `count`
// instances at 48 kHz, 512 samples, in the factory session, and exits without freeing them, so a
// heap profiler's "leaked" figures are what the instances keep. Run through
// bench/count-creation.sh, which compares one instance with several.
//
//     bench_host_create [count]

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

int main (int argc, char** argv)
{
    const int count = argc > 1 ? std::max (1, std::atoi (argv[1])) : 1;
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    const auto bundle = juce::File (QB_BENCH_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        std::cerr << "the VST3 bundle could not be loaded\n";
        return 1;
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < count; ++i)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], kRate, kBlock, error);
        if (instance == nullptr)
        {
            std::cerr << error << "\n";
            return 1;
        }
        instance->prepareToPlay (kRate, kBlock);
        instances.push_back (std::move (instance));
    }
    std::cout << "instances " << count << "\n" << std::flush;
    std::_Exit (0); // keep them: what they hold is the figure
}
