// A host may prepare the plug-in on a thread of its own while its window is open (a buffer-size or
// rate change while playing): the host stops its audio thread around the preparation, but the
// message thread goes on ticking the rack window and the module editor it shows. Whatever those
// ticks read must not be rebuilt, freed or written by the preparing thread meanwhile.
//
// Each kind in turn is powered and focused, so the window shows its own editor; an audio thread
// plays blocks of the prepared size or less; a host thread stops it, prepares at another rate and
// block size, and lets it play again, over and over; between two preparations the same thread
// automates the kind's parameters and now and then saves or loads a session, while the audio
// plays. The test's own
// thread is the message thread: it ticks the window, the shown editor's refresh clock and the message loop
// the whole time. The fault shows as a report of AddressSanitizer or ThreadSanitizer (the sanitizer builds
// run this test), or as a crash; the normal build checks that the window still shows the kind afterwards.

#include "modules/attack/ui/AttackEditor.h"
#include "modules/color/ui/ColorEditor.h"
#include "modules/comp/ui/CompEditor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/delay/ui/DelayEditor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "modules/gate/ui/GateEditor.h"
#include "modules/image/ui/ImageEditor.h"
#include "modules/limit/ui/LimitEditor.h"
#include "tests/rack/editor/EditorClocks.h"
#include "tests/rack/editor/RackWindowFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

// A namespace of its own: the program's test files compile as one unit.
namespace
{
namespace hostprepare
{
using ModuleType = qb::rack::schema::ModuleType;

using qb::test::clockOf;

struct Kind
{
    const char* name;
    ModuleType type;
    qb::ui::RefreshClock* (*clock) (juce::AudioProcessorEditor&);
};

const Kind kKinds[] = {
    {"EQ", ModuleType::Eq, &clockOf<qb::ui::QuillbrookEqEditor>},
    {"Comp", ModuleType::Comp, &clockOf<qb::comp::ui::CompEditor>},
    {"De-Ess", ModuleType::DeEss, &clockOf<deess::ui::DeEssEditor>},
    {"Gate", ModuleType::Gate, &clockOf<gate::ui::GateEditor>},
    {"Limit", ModuleType::Limit, &clockOf<qb::limit::ui::LimitEditor>},
    {"Image", ModuleType::Image, &clockOf<qb::image::ui::ImageEditor>},
    {"Attack", ModuleType::Attack, &clockOf<qb::attack::ui::AttackEditor>},
    {"Delay", ModuleType::Delay, &clockOf<qbdelay_m3::DelayEditor>},
    {"Color", ModuleType::Color, &clockOf<qb::color::ColorEditor>},
};

/** What a host changes between two preparations: rates and block sizes in an order that moves
    both up and down (a block of one sample and one above the rack's longest chunk included). */
struct Setting
{
    double rate;
    int block;
};
constexpr Setting kSettings[] = {{44100.0, 512},  {96000.0, 64},  {32000.0, 4096}, {48000.0, 1},
                                 {88200.0, 2048}, {22050.0, 333}, {192000.0, 128}, {48000.0, 1024}};

/** An audio thread that plays blocks of at most the prepared size until told to stop, and that
    the host pauses around each preparation. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p)
        : processor (p)
        , thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        quit.store (true);
        thread.join();
    }

    /** Host thread: waits until no block is being processed, and keeps it so until resume(). */
    void pause()
    {
        // With `inBlock` raised before `wantPause` is read (both sequentially consistent), either
        // this sees the block under way and waits for it, or the audio thread sees the pause.
        wantPause.store (true);
        while (inBlock.load())
            std::this_thread::yield();
    }

    void resume (int block)
    {
        preparedBlock.store (block);
        wantPause.store (false);
    }

    int blocksPlayed() const noexcept { return blocks.load(); }

private:
    void run()
    {
        std::mt19937 rng (7);
        juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumInputChannels()), 8192);
        juce::MidiBuffer midi;
        std::int64_t position = 0;
        while (!quit.load())
        {
            inBlock.store (true);
            if (wantPause.load())
            {
                inBlock.store (false);
                std::this_thread::yield();
                continue;
            }
            const int most = std::clamp (preparedBlock.load(), 1, buffer.getNumSamples());
            const int n = std::uniform_int_distribution<int> (1, most) (rng);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            for (int i = 0; i < n; ++i)
            {
                const auto s = 0.5f * (float) std::sin (0.0575 * (double) (position + i));
                for (int c = 0; c < view.getNumChannels(); ++c)
                    view.setSample (c, i, s);
            }
            position += n;
            processor.processBlock (view, midi);
            blocks.fetch_add (1);
            inBlock.store (false);
            // A real device waits for its next period; this lets the other threads run.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> quit{false}, wantPause{false}, inBlock{false};
    std::atomic<int> preparedBlock{512};
    std::atomic<int> blocks{0};
    std::thread thread;
};

class HostThreadPrepare : public qb::test::RackWindowTest
{
protected:
    /** The window's and the shown editor's ticks and the message loop, for `ms` of real time. */
    void runMessageThread (Identity identity, const Kind& kind, int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
            messageThreadRound (identity, kind);
    }

    void messageThreadRound (Identity identity, const Kind& kind)
    {
        tick();
        if (auto* shown = body().editorFor (identity))
            if (auto* clock = kind.clock (*shown))
                clock->tick();
        qb::test::pumpMessages (2);
    }
};

TEST_F (HostThreadPrepare,
        AHostThreadPreparingAtOtherRatesAndBlocksWhileEachKindsEditorShowsAndAudioPlaysIsSafe)
{
    constexpr int kPreparesPerKind = 12;
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        open();
        const auto identity = holds (kind.type) ? idOf (kind.type) : add (kind.type);
        setPower (identity, true);
        processor->prepareToPlay (48000.0, 512);
        focus (identity);
        ASSERT_NE (body().editorFor (identity), nullptr) << "the window shows the kind's own editor";

        // The host's automation of the kind's parameters and its session saves and loads, on the
        // same thread between the preparations, while the audio plays.
        std::vector<juce::AudioProcessorParameter*> automated;
        const auto key = qb::rack::schema::identityKey (identity) + ".";
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->getParameterID().startsWith (key))
                automated.push_back (p);
        ASSERT_FALSE (automated.empty());
        juce::MemoryBlock session;
        processor->getStateInformation (session);

        std::atomic<int> prepares{0};
        {
            AudioThread audio (*processor);
            std::thread host (
                [&]
                {
                    std::mt19937 rng (11);
                    for (int i = 0; i < kPreparesPerKind; ++i)
                    {
                        const auto& s = kSettings[(size_t) i % std::size (kSettings)];
                        std::this_thread::sleep_for (std::chrono::milliseconds (15));
                        for (int w = 0; w < 8; ++w)
                        {
                            // As a wrapper passes the host's automation on: the value, then its
                            // listeners.
                            auto* p = automated[std::uniform_int_distribution<size_t> (0, automated.size() -
                                                                                              1) (rng)];
                            const auto v = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
                            p->setValue (v);
                            p->sendValueChangedMessageToListeners (v);
                        }
                        if (i % 4 == 1)
                        {
                            juce::MemoryBlock saved;
                            processor->getStateInformation (saved);
                        }
                        if (i % 4 == 3)
                            processor->setStateInformation (session.getData(), (int) session.getSize());
                        audio.pause();
                        processor->prepareToPlay (s.rate, s.block);
                        audio.resume (std::min (s.block, 8192));
                        prepares.fetch_add (1);
                    }
                });
            while (prepares.load() < kPreparesPerKind)
                messageThreadRound (identity, kind);
            host.join();
            runMessageThread (identity, kind, 60);
            EXPECT_GT (audio.blocksPlayed(), 0);
        }

        // Afterwards the window shows the kind's editor on the module of the last preparation.
        tick();
        EXPECT_NE (body().editorFor (identity), nullptr);
        EXPECT_EQ (processor->getSampleRate(),
                   kSettings[(kPreparesPerKind - 1) % std::size (kSettings)].rate);
    }
}

} // namespace hostprepare
} // namespace
