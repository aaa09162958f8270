// The window's own scale of the 320 x 200 picture to the output size, done once per
// frame on the CPU so that the renderer has only an unscaled copy left to make.
#pragma once

#include <cstdint>
#include <vector>

enum Scaling {
    SCALING_SHARP,  // nearest to the next whole multiple, then a smooth step down
    SCALING_PIXEL,  // whole multiples only, letter-boxed
    SCALING_SMOOTH, // linear from 320 x 200 straight to the output
};

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One output pixel along an axis: source index `index`, blended with index + 1 by
// weight / 256 (weight 0: the source pixel alone).
struct AxisTap {
    int index;
    int weight;
};

// How one output size is filled: where the picture lies and what each of its
// columns and rows shows. Made again only when the output size or scaling changes.
struct ScalePlan {
    int out_w = 0, out_h = 0;
    Scaling scaling = SCALING_SHARP;
    int source_w = 320, source_h = 200; // the picture scaled
    bool own_shape = false;             // a picture of another size shown at its own shape
    ScreenRect area;                    // the picture inside the output; the rest is black
    std::vector<AxisTap> columns, rows;
    std::vector<int> column_next;         // per column: the neighbour its tap blends with
    std::vector<uint16_t> column_weights; // per column: its tap's weight, once per channel
    // Scratch: two source rows scaled across, row k in slot k & 1. An output row needs
    // rows k and k + 1 and k never falls, so each source row is scaled once, and the
    // whole scale stays in the cache however large the picture.
    std::vector<uint32_t> scaled_rows;
    int scaled_row[2] = {-1, -1}; // the source row each slot holds
};

// The picture's rectangle in an output of out_w x out_h.
ScreenRect picture_area(int out_w, int out_h, Scaling scaling);
// The taps that scale `source` pixels to `output` pixels. `multiple` is the whole
// multiple made first by repeating pixels (1: plain linear scaling).
void axis_taps(int source, int output, int multiple, std::vector<AxisTap>& taps);
// The plan for the 320 x 200 screen, or for a picture of another size (which fills the
// 4:3 area whatever the scaling; with own_shape, the largest area of its own shape, square
// pixels, unless it has the screen's 8:5 shape, which keeps the screen's 4:3).
void plan_scale(ScalePlan& plan, int out_w, int out_h, Scaling scaling, int source_w = 320,
                int source_h = 200, bool own_shape = false);
// Writes the area's pixels of the picture (0xAARRGGBB, source_w x source_h) into dst,
// whose rows are `pitch` pixels apart; dst is the area's top-left pixel.
void scale_picture(ScalePlan& plan, const uint32_t* picture, uint32_t* dst, int pitch);
// The same for a picture of palette indices (source_w x source_h bytes) shown through
// `colours` (256 entries, 0xAARRGGBB): each index is looked up as it is scaled.
void scale_indexed_picture(ScalePlan& plan, const uint8_t* indices, const uint32_t* colours,
                           uint32_t* dst, int pitch);
// A position over the picture's area as the mouse driver's, 0..639 across and 0..199
// down, clamped at the picture's edges.
void pointer_to_driver(const ScreenRect& area, int x, int y, int& driver_x, int& driver_y);
