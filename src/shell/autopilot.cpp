// Placeholder until this part lands.
#include "shell/autopilot.h"
AutopilotTimers autopilot_timers = {200, 40, 600};
void apply_gravity() {}
void run_autopilot() {}
void reset_autopilot() { autopilot_timers = {200, 40, 600}; }
