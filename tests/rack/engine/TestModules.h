/*
 * Stands in for real rack modules so a test can watch their lifetimes. The three factories share
 * one signature: each counts its call, then returns a module or throws, and none touches the
 * source passed in. Destroying a processor or a source, or releasing a processor's resources,
 * appends a line to one shared log, so teardown order can be read back from it. The log and the
 * counter live for the whole process and nothing here resets them, so a test must clear them or
 * compare against earlier values.
 */
#pragma once

// Test doubles of rack modules: a pass-through processor with a settable latency, a module that
// throws from its constructor, one that takes a sidechain, and a parameter source that records
// its destruction. They exist only for the engine tests.

#include "foundation/module/Identity.h"
#include "foundation/module/Module.h"
#include "foundation/parameters/ExternalParameterSource.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace qb::test
{
/** Shared record of what happened, in order. */
inline std::vector<std::string>& moduleLog()
{
    // A static inside an inline function is one object across all translation units, built on
    // first use. The log is destroyed at exit, so a double that logs from its destructor must not
    // outlive it.
    static std::vector<std::string> log;
    return log;
}

class PassThroughProcessor final : public juce::AudioProcessor
{
public:
    PassThroughProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }
    ~PassThroughProcessor() override { moduleLog().push_back ("processor destroyed"); }

    const juce::String getName() const override { return "PassThrough"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override { moduleLog().push_back ("releaseResources"); }
    // JUCE passes input and output in the same buffer, so an empty body leaves the audio
    // unchanged.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A module around the pass-through processor; `sidechainBus` makes it ask for a sidechain. */
class PassThroughModule : public qb::rack::Module
{
public:
    explicit PassThroughModule (bool sidechainBus = false)
        : withSidechain (sidechainBus)
    {
    }

    qb::rack::schema::ModuleType key() const override { return qb::rack::schema::ModuleType::Comp; }
    juce::String displayName() const override { return "PassThrough"; }
    juce::AudioProcessor* processor() override { return &proc; }
    bool hasSidechainBus() const override { return withSidechain; }
    bool skipsLaterModules() const override { return false; }
    // A fixed limit, independent of the latency set on `proc`: 10 ms is 480 samples at 48 kHz.
    float maxLatencyMs() const override { return 10.0f; }
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }
    SizeLadder contentSizeLadder() const override { return {}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor&, qb::ui::ThemeId, bool) override {}
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor&, bool) override {}
    juce::RangedAudioParameter* parameter (const juce::String&) override { return nullptr; }
    float gainReductionDb() const override { return 0.0f; }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

    // Held by value, so the pointer from processor() is valid only while the module lives, and
    // destroying the module logs "processor destroyed". Public so that a test can set its latency
    // directly.
    PassThroughProcessor proc;

private:
    bool withSidechain;
};

/** A parameter source with no parameters that notes its destruction. */
class LoggingSource final : public qb::parameters::ExternalParameterSource
{
public:
    explicit LoggingSource (std::string n)
        : name (std::move (n))
    {
    }
    // The destructor body runs before members are destroyed, so `name` is still readable: a source
    // named "a" logs "a destroyed".
    ~LoggingSource() override { moduleLog().push_back (name + " destroyed"); }

    juce::RangedAudioParameter* findParameter (const juce::String&) const override { return nullptr; }
    qb::parameters::RawParameterRead findRawParameter (const juce::String&) const override { return {}; }
    juce::ValueTree copyState() const override { return juce::ValueTree ("PARAMETERS"); }
    // Refuses every tree, even one from copyState(), and changes nothing.
    bool restoreState (const juce::ValueTree&) override { return false; }

    std::string name;
};

inline int& factoryCalls()
{
    // Returned by reference, so a test can also set it back to zero.
    static int calls = 0;
    return calls;
}

inline std::unique_ptr<qb::rack::Module> makePassThrough (qb::parameters::ExternalParameterSource*)
{
    ++factoryCalls();
    return std::make_unique<PassThroughModule>();
}

inline std::unique_ptr<qb::rack::Module> makeSidechainPassThrough (qb::parameters::ExternalParameterSource*)
{
    ++factoryCalls();
    return std::make_unique<PassThroughModule> (true);
}

/** Rejects its source the way a kind's processor does. */
inline std::unique_ptr<qb::rack::Module> makeRejecting (qb::parameters::ExternalParameterSource*)
{
    // Counted before the throw, so a rejected attempt still shows in factoryCalls(), though no
    // module is built and nothing is logged.
    ++factoryCalls();
    throw std::invalid_argument ("Incompatible external test parameter source");
}

} // namespace qb::test
