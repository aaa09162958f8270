// What the perspective views share of the march: the camera they read, the compass
// sectors, where a frame's march begins, and the run of samples where a linear value is
// positive. The 320 x 200 view and the high-resolution one both start here, so their
// marches agree by construction.
#pragma once

#include <cstdint>

// The camera and view depth a march reads.
struct ViewCamera {
    int32_t cam_x, cam_y, cam_z;
    int32_t heading, sine, cosine;
    int32_t field_size, half_field;
};
// The camera of the view record.
ViewCamera camera_from_view();

// How the march crosses the square for each quarter of the compass: the first
// cell's offset from the camera's cell and the view offset of its corner (both in
// half fields), the step between bands and the step between samples.
struct Sector {
    int first_x, first_y;
    int band_x, band_y;
    int sample_x, sample_y;
    int u, v;
};
inline constexpr Sector SECTORS[4] = {
    {-1, -1, 0, +1, +1, 0, -1, +1},
    {+1, -1, -1, 0, 0, +1, +1, +1},
    {+1, +1, 0, -1, -1, 0, +1, -1},
    {-1, +1, +1, 0, 0, -1, -1, -1},
};

inline int sector_of(int32_t heading) {
    if (heading >= 450 && heading < 1350)
        return 1;
    if (heading >= 1350 && heading < 2250)
        return 2;
    if (heading >= 2250 && heading < 3150)
        return 3;
    return 0;
}

// Where a frame's march begins: the compass sector, the first band's first cell, the
// view position of its first sample and the view steps from sample to sample and from
// band to band.
struct PilotMarchStart {
    int sector;
    int32_t first_row, first_column;
    int32_t p, q;
    int32_t sample_dp, sample_dq;
    int32_t band_dp, band_dq;
};
PilotMarchStart pilot_march_start(const ViewCamera& camera);
inline PilotMarchStart pilot_march_start() {
    return pilot_march_start(camera_from_view());
}

// The i = 0..n-1 where l0 + i * dl > 0: an interval, as the value is linear in i.
// Found by a quotient, then settled against the exact test.
struct Interval {
    int32_t begin, end;
};
inline Interval positive_run(int64_t l0, int64_t dl, int32_t n) {
    auto positive = [&](int64_t i) { return l0 + i * dl > 0; };
    if (dl == 0)
        return l0 > 0 ? Interval{0, n} : Interval{0, 0};
    // The crossing lies near i = -l0 / dl. A double quotient, clamped before it
    // converts, is within one of the integer one wherever the clamp keeps it, and takes
    // a fraction of a 64-bit division.
    double near = -static_cast<double>(l0) / static_cast<double>(dl);
    near = near < -1 ? -1 : (near > n ? n : near);
    int64_t edge = static_cast<int64_t>(near);
    if (dl > 0) {
        // Rising: positive from the first i past the crossing onwards.
        while (edge > 0 && positive(edge - 1))
            --edge;
        while (edge < n && !positive(edge))
            ++edge;
        return {static_cast<int32_t>(edge < 0 ? 0 : edge), n};
    }
    // Falling: positive up to the crossing.
    int64_t end = edge + 1;
    end = end < 0 ? 0 : (end > n ? n : end);
    while (end > 0 && !positive(end - 1))
        --end;
    while (end < n && positive(end))
        ++end;
    return {0, static_cast<int32_t>(end)};
}
