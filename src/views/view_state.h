// The camera, the view depth and the pilot view's two column buffers.
#pragma once

#include <cstdint>

constexpr int32_t SCREEN_CENTER_X = 160;
constexpr int32_t SCREEN_CENTER_Y = 100;
constexpr int32_t PROJ_SCALE = 240;
constexpr int32_t FIELD_SIZE_STEP = 64;
constexpr int32_t FIELD_SIZE_MAX = 256;
constexpr int32_t START_FIELD_SIZE = 128;

struct ColumnEntry {
    int32_t y;
    uint8_t colour;
};

struct ViewState {
    int32_t field_size;
    int32_t half_field;
    int32_t cam_x, cam_y, cam_z;
    int32_t heading;
    int32_t sine, cosine;
    ColumnEntry columns[320];
    ColumnEntry prev_columns[320];
};
extern ViewState view;

void set_field_size_half();
// Back to the start state (field size 128, half field 64, all else zero).
void reset_view_state();
