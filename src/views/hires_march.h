// The high-resolution view's march, shared by its two ways of drawing a frame: the
// staged one (every sub-band's spans first, then every column painted once) and the
// direct one (each run of columns marched and painted band by band, for frames too
// large to stage).
#pragma once

#include "views/hires_view.h"
#include "views/vector.h"
#include "views/view_march.h"

#include <cstdint>
#include <cstring>

// The frame's march, worked out once and shared by every task.
struct HiresMarch {
    HiresView* view;
    int32_t width, height, detail;
    int64_t p0, q0;   // first band's first sample, in 1/R units
    int64_t dp, dq;   // from sample to sample
    int64_t bdp, bdq; // from band to band
    int first_row, first_column;
    int band_row, band_column;
    int step_row, step_column;
    int32_t bands, samples;
    int64_t scaled_z; // R^2 cam_z
    // Column = (p * 3W) / (4q) + W / 2 and row = (K * 6H) / (5R q) + H / 2 keep the
    // 320 x 200 geometry (240 p / q + 160, 240 K / q + 100) at any size. The products
    // need 64 bits: |p| < 2^26 times 3W < 2^15, and |R^2 K| < 2^38 times 6H < 2^15.
    int64_t column_scale, row_scale, row_divisor;
    int32_t centre_x, centre_y;
    uint8_t ground;
};

struct HiresSample {
    int64_t x, y;
    int32_t colour;
};

// One sub-band: its view line and the two rows of cells its samples lie between.
struct HiresSubBand {
    int64_t p0, q0;
    int32_t fraction;          // how far it lies from its cell band towards the next: 0..R-1
    int far_row, far_column;   // its cell band's first cell
    int near_row, near_column; // the next cell band's first cell
    Interval visible;          // samples in front of the camera
};

// Sub-band `band` of the march; false when it writes no column (all behind the
// camera, or its columns run right to left).
bool hires_sub_band(const HiresMarch& m, int32_t band, HiresSubBand& s);

// Sample j of a sub-band, every product in 64 bits.
HiresSample hires_project(const HiresMarch& m, const HiresSubBand& s, int32_t j);

// The first visible sample whose column lies right of column x (visible.end if none).
int32_t hires_first_right_of(const HiresMarch& m, const HiresSubBand& s, int32_t x);

inline int32_t hires_saturated_row(int64_t y) {
    return y > INT32_MAX ? INT32_MAX : (y < INT32_MIN ? INT32_MIN : static_cast<int32_t>(y));
}

// The direct way: columns lo..hi-1 marched and painted band by band.
void hires_render_run(const HiresMarch& m, int32_t lo, int32_t hi);

// The staged way, in two passes that each split into many tasks.
// Sub-bands first..end-1: their spans into the view's band rows.
void hires_stage_bands(const HiresMarch& m, int32_t first, int32_t end);
// Sixteen columns from x0 (a multiple of 16): their rows resolved band by band and
// every pixel painted once.
void hires_paint_columns(const HiresMarch& m, int32_t x0);
// Whether the view has room to stage this many sub-bands.
bool hires_stage_fits(const HiresView& view, int32_t bands);

// The even bytes of two vectors, and the even 16-bit lanes: a mask and a pack on every
// target (a shuffle of other bytes is taken apart lane by lane without SSSE3).
VECTOR_INLINE u8x16 hires_even_bytes(const u8x16& a, const u8x16& b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
typedef uint16_t u16x8 __attribute__((vector_size(16)));
VECTOR_INLINE u8x16 hires_even_halves(const u8x16& a, const u8x16& b) {
    return reinterpret_cast<u8x16>(__builtin_shufflevector(
        reinterpret_cast<u16x8>(a), reinterpret_cast<u16x8>(b), 0, 2, 4, 6, 8, 10, 12, 14));
}
// The low bytes of a 32-byte vector's sixteen 16-bit lanes.
template <typename V> VECTOR_INLINE u8x16 hires_low_bytes_of_halves(const V& v) {
    static_assert(sizeof(V) == 32);
    u8x16 half[2];
    std::memcpy(half, &v, sizeof half);
    return hires_even_bytes(half[0], half[1]);
}
