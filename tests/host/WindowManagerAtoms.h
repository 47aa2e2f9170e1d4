#pragma once

/** Gives the virtual display the atoms a window manager makes (see WindowManagerAtoms.cpp);
    they stay until the returned connection is closed. */
void* openWindowManagerAtoms();
void closeWindowManagerAtoms (void* connection);
