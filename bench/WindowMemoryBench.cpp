// What opening and closing rack windows leaves in the process (run by hand on a display:
// `xvfb-run -s "-screen 0 1920x1080x24" build/bench/bench_window_memory`). Not a timed test: each
// benchmark runs once and reports memory as counters.
//
// <windows> racks play a sine on a thread of their own, as a host's audio thread plays them; each
// rack holds eight modules (every kind but one, a different one left out for each rack, so every
// kind's editor is shown). A cycle opens each rack's window at Large in a window of another
// program (a host's), focuses every module of its chain in turn while the message loop runs (each
// editor paints its live views, the EQ's analyser runs), and closes the window again: either the
// host hides it and keeps the editor (Ardour unmaps its window around the plug-in's; the next
// cycle maps it again), or the host deletes the editor with its window. HOME points at a
// temporary folder.
//
// Counters, in MiB, as growth from just before the first window opened to just after the last
// one closed (the message loop run for 4.5 s after it), per window opened in that time:
//   resident_*   the process's resident size (VmRSS, as `ps -o rss` reads it);
//   heap_*       the heap in use (glibc's mallinfo2: bytes in use in the arenas and blocks
//                mapped on their own);
//   system_*     what the allocator holds from the system (the arenas and those mapped blocks,
//                as malloc_stats' "system bytes");
// for the first cycle (*_first) and after the last (*_last); arenas_added counts the allocator's
// arenas made in that time (threads that allocated and got an arena of their own).
// resident_open_per_window is the growth while the last cycle's windows are all open.
// Nothing here asks the allocator to give memory back: what it keeps is what a host keeps.

#include "foundation/ui/BrandFolder.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/host/RealPointer.h"
#include "tests/host/ResidentMemory.h"
#include "tests/rack/editor/HostedRackWindows.h"
#include "tests/support/DisplayConnection.h"
#include "tests/support/Signals.h"
#include "tests/support/SystemQueue.h"
#include "tests/support/TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qb::test
{
/** The display helpers note their own connection for a test program's error handler; this
    program keeps the X library's own. */
void noteOwnDisplayConnection (void*) {}
} // namespace qb::test

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::ModuleType;
using qb::rack::ui::RackV3Editor;

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kCycles = 3;
/** How long each module's editor shows before the next is focused. */
constexpr int kShownMs = 250;
/** How long the message loop runs after the last window closed before the figures are read:
    longer than JUCE's Linux window keeps its image after its last paint (three seconds). */
constexpr int kSettleMs = 4500;

struct Memory
{
    double resident = 0, heap = 0, system = 0;
    /** Of the resident size: the anonymous pages and the shared-memory pages (the windows'
        images JUCE shares with the display), from /proc/self/status. */
    double anonymous = 0, shared = 0;
    int arenas = 0;
};

int arenaCount()
{
    char* text = nullptr;
    size_t size = 0;
    auto* stream = open_memstream (&text, &size);
    if (stream == nullptr)
        return 0;
    malloc_info (0, stream);
    std::fclose (stream);
    int count = 0;
    for (const char* at = text; (at = std::strstr (at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free (text);
    return count;
}

Memory measure()
{
    Memory m;
    m.resident = (double) qb::test::residentBytes() / kMiB;
    const auto info = mallinfo2();
    m.heap = (double) (info.uordblks + info.hblkhd) / kMiB;
    m.system = (double) (info.arena + info.hblkhd) / kMiB;
    m.anonymous = (double) qb::test::statusBytes ("RssAnon:") / kMiB;
    m.shared = (double) qb::test::statusBytes ("RssShmem:") / kMiB;
    m.arenas = arenaCount();
    return m;
}

void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** One instance of the host: its rack (eight modules, every kind but `leftOut`), and while open
    its window in a host's window at (x, y). */
struct Instance
{
    Instance (ModuleType leftOut, int x, int y)
        : at (x, y)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        rack = std::make_unique<RackV3Processor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        for (const auto identity : rack->liveOrder())
            if (identity.type == leftOut)
                rack->removeModule (identity);
        for (int kind = 0; kind < qb::rack::schema::kTypeCount; ++kind)
        {
            const auto type = (ModuleType) kind;
            bool present = type == leftOut;
            for (const auto identity : rack->liveOrder())
                present = present || identity.type == type;
            if (!present)
                rack->addModule (type);
        }
        for (const auto identity : rack->liveOrder())
            rack->parameter (qb::rack::schema::hostPowerId (identity))->setValueNotifyingHost (1.0f);
        rack->prepareToPlay (kFs, kBlock);
    }

    ~Instance()
    {
        close (true);
        host.reset();
        rack.reset();
    }

    void open()
    {
        if (host == nullptr)
            host = std::make_unique<qb::test::pointer::OtherProgramWindow> (at.x, at.y, 1320, 988);
        if (editor == nullptr)
        {
            editor = std::make_unique<RackV3Editor> (*rack);
            wrapper = std::make_unique<qb::test::WrapperWindow> (*editor, host->window());
        }
        qb::test::pointer::setMapped (host->window(), true);
    }

    /** Focuses each module of the chain in turn, its editor shown for kShownMs. */
    void showEveryEditor()
    {
        for (const auto identity : rack->liveOrder())
        {
            rack->focusModule (identity);
            pumpFor (kShownMs);
        }
    }

    void close (bool deleteEditor)
    {
        if (host != nullptr)
            qb::test::pointer::setMapped (host->window(), false);
        if (deleteEditor)
        {
            wrapper.reset();
            editor.reset();
        }
    }

    juce::Point<int> at;
    std::unique_ptr<RackV3Processor> rack;
    std::unique_ptr<qb::test::pointer::OtherProgramWindow> host;
    std::unique_ptr<RackV3Editor> editor;
    std::unique_ptr<qb::test::WrapperWindow> wrapper;
};

/** Plays a 220 Hz sine through every rack, a block each about every 10.7 ms, on a thread of its
    own, as a host's audio thread does, until stopped. */
class Player
{
public:
    explicit Player (std::vector<std::unique_ptr<Instance>>& instances)
        : thread ([this, &instances] { run (instances); })
    {
    }
    ~Player()
    {
        running = false;
        thread.join();
    }

private:
    void run (std::vector<std::unique_ptr<Instance>>& instances)
    {
        // Everything the thread uses is made here, before the first block: a host's audio
        // thread allocates nothing while it plays.
        const auto tone = qb::test::sine (220.0, kFs, kBlock * 94, 0.25f);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        int pos = 0;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (auto& instance : instances)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, tone.data() + pos, kBlock);
                instance->rack->processBlock (buffer, midi);
            }
            pos = (pos + kBlock) % (kBlock * 93);
            next += std::chrono::microseconds ((int) (1e6 * kBlock / kFs));
            std::this_thread::sleep_until (next);
        }
    }

    std::atomic<bool> running{true};
    std::thread thread;
};

/** range (0): windows; range (1): 1 when the host deletes each editor as its window closes, 0
    when it hides the window and keeps the editor. */
void BM_RackWindowsOpenAndClose (benchmark::State& state)
{
    const int windows = (int) state.range (0);
    const bool deleteEditors = state.range (1) != 0;
    qb::test::TemporaryHome home;
    {
        qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
        prefs.setSizePreset (2);
    }
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < windows; ++i)
        instances.push_back (std::make_unique<Instance> ((ModuleType) (i % qb::rack::schema::kTypeCount),
                                                         (i % 4) * 200, (i / 4) * 30));

    for (auto _ : state)
    {
        Player player (instances);
        pumpFor (500);
        const auto before = measure();
        Memory first, open;
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            for (auto& instance : instances)
            {
                instance->open();
                instance->showEveryEditor();
            }
            open = measure();
            for (auto& instance : instances)
            {
                instance->close (deleteEditors);
                pumpFor (100);
            }
            pumpFor (kSettleMs);
            if (cycle == 0)
                first = measure();
        }
        const auto last = measure();
        // What the allocator still holds in free pages it could give back.
        malloc_trim (0);
        const auto trimmed = measure();

        const auto perWindow = [windows] (double growth, int cycles) { return growth / (windows * cycles); };
        state.counters["resident_first_per_window"] = perWindow (first.resident - before.resident, 1);
        state.counters["resident_last_per_window"] = perWindow (last.resident - before.resident, kCycles);
        state.counters["resident_open_per_window"] = perWindow (open.resident - before.resident, 1);
        state.counters["heap_first_per_window"] = perWindow (first.heap - before.heap, 1);
        state.counters["heap_last_per_window"] = perWindow (last.heap - before.heap, kCycles);
        state.counters["system_first_per_window"] = perWindow (first.system - before.system, 1);
        state.counters["system_last_per_window"] = perWindow (last.system - before.system, kCycles);
        state.counters["arenas_added"] = last.arenas - before.arenas;
        state.counters["resident_trimmable"] = last.resident - trimmed.resident;
        std::printf ("%d windows, editors %s: resident %.1f -> %.1f (all open %.1f) -> %.1f MiB "
                     "(anonymous %.1f -> %.1f, shared %.1f -> %.1f; %.1f once trimmed), heap in use "
                     "%.1f -> %.1f -> %.1f, system %.1f -> %.1f -> %.1f, arenas %d -> %d\n",
                     windows, deleteEditors ? "deleted" : "kept", before.resident, first.resident,
                     open.resident, last.resident, before.anonymous, last.anonymous, before.shared,
                     last.shared, trimmed.resident, before.heap, first.heap, last.heap, before.system,
                     first.system, last.system, before.arenas, last.arenas);
    }
}

BENCHMARK (BM_RackWindowsOpenAndClose)
    ->Args ({14, 0})
    ->Args ({14, 1})
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
} // namespace
