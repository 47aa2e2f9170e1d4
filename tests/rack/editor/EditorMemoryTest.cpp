// What an open rack window costs in memory, and that all of it comes back. The window is shown on
// the display as a host shows it, while a sine plays through the rack at 48 kHz and the message
// loop runs, so the focused module's editor paints its live views and the EQ's analyser runs.
//
// Measured: the heap in use (glibc's mallinfo2 after malloc_trim: bytes in use in the arenas plus
// the blocks mapped on their own), as growth from just before the window opened. What the
// allocator keeps for reuse is not counted, nor the window's backing image, which JUCE keeps in a
// shared-memory segment. One window is opened and closed first: the process-wide caches (glyphs,
// typefaces, JUCE's singletons) are then filled, as they are for every window after a host's first.

#include "foundation/module/Module.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/FreedMemory.h"
#include "foundation/ui/SizePresets.h"
#include "modules/eq/AnalysisEngine.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/host/ResidentMemory.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <memory>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;
using qb::rack::ui::RackV3Editor;

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr double kMiB = 1024.0 * 1024.0;
/** What one open window may hold at any size, the largest included. */
constexpr double kOpenWindowBudgetMiB = 15.0;
/** What may stay after the window is deleted (the allocator's own bookkeeping, a few strings). */
constexpr double kLeftAfterDeletionMiB = 0.25;
/** What a module's editor may keep while hidden behind another module's: its components and
    controls, no image. */
constexpr double kHiddenEditorBudgetMiB = 1.0;

/** What a closed window may leave resident beyond the heap still in use (the editors a host
    keeps): pages the allocator splits with blocks still in use, a glyph or two. */
constexpr double kFreedButResidentMiB = 1.5;

/** The process's resident size as a host's `ps -o rss` reads it: nothing is trimmed first. */
double residentMiB()
{
    return (double) qb::test::residentBytes() / kMiB;
}

/** Runs the message loop for `ms` of wall-clock time (the timers' own clock). */
void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Bytes in use in the arenas plus the blocks mapped on their own, as they are now. */
double inUseMiB()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / kMiB;
}

double heapInUseMiB()
{
    malloc_trim (0);
    return inUseMiB();
}

/** Plays `ms` of a 220 Hz sine through the prepared rack, running the message loop about every
    30 ms as a host's would (the window's clock, the editor's views and the peer's repaints). */
void playWhileShown (RackV3Processor& rack, int ms)
{
    const int total = (int) (kFs * ms / 1000);
    const auto tone = qb::test::sine (220.0, kFs, total, 0.25f);
    juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), kBlock);
    juce::MidiBuffer midi;
    for (int pos = 0, block = 0; pos + kBlock <= total; pos += kBlock, ++block)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (ch, i, tone[(size_t) (pos + i)]);
        rack.processBlock (buffer, midi);
        if (block % 3 == 2)
            qb::test::pumpMessages (30);
    }
}

Identity firstOf (const RackV3Processor& rack, ModuleType type)
{
    for (const auto& identity : rack.liveOrder())
        if (identity.type == type)
            return identity;
    ADD_FAILURE() << "no module of kind " << (int) type;
    return {};
}

/** A rack with the factory chain (Color, EQ, Comp, Limit) plus `extra` kinds, every module
    powered, prepared at 48 kHz, with the window's size preset stored in a temporary home. */
class WindowMemory : public ::testing::Test
{
protected:
    void makeRack (int sizePreset, std::initializer_list<ModuleType> extra = {})
    {
        ASSERT_TRUE (home.ok());
        {
            qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
            prefs.setSizePreset (sizePreset);
        }
        rack = std::make_unique<RackV3Processor>();
        for (const auto type : extra)
            ASSERT_TRUE (rack->addModule (type));
        for (const auto& identity : rack->liveOrder())
            rack->parameter (qb::rack::schema::hostPowerId (identity))->setValueNotifyingHost (1.0f);
        rack->prepareToPlay (kFs, kBlock);
        playWhileShown (*rack, 100);
    }

    std::unique_ptr<RackV3Editor> openWindow (int playedMs = 600)
    {
        auto window = std::make_unique<RackV3Editor> (*rack);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        playWhileShown (*rack, playedMs);
        return window;
    }

    /** Opens and deletes one window: the process-wide caches are full afterwards. */
    void warmUp()
    {
        openWindow (300).reset();
        qb::test::pumpMessages (50);
    }

    bool analyserRuns()
    {
        auto lease = rack->acquireEditorModule (firstOf (*rack, ModuleType::Eq));
        auto* eq = lease.get() != nullptr
                       ? dynamic_cast<qb::plugin::QuillbrookEqAudioProcessor*> (lease.get()->processor())
                       : nullptr;
        return eq != nullptr && eq->analysis().hasBuffers();
    }

    qb::test::TemporaryHome home;
    std::unique_ptr<RackV3Processor> rack;
};

/** A window size and the EQ's analyser display it opens with. */
struct WindowCase
{
    const char* name;
    int sizePreset;
    int channelMode; ///< 0 Combined, 1 Left/Right
    int traceMode;   ///< 0 average, 2 average and peak
};

/** Every size with the settings a new EQ starts with (Pre+Post, combined, average: two traces,
    one fill), and the largest with the busiest display (Pre+Post, Left/Right, average and peak:
    eight traces, two fills). */
constexpr WindowCase kWindowCases[] = {
    {"Small, default analyser", 0, 0, 0},
    {"Medium, default analyser", 1, 0, 0},
    {"Large, default analyser", 2, 0, 0},
    {"Large, Pre+Post Left/Right average and peak", 2, 1, 2},
};

TEST_F (WindowMemory, AnOpenWindowWithTheAnalyserRunningStaysWithinItsBudgetAndGivesItAllBack)
{
    for (const auto& c : kWindowCases)
    {
        SCOPED_TRACE (c.name);
        makeRack (c.sizePreset);
        // The factory chain opens on its EQ: the largest editor, with the analyser.
        ASSERT_EQ (rack->focusedIdentity().type, ModuleType::Eq);
        {
            auto lease = rack->acquireEditorModule (firstOf (*rack, ModuleType::Eq));
            auto* eq = lease.get() != nullptr
                           ? dynamic_cast<qb::plugin::QuillbrookEqAudioProcessor*> (lease.get()->processor())
                           : nullptr;
            ASSERT_NE (eq, nullptr);
            auto ui = eq->uiState();
            ui.analyzer.source = 2; // Pre+Post
            ui.analyzer.channelMode = c.channelMode;
            ui.traceMode = c.traceMode;
            eq->setUiState (ui, false);
        }
        warmUp();

        const auto before = heapInUseMiB();
        auto window = openWindow();
        const auto open = heapInUseMiB() - before;
        EXPECT_TRUE (analyserRuns());
        EXPECT_LE (open, kOpenWindowBudgetMiB)
            << "an open window at " << window->getWidth() << " x " << window->getHeight();

        window.reset();
        qb::test::pumpMessages (50);
        EXPECT_FALSE (analyserRuns());
        const auto left = heapInUseMiB() - before;
        EXPECT_LE (left, kLeftAfterDeletionMiB) << "left after the window was deleted";
        std::printf ("%s: open window %.2f MiB, left after deletion %.2f MiB\n", c.name, open, left);
        rack.reset();
    }
}

TEST_F (WindowMemory, AClosedWindowLeavesNothingResidentOfWhatItFreed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks resident in its quarantine and "
                    "gives nothing back to a trim";
#endif
    // A window at Large shows each module's editor in turn and is closed as a host closes it; a
    // moment later the process's resident size has grown by no more than its heap in use (the
    // editors a host keeps): what the window freed is not held. The two chains show every kind's
    // editor between them.
    struct Closing
    {
        const char* name;
        bool deleted; ///< the host deletes the editor; else it hides its window and keeps it
        std::initializer_list<ModuleType> extra;
    };
    const Closing closings[] = {
        {"deleted", true, {ModuleType::Gate, ModuleType::DeEss, ModuleType::Image, ModuleType::Delay}},
        {"hidden by the host",
         false,
         {ModuleType::Attack, ModuleType::Gate, ModuleType::DeEss, ModuleType::Image}},
    };
    for (const auto& c : closings)
    {
        SCOPED_TRACE (c.name);
        makeRack (2, c.extra);
        warmUp();
        pumpFor (qb::ui::kGiveBackDelayMs + 300);
        // Measured from a heap that keeps no free pages: what the window takes comes from the
        // system, not from pages an earlier window left.
        malloc_trim (0);
        const auto before = residentMiB();
        const auto inUseBefore = inUseMiB();
        auto window = openWindow (300);
        for (const auto& identity : rack->liveOrder())
        {
            ASSERT_TRUE (rack->focusModule (identity));
            playWhileShown (*rack, 300);
        }
        const auto open = residentMiB() - before;
        if (c.deleted)
            window.reset();
        else
            window->setVisible (false);
        pumpFor (qb::ui::kGiveBackDelayMs + 300);
        const auto left = residentMiB() - before;
        const auto kept = inUseMiB() - inUseBefore;
        EXPECT_LE (left - kept, kFreedButResidentMiB)
            << "resident after the window closed: " << left << " MiB, of it in use " << kept << " MiB";
        std::printf ("%s: resident with the window open %.2f MiB, after it closed %.2f MiB (in use %.2f)\n",
                     c.name, open, left, kept);
        window.reset();
        rack.reset();
    }
}

TEST_F (WindowMemory, AModuleEditorHiddenBehindAnotherKeepsNoImages)
{
    // Each kind's editor is shown at Large, then another module is focused: the rack keeps the
    // editor, hidden. What it then holds is measured against the window before it was made.
    for (int kind = 0; kind < qb::rack::schema::kTypeCount; ++kind)
    {
        const auto type = (ModuleType) kind;
        SCOPED_TRACE (qb::rack::schema::kTypeKeys[kind]);
        const auto other = type == ModuleType::Limit ? ModuleType::Attack : ModuleType::Limit;
        const bool inFactoryChain = type == ModuleType::Color || type == ModuleType::Eq ||
                                    type == ModuleType::Comp || type == ModuleType::Limit;
        if (inFactoryChain)
            makeRack (2, type == ModuleType::Limit ? std::initializer_list<ModuleType>{other}
                                                   : std::initializer_list<ModuleType>{});
        else
            makeRack (2, {type});
        ASSERT_TRUE (rack->focusModule (firstOf (*rack, other)));
        auto showAndHide = [this, type, other] (RackV3Editor& window)
        {
            ASSERT_TRUE (rack->focusModule (firstOf (*rack, type)));
            playWhileShown (*rack, 400);
            ASSERT_NE (window.body().editorFor (firstOf (*rack, type)), nullptr);
            ASSERT_TRUE (rack->focusModule (firstOf (*rack, other)));
            playWhileShown (*rack, 200);
        };
        {
            // The first showing fills the process-wide caches for this kind's editor as well.
            auto first = openWindow (300);
            showAndHide (*first);
        }
        qb::test::pumpMessages (50);

        // The window opens on the other module, then shows this kind's editor and goes back.
        auto window = openWindow (300);
        const auto before = heapInUseMiB();
        showAndHide (*window);
        auto* hidden = window->body().editorFor (firstOf (*rack, type));
        ASSERT_NE (hidden, nullptr);
        EXPECT_FALSE (hidden->isVisible());
        const auto held = heapInUseMiB() - before;
        EXPECT_LE (held, kHiddenEditorBudgetMiB) << "held by the hidden editor";
        std::printf ("%s: hidden editor %.2f MiB\n", qb::rack::schema::kTypeKeys[kind], held);

        window.reset();
        rack.reset();
    }
}

} // namespace
