// The march start both perspective views take.
#include "views/view_march.h"

#include "views/view_state.h"
#include "world/world_maps.h"

namespace {

constexpr int32_t CELL_UNITS = 1 << CELL_SHIFT;

struct ViewPoint {
    int32_t p, q;
};

// 64-bit products and sum, arithmetic shift; the low 32 bits are kept.
ViewPoint rotate(const ViewCamera& c, int64_t u, int64_t v) {
    const int64_t p = (static_cast<int64_t>(c.cosine) * u - static_cast<int64_t>(c.sine) * v) >> 16;
    const int64_t q = (static_cast<int64_t>(c.sine) * u + static_cast<int64_t>(c.cosine) * v) >> 16;
    return {static_cast<int32_t>(p), static_cast<int32_t>(q)};
}

} // namespace

ViewCamera camera_from_view() {
    return {view.cam_x, view.cam_y,  view.cam_z,      view.heading,
            view.sine,  view.cosine, view.field_size, view.half_field};
}

PilotMarchStart pilot_march_start(const ViewCamera& camera) {
    const int32_t half = camera.half_field;
    const int32_t fx = camera.cam_x & (CELL_UNITS - 1), fy = camera.cam_y & (CELL_UNITS - 1);
    PilotMarchStart start;
    start.sector = sector_of(camera.heading);
    const Sector& sector = SECTORS[start.sector];
    start.first_row = ((camera.cam_x >> CELL_SHIFT) + sector.first_x * half) & MAP_MASK;
    start.first_column = ((camera.cam_y >> CELL_SHIFT) + sector.first_y * half) & MAP_MASK;

    const int64_t span = static_cast<int64_t>(half) * CELL_UNITS;
    const ViewPoint corner = rotate(camera, sector.u * span - fx, sector.v * span + fy);
    const ViewPoint step = rotate(camera, static_cast<int64_t>(sector.sample_x) * CELL_UNITS,
                                  -static_cast<int64_t>(sector.sample_y) * CELL_UNITS);
    start.p = corner.p;
    start.q = corner.q;
    start.sample_dp = step.p;
    start.sample_dq = step.q;
    // The band step is the sample step turned a quarter, not a rotation of its own:
    // the two differ by a unit at some headings, and the picture follows this one.
    start.band_dp = step.q;
    start.band_dq = wrapping_add(0, -step.p);
    return start;
}
