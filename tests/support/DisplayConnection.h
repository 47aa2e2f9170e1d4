#pragma once

#include <functional>
#include <string>

namespace qb::test
{
/** The display CTest gave this test from the run's pool, as a DISPLAY value (":218"): under
    `ctest --resource-spec-file` (scripts/virtual-display.sh) each test labelled gui or host asks
    for one display (cmake/QbHelpers.cmake) and no other test is given it while this one runs.
    Empty when CTest gave none: a run without the pool, or a test that asks for none. `variable`
    reads one environment variable (null when unset). */
std::string displayGivenByCTest (const std::function<const char*(const char*)>& variable);

/** Points DISPLAY at the display CTest gave this test, when it gave one, so this program and the
    programs it starts (the Standalone, Ardour) all use it; otherwise leaves DISPLAY as it is.
    Called first in main, before any thread starts or any connection to a display opens. */
void useTheDisplayGivenByCTest();

/** How a test program meets X errors on the (virtual) display. These look libX11 up at run time,
    as JUCE does, so a program needs neither X headers nor a display to start; the first two are
    called once at the top of main, before JUCE opens the display. */

/** Installs the program's X error handler. An error on a connection the program noted as its own
    (noteOwnDisplayConnection: a test's own requests, a host's own JUCE) is noted on stderr and
    the program carries on, as JUCE's own handler does in an application: a window another
    program destroys while this one asks about it is no fault of this one's. Any other error
    (the plug-in's connection in a host test, JUCE's in a test program that runs the rack itself)
    fails the running test, naming the error and the request; outside a test it makes
    xErrorsOutsideTests() count it. Xlib's default handler would end the process instead. */
void failOnXErrorsOfOtherConnections();

/** Errors on a connection (an Xlib Display*) are the program's own, from now until the program
    ends. A test that makes X requests of its own opens a connection of its own for them. */
void noteOwnDisplayConnection (void* display);

/** Errors on the program's own connections carried on so far. */
int ownConnectionXErrors();

/** Whether the X library's process-wide error handler is still the one failOnXErrorsOfOtherConnections
    installed (no plug-in, no code of the program's own left another in its place). The X library
    tells its handler only by setting one: this sets it back at once, so call it on the thread that
    runs the tests, never while another thread may set one. */
bool programsXErrorHandlerIsInstalled();

/** Fails the running test for an X error that should never have happened (`where` says on which
    connection), naming the error and the request; outside a test, counts it. */
void failOnXError (int errorCode, int requestCode, int minorCode, const char* where);

/** X errors that would have failed a test but came while none ran (before the first, between
    two, at the program's end): main fails when there were any. */
int xErrorsOutsideTests();

/** Gives the display the atoms a window manager makes (WM_STATE and others), on a connection of
    the program's own that stays open until it ends; nothing without a display. JUCE looks these
    up once, when it opens the display, and uses them only if they already exist: on a bare Xvfb
    every read of a window's state (Component::isShowing asks whether its window is minimised)
    would otherwise name atom 0, a BadAtom for each. Called at the top of main, before JUCE opens
    the display. */
void giveTheDisplayWindowManagerAtoms();

/** Puts back the desktop's work area a test program changed for a trial and could not put back
    itself (it died: pointer::ScopedWorkArea in tests/host/RealPointer.h). A display keeps its
    root window's state from one program to the next (-noreset): every later program given it
    would otherwise see the trial's work area as the desktop's. Called at the top of main. */
void putBackAWorkAreaLeftBehind();

/** Puts the display's pointer in the screen's bottom-right corner, where no test's window lies.
    A display keeps its pointer from one program to the next; one left over a window a test puts
    on the desktop would send that window the display's own crossing and motion events, at the
    real pointer's place and time, among the events a test hands JUCE itself (PeerMouse): they
    moved its mouse and broke its clicks whenever JUCE read them. Tests that use the display's
    pointer move it first. Called at the top of main. */
void parkThePointerInTheScreensFarCorner();

/** A program that loses its connection to the display (the server reset or went away) fails with
    a message that says so and names the running test, instead of dying of SIGPIPE on its next
    write to the socket: SIGPIPE is ignored, so the write fails and Xlib's I/O error handler,
    ours, speaks. */
void failClearlyWhenTheDisplayIsLost();
} // namespace qb::test
