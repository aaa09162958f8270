// The pilot view at any screen size and sample density: the same camera, march,
// sectors and rounding as the 320 x 200 view, for W x H pixels and R x R samples per
// cell, into a picture of its own. At 320 x 200 with R = 1 it is that view, pixel for
// pixel and entry for entry.
#pragma once

#include "views/view_march.h"
#include "views/view_state.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

constexpr int32_t HIRES_MIN_WIDTH = 64;
constexpr int32_t HIRES_MAX_WIDTH = 7680;
constexpr int32_t HIRES_MIN_HEIGHT = 40;
constexpr int32_t HIRES_MAX_HEIGHT = 4320;
constexpr int32_t HIRES_MAX_DETAIL = 8;
// Deeper fields than the field-size key's cycle are drawn too, up to this.
constexpr int32_t HIRES_MAX_FIELD_SIZE = 1024;

// Storage that starts on a cache line: with rows a whole number of lines apart,
// threads that paint neighbouring runs of columns never write to one line.
template <class T> struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t LINE{64};
    CacheLineAllocator() = default;
    template <class U> CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), LINE)); }
    void deallocate(T* p, size_t) { ::operator delete(p, LINE); }
    template <class U> bool operator==(const CacheLineAllocator<U>&) const { return true; }
};

// How a picture that is not 4:3 shows the 320 x 200 view's 4:3 geometry: widened (the
// scale of the 4:3 picture of its height, more columns at each side; a taller picture
// takes the scale of its width and more rows), or stretched to it as a whole.
enum HiresAspect { HIRES_ASPECT_WIDE, HIRES_ASPECT_STRETCH };

// The 4:3 rectangle of a picture whose scale it takes: the whole picture when it is
// 4:3, of the screen's 8:5 shape (shown at 4:3 as the screen is), or stretched; else
// centred, of its full height (wider pictures) or width (taller ones).
struct HiresFrame {
    int32_t x, y, width, height;
};
HiresFrame hires_frame(int32_t width, int32_t height, HiresAspect aspect);

struct HiresView {
    int32_t width = 0, height = 0, detail = 0;
    HiresAspect aspect = HIRES_ASPECT_WIDE;
    int32_t stride = 0; // from one row of pixels to the next: the width rounded up to 64
    std::vector<uint8_t, CacheLineAllocator<uint8_t>> pixels; // (x, y) at y * stride + x
    std::vector<ColumnEntry, CacheLineAllocator<ColumnEntry>> columns, prev_columns;
    // A staged frame's work space: each sub-band's rows (clamped) and colours over the
    // columns it writes, band_stride apart, and the columns it writes.
    int32_t band_stride = 0;
    std::vector<uint16_t, CacheLineAllocator<uint16_t>> band_rows;
    std::vector<uint8_t, CacheLineAllocator<uint8_t>> band_colours;
    std::vector<Interval> band_written;
    // Sub-band rows a frame may stage (each band_stride entries of three bytes); deeper
    // frames are drawn directly, run by run.
    int64_t stage_limit = int64_t{8} << 20;
};

inline uint8_t hires_pixel(const HiresView& v, int32_t x, int32_t y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(v.stride);
    return v.pixels[row + static_cast<size_t>(x)];
}

// Whether a size and detail can be drawn (the limits above).
bool hires_size_valid(int32_t width, int32_t height, int32_t detail);
// Buffers for a size, as before the first frame: sky everywhere, both column buffers
// at row 0 and colour 0. False (and nothing changed) for a size that cannot be drawn.
bool hires_view_setup(HiresView& view, int32_t width, int32_t height, int32_t detail,
                      HiresAspect aspect = HIRES_ASPECT_WIDE);
// Both column buffers as after a pilot frame whose camera cell had this colour.
void hires_view_after_frame(HiresView& view, uint8_t ground);

// One frame, from the camera's far band to its own cell. The column buffers carry
// over from the last frame, as the 320 x 200 view's do. Uses the worker threads
// started by hires_threads_start, if any. A camera whose field size lies outside
// 1..HIRES_MAX_FIELD_SIZE, or whose sine or cosine lies outside -1..1, draws sky.
void render_hires_view(HiresView& view, const ViewCamera& camera);

// The default detail for a width: samples about as dense as the pixels, R = W / 320
// rounded, at least 1 and at most 4.
int32_t hires_default_detail(int32_t width);
