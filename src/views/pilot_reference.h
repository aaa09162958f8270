// The pilot view computed literally: every value from its definition, in 64 and 128
// bits, sample by sample and pixel by pixel, nothing skipped and nothing batched. It is
// slow; the fast march (pilot_view.cpp, band_march.cpp) and the filler are checked
// against it frame by frame.
#pragma once

#include <cstdint>

struct ReferenceColumn {
    int64_t y;
    int colour;
};

struct PilotReferenceFrame {
    uint8_t pixels[200][320];
    ReferenceColumn columns[320], prev[320]; // both buffers after the frame
};

// How often the march met the cases that test frames are meant to cover.
struct PilotReferenceCoverage {
    long behind = 0;      // samples at or behind the camera plane
    long cut_at_left = 0; // spans started left of the screen
    long right_stops = 0; // bands ended by a sample at or past column 320
    long backwards = 0;   // visible samples at or left of the previous one
    long wide = 0;        // spans more than eight columns wide
    long steep = 0;       // spans whose |dy| w^2 reaches 2^32 (too steep for 32.32 steps)
};

// The frame that render_pilot_view draws from the view record, the maps and the column
// buffers as they are now, with both buffers as it leaves them; changes none of them.
// The page starts all sky (colour 0).
void pilot_reference_frame(PilotReferenceFrame& frame, PilotReferenceCoverage& coverage);
