#pragma once
// The platform's window shell: builds the windows and runs the event loop.

namespace kes::desktop {

// Runs the program. Returns only when it ends without ever opening a window
// (start-up failures are written to standard error); otherwise the process ends
// from inside the event loop when the last window closes.
int run(int argc, char** argv);

}  // namespace kes::desktop
