// The literal pilot view: the march and the filler as their rules state them.
#include "views/pilot_reference.h"

#include "views/view_state.h"
#include "world/world_maps.h"

#include <cstring>

namespace {

// C++ remainders keep the sign, so the second % is what brings negative cells into range: -1 gives
// -1, then 511.
int wrap_cell(int64_t c) {
    return static_cast<int>(((c % 512) + 512) % 512);
}
int height_at(int64_t x, int64_t y) {
    return altitude_map[wrap_cell(x) * 512 + wrap_cell(y)];
}
int colour_at(int64_t x, int64_t y) {
    return shading_map[wrap_cell(x) * 512 + wrap_cell(y)];
}

// The value stepped from `from` towards `to` over w columns (or rows), j of them on:
// floor(|d| * j / w) steps.
int64_t stepped(int64_t from, int64_t to, int64_t j, int64_t w) {
    // The step count is floored on the magnitude, so falls mirror rises: 10 to 7 with j = 1, w = 2
    // takes one step, giving 9.
    const __int128 d = to - from;
    const __int128 steps = (d < 0 ? -d : d) * j / w;
    return static_cast<int64_t>(d < 0 ? from - steps : from + steps);
}

// Each column is painted from the row where its last strip ended down to the new row, exclusive.
// When the new row is not lower nothing is painted, but prev still takes it, so the next strip
// starts higher and paints over farther terrain.
void fill(PilotReferenceFrame& f) {
    for (int x = 0; x < 320; ++x) {
        ReferenceColumn& c = f.columns[x];
        c.y = c.y < 0 ? 0 : (c.y > 200 ? 200 : c.y);
        const int64_t y0 = f.prev[x].y, h = c.y - y0;
        for (int64_t r = 0; r < h; ++r)
            f.pixels[y0 + r][x] = static_cast<uint8_t>(stepped(f.prev[x].colour, c.colour, r, h));
        f.prev[x] = c;
    }
}

int sector_of(int heading) {
    if ((heading >= 0 && heading <= 449) || (heading >= 3150 && heading <= 3599))
        return 0;
    if (heading <= 1349)
        return 1;
    if (heading <= 2249)
        return 2;
    return 3;
}

} // namespace

void pilot_reference_frame(PilotReferenceFrame& f, PilotReferenceCoverage& coverage) {
    std::memset(f.pixels, 0, sizeof f.pixels);
    for (int x = 0; x < 320; ++x) {
        f.columns[x] = {view.columns[x].y, view.columns[x].colour};
        f.prev[x] = {view.prev_columns[x].y, view.prev_columns[x].colour};
    }
    const int64_t H = view.half_field, N = view.field_size;
    const int64_t cx = view.cam_x >> 11, cy = view.cam_y >> 11;
    // The shift rounds down and the mask keeps the rest, so negative positions agree: -1 is cell
    // -1, offset 2047.
    const int64_t fx = view.cam_x & 2047, fy = view.cam_y & 2047;
    struct Row {
        int first_x, first_y, band_x, band_y, step_x, step_y, u, v;
    };
    const Row rows[4] = {{-1, -1, 0, 1, 1, 0, -1, 1},
                         {1, -1, -1, 0, 0, 1, 1, 1},
                         {1, 1, 0, -1, -1, 0, 1, -1},
                         {-1, 1, 1, 0, 0, -1, -1, -1}};
    const Row& s = rows[sector_of(view.heading)];
    // v runs against the map's y, hence fy is added where fx is subtracted, and step_y is negated
    // below.
    const int64_t U = s.u * H * 2048 - fx, V = s.v * H * 2048 + fy;
    auto lateral = [](int64_t u, int64_t v) { return (view.cosine * u - view.sine * v) >> 16; };
    auto depth = [](int64_t u, int64_t v) { return (view.sine * u + view.cosine * v) >> 16; };
    const int64_t P = lateral(U, V), Q = depth(U, V);
    const int64_t dp = lateral(s.step_x * 2048, -(s.step_y * 2048));
    const int64_t dq = depth(s.step_x * 2048, -(s.step_y * 2048));

    for (int64_t b = 0; b < H; ++b) {
        // Band b: the view position moved b times by (dq, -dp), the cell b band steps on.
        int64_t px = 320, py = 0, pc = 0;
        for (int64_t i = 0; i < N; ++i) {
            const int64_t p = P + b * dq + i * dp, q = Q - b * dp + i * dq;
            const int64_t x = cx + s.first_x * H + b * s.band_x + i * s.step_x;
            const int64_t y = cy + s.first_y * H + b * s.band_y + i * s.step_y;
            // Skipping here also keeps q = 0 out of the divisions; px, py and pc stay at the last
            // projected sample.
            if (q <= 0) {
                ++coverage.behind;
                continue;
            }
            // One height step is 128 camera units: cam_z 12800 over height 50 gives K = 6400, and
            // at q = 24000 row 64 + 100 = 164.
            const int64_t K = static_cast<int64_t>(view.cam_z) - height_at(x, y) * 128;
            const int64_t sx = p * 240 / q + 160, sy = K * 240 / q + 100;
            const int t = colour_at(x, y);
            if (sx <= 0) {
                px = sx, py = sy, pc = t;
                continue;
            }
            const int64_t w = sx - px;
            if (w <= 0)
                ++coverage.backwards;
            if (w > 0 && px < 0)
                ++coverage.cut_at_left;
            if (w > 8)
                ++coverage.wide;
            if (w > 0 &&
                static_cast<__int128>(sy > py ? sy - py : py - sy) * w * w >= (__int128{1} << 32))
                ++coverage.steep;
            // Column sx is left to the next span. Counting from px keeps a clipped span's slope:
            // from -10 to 10, column 0 is already halfway. The starting px of 320 makes a band's
            // first sample draw nothing.
            for (int64_t col = px < 0 ? 0 : px; col < (sx < 320 ? sx : 320); ++col)
                f.columns[col] = {stepped(py, sy, col - px, w),
                                  static_cast<int>(stepped(pc, t, col - px, w))};
            if (sx >= 320) {
                ++coverage.right_stops;
                break;
            }
            px = sx, py = sy, pc = t;
        }
        // From the second band on, columns this band did not reach still equal prev and paint
        // nothing.
        fill(f);
    }
    for (ReferenceColumn& c : f.columns)
        c = {200, colour_at(cx, cy)};
    // Both buffers end at row 200 throughout, so a frame starting from them paints nothing in its
    // first band.
    fill(f);
}
