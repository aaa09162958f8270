// High-resolution frames from notes taken at the flips. The terrain's column buffers
// carry one fact from frame to frame: whether a pilot frame came before, and then the
// colour of its camera cell (both buffers hold the screen's bottom row and that
// colour after every pilot frame). With that fact noted, any frame can be drawn on
// its own, and frames that no one asks for cost nothing.
#include "shell/hires_frames.h"

#include "display/planar_screen.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/hires_compose.h"
#include "views/hires_view.h"
#include "views/overlay.h"
#include "world/world_maps.h"

#include <vector>

namespace {

// One flipped frame, as noted at its flip.
struct FrameNote {
    uint32_t frame = 0;
    bool map_view = false;
    ViewCamera camera{};
    OverlayValues overlay{};
    bool pilot_before = false; // a pilot frame was drawn before this one
    uint8_t ground_before = 0; // and the colour of its camera cell
    uint8_t page[320 * 200] = {};
};

// The state of the high-resolution frames.
struct HiresFrames {
    bool on = false;
    HiresView terrain;
    FrameNote note;
    bool pilot_seen = false; // through the last noted frame
    uint8_t last_ground = 0;
    uint32_t made = 0; // frame whose picture is in picture
    std::vector<uint8_t> picture;
    uint8_t mask[OVERLAY_MASK_PIXELS] = {};
};
HiresFrames frames;

} // namespace

bool hires_frames_setup(int32_t width, int32_t height, int32_t detail, HiresAspect aspect) {
    frames.on = false;
    frames.note = FrameNote{};
    frames.pilot_seen = false;
    frames.last_ground = 0;
    frames.made = 0;
    if (width == 0)
        return true;
    if (!hires_view_setup(frames.terrain, width, height, detail, aspect))
        return false;
    frames.picture.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    frames.on = true;
    return true;
}

bool hires_frames_resize(int32_t width, int32_t height, int32_t detail) {
    if (!frames.on ||
        !hires_view_setup(frames.terrain, width, height, detail, frames.terrain.aspect))
        return false;
    frames.picture.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    frames.made = 0;
    return true;
}

bool hires_frames_on() {
    return frames.on;
}
int32_t hires_frames_width() {
    return frames.on ? frames.terrain.width : 0;
}
int32_t hires_frames_height() {
    return frames.on ? frames.terrain.height : 0;
}

void hires_frames_note_flip() {
    if (!frames.on || frames.note.frame == frame_count + 1)
        return;
    FrameNote& n = frames.note;
    n.frame = frame_count + 1;
    n.map_view = flight.map_view_on;
    n.camera = camera_from_view();
    n.overlay = pass_overlay_values();
    n.pilot_before = frames.pilot_seen;
    n.ground_before = frames.last_ground;
    // The flip has made the new frame's page the front page.
    page_pixels(screen_pages.front_page, n.page);
    if (!n.map_view) {
        frames.pilot_seen = true;
        frames.last_ground =
            shading_map[map_index(view.cam_x >> CELL_SHIFT, view.cam_y >> CELL_SHIFT)];
    }
}

const uint8_t* hires_frames_picture() {
    if (!frames.on || frames.note.frame == 0)
        return nullptr;
    const FrameNote& n = frames.note;
    if (frames.made == n.frame)
        return frames.picture.data();
    HiresView& t = frames.terrain;
    if (n.map_view) {
        compose_scaled_page(n.page, t.width, t.height, t.aspect, frames.picture.data());
    } else {
        if (n.pilot_before)
            hires_view_after_frame(t, n.ground_before);
        else
            hires_view_setup(t, t.width, t.height, t.detail, t.aspect);
        render_hires_view(t, n.camera);
        overlay_mask(n.overlay, frames.mask);
        compose_pilot_picture(t, frames.mask, frames.picture.data());
    }
    frames.made = n.frame;
    return frames.picture.data();
}

bool hires_frames_map_view() {
    return frames.note.map_view;
}

uint32_t hires_frames_frame() {
    return frames.note.frame;
}
