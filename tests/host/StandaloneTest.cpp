// The built Standalone application as the system sees it: a session manager, a service stop
// or Ctrl+C in a terminal ends it with SIGTERM or SIGINT, and it must quit the way closing its
// window does, saving the plug-in state and the audio-device settings; and its window, sized
// from the rack's size menu with the display's pointer, stays within the desktop's work area.
// Needs a display.

#include "tests/host/Processes.h"
#include "tests/host/RackStateBytes.h"
#include "tests/host/RealPointer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using qb::test::waitFor;

/** Whether the process has a handler of its own for `signal` (/proc/<pid>/status, SigCgt). */
bool catches (pid_t pid, int signal)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto mask =
        status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return (mask.trim().getHexValue64() >> (signal - 1) & 1) != 0;
}

TEST (StandaloneApp, QuitsThroughItsNormalPathOnSigtermAndSigint)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the Standalone needs a display: run under xvfb-run";

    // HostMain points HOME at a temporary folder; JUCE's Standalone keeps its settings there.
    const auto settings = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config")
                              .getChildFile ("QB Rozu.settings");
    for (int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE (signal == SIGTERM ? "SIGTERM" : "SIGINT");
        settings.deleteFile();

        const auto pid = qb::test::spawnProcess ({QB_TEST_STANDALONE});
        ASSERT_GT (pid, 0);

        // Ready once its own SIGTERM handler is in place.
        const bool ready = waitFor ([&] { return catches (pid, SIGTERM); }, 60.0);
        if (ready)
            ::kill (pid, signal);
        const auto end = qb::test::waitForProcess (pid, 60.0);
        ASSERT_TRUE (ready) << "the Standalone never installed its signal handlers";
        EXPECT_TRUE (end.succeeded()) << "the Standalone " << end.describe();

        const auto saved = settings.loadFileAsString();
        EXPECT_TRUE (saved.contains ("name=\"filterState\"")) << saved;
        EXPECT_TRUE (saved.contains ("name=\"audioSetup\"")) << saved;
    }
}

/** The rack's bytes the Standalone keeps in its settings ("filterState"); empty when none. */
juce::MemoryBlock keptRackState (const juce::File& settings)
{
    juce::MemoryBlock state;
    if (const auto xml = juce::parseXML (settings))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
                state.fromBase64Encoding (value->getStringAttribute ("val"));
    return state;
}

/** Writes `state` as the kept rack state, and drops the audio settings: a Standalone that
    writes its settings again when it quits brings them back. */
void keepRackState (const juce::File& settings, const juce::MemoryBlock& state)
{
    const auto xml = juce::parseXML (settings);
    ASSERT_NE (xml, nullptr);
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            value->setAttribute ("val", state.toBase64Encoding());
    xml->removeChildElement (xml->getChildByAttribute ("name", "audioSetup"), true);
    ASSERT_TRUE (xml->writeTo (settings));
    ASSERT_FALSE (settings.loadFileAsString().contains ("name=\"audioSetup\""));
}

/** Starts the Standalone and ends it as a session manager does once it is ready; false when it
    did not end well. */
bool runAndQuit()
{
    const auto pid = qb::test::spawnProcess ({QB_TEST_STANDALONE});
    if (pid <= 0)
        return false;
    const bool ready = waitFor ([&] { return catches (pid, SIGTERM); }, 60.0);
    if (ready)
        ::kill (pid, SIGTERM);
    return qb::test::waitForProcess (pid, 60.0).succeeded() && ready;
}

TEST (StandaloneApp, ARestartKeepsTheInstanceNameAndTheChainPresetMark)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the Standalone needs a display: run under xvfb-run";

    const auto settings = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config")
                              .getChildFile ("QB Rozu.settings");
    settings.deleteFile();
    ASSERT_TRUE (runAndQuit());
    const auto first = keptRackState (settings);
    ASSERT_FALSE (qb::test::rackContainersIn (first).empty()) << settings.loadFileAsString();

    // The rack the Standalone quit with had been renamed and had its chain from a preset.
    keepRackState (settings, qb::test::withRackNames (first, qb::test::kRenamedRackNames));
    ASSERT_TRUE (runAndQuit());
    ASSERT_TRUE (settings.loadFileAsString().contains ("name=\"audioSetup\""))
        << "the settings were not saved again";
    EXPECT_EQ (qb::test::differencesFromRenamedRack (qb::test::rackNamesIn (keptRackState (settings)).get()),
               "");
    settings.deleteFile();
}

std::optional<qb::test::pointer::WindowBox> current (unsigned long id)
{
    for (const auto& w : qb::test::pointer::mappedTopLevels())
        if (w.id == id)
            return w;
    return std::nullopt;
}

void click (int x, int y)
{
    qb::test::pointer::moveTo (x, y);
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    qb::test::pointer::pressLeft();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    qb::test::pointer::releaseLeft();
}

/** Clicks the Standalone's size menu (85 × 20, 24 from the rack's right edge, centred in the
    23-high footer; the rack sits inside the window's 4-pixel border) once, and waits as long as a
    loaded machine needs for it to open: the menu's window, none when the click opened none (a
    click is never given again: a first press swallowed is a fault). */
std::optional<qb::test::pointer::WindowBox> openSizeMenu (const qb::test::pointer::WindowBox& window)
{
    const auto shown = qb::test::pointer::mappedTopLevels();
    std::optional<qb::test::pointer::WindowBox> menu;
    click (window.x + window.width - 4 - 24 - 42, window.y + window.height - 4 - 12);
    qb::test::waitFor ([&] { return (menu = qb::test::pointer::largestNewWindow (shown)).has_value(); },
                       15.0);
    return menu;
}

/** The work area of the test: a 60-high panel along the display's bottom edge; the display's
    own work area (a desktop's window manager's) and the files the Standalone and the rack keep
    in the test's home, put back afterwards. */
class StandaloneWindowOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() ||
            !qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with the XTEST extension: run under xvfb-run";
        screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        workArea = screen.withTrimmedBottom (60);
        if (workArea.getHeight() < 812 + 40)
            GTEST_SKIP() << "the display (" << screen.toString() << ") is too small for the trial";
        for (auto* file : {&settings, &rack})
            kept.push_back (file->existsAsFile() ? std::optional<juce::String> (file->loadFileAsString())
                                                 : std::nullopt);
        trialWorkArea = std::make_unique<qb::test::pointer::ScopedWorkArea> (
            workArea.getX(), workArea.getY(), workArea.getWidth(), workArea.getHeight());
    }

    void TearDown() override
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            qb::test::waitForProcess (pid, 60.0);
        }
        trialWorkArea.reset();
        const juce::File* files[]{&settings, &rack};
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].has_value())
                files[i]->replaceWithText (*kept[i]);
            else
                files[i]->deleteFile();
    }

    const juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File settings = home.getChildFile (".config/QB Rozu.settings");
    const juce::File rack = home.getChildFile (".config/Quillbrook/rack.xml");
    std::vector<std::optional<juce::String>> kept;
    juce::Rectangle<int> screen, workArea;
    std::unique_ptr<qb::test::pointer::ScopedWorkArea> trialWorkArea;
    pid_t pid = -1;
};

} // namespace

TEST (StandaloneWindowOnScreenWorkArea, TheTrialsWorkAreaGivesBackTheOneTheDisplayHadOrNone)
{
    if (!qb::test::pointer::available())
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    using qb::test::pointer::ScopedWorkArea;
    using qb::test::pointer::workArea;
    const auto untouched = workArea();
    {
        // A desktop's window manager publishes its own, one rectangle per virtual desktop.
        ScopedWorkArea desktop (0, 24, 1500, 900);
        const auto published = workArea();
        ASSERT_TRUE (published.has_value());
        {
            ScopedWorkArea trial (0, 0, 1600, 940);
            EXPECT_EQ (workArea(), (std::vector<long>{0, 0, 1600, 940}));
        }
        EXPECT_EQ (workArea(), published) << "the desktop's work area is back";
    }
    EXPECT_EQ (workArea(), untouched) << "a display without one has none again";
}

TEST (StandaloneWindowOnScreenWorkArea,
      AWorkAreaLeftByAProgramThatDiedIsPutBackByTheNextProgramGivenTheDisplay)
{
    if (!qb::test::pointer::available())
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    using qb::test::pointer::workArea;
    // A display keeps its root window's state from one program to the next (-noreset): a trial's
    // work area left there would be every later program's desktop.
    const auto untouched = workArea();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto log = juce::File::createTempFile (".log");
    const auto died =
        qb::test::runProcess ({self.toStdString(), "--gtest_also_run_disabled_tests",
                               "--gtest_filter=StandaloneWindowOnScreenWorkArea.DISABLED_DiesDuringATrial"},
                              {}, log, 60.0);
    EXPECT_TRUE (died.finished && !died.exited) << died.describe() << ": " << log.loadFileAsString();
    EXPECT_EQ (workArea(), (std::vector<long>{0, 0, 1600, 880})) << "the trial's work area is left behind";

    const auto next = qb::test::runProcess ({self.toStdString(), "--gtest_filter=NoTest"}, {}, log, 60.0);
    EXPECT_TRUE (next.succeeded()) << next.describe() << ": " << log.loadFileAsString();
    EXPECT_EQ (workArea(), untouched) << "the display's own is back";
    log.deleteFile();
}

// Run only as the child of the test above: ends as a crash does, in the middle of a trial.
TEST (StandaloneWindowOnScreenWorkArea, DISABLED_DiesDuringATrial)
{
    const qb::test::pointer::ScopedWorkArea trial (0, 0, 1600, 880);
    std::signal (SIGABRT, SIG_DFL);
    std::abort();
}

TEST_F (StandaloneWindowOnScreen, LargeChosenLowOnTheScreenKeepsTheWindowWithItsSizeMenuInTheWorkArea)
{
    // The window was left low on the screen at Small, its bottom 20 above the panel.
    ASSERT_TRUE (rack.getParentDirectory().createDirectory());
    ASSERT_TRUE (rack.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"sizePreset\" val=\"0\"/>\n</PROPERTIES>\n"));
    ASSERT_TRUE (settings.replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"40\"/>\n"
        "  <VALUE name=\"windowY\" val=\"" +
        juce::String (workArea.getBottom() - 20 - 812) + "\"/>\n</PROPERTIES>\n"));

    const auto before = qb::test::pointer::mappedTopLevels();
    pid = qb::test::spawnProcess ({QB_TEST_STANDALONE});
    ASSERT_GT (pid, 0);
    std::optional<qb::test::pointer::WindowBox> window;
    ASSERT_TRUE (qb::test::waitFor (
        [&] { return (window = qb::test::pointer::largestNewWindow (before)).has_value(); }, 60.0))
        << "the Standalone's window never showed";
    // Its first ticks have run once it sits still where it was left.
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    window = current (window->id);
    ASSERT_TRUE (window.has_value());
    qb::test::pointer::focus (window->id);

    // The size menu and its third item, Large.
    const auto menu = openSizeMenu (*window);
    ASSERT_TRUE (menu.has_value()) << "the first click on the size box did not open the size menu";
    click (menu->x + menu->width / 2, menu->y + menu->height * 5 / 6);

    const int smallHeight = window->height;
    ASSERT_TRUE (qb::test::waitFor (
        [&]
        {
            window = current (window->id);
            return window.has_value() && window->height > smallHeight;
        },
        10.0))
        << "the window did not grow";
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    window = current (window->id);
    ASSERT_TRUE (window.has_value());
    const juce::Rectangle<int> bounds (window->x, window->y, window->width, window->height);
    EXPECT_TRUE (workArea.contains (bounds))
        << bounds.toString() << " in the work area " << workArea.toString();
    EXPECT_TRUE (bounds.getHeight() - smallHeight == 988 - 748 || bounds.getHeight() == workArea.getHeight())
        << "Large, or as tall as the work area holds: " << bounds.toString();
}

namespace
{
/** The Standalone at Small (no panel open), its window at (40, 40); the user's hand moves the
    display's pointer and a window manager moves the window. */
class StandaloneWindowMoved : public StandaloneWindowOnScreen
{
protected:
    /** The Small rack's height, the chain preset's next arrow and its name box (from the rack's
        top-left corner). */
    static constexpr int kRackHeight = 748;
    static constexpr juce::Point<int> kNextChain{423, 67};
    static constexpr int kNameX = 44, kNameY = 54, kNameWidth = 360, kNameHeight = 26;

    /** Starts the Standalone with its window at (x, y); false when the window never showed. */
    bool start (int x, int y)
    {
        if (!rack.getParentDirectory().createDirectory() ||
            !rack.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                   "  <VALUE name=\"sizePreset\" val=\"0\"/>\n</PROPERTIES>\n") ||
            !settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"windowX\" val=\"" +
                                       juce::String (x) + "\"/>\n  <VALUE name=\"windowY\" val=\"" +
                                       juce::String (y) + "\"/>\n</PROPERTIES>\n"))
            return false;
        const auto before = qb::test::pointer::mappedTopLevels();
        pid = qb::test::spawnProcess ({QB_TEST_STANDALONE});
        if (pid <= 0 ||
            !qb::test::waitFor (
                [&] { return (window = qb::test::pointer::largestNewWindow (before)).has_value(); }, 60.0))
            return false;
        // Its first ticks have run once it sits still where it was put.
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        window = current (window->id);
        if (!window.has_value())
            return false;
        qb::test::pointer::focus (window->id);
        return true;
    }

    /** The rack's top-left corner on the screen: inside the window's 4-pixel border, below its
        title bar. */
    juce::Point<int> rackOrigin() const
    {
        return {window->x + 4, window->y + window->height - 4 - kRackHeight};
    }

    std::vector<std::uint32_t> chainName() const
    {
        const auto at = rackOrigin();
        return qb::test::pointer::screenPixels (at.x + kNameX, at.y + kNameY, kNameWidth, kNameHeight);
    }

    /** The focused module the Standalone kept when it quit (its rack state's "focus"). */
    juce::String keptFocus() const
    {
        const auto state = keptRackState (settings);
        const auto containers = qb::test::rackContainersIn (state);
        if (containers.empty())
            return {};
        const auto [at, size] = containers.front();
        const auto text =
            juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + at + 8, (int) size - 9);
        const auto xml = juce::parseXML (text);
        return xml != nullptr ? xml->getStringAttribute ("focus") : juce::String();
    }

    std::optional<qb::test::pointer::WindowBox> window;
};

/** Moves the pointer from `from` to `to` (screen) in `steps` even steps `stepMs` apart, as a hand
    does. */
void glide (juce::Point<int> from, juce::Point<int> to, int steps, int stepMs)
{
    for (int i = 1; i <= steps; ++i)
    {
        const auto at = from + (to - from) * i / steps;
        qb::test::pointer::moveTo (at.x, at.y);
        std::this_thread::sleep_for (std::chrono::milliseconds (stepMs));
    }
}
} // namespace

TEST_F (StandaloneWindowMoved, AClickOnAButtonAfterTheWindowMovedUnderTheRestingPointerActs)
{
    ASSERT_TRUE (start (40, 40)) << "the Standalone's window never showed";
    // A window manager that focuses the window clicked sees each press first.
    qb::test::pointer::takePressesFirst (window->id);
    const juce::Point<int> places[]{{300, 150}, {40, 40}};
    int acted = 0;
    juce::String missed;
    for (int trial = 0; trial < 10; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        // The pointer rests on the arrow (where the last click left it) while the window moves.
        const auto rest = rackOrigin() + kNextChain;
        qb::test::pointer::moveTo (rest.x, rest.y);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        const auto place = places[trial % 2];
        qb::test::pointer::moveWindow (window->id, place.x, place.y);
        ASSERT_TRUE (qb::test::waitFor (
            [&]
            {
                window = current (window->id);
                return window.has_value() && window->x == place.x && window->y == place.y;
            },
            5.0))
            << "the window did not move";
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        const auto before = chainName();
        glide (rest, rackOrigin() + kNextChain, 8, 40);
        qb::test::pointer::pressLeft();
        qb::test::pointer::passPressOn();
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
        qb::test::pointer::releaseLeft();
        if (qb::test::waitFor ([&] { return chainName() != before; }, 3.0))
            ++acted;
        else
            missed << " " << trial;
        // The next trial's click stands alone.
        std::this_thread::sleep_for (std::chrono::milliseconds (600));
    }
    EXPECT_EQ (acted, 10) << "of 10 clicks on the arrow after the window moved (missed:" << missed << ")";
}

TEST_F (StandaloneWindowMoved, ADoubleClickOnASizeMenuEntryChangesOnlyTheSize)
{
    // The window low on the screen at Small: Large grows it and moves it up under the pointer.
    ASSERT_TRUE (start (40, workArea.getBottom() - 20 - 812)) << "the Standalone's window never showed";
    const auto menu = openSizeMenu (*window);
    ASSERT_TRUE (menu.has_value()) << "the first click on the size box did not open the size menu";
    // A menu takes no click in its first 250 ms.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    const auto smallWindow = *window;
    qb::test::pointer::moveTo (menu->x + menu->width / 2, menu->y + menu->height * 5 / 6);
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    for (int press = 0; press < 2; ++press)
    {
        qb::test::pointer::pressLeft();
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
        qb::test::pointer::releaseLeft();
        std::this_thread::sleep_for (std::chrono::milliseconds (80));
    }
    ASSERT_TRUE (qb::test::waitFor (
        [&]
        {
            window = current (window->id);
            return window.has_value() && window->height > smallWindow.height;
        },
        10.0))
        << "the window did not grow";
    // The display may report the new size and the new place one after the other.
    const auto id = window->id;
    EXPECT_TRUE (qb::test::waitFor (
        [&]
        {
            window = current (id);
            return window.has_value() && window->y != smallWindow.y;
        },
        5.0))
        << "the window moved up as it grew";
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    ::kill (pid, SIGTERM);
    ASSERT_TRUE (qb::test::waitForProcess (pid, 60.0).succeeded());
    pid = -1;
    EXPECT_EQ (keptFocus(), "eq") << "the second press selected a card";
}

namespace
{
/** How far the nearest point of `menu` lies from `at` (0 inside it). */
int distanceFrom (const qb::test::pointer::WindowBox& menu, juce::Point<int> at)
{
    const juce::Rectangle<int> box (menu.x, menu.y, menu.width, menu.height);
    return juce::roundToInt (box.getConstrainedPoint (at).getDistanceFrom (at));
}
} // namespace

TEST_F (StandaloneWindowMoved, MenusOpenAtTheirButtonsAfterTheWindowManagerMovesTheWindowOrFramesItAnew)
{
    // A reparenting window manager (openbox) keeps the window in a frame of its own: it moves the
    // frame alone, and frames a window that was hidden and shown again anew, placing that frame
    // only after the window has read its place in it. The window inside is told nothing either
    // way, and every menu, list and tooltip opens from where the window is believed to be. The
    // window's own moves and resizes are answered as a window manager answers them.
    ASSERT_TRUE (start (40, 40)) << "the Standalone's window never showed";
    qb::test::pointer::WindowManagerFrame frame (window->id);
    struct Path
    {
        const char* what;
        std::function<void (juce::Point<int>)> put;
    };
    const Path paths[]{
        {"the window manager moved the frame", [&] (juce::Point<int> p) { frame.moveTo (p.x, p.y); }},
        {"hidden and shown again in a new frame",
         [&] (juce::Point<int> p) { frame.hideAndShowAt (p.x, p.y, 400); }},
    };
    // The size box in the footer and the add slot right of the cards, from the window's corner;
    // each menu opens beside what it was opened from, within its own size.
    struct Button
    {
        const char* what;
        juce::Point<int> at;
        int within;
    };
    const Button buttons[]{{"the size box", {window->width - 4 - 24 - 42, window->height - 4 - 12}, 20},
                           {"ADD MODULE", {window->width - 4 - 45, window->height - 4 - 94}, 100}};
    const juce::Point<int> places[]{{300, 100}, {500, 60}};
    for (const auto& path : paths)
        for (const auto place : places)
        {
            SCOPED_TRACE (std::string (path.what) + " to " + place.toString().toStdString());
            path.put (place);
            ASSERT_TRUE (qb::test::waitFor (
                [&]
                {
                    frame.answerRequests();
                    const auto box = qb::test::pointer::screenBoxOf (window->id);
                    return box.has_value() && box->x == place.x && box->y == place.y &&
                           qb::test::pointer::focusOnceViewable (window->id);
                },
                5.0))
                << "the window is not where the window manager put it";
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            for (const auto& button : buttons)
            {
                SCOPED_TRACE (button.what);
                const auto shown = qb::test::pointer::mappedTopLevels();
                const auto at = place + button.at;
                // The window clicked has the keyboard focus, as a window manager gives it.
                qb::test::pointer::focus (window->id);
                click (at.x, at.y);
                std::optional<qb::test::pointer::WindowBox> menu;
                ASSERT_TRUE (qb::test::waitFor (
                    [&]
                    {
                        frame.answerRequests();
                        return (menu = qb::test::pointer::largestNewWindow (shown)).has_value();
                    },
                    5.0))
                    << "no menu opened; the window at "
                    << [&]
                {
                    const auto box = qb::test::pointer::screenBoxOf (window->id);
                    return box.has_value() ? juce::Rectangle<int> (box->x, box->y, box->width, box->height)
                                                 .toString()
                                                 .toStdString()
                                           : std::string ("nowhere");
                }();
                EXPECT_LE (distanceFrom (*menu, at), button.within)
                    << "the menu opened at (" << menu->x << ", " << menu->y << "), " << menu->width << " x "
                    << menu->height << ", for a click at " << at.toString();
                // Escape closes it, choosing nothing. What is judged here is where the menu
                // opened: an Escape the menu did not take (now and then on a loaded machine) is
                // pressed again, up to three times, each after a full wait.
                bool closed = false;
                for (int attempt = 0; attempt < 3 && !closed; ++attempt)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (300));
                    qb::test::pointer::focus (window->id);
                    qb::test::pointer::typeKey (0xff1b);
                    closed = qb::test::waitFor (
                        [&]
                        {
                            frame.answerRequests();
                            return !qb::test::pointer::largestNewWindow (shown).has_value();
                        },
                        5.0);
                }
                ASSERT_TRUE (closed) << "the menu stayed open";
                std::this_thread::sleep_for (std::chrono::milliseconds (600));
            }
        }
}
