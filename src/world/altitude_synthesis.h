// Fractal synthesis of the altitude map from R250 draws.
#pragma once

void synthesize_altitude();
