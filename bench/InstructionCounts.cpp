// Instructions per stereo frame, which unlike CPU time do not depend on what else the machine
// runs: each configuration is built, prepared and warmed up, then a second of 48 kHz stereo noise
// at −6 dBFS runs with callgrind's collection switched on around the block loop only. Run through
// bench/count-instructions.sh, which starts valgrind once per configuration and divides.
//
//     bench_instructions <configuration>     (no argument lists the configurations)

#include "bench/support/LayoutSource.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/color/ParameterLayout.h"
#include "modules/color/PluginProcessor.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"
#include "rack/engine/RackV3Processor.h"

#include <juce_events/juce_events.h>

#include <valgrind/callgrind.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Control runs from a name on the command line to a Configuration, whose factory builds a Subject:
// closures over a processor that has its settings and is already prepared. One builder wraps a
// single module driven through an external parameter source, the other a whole rack driven through
// its own host parameters. The run then feeds noise blocks through the Subject's closures, first
// uncounted, then with collection on, and prints the frame count to divide by.
constexpr double kRate = 48000.0;
// 100 blocks are 51200 frames at block 512 but only 6400 at block 64. The count is even, so
// automation ends the warm-up on its second value and the counted part carries on the alternation
// with the first.
constexpr int kWarmUpBlocks = 100;

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Factory = std::unique_ptr<qb::rack::Module> (*) (qb::parameters::ExternalParameterSource*);

struct Setting
{
    // Not owned: the text must outlive the building of the Subject, as the string literals in the
    // table do.
    const char* id;
    // In the parameter's own units, such as -6 for a threshold, not normalised to 0..1.
    float plain;
};

/** What one run needs: something to process, and an optional change before every block. */
struct Subject
{
    std::function<void (juce::AudioBuffer<float>&)> process;
    // Left empty when nothing is automated, so it has to be tested before the call.
    std::function<void (int block)> automate;
    std::shared_ptr<void> keepAlive;
};

/** What a configuration attaches to its module after building it (kept alive with it). */
using Attachment = std::function<std::shared_ptr<void> (qb::rack::Module&)>;

// Settings go into the source before the module is built and prepared, so it starts from those
// values and does not have to move to them during the run. The attachment comes last, on a
// prepared module.
Subject moduleSubject (Layout (*layout)(), Factory factory, std::vector<Setting> settings, int block,
                       const char* automatedId = nullptr, float from = 0.0f, float to = 0.0f,
                       const Attachment& attach = {})
{
    struct Holder
    {
        explicit Holder (Layout (*layout)())
            : source (layout())
        {
        }
        // Declared first so that it is destroyed last: the module is built with its address.
        qb::bench::LayoutSource source;
        std::unique_ptr<qb::rack::Module> module;
        std::shared_ptr<void> attachment; // destroyed before the module
        juce::MidiBuffer midi;
    };
    // Shared because the closures below must be copyable to fit in a std::function; they all refer
    // to this one heap object, so the source's address stays valid.
    auto h = std::make_shared<Holder> (layout);
    for (const auto& s : settings)
        h->source.set (s.id, s.plain);
    h->module = factory (&h->source);
    auto& p = *h->module->processor();
    // JUCE's prepareToPlay does not itself record the rate and block size in the base class, so
    // they are set first, as a host does.
    p.setRateAndBufferSizeDetails (kRate, block);
    p.prepareToPlay (kRate, block);
    if (attach)
        h->attachment = attach (*h->module);

    Subject s;
    s.process = [h] (juce::AudioBuffer<float>& b) { h->module->processor()->processBlock (b, h->midi); };
    // Even blocks get `from` and odd ones `to`: with 0.4 and 0.6, the value changes at the start
    // of every block.
    if (automatedId != nullptr)
        s.automate = [h, automatedId, from, to] (int k)
        { h->source.set (automatedId, k % 2 == 0 ? from : to); };
    s.keepAlive = h;
    return s;
}

// Values go in through the host-facing parameters, before the rack is prepared. A setting whose id
// matches no parameter is passed over silently.
Subject rackSubject (bool allPowered, int block, std::vector<Setting> settings = {})
{
    struct Holder
    {
        qb::rack::RackV3Processor rack;
        juce::MidiBuffer midi;
    };
    auto h = std::make_shared<Holder>();
    if (allPowered)
        for (auto* p : h->rack.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->getParameterID().startsWith ("rack.power."))
                ranged->setValueNotifyingHost (1.0f);
    // Hosts speak in normalised values, so the plain value is converted by the parameter's own
    // range.
    for (const auto& setting : settings)
        for (auto* p : h->rack.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->getParameterID() == setting.id)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (setting.plain));
    h->rack.prepareToPlay (kRate, block);

    Subject s;
    s.process = [h] (juce::AudioBuffer<float>& b) { h->rack.processBlock (b, h->midi); };
    s.keepAlive = h;
    return s;
}

struct Configuration
{
    const char* name;
    // Frames per block; 0 marks an entry that is only built, never processed.
    int block;
    // Deferred, so listing the names or choosing one entry builds none of the others.
    std::function<Subject (int block)> make;
};

std::vector<Configuration> configurations()
{
    using namespace qb;
    const auto color = [] (float style, bool automated)
    {
        // Captured by value, since the returned function outlives this call.
        return [style, automated] (int block)
        {
            // The range is passed even without automation, where the null id makes it unused. The
            // fixed drive of 0.6 equals the upper automated value.
            return moduleSubject (color::createParameterLayout, rack::makeColorModule,
                                  {{"style", style}, {"drive", 0.6f}}, block, automated ? "drive" : nullptr,
                                  0.4f, 0.6f);
        };
    };
    return {
        {"color-preamp", 512, color (0.0f, false)},
        {"color-tube", 512, color (1.0f, false)},
        {"color-tape", 512, color (2.0f, false)},
        {"color-preamp-drive-automated", 512, color (0.0f, true)},
        {"color-tube-drive-automated", 512, color (1.0f, true)},
        {"color-tape-drive-automated", 512, color (2.0f, true)},
        // Preamp while its display is watched (as with its editor open).
        {"color-preamp-display-watched", 512,
         [] (int block)
         {
             return moduleSubject (color::createParameterLayout, rack::makeColorModule,
                                   {{"style", 0.0f}, {"drive", 0.6f}}, block, nullptr, 0.0f, 0.0f,
                                   [] (rack::Module& m)
                                   {
                                       // Unchecked cast: it holds only while this factory's module
                                       // has this processor type.
                                       auto& p = static_cast<color::PluginProcessor&> (*m.processor());
                                       return std::make_shared<color::DisplayWatch> (p.colorEngine());
                                   });
         }},
        // Preamp with its Dynamics working (Preserve), whose gain follows per sample.
        {"color-preamp-dynamics", 512,
         [] (int block)
         {
             return moduleSubject (
                 color::createParameterLayout, rack::makeColorModule,
                 {{"style", 0.0f}, {"drive", 0.6f}, {"dynamics", 0.8f}, {"dynamicsOn", 1.0f}}, block);
         }},
        {"limit-1x", 512,
         [] (int block)
         {
             return moduleSubject (limit::createParameterLayout, rack::makeLimitModule,
                                   {{"threshold", -6.0f}}, block);
         }},
        {"limit-4x", 512,
         [] (int block)
         {
             return moduleSubject (limit::createParameterLayout, rack::makeLimitModule,
                                   {{"threshold", -6.0f}, {"hq", 2.0f}}, block);
         }},
        {"comp-default", 512,
         [] (int block)
         { return moduleSubject (comp::createParameterLayout, rack::makeCompModule, {}, block); }},
        {"deess-default", 512,
         [] (int block)
         { return moduleSubject (deess::createParameterLayout, rack::makeDeEssModule, {}, block); }},
        {"delay-tape", 512,
         [] (int block)
         {
             return moduleSubject (qbdelay_m3::createParameterLayout, rack::makeDelayModule,
                                   {{"voice", 1.0f}, {"feedback_pct", 50.0f}, {"duck_pct", 40.0f}}, block);
         }},
        // The Analog voice with the tilt on: the filter chain's tilt and the narrowing.
        {"delay-analog-tilt", 512,
         [] (int block)
         {
             return moduleSubject (
                 qbdelay_m3::createParameterLayout, rack::makeDelayModule,
                 {{"voice", 2.0f}, {"feedback_pct", 50.0f}, {"duck_pct", 40.0f}, {"tilt_db", 3.0f}}, block);
         }},
        {"rack-factory-512", 512, [] (int block) { return rackSubject (false, block); }},
        // The factory session with its Color module (off, as it comes) set to each other style.
        {"rack-factory-color-tube-off-512", 512,
         [] (int block) {
             return rackSubject (false, block, {{"color.style", 1.0f}});
         }},
        {"rack-factory-color-tape-off-512", 512,
         [] (int block) {
             return rackSubject (false, block, {{"color.style", 2.0f}});
         }},
        {"rack-factory-64", 64, [] (int block) { return rackSubject (false, block); }},
        {"rack-factory-powered-64", 64, [] (int block) { return rackSubject (true, block); }},
        // Not a processing figure: builds one factory rack and stops (for heap profilers).
        {"rack-create", 0, [] (int) { return rackSubject (false, 512); }},
    };
}

int run (const Configuration& c)
{
    // Has to come before the block count is worked out, which would divide by zero.
    if (c.block == 0)
    {
        auto subject = c.make (c.block);
        std::cout << c.name << " frames 0\n";
        return 0;
    }
    auto subject = c.make (c.block);
    // Whole blocks only: 48000 / 512 gives 93 blocks, or 47616 frames, while 64 gives 750 blocks
    // and the full 48000.
    const int blocks = (int) kRate / c.block;

    // The fixed seed gives each run of the program the same noise, so counts can be compared.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f); // −6 dBFS peak
    // Generated ahead, which keeps the random number generator out of the counted part.
    std::vector<juce::AudioBuffer<float>> input;
    for (int k = 0; k < 16; ++k)
    {
        input.emplace_back (2, c.block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.block; ++i)
                input.back().setSample (ch, i, noise (rng));
    }

    juce::AudioBuffer<float> buffer (2, c.block);
    const auto processBlocks = [&] (int count)
    {
        for (int k = 0; k < count; ++k)
        {
            if (subject.automate)
                subject.automate (k);
            // Processing is in place, so each block starts from a fresh copy of the noise. The
            // copy is inside the counted part, as is the automation; `true` avoids reallocating
            // the buffer.
            buffer.makeCopyOf (input[(size_t) k % input.size()], true);
            subject.process (buffer);
        }
    };

    processBlocks (kWarmUpBlocks);
    // A toggle flips the state, so collection must be off when the program starts for this to turn
    // it on.
    CALLGRIND_TOGGLE_COLLECT;
    processBlocks (blocks);
    CALLGRIND_TOGGLE_COLLECT;
    // The frames actually processed, not the nominal second, so the division is exact for each
    // block size.
    std::cout << c.name << " frames " << blocks * c.block << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto all = configurations();
    for (const auto& c : all)
        if (argc > 1 && std::strcmp (argv[1], c.name) == 0)
            return run (c);
    for (const auto& c : all)
        std::cout << c.name << "\n";
    // Reached with no argument or an unknown name. Both print the list, but the unknown name
    // returns 2 so that a calling script can tell.
    return argc > 1 ? 2 : 0;
}
