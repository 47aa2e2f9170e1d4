#pragma once

#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/Snapshot.h"
#include "tests/support/LayoutParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qb::eqtest
{
/** The EQ's layout source that counts flushParameterState (each asks it for a state copy). */
class CountingSource final : public qb::test::LayoutParameterSource
{
public:
    using LayoutParameterSource::LayoutParameterSource;

    juce::ValueTree copyState() const override
    {
        ++copies;
        return LayoutParameterSource::copyState();
    }

    mutable int copies = 0;
};

/** Records host gestures on every parameter of a source: begins, ends, values written inside
    them and values written outside any gesture. */
class GestureLog final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog (qb::test::LayoutParameterSource& s)
        : source (s)
    {
        for (auto* p : source.parameters())
            p->addListener (this);
    }

    ~GestureLog() override
    {
        for (auto* p : source.parameters())
            p->removeListener (this);
    }

    void clear()
    {
        begins = ends = writesInGesture = writesOutside = 0;
        open.clear();
        perParameter.clear();
    }

    /** Begins and ends of one parameter identifier. */
    std::pair<int, int> of (const juce::String& id) const
    {
        const auto it = perParameter.find (id);
        return it == perParameter.end() ? std::pair{0, 0} : it->second;
    }

    /** True when every begun gesture has ended. */
    bool allClosed() const
    {
        for (const auto& [index, depth] : open)
            if (depth != 0)
                return false;
        return true;
    }

    int begins = 0, ends = 0, writesInGesture = 0, writesOutside = 0;

private:
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (source.parameters()[index]))
            return p->paramID;
        return {};
    }

    void parameterValueChanged (int index, float) override
    {
        if (open[index] > 0)
            ++writesInGesture;
        else
            ++writesOutside;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& counts = perParameter[idOf (index)];
        if (starting)
        {
            ++begins;
            ++counts.first;
            ++open[index];
        }
        else
        {
            ++ends;
            ++counts.second;
            --open[index];
        }
    }

    qb::test::LayoutParameterSource& source;
    std::map<int, int> open;
    std::map<juce::String, std::pair<int, int>> perParameter;
};

/** An EQ processor on its own layout source, prepared stereo at 48 kHz in 512-sample blocks,
    with a gesture log, a theme and a refresh clock for the views. */
class EqUiTest : public ::testing::Test
{
protected:
    void SetUp() override { prepare (48000.0); }

    void prepare (double rate, int channels = 2)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
    }

    /** Sets a band parameter without a gesture (as the host would), off the log. */
    void setBand (int band, const char* name, float plain)
    {
        setParam (qb::plugin::bandParamId (band, name), plain);
    }

    void setParam (const juce::String& id, float plain)
    {
        if (auto* p = source.findParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float band (int b, const char* name) const
    {
        return source.plainValue (qb::plugin::bandParamId (b, name));
    }

    /** An active band of the given type at freq and gain. */
    void makeBand (int b, int type, float freq, float gain = 0.0f)
    {
        setBand (b, "type", (float) type);
        setBand (b, "freq", freq);
        setBand (b, "gain", gain);
        setBand (b, "active", 1.0f);
    }

    /** Runs `blocks` blocks of the signal through the processor (stereo, 512 samples each). */
    template<typename Signal>
    void run (int blocks, Signal&& signal)
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), 512);
        juce::MidiBuffer midi;
        for (int k = 0; k < blocks; ++k)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, signal (ch, k * 512 + i));
            processor->processBlock (buffer, midi);
        }
    }

    CountingSource source{qb::plugin::createParameterLayout()};
    std::unique_ptr<qb::plugin::QuillbrookEqAudioProcessor> processor =
        std::make_unique<qb::plugin::QuillbrookEqAudioProcessor> (false, &source);
    GestureLog gestures{source};
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    /** The clock the views under test are clients of (tests tick them directly). */
    qb::ui::RefreshClock clock;
};

} // namespace qb::eqtest
