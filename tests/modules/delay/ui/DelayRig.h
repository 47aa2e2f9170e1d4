#pragma once

// A Delay processor on its own layout source at 48 kHz stereo with a fixed host tempo, a
// drum-loop player to give its meters and telemetry something to show, and a recorder of the
// gestures and writes that reach chosen parameters. Shared by the panel tests, the gallery and
// the benchmark (no test framework in here).

#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/delay/ui/EchoLive.h"
#include "tests/support/LayoutParameterSource.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace qb::test
{
class FixedTempoHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

struct DelayRig
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    LayoutParameterSource source{qbdelay_m3::createParameterLayout()};
    FixedTempoHead head;
    std::unique_ptr<qbdelay_m3::DelayProcessor> processor;
    std::int64_t played = 0;

    DelayRig()
    {
        processor = std::make_unique<qbdelay_m3::DelayProcessor> (&source);
        processor->setPlayHead (&head);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (layout);
        processor->setRateAndBufferSizeDetails (kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
    }

    ~DelayRig() { processor.reset(); }

    void set (const char* id, float plain) { source.setPlainValue (id, plain); }

    /** The sheets' and benchmark's settings: Tape, 1/4 synced, ducking 50 %. */
    void tapeQuarterDucked()
    {
        set (qbdelay_m3::kVoiceId, 1.0f);
        set (qbdelay_m3::kSyncId, 1.0f);
        set (qbdelay_m3::kTimeNoteId, 8.0f);
        set (qbdelay_m3::kDuckPctId, 50.0f);
    }
    float get (const char* id) const { return source.plainValue (id); }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameterForControl (id); }

    /** One sample of a drum loop at the head's tempo: a kick on every beat, a snare on 2 and 4,
        closed hats on the eighths. */
    float drumSample (std::int64_t n, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const auto beat = 60.0 / head.bpm * kRate;
        const auto inBeat = std::fmod ((double) n, beat);
        const auto beatIndex = (std::int64_t) ((double) n / beat) % 4;
        const auto t = inBeat / kRate;
        auto s = 0.8f *
                 (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t) * std::exp (-t / 0.12));
        if (beatIndex % 2 == 1)
            s += 0.45f * noise (rng) * (float) std::exp (-t / 0.08);
        const auto inEighth = std::fmod (inBeat, beat * 0.5) / kRate;
        return s + 0.12f * noise (rng) * (float) std::exp (-inEighth / 0.02);
    }

    /** One sample of a click train: a 2 ms burst on every beat at the head's tempo. */
    float clickSample (std::int64_t n) const
    {
        const auto beat = 60.0 / head.bpm * kRate;
        const auto t = std::fmod ((double) n, beat) / kRate;
        return t < 0.002 ? 0.9f * (float) std::exp (-t / 0.0005) : 0.0f;
    }

    /** Plays `ms` milliseconds of the drum loop through the processor, block by block, draining
        the telemetry about every 30 ms as an open editor would. */
    void playDrums (int ms)
    {
        std::mt19937 rng ((std::uint32_t) (played + 11));
        play (ms, [&] (std::int64_t n) { return drumSample (n, rng); });
    }

    /** The same with the click train. */
    void playClicks (int ms)
    {
        play (ms, [&] (std::int64_t n) { return clickSample (n); });
    }

    /** The live frame an open editor would hand the echo display now: over the preview's repeats
        (Timeline) or the Space marks, at the end of the last block, from freshly drained
        telemetry. */
    qbdelay_m3::ui::LiveFrame liveFrame (const qbdelay_m3::ui::Preview& preview,
                                         const std::vector<qbdelay_m3::ui::SpaceMark>& marks, bool space)
    {
        processor->updateTelemetry();
        const auto rate = processor->telemetrySampleRate();
        const auto now = processor->publishedPosition();
        const auto bpm = processor->lastBpm();
        const auto drive = get (qbdelay_m3::kDrivePctId);
        if (!space)
        {
            auto frame = qbdelay_m3::ui::computeLiveFor (*processor, preview.repeats, preview.windowBeats,
                                                         now, rate, bpm, drive);
            qbdelay_m3::ui::addEchoes (frame, *processor, preview.repeats, now, rate, bpm, drive);
            return frame;
        }
        double window = 0.0;
        for (const auto& m : marks)
            window = std::max (window, m.beats);
        auto frame = qbdelay_m3::ui::computeLiveFor (*processor, marks, window, now, rate, bpm, drive);
        qbdelay_m3::ui::addEchoes (frame, *processor, marks, now, rate, bpm, drive);
        return frame;
    }

private:
    template<typename Source>
    void play (int ms, Source&& sample)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        const auto total = (std::int64_t) (kRate * ms / 1000.0);
        for (std::int64_t done = 0; done < total; done += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const auto s = sample (played + i);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            processor->processBlock (buffer, midi);
            played += kBlock;
            if ((played / kBlock) % 3 == 0)
                processor->updateTelemetry();
        }
    }
};

/** Records the gestures and value changes of some parameters, in order. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    std::vector<juce::RangedAudioParameter*> watched;
    int begins = 0, ends = 0, writes = 0;
    /** Gestures open on the watched parameters at each write. */
    std::vector<int> openAtWrite;

    explicit GestureLog (std::initializer_list<juce::RangedAudioParameter*> parameters)
        : watched (parameters)
    {
        for (auto* p : watched)
            p->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    void parameterValueChanged (int, float) override
    {
        ++writes;
        openAtWrite.push_back (begins - ends);
    }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    void reset() { begins = ends = writes = 0, openAtWrite.clear(); }
};

} // namespace qb::test
