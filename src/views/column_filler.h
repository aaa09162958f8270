// Paints the strips between the previous and the current column buffer.
#pragma once

#include "views/view_state.h"

#include <cstdint>

void fill_column_spans();

// A frame's calls batched: between these two, fill_column_spans only keeps each call's
// rows and colours; finishing leaves both column buffers as the calls one by one would
// have left them and paints the whole frame into the back page at once, every byte of
// it, colour 0 where no strip reaches (so the page need not be cleared first). The
// buffers are only exact again once the frame is finished; the march reads neither.
// Declines (false) a frame of more calls than it can keep; the calls then paint at once
// as usual.
bool begin_frame_fill(int64_t calls);
void finish_frame_fill();

// A batched frame's calls may come as lines instead: a call's rows, clamped to 0..200,
// and colours as bytes, which a march writes in place of the column buffer, straight
// into the frame's record. next_frame_line gives the next call's line (FRAME_LINE_BYTES
// of room each, for stores that run past the 320 columns); fill_frame_line is the call,
// with columns begin..end - 1 written and every other one as the call before left it.
// Once a frame's calls come as lines, the rest of the frame's do too; the column buffer
// catches up when the frame finishes. Outside a batched frame, or past its room, a line
// call paints at once.
constexpr int FRAME_LINE_BYTES = 320 + 16;
struct FrameLine {
    uint8_t* rows;
    uint8_t* colours;
};
FrameLine next_frame_line();
void fill_frame_line(int begin, int end);

// The last batched frame as it was kept, for benchmarks that replay a real frame: its
// number of row sets (the calls, and set 0, the state it began from) and set `set`'s
// entries, rows clamped as kept.
int kept_frame_sets();
void kept_frame_set(int set, ColumnEntry* entries);
