#pragma once

/** X requests of the host test program's own, on a connection it notes as its own (its errors are
    carried on and counted, tests/support/DisplayConnection.h). Kept apart from the tests: Xlib's
    macros clash with GoogleTest's. Without a display each does nothing. */
namespace qb::test::own
{
/** Makes one X error on the program's own connection (a request naming a window it has just
    destroyed) and waits until the display has answered it. */
void raiseXError();

/** Another X error handler over whichever one is installed, as a toolkit or another plug-in sets
    one: it hands every error to the handler it replaced, and puts that one back when it goes.
    One at a time; on the thread that runs the tests. */
class OtherHandler
{
public:
    OtherHandler();
    ~OtherHandler();

    OtherHandler (const OtherHandler&) = delete;
    OtherHandler& operator= (const OtherHandler&) = delete;
};

/** A desktop's settings daemon as the display sees one: a window that owns the screen's XSETTINGS
    selection and holds the settings. A copy of JUCE that opens the display while it is there
    watches the window and reads the settings again on each change of them. */
class SettingsDaemon
{
public:
    SettingsDaemon();
    ~SettingsDaemon();

    SettingsDaemon (const SettingsDaemon&) = delete;
    SettingsDaemon& operator= (const SettingsDaemon&) = delete;

    /** Changes the settings and quits at once, its window destroyed in the same breath: every
        copy of JUCE that watches it then asks for the settings of a window gone, an X error on
        that copy's own connection. */
    void changeAndQuit();

private:
    unsigned long window = 0;
};
} // namespace qb::test::own
