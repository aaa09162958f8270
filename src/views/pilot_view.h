// The perspective view, marched far to near over the terrain.
#pragma once

#include <cstdint>

void render_pilot_view();

// Where this frame's march begins, from the camera in the view record: the compass
// sector, the first band's first cell, the view position of its first sample and the
// view steps from sample to sample and from band to band.
struct PilotMarchStart {
    int sector;
    int32_t first_row, first_column;
    int32_t p, q;
    int32_t sample_dp, sample_dq;
    int32_t band_dp, band_dq;
};
PilotMarchStart pilot_march_start();
