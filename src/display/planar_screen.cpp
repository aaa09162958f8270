// Detects the VGA, switches to the planar mode, clears and flips the two pages.
#include "display/planar_screen.h"

#include "machine/platform.h"

// Keeps track of which page is shown and which is drawn on, and turns that into VGA register
// writes and fills of the video window. set_planar_mode must run before restore_video_mode,
// because it records the mode to go back to. Drawing goes to the back page until flip_pages swaps
// the two. The page copies and pixel reads go straight to the plane arrays, so the map mask does
// not affect them.
ScreenPages screen_pages;

// Page B ends at 16128 + 16000 = 32128, below 32256, and the off-screen page ends at 48256, inside
// the 65536-byte window.
static_assert(OFF_SCREEN_PAGE >= PAGE_B_OFFSET + PAGE_BYTES);
static_assert(OFF_SCREEN_PAGE + PAGE_BYTES <= VIDEO_WINDOW_SIZE);

namespace {
// Page pointers are set before the program's main work, as a static initialiser.
struct PagesInitialiser {
    PagesInitialiser() { init_pages(); }
} pages_initialiser;

void fill_window(uint8_t value) {
    window_fill(0, VIDEO_WINDOW_SIZE, value);
}
} // namespace

void init_pages() {
    screen_pages.front_page = PAGE_A_OFFSET;
    screen_pages.back_page = PAGE_B_OFFSET;
    // The low byte is the register index 0Ch, the high byte its value: 3Fh is the high byte of
    // page B's offset, 3F00h.
    screen_pages.current_start = 0x000C;
    screen_pages.other_start = 0x3F0C;
    screen_pages.mode_to_restore = 0;
}

bool detect_vga() {
    return bios_display_combination() == 0x1A;
}

void set_planar_mode() {
    screen_pages.mode_to_restore = bios_get_video_mode();
    if (screen_pages.mode_to_restore == 0x13) {
        fill_window(0);
        // Going back to 13h would leave the user in graphics, so the 80-column text mode is
        // restored instead.
        screen_pages.mode_to_restore = 3;
        return;
    }
    bios_set_video_mode(0x13);
    port_out16(PORT_SEQ_INDEX, 0x0604);  // memory mode: chain-4 and odd/even off
    port_out16(PORT_CRTC_INDEX, 0xE317); // mode control: byte addressing
    port_out16(PORT_CRTC_INDEX, 0x0014); // underline location: double words off
    port_out16(PORT_SEQ_INDEX, 0x0F02);  // map mask: all four planes
    // Needs the map mask just set, or planes left out of it would keep their old contents.
    fill_window(0);
}

void restore_video_mode() {
    bios_set_video_mode(screen_pages.mode_to_restore);
}

void select_plane(int plane) {
    port_out8(PORT_SEQ_INDEX, 0x02);
    port_out8(PORT_SEQ_DATA, static_cast<uint8_t>(1u << plane));
}

void clear_back_page(uint8_t colour) {
    // Drawing leaves a single plane selected; with all four open, one fill of 16000 bytes clears
    // 64000 pixels.
    port_out16(PORT_SEQ_INDEX, 0x0F02);
    window_fill(screen_pages.back_page, PAGE_BYTES, colour);
}

void flip_pages() {
    const uint16_t start = screen_pages.current_start;
    screen_pages.current_start = screen_pages.other_start;
    screen_pages.other_start = start;
    const uint32_t page = screen_pages.front_page;
    screen_pages.front_page = screen_pages.back_page;
    screen_pages.back_page = page;
    port_out16(PORT_CRTC_INDEX, screen_pages.current_start);
    // Bit 3 is set during vertical retrace. Waiting first for a running retrace to end makes the
    // second loop catch the start of a new one; otherwise a call made during a retrace would
    // return at once.
    while (port_in8(PORT_INPUT_STATUS_1) & 0x08) {
    }
    while (!(port_in8(PORT_INPUT_STATUS_1) & 0x08)) {
    }
}

// flip_pages swaps whatever back_page holds, so the returned page must be put back before the next
// flip.
uint32_t set_drawing_page(uint32_t page) {
    const uint32_t was = screen_pages.back_page;
    screen_pages.back_page = page;
    return was;
}

void read_page_planes(uint32_t page, uint8_t (*planes)[PAGE_BYTES]) {
    for (int p = 0; p < 4; ++p)
        __builtin_memcpy(planes[p], video_planes.plane[p] + page, PAGE_BYTES);
}

void write_page_planes(uint32_t page, const uint8_t (*planes)[PAGE_BYTES]) {
    for (int p = 0; p < 4; ++p)
        __builtin_memcpy(video_planes.plane[p] + page, planes[p], PAGE_BYTES);
}

uint8_t page_pixel(uint32_t page, int x, int y) {
    // Neighbouring pixels lie in different planes: x = 5, y = 1 is plane 1, byte 80 + 1 = 81.
    return video_planes.plane[x & 3][page + static_cast<uint32_t>(y * ROW_BYTES + (x >> 2))];
}

void page_pixels(uint32_t page, uint8_t* pixels) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint32_t row = page + static_cast<uint32_t>(y * ROW_BYTES);
        uint8_t* out = pixels + y * SCREEN_WIDTH;
        for (int x = 0; x < ROW_BYTES; ++x)
            for (int p = 0; p < 4; ++p)
                out[4 * x + p] = video_planes.plane[p][row + static_cast<uint32_t>(x)];
    }
}

uint8_t selected_planes() {
    return video_planes.map_mask;
}

void select_planes(uint8_t mask) {
    port_out16(PORT_SEQ_INDEX, static_cast<uint16_t>(0x02 | (mask << 8)));
}
