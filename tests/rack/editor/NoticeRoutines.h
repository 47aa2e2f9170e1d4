#pragma once

namespace qb::test
{
/** Sets a routine over the one JUCE's connection converts PropertyNotify events with, as another
    library sharing the connection does: it counts the events it is handed and hands each on to
    the routine it replaced (the X library's XESetWireToEvent). Stays for the program's life.
    Message thread; nothing without a display. */
void chainOverPropertyNotices();

/** The PropertyNotify events that routine was handed so far. */
long chainedPropertyNotices();
} // namespace qb::test
