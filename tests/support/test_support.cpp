/*
 * Drives the program on the headless host and reads back what it left behind. fresh_program()
 * installs the host and then resets the state. The back-page readers index video_planes from
 * screen_pages.back_page, so they show that page as it stands at the call. Console capture and
 * temporary directories last as long as the object that holds them.
 */
#include "support/test_support.h"

#include "display/planar_screen.h"
#include "machine/console_capture.h"
#include "machine/platform.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

void fresh_program(const HeadlessConfig& config) {
    headless_install(config);
    reset_program_state();
}

int run_program_observed(void (*after_world)(), void (*after_pass)()) {
    program_make_world();
    if (after_world)
        after_world();
    program_begin_flight();
    // The flag is tested before a pass, so after_pass still sees the pass that raised it.
    while (!flight.quit_requested) {
        program_pass();
        if (after_pass)
            after_pass();
    }
    return program_finish();
}

ConsoleCapture::ConsoleCapture() {
    console_set_capture(&out, &err);
}
ConsoleCapture::~ConsoleCapture() {
    // Passes null instead of putting back an earlier capture, so two captures must not overlap.
    console_set_capture(nullptr, nullptr);
}

std::string displayed_indices() {
    std::string s(PICTURE_PIXELS, '\0');
    vga_displayed_indices(reinterpret_cast<uint8_t*>(s.data()));
    return s;
}

void press_script_keys(const std::vector<int>& keys) {
    for (int k : keys) {
        if (k < 0)
            headless_press_extended(static_cast<uint8_t>(-k));
        else
            headless_press(static_cast<uint8_t>(k));
    }
}

void fresh_screen() {
    fresh_program();
    set_planar_mode();
}

uint8_t back_page_pixel(int x, int y) {
    // Four neighbouring pixels share one offset, one in each plane. Pixel (5, 2) is in plane 1 at
    // 2 * 80 + 1 = 161 bytes into the page.
    return video_planes
        .plane[x & 3][screen_pages.back_page + static_cast<uint32_t>(y * 80 + (x >> 2))];
}

Pixels lit_pixels() {
    Pixels lit;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = back_page_pixel(x, y);
            if (v == 255) {
                lit.push_back({x, y});
            } else {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
    return lit;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvanta_test_XXXXXX").string();
    // mkdtemp replaces the X's in tmpl itself, so path is taken from it only afterwards.
    if (!mkdtemp(tmpl.data()))
        ADD_FAILURE() << "no temporary directory could be made";
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = (path / name).string();
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the caller gets the path.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file;
}

uint64_t map_sum(const uint8_t* map) {
    uint64_t s = 0;
    for (int i = 0; i < MAP_CELLS; ++i)
        s += map[i];
    return s;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

FillerState filler_state() {
    FillerState r;
    // The planes are laid end to end: plane p starts at p * PAGE_BYTES.
    for (int p = 0; p < 4; ++p)
        r.page.insert(r.page.end(), video_planes.plane[p] + screen_pages.back_page,
                      video_planes.plane[p] + screen_pages.back_page + PAGE_BYTES);
    for (int x = 0; x < 320; ++x)
        r.buffers.insert(r.buffers.end(), {view.columns[x].y, view.columns[x].colour,
                                           view.prev_columns[x].y, view.prev_columns[x].colour});
    return r;
}
