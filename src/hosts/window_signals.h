// SIGTERM, SIGINT and SIGHUP end the flight as Escape does. Where the program cannot
// get there in time (the world still being made, or blocked on a display that accepts
// and never answers), the signal ends the process itself within a second.
#pragma once

// Call before SDL starts: SDL is told to leave these signals alone.
void window_signals_install();
// Whether a signal asked for the end since the last call (read by the event pump).
bool window_signal_take();
// The descriptor the user's standard error is on while it is set aside (SDL's start).
void window_signals_set_error_fd(int fd);
