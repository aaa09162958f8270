// Placeholder until this part lands.
#include "world/altitude_synthesis.h"
void synthesize_altitude() {}
