// A host that stops its transport may stop calling the plug-in altogether (Qtractor does). The
// live displays of every module editor must then fall as they do when silence plays, and follow
// the audio again when blocks come.
//
// Each kind is walked in the rack window as it shows the kind: powered and focused, its own
// editor made by the window, its refresh clock on the test's time. A tone plays for a while
// (the loud picture). Then one rack gets no more blocks and another, opened and played the same,
// plays silence (the silent picture), both for the same time: the stopped picture must look like
// the silent one wherever the loud and the silent pictures differ, which is what the live
// displays draw. Pictures are compared pixel by pixel; a pixel counts for the side it is closer
// to. Histories scroll on with silence once the audio counts as stopped (200 ms), so they lag the
// silent picture by that much: the rule asks most pixels, not all.

#include "modules/attack/ui/AttackEditor.h"
#include "modules/color/ui/ColorEditor.h"
#include "modules/comp/ui/CompEditor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ui/DelayEditor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "modules/gate/ui/GateEditor.h"
#include "modules/image/ui/ImageEditor.h"
#include "modules/limit/ui/LimitEditor.h"
#include "tests/rack/editor/EditorClocks.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/Signals.h"

#include <cmath>

namespace
{
using ModuleType = qb::rack::schema::ModuleType;

using qb::test::clockOf;

/** The test's time: now, and when the rack last got a block. */
struct TestTime
{
    const double* nowMs;
    const double* lastBlockMs;
};

/** The Attack pulls its meters on a clock of its own. */
void attackOnTestTime (juce::AudioProcessorEditor& editor, qb::ui::RefreshClock&, TestTime time)
{
    if (auto* attack = dynamic_cast<qb::attack::ui::AttackEditor*> (&editor))
        attack->meterClock = [time] { return (std::uint32_t) (std::int64_t) *time.nowMs; };
}

/** The Delay dates its telemetry by the processor's own stamp of real time: its panel's clock
    reads that stamp of the last block plus the test's time since that block. */
void delayOnTestTime (juce::AudioProcessorEditor& editor, qb::ui::RefreshClock& clock, TestTime time)
{
    auto* delay = dynamic_cast<qbdelay_m3::DelayProcessor*> (editor.getAudioProcessor());
    if (delay != nullptr)
        clock.setTimeSource ([delay, time]
                             { return delay->publishedTimeMs() + (*time.nowMs - *time.lastBlockMs); });
}

/** The Delay's live display follows the screen's frames, not its refresh clock. */
void delayFrame (juce::AudioProcessorEditor& editor)
{
    if (auto* delay = dynamic_cast<qbdelay_m3::DelayEditor*> (&editor))
        delay->delayPanel().onVBlank();
}

struct Kind
{
    const char* name;
    ModuleType type;
    qb::ui::RefreshClock* (*clock) (juce::AudioProcessorEditor&);
    void (*onTestTime) (juce::AudioProcessorEditor&, qb::ui::RefreshClock&, TestTime) = nullptr;
    void (*onFrame) (juce::AudioProcessorEditor&) = nullptr;
    /** A setting (host identifier of the first instance, plain value) under which what silence
        shows is what a host that calls no more shows: silence through a delay still plays its
        echoes for a while, and a gate shuts on silence, while nothing reduces what is not
        processed at all. */
    const char* quickSetting = nullptr;
    float quickValue = 0.0f;
};

const Kind kKinds[] = {
    {"EQ", ModuleType::Eq, &clockOf<qb::ui::QuillbrookEqEditor>},
    {"Comp", ModuleType::Comp, &clockOf<qb::comp::ui::CompEditor>},
    {"De-Ess", ModuleType::DeEss, &clockOf<deess::ui::DeEssEditor>},
    {"Gate", ModuleType::Gate, &clockOf<gate::ui::GateEditor>, nullptr, nullptr, "gate.range_db", 0.0f},
    {"Limit", ModuleType::Limit, &clockOf<qb::limit::ui::LimitEditor>},
    {"Image", ModuleType::Image, &clockOf<qb::image::ui::ImageEditor>},
    {"Attack", ModuleType::Attack, &clockOf<qb::attack::ui::AttackEditor>, &attackOnTestTime},
    {"Delay", ModuleType::Delay, &clockOf<qbdelay_m3::DelayEditor>, &delayOnTestTime, &delayFrame,
     "delay.feedback_pct", 0.0f},
    {"Color", ModuleType::Color, &clockOf<qb::color::ColorEditor>},
};

class StoppedHost : public qb::test::RackWindowTest
{
protected:
    static constexpr double kRate = 48000.0;

    /** A fresh rack window showing `kind` powered and focused, played `loudSeconds` of the tone. */
    void openPlaying (const Kind& kind, double loudSeconds)
    {
        open();
        const auto identity = holds (kind.type) ? idOf (kind.type) : add (kind.type);
        setPower (identity, true);
        if (kind.quickSetting != nullptr)
        {
            auto* setting = processor->parameter (kind.quickSetting);
            ASSERT_NE (setting, nullptr) << kind.quickSetting;
            setting->setValueNotifyingHost (setting->convertTo0to1 (kind.quickValue));
        }
        processor->prepareToPlay (kRate, 512);
        focus (identity);
        moduleEditor = body().editorFor (identity);
        ASSERT_NE (moduleEditor, nullptr) << "the window shows the kind's own editor";
        clock = kind.clock (*moduleEditor);
        ASSERT_NE (clock, nullptr);
        testMs = (double) nowMs;
        clock->setTimeSource ([this] { return testMs; });
        if (kind.onTestTime != nullptr)
            kind.onTestTime (*moduleEditor, *clock, {&testMs, &lastBlockMs});
        onFrame = kind.onFrame;
        tonePosition = 0;
        advance (loudSeconds, Input::tone);
    }

    enum class Input
    {
        tone,
        silence,
        none
    };

    /** `seconds` of the window's time: the module's clock ticks at its base rate, the window at
        30 Hz, and before each tick the rack gets that tick's samples of `input` (none: no block). */
    void advance (double seconds, Input input)
    {
        const auto end = testMs + seconds * 1000.0;
        double windowDue = testMs;
        while (testMs < end)
        {
            const auto stepMs = 1000.0 / std::max (clock->baseRateHz(), 30);
            if (input != Input::none)
                play ((int) std::lround (stepMs * kRate / 1000.0), input == Input::tone);
            testMs += stepMs;
            nowMs = (juce::int64) testMs;
            clock->tick();
            if (onFrame != nullptr)
                onFrame (*moduleEditor);
            if (testMs >= windowDue)
            {
                editor->timerCallback();
                windowDue += 1000.0 / 30.0;
            }
        }
    }

    /** A 440 Hz tone at −6 dBFS with a little noise under it, or silence, in blocks of at most 512. */
    void play (int samples, bool tone)
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), 512);
        juce::MidiBuffer midi;
        while (samples > 0)
        {
            const int n = std::min (samples, 512);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            view.clear();
            if (tone)
                for (int i = 0; i < n; ++i)
                {
                    const auto t = (double) (tonePosition + i) / kRate;
                    const auto hiss = (float) (((tonePosition + i) * 2654435761u) >> 16 & 0xffff) / 65536.0f;
                    const auto s =
                        0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t) +
                        0.02f * (hiss - 0.5f);
                    view.setSample (0, i, s);
                    view.setSample (1, i, s);
                }
            tonePosition += n;
            processor->processBlock (view, midi);
            lastBlockMs = testMs;
            samples -= n;
        }
    }

    juce::Image picture() const
    {
        return moduleEditor->createComponentSnapshot (moduleEditor->getLocalBounds(), true, 1.0f);
    }

    juce::AudioProcessorEditor* moduleEditor = nullptr;
    qb::ui::RefreshClock* clock = nullptr;
    std::int64_t tonePosition = 0;
    double testMs = 0.0; // the test's time, in fractions of the window's whole milliseconds
    double lastBlockMs = 0.0;
    void (*onFrame) (juce::AudioProcessorEditor&) = nullptr;
};

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
           std::abs (a.getBlue() - b.getBlue());
}

/** Of the pixels where `loud` and `silent` differ clearly, the share where `probe` is closer to
    `silent` than to `loud`; and how many pixels differ. */
std::pair<double, int> shareLikeSilence (const juce::Image& probe, const juce::Image& loud,
                                         const juce::Image& silent)
{
    int differing = 0, likeSilence = 0;
    const juce::Image::BitmapData p (probe, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData l (loud, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData s (silent, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < probe.getHeight(); ++y)
        for (int x = 0; x < probe.getWidth(); ++x)
        {
            const auto lc = l.getPixelColour (x, y), sc = s.getPixelColour (x, y),
                       pc = p.getPixelColour (x, y);
            if (distance (lc, sc) < 48)
                continue;
            ++differing;
            if (distance (pc, sc) < distance (pc, lc))
                ++likeSilence;
        }
    return {differing > 0 ? (double) likeSilence / differing : 1.0, differing};
}

TEST_F (StoppedHost, EveryKindsLiveDisplaysFallAsWithSilenceWithinASecondOfTheLastBlockAndFollowTheAudioAgain)
{
    constexpr double loudSeconds = 1.5, quietSeconds = 1.0, againSeconds = 0.5;
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);

        openPlaying (kind, loudSeconds);
        if (HasFatalFailure())
            return;
        const auto loud = picture();
        advance (quietSeconds, Input::silence);
        const auto silent = picture();
        advance (againSeconds, Input::tone);
        const auto silentThenLoud = picture();

        openPlaying (kind, loudSeconds);
        if (HasFatalFailure())
            return;
        advance (quietSeconds, Input::none);
        const auto stopped = picture();
        advance (againSeconds, Input::tone);
        const auto stoppedThenLoud = picture();

        const auto [share, differing] = shareLikeSilence (stopped, loud, silent);
        EXPECT_GT (differing, 50) << "the live displays show the tone and then the silence";
        EXPECT_GE (share, 0.9) << "of " << differing << " pixels the silence changes, the stopped host drew "
                               << juce::roundToInt (share * differing) << " as silence does";
        // The pixels the tone's return changes after silence: the stopped host's displays draw
        // them as they are drawn after silence.
        const auto [again, changed] = shareLikeSilence (stoppedThenLoud, silent, silentThenLoud);
        EXPECT_GE (again, 0.9) << "blocks came again: of " << changed << " pixels, "
                               << juce::roundToInt (again * changed) << " follow the tone";
    }
}

} // namespace
