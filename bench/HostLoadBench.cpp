// What an extra instance of the plug-in costs a session, seen from a JUCE host: the built VST3
// is loaded through JUCE's own plug-in hosting (as tests/host does) and each instance is created
// and prepared at 48 kHz, 512 samples, in the factory session.
//
// BM_Vst3CreateAndPrepare: wall time to create and prepare one instance (the first instance,
//     which loads the bundle, is made before timing).
// BM_Vst3ResidentPerExtraInstance: resident memory added by each of ten further instances, in
//     MiB (from /proc/self/statm, after the allocator has been asked to return free pages).

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Host
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    Host()
    {
        const auto bundle = juce::File (QB_BENCH_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        format.findAllTypesForFile (types, bundle.getFullPathName());
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        if (types.isEmpty())
            return {};
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], kRate, kBlock, error);
        if (instance != nullptr)
            instance->prepareToPlay (kRate, kBlock);
        return instance;
    }
};

double residentMiB()
{
    malloc_trim (0);
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void BM_Vst3CreateAndPrepare (benchmark::State& state)
{
    Host host;
    auto first = host.create();
    if (first == nullptr)
    {
        state.SkipWithError ("the VST3 bundle could not be loaded");
        return;
    }
    for (auto _ : state)
    {
        auto instance = host.create();
        benchmark::DoNotOptimize (instance.get());
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
}

void BM_Vst3ResidentPerExtraInstance (benchmark::State& state)
{
    constexpr int kExtra = 10;
    Host host;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        instances.push_back (host.create());
        if (instances.back() == nullptr)
        {
            state.SkipWithError ("the VST3 bundle could not be loaded");
            return;
        }
        const auto before = residentMiB();
        for (int i = 0; i < kExtra; ++i)
            instances.push_back (host.create());
        state.counters["MiB_per_instance"] = (residentMiB() - before) / kExtra;
    }
}

BENCHMARK (BM_Vst3CreateAndPrepare)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Vst3ResidentPerExtraInstance)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
