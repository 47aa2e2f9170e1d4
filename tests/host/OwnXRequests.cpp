/*
 * Makes X errors and a short-lived settings owner on one shared connection, opened at first use.
 * Xlib only queues requests, so the functions that send them end in XSync, which returns once the
 * server has handled them and errors have reached the installed handler.
 */
#include "tests/host/OwnXRequests.h"

#include "tests/support/DisplayConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <string>

namespace qb::test::own
{
namespace
{
/** One connection for the program's life; null without a display. */
Display* display()
{
    static Display* const d = []
    {
        auto* opened = XOpenDisplay (nullptr);
        qb::test::noteOwnDisplayConnection (opened);
        return opened;
    }();
    return d;
}

/** The settings as the XSETTINGS protocol lays them out: byte order, three bytes of padding, a
    serial and a count of settings (none). */
std::array<unsigned char, 12> settingsWithSerial (unsigned char serial)
{
    // The serial is the low byte of a little-endian 32-bit number: serial 2 gives bytes 4 to 7 as
    // 2, 0, 0, 0.
    return {LSBFirst, 0, 0, 0, serial, 0, 0, 0, 0, 0, 0, 0};
}

XErrorHandler replacedByOther = nullptr;

int passOn (Display* d, XErrorEvent* event)
{
    return replacedByOther != nullptr ? replacedByOther (d, event) : 0;
}

void setSettings (Display* d, Window window, unsigned char serial)
{
    const auto settings = XInternAtom (d, "_XSETTINGS_SETTINGS", False);
    const auto bytes = settingsWithSerial (serial);
    XChangeProperty (d, window, settings, settings, 8, PropModeReplace, bytes.data(), (int) bytes.size());
}
} // namespace

void raiseXError()
{
    auto* d = display();
    if (d == nullptr)
        return;
    const auto gone = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow (d, gone);
    // The id no longer names a window, so the server answers with BadWindow.
    XMapWindow (d, gone);
    XSync (d, False);
}

OtherHandler::OtherHandler()
{
    replacedByOther = XSetErrorHandler (passOn);
}

OtherHandler::~OtherHandler()
{
    XSetErrorHandler (replacedByOther);
    replacedByOther = nullptr;
}

SettingsDaemon::SettingsDaemon()
{
    auto* d = display();
    if (d == nullptr)
        return;
    const auto created = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);
    // Written before the selection is claimed, so a client that finds the owner finds settings on
    // it.
    setSettings (d, created, 1);
    const auto selection =
        XInternAtom (d, ("_XSETTINGS_S" + std::to_string (DefaultScreen (d))).c_str(), False);
    XSetSelectionOwner (d, selection, created, CurrentTime);
    XSync (d, False);
    window = created;
}

SettingsDaemon::~SettingsDaemon()
{
    if (window != 0)
    {
        XDestroyWindow (display(), window);
        XSync (display(), False);
    }
}

void SettingsDaemon::changeAndQuit()
{
    if (window == 0)
        return;
    auto* d = display();
    setSettings (d, window, 2);
    // No sync comes between the change and this, so watchers hear of the change about when the
    // window goes.
    XDestroyWindow (d, window);
    XSync (d, False);
    // Keeps the destructor from destroying the window twice.
    window = 0;
}
} // namespace qb::test::own
