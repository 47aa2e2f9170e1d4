// What idle rack windows cost when a host shows many instances in one process (run by hand on a
// display: `xvfb-run -s "-screen 0 1600x1000x24" build/bench/bench_idle_windows`). Sixteen LV2
// rack windows, each in a window of another program (a host's), in a cascade over the screen;
// after they have opened, it counts for each phase the paints of each window, the area repainted
// in it and the round trips on JUCE's connection to the display (requests whose answer the
// message thread waited for):
//   idle        ten seconds with nothing happening, the pointer over the bottom window;
//   tooltip     the pointer rests on a control of the top window until its tip shows, then moves
//               to the window's empty focus area, where the tip goes (the rack's tooltip window
//               is a child of the rack's window);
//   desktop tip a tooltip window of JUCE's own on the desktop shows a tip over the top window and
//               hides it;
//   menu        a popup menu opened below the gear of the top window and closed;
//   host resize the host resizes another instance's window by 10 x 6 pixels;
//   hidden      ten seconds with all sixteen host windows unmapped (a host that hides closed
//               plug-in windows and keeps them), after which they are mapped again.
// "others" are the fifteen windows that took no part; "cpu" is the process's CPU time in the
// phase, as a share of one core. HOME points at a temporary folder.

#include "rack/editor/RackEditorBody.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/HostedRackWindows.h"
#include "tests/rack/editor/JuceRoundTrips.h"
#include "tests/support/DisplayConnection.h"
#include "tests/support/SystemQueue.h"
#include "tests/support/TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace qb::test
{
/** The display helpers note their own connection for a test program's error handler; this
    program keeps the X library's own, which ends it on any error of those connections. */
void noteOwnDisplayConnection (void*) {}
} // namespace qb::test

namespace
{
constexpr int kWindows = 16;

void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

long area (const juce::RectangleList<int>& region)
{
    auto copy = region;
    copy.consolidate();
    long sum = 0;
    for (const auto& r : copy)
        sum += (long) r.getWidth() * r.getHeight();
    return sum;
}

struct Phase
{
    const char* name;
    double seconds;
};

/** The process's CPU time so far, in seconds (every thread). */
double cpuSeconds()
{
    return (double) std::clock() / (double) CLOCKS_PER_SEC;
}

double phaseCpuFrom = 0.0;

void report (const Phase& phase, std::vector<std::unique_ptr<qb::test::HostedRack>>& racks, size_t active,
             long roundTrips)
{
    const auto cpu = cpuSeconds() - phaseCpuFrom;
    int otherPaints = 0, otherMax = 0;
    long otherArea = 0;
    for (size_t i = 0; i < racks.size(); ++i)
        if (i != active)
        {
            const auto& w = *racks[i]->wrapper;
            otherPaints += w.paintCount();
            otherMax = std::max (otherMax, w.paintCount());
            otherArea += area (w.repainted().region());
        }
    const auto& own = *racks[active]->wrapper;
    const auto whole = (long) own.getWidth() * own.getHeight();
    std::printf (
        "%-12s %6.1f s | window %2zu: %4d paints, %8ld px (%5.1f %% of it) | others: %5.2f paints each "
        "(max %d), %9ld px | %7.1f round trips/s (%ld) | cpu %5.2f %%\n",
        phase.name, phase.seconds, active, own.paintCount(), area (own.repainted().region()),
        100.0 * (double) area (own.repainted().region()) / (double) whole,
        (double) otherPaints / (double) (racks.size() - 1), otherMax, otherArea,
        (double) roundTrips / phase.seconds, roundTrips, 100.0 * cpu / phase.seconds);
}

void clearAll (std::vector<std::unique_ptr<qb::test::HostedRack>>& racks)
{
    for (auto& r : racks)
        r->wrapper->clear();
    phaseCpuFrom = cpuSeconds();
}

/** The first control of `window` that shows a tip, found in its tree. */
juce::Component* withTooltip (juce::Component& window)
{
    for (auto* child : window.getChildren())
    {
        if (!child->isShowing())
            continue;
        if (auto* client = dynamic_cast<juce::TooltipClient*> (child);
            client != nullptr && client->getTooltip().isNotEmpty() && child->getWidth() > 8)
            return child;
        if (auto* found = withTooltip (*child))
            return found;
    }
    return nullptr;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    qb::test::TemporaryHome home;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr ||
        !qb::test::pointer::available())
    {
        std::printf ("needs a display with XTEST\n");
        return 1;
    }
    if (!qb::test::countsJuceRoundTrips())
        std::printf ("round trips are not counted in this program\n");

    auto racks = qb::test::openHostedRacks (kWindows, {260, 84});
    pumpFor (3000); // the windows open (RackV3Editor::kOpeningMs) and settle
    const auto top = racks.size() - 1;
    auto& window = *racks[top];

    // Idle, the pointer over the bottom window's corner, which no other window covers (each
    // window's tooltip window asks the display for the pointer 8 times a second while it is
    // in no window of the rack's: JUCE's TooltipWindow).
    qb::test::pointer::moveTo (10, 10);
    pumpFor (300);
    clearAll (racks);
    auto trips = qb::test::juceRoundTrips();
    pumpFor (10000);
    report ({"idle", 10.0}, racks, top, qb::test::juceRoundTrips() - trips);

    // A tip shown and hidden in the top window.
    auto* control = withTooltip (*window.editor);
    if (control == nullptr)
    {
        std::printf ("no control with a tip\n");
        return 1;
    }
    // Without a window manager nothing has the keyboard focus, and JUCE then takes its process for
    // one in the background, which shows no tips: the top window gets it, as a click would give it.
    qb::test::pointer::focus (
        (unsigned long) (juce::pointer_sized_uint) window.wrapper->getPeer()->getNativeHandle());
    const auto focusArea = window.editor->body().focusArea() + window.editor->getScreenPosition();
    qb::test::pointer::moveTo (focusArea.getCentreX(), focusArea.getCentreY());
    pumpFor (300);
    clearAll (racks);
    trips = qb::test::juceRoundTrips();
    const auto at = control->getScreenBounds().getCentre();
    qb::test::pointer::moveTo (at.x, at.y);
    pumpFor (1500);
    const bool tipShown = window.editor->body().tooltipWindow->isVisible();
    qb::test::pointer::moveTo (focusArea.getCentreX(), focusArea.getCentreY());
    pumpFor (1000);
    report ({"tooltip", 2.5}, racks, top, qb::test::juceRoundTrips() - trips);
    if (!tipShown)
        std::printf ("  (the tip of %s did not show)\n", control->getName().toRawUTF8());

    // A tooltip window of JUCE's own on the desktop (no parent), as a component that makes one
    // shows it: its tip shown over the top window, then hidden.
    {
        clearAll (racks);
        trips = qb::test::juceRoundTrips();
        juce::TooltipWindow tip (nullptr, 0);
        tip.displayTip (window.editor->getScreenBounds().getCentre(), "A tip of the desktop's");
        pumpFor (500);
        tip.hideTip();
        pumpFor (500);
        report ({"desktop tip", 1.0}, racks, top, qb::test::juceRoundTrips() - trips);
    }

    // A menu of the top window opened and closed.
    clearAll (racks);
    trips = qb::test::juceRoundTrips();
    juce::PopupMenu menu;
    for (int i = 1; i <= 8; ++i)
        menu.addItem (i, "Item " + juce::String (i));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window.editor->body().gear));
    pumpFor (500);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpFor (500);
    report ({"menu", 1.0}, racks, top, qb::test::juceRoundTrips() - trips);

    // The host resizes another instance's window.
    clearAll (racks);
    trips = qb::test::juceRoundTrips();
    auto& other = *racks[top - 1]->wrapper;
    other.setSize (other.getWidth() + 10, other.getHeight() + 6);
    pumpFor (1000);
    report ({"host resize", 1.0}, racks, top - 1, qb::test::juceRoundTrips() - trips);

    // Every host window unmapped, as a host hides the closed plug-in windows it keeps.
    for (auto& r : racks)
        qb::test::pointer::setMapped (r->host->window(), false);
    pumpFor (300);
    clearAll (racks);
    trips = qb::test::juceRoundTrips();
    pumpFor (10000);
    report ({"hidden", 10.0}, racks, top, qb::test::juceRoundTrips() - trips);
    for (auto& r : racks)
        qb::test::pointer::setMapped (r->host->window(), true);
    pumpFor (1000);

    racks.clear();
    pumpFor (200);
    return 0;
}
