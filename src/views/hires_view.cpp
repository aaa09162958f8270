// The pilot view generalised: W x H pixels, R x R samples per cell.
//
// View positions are kept in units of 1/R world unit, so that every sub-cell corner
// is a whole number: the first sample is R times the rotated first corner and the
// steps between samples and between bands are the per-cell steps of the 320 x 200
// view, unchanged. Heights are kept R^2 times larger, as the bilinear weights sum to
// R^2. At R = 1 every value below is the one the 320 x 200 view computes.
//
// A sub-band's spans do not depend on the column buffers, only which columns they
// write does the buffers' state: so a frame is staged, the spans of every sub-band
// first, then each column's rows resolved and painted, each pass split into many
// tasks over the threads (hires_stage.cpp, hires_paint.cpp).
// Frames too deep to stage are drawn run by run (hires_direct.cpp). Both give the
// picture and buffers of the whole-screen march, band by band.
#include "views/hires_view.h"

#include "machine/hires_threads.h"
#include "views/angle_table.h"
#include "views/hires_march.h"
#include "views/view_march.h"
#include "world/world_maps.h"

#include <algorithm>
#include <cstring>

namespace {

// The tasks of each pass: many more than threads, so that the threads even out
// between hills and sky.
constexpr int32_t BANDS_PER_TASK = 4;
// Sixteen columns are a quarter of a line of the picture: each thread paints a run of
// tasks in order, the same run every frame, so that a line stays in one cache for all
// four and most lines are written by one core only (but at the runs' ends and where one
// thread helps another).
constexpr int32_t COLUMNS_PER_TASK = 16;
// Runs of the direct way stay 64 columns or wider, a multiple of 32, so that two runs
// share few cache lines of the picture.
constexpr int32_t RUN_COLUMNS = 64;

struct Frame {
    const HiresMarch* march;
    int32_t run_width;
};

void stage_task(void* context, int index) {
    const HiresMarch& m = *static_cast<const Frame*>(context)->march;
    const int32_t first = index * BANDS_PER_TASK;
    hires_stage_bands(m, first, std::min(first + BANDS_PER_TASK, m.bands));
}

void paint_task(void* context, int index) {
    hires_paint_columns(*static_cast<const Frame*>(context)->march, index * COLUMNS_PER_TASK);
}

void run_task(void* context, int index) {
    const Frame& frame = *static_cast<const Frame*>(context);
    const int32_t lo = index * frame.run_width;
    const int32_t hi = std::min(lo + frame.run_width, frame.march->width);
    if (lo < hi)
        hires_render_run(*frame.march, lo, hi);
}

int tasks_of(int32_t count, int32_t per_task) {
    return static_cast<int>((count + per_task - 1) / per_task);
}

// The staged frame's space, made once for a size and depth.
void prepare_stage(HiresView& v, int32_t bands) {
    const size_t entries = static_cast<size_t>(bands) * static_cast<size_t>(v.band_stride);
    if (v.band_rows.size() < entries) {
        v.band_rows.resize(entries);
        v.band_colours.resize(entries);
    }
    if (v.band_written.size() < static_cast<size_t>(bands))
        v.band_written.resize(static_cast<size_t>(bands));
}

} // namespace

bool hires_size_valid(int32_t width, int32_t height, int32_t detail) {
    return width >= HIRES_MIN_WIDTH && width <= HIRES_MAX_WIDTH && height >= HIRES_MIN_HEIGHT &&
           height <= HIRES_MAX_HEIGHT && detail >= 1 && detail <= HIRES_MAX_DETAIL;
}

HiresFrame hires_frame(int32_t width, int32_t height, HiresAspect aspect) {
    const int64_t across = int64_t{3} * width, down = int64_t{4} * height;
    // The screen's own shape (320 x 200 and its multiples) is the 4:3 picture with tall
    // pixels, as the monitor shows it.
    const bool screen_shape = int64_t{5} * width == int64_t{8} * height;
    if (aspect == HIRES_ASPECT_STRETCH || across == down || screen_shape)
        return {0, 0, width, height};
    if (across > down) {
        const int32_t w = static_cast<int32_t>((down + 1) / 3);
        return {(width - w) / 2, 0, w, height};
    }
    const int32_t h = static_cast<int32_t>((across + 2) / 4);
    return {0, (height - h) / 2, width, h};
}

bool hires_view_setup(HiresView& v, int32_t width, int32_t height, int32_t detail,
                      HiresAspect aspect) {
    if (!hires_size_valid(width, height, detail))
        return false;
    v.aspect = aspect;
    v.width = width;
    v.height = height;
    v.detail = detail;
    v.stride = (width + 63) & ~63;
    v.pixels.assign(static_cast<size_t>(v.stride) * static_cast<size_t>(height), 0);
    v.columns.assign(static_cast<size_t>(width), ColumnEntry{0, 0});
    v.prev_columns.assign(static_cast<size_t>(width), ColumnEntry{0, 0});
    // Room for a whole vector of columns past the last, and for strip stores past the
    // bottom row.
    const int32_t padded_width = (width + 15) & ~15;
    v.band_stride = padded_width + 16;
    v.band_rows.clear();
    v.band_colours.clear();
    v.band_written.clear();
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
    HiresMarch m;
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
    const HiresFrame shape = hires_frame(v.width, v.height, v.aspect);
    if (shape.width < v.width) {
        // Wider than 4:3: the scale of the 4:3 picture of this height (3 (4H / 3) = 4H),
        // and the bands lengthened at both ends when the screen's edges lie more than
        // 45 degrees out, where the square of the field ends (at most two half fields,
        // a picture six times as wide as high).
        m.column_scale = 4 * static_cast<int64_t>(v.height);
        const int64_t reach =
            (half * (static_cast<int64_t>(v.width) - 2 * v.height) + 2 * v.height - 1) /
            (2 * static_cast<int64_t>(v.height));
        const int32_t extra = static_cast<int32_t>(std::clamp<int64_t>(reach, 0, 2 * half));
        m.p0 -= static_cast<int64_t>(extra) * r * m.dp;
        m.q0 -= static_cast<int64_t>(extra) * r * m.dq;
        m.first_row -= extra * m.step_row;
        m.first_column -= extra * m.step_column;
        m.samples += 2 * extra * r;
    } else if (shape.height < v.height) {
        // Taller: the scale of the 4:3 picture of this width, rows (6/5) (3W / 4).
        m.row_scale = 9 * static_cast<int64_t>(v.width);
        m.row_divisor = 10 * static_cast<int64_t>(r);
    }
    m.centre_x = v.width / 2;
    m.centre_y = v.height / 2;
    m.ground = ground;

    if (hires_stage_fits(v, m.bands)) {
        prepare_stage(v, m.bands);
        Frame frame{&m, 0};
        // One batch: the workers wake once a frame, and wait between the passes only
        // for the staging's last tasks.
        const HiresPass passes[] = {{tasks_of(m.bands, BANDS_PER_TASK), stage_task},
                                    {tasks_of(m.width, COLUMNS_PER_TASK), paint_task}};
        hires_threads_run_passes(passes, 2, &frame);
        hires_view_after_frame(v, ground);
        return;
    }
    const int threads = hires_threads_count();
    int32_t run_width = (v.width + threads * 3 - 1) / (threads * 3);
    run_width = std::max<int32_t>(RUN_COLUMNS, (run_width + 31) & ~31);
    Frame frame{&m, run_width};
    hires_threads_run(tasks_of(m.width, run_width), run_task, &frame);
}
