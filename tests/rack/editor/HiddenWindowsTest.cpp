// Rack windows that their host hides and keeps, as a host hides a closed plug-in window: each in a
// window of another program (HostedRackWindows.h), on the real message loop. However the window
// is hidden (the host unmaps its own window around it, a window between that and the plug-in's,
// or the plug-in's own window; or JUCE hides a component around it), it ticks nothing, paints
// nothing, runs no embedded editor (the EQ's analyser among them) and sends JUCE's connection to
// the display no request at all; shown again, it is brought up to date on the very turn of the
// loop that tells it so. HOME points at a temporary folder.

#include "tests/foundation/ui/MouseEvents.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/ExposeEvents.h"
#include "tests/rack/editor/HostedRackWindows.h"
#include "tests/rack/editor/JuceRoundTrips.h"
#include "tests/support/TemporaryHome.h"

#include "modules/delay/ui/DelayEditor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/editor/RackEditorBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using qb::rack::schema::ModuleType;

void runLoopFor (int ms)
{
    qb::test::pumpUntil ([] { return false; }, ms);
}

unsigned long nativeWindowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

class HiddenWindowsTest : public ::testing::Test
{
protected:
    static constexpr int kWindows = 4;
    static constexpr qb::rack::schema::Identity eq{ModuleType::Eq, 1};

    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        if (!qb::test::hasDisplay() || !qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with XTEST";
        // Below every window: the pointer hovers over none.
        qb::test::pointer::moveTo (1590, 990);
        racks = qb::test::openHostedRacks (kWindows, {100, 30});
        // Each shows the EQ's editor, its analyser running.
        for (auto& r : racks)
        {
            const auto live = r->processor->liveOrder();
            if (std::find (live.begin(), live.end(), eq) == live.end())
            {
                ASSERT_TRUE (r->processor->addModule (ModuleType::Eq));
            }
            ASSERT_TRUE (r->processor->focusModule (eq));
            ASSERT_LE (r->processor->liveOrder().size(), 4u) << "room for a module per row";
        }
        ASSERT_TRUE (qb::test::pumpUntilOpened (racks)) << "the windows open";
        ASSERT_TRUE (qb::test::pumpUntil ([this] { return allShowing (true); }, 10000)) << "the windows show";
    }

    void TearDown() override
    {
        hosts.clear();
        racks.clear();
        runLoopFor (100);
    }

    /** Finishes what the windows were asked to do until now, so the count after it starts from
        nothing pending rather than from a guessed time: JUCE hears every notice the display has
        sent (the unmapping and what came before it), delivers the messages queued meanwhile, and
        each window paints at once what it was asked to paint (JUCE would at its next frame, later
        on a loaded machine): the area its hidden module editor left, and where the host's window
        was shown again just before it was hidden (moved into its new top level), all of it. */
    void finishWhatWasAsked()
    {
        qb::test::hearJuceDisplay();
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        for (auto& r : racks)
            if (auto* peer = r->wrapper->getPeer())
                peer->performAnyPendingRepaintsNow();
    }

    qb::ui::QuillbrookEqEditor* eqOf (qb::test::HostedRack& rack)
    {
        return dynamic_cast<qb::ui::QuillbrookEqEditor*> (rack.editor->body().editorFor (eq));
    }

    /** Every window ticks, shows its EQ and runs its analyser (or none does). */
    bool allShowing (bool showing)
    {
        return std::all_of (racks.begin(), racks.end(),
                            [&] (const auto& r)
                            {
                                auto* editor = eqOf (*r);
                                return r->editor->isTicking() == showing && editor != nullptr &&
                                       editor->isShowing() == showing && editor->areViewsActive() == showing;
                            });
    }

    qb::test::TemporaryHome home;
    std::vector<std::unique_ptr<qb::test::HostedRack>> racks;
    /** Windows of the host around the other program's, for the rows that need one further out. */
    std::vector<std::unique_ptr<qb::test::pointer::ForeignHostWindow>> hosts;
};

TEST_F (HiddenWindowsTest, AHiddenWindowRunsNothingAsksNothingAndIsCurrentOnTheTurnItShowsAgain)
{
    struct Row
    {
        const char* how;
        /** Readies the windows (once, before the first hide). */
        std::function<void()> setUp;
        std::function<void (qb::test::HostedRack&, bool shown)> show;
    };
    const Row rows[]{
        {"the host unmaps its window around the plug-in's", nullptr,
         [] (qb::test::HostedRack& r, bool shown)
         { qb::test::pointer::setMapped (r.host->window(), shown); }},
        {"the host unmaps the plug-in's own window", nullptr,
         [] (qb::test::HostedRack& r, bool shown)
         { qb::test::pointer::setMapped (nativeWindowOf (*r.wrapper), shown); }},
        {"JUCE hides the component around the window", nullptr,
         [] (qb::test::HostedRack& r, bool shown) { r.wrapper->setVisible (shown); }},
        {"the host unmaps a window between its top level and the plug-in's",
         [this]
         {
             // The other program's window moved into a top-level window of the host's: the
             // display reports its unmapping to nobody but who watches it.
             for (size_t i = 0; i < racks.size(); ++i)
                 hosts.push_back (std::make_unique<qb::test::pointer::ForeignHostWindow> (
                     racks[i]->host->window(), 100 * (int) i, 30 * (int) i));
         },
         [] (qb::test::HostedRack& r, bool shown)
         { qb::test::pointer::setMapped (r.host->window(), shown); }},
    };

    const ModuleType kinds[]{ModuleType::Comp, ModuleType::Gate, ModuleType::Limit, ModuleType::Delay};
    static_assert (std::size (kinds) == std::size (rows));
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);
        if (row.setUp)
        {
            row.setUp();
            ASSERT_TRUE (qb::test::pumpUntil ([this] { return allShowing (true); }, 5000)) << "still shown";
        }
        for (auto& r : racks)
            row.show (*r, false);
        ASSERT_TRUE (qb::test::pumpUntil ([this] { return allShowing (false); }, 5000))
            << "every window stops and hides its EQ's editor";
        finishWhatWasAsked();

        for (auto& r : racks)
        {
            r->wrapper->clear();
            ASSERT_EQ (r->editor->body().tooltipWindow, nullptr) << "no tooltip window asks for the pointer";
        }
        const auto requests = qb::test::juceRequests();
        runLoopFor (1000);
        EXPECT_EQ (qb::test::juceRequests() - requests, 0) << "requests to the display in a hidden second";
        for (size_t i = 0; i < racks.size(); ++i)
        {
            EXPECT_EQ (racks[i]->wrapper->paintCount(), 0) << "window " << i << " painted while hidden";
            EXPECT_FALSE (racks[i]->editor->isTicking()) << "window " << i;
        }

        // Changed while hidden: a module added to each rack, which only a tick of the window shows.
        std::vector<int> modules;
        const auto kind = kinds[&row - rows];
        for (auto& r : racks)
        {
            ASSERT_TRUE (r->processor->addModule (kind));
            r->processor->focusModule (eq);
            modules.push_back ((int) r->processor->liveOrder().size());
        }
        for (auto& r : racks)
            row.show (*r, true);
        // On the turn of the loop that starts its clock, before its first tick.
        bool currentAsItStarts = true;
        const auto started = qb::test::pumpUntil (
            [&]
            {
                bool all = true;
                for (size_t i = 0; i < racks.size(); ++i)
                {
                    if (!racks[i]->editor->isTicking())
                    {
                        all = false;
                        continue;
                    }
                    currentAsItStarts =
                        currentAsItStarts && racks[i]->editor->body().stripModuleCount() == modules[i];
                }
                return all;
            },
            5000);
        ASSERT_TRUE (started) << "every window ticks again";
        EXPECT_TRUE (currentAsItStarts) << "a window started its clock before it showed the module added";
        EXPECT_TRUE (qb::test::pumpUntil ([this] { return allShowing (true); }, 2000))
            << "the EQ's editor again";
        EXPECT_TRUE (qb::test::pumpUntil (
            [this]
            {
                return std::all_of (racks.begin(), racks.end(),
                                    [] (const auto& r)
                                    {
                                        const auto& w = *r->wrapper;
                                        return w.repainted().region().containsRectangle (
                                            w.getLocalArea (r->editor.get(), r->editor->getLocalBounds()));
                                    });
            },
            2000))
            << "each window repainted whole";
        runLoopFor (200);
    }
}
TEST_F (HiddenWindowsTest, TheDelaysEditorFollowsTheDisplaysFramesOnlyWhileItShows)
{
    // JUCE runs a 60 Hz clock for a window while anything in it follows the display's frames.
    auto& rack = *racks.front();
    const qb::rack::schema::Identity delay{ModuleType::Delay, 1};
    ASSERT_TRUE (rack.processor->addModule (ModuleType::Delay));
    ASSERT_TRUE (rack.processor->focusModule (delay));
    const auto panel = [&]() -> qbdelay_m3::DelayPanel*
    {
        auto* editor = dynamic_cast<qbdelay_m3::DelayEditor*> (rack.editor->body().editorFor (delay));
        return editor != nullptr ? &editor->delayPanel() : nullptr;
    };
    const auto follows = [&] (bool expected)
    {
        return qb::test::pumpUntil (
            [&] { return panel() != nullptr && panel()->followsDisplayFrames() == expected; }, 3000);
    };
    ASSERT_TRUE (follows (true)) << "shown";
    ASSERT_TRUE (rack.processor->focusModule (eq));
    EXPECT_TRUE (follows (false)) << "kept, while another module's editor shows";
    ASSERT_TRUE (rack.processor->focusModule (delay));
    EXPECT_TRUE (follows (true)) << "shown again";
    qb::test::pointer::setMapped (rack.host->window(), false);
    EXPECT_TRUE (follows (false)) << "in a window its host hid";
    qb::test::pointer::setMapped (rack.host->window(), true);
    EXPECT_TRUE (follows (true)) << "shown again with its window";
}
} // namespace
