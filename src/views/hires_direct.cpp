// The direct way of drawing a frame, and the march pieces both ways share. Each run
// of columns marches every band but projects only the samples whose spans reach it,
// and paints only its own columns, band by band: no two runs write the same column
// entry or pixel, and each run's result equals that of the whole-screen march.
#include "views/hires_march.h"

#include "world/world_maps.h"

#include <algorithm>
#include <cstring>

bool hires_sub_band(const HiresMarch& m, int32_t band, HiresSubBand& s) {
    s.p0 = m.p0 + band * m.bdp;
    s.q0 = m.q0 + band * m.bdq;
    // A band whose columns run right to left writes nothing: each span would end at or
    // left of where it starts.
    if (m.dp * s.q0 - s.p0 * m.dq <= 0)
        return false;
    s.visible = positive_run(s.q0, m.dq, m.samples);
    if (s.visible.begin >= s.visible.end)
        return false;
    const int32_t cell_band = band / m.detail;
    s.fraction = band - cell_band * m.detail;
    s.far_row = m.first_row + cell_band * m.band_row;
    s.far_column = m.first_column + cell_band * m.band_column;
    s.near_row = s.far_row + m.band_row;
    s.near_column = s.far_column + m.band_column;
    return true;
}

// Sample j of a sub-band: its cell lies j / R cells along the band, and its height
// and colour mix the four cells around it with weights (R - a)(R - c), a (R - c),
// (R - a) c and a c, a = j mod R along the band and c the sub-band's fraction.
HiresSample hires_project(const HiresMarch& m, const HiresSubBand& s, int32_t j) {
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
    HiresSample out;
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
int32_t hires_first_right_of(const HiresMarch& m, const HiresSubBand& s, int32_t x) {
    const int64_t t = static_cast<int64_t>(x) - m.centre_x;
    const int64_t bound = t >= 0 ? t + 1 : t;
    const int64_t l0 = m.column_scale * s.p0 - 4 * bound * s.q0 + (t >= 0 ? 1 : 0);
    const int64_t dl = m.column_scale * m.dp - 4 * bound * m.dq;
    const Interval run = positive_run(l0, dl, m.samples);
    const int32_t begin = std::max(run.begin, s.visible.begin);
    const int32_t end = std::min(run.end, s.visible.end);
    return begin < end ? begin : s.visible.end;
}

namespace {

// Entries of the columns lo..hi-1 of the span from one sample to the next: row and
// colour advanced by floor(|d| j / w) after j columns, as the stepping rule gives.
void write_span(ColumnEntry* columns, const HiresSample& from, const HiresSample& to, int32_t lo,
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
    column->y = hires_saturated_row(y);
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
        column->y = hires_saturated_row(y);
        column->colour = static_cast<uint8_t>(k);
    }
}

// One sub-band's spans, only where they reach columns lo..hi-1.
void march_sub_band(const HiresMarch& m, int32_t band, int32_t lo, int32_t hi) {
    HiresSubBand s;
    if (!hires_sub_band(m, band, s))
        return;
    const int32_t first = hires_first_right_of(m, s, lo);
    if (first >= s.visible.end)
        return;
    const int32_t stop = hires_first_right_of(m, s, hi - 1);
    const int32_t last = stop < s.visible.end ? stop : s.visible.end - 1;
    // The first visible sample's span starts at the right edge, and so is empty.
    HiresSample previous =
        first > s.visible.begin ? hires_project(m, s, first - 1) : HiresSample{m.width, 0, 0};
    ColumnEntry* const columns = m.view->columns.data();
    for (int32_t j = first; j <= last; ++j) {
        const HiresSample next = hires_project(m, s, j);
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

} // namespace

void hires_render_run(const HiresMarch& m, int32_t lo, int32_t hi) {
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
