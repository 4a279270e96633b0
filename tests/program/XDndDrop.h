// Drops files on an X window the way a file manager does (the XDND
// protocol, as its drag source), so that the program receives them through
// its window system's own drop path.
#pragma once

#include <string>
#include <vector>

// Drops the files on window (an X window id) at (rootX, rootY) of the
// screen. False when the display cannot be opened, the window does not take
// drops, refuses them, or does not finish within timeoutMs.
bool XDndDropFiles(const std::string& display, unsigned long window, int rootX, int rootY,
                   const std::vector<std::string>& paths, int timeoutMs = 10000);
