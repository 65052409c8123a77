#pragma once

namespace vesk::testing {

// Makes sure this process has an X display: the one in DISPLAY, or else an Xvfb of its own.
// That server stops by itself when its last client, this process, goes away, so a process
// never loses its display while it still draws (at exit, GTK still talks to it).
void ensureDisplay();

} // namespace vesk::testing
