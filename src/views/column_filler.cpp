// Paints, column by column, the strip between the previous band's line and this one's.
#include "views/column_filler.h"

#include "display/planar_screen.h"
#include "machine/platform.h"
#include "views/filler_kernels.h"
#include "views/view_state.h"

#include <cstring>

namespace {

inline int32_t clamped_row(int32_t y) {
    return y < 0 ? 0 : (y > SCREEN_HEIGHT ? SCREEN_HEIGHT : y);
}

void clamp_current_rows() {
    for (ColumnEntry& entry : view.columns)
        entry.y = clamped_row(entry.y);
}

// One call's strips straight into the back page, plane by plane, the colour stepped
// by an error accumulator. A previous row below 0 (only a hand-made buffer has one)
// is painted from row 0.
void paint_into_page() {
    clamp_current_rows();
    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        // The back page lies wholly inside the 64 KB window, so a plain pointer into
        // the plane reaches every byte of it without wrapping.
        uint8_t* const base = window_selected_plane() + screen_pages.back_page;
        for (int i = 0; i < ROW_BYTES; ++i) {
            const ColumnEntry& prev = view.prev_columns[4 * i + plane];
            const ColumnEntry& cur = view.columns[4 * i + plane];
            const int32_t y0 = prev.y < 0 ? 0 : prev.y;
            if (cur.y <= y0)
                continue;
            const int32_t h = cur.y - y0;
            const int32_t d = static_cast<int32_t>(cur.colour) - prev.colour;
            const int32_t step = d < 0 ? -1 : 1;
            const int32_t ad = d < 0 ? -d : d;
            uint8_t k = prev.colour;
            int32_t e = 0;
            uint8_t* byte = base + y0 * ROW_BYTES + i;
            for (int32_t r = 0; r < h; ++r, byte += ROW_BYTES) {
                *byte = k;
                for (e += ad; e >= h; e -= h)
                    k = static_cast<uint8_t>(k + step);
            }
        }
    }
}

// A frame's worth of calls, kept as rows (0..200, so one byte each) and colours: row
// set 0 is the buffers' state when the frame began, set b the state after call b.
constexpr int FRAME_ROW_SETS = FIELD_SIZE_MAX / 2 + 2;
struct FrameRecord {
    bool active;
    int count;
    alignas(32) uint8_t rows[FRAME_ROW_SETS][SCREEN_WIDTH];
    alignas(32) uint8_t colours[FRAME_ROW_SETS][SCREEN_WIDTH];
};
FrameRecord record;

// A batched frame whose calls come as lines.
struct LineState {
    bool current; // the record's last set, not the column buffer, is the current state
    bool direct;  // the next call's line is the record's next set
    // A line call that paints at once, or the column buffer clamped as the first line
    // call's previous state.
    alignas(32) uint8_t rows[FRAME_LINE_BYTES];
    alignas(32) uint8_t colours[FRAME_LINE_BYTES];
};
LineState line;

void columns_from_set(int set) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        view.columns[x].y = record.rows[set][x];
        view.columns[x].colour = record.colours[set][x];
    }
}

void record_row_set(int set, const ColumnEntry* entries) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        record.rows[set][x] = static_cast<uint8_t>(clamped_row(entries[x].y));
        record.colours[set][x] = entries[x].colour;
    }
}

// One call of a batched frame keeps the call's rows, clamped, and colours. The buffers
// themselves catch up when the frame finishes: the march reads neither, and the last
// call kept holds the previous buffer's entries.
void record_call(int set) {
    record_column_entries(view.columns, record.rows[set], record.colours[set]);
}

bool every_column_closed(int set) {
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        if (record.rows[set][x] != SCREEN_HEIGHT)
            return false;
    return true;
}

} // namespace

void fill_column_spans() {
    if (record.active && record.count == FRAME_ROW_SETS)
        finish_frame_fill(); // more calls than the frame announced: paint at once again
    if (!record.active) {
        paint_into_page();
        std::memcpy(view.prev_columns, view.columns, sizeof view.columns);
        return;
    }
    record_call(record.count++);
}

bool begin_frame_fill(int64_t calls) {
    if (calls < 1 || calls >= FRAME_ROW_SETS)
        return false;
    record.active = true;
    record.count = 1;
    line.current = false;
    record_row_set(0, view.prev_columns);
    return true;
}

void finish_frame_fill() {
    if (!record.active)
        return;
    record.active = false;
    if (line.current) {
        columns_from_set(record.count - 1);
        line.current = false;
    }
    if (record.count > 1) {
        // The last call kept is the previous one (when a frame runs out of room, the
        // current buffer already holds the next call); every row clamped before is
        // clamped again, and the next call's would be.
        const int last = record.count - 1;
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            view.prev_columns[x] = {record.rows[last][x], record.colours[last][x]};
        clamp_current_rows();
    }
    // When the last call closed every column at row 200, every row from a call's current
    // row down is painted again by the calls after it: each strip shows only down to the
    // lowest row that any later call reaches, and each pixel is one strip's.
    const bool closed = every_column_closed(record.count - 1);
    uint8_t* planes[4];
    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        planes[plane] = window_selected_plane() + screen_pages.back_page;
    }
    paint_frame_rows(record.rows, record.colours, record.count, closed, planes);
}

FrameLine next_frame_line() {
    // A line stored into set b may run into set b + 1, which the next call overwrites.
    line.direct = record.active && record.count + 1 < FRAME_ROW_SETS;
    if (line.direct)
        return {record.rows[record.count], record.colours[record.count]};
    return {line.rows, line.colours};
}

void fill_frame_line(int begin, int end) {
    if (line.direct) {
        const int set = record.count++;
        const uint8_t* before_rows = record.rows[set - 1];
        const uint8_t* before_colours = record.colours[set - 1];
        if (!line.current) {
            record_column_entries(view.columns, line.rows, line.colours);
            before_rows = line.rows;
            before_colours = line.colours;
            line.current = true;
        }
        // Most bands reach both edges of the screen.
        if (begin > 0) {
            std::memcpy(record.rows[set], before_rows, static_cast<size_t>(begin));
            std::memcpy(record.colours[set], before_colours, static_cast<size_t>(begin));
        }
        if (end < SCREEN_WIDTH) {
            std::memcpy(record.rows[set] + end, before_rows + end,
                        static_cast<size_t>(SCREEN_WIDTH - end));
            std::memcpy(record.colours[set] + end, before_colours + end,
                        static_cast<size_t>(SCREEN_WIDTH - end));
        }
        return;
    }
    if (line.current) {
        columns_from_set(record.count - 1);
        line.current = false;
    }
    for (int x = begin; x < end; ++x) {
        view.columns[x].y = line.rows[x];
        view.columns[x].colour = line.colours[x];
    }
    fill_column_spans();
}

int kept_frame_sets() {
    return record.count;
}

void kept_frame_set(int set, ColumnEntry* entries) {
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        entries[x] = {record.rows[set][x], record.colours[set][x]};
}
