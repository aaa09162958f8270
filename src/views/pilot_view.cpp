// The perspective view: a march over the cells ahead, far band to near band, each
// band projected sample by sample and interpolated into the column buffer, then
// painted down by the column filler. Every frame of it is checked against the literal
// march, pilot_reference_frame (views/pilot_reference.cpp).
#include "views/pilot_view.h"

#include "display/drawing.h"
#include "display/planar_screen.h"
#include "views/angle_table.h"
#include "views/band_march.h"
#include "views/column_filler.h"
#include "views/view_march.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <cstring>

void render_pilot_view() {
    // The batched filler writes every byte of the back page, sky included.
    const bool batched = begin_frame_fill(int64_t{view.half_field} + 1);
    if (!batched)
        clear_back_page(0);

    forget_kept_rows();
    const PilotMarchStart start = pilot_march_start();
    const Sector& sector = SECTORS[start.sector];
    Band band;
    band.p = start.p;
    band.q = start.q;
    band.dp = start.sample_dp;
    band.dq = start.sample_dq;
    band.row = start.first_row;
    band.column = start.first_column;
    band.step_row = sector.sample_x;
    band.step_column = sector.sample_y;
    band.samples = view.field_size;

    // The narrow path's bounds keep every product of the projection, and every row,
    // inside 32 bits: with |sine|, |cosine| <= 1, a half field of at most 256 and at
    // most 512 samples a band, |p| and |q| stay below 2^22.1 (first corner, plus the
    // sample and band steps), and |K| < 8.1 million. Cameras or depths that tools set
    // beyond these take the 64-bit path.
    const int32_t half = view.half_field;
    const bool narrow = half > 0 && half <= 256 && view.field_size <= 512 &&
                        view.cam_z > -8000000 && view.cam_z < 8000000 && view.sine >= -FIXED_ONE &&
                        view.sine <= FIXED_ONE && view.cosine >= -FIXED_ONE &&
                        view.cosine <= FIXED_ONE;

    // A batched frame on the narrow path keeps its calls as lines of bytes, which the
    // filler takes as they are.
    const bool lines = batched && narrow;
    for (int32_t b = half; b >= 1; --b) {
        if (lines) {
            const FrameLine line = next_frame_line();
            const ColumnRange written = march_band_narrow_line(band, line.rows, line.colours);
            fill_frame_line(written.begin, written.end);
        } else {
            if (narrow)
                march_band_narrow(band);
            else
                march_band_wide(band);
            fill_column_spans();
        }
        band.p = wrapping_add(band.p, start.band_dp);
        band.q = wrapping_add(band.q, start.band_dq);
        band.row = (band.row + sector.band_x) & MAP_MASK;
        band.column = (band.column + sector.band_y) & MAP_MASK;
    }

    const uint8_t ground =
        shading_map[map_index(view.cam_x >> CELL_SHIFT, view.cam_y >> CELL_SHIFT)];
    if (lines) {
        const FrameLine line = next_frame_line();
        std::memset(line.rows, SCREEN_CLIP.bottom, SCREEN_WIDTH);
        std::memset(line.colours, ground, SCREEN_WIDTH);
        fill_frame_line(0, SCREEN_WIDTH);
    } else {
        for (ColumnEntry& entry : view.columns)
            entry = {SCREEN_CLIP.bottom, ground};
        fill_column_spans();
    }
    if (batched)
        finish_frame_fill();
}
