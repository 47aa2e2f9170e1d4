#pragma once

// The virtual display gets the atoms a window manager would make before JUCE first looks for
// them (tests/host/WindowManagerAtoms.cpp, linked into the program), so that windows such as
// popup menus can open on a bare Xvfb. Including this header makes one connection for the whole
// program, opened before main and closed after it.

#include "tests/host/WindowManagerAtoms.h"

namespace qb::test
{
struct WindowManagerAtoms
{
    void* connection = openWindowManagerAtoms();
    ~WindowManagerAtoms() { closeWindowManagerAtoms (connection); }
};

inline WindowManagerAtoms windowManagerAtoms;
} // namespace qb::test
