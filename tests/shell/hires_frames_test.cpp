// High-resolution frames of a whole flight through the frame loop: at 320 x 200 with
// one sample per cell they are the screen, overlay and map view included, and at any
// size they leave the program's pages, flight and view exactly as without them.
#include "machine/platform.h"
#include "outputs/state_json.h"
#include "shell/flight_state.h"
#include "shell/hires_frames.h"
#include "shell/program.h"
#include "support/test_support.h"
#include "views/view_state.h"
#include "world/genesis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void note_flip(uint32_t) {
    hires_frames_note_flip();
}

// Keys and mouse moves for frame f, read after f is shown: the autopilot off, turns,
// climbs, the mouse (its sight is drawn until the next key), the map view and back,
// the field size, gravity.
void script(uint32_t f) {
    switch (f) {
    case 2:
        press_script_keys({'a', -0x4B, -0x4B});
        break;
    case 12:
        headless_set_mouse(500, 40);
        break;
    case 20:
        headless_set_mouse(100, 170);
        break;
    case 30:
        press_script_keys({'m'});
        break;
    case 36:
        press_script_keys({'m', 'f', -0x48});
        break;
    case 50:
        press_script_keys({'g', 'f', 'f'});
        break;
    case 60:
        press_script_keys({'A'});
        break;
    default:
        break;
    }
}

// The view's fields and both column buffers as text; ColumnEntry has padding, whose
// bytes are not part of the record and differ between copies.
std::string view_record() {
    std::string r = std::to_string(view.field_size) + ' ' + std::to_string(view.half_field) + ' ' +
                    std::to_string(view.cam_x) + ' ' + std::to_string(view.cam_y) + ' ' +
                    std::to_string(view.cam_z) + ' ' + std::to_string(view.heading) + ' ' +
                    std::to_string(view.sine) + ' ' + std::to_string(view.cosine);
    for (const ColumnEntry* buffer : {view.columns, view.prev_columns})
        for (int x = 0; x < 320; ++x)
            r += ' ' + std::to_string(buffer[x].y) + ':' + std::to_string(buffer[x].colour);
    return r;
}

struct Flight {
    std::vector<std::string> screens, planes, pictures, states;
};

// A flight of 80 frames over world 4711; with a size, the high-resolution picture of
// every frame is made right after its pass.
Flight fly(int32_t width, int32_t height, int32_t detail) {
    HeadlessConfig config;
    config.mouse_available = true;
    fresh_program(config);
    ConsoleCapture console;
    world_seed_override = 4711;
    EXPECT_TRUE(hires_frames_setup(width, height, detail));
    headless_on_retrace(width ? note_flip : nullptr);
    program_start();
    Flight out;
    while (frame_count < 80) {
        program_pass();
        script(frame_count);
        std::string planes(4 * VIDEO_WINDOW_SIZE, '\0');
        for (int p = 0; p < 4; ++p)
            std::memcpy(planes.data() + p * VIDEO_WINDOW_SIZE, video_planes.plane[p],
                        VIDEO_WINDOW_SIZE);
        out.planes.push_back(planes);
        out.screens.push_back(displayed_indices());
        out.states.push_back(flight_state_json() + view_record());
        if (width) {
            EXPECT_EQ(hires_frames_frame(), frame_count);
            const uint8_t* picture = hires_frames_picture();
            out.pictures.emplace_back(reinterpret_cast<const char*>(picture),
                                      static_cast<size_t>(width) * height);
        }
    }
    headless_on_retrace(nullptr);
    hires_frames_setup(0, 0, 0);
    return out;
}

TEST(HiresFrames, AreTheScreenAt320x200WithOneSamplePerCell) {
    const Flight base = fly(320, 200, 1);
    ASSERT_EQ(base.pictures.size(), 80u);
    for (size_t f = 0; f < base.pictures.size(); ++f)
        ASSERT_EQ(base.pictures[f], base.screens[f]) << "frame " << f + 1;
}

// The pictures are made between passes and in between the flip and the next pass;
// nothing the program keeps may change. Map frames show the screen scaled.
TEST(HiresFrames, LeaveTheProgramAsItWasAtAnySize) {
    const Flight plain = fly(0, 0, 0);
    const Flight hires = fly(640, 400, 2);
    ASSERT_EQ(plain.states.size(), hires.states.size());
    int map_frames = 0;
    for (size_t f = 0; f < plain.states.size(); ++f) {
        ASSERT_EQ(plain.states[f], hires.states[f]) << "frame " << f + 1;
        ASSERT_TRUE(plain.planes[f] == hires.planes[f]) << "video memory, frame " << f + 1;
        const std::string& picture = hires.pictures[f];
        const std::string& screen = hires.screens[f];
        bool doubled = true;
        for (int y = 0; y < 400 && doubled; ++y)
            for (int x = 0; x < 640 && doubled; ++x)
                doubled = picture[y * 640 + x] == screen[(y / 2) * 320 + x / 2];
        // Only map frames are the screen doubled; pilot frames have finer terrain.
        if (doubled)
            ++map_frames;
    }
    EXPECT_EQ(map_frames, 6);
}

} // namespace
