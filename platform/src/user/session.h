// The end of the session for this program: SIGTERM, or a desktop whose
// connection is lost, ends the program as a log-off does, without touching the
// desktop again.
#pragma once

namespace plat::session {

// The program's own start: SIGTERM ends the session at the next look at the
// message queue, or at once after a grace of a few seconds when the program is
// too busy to look.
void InstallSignalHandlers();
// Takes SIGTERM back after the desktop's library put a handler of its own there.
void TakeTermSignal();
// Ends the session when SIGTERM came (the message queue calls it).
void CheckPending();
// Every top-level window hears WM_ENDSESSION, the layer's own temporary files
// go, and the process ends with code, the desktop left as it is. why (may be
// null) goes to standard error.
[[noreturn]] void End(int code, const char* why);

}  // namespace plat::session
