// The frames of a flight as the high-resolution view shows them, for hosts and tools
// that offer it. The program draws and computes exactly as without it: at the flip of
// every frame the camera, the view kind, the overlay's values and the page are noted,
// and a picture is made from them only when a host asks for one.
#pragma once

#include "views/hires_view.h"

#include <cstdint>

// Turns the high-resolution frames on for a size, detail and shape (false, and off, for
// a size that cannot be drawn), or off with width 0. Forgets every frame noted so far:
// call it before the flight starts.
bool hires_frames_setup(int32_t width, int32_t height, int32_t detail,
                        HiresAspect aspect = HIRES_ASPECT_WIDE);
// Another size for the frames to come (and the last one, made again at that size),
// keeping what the flight has drawn so far; false, and nothing changed, for a size
// that cannot be drawn or while the frames are off.
bool hires_frames_resize(int32_t width, int32_t height, int32_t detail);
bool hires_frames_on();
int32_t hires_frames_width();
int32_t hires_frames_height();

// Notes the frame being flipped, from a host's retrace listener: call it at every
// retrace start; it keeps the first one of each frame (frame_count + 1).
void hires_frames_note_flip();
// The last noted frame as width x height palette indices (made once per frame), or
// nullptr before any frame was noted.
const uint8_t* hires_frames_picture();
// Whether that frame showed the map view (a host may then present the page as usual).
bool hires_frames_map_view();
// The number of that frame (0 before any).
uint32_t hires_frames_frame();
