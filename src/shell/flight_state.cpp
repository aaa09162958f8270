// Placeholder until this part lands.
#include "shell/flight_state.h"
FlightState flight;
void step_motion() {}
void reset_flight_state() { flight = FlightState{}; }
