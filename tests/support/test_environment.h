#pragma once

namespace vesk::testing {

// Gives a test process the same quiet desktop wherever it runs: its own data and config
// directories (removed at exit), no accessibility bus, no
// desktop settings daemon, no session bus (tests that need one start their own, and nothing
// can start one through X11 autolaunch that would outlive the test). Call first in main().
void prepareTestProcess();

} // namespace vesk::testing
