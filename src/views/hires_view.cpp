// The pilot view generalised: W x H pixels, R x R samples per cell.
//
// View positions are kept in units of 1/R world unit, so that every sub-cell corner
// is a whole number: the first sample is R times the rotated first corner and the
// steps between samples and between bands are the per-cell steps of the 320 x 200
// view, unchanged. Heights are kept R^2 times larger, as the bilinear weights sum to
// R^2. At R = 1 every value below is the one the 320 x 200 view computes.
//
// Columns are independent once a band's spans are known, so the work is split into
// runs of columns: each run marches every band but projects only the samples whose
// spans reach it, and paints only its own columns. No two runs write the same column
// entry or pixel, and each run's result equals that of the whole-screen march.
#include "views/hires_view.h"

#include "views/angle_table.h"
#include "views/hires_threads.h"
#include "views/view_march.h"
#include "world/world_maps.h"

#include <algorithm>
#include <cstring>

namespace {

// The frame's march, worked out once and shared by every run of columns.
struct March {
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
    // need 64 bits: |p| < 2^25 times 3W < 2^15, and |R^2 K| < 2^38 times 6H < 2^15.
    int64_t column_scale, row_scale, row_divisor;
    int32_t centre_x, centre_y;
    uint8_t ground;
};

struct Sample {
    int64_t x, y;
    int32_t colour;
};

// One sub-band: its view line and the two rows of cells its samples lie between.
struct SubBand {
    int64_t p0, q0;
    int32_t fraction;          // how far it lies from its cell band towards the next: 0..R-1
    int far_row, far_column;   // its cell band's first cell
    int near_row, near_column; // the next cell band's first cell
    Interval visible;          // samples in front of the camera
};

inline int32_t saturated_row(int64_t y) {
    return y > INT32_MAX ? INT32_MAX : (y < INT32_MIN ? INT32_MIN : static_cast<int32_t>(y));
}

// Sample j of a sub-band: its cell lies j / R cells along the band, and its height
// and colour mix the four cells around it with weights (R - a)(R - c), a (R - c),
// (R - a) c and a c, a = j mod R along the band and c the sub-band's fraction.
Sample project(const March& m, const SubBand& s, int32_t j) {
    const int32_t r = m.detail;
    const int32_t cell = j / r, a = j - cell * r, c = s.fraction;
    const int row_step = m.step_row * cell, column_step = m.step_column * cell;
    const int far = map_index(s.far_row + row_step, s.far_column + column_step);
    int32_t height = (r - a) * (r - c) * altitude_map[far];
    int32_t colour = (r - a) * (r - c) * shading_map[far];
    if (a != 0) {
        const int next = map_index(s.far_row + row_step + m.step_row,
                                   s.far_column + column_step + m.step_column);
        height += a * (r - c) * altitude_map[next];
        colour += a * (r - c) * shading_map[next];
    }
    if (c != 0) {
        const int near = map_index(s.near_row + row_step, s.near_column + column_step);
        height += (r - a) * c * altitude_map[near];
        colour += (r - a) * c * shading_map[near];
        if (a != 0) {
            const int next = map_index(s.near_row + row_step + m.step_row,
                                       s.near_column + column_step + m.step_column);
            height += a * c * altitude_map[next];
            colour += a * c * shading_map[next];
        }
    }
    const int64_t p = s.p0 + j * m.dp, q = s.q0 + j * m.dq;
    const int64_t k = m.scaled_z - (static_cast<int64_t>(height) << HEIGHT_SHIFT);
    Sample out;
    out.x = (p * m.column_scale) / (4 * q) + m.centre_x;
    out.y = (k * m.row_scale) / (m.row_divisor * q) + m.centre_y;
    const int32_t weight = r * r;
    out.colour = (colour + weight / 2) / weight;
    return out;
}

// The first visible sample whose column lies right of column x (visible.end if none).
// Along a band the column never falls (the view line is straight), and
// trunc(3W p / 4q) > t is linear in p and q: for t >= 0 it is 3W p >= 4 (t + 1) q,
// for t < 0 it is 3W p > 4 t q.
int32_t first_right_of(const March& m, const SubBand& s, int32_t x) {
    const int64_t t = static_cast<int64_t>(x) - m.centre_x;
    const int64_t bound = t >= 0 ? t + 1 : t;
    const int64_t l0 = m.column_scale * s.p0 - 4 * bound * s.q0 + (t >= 0 ? 1 : 0);
    const int64_t dl = m.column_scale * m.dp - 4 * bound * m.dq;
    const Interval run = positive_run(l0, dl, m.samples);
    const int32_t begin = std::max(run.begin, s.visible.begin);
    const int32_t end = std::min(run.end, s.visible.end);
    return begin < end ? begin : s.visible.end;
}

// Entries of the columns lo..hi-1 of the span from one sample to the next: row and
// colour advanced by floor(|d| j / w) after j columns, as the stepping rule gives.
void write_span(ColumnEntry* columns, const Sample& from, const Sample& to, int32_t lo,
                int32_t hi) {
    const int64_t w = to.x - from.x;
    if (w <= 0)
        return;
    const int64_t first = std::max<int64_t>(from.x, lo);
    const int64_t end = std::min<int64_t>(to.x, hi);
    if (first >= end)
        return;
    const int64_t dy = to.y - from.y;
    const int64_t sr = dy < 0 ? -1 : 1, ady = dy < 0 ? -dy : dy;
    const int32_t dc = to.colour - from.colour;
    const int32_t sc = dc < 0 ? -1 : 1;
    const int64_t adc = dc < 0 ? -dc : dc;

    int64_t y = from.y, ey = 0;
    int32_t k = from.colour;
    int64_t ec = 0;
    if (first > from.x && ady < (int64_t{1} << 31) && first - from.x < (int64_t{1} << 31)) {
        const int64_t skipped = first - from.x;
        y += sr * (ady * skipped / w);
        ey = ady * skipped % w;
        k += sc * static_cast<int32_t>(adc * skipped / w);
        ec = adc * skipped % w;
    } else if (first > from.x) {
        // A sample near the camera plane can lie so far left that these products
        // need more than 64 bits.
        const __int128 skipped = first - from.x;
        y += sr * static_cast<int64_t>(ady * skipped / w);
        ey = static_cast<int64_t>(ady * skipped % w);
        k += sc * static_cast<int32_t>(adc * skipped / w);
        ec = static_cast<int64_t>(adc * skipped % w);
    }
    ColumnEntry* column = columns + first;
    ColumnEntry* const last = columns + (end - 1);
    column->y = saturated_row(y);
    column->colour = static_cast<uint8_t>(k);
    if (column == last)
        return;
    const int64_t qy = ady / w, ry = ady % w;
    const int32_t qc = static_cast<int32_t>(adc / w), rc = static_cast<int32_t>(adc % w);
    const int64_t ystep = sr * qy;
    const int32_t kstep = sc * qc;
    while (column != last) {
        ++column;
        y += ystep;
        ey += ry;
        if (ey >= w) {
            ey -= w;
            y += sr;
        }
        k += kstep;
        ec += rc;
        if (ec >= w) {
            ec -= w;
            k += sc;
        }
        column->y = saturated_row(y);
        column->colour = static_cast<uint8_t>(k);
    }
}

// One sub-band's spans, only where they reach columns lo..hi-1.
void march_sub_band(const March& m, int32_t band, int32_t lo, int32_t hi) {
    SubBand s;
    s.p0 = m.p0 + band * m.bdp;
    s.q0 = m.q0 + band * m.bdq;
    // A band whose columns run right to left writes nothing: each span would end at or
    // left of where it starts.
    if (m.dp * s.q0 - s.p0 * m.dq <= 0)
        return;
    s.visible = positive_run(s.q0, m.dq, m.samples);
    if (s.visible.begin >= s.visible.end)
        return;
    const int32_t cell_band = band / m.detail;
    s.fraction = band - cell_band * m.detail;
    s.far_row = m.first_row + cell_band * m.band_row;
    s.far_column = m.first_column + cell_band * m.band_column;
    s.near_row = s.far_row + m.band_row;
    s.near_column = s.far_column + m.band_column;

    const int32_t first = first_right_of(m, s, lo);
    if (first >= s.visible.end)
        return;
    const int32_t stop = first_right_of(m, s, hi - 1);
    const int32_t last = stop < s.visible.end ? stop : s.visible.end - 1;
    // The first visible sample's span starts at the right edge, and so is empty.
    Sample previous = first > s.visible.begin ? project(m, s, first - 1) : Sample{m.width, 0, 0};
    ColumnEntry* const columns = m.view->columns.data();
    for (int32_t j = first; j <= last; ++j) {
        const Sample next = project(m, s, j);
        write_span(columns, previous, next, lo, hi);
        previous = next;
    }
}

// The strips of columns lo..hi-1 from the previous band's line down to this one's,
// colour stepped as floor(r |d| / h) at the r-th row of h; then current to previous.
void fill_columns(HiresView& v, int32_t lo, int32_t hi) {
    const int32_t stride = v.stride, height = v.height;
    uint8_t* const pixels = v.pixels.data();
    for (int32_t column = lo; column < hi; ++column) {
        const size_t x = static_cast<size_t>(column);
        // Fields read and written one by one: storing the clamped row and then copying
        // the whole entry would wait on that store.
        const int32_t y0 = v.prev_columns[x].y, k0 = v.prev_columns[x].colour;
        const int32_t row = v.columns[x].y;
        const uint8_t c1 = v.columns[x].colour;
        const int32_t y1 = row < 0 ? 0 : (row > height ? height : row);
        v.columns[x].y = y1;
        v.prev_columns[x].y = y1;
        v.prev_columns[x].colour = c1;
        if (y1 <= y0)
            continue;
        const int32_t h = y1 - y0;
        const int32_t d = static_cast<int32_t>(c1) - k0;
        const int32_t s = d < 0 ? -1 : 1, ad = d < 0 ? -d : d;
        const int32_t q = ad / h, r = ad % h, step = s * q;
        int32_t k = k0, e = 0;
        uint8_t* pixel = pixels + static_cast<size_t>(y0) * static_cast<size_t>(stride) + x;
        for (int32_t i = 0; i < h; ++i, pixel += stride) {
            *pixel = static_cast<uint8_t>(k);
            k += step;
            e += r;
            if (e >= h) {
                e -= h;
                k += s;
            }
        }
    }
}

void render_run(const March& m, int32_t lo, int32_t hi) {
    HiresView& v = *m.view;
    for (int32_t y = 0; y < v.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(v.stride);
        std::memset(v.pixels.data() + row + static_cast<size_t>(lo), 0,
                    static_cast<size_t>(hi - lo));
    }
    for (int32_t band = 0; band < m.bands; ++band) {
        march_sub_band(m, band, lo, hi);
        fill_columns(v, lo, hi);
    }
    for (int32_t x = lo; x < hi; ++x)
        v.columns[static_cast<size_t>(x)] = {v.height, m.ground};
    fill_columns(v, lo, hi);
}

// The frame's runs of columns, all of one width but the last.
struct Runs {
    const March* march;
    int32_t width; // columns per run
};

void render_run_task(void* context, int index) {
    const Runs& runs = *static_cast<const Runs*>(context);
    const int32_t lo = index * runs.width;
    const int32_t hi = std::min(lo + runs.width, runs.march->width);
    if (lo < hi)
        render_run(*runs.march, lo, hi);
}

} // namespace

bool hires_size_valid(int32_t width, int32_t height, int32_t detail) {
    return width >= HIRES_MIN_WIDTH && width <= HIRES_MAX_WIDTH && height >= HIRES_MIN_HEIGHT &&
           height <= HIRES_MAX_HEIGHT && detail >= 1 && detail <= HIRES_MAX_DETAIL;
}

bool hires_view_setup(HiresView& v, int32_t width, int32_t height, int32_t detail) {
    if (!hires_size_valid(width, height, detail))
        return false;
    v.width = width;
    v.height = height;
    v.detail = detail;
    v.stride = (width + 63) & ~63;
    v.pixels.assign(static_cast<size_t>(v.stride) * static_cast<size_t>(height), 0);
    v.columns.assign(static_cast<size_t>(width), ColumnEntry{0, 0});
    v.prev_columns.assign(static_cast<size_t>(width), ColumnEntry{0, 0});
    return true;
}

void hires_view_after_frame(HiresView& v, uint8_t ground) {
    std::fill(v.columns.begin(), v.columns.end(), ColumnEntry{v.height, ground});
    std::fill(v.prev_columns.begin(), v.prev_columns.end(), ColumnEntry{v.height, ground});
}

int32_t hires_default_detail(int32_t width) {
    const int32_t r = (width + 160) / 320;
    return r < 1 ? 1 : (r > 4 ? 4 : r);
}

void render_hires_view(HiresView& v, const ViewCamera& camera) {
    if (v.width <= 0)
        return;
    const int32_t half = camera.half_field;
    const bool drawable = camera.field_size >= 1 && camera.field_size <= HIRES_MAX_FIELD_SIZE &&
                          half >= 0 && half <= camera.field_size && camera.sine >= -FIXED_ONE &&
                          camera.sine <= FIXED_ONE && camera.cosine >= -FIXED_ONE &&
                          camera.cosine <= FIXED_ONE;
    const uint8_t ground =
        shading_map[map_index(camera.cam_x >> CELL_SHIFT, camera.cam_y >> CELL_SHIFT)];
    if (!drawable) {
        std::fill(v.pixels.begin(), v.pixels.end(), 0);
        hires_view_after_frame(v, ground);
        return;
    }

    const int32_t r = v.detail;
    const PilotMarchStart start = pilot_march_start(camera);
    const Sector& sector = SECTORS[start.sector];
    March m;
    m.view = &v;
    m.width = v.width;
    m.height = v.height;
    m.detail = r;
    m.p0 = static_cast<int64_t>(start.p) * r;
    m.q0 = static_cast<int64_t>(start.q) * r;
    m.dp = start.sample_dp;
    m.dq = start.sample_dq;
    m.bdp = start.band_dp;
    m.bdq = start.band_dq;
    m.first_row = start.first_row;
    m.first_column = start.first_column;
    m.band_row = sector.band_x;
    m.band_column = sector.band_y;
    m.step_row = sector.sample_x;
    m.step_column = sector.sample_y;
    m.bands = half * r;
    m.samples = camera.field_size * r;
    m.scaled_z = static_cast<int64_t>(camera.cam_z) * r * r;
    m.column_scale = 3 * static_cast<int64_t>(v.width);
    m.row_scale = 6 * static_cast<int64_t>(v.height);
    m.row_divisor = 5 * static_cast<int64_t>(r);
    m.centre_x = v.width / 2;
    m.centre_y = v.height / 2;
    m.ground = ground;

    const int threads = hires_threads_count();
    // A few runs per thread even out hills and sky; runs stay 64 columns or wider, a
    // multiple of 32, so that two runs share few cache lines of the picture.
    int32_t run_width = (v.width + threads * 3 - 1) / (threads * 3);
    run_width = std::max<int32_t>(64, (run_width + 31) & ~31);
    Runs runs{&m, run_width};
    const int tasks = static_cast<int>((v.width + run_width - 1) / run_width);
    hires_threads_run(tasks, render_run_task, &runs);
}
