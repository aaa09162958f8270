// The picture the high-resolution hosts show: the instrument overlay, still drawn at
// 320 x 200, composited crisp over the high-resolution terrain; the map view scaled.
#pragma once

#include "machine/screen.h" // scaled_source_column and scaled_source_row
#include "views/hires_view.h"
#include "views/overlay.h"

#include <cstdint>

constexpr int OVERLAY_MASK_PIXELS = 320 * 200;

// Which of the 320 x 200 pixels the overlay draws for these values (1) and which it
// leaves (0), pixel (x, y) at y * 320 + x. The overlay is drawn by its own code onto a
// page of the video memory that the program never uses; every byte and register it
// touches there is put back, so the program's pages and state are as they were.
void overlay_mask(const OverlayValues& values, uint8_t* mask);

// The terrain with the overlay colour wherever the output pixel's source pixel
// belongs to the overlay: the overlay scaled to the terrain's 4:3 frame (hires_frame),
// and in a wider or taller picture its parts moved to the edges they stand at.
// out holds width x height bytes.
void compose_pilot_picture(const HiresView& terrain, const uint8_t* mask, uint8_t* out);
// A 320 x 200 page (pixel (x, y) at y * 320 + x) scaled to the 4:3 frame of a picture
// of width x height, each output pixel showing its source pixel, colour 0 beside it.
void compose_scaled_page(const uint8_t* page, int32_t width, int32_t height, HiresAspect aspect,
                         uint8_t* out);
